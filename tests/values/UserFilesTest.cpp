// A secret's file is read only when it is a plain file that no one but its owner may use;
// every other file is refused before anything of it is read, with the reason the caller words.

#include "values/UserFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using tavorin::PrivateContent;
using tavorin::PrivateFile;
using tavorin::readPrivateFile;
using tavorin::xdgFolder;
using namespace Qt::StringLiterals;

namespace {

// The mode is set by chmod after the write, because the mode a file is created with is cut by the
// umask and 0640 or 0602 might not survive it. Opening with WriteOnly truncates, so a path can be
// written again without old bytes staying behind. A failed assertion leaves only this helper, not
// the test that called it.
void writeFile(const QString& path, const QByteArray& bytes, mode_t mode) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

TEST(PrivateFile, AFileOthersMayUseOrThatIsNoPlainFileIsRefusedUnread) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(u"group.pass"_s), "secret\n", 0640);
    writeFile(dir.filePath(u"others-write.pass"_s), "secret\n", 0602);
    // One byte over the limit of 64 that the loop passes; the detail expected for it is the limit,
    // not the size of the file.
    writeFile(dir.filePath(u"long.key"_s), QByteArray(65, 'k'), 0600);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(u"fifo"_s)).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder"_s));
    // With 0700 no group or other bits are left, so only its kind can get the folder refused.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(u"folder"_s)).constData(), 0700), 0);
    const struct {
        const char* name;
        PrivateContent what;
        PrivateFile::Fault fault;
        QString detail;
    } cases[] = {
        {"absent.pass", PrivateContent::FirstLine, PrivateFile::Fault::Missing,
         u"No such file or directory"_s},
        {"folder/absent/x.pass", PrivateContent::FirstLine, PrivateFile::Fault::Missing,
         u"No such file or directory"_s},
        {"group.pass", PrivateContent::FirstLine, PrivateFile::Fault::Shared, u"0640"_s},
        {"others-write.pass", PrivateContent::Whole, PrivateFile::Fault::Shared, u"0602"_s},
        // A FIFO nobody writes to would hold the run for ever if it were read.
        {"fifo", PrivateContent::FirstLine, PrivateFile::Fault::NotPlain, u"a FIFO"_s},
        {"folder", PrivateContent::Whole, PrivateFile::Fault::NotPlain, u"a folder"_s},
        {"long.key", PrivateContent::Whole, PrivateFile::Fault::TooLong, u"64"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PrivateFile read =
            readPrivateFile(dir.filePath(QString::fromLatin1(c.name)), c.what, 64);
        EXPECT_EQ(read.fault, c.fault);
        EXPECT_EQ(read.detail.toStdString(), c.detail.toStdString());
        // Holds for TooLong as well: the caller gets no first 64 bytes of a longer file.
        EXPECT_TRUE(read.content.isEmpty());
    }
}

TEST(PrivateFile, APasswordIsItsFirstLineAndAKeyEveryByteButTheLastLineEnd) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"secret"_s);
    // The third row gives its lengths because a literal with a NUL inside would otherwise end
    // there. Its 8 bytes lose the trailing \r\n\n and keep the inner newline and the NUL, which
    // leaves 5.
    const struct {
        QByteArray bytes;
        PrivateContent what;
        QByteArray content;
    } cases[] = {
        {"pass word\r\nsecond line\n", PrivateContent::FirstLine, "pass word"},
        {"pass word", PrivateContent::FirstLine, "pass word"},
        {QByteArray("k\ne\0y\r\n\n", 8), PrivateContent::Whole, QByteArray("k\ne\0y", 5)},
        {"", PrivateContent::Whole, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        writeFile(path, c.bytes, 0600);
        const PrivateFile read = readPrivateFile(path, c.what);
        // An empty file is no fault either: it comes back as None with empty content, so a caller
        // that needs a secret has to look at the content too.
        EXPECT_EQ(read.fault, PrivateFile::Fault::None) << read.detail.toStdString();
        EXPECT_EQ(read.content, c.content);
    }
}

// An empty variable is as good as none: the desktop's rule, and what a shell's
// "XDG_CONFIG_HOME= tavorin ..." means.
TEST(XdgFolder, TheVariableNamesTheFolderAndWithoutItTheHomeFolderHoldsIt) {
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedVariable = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty array for an unset variable as for an empty one, so only this flag
    // can tell which state to restore.
    const bool hadVariable = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("HOME", "/home/clerk");
    const struct {
        const char* value; // null: unset
        const char* folder;
    } cases[] = {
        {"/srv/office/config", "/srv/office/config"},
        {"", "/home/clerk/.config"},
        {nullptr, "/home/clerk/.config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value) {
            qputenv("XDG_CONFIG_HOME", c.value);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(xdgFolder("XDG_CONFIG_HOME", u".config"_s).toStdString(), c.folder);
    }
    // The environment belongs to the whole process, and tests that run later in it would see the
    // changes. The loop uses EXPECT and not ASSERT, so a failing case still gets here.
    qputenv("HOME", savedHome);
    if (hadVariable) {
        qputenv("XDG_CONFIG_HOME", savedVariable);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
