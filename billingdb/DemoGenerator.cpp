/*
 * Builds a whole demo hospital in memory from a size and a seed: generate() makes the catalogs,
 * then one patient after another, and returns the rows table by table. A patient's ledger entries
 * gather in m_pending, where room days, fees, credits and ordinary charges are added in turn; they
 * are then squeezed into the stay, sorted and moved to m_transactions. The choices come from one
 * random stream, m_random, and the reference and period numbers from running counters, so the
 * order of the draws is part of the result: a draw added, dropped or moved changes the patients
 * that follow.
 */
#include "DemoGenerator.h"

#include "Schema.h"

#include <QTime>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>

// The rows and profiles below name only the members they set; g++ 12 would warn of the rest.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tavorin {

namespace {

// Reads the column names from the schema's own definition, so that the list follows the table's
// order. Both database and table must match; when nothing does, the list is empty and no error is
// raised.
QStringList columnsOf(const QString& database, const QString& table) {
    for (const SchemaTable& t : billingTables()) {
        if (t.database == database && t.name == table) {
            QStringList names;
            names.reserve(t.columns.size());
            for (const ColumnDefinition& c : t.columns) {
                names.append(c.name);
            }
            return names;
        }
    }
    return {};
}

// The last night audit of the demo hospital: admitted patients have their room days posted
// up to the day before it; the automatic charging posts the rest.
const QDate lastAudit(2026, 12, 20);

// The names are drawn from these lists, so adding or removing an entry changes the hospital a seed
// gives. Several hold an Ñ, which is two bytes in UTF-8; decode with latin() before cutting or
// changing case.
const char* const lastNames[] = {
    "DELA CRUZ",  "SANTOS",   "REYES",    "GARCIA",   "MENDOZA",   "TORRES",   "BAUTISTA",
    "VILLANUEVA", "RAMOS",    "AQUINO",   "CASTILLO", "FERNANDEZ", "GONZALES", "LOPEZ",
    "NAVARRO",    "PEÑA",     "MUÑOZ",    "IBAÑEZ",   "CASTAÑEDA", "OCAMPO",   "MACARAEG",
    "DIMAGIBA",   "PASCUAL",  "SALVADOR", "SORIANO",  "DE LEON",   "AGUILAR",  "MERCADO",
    "DUMLAO",     "MAGBANUA", "PATIÑO",   "LACSON",   "TOLENTINO", "ESGUERRA", "CABRERA"};
const char* const maleNames[] = {"JUAN",    "JOSE",     "PEDRO",    "RICARDO", "ROMEO",
                                 "ANTONIO", "EDUARDO",  "SANTIAGO", "ERNESTO", "ROGELIO",
                                 "DANILO",  "FERNANDO", "MARIO",    "RENATO",  "NOEL"};
const char* const femaleNames[] = {"MARIA",    "ANA",      "ROSARIO", "LUZVIMINDA", "CORAZON",
                                   "TERESITA", "MILAGROS", "NIÑA",    "REMEDIOS",   "ESPERANZA",
                                   "JOCELYN",  "MARICEL",  "ROWENA",  "LIEZL",      "CRISTINA"};
const char* const streets[] = {"RIZAL ST.",     "MABINI ST.",    "BONIFACIO AVE.", "LUNA ST.",
                               "DEL PILAR ST.", "QUEZON BLVD.",  "AGUINALDO HWY.", "BURGOS ST.",
                               "JACINTO ST.",   "MAGSAYSAY AVE."};
const char* const barangays[] = {"BRGY. SAN ISIDRO", "BRGY. SANTO NIÑO", "BRGY. POBLACION",
                                 "BRGY. SAN ROQUE",  "BRGY. MALANDAY",   "BRGY. BAGUMBAYAN",
                                 "BRGY. LAHUG",      "BRGY. CARMEN"};
const char* const towns[] = {"QUEZON CITY, METRO MANILA",
                             "PARAÑAQUE CITY, METRO MANILA",
                             "CEBU CITY, CEBU",
                             "DAVAO CITY, DAVAO DEL SUR",
                             "BIÑAN, LAGUNA",
                             "ANGELES CITY, PAMPANGA",
                             "ILOILO CITY, ILOILO",
                             "DASMARIÑAS, CAVITE",
                             "BACOLOD CITY, NEGROS OCCIDENTAL"};
const char* const companies[] = {
    "SAN MIGUEL CORPORATION", "PLDT INC.",          "MERALCO", "AYALA LAND INC.",
    "JOLLIBEE FOODS CORP.",   "MAXICARE HEALTHCARE"};
const char* const religions[] = {"ROMAN CATHOLIC", "IGLESIA NI CRISTO", "BORN AGAIN CHRISTIAN",
                                 "ISLAM", "AGLIPAYAN"};
const char* const occupations[] = {"TEACHER", "DRIVER", "ENGINEER",  "VENDOR",  "NURSE",
                                   "FARMER",  "OFW",    "HOUSEWIFE", "STUDENT", "RETIRED"};
const char* const relations[] = {"SPOUSE",   "MOTHER", "FATHER", "SON",
                                 "DAUGHTER", "SISTER", "BROTHER"};
const char* const medicareTypes[] = {"SM", "SS", "GM", "GD", "OM", "OD"};

// Decodes UTF-8, whatever the name suggests: reading the bytes as Latin-1 would turn the Ñ of PEÑA
// into two wrong characters.
QString latin(const char* s) {
    return QString::fromUtf8(s);
}

double money(double x) {
    return std::round(x * 100.0) / 100.0;
}

// An invalid date gives an empty string, not a null, so callers with an optional date test it
// first and pass a null QVariant themselves.
QString isoDate(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Both branches draw two numbers after the choice, so a phone number takes the same three draws
// from the stream whichever form it gets.
QString phone(Random& r) {
    return r.chance(0.5)
               ? QStringLiteral("0917-%1-%2").arg(r.between(100, 999)).arg(r.between(1000, 9999))
               : QStringLiteral("(02) 8%1-%2").arg(r.between(100, 999)).arg(r.between(1000, 9999));
}

// A letter is raised when it starts the text or follows a non-letter, so DELA CRUZ becomes Dela
// Cruz and a hyphen starts a new word as a blank does. QString's case conversion handles Ñ too.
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

// What the steps of one inpatient share. planStay() sets the numbers and dates, addRoomPeriods()
// the periods, and makeInpatient() the doctor, Medicare, plan and company; the posting methods
// then read it. An outpatient visit uses one with nothing but its two numbers set.
struct DemoGenerator::Admission {
    QString idNum;
    QString hospitalNumber;
    bool admitted = false; // still in the hospital
    bool withVisit = false;
    int stay = 0; // days
    QDate admDate;
    QString admTime;
    QDate dcrDate; // invalid while admitted
    QString dcrTime;
    // The discharge day, or for a patient still admitted the day before the last audit. Random
    // charge days run from admDate to this day, so it must not lie before admDate.
    QDate lastDay; // last day of the stay that has charges
    // planStay() sets this to the opposite of admitted; the two must agree, because some steps
    // test one and some the other.
    bool discharged = true;
    QVector<Period> periods;
    QString doctor; // the attending doctor's id
    // A null means the patient has none. Whether medicare is set decides if postMedicare() runs,
    // and whether company is set decides if a company payment is posted.
    QVariant medicare, plan, company;

    // Looks for the regular period (kind 1) that covers the day, both ends included. On a transfer
    // day two periods match and the earlier wins: with a ward until the 12th and the ICU from the
    // 12th, the 12th gives the ward. A day outside all regular periods falls back on the first
    // period's room, which serves a patient with maintained periods alone; without periods, as in
    // an outpatient visit, the room is null.
    QVariant roomOn(const QDate& d) const {
        for (const Period& p : periods) {
            if (p.kind == 1 && p.from <= d && (!p.to.isValid() || d <= p.to)) {
                return p.room;
            }
        }
        return periods.isEmpty() ? QVariant() : QVariant(periods.first().room);
    }
    // The outpatient visit that led to the admission.
    QString visit() const { return QStringLiteral("%1B").arg(idNum.mid(1)); }
};

// Which case a patient shows. With drawn set, the choices of outpatient, walk-in, still admitted
// and preceding visit come from the random stream and the flags for them are ignored; otherwise
// the flags decide and nothing is drawn for them.
struct DemoGenerator::Profile {
    bool drawn = false; // a patient after the fixed ones: what the others are given is drawn
    bool outpatient = false;
    bool walkIn = false; // an outpatient number of the T kind
    bool noMasterRecord = false;
    const char* name = nullptr; // as the admitting clerk wrote them, without a master record
    const char* address = nullptr;
    // Tested before the chance in the conditions that use it, so this patient gets the row without
    // a draw being made.
    bool everyPart = false; // every kind of charge, credit and fee
    bool admitted = false;
    bool withVisit = false;
    bool manyPeriods = false;
    bool onlyMaintained = false;
    bool noMedicare = false;
    const char* plan = nullptr; // nullptr: drawn
    bool company = false;       // billed to a company
    bool service = false;       // classified SERVICE
    bool severalNotices = false;
};

// Indexes start at 1: the eight fixed profiles answer for patients 1 to 8 and the shared drawn
// profile for the others. The order is fixed by the sample admission, A000001, which must be the
// patient with every kind of row. A hospital of fewer than eight patients lacks the later cases.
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
    static const Profile drawn{.drawn = true};
    return index >= 1 && index <= int(std::size(fixed)) ? fixed[index - 1] : drawn;
}

// Prepares each table as database, name, columns and an empty row list. Rows are appended later as
// bare value lists, matched to the columns by position, so a column added or moved here needs the
// same change where its rows are built.
DemoGenerator::DemoGenerator(const GeneratorOptions& options)
    : m_options(options), m_random(options.seed) {
    m_itemRows = {"Build_file",
                  "tbItem",
                  {"RevenueID", "ItemID", "ItemDesc", "Price", "SectionID", "LocationID"},
                  {}};
    m_doctorRows = {"Build_file", "tbDoctor", {"DoctorID", "DoctorName", "Specialty"}, {}};
    m_roomRows = {"Build_file", "tbRoom", {"RoomID", "RoomClass", "RoomRate", "LocationID"}, {}};
    m_packageRows = {
        "Build_file", "tbExecPackageCode", {"PackageID", "ItemID", "Description", "amount"}, {}};
    // A master row fills every column of the table, in the table's own order.
    m_master = {"Billing", "tbMaster", columnsOf("Billing", "tbMaster"), {}};
    // Rows come from two places, makeOutpatientVisit() and addPatientRecords(); both must supply
    // these 18 values in this order.
    m_patient = {"Billing",
                 "tbPatient",
                 {"IdNum", "HospNum", "AdmissionKind", "PatientName", "Address", "Company",
                  "AdmDate", "AdmTime", "DcrDate", "DcrTime", "RoomID", "RoomRate", "PatientType",
                  "MedicareType", "HospPlan", "OPDIdnum", "ChargeCutoff", "AttendingDoctorID"},
                 {}};
    // postPending() is where the rows of this table are built, from the fields of a Posting in the
    // same order.
    m_transactions = {"Billing",
                      "tbTransactions",
                      {"IdNum", "TransDate", "TransTime", "RevenueID", "ItemID", "ItemDesc",
                       "Quantity", "Amount", "DrCr", "RefNum", "RoomID", "UserID", "LocationID",
                       "SectionID", "hemorequest", "Lgrp", "DoctorID", "PeriodID"},
                      {}};
    m_periods = {
        "Billing",
        "tbRoomPeriod",
        {"PeriodID", "IdNum", "PeriodKind", "RoomID", "Rate", "FDate", "FTime", "TDate", "TTime"},
        {}};
    m_special = {"Billing", "tbMSSSpecialArrangement", {"IdNum", "isspecial", "nc", "remarks"}, {}};
    m_notices = {
        "Station", "tbNurseDischargeNotice", {"IdNum", "NoticeDate", "NurseName", "StationID"}, {}};
}

// Meant for one call per generator: rows and counters live in members, so a second call would
// append the items, doctors, rooms and patients once more. The catalogs must come first, because
// each patient picks doctors, rooms and items from them.
QVector<TableRows> DemoGenerator::generate() {
    makeCatalogs();
    for (int i = 1; i <= std::max(0, m_options.patients); ++i) {
        makePatient(i);
    }
    // Catalogs come before the patients' tables and the ledger is last, so rows that are referred
    // to precede those that refer to them.
    return {m_itemRows, m_doctorRows, m_roomRows, m_packageRows, m_master,
            m_patient,  m_periods,    m_special,  m_notices,     m_transactions};
}

// Of these steps the doctors alone use the random stream; the order of the others does not affect
// what a seed gives.
void DemoGenerator::makeCatalogs() {
    makeItems();
    makeDoctors();
    makeRooms();
    makePackages();
}

void DemoGenerator::makeItems() {
    struct ItemSpec {
        const char* revenue;
        const char* id;
        const char* description;
        double price;
        const char* section;
        const char* location;
    };
    // postEveryKindOfRow() takes the third PH item, PH0003, by its position, and the first
    // laboratory item of sections F, D and J, so reordering these lines changes the sample
    // admission as well as the random charges.
    static const ItemSpec items[] = {
        {"PH", "PH0001", "PARACETAMOL 500MG TAB", 5.50, "", "10"},
        {"PH", "PH0002", "AMOXICILLIN 500MG CAP", 12.75, "", "10"},
        {"PH", "PH0003", "CEFUROXIME 750MG VIAL", 450.00, "", "10"},
        {"PH", "PH0004", "D5LR 1 LITER", 185.00, "", "10"},
        {"PH", "PH0005", "OMEPRAZOLE 40MG VIAL", 520.00, "", "10"},
        {"PH", "PH0006", "SALBUTAMOL NEBULE", 45.00, "", "10"},
        {"PH", "PH0007", "INSULIN REGULAR 10ML", 780.00, "", "10"},
        {"PH", "PH0008", "METFORMIN 500MG TAB", 4.25, "", "10"},
        {"PH", "PH0009", "LOSARTAN 50MG TAB", 18.00, "", "10"},
        {"PH", "PH0010", "KETOROLAC 30MG AMPULE", 95.00, "", "10"},
        {"PC", "PC0001", "ADULT DIAPER", 38.00, "", "10"},
        {"PC", "PC0002", "NGT FR 16", 85.00, "", "10"},
        {"LB", "LB0001", "COMPLETE BLOOD COUNT", 350.00, "H", "50"},
        {"LB", "LB0002", "URINALYSIS", 150.00, "U", "50"},
        {"LB", "LB0003", "FASTING BLOOD SUGAR", 180.00, "C", "50"},
        {"LB", "LB0004", "LIPID PROFILE", 950.00, "C", "50"},
        {"LB", "LB0005", "CREATININE", 250.00, "C", "50"},
        {"LB", "LB0006", "BLOOD TYPING", 200.00, "J", "50"},
        {"LB", "LB0007", "CROSSMATCHING", 450.00, "J", "50"},
        {"LB", "LB0008", "CULTURE AND SENSITIVITY", 1200.00, "D", "50"},
        {"LB", "LB0009", "GRAM STAIN", 300.00, "D", "50"},
        {"LB", "LB0010", "HISTOPATHOLOGY", 2500.00, "F", "50"},
        {"XR", "XR0001", "CHEST PA", 450.00, "", "60"},
        {"XR", "XR0002", "SKULL APL", 650.00, "", "60"},
        {"US", "US0001", "WHOLE ABDOMEN ULTRASOUND", 2200.00, "", "109"},
        {"CT", "CT0001", "CRANIAL CT SCAN PLAIN", 5500.00, "", "110"},
        {"CS", "CS0001", "IV SET", 120.00, "", "20"},
        {"CS", "CS0002", "SYRINGE 10CC", 15.00, "", "20"},
        {"CS", "CS0003", "STERILE GLOVES", 25.00, "", "20"},
        {"NS", "NS0001", "NEBULIZATION", 150.00, "", "70"},
        {"NS", "NS0002", "BLOOD TRANSFUSION SERVICE", 500.00, "", "70"},
        {"OR", "OR0001", "OR FEE - MAJOR", 8500.00, "", "100"},
        {"OR", "OR0002", "OR FEE - MINOR", 3500.00, "", "100"},
        {"OS", "OS0001", "SUTURE VICRYL 2-0", 650.00, "", "100"},
        {"RM", "RM0001", "RECOVERY ROOM FEE", 1500.00, "", "100"},
        {"DI", "DI0001", "HEMODIALYSIS SESSION", 3800.00, "", "41"},
        {"ER", "ER0001", "EMERGENCY ROOM FEE", 500.00, "", "95"},
        {"OX", "OX0001", "OXYGEN PER HOUR", 60.00, "", "70"},
        {"EL", "EL0001", "ECG 12 LEADS", 450.00, "", "60"},
        {"PT", "PT0001", "PHYSICAL THERAPY SESSION", 600.00, "", "60"},
        {"NE", "NE0001", "EEG", 2800.00, "", "60"},
        {"PA", "PA0001", "SPIROMETRY", 1500.00, "", "113"},
        {"PN", "PN0001", "CHEST PHYSIOTHERAPY", 400.00, "", "113"},
        {"SP", "SP0001", "BEDSIDE PROCEDURE", 1200.00, "", "70"},
        {"MT", "MT0001", "MEDICAL TEAM FEE", 2000.00, "", "70"},
        {"DX", "DX0001", "EXECUTIVE CHECK-UP PACKAGE", 4500.00, "", "50"},
    };
    for (const ItemSpec& s : items) {
        Item item{latin(s.revenue), latin(s.id),      latin(s.description),
                  s.price,          latin(s.section), latin(s.location)};
        // Filed under the revenue code for drawing, and below as a row for the table; an empty
        // section becomes a null in the row but stays an empty string in the Item.
        m_items[item.revenue].append(item);
        m_itemRows.rows.append({item.revenue, item.id, item.description, item.price,
                                item.section.isEmpty() ? QVariant() : QVariant(item.section),
                                item.location});
    }
}

void DemoGenerator::makeDoctors() {
    const char* const specialties[] = {"INTERNAL MEDICINE", "SURGERY",    "PEDIATRICS",
                                       "OB-GYNE",           "CARDIOLOGY", "ANESTHESIOLOGY",
                                       "RADIOLOGY",         "NEPHROLOGY"};
    // The twelve doctors take the first draws of the stream, so a change to their number or to
    // what is drawn for each changes the patients too.
    for (int i = 1; i <= 12; ++i) {
        const bool female = m_random.chance(0.5);
        const QString name =
            QStringLiteral("DR. %1 %2. %3")
                .arg(latin(female ? m_random.pick(femaleNames) : m_random.pick(maleNames)),
                     // The middle initial is the mother's surname's, as Filipino names go.
                     latin(m_random.pick(lastNames)).left(1), latin(m_random.pick(lastNames)));
        // Padded to three digits: i = 7 gives D007. postDoctorsFees() turns the digits back into
        // an index into m_doctors, so ids must stay consecutive from 1 and in list order.
        const QString id = QStringLiteral("D%1").arg(i, 3, 10, QChar(u'0'));
        m_doctors.append({id, name});
        m_doctorRows.rows.append({id, name, latin(m_random.pick(specialties))});
    }
}

void DemoGenerator::makeRooms() {
    struct RoomClass {
        const char* name;
        const char* prefix;
        int count;
        double rate;
        const char* location;
    };
    // The index of a class is its index in m_rooms. addRoomPeriods() draws ordinary rooms from
    // classes 0 to 3 and takes 4 as the ICU, so the ICU must stay at that place.
    static const RoomClass classes[] = {{"WARD", "W1-", 10, 800.0, "70"},
                                        {"SEMI-PRIVATE", "2", 10, 1500.0, "70"},
                                        {"PRIVATE", "3", 15, 2500.0, "71"},
                                        {"SUITE", "4", 2, 5000.0, "71"},
                                        {"ICU", "ICU-", 4, 4500.0, "72"}};
    for (int c = 0; c < 5; ++c) {
        for (int n = 1; n <= classes[c].count; ++n) {
            // Classes 0 and 4 append the plain number and the rest two digits, so room 3 is W1-3,
            // ICU-3 or, for a private room, 303.
            const QString id = c == 0 || c == 4
                                   ? QStringLiteral("%1%2").arg(latin(classes[c].prefix)).arg(n)
                                   : QStringLiteral("%1%2")
                                         .arg(latin(classes[c].prefix))
                                         .arg(n, 2, 10, QChar(u'0'));
            // The rate is kept beside the id, because a room period copies it and derives the half
            // rate of a maintained room from it.
            m_rooms[c].append({id, classes[c].rate});
            m_roomRows.rows.append(
                {id, latin(classes[c].name), classes[c].rate, latin(classes[c].location)});
        }
    }
}

void DemoGenerator::makePackages() {
    // A package's price for an item is its own and may differ from the catalog's: the blood count
    // costs 350 alone and 300 in EXEC-A.
    m_packageRows.rows = {
        {QStringLiteral("EXEC-A"), QStringLiteral("LB0001"), QStringLiteral("CBC"), 300.0},
        {QStringLiteral("EXEC-A"), QStringLiteral("LB0003"), QStringLiteral("FBS"), 150.0},
        {QStringLiteral("EXEC-A"), QStringLiteral("XR0001"), QStringLiteral("CHEST PA"), 400.0},
        {QStringLiteral("EXEC-A"), QStringLiteral("EL0001"), QStringLiteral("ECG"), 400.0},
        {QStringLiteral("EXEC-B"), QStringLiteral("US0001"), QStringLiteral("ABDOMEN"), 2000.0},
    };
}

// Padding to two digits is essential: times are compared as text when the ledger is sorted, and
// 09:05:00 sorts before 10:00:00 where 9:5:0 would not. Each call takes three draws.
QString DemoGenerator::randomTime(int fromHour, int toHour) {
    return QStringLiteral("%1:%2:%3")
        .arg(m_random.between(fromHour, toHour), 2, 10, QChar(u'0'))
        .arg(m_random.between(0, 59), 2, 10, QChar(u'0'))
        .arg(m_random.between(0, 59), 2, 10, QChar(u'0'));
}

// One counter serves every prefix, so the number alone already tells postings apart: if a deposit
// takes OR-500, the next charge that asks is CS-501. Room days build their own reference instead.
QString DemoGenerator::nextRef(const QString& prefix) {
    return QStringLiteral("%1-%2").arg(prefix).arg(m_nextRef++);
}

// Needs a filled list for the revenue code, so makeItems() must have run.
const DemoGenerator::Item& DemoGenerator::randomItem(const QString& revenue) {
    return m_random.pick(m_items[revenue]);
}

// Appends one master row whose fields agree with each other: sex picks the first name, and a
// married patient's spouse is also the contact and lives at the same address. makePatient() reads
// the row back to write the name and address of the admission.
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
    QVariant birth = QStringLiteral("%1/%2/%3")
                         .arg(m_random.between(1, 12), 2, 10, QChar(u'0'))
                         .arg(m_random.between(1, 28), 2, 10, QChar(u'0'))
                         .arg(year);
    // The index decides here, not the stream: patients 4, 13 and 22 have no birth date and
    // patients 7, 16 and 25 the placeholder of 1900. The date was drawn before being replaced, so
    // the draws that follow are unaffected.
    if (index % 9 == 4) {
        birth = QVariant();
    } else if (index % 9 == 7) {
        birth = QStringLiteral("01/01/1900");
    }
    // Those born in 1995 or later are single, and for them the chance is not drawn at all.
    const bool married = year < 1995 && m_random.chance(0.7);
    const QString spouse =
        married ? QStringLiteral("%1 %2").arg(
                      latin(female ? m_random.pick(maleNames) : m_random.pick(femaleNames)),
                      latin(m_random.pick(lastNames)))
                : QString();
    const QString town = latin(m_random.pick(towns));
    const QString house =
        QStringLiteral("%1 %2").arg(m_random.between(1, 999)).arg(latin(m_random.pick(streets)));
    // An unmarried patient's contact shares the family name. Trimming and upper case undo what
    // mixedCase did to it above.
    const QString contact = married ? spouse
                                    : QStringLiteral("%1 %2").arg(latin(m_random.pick(femaleNames)),
                                                                  last.trimmed().toUpper());
    const bool employed = m_random.chance(0.5);
    const QString employer = employed ? latin(m_random.pick(companies)) : QString();
    // Optional columns get a null when there is no value, not an empty string.
    auto orNull = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    // The values follow the schema's column order. A braced list is evaluated from left to right,
    // so the draws inside it are made in that order too: moving a line changes both the column it
    // fills and the hospital a seed gives. makePatient() relies on positions 1 to 6 being last,
    // first and middle name, house, barangay and town.
    m_master.rows.append({
        hospitalNumber,
        last,
        first,
        middle,
        house,
        latin(m_random.pick(barangays)),
        town,
        female ? QStringLiteral("F") : QStringLiteral("M"),
        phone(m_random),
        year <= 1966 ? 1 : 0,
        QStringLiteral("FILIPINO"),
        latin(m_random.pick(religions)),
        orNull(spouse),
        orNull(employer),
        employed ? QVariant(QStringLiteral("MAKATI CITY, METRO MANILA")) : QVariant(),
        employed ? QVariant(phone(m_random)) : QVariant(),
        contact,
        QStringLiteral("%1, %2").arg(house, town),
        phone(m_random),
        married ? QStringLiteral("SPOUSE") : latin(m_random.pick(relations)),
        QStringLiteral("HON. %1 %2")
            .arg(latin(m_random.pick(maleNames)), latin(m_random.pick(lastNames))),
        married ? QVariant(QStringLiteral("%1, %2").arg(house, town)) : QVariant(),
        married ? QVariant(phone(m_random)) : QVariant(),
        QStringLiteral("%1 %2").arg(latin(m_random.pick(maleNames)), last.trimmed().toUpper()),
        orNull(m_random.chance(0.7) ? town : QString()),
        QVariant(),
        QStringLiteral("%1 %2").arg(latin(m_random.pick(femaleNames)),
                                    latin(m_random.pick(lastNames))),
        orNull(m_random.chance(0.7) ? town : QString()),
        QVariant(),
        m_random.chance(0.6) ? QVariant(QStringLiteral("%1-%2-%3")
                                            .arg(m_random.between(10, 99))
                                            .arg(m_random.between(1000000, 9999999))
                                            .arg(m_random.between(0, 9)))
                             : QVariant(),
        married ? QStringLiteral("MARRIED") : QStringLiteral("SINGLE"),
        index % 4 == 2 ? QStringLiteral("E") : QStringLiteral("A"),
        birth,
        latin(m_random.pick(occupations)),
    });
}

// The ledger entries come through here, so amounts are rounded before they are summed for a
// payment; the sum then matches the rows as stored.
void DemoGenerator::post(Posting posting) {
    posting.amount = money(posting.amount);
    m_pending.append(std::move(posting));
}

// Completes a credit: the caller gives date, revenue code, description, a negative amount and,
// where needed, item and group, and this fills in the rest. Values the caller put in the fields
// set here are overwritten. The date must be set, as the room is looked up from it.
void DemoGenerator::postCredit(const Admission& a, const QString& refPrefix, Posting credit) {
    credit.idNum = a.idNum;
    // The cashier is drawn before the time: drawn the other way round, every seed would make
    // another hospital than the one it has always made.
    credit.user = QStringLiteral("CASHIER%1").arg(m_random.between(1, 2));
    credit.time = randomTime(8, 21);
    credit.drcr = QStringLiteral("C");
    credit.refNum = nextRef(refPrefix);
    credit.room = a.roomOn(credit.date);
    credit.location = QStringLiteral("80");
    post(std::move(credit));
}

// Draws from the day of admission to lastDay. A stay whose lastDay came before its admission would
// give a negative span.
QDate DemoGenerator::randomDay(const Admission& a) {
    return a.admDate.addDays(m_random.between(0, a.admDate.daysTo(a.lastDay)));
}

namespace {

// A charge or payment posted before the patient came in or after the patient left reads to a
// clerk as a posting error. The times of the first and the last day are squeezed into the
// stay, in order, so that the day's postings keep their order; the day charges at midnight
// stay where they are.
template <typename Postings>
void keepWithinStay(Postings& postings, const QString& idNum, const QDate& from,
                    const QString& fromTime, const QDate& to, const QString& toTime) {
    // A time that does not parse gives an invalid QTime, and that end of the stay is then left
    // open. The same holds for the end when the discharge date is invalid, as it is for a patient
    // still admitted.
    const QTime start = QTime::fromString(fromTime, QStringLiteral("HH:mm:ss"));
    const QTime end =
        to.isValid() ? QTime::fromString(toTime, QStringLiteral("HH:mm:ss")) : QTime();
    const QString midnight = QStringLiteral("00:00:00");
    for (auto& posting : postings) {
        // Entries of another patient number, midnight charges and days strictly inside the stay
        // need no change.
        if (posting.idNum != idNum || posting.time == midnight ||
            (posting.date != from && posting.date != to)) {
            continue;
        }
        // The window in seconds of the day: from the arrival on the first day, up to the departure
        // on the last, and the whole day otherwise. When both fall on one date, as in an
        // outpatient visit, both limits apply.
        const int lo =
            posting.date == from && start.isValid() ? start.msecsSinceStartOfDay() / 1000 : 0;
        const int hi =
            posting.date == to && end.isValid() ? end.msecsSinceStartOfDay() / 1000 : 86399;
        // With no time between arrival and departure there is nothing to squeeze into, so the
        // entry keeps its time.
        if (hi <= lo) {
            continue;
        }
        const int t =
            QTime::fromString(posting.time, QStringLiteral("HH:mm:ss")).msecsSinceStartOfDay() /
            1000;
        // Maps the whole day onto the window in proportion. With an arrival at 14:00:00, lo is
        // 50400 and hi 86399, so an entry at noon (43200) becomes 50400 + 17999 = 68399, or
        // 18:59:59. The product can pass seven billion, hence the 64-bit step. Two close times may
        // fall on the same second; the stable sort keeps those in posting order.
        const int squeezed = lo + int(qint64(t) * (hi - lo) / 86400);
        posting.time =
            QTime::fromMSecsSinceStartOfDay(squeezed * 1000).toString(QStringLiteral("HH:mm:ss"));
    }
}

} // namespace

// Times compare as text, which is chronological because they are padded HH:mm:ss. The sort is
// stable, so rows of the same second, such as the midnight room charges of one day, stay in the
// order they were posted.
void DemoGenerator::sortPending() {
    std::stable_sort(m_pending.begin(), m_pending.end(), [](const Posting& x, const Posting& y) {
        return std::tie(x.date, x.time) < std::tie(y.date, y.time);
    });
}

// Moves the pending entries to the ledger table in their present order and empties the list for
// the next patient. Sorting is the caller's task, and the value order must match the columns of
// m_transactions.
void DemoGenerator::postPending() {
    for (const Posting& p : m_pending) {
        m_transactions.rows.append({p.idNum, isoDate(p.date), p.time, p.revenue,
                                    p.item.isEmpty() ? QVariant() : QVariant(p.item), p.description,
                                    p.quantity, p.amount, p.drcr, p.refNum, p.room, p.user,
                                    p.location, p.section, p.hemo, p.lgrp, p.doctor, p.period});
    }
    m_pending.clear();
}

// Posts one charge of a random item of the revenue code. The draws depend on the code: a pharmacy
// charge, for instance, draws whether it comes from another location and others do not, so
// changing a code also shifts the stream.
void DemoGenerator::addCharge(Admission& a, const QString& revenue, const QDate& date,
                              double quantity) {
    const Item& item = randomItem(revenue);
    // A quantity of zero or less asks for a usual one: several for drugs, supplies, nursing and
    // oxygen, and 1 for the rest.
    if (quantity <= 0) {
        quantity = revenue == u"PH"   ? m_random.between(1, 10)
                   : revenue == u"CS" ? m_random.between(1, 5)
                   : revenue == u"OX" ? m_random.between(2, 24)
                   : revenue == u"NS" ? m_random.between(1, 3)
                                      : 1;
    }
    QString location = item.location;
    // About one drug charge in eight, and one supply or nursing charge in four, is posted from a
    // location other than the item's own. The check of the code comes first, so other charges make
    // no draw here.
    if (revenue == u"PH" && m_random.chance(0.12)) {
        static const char* const odd[] = {"114", "93", "109", "110", "113", "103"};
        location = latin(m_random.pick(odd));
    } else if ((revenue == u"CS" || revenue == u"NS") && m_random.chance(0.25)) {
        static const char* const odd[] = {"22", "100", "30", "26", "43", "41", "31", "36"};
        location = latin(m_random.pick(odd));
    }
    // Dialysis is marked in each case, a nursing service now and then, the rest not at all.
    const int hemo = revenue == u"DI" || (revenue == u"NS" && m_random.chance(0.05)) ? 1 : 0;
    const QString user = revenue == u"PH" ? QStringLiteral("PHARM%1").arg(m_random.between(1, 3))
                         : revenue == u"LB"
                             ? QStringLiteral("MEDTECH%1").arg(m_random.between(1, 2))
                             : QStringLiteral("NURSE%1").arg(m_random.between(1, 6));
    // The braced fields are evaluated in the order written, so the time is drawn and the reference
    // number taken in that order. The amount is the price times the quantity: 4 capsules at 12.75
    // make 51.00.
    post({.idNum = a.idNum,
          .date = date,
          .time = randomTime(),
          .revenue = revenue,
          .item = item.id,
          .description = item.description,
          .quantity = quantity,
          .amount = item.price * quantity,
          .drcr = QStringLiteral("D"),
          .refNum = nextRef(QStringLiteral("CS")),
          .room = a.roomOn(date),
          .user = user,
          .location = location,
          .section = item.section.isEmpty() ? QVariant() : QVariant(item.section),
          .hemo = hemo});
}

// Adds the patient row of a one-day visit and leaves its charges and payment in m_pending for the
// caller to move on. m_pending must be empty on entry, because the payment is the sum of what is
// in it. The rows make up the number asked for: for 12, one emergency fee, ten charges and one
// payment.
void DemoGenerator::makeOutpatientVisit(const QString& idNum, const QString& hospitalNumber,
                                        const QString& name, const QString& address,
                                        const QDate& date, int rows) {
    // The start is drawn from 7 to 20 hours and the end from 21 to 23, so the visit ends on its
    // own day and after it began.
    const QString time = randomTime(7, 20);
    const QString endTime = randomTime(21, 23);
    m_patient.rows.append({idNum, hospitalNumber, 2, name, address, QVariant(), isoDate(date), time,
                           isoDate(date), endTime, QVariant(), QVariant(), QStringLiteral("P"),
                           QVariant(), QStringLiteral("S"), QVariant(), QVariant(),
                           m_random.pick(m_doctors).at(0)});
    // Without periods, roomOn() gives a null room for each of these charges. The dates may stay
    // unset because the charges are given theirs directly.
    Admission a;
    a.idNum = idNum;
    a.hospitalNumber = hospitalNumber;
    addCharge(a, QStringLiteral("ER"), date, 1);
    const char* const codes[] = {"LB", "LB", "XR", "PH", "PH", "CS", "EL", "US"};
    // Runs rows - 2 times, leaving one row for the fee above and one for the payment below.
    for (int i = 1; i < rows - 1; ++i) {
        addCharge(a, latin(m_random.pick(codes)), date);
    }
    // Charges alone are pending at this point, so the payment settles the visit in full.
    double total = 0;
    for (const Posting& p : m_pending) {
        total += p.amount;
    }
    if (rows > 1) {
        post({.idNum = idNum,
              .date = date,
              .time = QStringLiteral("23:00:00"),
              .revenue = QStringLiteral("PY"),
              .description = QStringLiteral("PAYMENT - THANK YOU"),
              .amount = -money(total),
              .drcr = QStringLiteral("C"),
              .refNum = nextRef(QStringLiteral("OR")),
              .user = QStringLiteral("CASHIER1"),
              .location = QStringLiteral("80")});
    }
    keepWithinStay(m_pending, idNum, date, time, date, endTime);
}

// Makes the master record, unless the profile has none, then either a visit or an admission. When
// it returns, m_pending is empty again, which the next patient relies on.
void DemoGenerator::makePatient(int index) {
    const Profile& profile = profileOf(index);
    const QString hospitalNumber = QStringLiteral("H%1").arg(index, 6, 10, QChar(u'0'));
    // Patients 3, 8, 13 and so on have a master record in mixed case with stray blanks.
    const bool mixedCase = index % 5 == 3;
    // The name and address at admission, as the admitting clerk wrote them.
    QString name;
    QString address;
    if (profile.noMasterRecord) {
        name = latin(profile.name);
        address = latin(profile.address);
    } else {
        makeMaster(index, hospitalNumber, mixedCase);
        // Refers to the row just appended, so nothing may be added to m_master.rows while it is in
        // use.
        const QVariantList& m = m_master.rows.last();
        // Trims and raises the case, so that a mixed-case record still gives an upper-case name:
        // Dela Cruz, Juan and Santos become DELA CRUZ, JUAN S.
        name =
            QStringLiteral("%1, %2 %3.")
                .arg(m.at(1).toString().trimmed().toUpper(), m.at(2).toString().trimmed().toUpper(),
                     m.at(3).toString().trimmed().toUpper().left(1));
        address = QStringLiteral("%1, %2, %3")
                      .arg(m.at(4).toString(), m.at(5).toString(), m.at(6).toString());
    }

    const bool outpatient = profile.drawn ? m_random.chance(0.2) : profile.outpatient;
    if (!outpatient) {
        makeInpatient(index, profile, hospitalNumber, name, address);
        return;
    }
    const bool walkIn = profile.drawn ? m_random.chance(0.5) : profile.walkIn;
    // Patient 5 as a walk-in is T000005, otherwise 000005B. The second form is also what visit()
    // makes for an admission; the two cannot clash, since one index is either an outpatient or an
    // inpatient.
    const QString idNum = walkIn ? QStringLiteral("T%1").arg(index, 6, 10, QChar(u'0'))
                                 : QStringLiteral("%1B").arg(index, 6, 10, QChar(u'0'));
    // A visit has a fifth of an admission's rows, 12 for the default 60, and at least 4.
    makeOutpatientVisit(idNum, hospitalNumber, name, address,
                        lastAudit.addDays(-m_random.between(0, 30)),
                        std::max(4, m_options.transactionsPerAdmission / 5));
    sortPending();
    postPending();
}

// Sets the numbers and dates of the stay and nothing more; periods, doctor and insurance are added
// by the later steps. The times are drawn after the dates they belong to.
DemoGenerator::Admission DemoGenerator::planStay(int index, const Profile& profile,
                                                 const QString& hospitalNumber, bool admitted) {
    Random& r = m_random;
    const int wanted = std::max(1, m_options.transactionsPerAdmission);
    Admission a;
    a.idNum = QStringLiteral("A%1").arg(index, 6, 10, QChar(u'0'));
    a.hospitalNumber = hospitalNumber;
    a.admitted = admitted;
    a.discharged = !admitted;
    // About one day for every twelve rows, shifted a little at random: 60 rows give 5 days before
    // the shift. The lower limit of 2 keeps lastDay from falling before the admission of a patient
    // still in, and the limit of 8 leaves room for three transfers on different days. The upper
    // limit is 150.
    a.stay = std::clamp(wanted / 12 + r.between(-1, 2), profile.manyPeriods ? 8 : 2, 150);
    if (admitted) {
        // A stay of 5 starts on 2026-12-16 and has its last charge day on 2026-12-19, the day
        // before the audit.
        a.admDate = lastAudit.addDays(-a.stay + 1);
        a.lastDay = lastAudit.addDays(-1);
    } else {
        // Counts back from a discharge on the audit day or up to some weeks earlier, so that no
        // discharge lies after the audit.
        a.dcrDate = lastAudit.addDays(-r.between(0, 20));
        a.dcrTime = randomTime(9, 18);
        a.admDate = a.dcrDate.addDays(-a.stay);
        a.lastDay = a.dcrDate;
    }
    a.admTime = randomTime(0, 23);
    return a;
}

// A transfer ends one period and starts the next on the same day.
void DemoGenerator::addRoomPeriods(Admission& a, const Profile& profile) {
    Random& r = m_random;
    const int roomClass = r.between(0, 3);
    const auto& firstRoom = r.pick(m_rooms[roomClass]);
    // An invalid end marks the period as still running; postRoomDays() and the period's row both
    // test for that.
    const QDate end = a.discharged ? a.dcrDate : QDate();
    // Numbers run on across patients, so a period id is unique in the whole hospital. Periods keep
    // the order they are added in, which roomOn() and the choice of the current room depend on.
    auto addPeriod = [&](int kind, const QString& room, double rate, const QDate& from,
                         const QString& fromTime, const QDate& to, const QString& toTime) {
        a.periods.append({m_nextPeriod++, kind, room, rate, from, fromTime, to, toTime});
    };
    // One maintained period at half the rate covers the whole stay. With no regular period,
    // roomOn() falls back on this room.
    if (profile.onlyMaintained) {
        addPeriod(2, firstRoom.first, money(firstRoom.second / 2), a.admDate, a.admTime, end,
                  a.dcrTime);
        return;
    }
    const bool full = profile.everyPart;
    // The profile with every part moves once and the one with many periods three times. Others
    // move at most once, and for stays under 4 days the chance is not drawn.
    const int transfers = profile.manyPeriods ? 3
                          : full              ? 1
                                              : (a.stay >= 4 && r.chance(0.25) ? 1 : 0);
    QDate from = a.admDate;
    QString fromTime = a.admTime;
    std::pair<QString, double> room = firstRoom;
    const int lastDayIndex = a.stay; // days from admission to the end of the stay
    for (int t = 0; t <= transfers; ++t) {
        // The last room runs to the end of the stay, or stays open for a patient still admitted.
        if (t == transfers) {
            addPeriod(1, room.first, room.second, from, fromTime, end, a.dcrTime);
            break;
        }
        // Spreads the transfers evenly over the stay: 8 days with three transfers move on days 2,
        // 4 and 6. The division drops fractions.
        const int offset = (lastDayIndex * (t + 1)) / (transfers + 1);
        const QDate to = a.admDate.addDays(std::max(1, offset));
        const QString toTime = randomTime(8, 20);
        // In the two profiles that show it, the first transfer goes to the ICU, class 4; other
        // moves draw one of classes 0 to 3 and may land in the same class again.
        const bool toIcu = t == 0 && (full || profile.manyPeriods);
        const auto next = toIcu ? r.pick(m_rooms[4]) : r.pick(m_rooms[r.between(0, 3)]);
        addPeriod(1, room.first, room.second, from, fromTime, to, toTime);
        if (toIcu) {
            // The ward room is kept while the patient is in the ICU.
            const QDate back =
                a.admDate.addDays(std::max(2, (lastDayIndex * (t + 2)) / (transfers + 1)));
            // The old room is held at half the rate from the transfer until the next planned one:
            // day 4 in the example of 8 days, or the discharge when there is a single transfer.
            // Should that lie beyond the last day, it is held for one day.
            addPeriod(2, room.first, money(room.second / 2), to, toTime,
                      back <= a.lastDay ? back : to.addDays(1), randomTime(8, 20));
        }
        // On the second move the room being left is the ICU room, and it is held for one more day,
        // which gives this profile a second maintained period.
        if (profile.manyPeriods && t == 1) {
            addPeriod(2, room.first, money(room.second / 2), to, toTime, to.addDays(1), toTime);
        }
        // The next period starts with the very date and time the last one ended, so the regular
        // periods leave no gap.
        room = next;
        from = to;
        fromTime = toTime;
    }
}

// Room days posted so far: closed periods up to their end, running ones up to the audit.
int DemoGenerator::postRoomDays(const Admission& a) {
    // The count covers maintained periods as well and goes back to postOrdinaryCharges(), which
    // fills up the remaining rows.
    int roomRows = 0;
    for (const Period& p : a.periods) {
        const QDate stop = p.to.isValid() ? p.to : lastAudit;
        QDate d = p.from;
        // The end day is left out, so a period from the 10th to the 12th posts the 10th and the
        // 11th, and the next room starts with the 12th. The body runs at least once, so a period
        // that starts and ends on one day still posts one day.
        do {
            // Midnight marks a day charge: keepWithinStay() leaves that time alone and the sort
            // puts it at the head of the day. The reference joins period and day, so period 7 on
            // 12 December has RB7-1212.
            post({.idNum = a.idNum,
                  .date = d,
                  .time = QStringLiteral("00:00:00"),
                  .revenue = QStringLiteral("RA"),
                  .item = p.room,
                  .description = (p.kind == 1 ? QStringLiteral("ROOM & BOARD - ")
                                              : QStringLiteral("ROOM MAINTAINED - ")) +
                                 p.room,
                  .quantity = 1,
                  .amount = p.rate,
                  .drcr = QStringLiteral("D"),
                  .refNum =
                      QStringLiteral("RB%1-%2").arg(p.id).arg(d.toString(QStringLiteral("MMdd"))),
                  .room = p.room,
                  .user = QStringLiteral("ROOMCHG"),
                  .period = p.id});
            ++roomRows;
            d = d.addDays(1);
        } while (d < stop);
    }
    return roomRows;
}

// Needs the attending doctor to be set. Fees and their payments carry the same code P in drcr; the
// sign of the amount tells them apart.
void DemoGenerator::postDoctorsFees(const Admission& a, const Profile& profile) {
    Random& r = m_random;
    const bool full = profile.everyPart;
    const int doctors = full ? 2 : r.between(0, 2);
    QVector<std::pair<QStringList, double>> fees;
    for (int i = 0; i < doctors; ++i) {
        // The first fee goes to the attending doctor, found by id: D007 gives 7 - 1 = 6, the index
        // in m_doctors. A second doctor is drawn from all twelve and may be the same one.
        const QStringList& doc =
            i == 0 ? m_doctors.at(a.doctor.mid(1).toInt() - 1) : r.pick(m_doctors);
        // Fees are multiples of 500, the lowest 6 * 500 = 3000 and the highest 50 * 500 = 25000.
        const double fee = r.between(6, 50) * 500.0;
        fees.append({doc, fee});
        const QDate d = randomDay(a);
        post({.idNum = a.idNum,
              .date = d,
              .time = randomTime(),
              .revenue = QStringLiteral("MD"),
              .item = doc.at(0),
              .description = QStringLiteral("PF - ") + doc.at(1),
              .amount = fee,
              .drcr = QStringLiteral("P"),
              .refNum = nextRef(QStringLiteral("PF")),
              .room = a.roomOn(d),
              .user = QStringLiteral("BILLING1"),
              .location = QStringLiteral("90"),
              .doctor = doc.at(0)});
    }
    // Pays half of the first fee, the attending doctor's, on the last day. Without a fee there is
    // nothing to pay and the chance is not drawn.
    if (!fees.isEmpty() && (full || r.chance(0.4))) {
        const auto& [doc, fee] = fees.first();
        post({.idNum = a.idNum,
              .date = a.lastDay,
              .time = randomTime(8, 21),
              .revenue = QStringLiteral("PF"),
              .item = doc.at(0),
              .description = QStringLiteral("PF PAYMENT - ") + doc.at(1),
              .amount = -money(fee / 2),
              .drcr = QStringLiteral("P"),
              .refNum = nextRef(QStringLiteral("OR")),
              .room = a.roomOn(a.lastDay),
              .user = QStringLiteral("CASHIER1"),
              .location = QStringLiteral("80"),
              .doctor = doc.at(0)});
    }
}

// The insurer's deductions by kind, under both the old and the SSS codes, and for the full
// profile a payment received and a refund.
void DemoGenerator::postMedicare(const Admission& a, const Profile& profile) {
    // Called for patients with a Medicare type. The deductions are negative credits dated on the
    // last day of the stay; for the full profile all of them appear, for others each is a matter
    // of chance, so a patient may end up with none.
    Random& r = m_random;
    const bool full = profile.everyPart;
    const QDate billDay = a.lastDay;
    const char* const medItems[][2] = {{"4784", "MEDICARE - ROOM AND BOARD"},
                                       {"4785", "MEDICARE - DRUGS AND MEDICINES"},
                                       {"4786", "MEDICARE - X-RAY AND LABORATORY"},
                                       {"4787", "MEDICARE - OPERATING ROOM"}};
    for (const auto& m : medItems) {
        if (full || r.chance(0.6)) {
            postCredit(a, QStringLiteral("MC"),
                       {.date = billDay,
                        .revenue = QStringLiteral("CA"),
                        .item = latin(m[0]),
                        .description = latin(m[1]),
                        .amount = -double(r.between(4, 40) * 100)});
        }
    }
    // One chance decides on the SSS group as a whole and then one on each of its lines, so that
    // most patients lack the group altogether.
    if (full || r.chance(0.3)) {
        const char* const ssItems[][2] = {{"SS1", "SSS MEDICARE - ROOM"},
                                          {"SS2", "SSS MEDICARE - DRUGS"},
                                          {"SS3", "SSS MEDICARE - X-RAY/LAB"},
                                          {"SS4", "SSS MEDICARE - OR"},
                                          {"S5", "SSS MEDICARE - ROOM (OLD CODE)"}};
        for (const auto& m : ssItems) {
            if (full || r.chance(0.5)) {
                postCredit(a, QStringLiteral("MC"),
                           {.date = billDay,
                            .revenue = QStringLiteral("SS"),
                            .item = latin(m[0]),
                            .description = latin(m[1]),
                            .amount = -double(r.between(2, 20) * 100)});
            }
        }
    }
    if (full) {
        // A positive debit, so it raises the balance and cannot go through postCredit(), which
        // marks its rows as credits.
        post({.idNum = a.idNum,
              .date = billDay,
              .time = randomTime(8, 21),
              .revenue = QStringLiteral("MP"),
              .description = QStringLiteral("MEDICARE PAYMENT RECEIVED"),
              .amount = 1200.0,
              .drcr = QStringLiteral("D"),
              .refNum = nextRef(QStringLiteral("MC")),
              .room = a.roomOn(billDay),
              .user = QStringLiteral("BILLING1"),
              .location = QStringLiteral("90")});
        postCredit(a, QStringLiteral("MC"),
                   {.date = billDay,
                    .revenue = QStringLiteral("MN"),
                    .description = QStringLiteral("MEDICARE REFUND"),
                    .amount = -350.0});
    }
}

// Company payments, discounts and the charity fund.
void DemoGenerator::postOtherCredits(const Admission& a, const Profile& profile, bool company) {
    // The caller passes company as true when the admission is billed to one. Each kind of credit
    // has its own chance, and the full profile gets them all without a draw.
    Random& r = m_random;
    const bool full = profile.everyPart;
    const QDate billDay = a.lastDay;
    if (full || company) {
        postCredit(a, QStringLiteral("CP"),
                   {.date = billDay,
                    .revenue = QStringLiteral("CP"),
                    .description = QStringLiteral("COMPANY PAYMENT"),
                    .amount = -double(r.between(5, 30) * 200)});
        // A second row under the same revenue code, told apart from the first by its group C.
        if (full) {
            postCredit(a, QStringLiteral("CP"),
                       {.date = billDay,
                        .revenue = QStringLiteral("CP"),
                        .description = QStringLiteral("COMPANY PAYMENT - GUARANTEE"),
                        .amount = -1000.0,
                        .lgrp = QStringLiteral("C")});
        }
    }
    if (full || r.chance(0.2)) {
        postCredit(a, QStringLiteral("DS"),
                   {.date = billDay,
                    .revenue = QStringLiteral("CD"),
                    .description = QStringLiteral("DISCOUNT"),
                    .amount = -500.0,
                    .lgrp = QStringLiteral("D")});
    }
    // Multiples of 97.50, so that the discount can have centavos: 7 * 97.5 gives 682.50.
    if (full || r.chance(0.15)) {
        postCredit(a, QStringLiteral("DS"),
                   {.date = billDay,
                    .revenue = QStringLiteral("DS"),
                    .description = QStringLiteral("SENIOR CITIZEN DISCOUNT 20%"),
                    .amount = -money(r.between(5, 40) * 97.5),
                    .lgrp = QStringLiteral("D")});
    }
    if (full || r.chance(0.05)) {
        postCredit(a, QStringLiteral("QF"),
                   {.date = billDay,
                    .revenue = QStringLiteral("QF"),
                    .description = QStringLiteral("PCSO CHARITY FUND"),
                    .amount = -2500.0,
                    .lgrp = QVariant()});
    }
}

// The set-aside debits, the special rooms, the laboratory sections that rename their line, a
// drug returned to the pharmacy, a room day reversed by billing and a hemodialysis request.
void DemoGenerator::postEveryKindOfRow(Admission& a) {
    // One charge for each of these codes, with the quantity left to addCharge(). The codes that
    // postOrdinaryCharges() draws in number, such as PH and LB, are mostly left to it.
    for (const char* code : {"SP", "MT", "DX", "OR", "OS", "RM", "DI", "US", "CT", "NE", "PA", "PN",
                             "EL", "PT", "PC", "OX", "ER"}) {
        addCharge(a, latin(code), randomDay(a));
    }
    // Posts the first laboratory item of each section: LB0010 for F, LB0008 for D and LB0006 for
    // J. The break keeps it to one row a section.
    for (const char* section : {"F", "D", "J"}) {
        for (const Item& item : m_items[QStringLiteral("LB")]) {
            if (item.section == latin(section)) {
                const QDate d = randomDay(a);
                post({.idNum = a.idNum,
                      .date = d,
                      .time = randomTime(),
                      .revenue = QStringLiteral("LB"),
                      .item = item.id,
                      .description = item.description,
                      .quantity = 1,
                      .amount = item.price,
                      .drcr = QStringLiteral("D"),
                      .refNum = nextRef(QStringLiteral("LB")),
                      .room = a.roomOn(d),
                      .user = QStringLiteral("MEDTECH1"),
                      .location = item.location,
                      .section = item.section});
                break;
            }
        }
    }
    // The third drug of the catalog, PH0003 at 450, so two returned give -900. The quantity stays
    // positive and the amount carries the sign.
    const Item& drug = m_items[QStringLiteral("PH")].at(2);
    const QDate d = randomDay(a);
    post({.idNum = a.idNum,
          .date = d,
          .time = randomTime(),
          .revenue = QStringLiteral("PH"),
          .item = drug.id,
          .description = QStringLiteral("RETURN - ") + drug.description,
          .quantity = 2,
          .amount = -2 * drug.price,
          .drcr = QStringLiteral("C"),
          .refNum = nextRef(QStringLiteral("RT")),
          .room = a.roomOn(d),
          .user = QStringLiteral("PHARM1"),
          .location = drug.location});
    // Reverses the first day of the first period: the same room, rate and period id with the sign
    // turned, late on the day so that it follows the midnight charge it cancels.
    const Period& p = a.periods.first();
    post({.idNum = a.idNum,
          .date = p.from,
          .time = QStringLiteral("23:00:00"),
          .revenue = QStringLiteral("RA"),
          .item = p.room,
          .description = QStringLiteral("ROOM & BOARD ADJUSTMENT - ") + p.room,
          .quantity = 1,
          .amount = -p.rate,
          .drcr = QStringLiteral("C"),
          .refNum = nextRef(QStringLiteral("ADJ")),
          .room = p.room,
          .user = QStringLiteral("BILLING1"),
          .period = p.id});
    // Its time is drawn before its day, as always (see postCredit).
    const QString hemoTime = randomTime();
    post({.idNum = a.idNum,
          .date = randomDay(a),
          .time = hemoTime,
          .revenue = QStringLiteral("NS"),
          .item = QStringLiteral("NS0002"),
          .description = QStringLiteral("HEMODIALYSIS NURSING CARE"),
          .quantity = 1,
          .amount = 850.0,
          .drcr = QStringLiteral("D"),
          .refNum = nextRef(QStringLiteral("CS")),
          .room = a.roomOn(a.admDate),
          .user = QStringLiteral("NURSE1"),
          .location = QStringLiteral("22"),
          .hemo = 1});
}

// Ordinary charges make up the rest of the admission's rows; a payment closes the bill.
void DemoGenerator::postOrdinaryCharges(Admission& a, const Profile& profile, int roomRows) {
    // Must come after the other postings, as it fills up to the wanted number of rows and pays
    // from the sum of all that is pending.
    Random& r = m_random;
    const bool full = profile.everyPart;
    const int wanted = std::max(1, m_options.transactionsPerAdmission);
    const bool pays = a.discharged && (full || r.chance(0.6));
    // With 60 wanted, 17 pending of which 5 are room days, and a payment to come, 12 rows are
    // fixed and 60 - 5 - 12 - 1 = 42 charges remain. When the stay already has more rows than
    // wanted, none are added and the admission simply exceeds the number.
    const int fixedRows = int(m_pending.size()) - roomRows;
    const int ordinary = std::max(0, wanted - roomRows - fixedRows - (pays ? 1 : 0));
    // A code's share is the number of times it stands here: drugs 8 in 20, laboratory 4 in 20,
    // X-ray 1 in 20.
    const char* const weighted[] = {"PH", "PH", "PH", "PH", "PH", "PH", "PH", "PH", "LB", "LB",
                                    "LB", "LB", "CS", "CS", "NS", "NS", "XR", "OX", "PC", "EL"};
    for (int i = 0; i < ordinary; ++i) {
        const QString code = latin(r.pick(weighted));
        // The 40th, 80th and so on are returns, so an admission with fewer than 40 ordinary rows
        // has none here.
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
              .description = QStringLiteral("RETURN - ") + item.description,
              .quantity = 1,
              .amount = -item.price,
              .drcr = QStringLiteral("C"),
              .refNum = nextRef(QStringLiteral("RT")),
              .room = a.roomOn(d),
              .user = QStringLiteral("PHARM2"),
              .location = item.location,
              .section = item.section.isEmpty() ? QVariant() : QVariant(item.section)});
    }
    if (!pays) {
        return;
    }
    // Sums charges, fees and credits alike, the credits being negative, so the payment covers what
    // is still open after deposit, Medicare and discounts.
    double balance = 0;
    for (const Posting& p : m_pending) {
        balance += p.amount;
    }
    // The full profile pays half and keeps an open balance; others settle theirs. When credits
    // already cover the bill, the row kept for the payment becomes a charge, so the number of rows
    // still holds.
    if (balance > 0) {
        postCredit(a, QStringLiteral("OR"),
                   {.date = a.lastDay,
                    .revenue = QStringLiteral("PY"),
                    .description = QStringLiteral("PAYMENT - THANK YOU"),
                    .amount = -money(full ? balance / 2 : balance)});
    } else {
        addCharge(a, QStringLiteral("PH"), randomDay(a)); // nothing to pay: one more charge
    }
}

// The order of steps matters: periods come before anything that looks up a room, the doctor before
// the fees, and the ordinary charges after all else because they count and sum what is pending.
// Then times are fitted to the stay, and only after that sorted, since fitting changes them.
void DemoGenerator::makeInpatient(int index, const Profile& profile, const QString& hospitalNumber,
                                  const QString& name, const QString& address) {
    Random& r = m_random;
    const bool full = profile.everyPart;
    // Both chances are drawn before the stay is planned, for drawn patients; fixed ones take the
    // flags and leave the stream alone.
    const bool admitted = profile.drawn ? r.chance(0.15) : profile.admitted;
    const bool withVisit = profile.drawn ? r.chance(0.15) : profile.withVisit;
    Admission a = planStay(index, profile, hospitalNumber, admitted);
    a.withVisit = withVisit;
    addRoomPeriods(a, profile);
    const int roomRows = postRoomDays(a);

    // Picked after the room days, which do not need it; moving this draw would change the hospital
    // of every seed.
    a.doctor = r.pick(m_doctors).at(0);
    // A profile that rules Medicare out, or a chance of 35 percent, leaves this null, and
    // postMedicare() is then skipped.
    a.medicare = full                                   ? QVariant(QStringLiteral("SM"))
                 : profile.noMedicare || r.chance(0.35) ? QVariant()
                                                        : QVariant(latin(r.pick(medicareTypes)));
    a.plan = profile.plan    ? QVariant(latin(profile.plan))
             : r.chance(0.1) ? QVariant()
                             : QVariant(QStringLiteral("S"));
    a.company = profile.company || (!full && r.chance(0.15)) ? QVariant(latin(r.pick(companies)))
                                                             : QVariant();

    // The deposit is a multiple of 5000 on the day of admission; its time may fall before the
    // arrival at first and is corrected by keepWithinStay().
    if (full || r.chance(0.7)) {
        postCredit(a, QStringLiteral("OR"),
                   {.date = a.admDate,
                    .revenue = QStringLiteral("PP"),
                    .description = QStringLiteral("DEPOSIT"),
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
    // For a patient still admitted the discharge date is invalid, so the first day alone is
    // fitted.
    keepWithinStay(m_pending, a.idNum, a.admDate, a.admTime, a.dcrDate, a.dcrTime);
    sortPending();

    // The outpatient visit that led to the admission comes first in the ledger, in the order
    // it was posted.
    if (withVisit) {
        // The admission's sorted rows are set aside, because makeOutpatientVisit() totals whatever
        // is pending: left in place, they would be paid by the visit. Once the visit's rows are
        // posted, the swap brings them back.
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

// Writes what describes the admission beside the ledger: the patient row, the room periods, the
// discharge notices and the special arrangement. The draws here follow all those of the charges.
void DemoGenerator::addPatientRecords(const Profile& profile, const Admission& a,
                                      const QString& name, const QString& address) {
    Random& r = m_random;
    const bool full = profile.everyPart;
    // The period the patient is in now decides the room of the admission.
    QString currentRoom;
    double currentRate = 0;
    // The last regular period wins. A maintained one counts only while no room has been found,
    // which gives a patient with nothing but a maintained room that room and its half rate.
    for (const Period& p : a.periods) {
        if (p.kind == 1 || currentRoom.isEmpty()) {
            currentRoom = p.room;
            currentRate = p.rate;
        }
    }
    // Discharge columns are null for a patient still in. The cutoff is the reverse, set for those
    // still in to the start of the audit day, the point up to which postRoomDays() has posted
    // their rooms.
    m_patient.rows.append(
        {a.idNum, a.hospitalNumber, 1, name, address, a.company, isoDate(a.admDate), a.admTime,
         a.discharged ? QVariant(isoDate(a.dcrDate)) : QVariant(),
         a.discharged ? QVariant(a.dcrTime) : QVariant(), currentRoom, currentRate,
         profile.service || r.chance(0.2) ? QStringLiteral("S") : QStringLiteral("P"), a.medicare,
         a.plan, a.withVisit ? QVariant(a.visit()) : QVariant(),
         a.admitted ? QVariant(isoDate(lastAudit) + QStringLiteral(" 00:00:00")) : QVariant(),
         a.doctor});
    for (const Period& p : a.periods) {
        // A running period has neither end date nor end time; both are null together.
        m_periods.rows.append({p.id, a.idNum, p.kind, p.room, p.rate, isoDate(p.from), p.fromTime,
                               p.to.isValid() ? QVariant(isoDate(p.to)) : QVariant(),
                               p.to.isValid() ? QVariant(p.toTime) : QVariant()});
    }

    // Nurses' discharge notices: the first one counts.
    if (profile.severalNotices) {
        // These dates are written out and lie one and two days after lastAudit, so they need
        // changing when that date moves.
        m_notices.rows.append({a.idNum, QStringLiteral("2026-12-21 10:00:00"),
                               QStringLiteral("NURSE3"), QStringLiteral("70")});
        m_notices.rows.append({a.idNum, QStringLiteral("2026-12-22 15:30:00"),
                               QStringLiteral("NURSE4"), QStringLiteral("70")});
    } else if (a.discharged && (full || r.chance(0.5))) {
        // The notice bears the moment of discharge itself.
        m_notices.rows.append({a.idNum, isoDate(a.dcrDate) + u' ' + a.dcrTime,
                               QStringLiteral("NURSE%1").arg(r.between(1, 6)),
                               QStringLiteral("70")});
    }

    if (full) {
        // Fixed values for the sample admission, without a draw. Of the others, one in five gets
        // an arrangement.
        m_special.rows.append({a.idNum, 1, 1500.0, QStringLiteral("Endorsed by the MSS head")});
    } else if (r.chance(0.2)) {
        const bool special = r.chance(0.5);
        // The nc column is filled when the arrangement is special, either with 0.5 or with a
        // multiple of 250 up to 20 * 250 = 5000, and null otherwise. The remark can be a single
        // blank, so a reader has to trim it before taking it for text.
        m_special.rows.append(
            {a.idNum, special ? 1 : 0,
             special ? QVariant(r.chance(0.3) ? 0.5 : r.between(1, 20) * 250.0) : QVariant(),
             r.chance(0.5) ? QVariant(QStringLiteral("Indigent patient"))
                           : QVariant(QStringLiteral(" "))});
    }
}

} // namespace tavorin
