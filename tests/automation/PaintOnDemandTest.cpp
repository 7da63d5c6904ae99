// A front-end that makes a text statement and then a PDF in one process, through the C
// interface only. The text maps no Qt GUI library; the PDF needs it, and the component's
// plain application becomes one that paints on the way, mid-session: the PDF must be the
// one a fresh process makes, and the connection opened before must still serve after.

#include "FrontEnd.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

using namespace frontend;

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether this process has mapped a library whose file name starts with name.
bool mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0) {
            return true;
        }
    }
    return false;
}

// The PDF's text as pdftotext -layout reads it; empty when the tool fails.
std::string pdfText(const std::filesystem::path& pdf) {
    const std::filesystem::path out = pdf.string() + ".txt";
    const std::string command =
        "pdftotext -layout -enc UTF-8 '" + pdf.string() + "' '" + out.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? fileText(out) : std::string();
}

TavorinObject* create(const char* progId) {
    TavorinObject* o = nullptr;
    EXPECT_EQ(TavorinCreateObject(progId, &o), TAVORIN_OK) << TavorinErrorDescription(nullptr);
    return o;
}

Outcome statement(const char* textPath, const char* pdfPath) {
    EXPECT_EQ(TavorinSetRunSetting("TextPath", textPath), TAVORIN_OK);
    EXPECT_EQ(TavorinSetRunSetting("PdfPath", pdfPath), TAVORIN_OK);
    // Each request's report is its first: written under the path itself, not numbered.
    EXPECT_EQ(TavorinSetRunSetting("ReportsWritten", "0"), TAVORIN_OK);
    TavorinObject* soa = create("prjTavorin.clsSOA");
    put(soa, "HospitalNumber", text("H000001"));
    put(soa, "AdmissionNumber", text("A000001"));
    put(soa, "UserId", text("PAINT1"));
    put(soa, "SortingType", i2(1));
    const Outcome o = call(soa, "Show_Statement");
    TavorinRelease(soa);
    return o;
}

TEST(PaintOnDemand, ATextStatementThenAPdfInOneProcess) {
    const std::filesystem::path folder = scratchFolder("tavorin-paint");
    const std::string server = makeDatabase(folder);
    // The statement's "now" is pinned, so this process's PDF and the program's are alike.
    std::filesystem::create_directories(folder / "config/tavorin");
    std::ofstream(folder / "config/tavorin/tavorin.conf") << "Clock=2027-01-02T10:00:00\n";
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ASSERT_EQ(TavorinRegisterServer(TAVORIN_MODULE_FILE), TAVORIN_OK)
        << TavorinErrorDescription(nullptr);

    ASSERT_EQ(TavorinSetRunSetting("Unattended", "1"), TAVORIN_OK);
    TavorinObject* connection = create("prjTavorin.clsOpenConnection");
    ASSERT_EQ(call(connection, "EstablishedConnection",
                   {text(server.c_str()), text("PatientData"), text("")})
                  .value,
              "True");

    const std::filesystem::path first = folder / "first.txt";
    EXPECT_EQ(statement(first.c_str(), ""), (Outcome{TAVORIN_OK, 0, "", "(empty)"}));
    EXPECT_FALSE(fileText(first).empty());
    EXPECT_FALSE(mapped("libQt6Gui.so")) << "a text statement paints nothing";
    EXPECT_FALSE(mapped("prjTavorinPaint.so"));

    const std::filesystem::path pdf = folder / "statement.pdf";
    EXPECT_EQ(statement("", pdf.c_str()), (Outcome{TAVORIN_OK, 0, "", "(empty)"}));
    EXPECT_TRUE(mapped("libQt6Gui.so"));
    EXPECT_TRUE(mapped("prjTavorinPaint.so"));

    // The same statement from a process of its own.
    const std::filesystem::path alone = folder / "alone.pdf";
    const std::string command = std::string("'") + TAVORIN_PROGRAM + "' statement --server '" +
                                server + "' --database PatientData --hospital-number H000001 " +
                                "--admission A000001 --user PAINT1 --sorting 1 --pdf '" +
                                alone.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string expected = pdfText(alone);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(pdfText(pdf), expected);

    // The session opened before the application was replaced still serves.
    const std::filesystem::path again = folder / "again.txt";
    EXPECT_EQ(statement(again.c_str(), ""), (Outcome{TAVORIN_OK, 0, "", "(empty)"}));
    EXPECT_EQ(fileText(again), fileText(first));
    const std::filesystem::path pdfAgain = folder / "again.pdf";
    EXPECT_EQ(statement("", pdfAgain.c_str()), (Outcome{TAVORIN_OK, 0, "", "(empty)"}));
    EXPECT_EQ(pdfText(pdfAgain), expected);

    TavorinRelease(connection);
}

} // namespace
