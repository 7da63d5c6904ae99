#pragma once

#include <QString>
#include <QVariantList>

namespace tavorin {

// One call the component makes: a procedure in a named database ("Billing", "Station",
// "Build_file", or empty for the connection's default database), or one of the three
// direct table reads. The Dialect of the backend spells it; parameters are always bound.
struct Statement {
    enum class Kind {
        Procedure,
        DischargeNotices,    // Station..tbNurseDischargeNotice: NoticeDate of IdNum = ?1
        ExecutivePackageSum, // Build_file..tbExecPackageCode: sum(amount) AS Amount, PackageID = ?1
        ServerDate,          // billing..tbbillsoareference: the server's now AS serverDate, per row
    };

    Kind kind = Kind::Procedure;
    QString database;
    QString name;
    QVariantList params;

    static Statement procedure(QString database, QString name, QVariantList params = {});
    static Statement dischargeNotices(const QString& admissionNumber);
    static Statement executivePackageSum(const QString& packageId);
    static Statement serverDate();

    // For messages: "Billing..sp_name".
    QString displayName() const;
};

} // namespace tavorin
