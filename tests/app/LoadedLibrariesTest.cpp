// What a run of the program loads, as the dynamic loader itself reports it (LD_DEBUG=files
// to a file of its own): a run that shows no window loads neither Qt's widgets nor its
// print support, nor the module's windows part; a windowed run does. libcups comes with the
// first print only, libcurl with the first mail.

#include "ProgramProcess.h"
#include "support/AbsentDisplay.h"
#include "support/PrivateCups.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace tavorin::apptest;

namespace {

const QStringList windowLibraries = {QStringLiteral("libQt6Widgets.so"),
                                     QStringLiteral("libQt6PrintSupport.so"),
                                     QStringLiteral("prjTavorinWindows.so")};

class LoadedLibraries : public ::testing::Test, protected ProgramSuite {
protected:
    static void SetUpTestSuite() {
        makeDatabase({QStringLiteral("--patients"), QStringLiteral("1")});
    }
    static void TearDownTestSuite() { dropScratch(); }

    struct Loaded {
        ProgramRun run;
        QSet<QString> files; // file names, without their folder
    };

    // One run under the loader's report; every object it mapped, by file name.
    static Loaded runLoading(const QStringList& arguments, const QStringList& environment = {}) {
        static int runs = 0;
        QDir dir(scratch->filePath(QStringLiteral("loader-%1").arg(++runs)));
        EXPECT_TRUE(dir.mkpath(QStringLiteral(".")));
        QStringList env = environment;
        env << QStringLiteral("LD_DEBUG=files")
            << QStringLiteral("LD_DEBUG_OUTPUT=") + dir.filePath(QStringLiteral("files"));
        Loaded loaded{runProgram(arguments, registry(), env), {}};
        static const QRegularExpression file(QStringLiteral("\\bfile=(\\S+)"));
        // One report per process: the loader adds the process id to the name.
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile report(dir.filePath(name));
            EXPECT_TRUE(report.open(QIODevice::ReadOnly));
            const QString text = QString::fromLocal8Bit(report.readAll());
            for (auto match = file.globalMatch(text); match.hasNext();) {
                loaded.files << match.next().captured(1).section(QLatin1Char('/'), -1);
            }
        }
        return loaded;
    }

    static bool loads(const Loaded& loaded, const QString& library) {
        for (const QString& file : loaded.files) {
            if (file.startsWith(library)) {
                return true;
            }
        }
        return false;
    }

    static QStringList request() {
        return connection(tavorin::testing::BackendKind::Sqlite) +
               QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                           QStringLiteral("--admission"), QStringLiteral("A000001")};
    }
    static QStringList statement() {
        return QStringList{QStringLiteral("statement")} + request() +
               QStringList{QStringLiteral("--user"), QStringLiteral("CLERK1")};
    }
    static QString output(const QString& name) { return scratch->filePath(name); }
};

TEST_F(LoadedLibraries, ARunWithoutAWindowLoadsNoWidgets) {
    const struct {
        const char* what;
        QStringList arguments;
        bool usesModule;
    } runs[] = {
        {"text statement",
         statement() + QStringList{QStringLiteral("--text"), output(QStringLiteral("s.txt"))},
         true},
        {"PDF statement",
         statement() + QStringList{QStringLiteral("--pdf"), output(QStringLiteral("s.pdf"))}, true},
        {"consolidated PDF",
         QStringList{QStringLiteral("consolidated")} + request() +
             QStringList{QStringLiteral("--pdf"), output(QStringLiteral("c.pdf"))},
         true},
        {"version", {QStringLiteral("--version")}, false},
    };
    for (const auto& run : runs) {
        const Loaded loaded = runLoading(run.arguments);
        ASSERT_EQ(loaded.run.exitCode, 0) << run.what << ": " << loaded.run.err.toStdString();
        // The report is read: the loader named the libraries every Qt program maps.
        ASSERT_TRUE(loads(loaded, QStringLiteral("libQt6Core.so"))) << run.what;
        EXPECT_EQ(loads(loaded, QStringLiteral("prjTavorinCore.so")), run.usesModule) << run.what;
        for (const QString& library : windowLibraries + QStringList{QStringLiteral("libcups.so"),
                                                                    QStringLiteral("libcurl.so")}) {
            EXPECT_FALSE(loads(loaded, library)) << run.what << " loads " << library.toStdString();
        }
    }
}

TEST_F(LoadedLibraries, APrintWithoutAWindowLoadsNoWidgets) {
    PrivateCups cups(qEnvironmentVariable("TAVORIN_SOURCE_DIR"));
    if (!cups.skipReason.isEmpty()) {
        GTEST_SKIP() << cups.skipReason.toStdString();
    }
    const Loaded loaded = runLoading(statement() + QStringList{QStringLiteral("--print")},
                                     {QStringLiteral("CUPS_SERVER=") + cups.server});
    ASSERT_EQ(loaded.run.exitCode, 0) << loaded.run.err.toStdString();
    ASSERT_TRUE(loaded.run.err.contains(QStringLiteral("Printed ")))
        << loaded.run.err.toStdString();
    for (const QString& library : windowLibraries) {
        EXPECT_FALSE(loads(loaded, library)) << library.toStdString();
    }
    EXPECT_TRUE(loads(loaded, QStringLiteral("libcups.so"))) << "the print went through libcups";
}

// Fontconfig, pointed at a configuration that is not there, says so on standard error the
// moment Qt's font database asks it for fonts: a text statement lays out no glyph and must
// not ask; a PDF of the same statement does, and is the same document whether the text was
// written first or not (the creation time aside).
TEST_F(LoadedLibraries, OnlyAnOutputThatDrawsGlyphsReadsTheFontConfiguration) {
    const QStringList noFonts{QStringLiteral("FONTCONFIG_FILE=") +
                              scratch->filePath(QStringLiteral("absent/fonts.conf"))};
    const auto creationless = [](const QString& path) {
        static const QRegularExpression created(QStringLiteral("/CreationDate \\(D:[0-9Z+'-]+\\)"));
        return QString::fromLatin1(readBytes(path)).remove(created);
    };
    const struct {
        const char* what;
        QStringList outputs;
        bool readsFonts;
    } runs[] = {
        {"text", {QStringLiteral("--text"), output(QStringLiteral("f.txt"))}, false},
        {"PDF", {QStringLiteral("--pdf"), output(QStringLiteral("f.pdf"))}, true},
        {"text and PDF",
         {QStringLiteral("--text"), output(QStringLiteral("g.txt")), QStringLiteral("--pdf"),
          output(QStringLiteral("g.pdf"))},
         true},
    };
    for (const auto& run : runs) {
        const ProgramRun r = runProgram(statement() + run.outputs, registry(), noFonts);
        ASSERT_EQ(r.exitCode, 0) << run.what << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.contains(QStringLiteral("Fontconfig")), run.readsFonts)
            << run.what << ": " << r.err.toStdString();
    }
    EXPECT_EQ(readBytes(output(QStringLiteral("f.txt"))),
              readBytes(output(QStringLiteral("g.txt"))));
    const QString pdf = creationless(output(QStringLiteral("f.pdf")));
    ASSERT_TRUE(pdf.startsWith(QStringLiteral("%PDF-")));
    EXPECT_EQ(pdf, creationless(output(QStringLiteral("g.pdf"))));
}

// libcurl comes with the first mail only: a mail to a server that does not answer goes
// through it and says why it was not sent.
TEST_F(LoadedLibraries, AMailLoadsTheMailLibrary) {
    const Loaded loaded = runLoading(
        statement() + QStringList{QStringLiteral("--pdf"), output(QStringLiteral("m.pdf")),
                                  QStringLiteral("--mail"), QStringLiteral("one@example.org")},
        {QStringLiteral("TAVORIN_MAILSERVER=127.0.0.1:1"),
         QStringLiteral("TAVORIN_MAILSECURITY=starttls"),
         QStringLiteral("TAVORIN_MAILFROM=billing@hospital.example")});
    EXPECT_EQ(loaded.run.exitCode, 1) << loaded.run.err.toStdString();
    EXPECT_TRUE(
        loaded.run.err.contains(QStringLiteral("not sent to one@example.org through 127.0.0.1:1")))
        << loaded.run.err.toStdString();
    EXPECT_TRUE(loads(loaded, QStringLiteral("libcurl.so.4")));
    for (const QString& library : windowLibraries) {
        EXPECT_FALSE(loads(loaded, library)) << library.toStdString();
    }
}

// The other side, which shows that the report above sees the part when it is loaded: a
// windowed run loads it to make its application, and on a display that does not answer is
// refused with error 68 as before.
TEST_F(LoadedLibraries, AWindowedRunLoadsTheWindowsPart) {
    const QString absent = QString::fromStdString(tavorin::testing::absentXDisplay());
    const Loaded loaded =
        runLoading(statement() + QStringList{QStringLiteral("--gui")},
                   {QStringLiteral("QT_QPA_PLATFORM="), QStringLiteral("DISPLAY=") + absent,
                    QStringLiteral("WAYLAND_DISPLAY=")});
    EXPECT_EQ(loaded.run.exitCode, 1) << loaded.run.err.toStdString();
    EXPECT_TRUE(loaded.run.err.contains(QStringLiteral("error 68")))
        << loaded.run.err.toStdString();
    for (const QString& library : windowLibraries) {
        EXPECT_TRUE(loads(loaded, library)) << library.toStdString();
    }
}

// A module folder whose windows part is missing: the windows cannot be shown, and the
// run says which file it could not load; what needs no window still works from it.
TEST_F(LoadedLibraries, AMissingWindowsPartIsNamedWhenAWindowIsAskedFor) {
    const QDir built(qEnvironmentVariable("TAVORIN_BUILD_DIR") + QStringLiteral("/lib"));
    QDir copy(scratch->filePath(QStringLiteral("module-without-windows")));
    ASSERT_TRUE(copy.mkpath(QStringLiteral(".")));
    for (const QString& name : built.entryList(QDir::Files)) {
        if (name != QLatin1String("prjTavorinWindows.so")) {
            ASSERT_TRUE(QFile::copy(built.filePath(name), copy.filePath(name)))
                << name.toStdString();
        }
    }
    const QString registry = copy.filePath(QStringLiteral("registry.ini"));
    const QStringList module = {QStringLiteral("TAVORIN_MODULE=") +
                                copy.filePath(QStringLiteral("prjTavorinnew.so"))};

    const ProgramRun windowed =
        runProgram(statement() + QStringList{QStringLiteral("--gui")}, registry, module);
    EXPECT_EQ(windowed.exitCode, 1) << windowed.err.toStdString();
    EXPECT_TRUE(windowed.err.contains(QStringLiteral("error 68")) &&
                windowed.err.contains(copy.filePath(QStringLiteral("prjTavorinWindows.so"))))
        << windowed.err.toStdString();

    const QString text = output(QStringLiteral("without-windows.txt"));
    const ProgramRun unattended =
        runProgram(statement() + QStringList{QStringLiteral("--text"), text}, registry, module);
    EXPECT_EQ(unattended.exitCode, 0) << unattended.err.toStdString();
    EXPECT_TRUE(QFile::exists(text));
}

} // namespace
