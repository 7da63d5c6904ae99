#pragma once

#include "HostError.h"

#include <QString>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>

namespace tavorin {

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
//
// Only a plain file (or a name not yet taken) is replaced so; a link to one has its
// target replaced and stays a link. Anything else is never replaced: "-" (standard
// output), a device, a FIFO, a terminal or an open file of the process (/dev/stdout) is
// staged in the temporary folder and written in place at commit(), all its reports one
// after the other through one opening.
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
    // The file the user named, as an absolute path ("-" for standard output); for a link
    // to a plain file, that file.
    QString destination() const { return m_destination; }
    // Written where it is rather than moved into place.
    bool inPlace() const { return m_inPlace; }
    // What is written goes to the program's standard output.
    bool toStandardOutput() const;

    // The text with the staged files' names written as their destinations, so a failure
    // names the file the user asked for.
    QString inDestinationTerms(QString text) const;

    // Moves every file written into place (replacing older ones at once) and returns the
    // destinations in the order of their names; throws HostError when a move fails.
    QStringList commit();

private:
    QStringList stagedNames() const;
    QStringList writeInPlace();
    // The destination as a message names it.
    QString shownDestination() const;

    QString m_option;
    QString m_destination;
    QString m_writePath; // where an output written in place is opened
    bool m_inPlace = false;
    QString m_stagedPath;
    std::unique_ptr<QTemporaryDir> m_folder;
};

class CommandLine;

// The output file an option names, staged; none when the option is not given. Throws
// HostError for an empty name and as the constructor does.
std::unique_ptr<StagedOutput> stagedOption(const CommandLine& line, const char* option);

// Throws UsageError when the two options name one file: it would keep only the last.
void requireDistinct(const std::unique_ptr<StagedOutput>& a, const std::unique_ptr<StagedOutput>& b,
                     const char* aOption, const char* bOption);

// Where the component writes an output that may not be given (empty then).
QString stagedPath(const std::unique_ptr<StagedOutput>& output);

// Moves the finished files into place and says where they are, on standard output (on
// standard error when an output went to standard output).
void commitAll(std::initializer_list<StagedOutput*> outputs);

// Writes a whole file at once; throws HostError naming it when it cannot.
void writeFile(const QString& path, const QByteArray& content);

// Runs a step of the component; its failure names the staged files by the destinations
// the user gave.
template <typename Step>
auto namingDestinations(std::initializer_list<const StagedOutput*> outputs, Step step) {
    try {
        return step();
    } catch (const HostError& e) {
        QString text = e.message();
        for (const StagedOutput* output : outputs) {
            if (output != nullptr) {
                text = output->inDestinationTerms(text);
            }
        }
        throw HostError(text);
    }
}

} // namespace tavorin
