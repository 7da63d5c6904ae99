#pragma once

// What a batch and its workers say to each other: one line a message, its fields apart by
// tabs. The batch sends a worker the command of one statement; the worker answers with
// what the statement came out as. Nothing is read back out of a statement's printed text.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavorin {

// A line of fields, ending in '\n'; a tab, line break, carriage return or backslash inside
// a field is written \t, \n, \r or \\, so no text of a field can end or split the line.
QByteArray protocolLine(const QStringList& fields);
// The fields of a line (without its '\n'); none for a line this protocol never writes.
std::optional<QStringList> protocolFields(const QByteArray& line);

// One statement of a batch: the command (statement or consolidated) and its arguments, as
// a single run of it is given them.
QByteArray requestLine(const QStringList& command);
std::optional<QStringList> requestOf(const QByteArray& line);

// What a worker's statement came out as.
struct WorkerResult {
    int pages = 0;
    QString amount;      // what the summary asks to pay (a claim negative); empty without one
    QStringList files;   // the files it made, as paths
    QString errorNumber; // empty when it was made
    QString errorText;
};
QByteArray resultLine(const WorkerResult& result);
std::optional<WorkerResult> resultOf(const QByteArray& line);

// The number and text of a failure as the program says it in one line: "error N: text"
// gives the component's number, anything else the exit code.
WorkerResult failureResult(const QString& oneLine, int exitCode);

} // namespace tavorin
