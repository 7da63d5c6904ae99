/*
 * Describes the stored procedures that optional features need in the billing database and checks
 * that they are there. Each accessor hands out one fixed description; requireExtension passes it
 * to missingProcedure, and a name coming back becomes the text of the error it throws. Nothing is
 * cached, so every check asks the connection again.
 */
#include "data/Extension.h"

#include "data/Connection.h"
#include "values/ComponentError.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace extensions {

// Built on the first call and shared afterwards, so callers may keep the reference.
const Extension& admissionOwner() {
    static const Extension extension{
        u"the admission-owner check"_s,
        u"the check that an admission belongs to the hospital number (the run "
        u"setting CheckAdmission)"_s,
        u"Billing"_s,
        {u"sp_billing_admission_owner"_s}};
    return extension;
}

const Extension& admissionSearch() {
    static const Extension extension{u"the admission search"_s,
                                     u"tavorin admissions and tavorin batch --discharged"_s,
                                     u"Billing"_s,
                                     {u"sp_Billing_Search_Admissions"_s}};
    return extension;
}

const Extension& statementArchive() {
    static const Extension extension{
        u"the statement archive and its trail"_s,
        u"the setting Archive=on, the run setting Reprint, tavorin history, verify "
        u"and reprint"_s,
        u"Billing"_s,
        {u"sp_billing_soa_archive_add"_s, u"sp_billing_soa_archive_seal"_s,
         u"sp_billing_soa_trail_add"_s, u"sp_billing_soa_archive_get"_s,
         u"sp_billing_soa_archive_entries"_s, u"sp_billing_soa_archive_search"_s,
         u"sp_billing_soa_trail_search"_s}};
    return extension;
}

} // namespace extensions

QString missingProcedure(Connection& connection, const Extension& extension) {
    for (const QString& name : extension.procedures) {
        // Stops at the first gap: if only the third archive procedure is absent, the result is
        // "Billing..sp_billing_soa_trail_add" and the last four are not looked up.
        if (!connection.hasProcedure(extension.database, name)) {
            return extension.database + u".."_s + name;
        }
    }
    return QString();
}

QString missingExtensionText(const Extension& extension, const QString& missing) {
    // One arg call fills all three places at once, so a "%1" inside a value would not be replaced
    // in turn.
    return u"The billing database has no %1, a procedure of %2 (for %3): add that "
           u"extension with the SQL in billingdb/SCHEMA.md, \"Extensions\""_s.arg(
               missing, extension.name, extension.feature);
}

void requireExtension(Connection& connection, const Extension& extension) {
    const QString missing = missingProcedure(connection, extension);
    // Empty means complete, which also holds for an extension that lists no procedures.
    if (!missing.isEmpty()) {
        throw ComponentError(ComponentError::Application, missingExtensionText(extension, missing));
    }
}

} // namespace tavorin
