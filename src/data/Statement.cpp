/*
 * Builds the values that describe one database call: a procedure the caller names, or one of three
 * fixed table reads whose kind, database and table are set here, so that a caller supplies at most
 * one bound parameter.
 */
#include "data/Statement.h"

using namespace Qt::StringLiterals;

namespace tavorin {

Statement Statement::procedure(QString database, QString name, QVariantList params) {
    Statement s;
    s.kind = Kind::Procedure;
    s.database = std::move(database);
    s.name = std::move(name);
    s.params = std::move(params);
    return s;
}

Statement Statement::dischargeNotices(const QString& admissionNumber) {
    Statement s;
    s.kind = Kind::DischargeNotices;
    s.database = u"Station"_s;
    s.name = u"tbNurseDischargeNotice"_s;
    s.params = {admissionNumber};
    return s;
}

Statement Statement::executivePackageSum(const QString& packageId) {
    Statement s;
    s.kind = Kind::ExecutivePackageSum;
    s.database = u"Build_file"_s;
    s.name = u"tbExecPackageCode"_s;
    s.params = {packageId};
    return s;
}

Statement Statement::serverDate() {
    Statement s;
    s.kind = Kind::ServerDate;
    s.database = u"billing"_s;
    s.name = u"tbbillsoareference"_s;
    return s;
}

// Joins the parts with two dots, as in Station..tbNurseDischargeNotice; with an empty database the
// name stands alone, without leading dots.
QString Statement::displayName() const {
    return database.isEmpty() ? name : database + u".."_s + name;
}

} // namespace tavorin
