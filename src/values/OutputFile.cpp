#include "values/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// How much of a file's end is read back to check it.
constexpr qint64 checkedEnd = 1024;
// Writers such as the PDF engine hand over many small pieces; they reach the file in
// chunks of this size.
constexpr qsizetype chunk = 64 * 1024;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// How many links are followed before a path is taken to lead nowhere, as the kernel does.
constexpr int maxLinks = 40;

} // namespace

// The file descriptor behind the content, buffered, keeping the first failure with the
// system's own words for it (a full disk says so).
class OutputFile::Device : public QIODevice {
public:
    explicit Device(int fd) : m_fd(fd) {
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    ~Device() override { closeFile(); }

    int fd() const { return m_fd; }
    qint64 written() const { return m_written; }
    const QString& failure() const { return m_failure; }

    bool flushAll() {
        while (m_failure.isEmpty() && !m_buffer.isEmpty()) {
            const ssize_t n =
                ::write(m_fd, m_buffer.constData(), static_cast<size_t>(m_buffer.size()));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A descriptor handed over in non-blocking mode (a shell's pipe may be one).
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd writable{m_fd, POLLOUT, 0};
                ::poll(&writable, 1, -1);
                continue;
            }
            if (n <= 0) {
                m_failure = n < 0 ? systemError(errno) : u"nothing more could be written"_s;
                break;
            }
            m_buffer.remove(0, n);
        }
        return m_failure.isEmpty();
    }

    bool closeFile() {
        if (m_fd < 0) {
            return true;
        }
        const int rc = ::close(m_fd);
        m_fd = -1;
        if (rc != 0 && errno != EINTR && m_failure.isEmpty()) {
            m_failure = systemError(errno);
        }
        return m_failure.isEmpty();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (!m_failure.isEmpty()) {
            setErrorString(m_failure);
            return -1;
        }
        m_buffer.append(data, length);
        m_written += length;
        if (m_buffer.size() >= chunk && !flushAll()) {
            setErrorString(m_failure);
            return -1;
        }
        return length;
    }

private:
    int m_fd;
    QByteArray m_buffer;
    qint64 m_written = 0;
    QString m_failure;
};

OutputFile::OutputFile(const QString& path) : m_path(path) {}

OutputFile::~OutputFile() {
    m_device.reset();
    if (m_removable && !m_finished) {
        QFile::remove(m_path);
    }
}

int OutputFile::descriptorNamed(const QString& path) {
    static const QRegularExpression own(
        uR"(^/(?:proc/(?:self|thread-self|([0-9]+))/fd|dev/fd)/([0-9]+)$)"_s);
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int hop = 0; hop <= maxLinks; ++hop) {
        const QRegularExpressionMatch m = own.match(at);
        if (m.hasMatch()) {
            if (!m.captured(1).isEmpty() && m.captured(1).toLongLong() != ::getpid()) {
                return -1;
            }
            bool ok = false;
            const int fd = m.captured(2).toInt(&ok);
            return ok ? fd : -1;
        }
        // Only a link is read; the magic links of /proc are matched above, never read.
        const QString target = QFileInfo(at).symLinkTarget();
        if (target.isEmpty()) {
            return -1;
        }
        at = QDir::cleanPath(target);
    }
    return -1;
}

bool OutputFile::isWrittenInPlace(const QString& path) {
    if (descriptorNamed(path) >= 0) {
        return true;
    }
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode) &&
           !S_ISDIR(info.st_mode);
}

bool OutputFile::open() {
    const QByteArray name = QFile::encodeName(m_path);
    if (const int own = descriptorNamed(m_path); own >= 0) {
        // Written through the process's own open file: at its offset, in its mode (a
        // shell's ">>" appends), the way a program writes to its standard output.
        const int fd = ::fcntl(own, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) {
            m_error = errno == EBADF ? u"the program has no such open file"_s : systemError(errno);
            return false;
        }
        if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
            ::close(fd);
            m_error = u"it is open for reading only"_s;
            return false;
        }
        m_inPlace = true;
        m_device = std::make_unique<Device>(fd);
        return true;
    }
    struct stat target {};
    if (::stat(name.constData(), &target) == 0 && !S_ISREG(target.st_mode)) {
        if (S_ISDIR(target.st_mode)) {
            m_error = u"it is a folder"_s;
            return false;
        }
        // A device, a FIFO or a terminal: written where it is, never truncated (a device
        // may refuse that) and never replaced. A FIFO nobody reads would hold the writer
        // for ever: that is an error at once.
        const bool fifo = S_ISFIFO(target.st_mode);
        const int fd =
            ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
        if (fd < 0) {
            m_error =
                fifo && errno == ENXIO ? u"no program is reading from it"_s : systemError(errno);
            return false;
        }
        if (fifo) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
        m_inPlace = true;
        m_device = std::make_unique<Device>(fd);
        return true;
    }
    struct stat before {};
    const bool existed = ::lstat(name.constData(), &before) == 0;
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_error = systemError(errno);
        return false;
    }
    // A plain file that turns out short is removed; a link to one is left as it is.
    m_removable = !existed || S_ISREG(before.st_mode);
    m_device = std::make_unique<Device>(fd);
    return true;
}

QIODevice* OutputFile::device() {
    return m_device.get();
}

bool OutputFile::fail(const QString& why) {
    m_error = why;
    m_device.reset();
    if (m_removable) {
        QFile::remove(m_path);
    }
    return false;
}

bool OutputFile::finish(const QByteArray& ending, const QByteArray& nearTheEnd) {
    if (!m_device) {
        return fail(u"the file was never opened"_s);
    }
    if (!m_device->flushAll()) {
        return fail(m_device->failure());
    }
    const qint64 written = m_device->written();
    struct stat info {};
    if (m_inPlace || ::fstat(m_device->fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
        // A device keeps no size to check, and an open file of the process was written
        // from where it stood: what is on the disk before that is not this output's.
        if (!m_device->closeFile()) {
            return fail(m_device->failure());
        }
        m_finished = true;
        return true;
    }
    // A file system may report a full disk only when the data reaches it.
    if (::fsync(m_device->fd()) != 0 && errno != EINVAL && errno != EROFS) {
        return fail(systemError(errno));
    }
    if (!m_device->closeFile()) {
        return fail(m_device->failure());
    }
    QFile back(m_path);
    if (!back.open(QIODevice::ReadOnly)) {
        return fail(back.errorString());
    }
    const qint64 size = back.size();
    if (size != written) {
        return fail(u"%1 of its %2 bytes reached the disk"_s.arg(size).arg(written));
    }
    const qint64 from = qMax<qint64>(0, size - qMax<qint64>(checkedEnd, ending.size()));
    if (!back.seek(from)) {
        return fail(back.errorString());
    }
    const QByteArray end = back.readAll();
    if (end.size() != size - from || !end.endsWith(ending) ||
        (!nearTheEnd.isEmpty() && !end.contains(nearTheEnd))) {
        return fail(u"what reached the disk does not end as it was written"_s);
    }
    m_finished = true;
    return true;
}

bool OutputFile::writeWhole(const QByteArray& bytes) {
    if (!m_device) {
        return fail(u"the file was never opened"_s);
    }
    if (m_device->write(bytes) != bytes.size()) {
        return fail(m_device->failure());
    }
    return finish(bytes.right(checkedEnd));
}

} // namespace tavorin
