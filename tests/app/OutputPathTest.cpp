// Outputs that are not plain files: a device, a FIFO, a terminal, standard output and
// links. Each is written where it is and stays what it was; a write that fails there is
// an error naming it; the statement trail names what the clerk gave.

#include "ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace tavorin::apptest;

namespace {

// What a path is, as the file system says without following a last link.
enum class Kind { Missing, Plain, Link, CharDevice, Fifo, Other };

Kind kindOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return Kind::Missing;
    }
    if (S_ISREG(info.st_mode)) {
        return Kind::Plain;
    }
    if (S_ISLNK(info.st_mode)) {
        return Kind::Link;
    }
    if (S_ISCHR(info.st_mode)) {
        return Kind::CharDevice;
    }
    return S_ISFIFO(info.st_mode) ? Kind::Fifo : Kind::Other;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Everything that can be read from a non-blocking descriptor now.
void drain(int fd, QByteArray& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

// Where the output goes in one case, made by the test.
enum class Target {
    DevNull,
    DevFull,
    Dash,
    DevStdout,
    FifoRead,      // a FIFO the test reads from
    FifoUnread,    // a FIFO nobody reads
    LinkToFile,    // a link to an older plain file
    LinkToMissing, // a link to a name not yet taken
    LinkToTerminal,
    LinkToDevNull,
};

struct PathCase {
    const char* name;
    const char* option; // "--text" or "--pdf"
    Target target;
    bool succeeds;
    const char* error; // what the one error line ends with
};

class OutputPath : public ::testing::TestWithParam<PathCase>, protected ProgramSuite {
protected:
    static void SetUpTestSuite() {
        makeDatabase(args("--patients", "2"));
        const ProgramRun text = run(statement(args("--text", reference("txt"))));
        ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    }
    static void TearDownTestSuite() {
        if (QSqlDatabase::contains(u"output-path-trail"_s)) {
            QSqlDatabase::database(u"output-path-trail"_s).close();
            QSqlDatabase::removeDatabase(u"output-path-trail"_s);
        }
        dropScratch();
    }
    static QString reference(const char* extension) {
        return scratch->filePath(u"reference.%1"_s.arg(QLatin1String(extension)));
    }
    static QStringList statement(const QStringList& outputs) {
        return args("statement", "--server", u"sqlite:"_s + database(), "--database", "PatientData",
                    "--hospital-number", "H000001", "--admission", "A000001", "--user", "CLERK1",
                    outputs);
    }
    // The destination the statement trail recorded last.
    static QString lastTrailDestination() {
        const QString name = u"output-path-trail"_s;
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                       : QSqlDatabase::addDatabase("QSQLITE", name);
        if (!db.isOpen()) {
            db.setDatabaseName(database() + u"/Billing.sqlite"_s);
            db.open();
        }
        QSqlQuery q(db);
        if (!q.exec(u"SELECT Destination FROM tbSoaTrail ORDER BY TrailNo DESC "
                    "LIMIT 1"_s) ||
            !q.next()) {
            return u"(no trail: %1)"_s.arg(q.lastError().text());
        }
        return q.value(0).toString();
    }
};

TEST_P(OutputPath, IsWrittenWhereItIsAndStaysWhatItWas) {
    const PathCase& c = GetParam();
    const bool pdf = QLatin1String(c.option) == QLatin1String("--pdf");
    const QString folder = scratch->filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString given; // what the option names
    QString kept;  // the path that must stay what it was
    Kind keptKind = Kind::Other;
    QString recorded; // what the trail must name
    int readFd = -1;  // what the test reads the output from, if anything
    QString written;  // a plain file that must hold the output
    switch (c.target) {
    case Target::DevNull:
    case Target::DevFull:
        given = c.target == Target::DevNull ? u"/dev/null"_s : u"/dev/full"_s;
        if (kindOf(given) != Kind::CharDevice) {
            GTEST_SKIP() << given.toStdString() << " is not on this machine";
        }
        kept = recorded = given;
        keptKind = Kind::CharDevice;
        break;
    case Target::Dash:
        given = u"-"_s;
        recorded = u"standard output"_s;
        break;
    case Target::DevStdout:
        given = recorded = u"/dev/stdout"_s;
        if (kindOf(given) != Kind::Link) {
            GTEST_SKIP() << "this machine has no /dev/stdout";
        }
        kept = given;
        keptKind = Kind::Link;
        break;
    case Target::FifoRead:
    case Target::FifoUnread:
        given = kept = recorded = folder + u"/out"_s;
        keptKind = Kind::Fifo;
        ASSERT_EQ(::mkfifo(QFile::encodeName(given).constData(), 0600), 0);
        if (c.target == Target::FifoRead) {
            readFd = ::open(QFile::encodeName(given).constData(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(readFd, 0);
        }
        break;
    case Target::LinkToFile:
    case Target::LinkToMissing: {
        given = kept = folder + u"/latest"_s;
        keptKind = Kind::Link;
        written = recorded = folder + u"/issued.out"_s;
        if (c.target == Target::LinkToFile) {
            QFile older(written);
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("earlier statement");
        }
        ASSERT_TRUE(QFile::link(u"issued.out"_s, given));
        break;
    }
    case Target::LinkToTerminal: {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const QString terminal = QString::fromLocal8Bit(::ptsname(master));
        // Raw, so the terminal hands on the bytes as they were written.
        const int slave = ::open(QFile::encodeName(terminal).constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        termios raw{};
        ASSERT_EQ(::tcgetattr(slave, &raw), 0);
        ::cfmakeraw(&raw);
        ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
        ::close(slave);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        readFd = master;
        given = recorded = folder + u"/terminal"_s;
        kept = given;
        keptKind = Kind::Link;
        ASSERT_TRUE(QFile::link(terminal, given));
        break;
    }
    case Target::LinkToDevNull:
        given = recorded = folder + u"/nowhere"_s;
        kept = given;
        keptKind = Kind::Link;
        ASSERT_TRUE(QFile::link(u"/dev/null"_s, given));
        break;
    }

    QProcess p;
    startProgram(p, statement({QString::fromLatin1(c.option), given}), registry(),
                 {u"TAVORIN_ARCHIVE=on"_s});
    ASSERT_TRUE(p.waitForStarted());
    const QString pid = QString::number(p.processId());
    // The reader keeps reading while the run writes: a full pipe or terminal would hold it.
    QByteArray read;
    for (bool done = false; !done;) {
        done = p.waitForFinished(20);
        if (readFd >= 0) {
            drain(readFd, read);
        }
    }
    if (readFd >= 0) {
        ::close(readFd);
    }
    const ProgramRun r = finishProgram(p);

    if (!kept.isEmpty()) {
        EXPECT_EQ(kindOf(kept), keptKind) << kept.toStdString() << " was replaced";
    }
    // Nothing left staged, beside the output or in the temporary folder.
    for (const QString& place : {folder, QDir::tempPath()}) {
        for (const QString& staging : stagingFolders(place)) {
            EXPECT_FALSE(staging.contains(QLatin1Char('-') + pid + QLatin1Char('-')))
                << "left staged: " << place.toStdString() << "/" << staging.toStdString();
        }
    }
    const QStringList errors = ownLines(r.err);
    if (!c.succeeds) {
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(errors.size(), 1) << r.err.toStdString();
        EXPECT_EQ(errors.front(), u"tavorin statement: cannot write %1 %2: %3"_s.arg(
                                      QLatin1String(c.option), given, QLatin1String(c.error)));
        EXPECT_FALSE(r.out.contains(u"Wrote"_s)) << r.out.toStdString();
        return;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(lastTrailDestination(), recorded);

    // What reached the reader, standard output or the plain file is the whole statement.
    QByteArray output = read;
    if (c.target == Target::Dash || c.target == Target::DevStdout) {
        output = r.out.toUtf8();
    } else if (!written.isEmpty()) {
        output = contentOf(written);
    }
    if (readFd < 0 && written.isEmpty() && c.target != Target::Dash &&
        c.target != Target::DevStdout) {
        return; // a device that keeps nothing
    }
    if (pdf) {
        EXPECT_TRUE(output.startsWith("%PDF-")) << output.left(40).toStdString();
        EXPECT_TRUE(output.trimmed().endsWith("%%EOF")) << output.right(40).toStdString();
    } else {
        EXPECT_TRUE(output == contentOf(reference("txt")))
            << output.size() << " bytes, not the " << contentOf(reference("txt")).size()
            << " of the statement written to a plain file";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OutputPath,
    ::testing::Values(
        PathCase{"TextToDevNull", "--text", Target::DevNull, true, ""},
        PathCase{"PdfToDevNull", "--pdf", Target::DevNull, true, ""},
        PathCase{"TextToDevFull", "--text", Target::DevFull, false, "No space left on device"},
        PathCase{"PdfToDevFull", "--pdf", Target::DevFull, false, "No space left on device"},
        PathCase{"TextToDash", "--text", Target::Dash, true, ""},
        PathCase{"PdfToDash", "--pdf", Target::Dash, true, ""},
        PathCase{"TextToDevStdout", "--text", Target::DevStdout, true, ""},
        PathCase{"TextToAFifoWithAReader", "--text", Target::FifoRead, true, ""},
        PathCase{"PdfToAFifoWithAReader", "--pdf", Target::FifoRead, true, ""},
        PathCase{"TextToAFifoNobodyReads", "--text", Target::FifoUnread, false,
                 "no program is reading from it"},
        PathCase{"TextToALinkToAFile", "--text", Target::LinkToFile, true, ""},
        PathCase{"TextToALinkToANewFile", "--text", Target::LinkToMissing, true, ""},
        PathCase{"TextToALinkToATerminal", "--text", Target::LinkToTerminal, true, ""},
        PathCase{"PdfToALinkToDevNull", "--pdf", Target::LinkToDevNull, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The consolidated statement's files and a reprint go to such paths the same way.
TEST_F(OutputPath, TheOtherCommandsWriteThemInPlaceToo) {
    const QStringList connection =
        args("--server", u"sqlite:"_s + database(), "--database", "PatientData");
    const QStringList consolidated =
        args("consolidated", connection, "--hospital-number", "H000001", "--admission", "A000001");
    const ProgramRun arrays = run(consolidated + args("--params", "-"));
    ASSERT_EQ(arrays.exitCode, 0) << arrays.err.toStdString();
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(arrays.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << arrays.out.toStdString();
    EXPECT_EQ(parsed.object().value(u"main"_s).toArray().size(), 89);

    if (kindOf(u"/dev/full"_s) == Kind::CharDevice) {
        const ProgramRun full = run(consolidated + args("--pdf", "/dev/full"));
        EXPECT_EQ(full.exitCode, 1);
        EXPECT_EQ(ownLines(full.err),
                  QStringList{u"tavorin consolidated: cannot write --pdf /dev/full: "
                              "No space left on device"_s});
        EXPECT_EQ(kindOf(u"/dev/full"_s), Kind::CharDevice);
    }

    // A kept statement reprinted to standard output is the statement as it was issued.
    const QString issued = scratch->filePath(u"issued.txt"_s);
    const ProgramRun kept =
        runProgram(statement(args("--text", issued)), registry(), {u"TAVORIN_ARCHIVE=on"_s});
    ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    QSqlQuery q(QSqlDatabase::database(u"output-path-trail"_s));
    if (!q.isActive()) {
        lastTrailDestination(); // opens the connection
        q = QSqlQuery(QSqlDatabase::database(u"output-path-trail"_s));
    }
    ASSERT_TRUE(q.exec(u"SELECT MAX(StatementNo) FROM tbSoaArchive"_s) && q.next())
        << q.lastError().text().toStdString();
    const QString number = q.value(0).toString();
    q.finish(); // no read left open: the trail is read afresh below
    const ProgramRun reprinted =
        runProgram(args("reprint", connection, number, "--user", "CLERK1", "--text", "/dev/stdout"),
                   registry(), {u"TAVORIN_ARCHIVE=on"_s});
    ASSERT_EQ(reprinted.exitCode, 0) << reprinted.err.toStdString();
    EXPECT_TRUE(reprinted.out.toUtf8() == contentOf(issued))
        << reprinted.out.size() << " characters, not the statement as issued";
    EXPECT_EQ(lastTrailDestination(), u"/dev/stdout"_s);
}

} // namespace
