/*
 * Builds demo patients one at a time: a master row, the admission or visit rows and the ledger
 * postings that go with them. makePatient picks a profile by patient number, takes the name and
 * address from the new master row or from the profile, and then follows the inpatient or the
 * outpatient path. Both paths collect postings in m_pending, then call sortPending and postPending
 * before the patient is finished. Draws come from the shared m_random, so adding, dropping or
 * moving one changes the data drawn after it.
 */
#include "DemoParts.h"

#include <algorithm>
#include <iterator>

// The rows and profiles below name only the members they set; g++ 12 would warn of the rest.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace Qt::StringLiterals;

namespace tavorin {

using namespace demo;

namespace {

const char* const streets[] = {"RIZAL ST.",     "MABINI ST.",    "BONIFACIO AVE.", "LUNA ST.",
                               "DEL PILAR ST.", "QUEZON BLVD.",  "AGUINALDO HWY.", "BURGOS ST.",
                               "JACINTO ST.",   "MAGSAYSAY AVE."};
const char* const barangays[] = {"BRGY. SAN ISIDRO", "BRGY. SANTO NIÑO", "BRGY. POBLACION",
                                 "BRGY. SAN ROQUE",  "BRGY. MALANDAY",   "BRGY. BAGUMBAYAN",
                                 "BRGY. LAHUG",      "BRGY. CARMEN"};
// City and province share one string, which fills a single field of the master row and ends the
// address at admission.
const char* const towns[] = {"QUEZON CITY, METRO MANILA",
                             "PARAÑAQUE CITY, METRO MANILA",
                             "CEBU CITY, CEBU",
                             "DAVAO CITY, DAVAO DEL SUR",
                             "BIÑAN, LAGUNA",
                             "ANGELES CITY, PAMPANGA",
                             "ILOILO CITY, ILOILO",
                             "DASMARIÑAS, CAVITE",
                             "BACOLOD CITY, NEGROS OCCIDENTAL"};
const char* const religions[] = {"ROMAN CATHOLIC", "IGLESIA NI CRISTO", "BORN AGAIN CHRISTIAN",
                                 "ISLAM", "AGLIPAYAN"};
const char* const occupations[] = {"TEACHER", "DRIVER", "ENGINEER",  "VENDOR",  "NURSE",
                                   "FARMER",  "OFW",    "HOUSEWIFE", "STUDENT", "RETIRED"};
const char* const relations[] = {"SPOUSE",   "MOTHER", "FATHER", "SON",
                                 "DAUGHTER", "SISTER", "BROTHER"};
const char* const medicareTypes[] = {"SM", "SS", "GM", "GD", "OM", "OD"};

// Half the numbers are mobile, half landline, as in 0917-123-4567 and (02) 8123-4567. The lower
// bounds of 100 and 1000 keep the groups at three and four digits without padding.
QString phone(Random& r) {
    return r.chance(0.5) ? u"0917-%1-%2"_s.arg(r.between(100, 999)).arg(r.between(1000, 9999))
                         : u"(02) 8%1-%2"_s.arg(r.between(100, 999)).arg(r.between(1000, 9999));
}

// Capitalizes the first letter after any character that is not a letter, so DELA CRUZ becomes Dela
// Cruz and O'BRIEN becomes O'Brien.
QString properCase(const QString& upper) {
    QString out = upper.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (start && c.isLetter()) {
            c = c.toUpper();
        }
        start = !c.isLetter();
    }
    return out;
}

} // namespace

// Patient numbers start at 1, so number 1 reads fixed[0] and number 8 the last fixed profile; 9
// and above, like 0 and below, get the drawn one. Inserting a profile renumbers the patients after
// it. The returned reference stays valid because both profiles are static.
const DemoGenerator::Profile& DemoGenerator::profileOf(int index) {
    // The first patients, each showing a case the statements tell apart.
    static const Profile fixed[] = {
        // H000001: a discharged inpatient with every kind of charge, credit and fee, admitted
        // from an outpatient visit: the demo's sample admission
        {.everyPart = true, .withVisit = true},
        // still admitted, SERVICE, with several nurses' discharge notices
        {.admitted = true, .service = true, .severalNotices = true},
        // still admitted, without Medicare, on plan N
        {.admitted = true, .noMedicare = true, .plan = "N"},
        // an outpatient visit
        {.outpatient = true},
        // a walk-in outpatient
        {.outpatient = true, .walkIn = true},
        // no master record, billed to a company
        {.noMasterRecord = true,
         .name = "SALVADOR, NIÑO P.",
         .address = "BIÑAN, LAGUNA",
         .company = true},
        // moved through several rooms
        {.manyPeriods = true},
        // kept a room while in the ICU and never had a regular period
        {.onlyMaintained = true},
    };
    // The drawn flag tells makePatient and makeInpatient to decide by chance what a fixed profile
    // decides by its members.
    static const Profile drawn{.drawn = true};
    return index >= 1 && index <= int(std::size(fixed)) ? fixed[index - 1] : drawn;
}

// The inpatient path posts its own rows inside makeInpatient and returns early; the outpatient
// path leaves its rows in m_pending, and they are sorted and posted at the end here.
void DemoGenerator::makePatient(int index) {
    const Profile& profile = profileOf(index);
    const QString hospitalNumber = u"H%1"_s.arg(index, 6, 10, QChar(u'0'));
    // Patients 3, 8, 13 and so on get a master name in proper case with stray blanks, while the
    // admission name built below stays in upper case.
    const bool mixedCase = index % 5 == 3;
    // The name and address at admission, as the admitting clerk wrote them.
    QString name;
    QString address;
    // Such a patient still gets a hospital number on the admission, but no master row carries it,
    // so the profile must supply both name and address.
    if (profile.noMasterRecord) {
        name = latin(profile.name);
        address = latin(profile.address);
    } else {
        makeMaster(index, hospitalNumber, mixedCase);
        // makeMaster has just appended this row, so last() is this patient's. The positions read
        // below, 1 to 6, follow the order of the list in makeMaster and must change with it.
        const QVariantList& m = m_master.rows.last();
        // Trimming and upper-casing undo the mixed case: "Cruz ", "Juan" and " Santos" give CRUZ,
        // JUAN S. The middle name has to be trimmed before left(1), or its initial would be a
        // blank.
        name = u"%1, %2 %3."_s.arg(m.at(1).toString().trimmed().toUpper(),
                                   m.at(2).toString().trimmed().toUpper(),
                                   m.at(3).toString().trimmed().toUpper().left(1));
        address = u"%1, %2, %3"_s.arg(m.at(4).toString(), m.at(5).toString(), m.at(6).toString());
    }

    // A fixed profile makes no draw here, since the chance is evaluated for drawn patients alone.
    const bool outpatient = profile.drawn ? m_random.chance(0.2) : profile.outpatient;
    if (!outpatient) {
        makeInpatient(index, profile, hospitalNumber, name, address);
        return;
    }
    const bool walkIn = profile.drawn ? m_random.chance(0.5) : profile.walkIn;
    // The number's form tells the kinds apart: patient 5 as a walk-in is T000005, patient 4 as an
    // ordinary outpatient is 000004B, and planStay numbers inpatients A000001 and so on.
    const QString idNum =
        walkIn ? u"T%1"_s.arg(index, 6, 10, QChar(u'0')) : u"%1B"_s.arg(index, 6, 10, QChar(u'0'));
    // The visit gets a fifth of the rows asked for an admission, but at least 4: 60 gives 12,
    // while 10 would give 2 and is raised to 4.
    makeOutpatientVisit(idNum, hospitalNumber, name, address,
                        lastAudit.addDays(-m_random.between(0, 30)),
                        std::max(4, m_options.transactionsPerAdmission / 5));
    sortPending();
    postPending();
}

// Draws the person first and derives the related fields from it, so that spouse, contact, relation
// and civil status agree for a married patient, and the father shares the patient's last name.
void DemoGenerator::makeMaster(int index, const QString& hospitalNumber, bool mixedCase) {
    const bool female = m_random.chance(0.5);
    QString last = latin(m_random.pick(lastNames));
    QString first = latin(female ? m_random.pick(femaleNames) : m_random.pick(maleNames));
    QString middle = latin(m_random.pick(lastNames));
    if (mixedCase) {
        // As typed at a registration desk: proper case and a stray blank.
        last = properCase(last) + u' ';
        first = properCase(first);
        middle = u' ' + properCase(middle);
    }
    const int year = m_random.between(1940, 2020);
    // Days stop at 28 so that each one exists in every month, February included. Day and month are
    // padded to two digits, as in 03/07/1975.
    QVariant birth = u"%1/%2/%3"_s.arg(m_random.between(1, 12), 2, 10, QChar(u'0'))
                         .arg(m_random.between(1, 28), 2, 10, QChar(u'0'))
                         .arg(year);
    // Patients 4, 13, 22 have no birth date and 7, 16, 25 have 01/01/1900. The date is replaced
    // after it was drawn, so the number of draws stays the same, and the senior flag below still
    // follows the drawn year.
    if (index % 9 == 4) {
        birth = QVariant();
    } else if (index % 9 == 7) {
        birth = u"01/01/1900"_s;
    }
    // Patients born in 1995 or later are never married, and for them the chance is not drawn at
    // all.
    const bool married = year < 1995 && m_random.chance(0.7);
    const QString spouse =
        married
            ? u"%1 %2"_s.arg(latin(female ? m_random.pick(maleNames) : m_random.pick(femaleNames)),
                             latin(m_random.pick(lastNames)))
            : QString();
    const QString town = latin(m_random.pick(towns));
    const QString house =
        u"%1 %2"_s.arg(m_random.between(1, 999)).arg(latin(m_random.pick(streets)));
    // An unmarried patient's contact shares the patient's last name, trimmed and upper-cased
    // because mixed case has added a blank to it.
    const QString contact =
        married ? spouse
                : u"%1 %2"_s.arg(latin(m_random.pick(femaleNames)), last.trimmed().toUpper());
    const bool employed = m_random.chance(0.5);
    const QString employer = employed ? latin(m_random.pick(companies)) : QString();
    // Turns an empty string into an invalid QVariant, so that a missing value is not stored as
    // empty text.
    auto orNull = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    // The values go by position, in the order in which sp_Pars_SearchTbMaster lists its columns. A
    // value that does not apply still needs its QVariant() in place, or the rest would shift by
    // one.
    m_master.rows.append({
        hospitalNumber,
        last,
        first,
        middle,
        house,
        latin(m_random.pick(barangays)),
        town,
        female ? u"F"_s : u"M"_s,
        phone(m_random),
        year <= 1966 ? 1 : 0,
        u"FILIPINO"_s,
        latin(m_random.pick(religions)),
        orNull(spouse),
        orNull(employer),
        employed ? QVariant(u"MAKATI CITY, METRO MANILA"_s) : QVariant(),
        employed ? QVariant(phone(m_random)) : QVariant(),
        contact,
        u"%1, %2"_s.arg(house, town),
        phone(m_random),
        married ? u"SPOUSE"_s : latin(m_random.pick(relations)),
        u"HON. %1 %2"_s.arg(latin(m_random.pick(maleNames)), latin(m_random.pick(lastNames))),
        married ? QVariant(u"%1, %2"_s.arg(house, town)) : QVariant(),
        married ? QVariant(phone(m_random)) : QVariant(),
        u"%1 %2"_s.arg(latin(m_random.pick(maleNames)), last.trimmed().toUpper()),
        orNull(m_random.chance(0.7) ? town : QString()),
        QVariant(),
        u"%1 %2"_s.arg(latin(m_random.pick(femaleNames)), latin(m_random.pick(lastNames))),
        orNull(m_random.chance(0.7) ? town : QString()),
        QVariant(),
        m_random.chance(0.6) ? QVariant(u"%1-%2-%3"_s.arg(m_random.between(10, 99))
                                            .arg(m_random.between(1000000, 9999999))
                                            .arg(m_random.between(0, 9)))
                             : QVariant(),
        married ? u"MARRIED"_s : u"SINGLE"_s,
        index % 4 == 2 ? u"E"_s : u"A"_s,
        birth,
        latin(m_random.pick(occupations)),
    });
}

// Fixes the admission's number, length and dates before anything is charged, because the room
// periods and postings are laid out from them.
DemoGenerator::Admission DemoGenerator::planStay(int index, const Profile& profile,
                                                 const QString& hospitalNumber, bool admitted) {
    Random& r = m_random;
    const int wanted = std::max(1, m_options.transactionsPerAdmission);
    Admission a;
    a.idNum = u"A%1"_s.arg(index, 6, 10, QChar(u'0'));
    a.hospitalNumber = hospitalNumber;
    a.admitted = admitted;
    a.discharged = !admitted;
    // The stay grows with the ledger: 60 rows give 5 days, moved by the draw to between 4 and 7.
    // The floor is 8 when several room periods have to fit in.
    a.stay = std::clamp(wanted / 12 + r.between(-1, 2), profile.manyPeriods ? 8 : 2, 150);
    if (admitted) {
        // Counted so that yesterday's audit day is the last full day: a stay of 5 starts 4 days
        // before lastAudit and ends 1 day before it. The floor of 2 keeps lastDay from falling
        // before admDate.
        a.admDate = lastAudit.addDays(-a.stay + 1);
        a.lastDay = lastAudit.addDays(-1);
    } else {
        a.dcrDate = lastAudit.addDays(-r.between(0, 20));
        a.dcrTime = randomTime(9, 18);
        a.admDate = a.dcrDate.addDays(-a.stay);
        a.lastDay = a.dcrDate;
    }
    a.admTime = randomTime(0, 23);
    return a;
}

// The admission is filled step by step: the dates come first, then the rooms, whose posted row
// count goes to postOrdinaryCharges, and Medicare and company are settled before the credits that
// depend on them. The patient and period rows are written last, from the finished admission.
void DemoGenerator::makeInpatient(int index, const Profile& profile, const QString& hospitalNumber,
                                  const QString& name, const QString& address) {
    Random& r = m_random;
    const bool full = profile.everyPart;
    const bool admitted = profile.drawn ? r.chance(0.15) : profile.admitted;
    const bool withVisit = profile.drawn ? r.chance(0.15) : profile.withVisit;
    Admission a = planStay(index, profile, hospitalNumber, admitted);
    a.withVisit = withVisit;
    addRoomPeriods(a, profile);
    const int roomRows = postRoomDays(a);

    a.doctor = r.pick(m_doctors).at(0);
    // Fixed profiles pin just what they set. A fixed patient without noMedicare can still turn out
    // to have none, except the full one, which takes SM without a draw.
    a.medicare = full                                   ? QVariant(u"SM"_s)
                 : profile.noMedicare || r.chance(0.35) ? QVariant()
                                                        : QVariant(latin(r.pick(medicareTypes)));
    a.plan = profile.plan    ? QVariant(latin(profile.plan))
             : r.chance(0.1) ? QVariant()
                             : QVariant(u"S"_s);
    a.company = profile.company || (!full && r.chance(0.15)) ? QVariant(latin(r.pick(companies)))
                                                             : QVariant();

    if (full || r.chance(0.7)) {
        // Credits carry negative amounts, so that a plain sum of the ledger gives the balance. The
        // deposit is a multiple of 5000.
        postCredit(a, u"OR"_s,
                   {.date = a.admDate,
                    .revenue = u"PP"_s,
                    .description = u"DEPOSIT"_s,
                    .amount = -double(r.between(1, 4) * 5000)});
    }
    postDoctorsFees(a, profile);
    if (a.medicare.isValid()) {
        postMedicare(a, profile);
    }
    postOtherCredits(a, profile, a.company.isValid());
    if (full) {
        postEveryKindOfRow(a);
    }
    postOrdinaryCharges(a, profile, roomRows);
    keepWithinStay(m_pending, a.idNum, a.admDate, a.admTime, a.dcrDate, a.dcrTime);
    sortPending();

    // The outpatient visit that led to the admission comes first in the ledger, in the order
    // it was posted.
    if (withVisit) {
        // The admission's rows are set aside because makeOutpatientVisit totals everything in
        // m_pending for its payment; left there, they would be paid off with the visit. They
        // return once the visit is posted.
        QVector<Posting> admissionRows;
        admissionRows.swap(m_pending);
        makeOutpatientVisit(a.visit(), hospitalNumber, name, address, a.admDate.addDays(-1),
                            std::max(4, m_options.transactionsPerAdmission / 10));
        postPending();
        m_pending.swap(admissionRows);
    }
    postPending();
    addPatientRecords(profile, a, name, address);
}

void DemoGenerator::addPatientRecords(const Profile& profile, const Admission& a,
                                      const QString& name, const QString& address) {
    Random& r = m_random;
    const bool full = profile.everyPart;
    // The period the patient is in now decides the room of the admission.
    QString currentRoom;
    double currentRate = 0;
    // The last period of kind 1 wins; another kind counts just while no room is known. Kinds 2, 1,
    // 2 in rooms 201, 305, 201 give 305, and a patient with kind 2 alone gets the first such room.
    for (const Period& p : a.periods) {
        if (p.kind == 1 || currentRoom.isEmpty()) {
            currentRoom = p.room;
            currentRate = p.rate;
        }
    }
    // A discharged patient carries the discharge date and time, one still admitted carries
    // midnight of lastAudit instead, and the values that do not apply stay invalid. The 1 marks an
    // inpatient; makeOutpatientVisit writes 2.
    m_patient.rows.append(
        {a.idNum, a.hospitalNumber, 1, name, address, a.company, isoDate(a.admDate), a.admTime,
         a.discharged ? QVariant(isoDate(a.dcrDate)) : QVariant(),
         a.discharged ? QVariant(a.dcrTime) : QVariant(), currentRoom, currentRate,
         profile.service || r.chance(0.2) ? u"S"_s : u"P"_s, a.medicare, a.plan,
         a.withVisit ? QVariant(a.visit()) : QVariant(),
         a.admitted ? QVariant(isoDate(lastAudit) + u" 00:00:00"_s) : QVariant(), a.doctor});
    // A period without an end date is still open, and its end date and time are both left invalid.
    for (const Period& p : a.periods) {
        m_periods.rows.append({p.id, a.idNum, p.kind, p.room, p.rate, isoDate(p.from), p.fromTime,
                               p.to.isValid() ? QVariant(isoDate(p.to)) : QVariant(),
                               p.to.isValid() ? QVariant(p.toTime) : QVariant()});
    }

    // Nurses' discharge notices: the first one counts.
    if (profile.severalNotices) {
        m_notices.rows.append({a.idNum, u"2026-12-21 10:00:00"_s, u"NURSE3"_s, u"70"_s});
        m_notices.rows.append({a.idNum, u"2026-12-22 15:30:00"_s, u"NURSE4"_s, u"70"_s});
    } else if (a.discharged && (full || r.chance(0.5))) {
        m_notices.rows.append({a.idNum, isoDate(a.dcrDate) + u' ' + a.dcrTime,
                               u"NURSE%1"_s.arg(r.between(1, 6)), u"70"_s});
    }

    if (full) {
        m_special.rows.append({a.idNum, 1, 1500.0, u"Endorsed by the MSS head"_s});
    } else if (r.chance(0.2)) {
        const bool special = r.chance(0.5);
        // An arrangement that is not special has no value; a special one has 0.5 or a multiple of
        // 250. The remark may be a single blank rather than missing.
        m_special.rows.append(
            {a.idNum, special ? 1 : 0,
             special ? QVariant(r.chance(0.3) ? 0.5 : r.between(1, 20) * 250.0) : QVariant(),
             r.chance(0.5) ? QVariant(u"Indigent patient"_s) : QVariant(u" "_s)});
    }
}

// Adds the visit's patient row and leaves its postings in m_pending for the caller to post.
// m_pending must be empty on entry, since the payment covers all it holds.
void DemoGenerator::makeOutpatientVisit(const QString& idNum, const QString& hospitalNumber,
                                        const QString& name, const QString& address,
                                        const QDate& date, int rows) {
    // The two hour ranges do not overlap, so the visit ends after it starts.
    const QString time = randomTime(7, 20);
    const QString endTime = randomTime(21, 23);
    m_patient.rows.append({idNum, hospitalNumber, 2, name, address, QVariant(), isoDate(date), time,
                           isoDate(date), endTime, QVariant(), QVariant(), u"P"_s, QVariant(),
                           u"S"_s, QVariant(), QVariant(), m_random.pick(m_doctors).at(0)});
    Admission a;
    a.idNum = idNum;
    a.hospitalNumber = hospitalNumber;
    addCharge(a, u"ER"_s, date, 1);
    // LB and PH stand twice in the list to be drawn twice as often as the others.
    const char* const codes[] = {"LB", "LB", "XR", "PH", "PH", "CS", "EL", "US"};
    // Leaves room for the ER charge before the loop and the payment after it: 12 rows mean 10
    // turns here.
    for (int i = 1; i < rows - 1; ++i) {
        addCharge(a, latin(m_random.pick(codes)), date);
    }
    double total = 0;
    for (const Posting& p : m_pending) {
        total += p.amount;
    }
    if (rows > 1) {
        // The payment is the negated total of the charges, which brings the visit's balance to
        // zero.
        post({.idNum = idNum,
              .date = date,
              .time = u"23:00:00"_s,
              .revenue = u"PY"_s,
              .description = u"PAYMENT - THANK YOU"_s,
              .amount = -money(total),
              .drcr = u"C"_s,
              .refNum = nextRef(u"OR"_s),
              .user = u"CASHIER1"_s,
              .location = u"80"_s});
    }
    // Runs after the payment is added, so that this row is covered too.
    keepWithinStay(m_pending, idNum, date, time, date, endTime);
}

} // namespace tavorin
