#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace tavorin {

// Who made a staging folder: the machine, its boot, the process and the moment that
// process started. It is written into the folder's name, so no folder ever exists
// without it, and a later run can tell whether its maker is gone.
struct StagingOwner {
    QString machine; // from the machine id (the host name where there is none)
    QString boot;    // from the kernel's boot id
    qint64 pid = 0;
    quint64 started = 0; // clock ticks after boot, as /proc/PID/stat has it

    // This process.
    static StagingOwner current();
    // The owner written in a staging folder's name; none for another name (or a folder
    // of an older version, which named no owner).
    static std::optional<StagingOwner> fromFolderName(const QString& name);
    // ".tavorin-MACHINE-BOOT-PID-STARTED-": the name of each folder this owner makes
    // begins so.
    QString folderPrefix() const;
};

// The start of process pid in clock ticks after boot; none when there is no such process.
// 0 when it exists and its start cannot be read.
using ProcessStart = std::function<std::optional<quint64>(qint64 pid)>;
std::optional<quint64> processStart(qint64 pid);

// Whether the maker of a folder is certainly gone, seen from `me`: made during an earlier
// boot of this machine, or by a process of this boot that no longer runs (a process that
// took its number later started at another moment). A folder of another machine is
// never abandoned: its maker may be running there.
bool isAbandoned(const StagingOwner& owner, const StagingOwner& me,
                 const ProcessStart& startOf = processStart);

// Removes the staging folders in `folder` that this user made and whose makers are
// gone, with the files in them; returns how many went.
int removeAbandonedStaging(const QString& folder, const ProcessStart& startOf = processStart);

} // namespace tavorin
