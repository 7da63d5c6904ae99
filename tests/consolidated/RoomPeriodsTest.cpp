/*
 * Checks how the room periods of a stay fill the five slots of a statement, how a time of day
 * becomes a cut-off of noon or five, and how a period's texts are formatted. Most of the checks
 * are tables of cases run through parameterised tests, with a PrintTo beside each table so that a
 * failure names its case. Periods come from two sources that format differently: a query row, read
 * through a column function that the helpers here build from a map, and the admission itself.
 */
#include "consolidated/RoomPeriods.h"
#include "context/StatementContext.h"
#include "values/ComponentError.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin;

namespace {

RoomPeriodSlot period(const QString& room) {
    return RoomPeriodSlot{u"2026-12-01"_s, u"08:00:00"_s, u"2026-12-02"_s, u"08:00:00"_s, room,
                          u"1500.00"_s,    u"1"_s,        u"1500.00"_s};
}

// Numbers the rooms from 1 behind the prefix, so periods("K1-", 2) gives K1-1 and K1-2, and a row
// in the wrong slot shows by its name. A count of 0 gives an empty list.
RoomPeriodRows periods(const char* prefix, int count) {
    RoomPeriodRows rows;
    for (int i = 1; i <= count; ++i) {
        rows.append(period(u"%1%2"_s.arg(QLatin1String(prefix)).arg(i)));
    }
    return rows;
}

struct SlotCase {
    int kind1;
    int kind2;
    // What each of the five filled shows: a room name, "ADM" for the admission period, or
    // empty for an empty slot.
    std::array<const char*, 5> rooms;
};

// With no rows of the first kind the admission takes slot 1 alone, even beside 25 rows of the
// second. Otherwise up to five rows fill the slots, first kind before second: 2+3 fits exactly.
// Six rows, as in 3+3 or 5+1, leave every slot empty instead of showing the first five.
const SlotCase slotCases[] = {
    {2, 3, {"K1-1", "K1-2", "K2-1", "K2-2", "K2-3"}},
    {3, 3, {"", "", "", "", ""}},
    {0, 2, {"ADM", "", "", "", ""}},
    {0, 0, {"ADM", "", "", "", ""}},
    {5, 0, {"K1-1", "K1-2", "K1-3", "K1-4", "K1-5"}},
    {5, 1, {"", "", "", "", ""}},
    {1, 0, {"K1-1", "", "", "", ""}},
    {1, 4, {"K1-1", "K2-1", "K2-2", "K2-3", "K2-4"}},
    // Many room transfers: more rows than the row tables ever held still give a statement.
    {21, 0, {"", "", "", "", ""}},
    {0, 25, {"ADM", "", "", "", ""}},
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// SlotCase.
void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << c.kind1 << "+" << c.kind2;
}

class SlotRules : public testing::TestWithParam<SlotCase> {};

TEST_P(SlotRules, FollowTheThreeRules) {
    const SlotCase& c = GetParam();
    const RoomPeriodSlot admission = period(u"ADM"_s);
    const RoomPeriodSlots filled =
        fillRoomPeriodSlots(periods("K1-", c.kind1), periods("K2-", c.kind2), admission);
    for (int i = 0; i < 5; ++i) {
        const QString room = QString::fromLatin1(c.rooms[i]);
        if (room.isEmpty()) {
            // The whole slot is compared, so a date or an amount left behind in an empty slot
            // fails too.
            EXPECT_EQ(filled[i], RoomPeriodSlot())
                << "slot " << i + 1 << " of " << c.kind1 << "+" << c.kind2 << " should be empty";
        } else {
            EXPECT_EQ(filled[i], period(room))
                << "slot " << i + 1 << " of " << c.kind1 << "+" << c.kind2;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KindCounts, SlotRules, testing::ValuesIn(slotCases));

struct CutoffCase {
    const char* time;
    const char* expected;
};

// Noon holds through 12:00:59, and 12:01:00 is the first time that gives five. "9:30:00" guards
// against a plain text comparison, which would sort "9" after "12" and answer five. A date in
// front is ignored, and an empty time counts as noon.
const CutoffCase cutoffCases[] = {
    {"11:59:59", "12:00:00"},
    {"12:00:30", "12:00:00"},
    {"12:00:59", "12:00:00"},
    {"12:01:00", "17:00:00"},
    {"23:59:59", "17:00:00"},
    {"", "12:00:00"},
    {"00:00:00", "12:00:00"},
    {"13:00:00", "17:00:00"},
    {"9:30:00", "12:00:00"},
    {"2026-12-01 14:30:00", "17:00:00"},
    {"2026-12-01 12:00:10", "12:00:00"},
};

void PrintTo(const CutoffCase& c, std::ostream* os) {
    *os << '"' << c.time << '"';
}

class Cutoff : public testing::TestWithParam<CutoffCase> {};

TEST_P(Cutoff, MapsTheTimeToNoonOrFive) {
    const CutoffCase& c = GetParam();
    EXPECT_EQ(CutoffTime(QString::fromLatin1(c.time)), QString::fromLatin1(c.expected))
        << "time \"" << c.time << "\"";
}

INSTANTIATE_TEST_SUITE_P(Times, Cutoff, testing::ValuesIn(cutoffCases));

ColumnReader columns(const QMap<QString, QVariant>& values) {
    // The map is captured by value, so the reader stays usable after the caller's temporary is
    // gone. A name that is not in the map reads as a null.
    return [values](const QString& name) { return values.value(name); };
}

QMap<QString, QVariant> periodRow(const QVariant& rate, const QVariant& amount) {
    return {{u"FDate"_s, u"2026-12-01"_s}, {u"TDate"_s, u"2026-12-03"_s},
            {u"FTime"_s, u"14:10:00"_s},   {u"TTime"_s, QVariant()},
            {u"Room"_s, u"W-201"_s},       {u"Rate"_s, rate},
            {u"Amount"_s, amount},         {u"days"_s, 2.5}};
}

struct PeriodCase {
    const char* what;
    QVariant rate;
    QVariant amount;
    const char* rateText;
    const char* amountText;
};

// A zero rate blanks the amount as well, although 3750.0 was given. The zero is judged after
// rounding: 0.004 becomes 0.00 and is treated the same way.
const PeriodCase periodCases[] = {
    {"a rate of 1500 has no separators", 1500.0, 3750.0, "1500.00", "3750.00"},
    {"a rate of 1234567.891", 1234567.891, 2469135.782, "1234567.89", "2469135.78"},
    {"a zero rate leaves rate and amount empty", 0.0, 3750.0, "", ""},
    {"a rate that rounds to zero", 0.004, 3750.0, "", ""},
    {"a rate as a text", u"800"_s, u"1600"_s, "800.00", "1600.00"},
    {"a null amount is an empty text", 1500.0, QVariant(), "1500.00", ""},
};

void PrintTo(const PeriodCase& c, std::ostream* os) {
    *os << c.what;
}

class PeriodRow : public testing::TestWithParam<PeriodCase> {};

TEST_P(PeriodRow, KeepsDatesRoomAndDaysAndFormatsTheRate) {
    const PeriodCase& c = GetParam();
    const RoomPeriodSlot p = readRoomPeriod(columns(periodRow(c.rate, c.amount)));
    EXPECT_EQ(p.FDate, u"2026-12-01"_s) << c.what;
    EXPECT_EQ(p.TDate, u"2026-12-03"_s) << c.what;
    EXPECT_EQ(p.FTime, u"14:10:00"_s) << c.what;
    // A null and an empty QString compare equal, so this accepts either for the null column.
    EXPECT_EQ(p.TTime, QString()) << c.what;
    EXPECT_EQ(p.Room, u"W-201"_s) << c.what;
    EXPECT_EQ(p.days, u"2.5"_s) << c.what;
    EXPECT_EQ(p.Rate, QString::fromLatin1(c.rateText)) << c.what;
    EXPECT_EQ(p.Amount, QString::fromLatin1(c.amountText)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Rates, PeriodRow, testing::ValuesIn(periodCases));

TEST(PeriodRow, ARateThatIsNoNumberFails) {
    // A null and a text that is no number must stay apart, each with its own error number.
    struct {
        QVariant rate;
        int number;
    } cases[] = {{QVariant(), 94}, {u"n/a"_s, 13}};
    for (const auto& c : cases) {
        try {
            readRoomPeriod(columns(periodRow(c.rate, 100.0)));
            // ADD_FAILURE does not leave the test, so the second case still runs when the first
            // was accepted.
            ADD_FAILURE() << "rate " << c.rate.toString().toStdString() << " was accepted";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_TRUE(e.description().contains(u"Rate"_s));
        }
    }
}

TEST(AdmissionPeriod, UsesTheAdmissionAndTheSeparatedFormats) {
    PatientInformation patient;
    patient.AdmDate = u"2026-12-01"_s;
    patient.AdmTime = u"09:15:00"_s;
    patient.DcrDate = u"12/05/2026"_s;
    patient.DcrTime = u"12:30:00"_s;
    patient.RoomID = u"PVT-3"_s;
    patient.RoomRate = 1500;
    const RoomPeriodSlot p = admissionRoomPeriod(patient, 3.456, 5184.0);
    // Unlike a row's rate, these figures carry thousands separators. The discharge at 12:30:00 is
    // past 12:00:59, so TTime becomes 17:00:00, while the dates pass through in whatever form they
    // have.
    EXPECT_EQ(p, (RoomPeriodSlot{u"2026-12-01"_s, u"09:15:00"_s, u"12/05/2026"_s, u"17:00:00"_s,
                                 u"PVT-3"_s, u"1,500.00"_s, u"3.46"_s, u"5,184.00"_s}));
    // A zero rate prints as 0.00 here, where readRoomPeriod leaves the text empty.
    patient.RoomRate = 0;
    const RoomPeriodSlot none = admissionRoomPeriod(patient, 0, 0);
    EXPECT_EQ(none.Rate, u"0.00"_s);
    EXPECT_EQ(none.days, u"0.00"_s);
    EXPECT_EQ(none.Amount, u"0.00"_s);
}

} // namespace
