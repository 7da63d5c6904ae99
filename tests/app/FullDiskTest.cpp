// The program's outputs on a disk that fills up: a file cut short is an error, and
// nothing that looks finished is left in its place.

#include "ProgramProcess.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace tavorin::apptest;

namespace {

// Measures how large an output is by running the program where there is room, then runs it again
// on a small tmpfs left with a chosen share of that size, and checks the exit code, the error text
// and the file that stood there before. FullFileSystem owns the mount and fills it, FullDiskCase
// picks the command, output and share, and FullDisk turns a case into arguments over one shared
// database. The order matters: measure, mount, write the earlier file, fill, run.
// FullStandardOutput checks the same kind of failure through /dev/full, which needs no mount.
constexpr qint64 page = 4096;

// A small file system of its own (tmpfs), mounted for the test and filled up to a chosen
// free space. Mounting needs root; elsewhere the test says why it skips.
class FullFileSystem {
public:
    // A constructor cannot return a failure, so it records the reason instead. The test must look
    // at skipReason() before using the folder: after a failed mount the path is still an ordinary
    // folder on a disk with room.
    explicit FullFileSystem(qint64 size) {
        if (!m_dir.isValid()) {
            m_skipReason = u"no temporary folder for the mount point"_s;
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(size);
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_skipReason = u"a full file system for this test is a tmpfs it "
                           "mounts, which needs root (mount: %1)"_s.arg(
                               QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // Set after mount() has succeeded, so that the destructor unmounts just what this object
        // mounted.
        m_mounted = true;
    }
    // The body runs before m_dir is destroyed, so the mount is out of the way when the temporary
    // folder removes itself. MNT_DETACH detaches it even while a file on it is still open.
    ~FullFileSystem() {
        if (m_mounted) {
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
        }
    }
    const QString& skipReason() const { return m_skipReason; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString path() const { return m_dir.path(); }

    // Fills the file system with one file, then gives back `bytes` (whole pages).
    void leaveFree(qint64 bytes) {
        const QByteArray name = QFile::encodeName(filePath(u"filler"_s));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray chunk(64 * 1024, 'x');
        qint64 size = 0;
        // A disk that fills up can first take part of a chunk, so a short count is added and the
        // loop goes on. It ends at the write that stores nothing, and ENOSPC confirms that it
        // ended for want of room.
        for (;;) {
            const ssize_t n = ::write(fd, chunk.constData(), static_cast<size_t>(chunk.size()));
            if (n <= 0) {
                ASSERT_EQ(errno, ENOSPC);
                break;
            }
            size += n;
        }
        // tmpfs hands out space by the page, so the cut has to start from a page boundary to free
        // what is counted.
        size -= size % page;
        // The request is rounded down to whole pages: 9500 bytes give back 8192, and anything
        // under 4096 gives back nothing. qMax keeps the length from going below zero when more is
        // asked for than the filler holds.
        ASSERT_EQ(::ftruncate(fd, qMax<qint64>(0, size - bytes / page * page)), 0);
        ::close(fd);
    }

private:
    QTemporaryDir m_dir;
    QString m_skipReason;
    bool m_mounted = false;
};

struct FullDiskCase {
    // Becomes the case's part of the test name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    const char* command; // "statement" or "consolidated"
    const char* option;  // the output the disk runs out under
    const char* file;
    int percentFree; // of what the output needs; 100 and more is room for all of it
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase>, protected ProgramSuite {
protected:
    static void SetUpTestSuite() { makeDatabase(args("--patients", "6")); }
    static void TearDownTestSuite() { dropScratch(); }

    // The run of the case with its one output going to `path`.
    static QStringList arguments(const FullDiskCase& c, const QString& path) {
        QStringList a{QString::fromLatin1(c.command),
                      u"--server"_s,
                      u"sqlite:"_s + database(),
                      u"--database"_s,
                      u"PatientData"_s,
                      u"--hospital-number"_s,
                      u"H000001"_s,
                      u"--admission"_s,
                      u"A000001"_s};
        // QLatin1String compares the text, where == on two char pointers would compare addresses.
        if (QLatin1String(c.command) == QLatin1String("statement")) {
            a << u"--user"_s << u"CLERK1"_s;
        }
        return a << QString::fromLatin1(c.option) << path;
    }
};

TEST_P(FullDisk, AShortWriteIsAnErrorAndNoFileIsPresented) {
    const FullDiskCase& c = GetParam();
    // What the output needs, written where there is room.
    const QString roomy = scratch->filePath(QString::fromLatin1(c.file));
    // Also the control: wrong arguments or a missing admission stop the test here and are not
    // mistaken for a full disk. It comes before the skip, so it is checked without root too.
    const ProgramRun whole = run(arguments(c, roomy));
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    const qint64 needed = QFileInfo(roomy).size();
    ASSERT_GT(needed, 0);

    // Room for the largest case, 300 percent, and 64 pages (262144 bytes) over for the earlier
    // file and rounding. An output of 10000 bytes gets a disk of 292144.
    FullFileSystem disk(needed * 3 + 64 * page);
    if (!disk.skipReason().isEmpty()) {
        GTEST_SKIP() << disk.skipReason().toStdString();
    }
    const QString destination = disk.filePath(QString::fromLatin1(c.file));
    QFile earlier(destination);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    // Written before the filling, while there is room. The known text tells an untouched file from
    // an emptied or half-written one.
    earlier.write("earlier statement");
    earlier.close();
    // For an output of 40000 bytes, 95 percent is 38000, which leaves 9 pages (36864 bytes) where
    // 10 are needed.
    disk.leaveFree(needed * c.percentFree / 100);

    const ProgramRun r = run(arguments(c, destination));
    // Opened by name again, so it reads whatever stands at the destination now, be it the old file
    // or one put in its place.
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray left = earlier.readAll();
    earlier.close();
    // Placed before the branch, so it holds for the run that succeeds as well as for those that
    // fail.
    EXPECT_TRUE(stagingFolders(disk.path()).isEmpty())
        << stagingFolders(disk.path()).join(' ').toStdString();
    if (c.percentFree >= 100) {
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QFile made(roomy);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        EXPECT_EQ(left.size(), needed);
        return;
    }
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = ownLines(r.err);
    // Fatal, because front() below needs a list that is not empty.
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines.front().contains(destination)) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().contains(u"No space left on device"_s))
        << lines.front().toStdString();
    EXPECT_FALSE(r.out.contains(u"Wrote"_s)) << r.out.toStdString();
    EXPECT_EQ(left, QByteArray("earlier statement")) << "the earlier file was replaced";
}

// The 300 percent row is the one that takes the early return. It shows that the small disk and the
// earlier file do not make a run fail by themselves.
INSTANTIATE_TEST_SUITE_P(
    Outputs, FullDisk,
    ::testing::Values(FullDiskCase{"StatementPdfNoRoom", "statement", "--pdf", "soa.pdf", 0},
                      FullDiskCase{"StatementPdfHalf", "statement", "--pdf", "soa.pdf", 50},
                      FullDiskCase{"StatementPdfAlmost", "statement", "--pdf", "soa.pdf", 95},
                      FullDiskCase{"StatementTextNoRoom", "statement", "--text", "soa.txt", 0},
                      FullDiskCase{"StatementTextHalf", "statement", "--text", "soa.txt", 60},
                      FullDiskCase{"ConsolidatedPdfHalf", "consolidated", "--pdf", "soa.pdf", 50},
                      FullDiskCase{"ConsolidatedPdfNoRoom", "consolidated", "--pdf", "soa.pdf", 0},
                      FullDiskCase{"ConsolidatedParams", "consolidated", "--params", "soa.json", 0},
                      FullDiskCase{"StatementPdfWithRoom", "statement", "--pdf", "soa.pdf", 300}),
    [](const auto& info) { return std::string(info.param.name); });

// Needs no root: /dev/full is a device of Linux on which every write fails with ENOSPC.
class FullStandardOutput : public ::testing::Test, protected ProgramSuite {
protected:
    static void SetUpTestSuite() { makeDatabase(args("--patients", "2")); }
    static void TearDownTestSuite() { dropScratch(); }
};

// Standard output on a full device: the lines did not get out, so the run failed.
TEST_F(FullStandardOutput, IsAnErrorNamingIt) {
    const QStringList connection = args("--server", u"sqlite:"_s + database(), "--database",
                                        "PatientData", "--hospital-number", "H000001");
    const QStringList commands[] = {
        args("statement", connection, "--admission", "A000001", "--user", "CLERK1"),
        args("master", connection),
    };
    for (const QStringList& arguments : commands) {
        SCOPED_TRACE(arguments.front().toStdString());
        QProcess p;
        // Has to be set before the process starts, since QProcess applies the redirection at the
        // start.
        p.setStandardOutputFile(u"/dev/full"_s);
        startProgram(p, arguments, registry());
        const ProgramRun r = finishProgram(p);
        EXPECT_EQ(r.exitCode, 1);
        const QStringList lines = ownLines(r.err);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(
            lines.front().contains(u"cannot write to standard output: No space left on device"_s))
            << lines.front().toStdString();
    }
}

} // namespace
