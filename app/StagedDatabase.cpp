#include "StagedDatabase.h"

#include "HostError.h"
#include "StagingOwner.h"
#include "StopSignals.h"
#include "billingdb/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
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

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The files of a database in DIR, the default database last: a folder whose set was cut
// short between two moves misses the file every connection opens first.
QStringList databaseFiles() {
    QStringList files;
    for (const QString& name : namedDatabases()) {
        files << name + u".sqlite"_s;
    }
    return files << defaultDatabaseName() + u".sqlite"_s;
}

// rename(2) that never replaces what is there.
bool moveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a hard link refuses an existing name too.
    if (QFileInfo(from).isDir()) {
        if (QFileInfo::exists(to)) {
            errno = EEXIST;
            return false;
        }
        return std::rename(source.constData(), target.constData()) == 0;
    }
    if (::link(source.constData(), target.constData()) != 0) {
        return false;
    }
    ::unlink(source.constData());
    return true;
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

void refuseExisting(const QString& dir) {
    for (const QString& file : databaseFiles()) {
        const QString path = QDir(dir).filePath(file);
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            throw HostError(u"%1 already exists"_s.arg(path));
        }
    }
}

// Moves the staged files into the existing DIR, each one refusing a name that is taken;
// when one cannot go, those already moved go back, so DIR is as it was.
void moveFilesInto(const QString& staged, const QString& dir) {
    QStringList names = QDir(staged).entryList(QDir::Files | QDir::Hidden | QDir::System);
    const QString last = defaultDatabaseName() + u".sqlite"_s;
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return (a == last) < (b == last); });
    QStringList moved;
    for (const QString& name : names) {
        const QString to = QDir(dir).filePath(name);
        if (!moveWithoutReplacing(QDir(staged).filePath(name), to)) {
            const QString why = errno == EEXIST ? u"%1 already exists"_s.arg(to)
                                                : u"cannot move the database file into place "
                                                  u"as %1: %2"_s.arg(to, systemError());
            for (const QString& back : moved) {
                std::rename(QFile::encodeName(QDir(dir).filePath(back)).constData(),
                            QFile::encodeName(QDir(staged).filePath(back)).constData());
            }
            throw HostError(why);
        }
        moved << name;
    }
}

} // namespace

void createDatabaseWhole(const QString& dirGiven, const GeneratorOptions& options) {
    const QString dir = QDir::cleanPath(QFileInfo(dirGiven).absoluteFilePath());
    const QFileInfo target(dir);
    const bool existed = target.exists() || target.isSymLink();
    if (existed && !target.isDir()) {
        throw HostError(u"%1 is not a folder for the database"_s.arg(dir));
    }
    // Made beside a new DIR, so that it can become DIR in one rename; inside an existing
    // one, which may be a mount point of its own.
    const QString place = existed ? dir : target.absolutePath();
    if (!QDir().mkpath(place)) {
        throw HostError(u"cannot create the folder %1"_s.arg(place));
    }
    removeAbandonedStaging(place);
    if (existed) {
        refuseExisting(dir);
    }
    QTemporaryDir staging(
        QDir(place).filePath(StagingOwner::current().folderPrefix() + u"XXXXXX"_s));
    if (!staging.isValid()) {
        throw HostError(u"cannot make the database in %1: the folder %2 is not "
                        u"writable"_s.arg(dir, place));
    }
    const QByteArray watched = QFile::encodeName(staging.path());
    StopSignals::watchFolder(watched);
    struct Forget {
        QByteArray path;
        ~Forget() { StopSignals::forgetFolder(path); }
    } forget{watched};

    createDemoDatabase(staging.path(), options);

    // A run told to stop moves nothing; once the first file moves, the rest follow.
    const StopSignals::Deferred moving;
    StopSignals::throwIfReceived();
    if (!existed) {
        ::chmod(watched.constData(), 0777 & ~currentUmask());
        if (moveWithoutReplacing(staging.path(), dir)) {
            staging.setAutoRemove(false);
            return;
        }
        if (errno != EEXIST && errno != ENOTEMPTY) {
            throw HostError(
                u"cannot move the database into place as %1: %2"_s.arg(dir, systemError()));
        }
        // Another run made DIR meanwhile: its files, if any, stay.
    }
    moveFilesInto(staging.path(), dir);
}

} // namespace tavorin
