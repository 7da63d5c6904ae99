// A file handed to a user is finished only when the disk holds all of it, ending as it
// must; otherwise it is an error and a plain file is gone again.

#include "values/OutputFile.h"

#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tavorin::OutputFile;

namespace {

// The two marks are separate demands on the content. The third case ends in %%EOF but lacks
// startxref, and finish still refuses it; the second, cut off inside a stream, has neither mark.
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
        // The rounds share one path. The first case leaves its file there, so the second opens
        // over an existing file and the refusal must leave nothing at that path, not even the
        // older content.
        const QString path = dir.filePath(QStringLiteral("soa.pdf"));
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
    const QString path = dir.filePath(QStringLiteral("soa.txt"));
    {
        // The inner block ends the writer's life before the path is looked at; neither finish nor
        // writeWhole has run, so the removal is left to the destructor.
        OutputFile file(path);
        ASSERT_TRUE(file.open());
        file.device()->write("half a statement");
        // The writer fails before it finishes.
    }
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
