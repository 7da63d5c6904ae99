/*
 * Reads a small secret from a file that only its owner may use, and finds the user's base folders.
 * The file is opened first and then judged through its descriptor, so the file that passed the
 * checks is the one read, even if the path is pointed elsewhere meanwhile. A refusal comes back as
 * a fault with its detail, and no content goes with it.
 */
#include "values/UserFiles.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

PrivateFile refused(PrivateFile::Fault fault, QString detail) {
    PrivateFile file;
    file.fault = fault;
    file.detail = std::move(detail);
    return file;
}

// Reads errno, so it has to run before another system call can change it.
QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return u"a FIFO"_s;
    }
    if (S_ISDIR(mode)) {
        return u"a folder"_s;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return u"a device"_s;
    }
    return u"not a plain file"_s;
}

} // namespace

PrivateFile readPrivateFile(const QString& path, PrivateContent what, qint64 longest) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a folder on the way is a plain file, so the path names nothing
        // either.
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        return refused(missing ? PrivateFile::Fault::Missing : PrivateFile::Fault::Unreadable,
                       systemReason());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const QString reason = systemReason();
        ::close(fd);
        return refused(PrivateFile::Fault::Unreadable, reason);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return refused(PrivateFile::Fault::NotPlain, kindOf(info.st_mode));
    }
    // 0600 passes; 0640 leaves the bit 040 and is refused with the detail "0640".
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        return refused(PrivateFile::Fault::Shared,
                       u"%1"_s.arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    }
    if (what == PrivateContent::Whole && info.st_size > longest) {
        ::close(fd);
        return refused(PrivateFile::Fault::TooLong, QString::number(longest));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From a successful open on, the QFile owns the descriptor and closes it on each return; until
    // then it is closed by hand.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refused(PrivateFile::Fault::Unreadable, file.errorString());
    }
    PrivateFile read;
    read.content = what == PrivateContent::Whole ? file.read(longest) : file.readLine();
    if (file.error() != QFileDevice::NoError) {
        return refused(PrivateFile::Fault::Unreadable, file.errorString());
    }
    // readLine() keeps the line end, so "pw\r\n" loses two characters here.
    while (read.content.endsWith('\n') || read.content.endsWith('\r')) {
        read.content.chop(1);
    }
    return read;
}

QString xdgFolder(const char* variable, const QString& fallback) {
    const QString named = qEnvironmentVariable(variable);
    return named.isEmpty() ? QDir::homePath() + QLatin1Char('/') + fallback : named;
}

} // namespace tavorin
