#pragma once

#include "HostError.h"
#include "billingdb/AdmissionSearch.h"
#include "values/ComponentError.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavorin {

class CommandLine;

// --server, --database and --password-file: the connection of every command that reaches
// a database.
const QStringList& connectionOptions();

// Prints the command's help when the command line asks for it, and says so.
bool handledHelp(const CommandLine& line, const char* usage);

// Throws UsageError when the command line asks for the summary alone and the listing alone.
void requireOneListing(const CommandLine& line);

// The reference database of the command's --server, --database and password, for the
// commands that read its own procedures on a connection of their own.
DatabaseAddress databaseAddress(const CommandLine& line);

// What a command reads of the reference database: what the failure says it could not do.
// A database without the extension the read needs is told by the read itself, which looks
// for it first.
struct ReferenceRead {
    const char* failing; // "cannot list the admissions of"
};

// The failure of a read as one line naming the server.
HostError referenceReadError(const ReferenceRead& read, const QString& server,
                             const ComponentError& error);

template <typename Read>
auto fromReferenceDatabase(const ReferenceRead& what, const QString& server, Read read) {
    try {
        return read();
    } catch (const ComponentError& e) {
        throw referenceReadError(what, server, e);
    }
}

// A listing for the terminal: a line of headings, a line a row, each column padded to its
// width (negative: to the left, as QString::arg pads) with one blank between columns, and
// a last line counting the rows ("3 admissions.").
struct TableColumn {
    const char* heading;
    int width;
};
QString textTable(const QList<TableColumn>& columns, const QList<QStringList>& rows,
                  const char* rowNoun);
// The text with its control characters written out: \t, \n, \r, else \xNN (ESC is \x1b).
QString withControlsShown(const QString& text);

// An optional property of the statement request: the option that gives it, the clsSOA
// property it sets, the value it takes when the option is left out (none: the property is
// not set), and whether the consolidated statement's request takes it too.
struct RequestOption {
    const char* option;
    const char* property;
    const char* fallback;
    bool consolidated;
};

// In the order the front-end sets them.
inline constexpr RequestOption requestOptions[] = {
    {"user-name", "UserName", nullptr, true},
    {"department", "DepartmentName", nullptr, true},
    // A new request object holds sorting type 0, which no statement takes; a clerk who
    // names none wants the statement by date.
    {"sorting", "SortingType", "1", false},
    {"hospital-company", "HospitalCompany", nullptr, false},
    {"hospital-address", "HospitalAddress1", nullptr, false},
    {"tin", "TinNo", nullptr, false},
    {"hospital-phone", "HospitalPhone", nullptr, false},
};

// A property of the request and its value.
struct RequestProperty {
    const char* property;
    QString value;
};
using RequestProperties = QList<RequestProperty>;

// The options of the statement's request, or of the consolidated statement's.
QStringList requestOptionNames(bool consolidated);
// The optional properties of the request as the command line gives them.
RequestProperties requestProperties(const CommandLine& line, bool consolidated);

} // namespace tavorin
