// What a run of the program loads, as the dynamic loader itself reports it (LD_DEBUG=files
// to a file of its own): a run that shows no window loads neither Qt's widgets nor its
// print support, nor the module's windows part; a windowed run does. A run that paints no
// page (a text statement, its summary, the program's own listings) loads not even Qt's GUI
// library, nor the module's paint part. libcups comes with the first print only, libcurl
// with the first mail.

#include "ProgramProcess.h"
#include "support/AbsentDisplay.h"
#include "support/PrivateCups.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin::apptest;

namespace {

const QStringList windowLibraries = {u"libQt6Widgets.so"_s, u"libQt6PrintSupport.so"_s,
                                     u"prjTavorinWindows.so"_s};
// What painting brings: Qt's GUI library, the module's paint part and Qt's platform.
const QStringList paintLibraries = {u"libQt6Gui.so"_s, u"prjTavorinPaint.so"_s,
                                    u"libqoffscreen.so"_s};
// What a PDF's writers bring: the module's PDF part with HarfBuzz. (fontconfig is not
// asked for: the end of every run looks whether it is there, which the loader's trace
// names like a load.)
const QStringList pdfLibraries = {u"prjTavorinPdf.so"_s, u"libharfbuzz.so"_s};

class LoadedLibraries : public ::testing::Test, protected ProgramSuite {
protected:
    static void SetUpTestSuite() { makeDatabase({u"--patients"_s, u"1"_s}); }
    static void TearDownTestSuite() { dropScratch(); }

    struct Loaded {
        ProgramRun run;
        QSet<QString> files; // file names, without their folder
    };

    // One run under the loader's report; every object it mapped, by file name.
    static Loaded runLoading(const QStringList& arguments, const QStringList& environment = {}) {
        static int runs = 0;
        QDir dir(scratch->filePath(u"loader-%1"_s.arg(++runs)));
        EXPECT_TRUE(dir.mkpath(u"."_s));
        QStringList env = environment;
        env << u"LD_DEBUG=files"_s << u"LD_DEBUG_OUTPUT="_s + dir.filePath(u"files"_s);
        Loaded loaded{runProgram(arguments, registry(), env), {}};
        static const QRegularExpression file(u"\\bfile=(\\S+)"_s);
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
               QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s, u"A000001"_s};
    }
    static QStringList statement() {
        return QStringList{u"statement"_s} + request() + QStringList{u"--user"_s, u"CLERK1"_s};
    }
    static QString output(const QString& name) { return scratch->filePath(name); }
};

TEST_F(LoadedLibraries, ARunWithoutAWindowLoadsNoWidgets) {
    const struct {
        const char* what;
        QStringList arguments;
        bool usesModule;
    } runs[] = {
        {"text statement", statement() + QStringList{u"--text"_s, output(u"s.txt"_s)}, true},
        {"PDF statement", statement() + QStringList{u"--pdf"_s, output(u"s.pdf"_s)}, true},
        {"consolidated PDF",
         QStringList{u"consolidated"_s} + request() + QStringList{u"--pdf"_s, output(u"c.pdf"_s)},
         true},
        {"version", {u"--version"_s}, false},
    };
    for (const auto& run : runs) {
        const Loaded loaded = runLoading(run.arguments);
        ASSERT_EQ(loaded.run.exitCode, 0) << run.what << ": " << loaded.run.err.toStdString();
        // The report is read: the loader named the libraries every Qt program maps.
        ASSERT_TRUE(loads(loaded, u"libQt6Core.so"_s)) << run.what;
        EXPECT_EQ(loads(loaded, u"prjTavorinCore.so"_s), run.usesModule) << run.what;
        for (const QString& library :
             windowLibraries + QStringList{u"libcups.so"_s, u"libcurl.so"_s}) {
            EXPECT_FALSE(loads(loaded, library)) << run.what << " loads " << library.toStdString();
        }
    }
}

TEST_F(LoadedLibraries, ARunThatPaintsNoPageLoadsNoPainting) {
    const struct {
        const char* what;
        QStringList arguments;
        bool paints;
        bool writesPdf;
    } runs[] = {
        {"text statement", statement() + QStringList{u"--text"_s, output(u"p.txt"_s)}, false,
         false},
        {"summary only",
         statement() + QStringList{u"--summary-only"_s, u"--text"_s, output(u"p-summary.txt"_s)},
         false, false},
        {"version", {u"--version"_s}, false, false},
        {"describe", {u"describe"_s}, false, false},
        {"PDF statement", statement() + QStringList{u"--pdf"_s, output(u"p.pdf"_s)}, true, true},
        // Its form is written without Qt's GUI.
        {"consolidated PDF",
         QStringList{u"consolidated"_s} + request() + QStringList{u"--pdf"_s, output(u"pc.pdf"_s)},
         false, true},
    };
    for (const auto& run : runs) {
        const Loaded loaded = runLoading(run.arguments);
        ASSERT_EQ(loaded.run.exitCode, 0) << run.what << ": " << loaded.run.err.toStdString();
        ASSERT_TRUE(loads(loaded, u"libQt6Core.so"_s)) << run.what;
        for (const QString& library : paintLibraries) {
            EXPECT_EQ(loads(loaded, library), run.paints)
                << run.what << (run.paints ? " does not load " : " loads ")
                << library.toStdString();
        }
        for (const QString& library : pdfLibraries) {
            EXPECT_EQ(loads(loaded, library), run.writesPdf)
                << run.what << (run.writesPdf ? " does not load " : " loads ")
                << library.toStdString();
        }
        // Nor does it ask an X display, nor sign anything.
        if (!run.paints) {
            for (const QString& library : {u"libxcb.so"_s, u"libcrypto.so"_s}) {
                EXPECT_FALSE(loads(loaded, library))
                    << run.what << " loads " << library.toStdString();
            }
        }
    }
    // What was painted is whole: a PDF of every page of the statement.
    for (const char* pdf : {"p.pdf", "pc.pdf"}) {
        const QByteArray bytes = readBytes(output(QString::fromLatin1(pdf)));
        EXPECT_TRUE(bytes.startsWith("%PDF-")) << pdf;
        EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF")) << pdf;
    }
}

TEST_F(LoadedLibraries, APrintWithoutAWindowLoadsNoWidgets) {
    PrivateCups cups(qEnvironmentVariable("TAVORIN_SOURCE_DIR"));
    if (!cups.skipReason.isEmpty()) {
        GTEST_SKIP() << cups.skipReason.toStdString();
    }
    const Loaded loaded =
        runLoading(statement() + QStringList{u"--print"_s}, {u"CUPS_SERVER="_s + cups.server});
    ASSERT_EQ(loaded.run.exitCode, 0) << loaded.run.err.toStdString();
    ASSERT_TRUE(loaded.run.err.contains(u"Printed "_s)) << loaded.run.err.toStdString();
    for (const QString& library : windowLibraries) {
        EXPECT_FALSE(loads(loaded, library)) << library.toStdString();
    }
    EXPECT_TRUE(loads(loaded, u"libcups.so"_s)) << "the print went through libcups";
}

// Fontconfig, pointed at a configuration that is not there, says so on standard error the
// moment Qt's font database asks it for fonts: a text statement lays out no glyph and must
// not ask; a PDF of the same statement does, and is the same document whether the text was
// written first or not (the creation time aside).
TEST_F(LoadedLibraries, OnlyAnOutputThatDrawsGlyphsReadsTheFontConfiguration) {
    const QStringList noFonts{u"FONTCONFIG_FILE="_s + scratch->filePath(u"absent/fonts.conf"_s)};
    const auto creationless = [](const QString& path) {
        static const QRegularExpression created(u"/CreationDate \\(D:[0-9Z+'-]+\\)"_s);
        return QString::fromLatin1(readBytes(path)).remove(created);
    };
    const struct {
        const char* what;
        QStringList outputs;
        bool readsFonts;
    } runs[] = {
        {"text", {u"--text"_s, output(u"f.txt"_s)}, false},
        {"PDF", {u"--pdf"_s, output(u"f.pdf"_s)}, true},
        {"text and PDF", {u"--text"_s, output(u"g.txt"_s), u"--pdf"_s, output(u"g.pdf"_s)}, true},
    };
    for (const auto& run : runs) {
        const ProgramRun r = runProgram(statement() + run.outputs, registry(), noFonts);
        ASSERT_EQ(r.exitCode, 0) << run.what << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.contains(u"Fontconfig"_s), run.readsFonts)
            << run.what << ": " << r.err.toStdString();
    }
    EXPECT_EQ(readBytes(output(u"f.txt"_s)), readBytes(output(u"g.txt"_s)));
    const QString pdf = creationless(output(u"f.pdf"_s));
    ASSERT_TRUE(pdf.startsWith(u"%PDF-"_s));
    EXPECT_EQ(pdf, creationless(output(u"g.pdf"_s)));
}

// libcurl comes with the first mail only: a mail to a server that does not answer goes
// through it and says why it was not sent.
TEST_F(LoadedLibraries, AMailLoadsTheMailLibrary) {
    const Loaded loaded =
        runLoading(statement() + QStringList{u"--pdf"_s, output(u"m.pdf"_s), u"--mail"_s,
                                             u"one@example.org"_s},
                   {u"TAVORIN_MAILSERVER=127.0.0.1:1"_s, u"TAVORIN_MAILSECURITY=starttls"_s,
                    u"TAVORIN_MAILFROM=billing@hospital.example"_s});
    EXPECT_EQ(loaded.run.exitCode, 1) << loaded.run.err.toStdString();
    EXPECT_TRUE(loaded.run.err.contains(u"not sent to one@example.org through 127.0.0.1:1"_s))
        << loaded.run.err.toStdString();
    EXPECT_TRUE(loads(loaded, u"libcurl.so.4"_s));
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
        runLoading(statement() + QStringList{u"--gui"_s},
                   {u"QT_QPA_PLATFORM="_s, u"DISPLAY="_s + absent, u"WAYLAND_DISPLAY="_s});
    EXPECT_EQ(loaded.run.exitCode, 1) << loaded.run.err.toStdString();
    EXPECT_TRUE(loaded.run.err.contains(u"error 68"_s)) << loaded.run.err.toStdString();
    for (const QString& library : windowLibraries) {
        EXPECT_TRUE(loads(loaded, library)) << library.toStdString();
    }
}

// A module folder whose windows part is missing: the windows cannot be shown, and the
// run says which file it could not load; what needs no window still works from it.
TEST_F(LoadedLibraries, AMissingWindowsPartIsNamedWhenAWindowIsAskedFor) {
    const QDir built(qEnvironmentVariable("TAVORIN_BUILD_DIR") + u"/lib"_s);
    QDir copy(scratch->filePath(u"module-without-windows"_s));
    ASSERT_TRUE(copy.mkpath(u"."_s));
    for (const QString& name : built.entryList(QDir::Files)) {
        if (name != QLatin1String("prjTavorinWindows.so")) {
            ASSERT_TRUE(QFile::copy(built.filePath(name), copy.filePath(name)))
                << name.toStdString();
        }
    }
    const QString registry = copy.filePath(u"registry.ini"_s);
    const QStringList module = {u"TAVORIN_MODULE="_s + copy.filePath(u"prjTavorinnew.so"_s)};

    const ProgramRun windowed = runProgram(statement() + QStringList{u"--gui"_s}, registry, module);
    EXPECT_EQ(windowed.exitCode, 1) << windowed.err.toStdString();
    EXPECT_TRUE(windowed.err.contains(u"error 68"_s) &&
                windowed.err.contains(copy.filePath(u"prjTavorinWindows.so"_s)))
        << windowed.err.toStdString();

    const QString text = output(u"without-windows.txt"_s);
    const ProgramRun unattended =
        runProgram(statement() + QStringList{u"--text"_s, text}, registry, module);
    EXPECT_EQ(unattended.exitCode, 0) << unattended.err.toStdString();
    EXPECT_TRUE(QFile::exists(text));
}

// Without one of its parts the module still writes text; a PDF the part would write is an
// error naming the part's file, and no PDF file is left behind.
TEST_F(LoadedLibraries, AMissingPartIsNamedWhenItsPdfIsAskedFor) {
    const struct {
        const char* part;
        QStringList command;
    } cases[] = {
        // A lines statement's PDF is painted.
        {"prjTavorinPaint.so", statement()},
        // A form's PDF is the PDF part's; the paint part needs it too.
        {"prjTavorinPdf.so", QStringList{u"consolidated"_s} + request()},
    };
    const QDir built(qEnvironmentVariable("TAVORIN_BUILD_DIR") + u"/lib"_s);
    for (const auto& missing : cases) {
        const QString part = QString::fromLatin1(missing.part);
        QDir copy(scratch->filePath(u"module-without-"_s + part));
        ASSERT_TRUE(copy.mkpath(u"."_s));
        for (const QString& name : built.entryList(QDir::Files)) {
            if (name != part && name != QLatin1String("prjTavorinWindows.so")) {
                ASSERT_TRUE(QFile::copy(built.filePath(name), copy.filePath(name)))
                    << name.toStdString();
            }
        }
        const QString registry = copy.filePath(u"registry.ini"_s);
        const QStringList module = {u"TAVORIN_MODULE="_s + copy.filePath(u"prjTavorinnew.so"_s)};

        const QString pdf = output(u"without-"_s + part + u".pdf"_s);
        const ProgramRun painted =
            runProgram(missing.command + QStringList{u"--pdf"_s, pdf}, registry, module);
        EXPECT_EQ(painted.exitCode, 1) << missing.part << ": " << painted.err.toStdString();
        EXPECT_TRUE(painted.err.contains(u"error 68"_s) &&
                    painted.err.contains(copy.filePath(part)))
            << missing.part << ": " << painted.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf)) << missing.part;

        const QString text = output(u"without-"_s + part + u".txt"_s);
        const ProgramRun unattended =
            runProgram(statement() + QStringList{u"--text"_s, text}, registry, module);
        EXPECT_EQ(unattended.exitCode, 0) << missing.part << ": " << unattended.err.toStdString();
        EXPECT_TRUE(QFile::exists(text)) << missing.part;
    }
}

} // namespace
