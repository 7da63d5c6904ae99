#include "data/Statement.h"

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
    s.database = QStringLiteral("Station");
    s.name = QStringLiteral("tbNurseDischargeNotice");
    s.params = {admissionNumber};
    return s;
}

Statement Statement::executivePackageSum(const QString& packageId) {
    Statement s;
    s.kind = Kind::ExecutivePackageSum;
    s.database = QStringLiteral("Build_file");
    s.name = QStringLiteral("tbExecPackageCode");
    s.params = {packageId};
    return s;
}

Statement Statement::serverDate() {
    Statement s;
    s.kind = Kind::ServerDate;
    s.database = QStringLiteral("billing");
    s.name = QStringLiteral("tbbillsoareference");
    return s;
}

QString Statement::displayName() const {
    return database.isEmpty() ? name : database + QStringLiteral("..") + name;
}

} // namespace tavorin
