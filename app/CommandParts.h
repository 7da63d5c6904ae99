#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tavorin::app {

class CommandLine;

// --server, --database and --password-file: the connection of every command that reaches
// a database.
const QStringList& connectionOptions();

// Prints the command's help when the command line asks for it, and says so.
bool handledHelp(const CommandLine& line, const char* usage);

// Throws UsageError when the command line asks for the summary alone and the listing alone.
void requireOneListing(const CommandLine& line);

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

} // namespace tavorin::app
