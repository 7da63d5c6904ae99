// A C front-end on a machine with no screen for the component's windows: no display at
// all, or one that nothing answers to. Creating objects and reading data work; a window
// asked for is refused with error 68 naming the display and why, and the host goes on,
// unattended statements included. Each row runs in a process of its own (ctest runs them
// one by one), since the display is chosen once, when the first object is made.

#include "FrontEnd.h"
#include "support/AbsentDisplay.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace frontend;

struct Screen {
    const char* name;
    std::string display;        // DISPLAY, empty: not set
    std::string waylandDisplay; // WAYLAND_DISPLAY, empty: not set
    std::string reasonHas;      // what the error says of the display
};

const Screen screens[] = {
    {"NoDisplayAtAll", "", "", "no display is named (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
    {"AnXDisplayWithNoServer", tavorin::testing::absentXDisplay(), "",
     "the X display \"" + tavorin::testing::absentXDisplay() +
         "\" (DISPLAY) cannot be opened: no X server answers there"},
    {"AWaylandDisplayWithNoCompositor", "", tavorin::testing::absentWaylandDisplay(),
     "the Wayland display \"" + tavorin::testing::absentWaylandDisplay() +
         "\" (WAYLAND_DISPLAY) cannot be opened"},
};

void PrintTo(const Screen& s, std::ostream* out) {
    *out << s.name;
}

void setOrUnset(const char* name, const std::string& value) {
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
}

class NoScreen : public ::testing::TestWithParam<Screen> {
protected:
    static void SetUpTestSuite() {
        folder = new std::filesystem::path(scratchFolder("tavorin-no-display"));
        server = new std::string(makeDatabase(*folder));
        ASSERT_EQ(TavorinRegisterServer(TAVORIN_MODULE_FILE), TAVORIN_OK)
            << TavorinErrorDescription(nullptr);
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*folder);
        delete folder;
        delete server;
    }

    // The host's screen as the row has it, with no platform of Qt's named: the component
    // chooses, as it does for a front-end on a clerk's desk.
    void SetUp() override {
        unsetenv("QT_QPA_PLATFORM");
        setOrUnset("DISPLAY", GetParam().display);
        setOrUnset("WAYLAND_DISPLAY", GetParam().waylandDisplay);
    }

    static TavorinObject* create(const char* progId) {
        TavorinObject* o = nullptr;
        EXPECT_EQ(TavorinCreateObject(progId, &o), TAVORIN_OK) << TavorinErrorDescription(nullptr);
        return o;
    }

    static TavorinObject* request(const char* user) {
        TavorinObject* soa = create("prjTavorin.clsSOA");
        put(soa, "HospitalNumber", text("H000001"));
        put(soa, "AdmissionNumber", text("A000001"));
        put(soa, "UserId", text(user));
        put(soa, "SortingType", i2(1));
        return soa;
    }

    static inline std::filesystem::path* folder = nullptr;
    static inline std::string* server = nullptr;
};

TEST_P(NoScreen, WindowsAreRefusedWithTheReasonAndTheHostGoesOn) {
    const Screen& screen = GetParam();
    // The notice of a failed connection goes to standard error: a box nobody sees would
    // never be closed.
    TavorinObject* failing = create("prjTavorin.clsOpenConnection");
    const std::string nowhere = "sqlite:" + (*folder / "no-such-database").string();
    EXPECT_EQ(call(failing, "EstablishedConnection",
                   {text(nowhere.c_str()), text("PatientData"), text("")})
                  .value,
              "False");
    // Releasing it releases the shared connection; the next one opens it.
    TavorinRelease(failing);

    TavorinObject* connection = create("prjTavorin.clsOpenConnection");
    ASSERT_EQ(call(connection, "EstablishedConnection",
                   {text(server->c_str()), text("PatientData"), text("")})
                  .value,
              "True");

    // Every window asked for is an error of the call, at once, never a wait.
    TavorinObject* soa = request("NODISPLAY1");
    for (const Outcome& o : {call(soa, "Show_Statement"), call(soa, "Show_Statement_Screen"),
                             call(soa, "ShowSOA", {text("A000001")})}) {
        EXPECT_EQ(o.rc, TAVORIN_E_EXCEPTION) << o;
        EXPECT_EQ(o.number, 68) << o;
        EXPECT_NE(o.description.find("cannot be shown: " + screen.reasonHas), std::string::npos)
            << o;
        EXPECT_NE(o.description.find("the run setting Unattended"), std::string::npos) << o;
    }

    // The host goes on: a lookup works, and so does a statement once it runs unattended.
    TavorinObject* master = create("prjTavorin.clsMaster");
    EXPECT_EQ(call(master, "OpenMasterFile", {text("H000001"), boolean(false)}),
              (Outcome{TAVORIN_OK, 0, "", "True"}));
    const std::filesystem::path pdf = *folder / (std::string(screen.name) + ".pdf");
    ASSERT_EQ(TavorinSetRunSetting("Unattended", "1"), TAVORIN_OK);
    ASSERT_EQ(TavorinSetRunSetting("PdfPath", pdf.c_str()), TAVORIN_OK);
    EXPECT_EQ(call(soa, "Show_Statement"), (Outcome{TAVORIN_OK, 0, "", "(empty)"}));
    std::ifstream written(pdf, std::ios::binary);
    std::string head(5, '\0');
    written.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-") << pdf;

    TavorinRelease(master);
    TavorinRelease(soa);
    TavorinRelease(connection);
}

// Unattended from the first object on, the statement and the consolidated statement come
// out without any display.
TEST_P(NoScreen, UnattendedStatementsNeedNoDisplay) {
    const Screen& screen = GetParam();
    ASSERT_EQ(TavorinSetRunSetting("Unattended", "1"), TAVORIN_OK);
    const std::filesystem::path pdf = *folder / (std::string(screen.name) + "-unattended.pdf");
    ASSERT_EQ(TavorinSetRunSetting("PdfPath", pdf.c_str()), TAVORIN_OK);
    TavorinObject* connection = create("prjTavorin.clsOpenConnection");
    ASSERT_EQ(call(connection, "EstablishedConnection",
                   {text(server->c_str()), text("PatientData"), text("")})
                  .value,
              "True");
    TavorinObject* soa = request("NODISPLAY2");
    EXPECT_EQ(call(soa, "Show_Statement"), (Outcome{TAVORIN_OK, 0, "", "(empty)"}));
    EXPECT_EQ(call(soa, "ShowSOA", {text("A000001")}), (Outcome{TAVORIN_OK, 0, "", "(empty)"}));
    char written[16] = {0};
    EXPECT_EQ(TavorinGetRunSetting("ReportsWritten", written, sizeof written), 1);
    EXPECT_STREQ(written, "2") << "the statement's PDF and the consolidated one";
    EXPECT_TRUE(std::filesystem::file_size(pdf) > 0);
    TavorinRelease(soa);
    TavorinRelease(connection);
}

// A host that began unattended has its windowing offscreen: a window asked for once it
// is attended again is refused the same way, until the windowing is opened anew.
TEST_P(NoScreen, AWindowAfterAnUnattendedStartIsRefused) {
    ASSERT_EQ(TavorinSetRunSetting("Unattended", "1"), TAVORIN_OK);
    TavorinObject* connection = create("prjTavorin.clsOpenConnection");
    ASSERT_EQ(call(connection, "EstablishedConnection",
                   {text(server->c_str()), text("PatientData"), text("")})
                  .value,
              "True");
    ASSERT_EQ(TavorinSetRunSetting("Unattended", "0"), TAVORIN_OK);
    TavorinObject* soa = request("NODISPLAY3");
    const Outcome o = call(soa, "Show_Statement");
    EXPECT_EQ(o.rc, TAVORIN_E_EXCEPTION) << o;
    EXPECT_EQ(o.number, 68) << o;
    EXPECT_NE(o.description.find("opened offscreen for an unattended run"), std::string::npos) << o;
    TavorinRelease(soa);
    TavorinRelease(connection);

    // Opened anew while attended, the windowing finds the row's display, or none.
    ASSERT_EQ(TavorinUninitialize(), TAVORIN_OK);
    connection = create("prjTavorin.clsOpenConnection");
    ASSERT_EQ(call(connection, "EstablishedConnection",
                   {text(server->c_str()), text("PatientData"), text("")})
                  .value,
              "True");
    soa = request("NODISPLAY3");
    const Outcome again = call(soa, "Show_Statement");
    EXPECT_EQ(again.number, 68) << again;
    EXPECT_NE(again.description.find("cannot be shown: " + GetParam().reasonHas), std::string::npos)
        << again;
    TavorinRelease(soa);
    TavorinRelease(connection);
}

INSTANTIATE_TEST_SUITE_P(Screens, NoScreen, ::testing::ValuesIn(screens),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
