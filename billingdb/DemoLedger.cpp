/*
 * Builds the ledger rows of one admission: its room periods and day charges, doctors' fees,
 * insurer deductions, discounts, corrections, ordinary charges and the closing payment. Rows pass
 * through post(), which rounds them into m_pending; sortPending() orders that buffer, and
 * postPending() moves it to m_transactions and empties it. addRoomPeriods() has to run before
 * anything is posted, because roomOn() reads the periods it fills in. postOrdinaryCharges() has to
 * come after the other posting methods, since it counts and sums what is already pending. The
 * methods share one random source and one reference counter, so reordering calls changes the
 * generated data.
 */
#include "DemoParts.h"

#include <QTime>
#include <algorithm>
#include <tuple>

// The rows and profiles below name only the members they set; g++ 12 would warn of the rest.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace Qt::StringLiterals;

namespace tavorin {

using namespace demo;

// The zero padding matters beyond looks: sortPending() compares times as strings, and "9:05:00"
// would sort after "10:00:00". Hour, minute and second are drawn in that order.
QString DemoGenerator::randomTime(int fromHour, int toHour) {
    return u"%1:%2:%3"_s.arg(m_random.between(fromHour, toHour), 2, 10, QChar(u'0'))
        .arg(m_random.between(0, 59), 2, 10, QChar(u'0'))
        .arg(m_random.between(0, 59), 2, 10, QChar(u'0'));
}

// One counter serves all prefixes, so CS-100001 may be followed by RT-100002. The number alone
// identifies the row among those numbered here, and one extra row shifts the references of
// everything posted later.
QString DemoGenerator::nextRef(const QString& prefix) {
    return u"%1-%2"_s.arg(prefix).arg(m_nextRef++);
}

// Draws an offset in days from admission, so lastDay must not lie before admDate. For a stay whose
// last day is the admission day the offset is 0.
QDate DemoGenerator::randomDay(const Admission& a) {
    return a.admDate.addDays(m_random.between(0, a.admDate.daysTo(a.lastDay)));
}

// Rounding happens here, before anything is summed, so the balance in postOrdinaryCharges() adds
// the same cent amounts that reach the ledger.
void DemoGenerator::post(Posting posting) {
    posting.amount = money(posting.amount);
    m_pending.append(std::move(posting));
}

// The caller supplies the date, revenue code, description and amount, and where needed the item
// and lgrp; the fields set below overwrite whatever the caller put there. The amount keeps its
// sign, so credits must be passed in as negative.
void DemoGenerator::postCredit(const Admission& a, const QString& refPrefix, Posting credit) {
    credit.idNum = a.idNum;
    // The cashier is drawn before the time: drawn the other way round, every seed would make
    // another hospital than the one it has always made.
    credit.user = u"CASHIER%1"_s.arg(m_random.between(1, 2));
    credit.time = randomTime(8, 21);
    credit.drcr = u"C"_s;
    credit.refNum = nextRef(refPrefix);
    // Needs the date already set by the caller, as the room follows from the day of the credit.
    credit.room = a.roomOn(credit.date);
    credit.location = u"80"_s;
    post(std::move(credit));
}

// Rows with the same date and time keep the order in which they were posted, which a plain sort
// would not promise. Room days carry 00:00:00 and so come first on their day.
void DemoGenerator::sortPending() {
    std::stable_sort(m_pending.begin(), m_pending.end(), [](const Posting& x, const Posting& y) {
        return std::tie(x.date, x.time) < std::tie(y.date, y.time);
    });
}

// Writes rows in their current order without sorting them, so sortPending() has to be called first
// where order matters.
void DemoGenerator::postPending() {
    for (const Posting& p : m_pending) {
        // The values are positional: their order must match the column order of the transactions
        // table. An empty item becomes a null value, not an empty string.
        m_transactions.rows.append({p.idNum, isoDate(p.date), p.time, p.revenue,
                                    p.item.isEmpty() ? QVariant() : QVariant(p.item), p.description,
                                    p.quantity, p.amount, p.drcr, p.refNum, p.room, p.user,
                                    p.location, p.section, p.hemo, p.lgrp, p.doctor, p.period});
    }
    // Without this the next admission would post these rows again, and postOrdinaryCharges() would
    // count them as its own.
    m_pending.clear();
}

// A charge or payment posted before the patient came in or after the patient left reads to a
// clerk as a posting error. The times of the first and the last day are squeezed into the
// stay, in order, so that the day's postings keep their order; the day charges at midnight
// stay where they are.
void DemoGenerator::keepWithinStay(QVector<Posting>& postings, const QString& idNum,
                                   const QDate& from, const QString& fromTime, const QDate& to,
                                   const QString& toTime) {
    const QTime start = QTime::fromString(fromTime, u"HH:mm:ss"_s);
    // An invalid end date means the patient is still in, which leaves the last day without an
    // upper limit.
    const QTime end = to.isValid() ? QTime::fromString(toTime, u"HH:mm:ss"_s) : QTime();
    const QString midnight = u"00:00:00"_s;
    for (Posting& posting : postings) {
        // Rows of other numbers, midnight charges and days strictly inside the stay are left
        // alone. Only the first and last day have part of the day outside the stay.
        if (posting.idNum != idNum || posting.time == midnight ||
            (posting.date != from && posting.date != to)) {
            continue;
        }
        // Limits are in seconds since midnight. A stay that begins and ends on one day gets both
        // limits; otherwise the open side falls back to 0 or 86399.
        const int lo =
            posting.date == from && start.isValid() ? start.msecsSinceStartOfDay() / 1000 : 0;
        const int hi =
            posting.date == to && end.isValid() ? end.msecsSinceStartOfDay() / 1000 : 86399;
        // With no time between the limits there is nothing to scale into, so the posting keeps its
        // time.
        if (hi <= lo) {
            continue;
        }
        const int t = QTime::fromString(posting.time, u"HH:mm:ss"_s).msecsSinceStartOfDay() / 1000;
        // Scales the whole day linearly onto the window. With admission at 14:00:00 (50400) and no
        // end that day, 08:00:00 (28800) becomes 50400 + 28800 * 35999 / 86400 = 62399, or
        // 17:19:59. Earlier times never land after later ones, though two may meet on the same
        // second. The product can pass the 32-bit range, hence qint64.
        const int squeezed = lo + int(qint64(t) * (hi - lo) / 86400);
        posting.time = QTime::fromMSecsSinceStartOfDay(squeezed * 1000).toString(u"HH:mm:ss"_s);
    }
}

// A quantity of zero or less means "draw one to suit the revenue code"; a positive one is used as
// given. The room is the one occupied on the given date, so a.periods must be filled in first.
void DemoGenerator::addCharge(Admission& a, const QString& revenue, const QDate& date,
                              double quantity) {
    const Item& item = randomItem(revenue);
    if (quantity <= 0) {
        // Codes not listed get a quantity of 1 and use up no random draw.
        quantity = revenue == u"PH"   ? m_random.between(1, 10)
                   : revenue == u"CS" ? m_random.between(1, 5)
                   : revenue == u"OX" ? m_random.between(2, 24)
                   : revenue == u"NS" ? m_random.between(1, 3)
                                      : 1;
    }
    QString location = item.location;
    // About one PH charge in eight, and one CS or NS charge in four, comes from a location other
    // than the item's own. The code is tested before chance() is called, so other codes draw
    // nothing here.
    if (revenue == u"PH" && m_random.chance(0.12)) {
        static const char* const odd[] = {"114", "93", "109", "110", "113", "103"};
        location = latin(m_random.pick(odd));
    } else if ((revenue == u"CS" || revenue == u"NS") && m_random.chance(0.25)) {
        static const char* const odd[] = {"22", "100", "30", "26", "43", "41", "31", "36"};
        location = latin(m_random.pick(odd));
    }
    // DI rows are always flagged; an NS row is flagged about one time in twenty.
    const int hemo = revenue == u"DI" || (revenue == u"NS" && m_random.chance(0.05)) ? 1 : 0;
    const QString user = revenue == u"PH"   ? u"PHARM%1"_s.arg(m_random.between(1, 3))
                         : revenue == u"LB" ? u"MEDTECH%1"_s.arg(m_random.between(1, 2))
                                            : u"NURSE%1"_s.arg(m_random.between(1, 6));
    // The amount is left unrounded here because post() rounds it. Fields not named keep their
    // defaults: an empty lgrp, and null for doctor and period.
    post({.idNum = a.idNum,
          .date = date,
          .time = randomTime(),
          .revenue = revenue,
          .item = item.id,
          .description = item.description,
          .quantity = quantity,
          .amount = item.price * quantity,
          .drcr = u"D"_s,
          .refNum = nextRef(u"CS"_s),
          .room = a.roomOn(date),
          .user = user,
          .location = location,
          .section = item.section.isEmpty() ? QVariant() : QVariant(item.section),
          .hemo = hemo});
}

// A transfer ends one period and starts the next on the same day.
void DemoGenerator::addRoomPeriods(Admission& a, const Profile& profile) {
    Random& r = m_random;
    // Classes 0 to 3 are ward, semi-private, private and suite. The ICU, index 4, is reached only
    // by a transfer below.
    const int roomClass = r.between(0, 3);
    const auto& firstRoom = r.pick(m_rooms[roomClass]);
    // Stays invalid for a patient who has not been discharged, which marks the last period as
    // running.
    const QDate end = a.discharged ? a.dcrDate : QDate();
    auto addPeriod = [&](int kind, const QString& room, double rate, const QDate& from,
                         const QString& fromTime, const QDate& to, const QString& toTime) {
        // The values follow the member order of Period. The id counter runs on across admissions,
        // so period ids do not repeat.
        a.periods.append({m_nextPeriod++, kind, room, rate, from, fromTime, to, toTime});
    };
    // A single period of kind 2 at half the rate. As there is no period of kind 1, roomOn() falls
    // back to this first period's room.
    if (profile.onlyMaintained) {
        addPeriod(2, firstRoom.first, money(firstRoom.second / 2), a.admDate, a.admTime, end,
                  a.dcrTime);
        return;
    }
    const bool full = profile.everyPart;
    // Other patients get one transfer at most: a quarter of those staying four days or longer.
    const int transfers = profile.manyPeriods ? 3
                          : full              ? 1
                                              : (a.stay >= 4 && r.chance(0.25) ? 1 : 0);
    QDate from = a.admDate;
    QString fromTime = a.admTime;
    std::pair<QString, double> room = firstRoom;
    const int lastDayIndex = a.stay; // days from admission to the end of the stay
    for (int t = 0; t <= transfers; ++t) {
        // The last period takes the end of the stay. With no transfers this is reached at once and
        // the first room covers the whole stay.
        if (t == transfers) {
            addPeriod(1, room.first, room.second, from, fromTime, end, a.dcrTime);
            break;
        }
        // Spreads the transfers evenly over the stay: 8 days with 3 transfers gives days 2, 4 and
        // 6. In a short stay the division can yield 0, and max() then moves the transfer to the
        // day after admission.
        const int offset = (lastDayIndex * (t + 1)) / (transfers + 1);
        const QDate to = a.admDate.addDays(std::max(1, offset));
        const QString toTime = randomTime(8, 20);
        // Only the first transfer goes to the ICU, and only for the two profiles that must show
        // it; later ones draw any ordinary room.
        const bool toIcu = t == 0 && (full || profile.manyPeriods);
        const auto next = toIcu ? r.pick(m_rooms[4]) : r.pick(m_rooms[r.between(0, 3)]);
        addPeriod(1, room.first, room.second, from, fromTime, to, toTime);
        if (toIcu) {
            // The ward room is kept while the patient is in the ICU.
            const QDate back =
                a.admDate.addDays(std::max(2, (lastDayIndex * (t + 2)) / (transfers + 1)));
            // Runs alongside the ICU period at half the rate, normally until the next transfer
            // point: day 4 in the 8-day, 3-transfer example. If that lies after the last day with
            // charges, the room is kept for one day only.
            addPeriod(2, room.first, money(room.second / 2), to, toTime,
                      back <= a.lastDay ? back : to.addDays(1), randomTime(8, 20));
        }
        if (profile.manyPeriods && t == 1) {
            // On the second transfer the room being left, here the ICU one, is kept for exactly
            // one more day at half its rate.
            addPeriod(2, room.first, money(room.second / 2), to, toTime, to.addDays(1), toTime);
        }
        // Must follow the periods added above, which still refer to the room being left. The next
        // period starts at the very date and time this one ended.
        room = next;
        from = to;
        fromTime = toTime;
    }
}

// Room days posted so far: closed periods up to their end, running ones up to the audit.
int DemoGenerator::postRoomDays(const Admission& a) {
    // The count goes to postOrdinaryCharges(), which takes room rows into account when it fills up
    // the admission.
    int roomRows = 0;
    for (const Period& p : a.periods) {
        const QDate stop = p.to.isValid() ? p.to : lastAudit;
        QDate d = p.from;
        // The stop day itself is not charged: a period from the 3rd to the 6th posts the 3rd, 4th
        // and 5th, and the 6th belongs to the next period. Testing at the end gives a period that
        // starts on its stop day one row all the same.
        do {
            // The reference is built from the period and the day, so period 12 on 3 May gives
            // RB12-0503. It does not use up a number from nextRef().
            post({.idNum = a.idNum,
                  .date = d,
                  .time = u"00:00:00"_s,
                  .revenue = u"RA"_s,
                  .item = p.room,
                  .description =
                      (p.kind == 1 ? u"ROOM & BOARD - "_s : u"ROOM MAINTAINED - "_s) + p.room,
                  .quantity = 1,
                  .amount = p.rate,
                  .drcr = u"D"_s,
                  .refNum = u"RB%1-%2"_s.arg(p.id).arg(d.toString(u"MMdd"_s)),
                  .room = p.room,
                  .user = u"ROOMCHG"_s,
                  .period = p.id});
            ++roomRows;
            d = d.addDays(1);
        } while (d < stop);
    }
    return roomRows;
}

void DemoGenerator::postDoctorsFees(const Admission& a, const Profile& profile) {
    Random& r = m_random;
    const bool full = profile.everyPart;
    const int doctors = full ? 2 : r.between(0, 2);
    QVector<std::pair<QStringList, double>> fees;
    for (int i = 0; i < doctors; ++i) {
        // The attending doctor's id is one character followed by a number counted from 1, so an id
        // ending in 003 selects index 2. This relies on m_doctors being in id order. The second
        // doctor is drawn from the whole list and may be the same one again.
        const QStringList& doc =
            i == 0 ? m_doctors.at(a.doctor.mid(1).toInt() - 1) : r.pick(m_doctors);
        // Fees are multiples of 500, from 3000 to 25000.
        const double fee = r.between(6, 50) * 500.0;
        fees.append({doc, fee});
        // Drawn once and kept, so that the room matches the day of the fee.
        const QDate d = randomDay(a);
        post({.idNum = a.idNum,
              .date = d,
              .time = randomTime(),
              .revenue = u"MD"_s,
              .item = doc.at(0),
              .description = u"PF - "_s + doc.at(1),
              .amount = fee,
              .drcr = u"P"_s,
              .refNum = nextRef(u"PF"_s),
              .room = a.roomOn(d),
              .user = u"BILLING1"_s,
              .location = u"90"_s,
              .doctor = doc.at(0)});
    }
    // Testing for fees first protects fees.first() below, and no chance is drawn when there are
    // none.
    if (!fees.isEmpty() && (full || r.chance(0.4))) {
        const auto& [doc, fee] = fees.first();
        // Pays half of the first fee, so 3500 brings in -1750. The row is marked P like the fee
        // itself rather than C, which is why it does not go through postCredit().
        post({.idNum = a.idNum,
              .date = a.lastDay,
              .time = randomTime(8, 21),
              .revenue = u"PF"_s,
              .item = doc.at(0),
              .description = u"PF PAYMENT - "_s + doc.at(1),
              .amount = -money(fee / 2),
              .drcr = u"P"_s,
              .refNum = nextRef(u"OR"_s),
              .room = a.roomOn(a.lastDay),
              .user = u"CASHIER1"_s,
              .location = u"80"_s,
              .doctor = doc.at(0)});
    }
}

// The insurer's deductions by kind, under both the old and the SSS codes, and for the full
// profile a payment received and a refund.
void DemoGenerator::postMedicare(const Admission& a, const Profile& profile) {
    Random& r = m_random;
    const bool full = profile.everyPart;
    const QDate billDay = a.lastDay;
    const char* const medItems[][2] = {{"4784", "MEDICARE - ROOM AND BOARD"},
                                       {"4785", "MEDICARE - DRUGS AND MEDICINES"},
                                       {"4786", "MEDICARE - X-RAY AND LABORATORY"},
                                       {"4787", "MEDICARE - OPERATING ROOM"}};
    for (const auto& m : medItems) {
        // Each kind is decided separately, so an ordinary patient may get any mix of the four or
        // none. Amounts run from 400 to 4000 in whole hundreds.
        if (full || r.chance(0.6)) {
            postCredit(a, u"MC"_s,
                       {.date = billDay,
                        .revenue = u"CA"_s,
                        .item = latin(m[0]),
                        .description = latin(m[1]),
                        .amount = -double(r.between(4, 40) * 100)});
        }
    }
    // Two draws stand in line: about three patients in ten get this group at all, and then each
    // code has an even chance. The group can therefore still come out empty.
    if (full || r.chance(0.3)) {
        const char* const ssItems[][2] = {{"SS1", "SSS MEDICARE - ROOM"},
                                          {"SS2", "SSS MEDICARE - DRUGS"},
                                          {"SS3", "SSS MEDICARE - X-RAY/LAB"},
                                          {"SS4", "SSS MEDICARE - OR"},
                                          {"S5", "SSS MEDICARE - ROOM (OLD CODE)"}};
        for (const auto& m : ssItems) {
            if (full || r.chance(0.5)) {
                postCredit(a, u"MC"_s,
                           {.date = billDay,
                            .revenue = u"SS"_s,
                            .item = latin(m[0]),
                            .description = latin(m[1]),
                            .amount = -double(r.between(2, 20) * 100)});
            }
        }
    }
    if (full) {
        // A positive debit entered by billing, so it is posted directly; postCredit() would mark
        // it C and assign a cashier.
        post({.idNum = a.idNum,
              .date = billDay,
              .time = randomTime(8, 21),
              .revenue = u"MP"_s,
              .description = u"MEDICARE PAYMENT RECEIVED"_s,
              .amount = 1200.0,
              .drcr = u"D"_s,
              .refNum = nextRef(u"MC"_s),
              .room = a.roomOn(billDay),
              .user = u"BILLING1"_s,
              .location = u"90"_s});
        postCredit(a, u"MC"_s,
                   {.date = billDay,
                    .revenue = u"MN"_s,
                    .description = u"MEDICARE REFUND"_s,
                    .amount = -350.0});
    }
}

// Company payments, discounts and the charity fund.
void DemoGenerator::postOtherCredits(const Admission& a, const Profile& profile, bool company) {
    Random& r = m_random;
    const bool full = profile.everyPart;
    const QDate billDay = a.lastDay;
    // Whole multiples of 200, from 1000 to 6000. The full profile adds a second payment that
    // differs in its lgrp of C, so that both forms occur.
    if (full || company) {
        postCredit(a, u"CP"_s,
                   {.date = billDay,
                    .revenue = u"CP"_s,
                    .description = u"COMPANY PAYMENT"_s,
                    .amount = -double(r.between(5, 30) * 200)});
        if (full) {
            postCredit(a, u"CP"_s,
                       {.date = billDay,
                        .revenue = u"CP"_s,
                        .description = u"COMPANY PAYMENT - GUARANTEE"_s,
                        .amount = -1000.0,
                        .lgrp = u"C"_s});
        }
    }
    if (full || r.chance(0.2)) {
        postCredit(a, u"DS"_s,
                   {.date = billDay,
                    .revenue = u"CD"_s,
                    .description = u"DISCOUNT"_s,
                    .amount = -500.0,
                    .lgrp = u"D"_s});
    }
    // The amount is drawn, from 487.50 to 3900.00, and does not depend on the admission's charges.
    if (full || r.chance(0.15)) {
        postCredit(a, u"DS"_s,
                   {.date = billDay,
                    .revenue = u"DS"_s,
                    .description = u"SENIOR CITIZEN DISCOUNT 20%"_s,
                    .amount = -money(r.between(5, 40) * 97.5),
                    .lgrp = u"D"_s});
    }
    // Here lgrp is explicitly null, unlike the empty string that a posting carries by default.
    if (full || r.chance(0.05)) {
        postCredit(a, u"QF"_s,
                   {.date = billDay,
                    .revenue = u"QF"_s,
                    .description = u"PCSO CHARITY FUND"_s,
                    .amount = -2500.0,
                    .lgrp = QVariant()});
    }
}

// The set-aside debits, the special rooms, the laboratory sections that rename their line, a
// drug returned to the pharmacy, a room day reversed by billing and a hemodialysis request.
void DemoGenerator::postEveryKindOfRow(Admission& a) {
    // One charge for each code, so that none depends on luck: of these, the weighted list in
    // postOrdinaryCharges() holds only OX, PC and EL.
    for (const char* code : {"SP", "MT", "DX", "OR", "OS", "RM", "DI", "US", "CT", "NE", "PA", "PN",
                             "EL", "PT", "PC", "OX", "ER"}) {
        addCharge(a, latin(code), randomDay(a));
    }
    for (const char* section : {"F", "D", "J"}) {
        // Takes the first LB item of the section and stops. A section without items posts nothing.
        for (const Item& item : m_items[u"LB"_s]) {
            if (item.section == latin(section)) {
                const QDate d = randomDay(a);
                post({.idNum = a.idNum,
                      .date = d,
                      .time = randomTime(),
                      .revenue = u"LB"_s,
                      .item = item.id,
                      .description = item.description,
                      .quantity = 1,
                      .amount = item.price,
                      .drcr = u"D"_s,
                      .refNum = nextRef(u"LB"_s),
                      .room = a.roomOn(d),
                      .user = u"MEDTECH1"_s,
                      .location = item.location,
                      .section = item.section});
                break;
            }
        }
    }
    postCorrections(a);
}

void DemoGenerator::postCorrections(const Admission& a) {
    // A fixed choice, not a draw: the catalog must hold at least three PH items.
    const Item& drug = m_items[u"PH"_s].at(2);
    const QDate d = randomDay(a);
    // The quantity stays positive and the sign sits in the amount: two units at 10.00 give -20.00.
    post({.idNum = a.idNum,
          .date = d,
          .time = randomTime(),
          .revenue = u"PH"_s,
          .item = drug.id,
          .description = u"RETURN - "_s + drug.description,
          .quantity = 2,
          .amount = -2 * drug.price,
          .drcr = u"C"_s,
          .refNum = nextRef(u"RT"_s),
          .room = a.roomOn(d),
          .user = u"PHARM1"_s,
          .location = drug.location});
    // Needs at least one period, so addRoomPeriods() must have run.
    const Period& p = a.periods.first();
    // Cancels one day of the first period at its full rate. The fixed hour of 23:00 sorts it after
    // the midnight charge it reverses.
    post({.idNum = a.idNum,
          .date = p.from,
          .time = u"23:00:00"_s,
          .revenue = u"RA"_s,
          .item = p.room,
          .description = u"ROOM & BOARD ADJUSTMENT - "_s + p.room,
          .quantity = 1,
          .amount = -p.rate,
          .drcr = u"C"_s,
          .refNum = nextRef(u"ADJ"_s),
          .room = p.room,
          .user = u"BILLING1"_s,
          .period = p.id});
    // Its time is drawn before its day, as always (see postCredit).
    const QString hemoTime = randomTime();
    // Item, price and flag are fixed so that at least one flagged NS row is certain; addCharge()
    // flags NS rows only now and then.
    post({.idNum = a.idNum,
          .date = randomDay(a),
          .time = hemoTime,
          .revenue = u"NS"_s,
          .item = u"NS0002"_s,
          .description = u"HEMODIALYSIS NURSING CARE"_s,
          .quantity = 1,
          .amount = 850.0,
          .drcr = u"D"_s,
          .refNum = nextRef(u"CS"_s),
          .room = a.roomOn(a.admDate),
          .user = u"NURSE1"_s,
          .location = u"22"_s,
          .hemo = 1});
}

// Ordinary charges make up the rest of the admission's rows; a payment closes the bill.
void DemoGenerator::postOrdinaryCharges(Admission& a, const Profile& profile, int roomRows) {
    Random& r = m_random;
    const bool full = profile.everyPart;
    const int wanted = std::max(1, m_options.transactionsPerAdmission);
    // Patients still in the hospital do not pay here, and no chance is drawn for them.
    const bool pays = a.discharged && (full || r.chance(0.6));
    const int fixedRows = int(m_pending.size()) - roomRows;
    // Room rows and fixed rows together are simply what is pending now. With 60 wanted, 14 pending
    // and a payment to come, 45 ordinary rows remain. If the pending rows already exceed the
    // target, none are added and the admission ends up larger than asked.
    const int ordinary = std::max(0, wanted - roomRows - fixedRows - (pays ? 1 : 0));
    // Repetition sets the odds: of 20 entries PH has 8 (40%), LB 4 (20%), CS and NS 2 each (10%),
    // and the others 1 each (5%).
    const char* const weighted[] = {"PH", "PH", "PH", "PH", "PH", "PH", "PH", "PH", "LB", "LB",
                                    "LB", "LB", "CS", "CS", "NS", "NS", "XR", "OX", "PC", "EL"};
    for (int i = 0; i < ordinary; ++i) {
        const QString code = latin(r.pick(weighted));
        // Every fortieth row is a return, the first at i = 39, so an admission with fewer than 40
        // ordinary rows has none.
        if (i % 40 != 39) {
            addCharge(a, code, randomDay(a));
            continue;
        }
        // Now and then a charge goes back.
        const Item& item = randomItem(code);
        const QDate d = randomDay(a);
        post({.idNum = a.idNum,
              .date = d,
              .time = randomTime(),
              .revenue = code,
              .item = item.id,
              .description = u"RETURN - "_s + item.description,
              .quantity = 1,
              .amount = -item.price,
              .drcr = u"C"_s,
              .refNum = nextRef(u"RT"_s),
              .room = a.roomOn(d),
              .user = u"PHARM2"_s,
              .location = item.location,
              .section = item.section.isEmpty() ? QVariant() : QVariant(item.section)});
    }
    if (!pays) {
        return;
    }
    double balance = 0;
    // Sums everything pending, doctors' fees included; credits and returns are negative and reduce
    // the balance.
    for (const Posting& p : m_pending) {
        balance += p.amount;
    }
    if (balance > 0) {
        // The full profile pays only half, leaving a bill with something still owed; the others
        // settle it in full.
        postCredit(a, u"OR"_s,
                   {.date = a.lastDay,
                    .revenue = u"PY"_s,
                    .description = u"PAYMENT - THANK YOU"_s,
                    .amount = -money(full ? balance / 2 : balance)});
    } else {
        // Takes the place reserved for the payment, which keeps the number of rows as planned.
        addCharge(a, u"PH"_s, randomDay(a)); // nothing to pay: one more charge
    }
}

} // namespace tavorin
