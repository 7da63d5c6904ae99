#include "consolidated/RoomCharging.h"

#include "component/Settings.h"
#include "component/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statement.h"

namespace tavorin {

void RunAutomaticRoomCharging(const QString& admissionNumber) {
    data::Connection& connection = context().sharedConnection();
    const QString billing = QStringLiteral("Billing");

    data::Recordset notices;
    notices.setCursorLocation(data::CursorLocation::Client);
    notices.open(data::Statement::dischargeNotices(admissionNumber), connection,
                 data::CursorType::Dynamic, data::LockType::ReadOnly);
    // The nurses' notice fixes the cut-off; without one the patient is charged up to now.
    // The clock's now goes as the database's own date-time text, so it compares with
    // the stored notice and charge times on every backend.
    const QVariant cutoff =
        notices.eof() ? QVariant(Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                      : notices.field(QStringLiteral("NoticeDate"));

    connection.execute(data::Statement::procedure(
        billing, QStringLiteral("sp_Billing_Automatic_RoomCharging_PatientForDischarge"),
        {cutoff, admissionNumber}));
    connection.execute(data::Statement::procedure(
        billing, QStringLiteral("sp_Billing_RoomCharges_Regular"), {admissionNumber}));
    connection.execute(data::Statement::procedure(
        billing, QStringLiteral("sp_Billing_RoomCharges_Maintained"), {admissionNumber}));
    notices.close();
}

} // namespace tavorin
