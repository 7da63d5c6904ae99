#pragma once

#include <QString>
#include <QStringList>

namespace tavorin {

class Connection;

// What a feature of ours beyond the call contract needs the billing database to hold: a
// hospital's database promises only the contract, so each such feature names its
// procedures here, and billingdb/SCHEMA.md gives their SQL under "Extensions". A feature
// asks for its extension before it changes anything; a statement never needs one.
struct Extension {
    QString name;     // "the statement archive": its section under "Extensions"
    QString feature;  // what needs it: "the setting Archive=on"
    QString database; // "Billing"
    QStringList procedures;
};

namespace extensions {
// Whether an admission belongs to a hospital number (the run setting CheckAdmission).
const Extension& admissionOwner();
// The admissions by name, hospital number, discharge dates and balance.
const Extension& admissionSearch();
// Keeping every statement issued and every print and export of it, and reading them back:
// one extension, added at once, so a feature of it asks for all of it.
const Extension& statementArchive();
} // namespace extensions

// The first procedure of the extension that the database lacks, as "Billing..sp_name", or
// an empty text when it has them all.
QString missingProcedure(Connection& connection, const Extension& extension);

// The one line that says what the database lacks, what needs it and where its SQL is.
QString missingExtensionText(const Extension& extension, const QString& missing);

// Raises that line as an error when the database lacks a procedure of the extension.
void requireExtension(Connection& connection, const Extension& extension);

} // namespace tavorin
