// The run-setting table against the two places that act on it: the host library's check of
// a value before any module hears it, and the module that keeps the values.

#include "automation/RunSettingTable.h"
#include "automation/ModuleAbi.h"
#include "automation/RunSettingValue.h"

#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>

using namespace Qt::StringLiterals;

namespace tavorin {
// The test's names show the setting, not its bytes.
void PrintTo(const RunSetting& setting, std::ostream* out) {
    *out << setting.name;
}
} // namespace tavorin

namespace {

using tavorin::RunSetting;
using tavorin::RunSettingKind;
using tavorin::RunSettingValue;

// A value each kind takes, what the module then reads back, and a value it refuses.
struct KindSample {
    const char* taken;
    // Differs from taken where the module rewrites the value: a Flag given as " Yes" reads back as
    // "1".
    const char* readBack;
    const char* refused; // null: every value is taken
};

// A setting is tested only through its kind, so a new kind needs a case here. ReadOnly leaves the
// switch and gets three nulls, which callers must test for before using them as strings.
KindSample sampleOf(RunSettingKind kind) {
    switch (kind) {
    case RunSettingKind::Flag:
        // The leading space and the capital are deliberate: the module has to accept both and
        // still store plain "1".
        return {" Yes", "1", "maybe"};
    case RunSettingKind::Text:
        return {"/tmp/some folder/x.pdf", "/tmp/some folder/x.pdf", nullptr};
    case RunSettingKind::Count:
        return {"3", "3", "many"};
    case RunSettingKind::StatementNumber:
        // The refused sample is a well-formed integer, so passing takes a range check and not just
        // a parse.
        return {"17", "17", "-1"};
    case RunSettingKind::PrintMode:
        return {"text", "text", "lpr"};
    case RunSettingKind::JobList:
        return {"", "", "QUEUE\t1\tsomething"};
    case RunSettingKind::ReadOnly:
        break;
    }
    return {nullptr, nullptr, nullptr};
}

// The module handle and its two functions are static, so the rows run in one process share one
// loaded module and the values it holds.
class RunSettingTable : public ::testing::TestWithParam<RunSetting> {
protected:
    static void SetUpTestSuite() {
        // RTLD_NOW makes an unresolved symbol fail here and not at some later call; RTLD_LOCAL
        // keeps the module's symbols out of global lookup, hence dlsym on this handle.
        module = dlopen(TAVORIN_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        set = reinterpret_cast<TavorinModuleSetRunSettingFn>(
            dlsym(module, "TavorinModuleSetRunSetting"));
        get = reinterpret_cast<TavorinModuleGetRunSettingFn>(
            dlsym(module, "TavorinModuleGetRunSetting"));
        ASSERT_NE(set, nullptr);
        ASSERT_NE(get, nullptr);
    }

    static std::string read(const char* name) {
        char buffer[256] = {0};
        const int length = get(name, buffer, sizeof buffer);
        // A negative result becomes text such as "(refused -1)", so a failed read shows its code
        // in the comparison.
        return length < 0 ? "(refused " + std::to_string(length) + ")" : std::string(buffer);
    }

    static inline void* module = nullptr;
    static inline TavorinModuleSetRunSettingFn set = nullptr;
    static inline TavorinModuleGetRunSettingFn get = nullptr;
};

TEST_P(RunSettingTable, TheModuleStartsWithTheTablesDefault) {
    const RunSetting& s = GetParam();
    if (s.defaultValue == nullptr) {
        // With no buffer and size 0 only the result is checked: zero or more means the module
        // knows the name, whatever its value.
        EXPECT_GE(get(s.name, nullptr, 0), 0) << s.name << " is the module's to report";
        return;
    }
    EXPECT_EQ(read(s.name), s.defaultValue) << s.name;
}

TEST_P(RunSettingTable, TheModuleKeepsWhatTheKindTakesAndRefusesTheRest) {
    const RunSetting& s = GetParam();
    const KindSample sample = sampleOf(s.kind);
    // Must return before the sample is used, since its strings are null for this kind. Writing is
    // answered as an unknown name, not as a type mismatch.
    if (s.kind == RunSettingKind::ReadOnly) {
        EXPECT_EQ(set(s.name, ""), TAVORIN_E_UNKNOWNNAME) << s.name << " is only read";
        return;
    }
    ASSERT_EQ(set(s.name, sample.taken), TAVORIN_OK) << s.name;
    EXPECT_EQ(read(s.name), sample.readBack) << s.name;
    if (sample.refused != nullptr) {
        EXPECT_EQ(set(s.name, sample.refused), TAVORIN_E_TYPEMISMATCH) << s.name;
        EXPECT_EQ(read(s.name), sample.readBack) << s.name << ": a refused value changes nothing";
    }
    // Puts the default back because the module outlives this test: under repeated or shuffled runs
    // the default check would otherwise find the sample. Every writable setting therefore needs a
    // non-null default in the table.
    ASSERT_EQ(set(s.name, s.defaultValue), TAVORIN_OK) << s.name;
    EXPECT_EQ(read(s.name), s.defaultValue) << s.name;
}

// The host library checks a value before it keeps it for modules loaded later, so its check
// must refuse what the module would.
TEST_P(RunSettingTable, TheHostsCheckRefusesWhatTheModuleRefusesNamingBoth) {
    const RunSetting& s = GetParam();
    const KindSample sample = sampleOf(s.kind);
    const QString name = QString::fromLatin1(s.name);
    // An empty answer means the value passes. A ReadOnly row has neither sample, so it checks
    // nothing here.
    if (sample.taken != nullptr) {
        EXPECT_EQ(RunSettingValue::mismatch(name, QString::fromUtf8(sample.taken)), QString());
    }
    if (sample.refused == nullptr) {
        return;
    }
    const QString why = RunSettingValue::mismatch(name, QString::fromUtf8(sample.refused));
    EXPECT_TRUE(why.startsWith(u"Type mismatch: the run setting "_s + name)) << why.toStdString();
    EXPECT_TRUE(why.contains(u"\"%1\""_s.arg(QString::fromUtf8(sample.refused))))
        << why.toStdString();
}

// A front-end developer learns the settings from the public header.
TEST_P(RunSettingTable, ThePublicHeaderDocumentsIt) {
    std::ifstream header(TAVORIN_PUBLIC_HEADER);
    ASSERT_TRUE(header.is_open()) << TAVORIN_PUBLIC_HEADER;
    const std::string text((std::istreambuf_iterator<char>(header)),
                           std::istreambuf_iterator<char>());
    // The match includes the comment's exact spacing and both quotes, so a name that merely begins
    // a longer one does not count, and reindenting the header's list fails the test.
    EXPECT_NE(text.find(std::string(" *   \"") + GetParam().name + "\""), std::string::npos)
        << GetParam().name << " is not described in prjTavorin.h";
}

TEST(RunSettingLookup, NamesAreFoundAsWrittenAndUnknownOnesPassForTheModuleToJudge) {
    // Stops the test on null, as the next line dereferences the result.
    ASSERT_NE(RunSettingValue::find(u"PdfPath"_s), nullptr);
    EXPECT_EQ(RunSettingValue::find(u"PdfPath"_s)->kind, RunSettingKind::Text);
    EXPECT_EQ(RunSettingValue::find(u"pdfpath"_s), nullptr);
    EXPECT_EQ(RunSettingValue::mismatch(u"NoSuchSetting"_s, u"x"_s), QString());
}

// Rows added to the table are tested without a change here. The setting's name becomes part of the
// test name, so it must be unique and hold only characters GoogleTest allows there.
INSTANTIATE_TEST_SUITE_P(EverySetting, RunSettingTable, ::testing::ValuesIn(tavorin::runSettings),
                         [](const ::testing::TestParamInfo<RunSetting>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
