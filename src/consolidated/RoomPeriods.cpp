/*
 * Turns the room charges of one admission into the five period slots of the consolidated
 * statement. The rows of a kind are opened on the shared recordset, read into text slots and the
 * recordset closed again, so the two kinds have to be read one after the other. Both lists and a
 * period made from the admission itself then meet in FillRoomPeriodSlots, which decides which of
 * them are shown.
 */
#include "consolidated/RoomPeriods.h"

#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statement.h"
#include "values/ComponentError.h"
#include "values/Values.h"

namespace tavorin {

namespace {

const QString periodAmountMask = QStringLiteral("##########0.00");

} // namespace

// Uses a recordset of its own, so the rows of a search on the shared recordset are not replaced by
// this call.
double GetDaysConfined(const QString& admissionNumber) {
    Recordset rs;
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(Statement::procedure(QStringLiteral("Billing"),
                                 QStringLiteral("sp_Billing_Get_TotalNumber_of_DaysConfined"),
                                 {admissionNumber}),
            context().sharedConnection(), CursorType::Dynamic, LockType::ReadOnly);
    double days = 0.0;
    if (!rs.eof()) {
        days = RequiredNumber(rs.field(QStringLiteral("daysconfined")),
                              QStringLiteral("daysconfined"));
    }
    rs.close();
    return days;
}

void SearchRoomCharges(int kind, const QString& admissionNumber) {
    context().sharedRecordset().open(
        Statement::procedure(QStringLiteral("Billing"),
                             QStringLiteral("sp_billing_search_room_charges"),
                             {kind, NormalizeKey(admissionNumber)}),
        context().sharedConnection());
}

RoomPeriodSlot ReadRoomPeriod(const ColumnReader& column) {
    RoomPeriodSlot period;
    period.FDate = ValueText(column(QStringLiteral("FDate")));
    period.TDate = ValueText(column(QStringLiteral("TDate")));
    period.FTime = ValueText(column(QStringLiteral("FTime")));
    period.TTime = ValueText(column(QStringLiteral("TTime")));
    period.Room = ValueText(column(QStringLiteral("Room")));
    const QVariant rate = column(QStringLiteral("Rate"));
    if (rate.isNull()) {
        throw ComponentError::invalidUseOfNull(QStringLiteral("Rate"));
    }
    // The rate is tested after formatting, not before: 0.004 becomes "0.00" and counts as zero, so
    // Rate and Amount both stay empty.
    const QString rateText = Format(rate, periodAmountMask);
    if (RequiredNumber(rateText, QStringLiteral("Rate")) != 0.0) {
        period.Rate = rateText;
        period.Amount = Format(column(QStringLiteral("Amount")), periodAmountMask);
    }
    period.days = ValueText(column(QStringLiteral("days")));
    return period;
}

RoomPeriodRows ReadRoomPeriods(Recordset& rs) {
    RoomPeriodRows rows;
    // The row count, not eof, bounds the walk, so the recordset has to know its count and stand on
    // its first row. OpenDatabase gives the shared recordset a client cursor.
    const int count = rs.recordCount();
    rows.reserve(count);
    // Reads from whatever row the recordset stands on, so one reader serves the whole walk.
    const ColumnReader column = [&rs](const QString& name) { return rs.field(name); };
    for (int i = 1; i <= count; ++i) {
        rows.append(ReadRoomPeriod(column));
        rs.moveNext();
    }
    rs.close();
    return rows;
}

RoomPeriodRows ReadRoomCharges(int kind, const QString& admissionNumber) {
    SearchRoomCharges(kind, admissionNumber);
    return ReadRoomPeriods(context().sharedRecordset());
}

// The masks here group thousands, unlike periodAmountMask: 1234.5 shows as "1,234.50" here and as
// "1234.50" in a row that was read. A zero rate is also written out here rather than left empty.
RoomPeriodSlot AdmissionRoomPeriod(const PatientInformation& patient, double daysConfined,
                                   double roomAndBoard) {
    RoomPeriodSlot period;
    period.FDate = patient.AdmDate;
    period.FTime = patient.AdmTime;
    period.TDate = patient.DcrDate;
    period.TTime = CutoffTime(patient.DcrTime);
    period.Room = patient.RoomID;
    period.Rate = Format(patient.RoomRate, QStringLiteral("###,##0.00"));
    period.days = Format(daysConfined, QStringLiteral("####0.00"));
    period.Amount = Format(roomAndBoard, QStringLiteral("###,##0.00"));
    return period;
}

RoomPeriodSlots FillRoomPeriodSlots(const RoomPeriodRows& kind1, const RoomPeriodRows& kind2,
                                    const RoomPeriodSlot& admissionPeriod) {
    RoomPeriodSlots periodSlots{};
    // Without kind-1 rows the kind-2 rows are not looked at, however many there are.
    if (kind1.isEmpty()) {
        periodSlots[0] = admissionPeriod;
    } else if (kind1.size() + kind2.size() <= qsizetype(periodSlots.size())) {
        // Three kind-1 and two kind-2 rows make five and fill slots 0 to 4. With three of each the
        // sum is six, this branch is skipped and the slots stay empty.
        std::size_t next = 0;
        for (const RoomPeriodSlot& period : kind1) {
            periodSlots[next++] = period;
        }
        for (const RoomPeriodSlot& period : kind2) {
            periodSlots[next++] = period;
        }
    }
    return periodSlots;
}

// Only hours and minutes decide: 09:15:00 and 12:00:59 give 12:00:00, while 12:01:00 and 13:00:00
// give 17:00:00.
QString CutoffTime(const QString& time) {
    const QString formatted = Format(time, QStringLiteral("hh:mm:ss"));
    const double hour = ToAmount(formatted.left(2));
    const QString noon = QStringLiteral("12:00:00");
    const QString evening = QStringLiteral("17:00:00");
    if (hour >= 0 && hour <= 11) {
        return noon;
    }
    if (hour == 12) {
        const double minutes = ToAmount(Format(formatted.mid(3, 2), QStringLiteral("#0")));
        return minutes > 0 ? evening : noon;
    }
    if (hour >= 13 && hour <= 23) {
        return evening;
    }
    // An hour outside the ranges above gives an empty time.
    return QString();
}

} // namespace tavorin
