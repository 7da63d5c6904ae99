/*
 * Finds how long a patient was confined and turns room charge rows into the period slots the
 * consolidated statement prints. The build reads kind 1 and then kind 2 through the one shared
 * recordset, each read closing it before the next opens it. Both lists then go to
 * fillRoomPeriodSlots with a fallback period made from the patient record. Cut-off times are
 * worked out here too, for that fallback and for the build's discharge text.
 */
#include "consolidated/RoomPeriods.h"

#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statement.h"
#include "values/ComponentError.h"
#include "values/Values.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

const QString periodAmountMask = u"##########0.00"_s;

} // namespace

double GetDaysConfined(const QString& admissionNumber) {
    Recordset rs;
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(Statement::procedure(u"Billing"_s, u"sp_Billing_Get_TotalNumber_of_DaysConfined"_s,
                                 {admissionNumber}),
            context().sharedConnection(), CursorType::Dynamic, LockType::ReadOnly);
    double days = 0.0;
    // No row counts as zero days.
    if (!rs.eof()) {
        days = requiredNumber(rs.field(u"daysconfined"_s), u"daysconfined"_s);
    }
    rs.close();
    return days;
}

// Leaves the shared recordset open on the result, so it must be read and closed before the next
// search; readRoomCharges does this through readRoomPeriods.
void SearchRoomCharges(int kind, const QString& admissionNumber) {
    context().sharedRecordset().open(Statement::procedure(u"Billing"_s,
                                                          u"sp_billing_search_room_charges"_s,
                                                          {kind, NormalizeKey(admissionNumber)}),
                                     context().sharedConnection());
}

RoomPeriodSlot readRoomPeriod(const ColumnReader& column) {
    RoomPeriodSlot period;
    period.FDate = textOfValue(column(u"FDate"_s));
    period.TDate = textOfValue(column(u"TDate"_s));
    period.FTime = textOfValue(column(u"FTime"_s));
    period.TTime = textOfValue(column(u"TTime"_s));
    period.Room = textOfValue(column(u"Room"_s));
    const QVariant rate = column(u"Rate"_s);
    if (rate.isNull()) {
        throw ComponentError::invalidUseOfNull(u"Rate"_s);
    }
    const QString rateText = formatWithMask(rate, periodAmountMask);
    // The test uses the masked text, so a rate of 0.004 becomes 0.00 and counts as zero; Rate and
    // Amount then both stay blank.
    if (requiredNumber(rateText, u"Rate"_s) != 0.0) {
        period.Rate = rateText;
        period.Amount = formatWithMask(column(u"Amount"_s), periodAmountMask);
    }
    period.days = textOfValue(column(u"days"_s));
    return period;
}

RoomPeriodRows readRoomPeriods(Recordset& rs) {
    RoomPeriodRows rows;
    const int count = rs.recordCount();
    rows.reserve(count);
    const ColumnReader column = [&rs](const QString& name) { return rs.field(name); };
    for (int i = 1; i <= count; ++i) {
        rows.append(readRoomPeriod(column));
        rs.moveNext();
    }
    rs.close();
    return rows;
}

RoomPeriodRows readRoomCharges(int kind, const QString& admissionNumber) {
    SearchRoomCharges(kind, admissionNumber);
    return readRoomPeriods(context().sharedRecordset());
}

// Copies the patient's dates as they stand, so the build calls this before it appends the times in
// brackets to DcrDate and AdmDate.
RoomPeriodSlot admissionRoomPeriod(const PatientInformation& patient, double daysConfined,
                                   double roomAndBoard) {
    RoomPeriodSlot period;
    period.FDate = patient.AdmDate;
    period.FTime = patient.AdmTime;
    period.TDate = patient.DcrDate;
    period.TTime = CutoffTime(patient.DcrTime);
    period.Room = patient.RoomID;
    period.Rate = formatWithMask(patient.RoomRate, u"###,##0.00"_s);
    period.days = formatWithMask(daysConfined, u"####0.00"_s);
    period.Amount = formatWithMask(roomAndBoard, u"###,##0.00"_s);
    return period;
}

// Kind 2 is ignored when kind 1 is empty. Otherwise kind 1 goes first, and if both lists together
// outnumber the slots, every slot stays blank.
RoomPeriodSlots fillRoomPeriodSlots(const RoomPeriodRows& kind1, const RoomPeriodRows& kind2,
                                    const RoomPeriodSlot& admissionPeriod) {
    RoomPeriodSlots periodSlots{};
    if (kind1.isEmpty()) {
        periodSlots[0] = admissionPeriod;
    } else if (kind1.size() + kind2.size() <= qsizetype(periodSlots.size())) {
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

QString CutoffTime(const QString& time) {
    const QString formatted = formatWithMask(time, u"hh:mm:ss"_s);
    const double hour = ToAmount(formatted.left(2));
    const QString noon = u"12:00:00"_s;
    const QString evening = u"17:00:00"_s;
    if (hour >= 0 && hour <= 11) {
        return noon;
    }
    if (hour == 12) {
        // Seconds do not count: 12:00:45 still gives noon, while 12:01:00 gives 17:00:00.
        const double minutes = ToAmount(formatWithMask(formatted.mid(3, 2), u"#0"_s));
        return minutes > 0 ? evening : noon;
    }
    if (hour >= 13 && hour <= 23) {
        return evening;
    }
    // An hour outside 0 to 23 has no cut-off.
    return QString();
}

} // namespace tavorin
