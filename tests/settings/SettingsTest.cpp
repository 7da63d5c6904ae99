/*
 * The cases write tavorin.conf files into temporary folders that stand for the module, the machine
 * and the user, drop the cached settings with Settings::reload, and read the values back through
 * the Settings accessors, printSettings or Clock. Files are read once and kept, so a changed file
 * is heard only after a reload, while an environment variable is heard at the next call. Settings,
 * environment and run context belong to the whole process, so what a case changes must be put back
 * for the next one. Refused input is expected as a ComponentError, and its description is checked
 * for the place, the key and the accepted values. The last test compares the manual page with the
 * component's own key list.
 */
#include "context/Settings.h"
#include "context/PrintSetup.h"
#include "context/StatementContext.h"
#include "support/QtPrinters.h"
#include "values/ComponentError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin;

namespace {

// Each case gets a module folder and a user configuration folder of its own.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.isValid() && config.isValid() && machine.isValid() &&
                    machine2.isValid());
        // XDG_CONFIG_DIRS is a colon-separated list in order of precedence, so machine outranks
        // machine2. Pointing both variables at temporary folders keeps the real configuration of
        // the computer out of the results.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qputenv("XDG_CONFIG_DIRS", (machine.path() + ":" + machine2.path()).toUtf8());
        // A variable inherited from the shell that runs the tests would win over the files a case
        // writes.
        for (const char* key : {"TAVORIN_VATNO", "TAVORIN_LOGIN", "TAVORIN_CLOCK"}) {
            qunsetenv(key);
        }
        Settings::setModuleDir(module.path());
    }
    // This also runs after a failed assertion, so a variable left by an aborted case does not
    // reach the next one. Only these three are cleared: a case that sets another TAVORIN_ variable
    // has to unset it itself.
    void TearDown() override {
        for (const char* key : {"TAVORIN_VATNO", "TAVORIN_LOGIN", "TAVORIN_CLOCK"}) {
            qunsetenv(key);
        }
        // Without this the next case could still read values cached from folders that are about to
        // be deleted.
        Settings::reload();
    }
    // Opening with WriteOnly truncates, so each call replaces the whole file. The text is flushed
    // when the QFile is destroyed on return, before the caller reloads. A failed ASSERT_TRUE
    // leaves only this helper, not the calling test.
    static void write(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir module, config, machine, machine2;
};

} // namespace

TEST_F(SettingsTest, LaterSourcesWinAndDefaultsHold) {
    // No file has been written yet, so these are the built-in defaults; the template folder falls
    // back to the module folder.
    EXPECT_EQ(Settings::login(), "sa");
    EXPECT_EQ(Settings::odbcDriver(), "SQL Server");
    EXPECT_EQ(Settings::vatNo(), "");
    EXPECT_EQ(Settings::templateDir(), module.path());

    write(module.path() + "/tavorin.conf", "VatNo=111-222\nLogin=billing\n");
    Settings::reload();
    EXPECT_EQ(Settings::vatNo(), "111-222");
    EXPECT_EQ(Settings::login(), "billing");

    // Sources are merged key by key, not file by file: this one sets only VatNo, so Login keeps
    // "billing" from the module's file. The [General] header is optional, as the module's file
    // above has none.
    write(config.path() + "/tavorin/tavorin.conf", "[General]\nVatNo=333-444\n");
    Settings::reload();
    EXPECT_EQ(Settings::vatNo(), "333-444"); // the user's file over the module's
    EXPECT_EQ(Settings::login(), "billing");

    // There is deliberately no reload between this line and the check.
    qputenv("TAVORIN_VATNO", "555-666");
    EXPECT_EQ(Settings::vatNo(), "555-666"); // the environment over both, heard at once
}

TEST_F(SettingsTest, ClockIsPinnedByTheSettingAndABadOneIsAnError) {
    qputenv("TAVORIN_CLOCK", "2026-12-22T10:30:00");
    EXPECT_EQ(Clock::now(), QDateTime(QDate(2026, 12, 22), QTime(10, 30, 0)));

    // In turn: no date at all, a date without a time, another field order, and a month 13 that has
    // the right shape but does not exist.
    for (const char* bad :
         {"garbage", "2026-12-22", "12/22/2026 10:30:00", "2026-13-01T00:00:00"}) {
        qputenv("TAVORIN_CLOCK", bad);
        try {
            Clock::now();
            // Reached only when nothing was thrown; without it a silently accepted value would
            // pass the test.
            ADD_FAILURE() << bad << " was taken as a time";
        } catch (const ComponentError& e) {
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(bad))) << e.what();
            EXPECT_TRUE(e.description().contains("Clock")) << e.what();
        }
    }
    qunsetenv("TAVORIN_CLOCK");
    // With the variable gone the clock follows the system again. The two readings are taken one
    // after the other, hence a tolerance of five seconds instead of equality.
    EXPECT_LE(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST_F(SettingsTest, TheMachinesFilesStandBetweenTheModulesAndTheUsers) {
    // Each key is set in a different number of layers to show who wins: OdbcDriver only here,
    // Login here and in machine2, VatNo in all three files. The expected values are therefore
    // "module", "later-dir" and "first-dir".
    write(module.path() + "/tavorin.conf", "VatNo=module\nLogin=module\nOdbcDriver=module\n");
    write(machine2.path() + "/tavorin/tavorin.conf", "VatNo=later-dir\nLogin=later-dir\n");
    write(machine.path() + "/tavorin/tavorin.conf",
          "; the hospital's own\n[General]\nVatNo=first-dir\nHospitalCompany=SAN LORENZO\n");
    Settings::reload();
    EXPECT_EQ(Settings::odbcDriver(), "module");
    EXPECT_EQ(Settings::login(), "later-dir");
    EXPECT_EQ(Settings::vatNo(), "first-dir") << "the first folder of XDG_CONFIG_DIRS wins";
    EXPECT_EQ(Settings::hospitalCompany(), "SAN LORENZO");

    write(config.path() + "/tavorin/tavorin.conf", "VatNo=user\n");
    Settings::reload();
    EXPECT_EQ(Settings::vatNo(), "user") << "the user's own file wins over the machine's";
    EXPECT_EQ(Settings::hospitalCompany(), "SAN LORENZO");
}

TEST_F(SettingsTest, AnUnknownKeyOrSectionIsAnErrorThatNamesTheFileAndLine) {
    const struct {
        const char* text;
        const char* where;
        const char* mentions;
    } cases[] = {
        {"VatNo=1\n\nClok=2026-01-01T00:00:00\n", "line 3", "unknown setting \"Clok\""},
        {"# comment\n[Printing]\nVatNo=1\n", "line 2", "section [Printing]"},
        {"VatNo=1\nLogin\n", "line 2", "\"Login\" is no KEY=VALUE line"},
    };
    const QString path = machine.path() + "/tavorin/tavorin.conf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write(path, c.text);
        // The reload stands outside the try block because it is not expected to throw; the file is
        // parsed, and refused, when the first value is asked for.
        Settings::reload();
        try {
            // VatNo itself is valid in the first and third texts, yet reading it must fail: one
            // bad line refuses the whole file.
            Settings::vatNo();
            ADD_FAILURE() << "the file was read";
        } catch (const ComponentError& e) {
            EXPECT_TRUE(e.description().startsWith(path + " " + c.where + ":")) << e.what();
            EXPECT_TRUE(e.description().contains(c.mentions)) << e.what();
        }
    }
    // Keys compare as the settings do, without regard to case.
    write(path, "vatno=7\nHOSPITALPHONE=(02) 8711-2345\n");
    Settings::reload();
    EXPECT_EQ(Settings::vatNo(), "7");
    EXPECT_EQ(Settings::hospitalPhone(), "(02) 8711-2345");
}

namespace {

// The text printer settings as an administrator writes them in tavorin.conf, and what
// goes around and between the stored lines.
struct TextSettingsCase {
    // The full text of the module's tavorin.conf for the case; the byte arrays below are what
    // printSettings must make of it.
    const char* conf;
    QByteArray lineEnd, start, end;
};

// Inheriting from SettingsTest gives each parameter its own folders and the same cleanup.
class TextPrinterSettings : public SettingsTest,
                            public ::testing::WithParamInterface<TextSettingsCase> {};

} // namespace

TEST_P(TextPrinterSettings, ReadTheLineEndAndTheControlStrings) {
    write(module.filePath(u"tavorin.conf"_s), GetParam().conf);
    Settings::reload();
    const PrintSettings settings = printSettings();
    EXPECT_EQ(settings.lineEnd, GetParam().lineEnd);
    EXPECT_EQ(settings.textStart, GetParam().start);
    EXPECT_EQ(settings.textEnd, GetParam().end);
}

// Backslashes pass several layers. The C++ literal \\\\e@ puts \\e@ in the file, reading the file
// makes it \e@, and decoding the control string gives the bytes "\x1b@". An empty file yields
// "\r\n" and no control strings. A keyword such as escp fills both start and end, while a control
// string of one's own leaves the end empty unless TextCondensedOff is set, as the last case shows.
INSTANTIATE_TEST_SUITE_P(
    Conf, TextPrinterSettings,
    ::testing::Values(
        TextSettingsCase{"", "\r\n", "", ""},
        TextSettingsCase{"TextLineEnd=lf\nTextCondensed=escp\n", "\n", "\x0f", "\x12"},
        TextSettingsCase{"TextCondensed=proprinter\nTextLineEnd=CR\n", "\r", "\x0f", "\x12"},
        TextSettingsCase{"TextCondensed=\\\\e@\\\\x0f\nTextCondensedOff=\\\\e@\n", "\r\n",
                         "\x1b@\x0f", "\x1b@"},
        // One backslash or two: "\\" in a file has always stood for one.
        TextSettingsCase{"TextCondensed=\\x1b@\\x0f\n", "\r\n", "\x1b@\x0f", ""}));

// A value that comes from the environment, which is read anew on every call, is refused
// where it is used, by name.
TEST_F(SettingsTest, APrintSettingThatIsNoValueIsRefusedByName) {
    // The variable is the upper-case form of the key, but the message must use the key's own
    // spelling. The values for TextCondensed fail in different ways: an unknown escape, an \x with
    // a single hex digit, and a word that is no keyword.
    const struct {
        const char* variable;
        const char* value;
        const char* named;
    } cases[] = {
        {"TAVORIN_TEXTLINEEND", "crlf2", "TextLineEnd"},
        {"TAVORIN_PRINTMODE", "postscript", "PrintMode"},
        {"TAVORIN_TEXTCONDENSED", "\\q", "TextCondensed"},
        {"TAVORIN_TEXTCONDENSED", "\\x1", "TextCondensed"},
        {"TAVORIN_TEXTCONDENSED", "epson", "TextCondensed"},
    };
    for (const auto& c : cases) {
        qputenv(c.variable, c.value);
        try {
            printSettings();
            ADD_FAILURE() << "accepted " << c.variable << "=" << c.value;
        } catch (const ComponentError& error) {
            EXPECT_TRUE(error.description().startsWith(
                u"The %1 setting"_s.arg(QString::fromLatin1(c.named))))
                << error.description().toStdString();
        }
        // TearDown does not clear these variables. If TAVORIN_TEXTLINEEND stayed set, the next
        // turn could be refused for that key instead of its own.
        qunsetenv(c.variable);
    }
}

// A value its key does not take is refused as the file is read, before any statement runs,
// with the file, the line, the key, the value and what the key takes.
TEST_F(SettingsTest, AValueItsKeyDoesNotTakeIsRefusedWithFileLineAndTheValuesItTakes) {
    // The takes field is a fragment of the message, not all of it, so a long list of accepted
    // values need not be repeated here.
    const struct {
        const char* text;
        int line;
        const char* key;
        const char* value;
        const char* takes;
    } cases[] = {
        {"; the text printer\nTextLineEnd=crnl\n", 2, "TextLineEnd", "crnl", "crlf, lf or cr"},
        {"PrintMode=txt\n", 1, "PrintMode", "txt", "pdf or text"},
        // A mistyped keyword is no control string: it would be printed on the form.
        {"[General]\nVatNo=1\nTextCondensed=epson\n", 3, "TextCondensed", "epson",
         "none, escp, escp2, proprinter or a control string"},
        {"TextCondensedOff=off\n", 1, "TextCondensedOff", "off", "a control string"},
        {"Archive=yes\n", 1, "Archive", "yes", "on or off"},
        {"SslMode=sometimes\n", 1, "SslMode", "sometimes", "verify-full"},
        {"Clock=2026-12-22\n", 1, "Clock", "2026-12-22", "YYYY-MM-DDTHH:MM:SS"},
        {"TextEncoding=KLINGON-8\n", 1, "TextEncoding", "KLINGON-8", "character set"},
        // Nothing is cut at ';': a comment after a value is part of it.
        {"PrintMode=text ; the Epson\n", 1, "PrintMode", "text ; the Epson", "pdf or text"},
        {"textlineend=  lf cr \n", 1, "TextLineEnd", "lf cr", "crlf, lf or cr"},
    };
    const QString path = machine.path() + "/tavorin/tavorin.conf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write(path, c.text);
        Settings::reload();
        try {
            // The company name is set in none of these files; asking for it shows that values are
            // checked when the file is read, not when the faulty key is used.
            Settings::hospitalCompany();
            ADD_FAILURE() << "the file was read";
        } catch (const ComponentError& e) {
            const QString d = e.description();
            EXPECT_TRUE(d.startsWith(u"%1 line %2: "_s.arg(path).arg(c.line))) << e.what();
            // The key appears in its own spelling and the value without its outer blanks:
            // "textlineend=  lf cr " is reported as TextLineEnd with "lf cr".
            EXPECT_TRUE(d.contains(u"the %1 setting \"%2\" is not "_s.arg(
                QLatin1String(c.key), QString::fromUtf8(c.value))))
                << e.what();
            EXPECT_TRUE(d.contains(QLatin1String(c.takes))) << e.what();
        }
    }
    // Read once, the files are not read again: Settings::check also hears the environment.
    write(path, "TextLineEnd=lf\n");
    Settings::reload();
    EXPECT_NO_THROW(Settings::check());
    // No reload follows, so the cached file still says lf. The second check must fail on the
    // variable alone, and its message names the variable where a file error names path and line.
    qputenv("TAVORIN_TEXTLINEEND", "crnl");
    try {
        Settings::check();
        ADD_FAILURE() << "the environment's value was taken";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.description(), u"The TextLineEnd setting \"crnl\" of the "
                                   u"environment (TAVORIN_TEXTLINEEND) is not "
                                   u"crlf, lf or cr"_s);
    }
    qunsetenv("TAVORIN_TEXTLINEEND");
}

// A value is the rest of its line: ';' and '#' are part of it, quotes keep its outer blanks,
// "\\" is one backslash. A key set twice and a quote left open are errors of their line.
TEST_F(SettingsTest, AValueIsTheWholeRestOfItsLine) {
    const QString path = config.path() + "/tavorin/tavorin.conf";
    // The literals are escaped once more for C++. In the file HospitalTin is quoted, with \" for
    // each inner quote, and keeps two blanks at either end; HospitalPhone is unquoted and loses
    // its blanks. VatNo is C:\\billing\e there: the pair becomes one backslash and the lone one
    // before e stays.
    write(path, "HospitalCompany=STA. ANA ; HOSPITAL\n"
                "HospitalAddress=Bldg. #3, Rizal Ave.;Sta. Cruz\n"
                "# a comment line\n"
                "; another\n"
                "HospitalTin=\"  000-123 ; \\\"A\\\"  \"\n"
                "HospitalPhone=   (02) 8711-2345   \n"
                "VatNo=C:\\\\billing\\e\n");
    Settings::reload();
    EXPECT_EQ(Settings::hospitalCompany(), "STA. ANA ; HOSPITAL");
    EXPECT_EQ(Settings::hospitalAddress(), "Bldg. #3, Rizal Ave.;Sta. Cruz");
    EXPECT_EQ(Settings::hospitalTin(), "  000-123 ; \"A\"  ");
    EXPECT_EQ(Settings::hospitalPhone(), "(02) 8711-2345");
    EXPECT_EQ(Settings::vatNo(), "C:\\billing\\e");

    // The duplicate is found although it is spelt "vatno", since keys ignore case. A quote counts
    // as left open both when it never closes and when text follows the closing one.
    const struct {
        const char* text;
        const char* where;
        const char* mentions;
    } bad[] = {
        {"VatNo=1\nLogin=a\nvatno=2\n", "line 3", "VatNo is set again (line 1 sets it already)"},
        {"HospitalCompany=\"STA. ANA ; HOSPITAL\n", "line 1", "opens a quote"},
        {"HospitalCompany=\"STA. ANA\" HOSPITAL\n", "line 1", "opens a quote"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        write(path, c.text);
        Settings::reload();
        try {
            Settings::hospitalCompany();
            ADD_FAILURE() << "the file was read";
        } catch (const ComponentError& e) {
            EXPECT_TRUE(e.description().startsWith(path + " " + c.where + ":")) << e.what();
            EXPECT_TRUE(e.description().contains(c.mentions)) << e.what();
        }
    }
}

// The run's printer and mode come first; the settings of the same name stand in for them.
TEST_F(SettingsTest, TheRunsPrinterAndModeWinOverTheSettings) {
    write(module.filePath(u"tavorin.conf"_s),
          "Printer=office-laser\nTextPrinters=epson-lx, okidata\n");
    Settings::reload();
    EXPECT_EQ(printSettings().printer, u"office-laser"_s);
    // Only printers listed in TextPrinters print as text: office-laser is absent and gets Pdf,
    // while okidata matches although a blank follows the comma.
    EXPECT_EQ(printSettings().modeFor(u"office-laser"_s), PrintSettings::Mode::Pdf);
    EXPECT_EQ(printSettings().modeFor(u"okidata"_s), PrintSettings::Mode::Text);
    context().run.printer = u"billing-dotmatrix"_s;
    context().run.printMode = u"text"_s;
    EXPECT_EQ(printSettings().printer, u"billing-dotmatrix"_s);
    // A mode given for the run applies even to a printer outside the list, so office-laser turns
    // from Pdf to Text.
    EXPECT_EQ(printSettings().modeFor(u"office-laser"_s), PrintSettings::Mode::Text);
    // The run context outlives the test, so it is reset to keep this printer and mode out of later
    // cases.
    context().run = RunSettings{};
}

// The manual has an entry for every key the component reads, with the values it takes and
// its default, from the component's own list of keys.
TEST(SettingsManual, DocumentsEveryKeyWithItsValuesAndDefault) {
    QFile page(QStringLiteral(TAVORIN_MAN_PAGE));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    const QStringList lines = QString::fromUtf8(page.readAll()).split(QLatin1Char('\n'));
    const qsizetype section = lines.indexOf(u".SH SETTINGS"_s);
    ASSERT_GE(section, 0);
    // With an empty key list the loop below would check nothing and pass.
    ASSERT_FALSE(Settings::keys().isEmpty());
    for (const SettingKey& key : Settings::keys()) {
        // The whole line must match, so a key that begins another key's name cannot be taken for
        // it. The search starts at the section heading, which leaves out mentions earlier in the
        // page.
        const qsizetype entry = lines.indexOf(u".B "_s + QLatin1String(key.name), section);
        ASSERT_GT(entry, section) << "no entry for " << key.name;
        EXPECT_EQ(lines[entry - 1], u".TP"_s) << key.name;
        QString text;
        // An entry runs up to the next .TP or .SH line. Its lines are joined with blanks, so the
        // two labels are found wherever the entry has them.
        for (qsizetype i = entry + 1;
             i < lines.size() && !lines[i].startsWith(QLatin1String(".TP")) &&
             !lines[i].startsWith(QLatin1String(".SH"));
             ++i) {
            text += lines[i] + QLatin1Char(' ');
        }
        EXPECT_TRUE(text.contains(QLatin1String("Values: "))) << key.name;
        EXPECT_TRUE(text.contains(QLatin1String("Default: "))) << key.name;
    }
}
