// A file handed to a user is finished only when the disk holds all of it, ending as it
// must; otherwise it is an error and a plain file is gone again.

#include "values/OutputFile.h"

#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using tavorin::OutputFile;

namespace {

TEST(OutputFile, AFileThatDoesNotEndAsItsKindEndsIsRefusedAndRemoved) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* content;
        const char* ending;
        const char* nearTheEnd;
        bool whole;
    } cases[] = {
        {"%PDF-1.4\ntrailer\n<<>>\nstartxref\n9\n%%EOF\n", "%%EOF\n", "startxref", true},
        {"%PDF-1.4\n1 0 obj\n<< /Length 9 >>\nstream\nBT", "%%EOF\n", "startxref", false},
        {"%PDF-1.4\n%%EOF\n", "%%EOF\n", "startxref", false},
        {"", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const QString path = dir.filePath(u"soa.pdf"_s);
        OutputFile file(path);
        ASSERT_TRUE(file.open()) << file.errorString().toStdString();
        file.device()->write(c.content);
        EXPECT_EQ(file.finish(c.ending, c.nearTheEnd), c.whole);
        EXPECT_EQ(QFile::exists(path), c.whole);
        if (!c.whole) {
            EXPECT_FALSE(file.errorString().isEmpty());
        }
    }
}

TEST(OutputFile, ADeviceIsWrittenButNeverRemoved) {
    const struct {
        const char* device;
        bool whole;
        const char* error;
    } cases[] = {
        {"/dev/null", true, ""},
        {"/dev/full", false, "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // GTEST_SKIP leaves the whole test, not just this round, so rows after a device that does
        // not exist are not run.
        if (!QFile::exists(QString::fromLatin1(c.device))) {
            GTEST_SKIP() << c.device << " is not on this machine";
        }
        OutputFile file(QString::fromLatin1(c.device));
        // /dev/full can be opened like an ordinary file and refuses only the data, so its error
        // has to come out of writeWhole, not out of open.
        ASSERT_TRUE(file.open()) << file.errorString().toStdString();
        EXPECT_EQ(file.writeWhole(QByteArray(100000, 'x')), c.whole);
        EXPECT_EQ(file.errorString(), QString::fromLatin1(c.error));
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(c.device)));
    }
}

TEST(OutputFile, AnUnfinishedFileIsGoneWithItsWriter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"soa.txt"_s);
    {
        OutputFile file(path);
        ASSERT_TRUE(file.open());
        file.device()->write("half a statement");
        // The writer fails before it finishes.
    }
    EXPECT_FALSE(QFile::exists(path));
}

// A path that names one of the process's open files is written through that file, the way
// a program writes its standard output; a FIFO nobody reads is an error at once, not a
// wait. Neither is ever replaced or removed.
TEST(OutputFile, AnOpenFileOfTheProcessOrAFifoIsWrittenInPlace) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    for (const QString& path : {u"/proc/self/fd/%1"_s.arg(ends[1]), u"/dev/fd/%1"_s.arg(ends[1])}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(OutputFile::descriptorNamed(path), ends[1]);
        EXPECT_TRUE(OutputFile::isWrittenInPlace(path));
        OutputFile file(path);
        ASSERT_TRUE(file.open()) << file.errorString().toStdString();
        EXPECT_TRUE(file.writeWhole("the lines\n")) << file.errorString().toStdString();
        char got[32] = {};
        EXPECT_EQ(::read(ends[0], got, sizeof got), 10);
        EXPECT_STREQ(got, "the lines\n");
    }
    ::close(ends[0]);
    ::close(ends[1]);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(u"fifo"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(OutputFile::isWrittenInPlace(fifo));
    EXPECT_EQ(OutputFile::descriptorNamed(fifo), -1);
    {
        OutputFile file(fifo);
        EXPECT_FALSE(file.open());
        EXPECT_EQ(file.errorString(), u"no program is reading from it"_s);
    }
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    const QString plain = dir.filePath(u"soa.txt"_s);
    EXPECT_FALSE(OutputFile::isWrittenInPlace(plain));
    EXPECT_FALSE(OutputFile::isWrittenInPlace(dir.path()));
}

} // namespace
