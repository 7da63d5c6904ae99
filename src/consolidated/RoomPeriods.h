#pragma once

#include "consolidated/ConsolidatedTransaction.h"
#include "consolidated/RoomPeriodSlot.h"

#include <QString>
#include <QVector>
#include <array>

namespace tavorin {
class Recordset;
struct PatientInformation;

using RoomPeriodRows = QVector<RoomPeriodSlot>;
using RoomPeriodSlots = std::array<RoomPeriodSlot, 5>;

// The admission's total days of confinement; 0 without a row, error 94 for a null.
double GetDaysConfined(const QString& admissionNumber);

// Opens the room periods of one kind (1 or 2) on SharedRecordset.
void SearchRoomCharges(int kind, const QString& admissionNumber);

// One period row: dates, times and room as their texts; rate and amount only when the
// rate is not zero (error 94 for a null rate, 13 for one that is no number).
RoomPeriodSlot readRoomPeriod(const ColumnReader& column);

// Walks every row of the open recordset and closes it. There is no limit on the number
// of rows: an admission with many room transfers still gets its statement (its slots
// then stay empty).
RoomPeriodRows readRoomPeriods(Recordset& rs);

// SearchRoomCharges followed by readRoomPeriods.
RoomPeriodRows readRoomCharges(int kind, const QString& admissionNumber);

// The period made from the admission itself, for an admission without kind-1 periods.
RoomPeriodSlot admissionRoomPeriod(const PatientInformation& patient, double daysConfined,
                                   double roomAndBoard);

// Kind-1 rows then kind-2 rows when there are kind-1 rows and at most five in all; the
// admission period alone without kind-1 rows; nothing when there are more than five.
RoomPeriodSlots fillRoomPeriodSlots(const RoomPeriodRows& kind1, const RoomPeriodRows& kind2,
                                    const RoomPeriodSlot& admissionPeriod);

// The end time shown for a stay: up to 12:00:59 noon, later in the day 17:00.
QString CutoffTime(const QString& time);

} // namespace tavorin
