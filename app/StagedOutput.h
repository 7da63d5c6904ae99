#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace tavorin::app {

// An output file that appears whole or not at all. The component writes into a private
// folder beside the destination (the same file system, so the final move is a rename);
// commit() moves what was written into place, and a run that fails leaves the
// destination as it was. Creating it checks at once that the destination's folder takes
// new files, so a mistyped path fails before any work is done.
//
// A patient's statement must not lie about for others to read: the folder is the
// user's alone, and from the first staged output on the process makes its files for
// its user only (commit() gives each finished file the usual permissions). The folder's
// name says which process made it (StagingOwner), so a run killed before it could clean
// up has its folder removed by the next run into the same place.
class StagedOutput {
public:
    // Throws HostError naming the destination when its folder does not exist or cannot
    // be written. The option names the file in that message ("--pdf").
    StagedOutput(const QString& destination, const QString& option);
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Where the component writes; a second report of the same run goes beside it with
    // "-2" before the extension, and commit() moves that too.
    QString stagedPath() const { return m_stagedPath; }
    QString destination() const { return m_destination; }

    // The text with the staged files' names written as their destinations, so a failure
    // names the file the user asked for.
    QString inDestinationTerms(QString text) const;

    // Moves every file written into place (replacing older ones at once) and returns the
    // destinations in the order of their names; throws HostError when a move fails.
    QStringList commit();

private:
    QString m_destination;
    QString m_stagedPath;
    std::unique_ptr<QTemporaryDir> m_folder;
};

} // namespace tavorin::app
