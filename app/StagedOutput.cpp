/*
 * Lets reports be written under their final names in a hidden folder beside the destination, then
 * renames them into place. The constructor checks the destination, clears leftovers of dead runs,
 * makes the folder and registers it with StopSignals, so that a forced exit can remove it too. The
 * component writes to stagedPath(); commit() moves the results, and the destructor removes
 * whatever is left. The helpers below apply this to options that may be absent, for which a null
 * pointer stands.
 */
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
#include <sys/stat.h>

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

} // namespace

StagedOutput::StagedOutput(const QString& destination, const QString& option)
    : m_destination(QFileInfo(destination).absoluteFilePath()) {
    const QFileInfo target(m_destination);
    const QFileInfo folder(target.absolutePath());
    if (target.fileName().isEmpty()) {
        throw HostError(
            QStringLiteral("%1 needs a file name, not the folder %2").arg(option, destination));
    }
    // A rename onto a folder would fail only in commit(), after all the work.
    if (target.isDir()) {
        throw HostError(
            QStringLiteral("cannot write %1 %2: it is a folder").arg(option, destination));
    }
    if (!folder.isDir()) {
        throw HostError(QStringLiteral("cannot write %1 %2: the folder %3 does not exist")
                            .arg(option, destination, folder.absoluteFilePath()));
    }
    // Folders of this very process are kept, so a second output into the same place does not
    // remove the first one's staging.
    removeAbandonedStaging(folder.absoluteFilePath());
    ownerOnlyUmask();
    // QTemporaryDir replaces the six X with characters of its own; StagingOwner::fromFolderName()
    // expects a tail of that length.
    m_folder = std::make_unique<QTemporaryDir>(
        QDir(folder.absoluteFilePath())
            .filePath(StagingOwner::current().folderPrefix() + QStringLiteral("XXXXXX")));
    if (!m_folder->isValid()) {
        throw HostError(QStringLiteral("cannot write %1 %2: the folder %3 is not writable")
                            .arg(option, destination, folder.absoluteFilePath()));
    }
    StopSignals::watchFolder(QFile::encodeName(m_folder->path()));
    // For /srv/x.pdf this is x.pdf inside the staging folder in /srv, so commit() can keep each
    // file's name.
    m_stagedPath = m_folder->filePath(target.fileName());
}

StagedOutput::~StagedOutput() {
    if (m_folder) {
        // Removed before it is forgotten, so a forced exit in between still knows the folder;
        // finding it already gone does no harm there.
        m_folder->remove();
        StopSignals::forgetFolder(QFile::encodeName(m_folder->path()));
    }
}

QString StagedOutput::inDestinationTerms(QString text) const {
    // Only the folder part is exchanged, so a message about x-2.pdf is put right as well as one
    // about x.pdf.
    return text.replace(m_folder->path() + QLatin1Char('/'),
                        QFileInfo(m_destination).absolutePath() + QLatin1Char('/'));
}

QStringList StagedOutput::commit() {
    // Hidden files count because the user may have asked for a name that starts with a dot.
    QStringList names = QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden);
    // "x.pdf" before "x-2.pdf" before "x-10.pdf": the order the reports were written.
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        // The requested name goes first by rule, since a collator need not place "x.pdf" before
        // "x-2.pdf".
        const bool aFirst = QFileInfo(m_stagedPath).fileName() == a;
        const bool bFirst = QFileInfo(m_stagedPath).fileName() == b;
        if (aFirst != bFirst) {
            return aFirst;
        }
        return numeric.compare(a, b) < 0;
    });
    const QString folder = QFileInfo(m_destination).absolutePath();
    // A run told to stop moves nothing; once the first file moves, the rest follow.
    const StopSignals::Deferred moving;
    // Asked after the signals are blocked, which leaves no gap: an earlier stop is seen here, a
    // later one waits until `moving` is destroyed.
    StopSignals::throwIfReceived();
    // When a move fails, the files already moved stay in place and the others go with the staging
    // folder.
    QStringList moved;
    // With a starting umask of 022 this is 0644, the mode a plain new file would have had.
    const mode_t usual = 0666 & ~ownerOnlyUmask();
    for (const QString& name : names) {
        const QString from = QDir(m_folder->path()).filePath(name);
        const QString to = QDir(folder).filePath(name);
        ::chmod(QFile::encodeName(from).constData(), usual);
        // rename(2) replaces an older file in one step; QFile::rename would refuse it.
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) !=
            0) {
            throw HostError(QStringLiteral("cannot move the finished file into place as %1: %2")
                                .arg(to, QString::fromLocal8Bit(std::strerror(errno))));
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
        throw HostError(QStringLiteral("option --%1 needs a file name").arg(name));
    }
    return std::make_unique<StagedOutput>(line.value(name), QStringLiteral("--") + name);
}

void requireDistinct(const std::unique_ptr<StagedOutput>& a, const std::unique_ptr<StagedOutput>& b,
                     const char* aOption, const char* bOption) {
    // The absolute paths are compared, so "x.pdf" given in /srv and "/srv/x.pdf" count as the same
    // file.
    if (a && b && a->destination() == b->destination()) {
        throw UsageError(
            QStringLiteral("%1 and %2 name the same file %3")
                .arg(QString::fromLatin1(aOption), QString::fromLatin1(bOption), a->destination()));
    }
}

QString stagedPath(const std::unique_ptr<StagedOutput>& output) {
    return output ? output->stagedPath() : QString();
}

void commitAll(std::initializer_list<StagedOutput*> outputs) {
    for (StagedOutput* output : outputs) {
        if (output == nullptr) {
            continue;
        }
        // The paths are printed once all files of this output have moved; if a later output fails,
        // these lines are already out.
        for (const QString& path : output->commit()) {
            std::printf("Wrote %s\n", path.toUtf8().constData());
        }
    }
}

void writeFile(const QString& path, const QByteArray& content) {
    OutputFile file(path);
    if (!file.open() || !file.writeWhole(content)) {
        throw HostError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
}

} // namespace tavorin
