#include "StagedOutput.h"

#include "CommandLine.h"
#include "HostError.h"
#include "StagingOwner.h"
#include "StopSignals.h"
#include "UsageError.h"
#include "values/OutputFile.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// The umask the program was started with; from the first call on, new files are the
// user's alone.
mode_t ownerOnlyUmask() {
    // The static is set once: the first call changes the umask and keeps the old one, later calls
    // only return it. A second umask(077) would return 077 and lose the user's value.
    static const mode_t started = ::umask(077);
    return started;
}

// The file a link leads to, links after links; the path itself when it is no link. A
// chain that does not end is an error.
QString linkTarget(const QString& path, const QString& option, const QString& given) {
    QString at = path;
    for (int hop = 0; hop < 40; ++hop) {
        const QString target = QFileInfo(at).symLinkTarget();
        if (target.isEmpty()) {
            return at;
        }
        at = QDir::cleanPath(target);
    }
    throw HostError(u"cannot write %1 %2: its links lead nowhere"_s.arg(option, given));
}

} // namespace

StagedOutput::StagedOutput(const QString& destination, const QString& option) : m_option(option) {
    if (destination == QLatin1String("-")) {
        m_destination = destination;
        m_writePath = u"/proc/self/fd/1"_s;
        m_inPlace = true;
    } else if (OutputFile::isWrittenInPlace(destination)) {
        m_destination = QFileInfo(destination).absoluteFilePath();
        m_writePath = m_destination;
        m_inPlace = true;
    } else {
        m_destination = linkTarget(QFileInfo(destination).absoluteFilePath(), option, destination);
    }
    const QFileInfo target(m_destination);
    QString folder = target.absolutePath();
    if (m_inPlace) {
        // Checked now, so that a device the user may not write fails before any work.
        const int own = OutputFile::descriptorNamed(m_writePath);
        if (own >= 0) {
            const int flags = ::fcntl(own, F_GETFL);
            if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
                throw HostError(u"cannot write %1 %2: %3"_s.arg(
                    option, shownDestination(),
                    flags < 0 ? u"it is not open"_s : u"it is open for reading only"_s));
            }
        } else if (::access(QFile::encodeName(m_writePath).constData(), W_OK) != 0) {
            throw HostError(u"cannot write %1 %2: %3"_s.arg(
                option, destination, QString::fromLocal8Bit(std::strerror(errno))));
        }
        // Staged where the user's temporary files go: the device's own folder (/dev) is
        // no place for them.
        folder = QDir::temp().absolutePath();
    } else {
        if (target.fileName().isEmpty()) {
            throw HostError(u"%1 needs a file name, not the folder %2"_s.arg(option, destination));
        }
        if (target.isDir()) {
            throw HostError(u"cannot write %1 %2: it is a folder"_s.arg(option, destination));
        }
        if (!QFileInfo(folder).isDir()) {
            throw HostError(u"cannot write %1 %2: the folder %3 does not exist"_s.arg(
                option, destination, folder));
        }
    }
    removeAbandonedStaging(folder);
    ownerOnlyUmask();
    m_folder = std::make_unique<QTemporaryDir>(
        QDir(folder).filePath(StagingOwner::current().folderPrefix() + u"XXXXXX"_s));
    if (!m_folder->isValid()) {
        throw HostError(u"cannot write %1 %2: the folder %3 is not writable"_s.arg(
            option, destination, folder));
    }
    StopSignals::watchFolder(QFile::encodeName(m_folder->path()));
    const QString stagedName =
        m_destination == QLatin1String("-") ? u"output"_s : target.fileName();
    m_stagedPath = m_folder->filePath(stagedName);
}

StagedOutput::~StagedOutput() {
    if (m_folder) {
        // Removed before it is forgotten, so a forced exit in between still knows the folder;
        // finding it already gone does no harm there.
        m_folder->remove();
        StopSignals::forgetFolder(QFile::encodeName(m_folder->path()));
    }
}

bool StagedOutput::toStandardOutput() const {
    return m_inPlace && OutputFile::descriptorNamed(m_writePath) == STDOUT_FILENO;
}

QString StagedOutput::shownDestination() const {
    return m_destination == QLatin1String("-") ? u"- (standard output)"_s : m_destination;
}

QString StagedOutput::inDestinationTerms(QString text) const {
    if (m_inPlace) {
        // Every report of the run goes to the one destination: each staged file's path
        // (up to a blank or a colon) becomes the destination's name.
        const QString staged = m_folder->path() + QLatin1Char('/');
        for (qsizetype at = text.indexOf(staged); at >= 0; at = text.indexOf(staged, at)) {
            qsizetype end = at + staged.size();
            while (end < text.size() && !text.at(end).isSpace() && text.at(end) != u':') {
                ++end;
            }
            const QString shown = shownDestination();
            text.replace(at, end - at, shown);
            at += shown.size();
        }
        return text;
    }
    return text.replace(m_folder->path() + QLatin1Char('/'),
                        QFileInfo(m_destination).absolutePath() + QLatin1Char('/'));
}

QStringList StagedOutput::stagedNames() const {
    QStringList names = QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden);
    // "x.pdf" before "x-2.pdf" before "x-10.pdf": the order the reports were written.
    QCollator numeric;
    numeric.setNumericMode(true);
    const QString first = QFileInfo(m_stagedPath).fileName();
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const bool aFirst = first == a;
        const bool bFirst = first == b;
        if (aFirst != bFirst) {
            return aFirst;
        }
        return numeric.compare(a, b) < 0;
    });
    return names;
}

QStringList StagedOutput::writeInPlace() {
    const QStringList names = stagedNames();
    StopSignals::throwIfReceived();
    if (names.isEmpty()) {
        return {};
    }
    // What the program printed before comes first on its standard output.
    std::fflush(stdout);
    OutputFile out(m_writePath);
    const auto failed = [&](const QString& why) {
        return HostError(u"cannot write %1 %2: %3"_s.arg(m_option, shownDestination(), why));
    };
    if (!out.open()) {
        throw failed(out.errorString());
    }
    for (const QString& name : names) {
        QFile staged(QDir(m_folder->path()).filePath(name));
        if (!staged.open(QIODevice::ReadOnly)) {
            throw failed(staged.errorString());
        }
        while (!staged.atEnd()) {
            const QByteArray piece = staged.read(64 * 1024);
            if (piece.isEmpty() && !staged.atEnd()) {
                throw failed(staged.errorString());
            }
            if (out.device()->write(piece) != piece.size()) {
                out.finish({});
                throw failed(out.errorString());
            }
        }
    }
    if (!out.finish({})) {
        throw failed(out.errorString());
    }
    return {m_destination};
}

QStringList StagedOutput::commit() {
    if (m_inPlace) {
        return writeInPlace();
    }
    const QStringList names = stagedNames();
    const QString folder = QFileInfo(m_destination).absolutePath();
    // A run told to stop moves nothing; once the first file moves, the rest follow.
    const StopSignals::Deferred moving;
    StopSignals::throwIfReceived();
    QStringList moved;
    const mode_t usual = 0666 & ~ownerOnlyUmask();
    for (const QString& name : names) {
        const QString from = QDir(m_folder->path()).filePath(name);
        const QString to = QDir(folder).filePath(name);
        const QByteArray toName = QFile::encodeName(to);
        // Only a plain file is replaced: whatever else took the name since (a link, a
        // FIFO, a device) stays as it is.
        struct stat there {};
        if (::lstat(toName.constData(), &there) == 0 && !S_ISREG(there.st_mode)) {
            throw HostError(u"cannot move the finished file into place as %1: it "
                            u"is not a plain file, and only a plain file is "
                            u"replaced"_s.arg(to));
        }
        ::chmod(QFile::encodeName(from).constData(), usual);
        // rename(2) replaces an older file in one step; QFile::rename would refuse it.
        if (std::rename(QFile::encodeName(from).constData(), toName.constData()) != 0) {
            throw HostError(u"cannot move the finished file into place as %1: %2"_s.arg(
                to, QString::fromLocal8Bit(std::strerror(errno))));
        }
        moved << to;
    }
    return moved;
}

std::unique_ptr<StagedOutput> stagedOption(const CommandLine& line, const char* option) {
    const QString name = QString::fromLatin1(option);
    if (!line.isSet(name)) {
        return nullptr;
    }
    if (line.value(name).isEmpty()) {
        throw HostError(u"option --%1 needs a file name"_s.arg(name));
    }
    return std::make_unique<StagedOutput>(line.value(name), u"--"_s + name);
}

void requireDistinct(const std::unique_ptr<StagedOutput>& a, const std::unique_ptr<StagedOutput>& b,
                     const char* aOption, const char* bOption) {
    if (a && b && a->destination() == b->destination()) {
        throw UsageError(u"%1 and %2 name the same file %3"_s.arg(
            QString::fromLatin1(aOption), QString::fromLatin1(bOption), a->destination()));
    }
}

QString stagedPath(const std::unique_ptr<StagedOutput>& output) {
    return output ? output->stagedPath() : QString();
}

void commitAll(std::initializer_list<StagedOutput*> outputs) {
    // Where a statement goes to standard output, the names of the files must not follow
    // it there.
    FILE* said = stdout;
    for (StagedOutput* output : outputs) {
        if (output != nullptr && output->toStandardOutput()) {
            said = stderr;
        }
    }
    for (StagedOutput* output : outputs) {
        if (output == nullptr) {
            continue;
        }
        const QStringList written = output->commit();
        if (output->toStandardOutput()) {
            continue;
        }
        for (const QString& path : written) {
            std::fprintf(said, "Wrote %s\n", path.toUtf8().constData());
        }
    }
}

void writeFile(const QString& path, const QByteArray& content) {
    OutputFile file(path);
    if (!file.open() || !file.writeWhole(content)) {
        throw HostError(u"cannot write %1: %2"_s.arg(path, file.errorString()));
    }
}

} // namespace tavorin
