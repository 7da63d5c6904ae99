#include "data/Extension.h"

#include "data/Connection.h"
#include "values/ComponentError.h"

namespace tavorin {

namespace extensions {

const Extension& admissionOwner() {
    static const Extension extension{
        QStringLiteral("the admission-owner check"),
        QStringLiteral("the check that an admission belongs to the hospital number (the run "
                       "setting CheckAdmission)"),
        QStringLiteral("Billing"),
        {QStringLiteral("sp_billing_admission_owner")}};
    return extension;
}

const Extension& admissionSearch() {
    static const Extension extension{
        QStringLiteral("the admission search"),
        QStringLiteral("tavorin admissions and tavorin batch --discharged"),
        QStringLiteral("Billing"),
        {QStringLiteral("sp_Billing_Search_Admissions")}};
    return extension;
}

const Extension& statementArchive() {
    static const Extension extension{
        QStringLiteral("the statement archive and its trail"),
        QStringLiteral("the setting Archive=on, the run setting Reprint, tavorin history, verify "
                       "and reprint"),
        QStringLiteral("Billing"),
        {QStringLiteral("sp_billing_soa_archive_add"),
         QStringLiteral("sp_billing_soa_archive_seal"), QStringLiteral("sp_billing_soa_trail_add"),
         QStringLiteral("sp_billing_soa_archive_get"),
         QStringLiteral("sp_billing_soa_archive_entries"),
         QStringLiteral("sp_billing_soa_archive_search"),
         QStringLiteral("sp_billing_soa_trail_search")}};
    return extension;
}

} // namespace extensions

QString missingProcedure(Connection& connection, const Extension& extension) {
    for (const QString& name : extension.procedures) {
        if (!connection.hasProcedure(extension.database, name)) {
            return extension.database + QStringLiteral("..") + name;
        }
    }
    return QString();
}

QString missingExtensionText(const Extension& extension, const QString& missing) {
    return QStringLiteral("The billing database has no %1, a procedure of %2 (for %3): add that "
                          "extension with the SQL in billingdb/SCHEMA.md, \"Extensions\"")
        .arg(missing, extension.name, extension.feature);
}

void requireExtension(Connection& connection, const Extension& extension) {
    const QString missing = missingProcedure(connection, extension);
    if (!missing.isEmpty()) {
        throw ComponentError(ComponentError::Application, missingExtensionText(extension, missing));
    }
}

} // namespace tavorin
