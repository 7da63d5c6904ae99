/*
 * Ties a staging folder to the process that made it and clears away folders whose process is gone.
 * current() describes this process, folderPrefix() writes that description into a folder name and
 * fromFolderName() reads it back, so the prefix and the pattern have to change together.
 * removeAbandonedStaging() collects candidate names, parses each one, puts its owner to
 * isAbandoned() and deletes only what passes. Nothing is kept between calls: the folder names
 * carry all the state.
 */
#include "StagingOwner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// length counts hex digits; the 12 and 8 that current() asks for are the widths the folder-name
// pattern demands. Empty text hashes to full-length output too, so an unreadable boot id still
// gives a name that parses.
QString shortHash(const QByteArray& text, int length) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(length));
}

QByteArray firstLineOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readLine().trimmed();
}

} // namespace

std::optional<quint64> processStart(qint64 pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        // /proc works here, so the failure to open this pid's entry is taken to mean that the
        // process does not exist.
        if (QFileInfo::exists(u"/proc/self/stat"_s)) {
            return std::nullopt;
        }
        // No /proc to read: the process table still says whether the number is taken.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            return std::nullopt;
        }
        // Reached also when kill() is refused with EPERM, which still proves the process exists.
        // isAbandoned() keeps the folder when it gets 0.
        return 0;
    }
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so the
    // fields are counted after its last ")"; the start is the 22nd field.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) {
        return 0;
    }
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    bool ok = false;
    // The split text begins at field 3, so field 22 has index 19. A line with too few fields gives
    // an empty value, which fails to parse and ends as 0.
    const quint64 started = fields.value(19).toULongLong(&ok);
    return ok ? started : 0;
}

StagingOwner StagingOwner::current() {
    StagingOwner me;
    QByteArray machine = firstLineOf(u"/etc/machine-id"_s);
    if (machine.isEmpty()) {
        machine = QSysInfo::machineHostName().toUtf8();
    }
    me.machine = shortHash(machine, 12);
    me.boot = shortHash(firstLineOf(u"/proc/sys/kernel/random/boot_id"_s), 8);
    me.pid = ::getpid();
    me.started = processStart(me.pid).value_or(0);
    return me;
}

std::optional<StagingOwner> StagingOwner::fromFolderName(const QString& name) {
    static const QRegularExpression pattern(
        uR"(^\.tavorin-([0-9a-f]{12})-([0-9a-f]{8})-([0-9]{1,10})-([0-9]{1,20})-[A-Za-z0-9]{6}$)"_s);
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    StagingOwner owner;
    owner.machine = m.captured(1);
    owner.boot = m.captured(2);
    owner.pid = m.captured(3).toLongLong();
    owner.started = m.captured(4).toULongLong();
    return owner;
}

QString StagingOwner::folderPrefix() const {
    return u".tavorin-%1-%2-%3-%4-"_s.arg(machine, boot).arg(pid).arg(started);
}

// The order matters: a boot id is compared only within one machine and a pid only within one boot.
// Say a folder names pid 500 started at 9000: if pid 500 now reports 12000, the number was reused
// and the folder is abandoned; with 9000 or 0 it stays.
bool isAbandoned(const StagingOwner& owner, const StagingOwner& me, const ProcessStart& startOf) {
    if (owner.machine != me.machine) {
        return false;
    }
    if (owner.boot != me.boot) {
        return true;
    }
    if (owner.pid == me.pid && owner.started == me.started) {
        return false;
    }
    const std::optional<quint64> started = startOf(owner.pid);
    if (!started) {
        return true;
    }
    return *started != 0 && *started != owner.started;
}

namespace {

// The names in folder that may be staging folders, read straight from the directory: an
// output folder can hold thousands of files, and none of the others needs a look.
QStringList stagingNamesIn(const QString& folder) {
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) {
        return names;
    }
    constexpr std::string_view prefix = ".tavorin-";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.substr(0, prefix.size()) == prefix) {
            names << QFile::decodeName(entry->d_name);
        }
    }
    ::closedir(dir);
    return names;
}

} // namespace

int removeAbandonedStaging(const QString& folder, const ProcessStart& startOf) {
    const QStringList names = stagingNamesIn(folder);
    if (names.isEmpty()) {
        return 0;
    }
    const StagingOwner me = StagingOwner::current();
    const QDir dir(folder);
    int removed = 0;
    for (const QString& name : names) {
        const std::optional<StagingOwner> owner = StagingOwner::fromFolderName(name);
        if (!owner || !isAbandoned(*owner, me, startOf)) {
            continue;
        }
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat info {};
        // Only a real folder of this user: never through a link, never another's files.
        if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            continue;
        }
        const QDir staged(dir.filePath(name));
        for (const QString& file :
             staged.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
            QFile::remove(staged.filePath(file));
        }
        // rmdir() takes only an empty folder, so one holding a subfolder, or a file that could not
        // be removed, stays and is not counted.
        if (dir.rmdir(name)) {
            ++removed;
        }
    }
    return removed;
}

} // namespace tavorin
