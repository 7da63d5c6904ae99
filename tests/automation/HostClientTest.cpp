// A front-end's view of the component: only prjTavorin.h and the host library. The module
// is registered into a registry file of the test's own and every class is created by
// ProgID, as the billing front-end does.

#include "FrontEnd.h"
#include "prjTavorin.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace frontend;

// The macro is supplied by the build. Registration and unregistration both take this path, so they
// must refer to the same module file.
std::string modulePath() {
    return TAVORIN_MODULE_FILE;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Shares one scratch folder and one registration among its cases, since registering happens once
// for the suite and not before each case. A case that changes the registry must therefore put the
// component's entries back.
class HostClient : public ::testing::Test {
protected:
    // The order matters: the folder must exist before the registry file is written, and
    // TAVORIN_REGISTRY must be set before registering so that the entries go into the test's own
    // file. The assertions stop the setup at the first failure, with the library's error text for
    // a failed registration.
    static void SetUpTestSuite() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tavorin-host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder() = pattern;
        registry() = folder() / "registry.ini";
        // A foreign entry that registration must leave alone.
        std::ofstream(registry()) << "[other.Thing]\nCLSID={1}\nModule=/nowhere.so\n";
        setenv("TAVORIN_REGISTRY", registry().c_str(), 1);
        ASSERT_EQ(TavorinRegisterServer(modulePath().c_str()), TAVORIN_OK)
            << TavorinErrorDescription(nullptr);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder()); }

    // A static local returned by reference gives the suite one shared path that setup can assign
    // to, without a separate definition outside the class.
    static std::filesystem::path& folder() {
        static std::filesystem::path p;
        return p;
    }
    static std::filesystem::path& registry() {
        static std::filesystem::path p;
        return p;
    }

    // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. On
    // failure it can return null, so callers check the pointer before using it, and they must
    // release the object themselves.
    TavorinObject* create(const char* progId) {
        TavorinObject* o = nullptr;
        EXPECT_EQ(TavorinCreateObject(progId, &o), TAVORIN_OK) << TavorinErrorDescription(nullptr);
        return o;
    }
};

TEST_F(HostClient, RegistrationWritesEveryClassBesideForeignEntries) {
    const std::string ini = readFile(registry());
    for (const char* progId :
         {"prjTavorin.clsSOA", "prjTavorin.clsOpenConnection", "prjTavorin.clsMaster"}) {
        EXPECT_NE(ini.find(std::string("[") + progId + "]"), std::string::npos) << progId;
    }
    for (const char* iface : {"_clsSOA", "_clsOpenConnection", "_clsMaster"}) {
        // The trailing newline makes the whole value match, so a longer interface name that merely
        // starts the same way does not pass.
        EXPECT_NE(ini.find(std::string("Interface=") + iface + "\n"), std::string::npos) << iface;
    }
    EXPECT_NE(ini.find("TypeLib=prjTavorin"), std::string::npos);
    EXPECT_NE(ini.find("[other.Thing]"), std::string::npos);
    // The registry must hold the module's canonical path, absolute and with links resolved,
    // whatever form the build's path has.
    EXPECT_NE(ini.find(std::filesystem::canonical(modulePath()).string()), std::string::npos);
}

TEST_F(HostClient, EveryClassIsCreatedByItsProgId) {
    // The upper-case entry shows that a ProgID is matched without regard to case.
    for (const char* progId : {"prjTavorin.clsSOA", "prjTavorin.clsOpenConnection",
                               "prjTavorin.clsMaster", "PRJTAVORIN.CLSMASTER"}) {
        TavorinObject* o = create(progId);
        EXPECT_NE(o, nullptr) << progId;
        TavorinRelease(o);
    }
    // A non-null dummy that is never dereferenced. Starting from null would not show whether a
    // failed creation clears the caller's pointer.
    TavorinObject* o = reinterpret_cast<TavorinObject*>(0x1);
    EXPECT_EQ(TavorinCreateObject("prjTavorin.clsNothing", &o), TAVORIN_E_NOTREGISTERED);
    EXPECT_EQ(o, nullptr);
    // Creation failed, so there is no object to ask; passing null reads the error that the library
    // keeps for such calls.
    EXPECT_EQ(TavorinErrorNumber(nullptr), 429);
    EXPECT_NE(std::string(TavorinErrorDescription(nullptr)).find("prjTavorin.clsNothing"),
              std::string::npos);
    EXPECT_EQ(TavorinCreateObject(nullptr, &o), TAVORIN_E_INVALIDARG);
}

// Every kind of value the interface carries, put into a member of each type and read back.
TEST_F(HostClient, PropertyPutAndGetOfEveryKind) {
    // Exactly one of the last two fields counts for a row, chosen by the type that comes back; the
    // other holds 0 or a null pointer.
    struct Case {
        const char* property;
        TavorinVariant given;
        int32_t expectedType;
        double expectedNumber;    // for numbers and Booleans
        const char* expectedText; // for texts
    };
    // The expected type is the property's, not the given value's: the long 77 comes back as text
    // and the short 1500 as a double. A date put into RoomRate keeps its day number, 2.5.
    // SummaryOnly given 1 reads back as -1, the one form in which true is returned.
    const Case cases[] = {
        {"HospitalNumber", text("H000001"), TAVORIN_VT_BSTR, 0, "H000001"},
        {"UserName", text("Ma. Niña"), TAVORIN_VT_BSTR, 0, "Ma. Niña"},
        {"HospitalCompany", i4(77), TAVORIN_VT_BSTR, 0, "77"},
        {"TinNo", typed(TAVORIN_VT_EMPTY), TAVORIN_VT_BSTR, 0, ""},
        {"SortingType", i2(-2), TAVORIN_VT_I2, -2, nullptr},
        {"SortingType", i4(4), TAVORIN_VT_I2, 4, nullptr},
        {"SortingType", r8(2.5), TAVORIN_VT_I2, 2, nullptr},
        {"SortingType", text("3"), TAVORIN_VT_I2, 3, nullptr},
        {"RoomRate", r8(1234.5678), TAVORIN_VT_R8, 1234.5678, nullptr},
        {"RoomRate", i2(1500), TAVORIN_VT_R8, 1500, nullptr},
        {"RoomRate", date(2.5), TAVORIN_VT_R8, 2.5, nullptr},
        {"OutputToPrinter", boolean(true), TAVORIN_VT_BOOL, -1, nullptr},
        {"SummaryOnly", i4(1), TAVORIN_VT_BOOL, -1, nullptr},
        {"DetailedOnly", boolean(false), TAVORIN_VT_BOOL, 0, nullptr},
    };
    TavorinObject* soa = create("prjTavorin.clsSOA");
    ASSERT_NE(soa, nullptr);
    // One object serves all rows. The SortingType rows expect -2, 4, 2 and 3 in turn, so a put
    // that did nothing would leave the previous row's value and fail.
    for (const Case& c : cases) {
        ASSERT_EQ(TavorinInvoke(soa, c.property, TAVORIN_INVOKE_PROPERTYPUT, &c.given, 1, nullptr),
                  TAVORIN_OK)
            << c.property << ": " << TavorinErrorDescription(soa);
        TavorinVariant back{};
        ASSERT_EQ(TavorinInvoke(soa, c.property, TAVORIN_INVOKE_PROPERTYGET, nullptr, 0, &back),
                  TAVORIN_OK);
        EXPECT_EQ(back.type, c.expectedType) << c.property;
        // The type tag says which member of the union is valid, so only that one may be read. The
        // integer cases compare against a double, which holds these small values exactly.
        switch (back.type) {
        case TAVORIN_VT_BSTR:
            EXPECT_STREQ(back.value.text, c.expectedText) << c.property;
            break;
        case TAVORIN_VT_I2:
            EXPECT_EQ(back.value.i2, c.expectedNumber) << c.property;
            break;
        case TAVORIN_VT_R8:
            EXPECT_DOUBLE_EQ(back.value.r8, c.expectedNumber) << c.property;
            break;
        case TAVORIN_VT_BOOL:
            EXPECT_EQ(back.value.boolValue, c.expectedNumber) << c.property;
            break;
        default:
            ADD_FAILURE() << c.property << " came back as type " << back.type;
        }
        // Has to follow the comparisons, because the text of a returned string belongs to the
        // variant being cleared.
        TavorinVariantClear(&back);
    }
    TavorinRelease(soa);
}

TEST_F(HostClient, RefusedValuesGiveTheirNumbersAndLeaveThePropertyAlone) {
    struct Case {
        const char* property;
        TavorinVariant given;
        int code;
        int32_t number;
    };
    // 40000 is above 32767, the largest 16-bit value, so it gives 6, while text that is no number
    // gives 13. An unknown type tag such as 42 also gives 13 and must not be read as some other
    // kind.
    const Case cases[] = {
        {"SortingType", i4(40000), TAVORIN_E_TYPEMISMATCH, 6},
        {"SortingType", text("four"), TAVORIN_E_TYPEMISMATCH, 13},
        {"RoomRate", typed(TAVORIN_VT_NULL), TAVORIN_E_TYPEMISMATCH, 94},
        {"SortingType", typed(42), TAVORIN_E_TYPEMISMATCH, 13},
    };
    TavorinObject* soa = create("prjTavorin.clsSOA");
    ASSERT_NE(soa, nullptr);
    // Stores 1 first, a value different from the ones refused below, so that the read at the end
    // proves no refused put changed SortingType.
    const TavorinVariant one = i2(1);
    ASSERT_EQ(TavorinInvoke(soa, "SortingType", TAVORIN_INVOKE_PROPERTYPUT, &one, 1, nullptr),
              TAVORIN_OK);
    for (const Case& c : cases) {
        EXPECT_EQ(TavorinInvoke(soa, c.property, TAVORIN_INVOKE_PROPERTYPUT, &c.given, 1, nullptr),
                  c.code)
            << c.property;
        EXPECT_EQ(TavorinErrorNumber(soa), c.number) << c.property;
        EXPECT_STRNE(TavorinErrorDescription(soa), "");
    }
    TavorinVariant back{};
    ASSERT_EQ(TavorinInvoke(soa, "SortingType", TAVORIN_INVOKE_PROPERTYGET, nullptr, 0, &back),
              TAVORIN_OK);
    EXPECT_EQ(back.value.i2, 1);
    TavorinRelease(soa);
}

TEST_F(HostClient, MethodArgumentsAreLeftUnchanged) {
    TavorinObject* soa = create("prjTavorin.clsSOA");
    ASSERT_NE(soa, nullptr);
    char server[] = "sqlite:/nowhere";
    char database[] = "PatientData";
    // The variants point straight at the two arrays above, without a copy, so a write by the
    // module would show in them.
    TavorinVariant args[2] = {text(server), text(database)};
    TavorinVariant result{};
    ASSERT_EQ(TavorinInvoke(soa, "EstablishedConnection", TAVORIN_INVOKE_METHOD, args, 2, &result),
              TAVORIN_OK);
    EXPECT_EQ(result.type, TAVORIN_VT_BOOL);
    EXPECT_EQ(result.value.boolValue, 0) << "clsSOA's EstablishedConnection always says false";
    EXPECT_EQ(args[0].type, TAVORIN_VT_BSTR);
    // Compares addresses, not text: the caller's pointer must still be in the variant. The string
    // comparisons that follow then check that the characters behind it are untouched.
    EXPECT_EQ(args[0].value.text, server);
    EXPECT_STREQ(server, "sqlite:/nowhere");
    EXPECT_STREQ(database, "PatientData");

    // A method without a result gives an empty variant.
    ASSERT_EQ(
        TavorinInvoke(soa, "Show_Company_Statement", TAVORIN_INVOKE_METHOD, nullptr, 0, &result),
        TAVORIN_OK);
    EXPECT_EQ(result.type, TAVORIN_VT_EMPTY);
    TavorinRelease(soa);
}

TEST_F(HostClient, UnknownMembersAndWrongCountsAreRefusedByName) {
    TavorinObject* soa = create("prjTavorin.clsSOA");
    ASSERT_NE(soa, nullptr);
    EXPECT_EQ(TavorinInvoke(soa, "PrintEverything", TAVORIN_INVOKE_METHOD, nullptr, 0, nullptr),
              TAVORIN_E_UNKNOWNNAME);
    EXPECT_EQ(TavorinErrorNumber(soa), 438);
    // The member's name has to appear in the text, so that a caller who misspelled it can see
    // which one was meant.
    EXPECT_NE(std::string(TavorinErrorDescription(soa)).find("PrintEverything"), std::string::npos);

    // EstablishedConnection succeeds with two arguments in the case above; a single one must be
    // refused, not filled up with a blank.
    const TavorinVariant one = text("A1");
    EXPECT_EQ(TavorinInvoke(soa, "EstablishedConnection", TAVORIN_INVOKE_METHOD, &one, 1, nullptr),
              TAVORIN_E_BADPARAMCOUNT);
    EXPECT_EQ(TavorinErrorNumber(soa), 450);
    EXPECT_EQ(TavorinInvoke(soa, "ShowSOA", TAVORIN_INVOKE_PROPERTYGET, nullptr, 0, nullptr),
              TAVORIN_E_UNKNOWNNAME);
    // With no object to keep the error on, the return code is what the caller has to go by.
    EXPECT_EQ(TavorinInvoke(nullptr, "ShowSOA", TAVORIN_INVOKE_METHOD, nullptr, 0, nullptr),
              TAVORIN_E_INVALIDARG);
    TavorinRelease(soa);
}

// Before any connection, reading a master record fails with the data-access error; the
// caller gets the number and text back and the process goes on.
TEST_F(HostClient, AFailingMemberReturnsItsNumberAndText) {
    TavorinObject* master = create("prjTavorin.clsMaster");
    ASSERT_NE(master, nullptr);
    TavorinVariant args[2] = {text("H1"), boolean(false)};
    TavorinVariant result{};
    // The return code says only that the member failed. The member's own number, 3704, is fetched
    // separately from the object, and the result must stay empty.
    EXPECT_EQ(TavorinInvoke(master, "OpenMasterFile", TAVORIN_INVOKE_METHOD, args, 2, &result),
              TAVORIN_E_EXCEPTION);
    EXPECT_EQ(TavorinErrorNumber(master), 3704);
    EXPECT_STRNE(TavorinErrorDescription(master), "");
    EXPECT_EQ(result.type, TAVORIN_VT_EMPTY);

    // The object is still usable.
    TavorinVariant back{};
    EXPECT_EQ(TavorinInvoke(master, "LastName", TAVORIN_INVOKE_PROPERTYGET, nullptr, 0, &back),
              TAVORIN_OK);
    // The successful read has replaced 3704 with 0, so an error must be read before the next call
    // on the same object.
    EXPECT_EQ(TavorinErrorNumber(master), 0);
    EXPECT_STREQ(back.value.text, "");
    TavorinVariantClear(&back);
    TavorinRelease(master);
}

TEST_F(HostClient, RunSettingsReachTheModule) {
    EXPECT_EQ(TavorinSetRunSetting("PdfPath", "/tmp/x.pdf"), TAVORIN_OK);
    char buffer[64] = {0};
    // The return value is the text's length without the terminator: "/tmp/x.pdf" has 10
    // characters.
    EXPECT_EQ(TavorinGetRunSetting("PdfPath", buffer, sizeof buffer), 10);
    EXPECT_STREQ(buffer, "/tmp/x.pdf");
    char small[4] = {0};
    // Four bytes hold three characters and the terminator, so the copy is "/tm" while the return
    // value is still 10. A caller detects a cut copy by a result not smaller than its buffer, and
    // can then ask again with 11 bytes.
    EXPECT_EQ(TavorinGetRunSetting("PdfPath", small, sizeof small), 10)
        << "the full length, cut copy";
    EXPECT_STREQ(small, "/tm");
    // Settings are passed as text but are checked against their type, so a word is refused here; a
    // name that does not exist gets a different code.
    EXPECT_EQ(TavorinSetRunSetting("ReportsWritten", "many"), TAVORIN_E_TYPEMISMATCH);
    EXPECT_EQ(TavorinSetRunSetting("NoSuchSetting", "1"), TAVORIN_E_UNKNOWNNAME);
    // Blanks the path again, because a setting belongs to no object and releasing one would not
    // undo it.
    EXPECT_EQ(TavorinSetRunSetting("PdfPath", ""), TAVORIN_OK);
}

// Last, so the other cases find the classes registered.
TEST_F(HostClient, ZZUnregistrationRemovesExactlyTheComponentsEntries) {
    // Uses the same path as setup. Afterwards the component's name must be gone from the whole
    // file, while the foreign entry written before registration stays.
    ASSERT_EQ(TavorinUnregisterServer(modulePath().c_str()), TAVORIN_OK);
    const std::string ini = readFile(registry());
    EXPECT_EQ(ini.find("prjTavorin"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[other.Thing]"), std::string::npos);
    TavorinObject* o = nullptr;
    EXPECT_EQ(TavorinCreateObject("prjTavorin.clsSOA", &o), TAVORIN_E_NOTREGISTERED);
    // Puts the classes back, so the registry again holds what the other cases rely on should one
    // run after this, and shows that registering works after a removal.
    ASSERT_EQ(TavorinRegisterServer(modulePath().c_str()), TAVORIN_OK);
}

} // namespace
