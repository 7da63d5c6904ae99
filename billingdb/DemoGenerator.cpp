#include "DemoGenerator.h"

#include <QTime>
#include <algorithm>
#include <cmath>

namespace tavorin::billingdb {

namespace {

// The last night audit of the demo hospital: admitted patients have their room days posted
// up to the day before it; the automatic charging posts the rest.
const QDate lastAudit(2026, 12, 20);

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

QString latin(const char* s) {
    return QString::fromUtf8(s);
}

double money(double x) {
    return std::round(x * 100.0) / 100.0;
}

QString isoDate(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString phone(Random& r) {
    return r.chance(0.5)
               ? QStringLiteral("0917-%1-%2").arg(r.between(100, 999)).arg(r.between(1000, 9999))
               : QStringLiteral("(02) 8%1-%2").arg(r.between(100, 999)).arg(r.between(1000, 9999));
}

// A charge or payment posted before the patient came in or after the patient left reads to a
// clerk as a posting error. The times of the first and the last day are squeezed into the
// stay, in order, so that the day's postings keep their order; the day charges at midnight
// stay where they are.
void keepWithinStay(QVector<QVariantList>& rows, const QString& idNum, const QDate& from,
                    const QString& fromTime, const QDate& to, const QString& toTime) {
    const QTime start = QTime::fromString(fromTime, QStringLiteral("HH:mm:ss"));
    const QTime end =
        to.isValid() ? QTime::fromString(toTime, QStringLiteral("HH:mm:ss")) : QTime();
    const QString first = isoDate(from);
    const QString last = to.isValid() ? isoDate(to) : QString();
    const QString midnight = QStringLiteral("00:00:00");
    for (QVariantList& row : rows) {
        const QString date = row.at(1).toString();
        const QString time = row.at(2).toString();
        if (row.at(0).toString() != idNum || time == midnight || (date != first && date != last)) {
            continue;
        }
        const int lo = date == first && start.isValid() ? start.msecsSinceStartOfDay() / 1000 : 0;
        const int hi = date == last && end.isValid() ? end.msecsSinceStartOfDay() / 1000 : 86399;
        if (hi <= lo) {
            continue;
        }
        const int t =
            QTime::fromString(time, QStringLiteral("HH:mm:ss")).msecsSinceStartOfDay() / 1000;
        const int squeezed = lo + int(qint64(t) * (hi - lo) / 86400);
        row[2] =
            QTime::fromMSecsSinceStartOfDay(squeezed * 1000).toString(QStringLiteral("HH:mm:ss"));
    }
}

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

struct DemoGenerator::Admission {
    QString idNum;
    QString hospitalNumber;
    QDate admDate;
    QString admTime;
    QDate lastDay; // last day of the stay that has charges
    bool discharged = true;
    QVector<Period> periods;

    QVariant roomOn(const QDate& d) const {
        for (const Period& p : periods) {
            if (p.kind == 1 && p.from <= d && (!p.to.isValid() || d <= p.to)) {
                return p.room;
            }
        }
        return periods.isEmpty() ? QVariant() : QVariant(periods.first().room);
    }
};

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
    m_master = {"Billing",
                "tbMaster",
                {"HospNum",         "LastName",       "FirstName",       "MiddleName",
                 "Housestreet",     "Barangay",       "Province",        "Sex",
                 "telnum",          "SeniorCitizen",  "Nationality",     "Religion",
                 "Spouse",          "Employer",       "EmployerAddress", "EmployerTelNum",
                 "ContactName",     "ContactAddress", "ContactTelNum",   "ContactRelation",
                 "BarangayCaptain", "SpouseAddress",  "SpouseTelNum",    "Father",
                 "FatherAddress",   "FatherTelNum",   "Mother",          "MotherAddress",
                 "MotherTelNum",    "SSSGSISNum",     "CivilStatus",     "PatientStatus",
                 "BirthDate",       "Occupation"},
                {}};
    m_patient = {"Billing",
                 "tbPatient",
                 {"IdNum", "HospNum", "AdmissionKind", "PatientName", "Address", "Company",
                  "AdmDate", "AdmTime", "DcrDate", "DcrTime", "RoomID", "RoomRate", "PatientType",
                  "MedicareType", "HospPlan", "OPDIdnum", "ChargeCutoff", "AttendingDoctorID"},
                 {}};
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

QVector<TableRows> DemoGenerator::generate() {
    makeCatalogs();
    for (int i = 1; i <= std::max(0, m_options.patients); ++i) {
        makePatient(i);
    }
    return {m_itemRows, m_doctorRows, m_roomRows, m_packageRows, m_master,
            m_patient,  m_periods,    m_special,  m_notices,     m_transactions};
}

void DemoGenerator::makeCatalogs() {
    struct ItemSpec {
        const char* revenue;
        const char* id;
        const char* description;
        double price;
        const char* section;
        const char* location;
    };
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
        m_items[item.revenue].append(item);
        m_itemRows.rows.append({item.revenue, item.id, item.description, item.price,
                                item.section.isEmpty() ? QVariant() : QVariant(item.section),
                                item.location});
    }

    const char* const specialties[] = {"INTERNAL MEDICINE", "SURGERY",    "PEDIATRICS",
                                       "OB-GYNE",           "CARDIOLOGY", "ANESTHESIOLOGY",
                                       "RADIOLOGY",         "NEPHROLOGY"};
    for (int i = 1; i <= 12; ++i) {
        const bool female = m_random.chance(0.5);
        const QString name =
            QStringLiteral("DR. %1 %2. %3")
                .arg(latin(female ? m_random.pick(femaleNames) : m_random.pick(maleNames)),
                     // The middle initial is the mother's surname's, as Filipino names go.
                     latin(m_random.pick(lastNames)).left(1), latin(m_random.pick(lastNames)));
        const QString id = QStringLiteral("D%1").arg(i, 3, 10, QChar(u'0'));
        m_doctors.append({id, name});
        m_doctorRows.rows.append({id, name, latin(m_random.pick(specialties))});
    }

    struct RoomClass {
        const char* name;
        const char* prefix;
        int count;
        double rate;
        const char* location;
    };
    static const RoomClass classes[] = {{"WARD", "W1-", 10, 800.0, "70"},
                                        {"SEMI-PRIVATE", "2", 10, 1500.0, "70"},
                                        {"PRIVATE", "3", 15, 2500.0, "71"},
                                        {"SUITE", "4", 2, 5000.0, "71"},
                                        {"ICU", "ICU-", 4, 4500.0, "72"}};
    for (int c = 0; c < 5; ++c) {
        for (int n = 1; n <= classes[c].count; ++n) {
            const QString id = c == 0 || c == 4
                                   ? QStringLiteral("%1%2").arg(latin(classes[c].prefix)).arg(n)
                                   : QStringLiteral("%1%2")
                                         .arg(latin(classes[c].prefix))
                                         .arg(n, 2, 10, QChar(u'0'));
            m_rooms[c].append({id, classes[c].rate});
            m_roomRows.rows.append(
                {id, latin(classes[c].name), classes[c].rate, latin(classes[c].location)});
        }
    }

    m_packageRows.rows = {
        {QStringLiteral("EXEC-A"), QStringLiteral("LB0001"), QStringLiteral("CBC"), 300.0},
        {QStringLiteral("EXEC-A"), QStringLiteral("LB0003"), QStringLiteral("FBS"), 150.0},
        {QStringLiteral("EXEC-A"), QStringLiteral("XR0001"), QStringLiteral("CHEST PA"), 400.0},
        {QStringLiteral("EXEC-A"), QStringLiteral("EL0001"), QStringLiteral("ECG"), 400.0},
        {QStringLiteral("EXEC-B"), QStringLiteral("US0001"), QStringLiteral("ABDOMEN"), 2000.0},
    };
}

QString DemoGenerator::randomTime(int fromHour, int toHour) {
    return QStringLiteral("%1:%2:%3")
        .arg(m_random.between(fromHour, toHour), 2, 10, QChar(u'0'))
        .arg(m_random.between(0, 59), 2, 10, QChar(u'0'))
        .arg(m_random.between(0, 59), 2, 10, QChar(u'0'));
}

QString DemoGenerator::nextRef(const QString& prefix) {
    return QStringLiteral("%1-%2").arg(prefix).arg(m_nextRef++);
}

const DemoGenerator::Item& DemoGenerator::randomItem(const QString& revenue) {
    return m_random.pick(m_items[revenue]);
}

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
    if (index % 9 == 4) {
        birth = QVariant();
    } else if (index % 9 == 7) {
        birth = QStringLiteral("01/01/1900");
    }
    const bool married = year < 1995 && m_random.chance(0.7);
    const QString spouse =
        married ? QStringLiteral("%1 %2").arg(
                      latin(female ? m_random.pick(maleNames) : m_random.pick(femaleNames)),
                      latin(m_random.pick(lastNames)))
                : QString();
    const QString town = latin(m_random.pick(towns));
    const QString house =
        QStringLiteral("%1 %2").arg(m_random.between(1, 999)).arg(latin(m_random.pick(streets)));
    const QString contact = married ? spouse
                                    : QStringLiteral("%1 %2").arg(latin(m_random.pick(femaleNames)),
                                                                  last.trimmed().toUpper());
    const bool employed = m_random.chance(0.5);
    const QString employer = employed ? latin(m_random.pick(companies)) : QString();
    auto orNull = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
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

void DemoGenerator::addTransaction(const QString& idNum, const QDate& date, const QString& time,
                                   const QString& revenue, const QString& item,
                                   const QString& description, const QVariant& quantity,
                                   double amount, const QString& drcr, const QString& refNum,
                                   const QVariant& room, const QString& user,
                                   const QVariant& location, const QVariant& section, int hemo,
                                   const QVariant& lgrp, const QVariant& doctor,
                                   const QVariant& period) {
    m_pendingTransactions.append({idNum, isoDate(date), time, revenue,
                                  item.isEmpty() ? QVariant() : QVariant(item), description,
                                  quantity, money(amount), drcr, refNum, room, user, location,
                                  section, hemo, lgrp, doctor, period});
}

void DemoGenerator::addCharge(Admission& a, const QString& revenue, const QDate& date,
                              double quantity) {
    const Item& item = randomItem(revenue);
    if (quantity <= 0) {
        quantity = revenue == u"PH"   ? m_random.between(1, 10)
                   : revenue == u"CS" ? m_random.between(1, 5)
                   : revenue == u"OX" ? m_random.between(2, 24)
                   : revenue == u"NS" ? m_random.between(1, 3)
                                      : 1;
    }
    QString location = item.location;
    if (revenue == u"PH" && m_random.chance(0.12)) {
        static const char* const odd[] = {"114", "93", "109", "110", "113", "103"};
        location = latin(m_random.pick(odd));
    } else if ((revenue == u"CS" || revenue == u"NS") && m_random.chance(0.25)) {
        static const char* const odd[] = {"22", "100", "30", "26", "43", "41", "31", "36"};
        location = latin(m_random.pick(odd));
    }
    const int hemo = revenue == u"DI" || (revenue == u"NS" && m_random.chance(0.05)) ? 1 : 0;
    const QString user = revenue == u"PH" ? QStringLiteral("PHARM%1").arg(m_random.between(1, 3))
                         : revenue == u"LB"
                             ? QStringLiteral("MEDTECH%1").arg(m_random.between(1, 2))
                             : QStringLiteral("NURSE%1").arg(m_random.between(1, 6));
    addTransaction(a.idNum, date, randomTime(), revenue, item.id, item.description, quantity,
                   item.price * quantity, QStringLiteral("D"), nextRef(QStringLiteral("CS")),
                   a.roomOn(date), user, location,
                   item.section.isEmpty() ? QVariant() : QVariant(item.section), hemo,
                   QStringLiteral(""), QVariant(), QVariant());
}

void DemoGenerator::makeOutpatientVisit(const QString& idNum, const QString& hospitalNumber,
                                        const QString& name, const QString& address,
                                        const QDate& date, int rows) {
    const QString time = randomTime(7, 20);
    const QString endTime = randomTime(21, 23);
    m_patient.rows.append({idNum, hospitalNumber, 2, name, address, QVariant(), isoDate(date), time,
                           isoDate(date), endTime, QVariant(), QVariant(), QStringLiteral("P"),
                           QVariant(), QStringLiteral("S"), QVariant(), QVariant(),
                           m_random.pick(m_doctors).at(0)});
    Admission a;
    a.idNum = idNum;
    a.hospitalNumber = hospitalNumber;
    addCharge(a, QStringLiteral("ER"), date, 1);
    const char* const codes[] = {"LB", "LB", "XR", "PH", "PH", "CS", "EL", "US"};
    for (int i = 1; i < rows - 1; ++i) {
        addCharge(a, latin(m_random.pick(codes)), date);
    }
    double total = 0;
    for (const QVariantList& r : m_pendingTransactions) {
        total += r.at(7).toDouble();
    }
    if (rows > 1) {
        addTransaction(idNum, date, QStringLiteral("23:00:00"), QStringLiteral("PY"), QString(),
                       QStringLiteral("PAYMENT - THANK YOU"), QVariant(), -money(total),
                       QStringLiteral("C"), nextRef(QStringLiteral("OR")), QVariant(),
                       QStringLiteral("CASHIER1"), QStringLiteral("80"), QVariant(), 0,
                       QStringLiteral(""), QVariant(), QVariant());
    }
    keepWithinStay(m_pendingTransactions, idNum, date, time, date, endTime);
}

void DemoGenerator::makePatient(int index) {
    const QString hospitalNumber = QStringLiteral("H%1").arg(index, 6, 10, QChar(u'0'));
    const bool missingMaster = index == 6;
    const bool mixedCase = index % 5 == 3;
    if (!missingMaster) {
        makeMaster(index, hospitalNumber, mixedCase);
    }
    // The name and address at admission, as the admitting clerk wrote them.
    QString name;
    QString address;
    if (missingMaster) {
        name = QStringLiteral("SALVADOR, NIÑO P.");
        address = QStringLiteral("BIÑAN, LAGUNA");
    } else {
        const QVariantList& m = m_master.rows.last();
        name =
            QStringLiteral("%1, %2 %3.")
                .arg(m.at(1).toString().trimmed().toUpper(), m.at(2).toString().trimmed().toUpper(),
                     m.at(3).toString().trimmed().toUpper().left(1));
        address = QStringLiteral("%1, %2, %3")
                      .arg(m.at(4).toString(), m.at(5).toString(), m.at(6).toString());
    }

    bool outpatient = index == 4 || index == 5;
    if (index > 8) {
        outpatient = m_random.chance(0.2);
    }
    if (outpatient) {
        const bool walkIn = index == 5 || (index > 8 && m_random.chance(0.5));
        const QString idNum = walkIn ? QStringLiteral("T%1").arg(index, 6, 10, QChar(u'0'))
                                     : QStringLiteral("%1B").arg(index, 6, 10, QChar(u'0'));
        makeOutpatientVisit(idNum, hospitalNumber, name, address,
                            lastAudit.addDays(-m_random.between(0, 30)),
                            std::max(4, m_options.transactionsPerAdmission / 5));
        std::stable_sort(m_pendingTransactions.begin(), m_pendingTransactions.end(),
                         [](const QVariantList& a, const QVariantList& b) {
                             return a.at(1).toString() + a.at(2).toString() <
                                    b.at(1).toString() + b.at(2).toString();
                         });
        m_transactions.rows += m_pendingTransactions;
        m_pendingTransactions.clear();
        return;
    }
    makeInpatient(index, hospitalNumber, name, address);
}

void DemoGenerator::makeInpatient(int index, const QString& hospitalNumber, const QString& name,
                                  const QString& address) {
    Random& r = m_random;
    const int wanted = std::max(1, m_options.transactionsPerAdmission);
    const bool full = index == 1;
    const bool admitted = index == 2 || index == 3 || (index > 8 && r.chance(0.15));
    const bool manyPeriods = index == 7;
    const bool onlyMaintained = index == 8;
    const bool withVisit = full || (index > 8 && r.chance(0.15));

    Admission a;
    a.idNum = QStringLiteral("A%1").arg(index, 6, 10, QChar(u'0'));
    a.hospitalNumber = hospitalNumber;
    a.discharged = !admitted;
    const int stay = std::clamp(wanted / 12 + r.between(-1, 2), manyPeriods ? 8 : 2, 150);
    QDate dcrDate;
    QString dcrTime;
    if (admitted) {
        a.admDate = lastAudit.addDays(-stay + 1);
        a.lastDay = lastAudit.addDays(-1);
    } else {
        dcrDate = lastAudit.addDays(-r.between(0, 20));
        dcrTime = randomTime(9, 18);
        a.admDate = dcrDate.addDays(-stay);
        a.lastDay = dcrDate;
    }
    a.admTime = randomTime(0, 23);

    // Room periods. A transfer ends one period and starts the next on the same day.
    const int roomClass = r.between(0, 3);
    const auto& firstRoom = r.pick(m_rooms[roomClass]);
    const QDate end = a.discharged ? dcrDate : QDate();
    auto addPeriod = [&](int kind, const QString& room, double rate, const QDate& from,
                         const QString& fromTime, const QDate& to, const QString& toTime) {
        a.periods.append({m_nextPeriod++, kind, room, rate, from, fromTime, to, toTime});
    };
    if (onlyMaintained) {
        // Kept a private room while staying in the ICU; no regular period was opened.
        addPeriod(2, firstRoom.first, money(firstRoom.second / 2), a.admDate, a.admTime, end,
                  dcrTime);
    } else {
        const int transfers = manyPeriods ? 3 : full ? 1 : (stay >= 4 && r.chance(0.25) ? 1 : 0);
        QDate from = a.admDate;
        QString fromTime = a.admTime;
        std::pair<QString, double> room = firstRoom;
        const int lastDayIndex = stay; // days from admission to the end of the stay
        for (int t = 0; t <= transfers; ++t) {
            if (t == transfers) {
                addPeriod(1, room.first, room.second, from, fromTime, end, dcrTime);
                break;
            }
            const int offset = (lastDayIndex * (t + 1)) / (transfers + 1);
            const QDate to = a.admDate.addDays(std::max(1, offset));
            const QString toTime = randomTime(8, 20);
            const bool toIcu = t == 0 && (full || manyPeriods);
            const auto next = toIcu ? r.pick(m_rooms[4]) : r.pick(m_rooms[r.between(0, 3)]);
            addPeriod(1, room.first, room.second, from, fromTime, to, toTime);
            if (toIcu) {
                // The ward room is kept while the patient is in the ICU.
                const QDate back =
                    a.admDate.addDays(std::max(2, (lastDayIndex * (t + 2)) / (transfers + 1)));
                addPeriod(2, room.first, money(room.second / 2), to, toTime,
                          back <= a.lastDay ? back : to.addDays(1), randomTime(8, 20));
            }
            if (manyPeriods && t == 1) {
                addPeriod(2, room.first, money(room.second / 2), to, toTime, to.addDays(1), toTime);
            }
            room = next;
            from = to;
            fromTime = toTime;
        }
    }
    // The period the patient is in now decides the room of the admission.
    QString currentRoom;
    double currentRate = 0;
    for (const Period& p : a.periods) {
        if (p.kind == 1 || currentRoom.isEmpty()) {
            currentRoom = p.room;
            currentRate = p.rate;
        }
    }

    // Room days posted so far: closed periods up to their end, running ones up to the audit.
    int roomRows = 0;
    for (const Period& p : a.periods) {
        const QDate stop = p.to.isValid() ? p.to : lastAudit;
        QDate d = p.from;
        do {
            addTransaction(
                a.idNum, d, QStringLiteral("00:00:00"), QStringLiteral("RA"), p.room,
                (p.kind == 1 ? QStringLiteral("ROOM & BOARD - ")
                             : QStringLiteral("ROOM MAINTAINED - ")) +
                    p.room,
                1, p.rate, QStringLiteral("D"),
                QStringLiteral("RB%1-%2").arg(p.id).arg(d.toString(QStringLiteral("MMdd"))), p.room,
                QStringLiteral("ROOMCHG"), QVariant(), QVariant(), 0, QStringLiteral(""),
                QVariant(), p.id);
            ++roomRows;
            d = d.addDays(1);
        } while (d < stop);
    }

    const QString doctor = r.pick(m_doctors).at(0);
    const QVariant medicare = full ? QVariant(QStringLiteral("SM"))
                              : index == 3 || r.chance(0.35)
                                  ? QVariant()
                                  : QVariant(latin(r.pick(medicareTypes)));
    const QVariant plan = index == 3      ? QVariant(QStringLiteral("N"))
                          : r.chance(0.1) ? QVariant()
                                          : QVariant(QStringLiteral("S"));
    const QVariant company =
        index == 6 || (!full && r.chance(0.15)) ? QVariant(latin(r.pick(companies))) : QVariant();
    const QString visit = QStringLiteral("%1B").arg(index, 6, 10, QChar(u'0'));

    auto day = [&]() { return a.admDate.addDays(r.between(0, a.admDate.daysTo(a.lastDay))); };
    auto credit = [&](const QString& code, const QString& item, const QString& text, double amount,
                      const QDate& date, const QVariant& lgrp, const QString& prefix) {
        addTransaction(a.idNum, date, randomTime(8, 21), code, item, text, QVariant(), amount,
                       QStringLiteral("C"), nextRef(prefix), a.roomOn(date),
                       QStringLiteral("CASHIER%1").arg(r.between(1, 2)), QStringLiteral("80"),
                       QVariant(), 0, lgrp, QVariant(), QVariant());
    };
    const QDate billDay = a.lastDay;

    // Fixed parts of the bill: what the profile asks for.
    if (full || r.chance(0.7)) {
        credit(QStringLiteral("PP"), QString(), QStringLiteral("DEPOSIT"),
               -double(r.between(1, 4) * 5000), a.admDate, QStringLiteral(""),
               QStringLiteral("OR"));
    }
    const int doctors = full ? 2 : r.between(0, 2);
    QVector<std::pair<QStringList, double>> fees;
    for (int i = 0; i < doctors; ++i) {
        const QStringList& doc =
            i == 0 ? m_doctors.at(doctor.mid(1).toInt() - 1) : r.pick(m_doctors);
        const double fee = r.between(6, 50) * 500.0;
        fees.append({doc, fee});
        const QDate d = day();
        addTransaction(a.idNum, d, randomTime(), QStringLiteral("MD"), doc.at(0),
                       QStringLiteral("PF - ") + doc.at(1), QVariant(), fee, QStringLiteral("P"),
                       nextRef(QStringLiteral("PF")), a.roomOn(d), QStringLiteral("BILLING1"),
                       QStringLiteral("90"), QVariant(), 0, QStringLiteral(""), doc.at(0),
                       QVariant());
    }
    if (!fees.isEmpty() && (full || r.chance(0.4))) {
        const auto& [doc, fee] = fees.first();
        addTransaction(a.idNum, billDay, randomTime(8, 21), QStringLiteral("PF"), doc.at(0),
                       QStringLiteral("PF PAYMENT - ") + doc.at(1), QVariant(), -money(fee / 2),
                       QStringLiteral("P"), nextRef(QStringLiteral("OR")), a.roomOn(billDay),
                       QStringLiteral("CASHIER1"), QStringLiteral("80"), QVariant(), 0,
                       QStringLiteral(""), doc.at(0), QVariant());
    }
    if (medicare.isValid()) {
        const char* const medItems[][2] = {{"4784", "MEDICARE - ROOM AND BOARD"},
                                           {"4785", "MEDICARE - DRUGS AND MEDICINES"},
                                           {"4786", "MEDICARE - X-RAY AND LABORATORY"},
                                           {"4787", "MEDICARE - OPERATING ROOM"}};
        for (const auto& m : medItems) {
            if (full || r.chance(0.6)) {
                credit(QStringLiteral("CA"), latin(m[0]), latin(m[1]),
                       -double(r.between(4, 40) * 100), billDay, QStringLiteral(""),
                       QStringLiteral("MC"));
            }
        }
        if (full || r.chance(0.3)) {
            const char* const ssItems[][2] = {{"SS1", "SSS MEDICARE - ROOM"},
                                              {"SS2", "SSS MEDICARE - DRUGS"},
                                              {"SS3", "SSS MEDICARE - X-RAY/LAB"},
                                              {"SS4", "SSS MEDICARE - OR"},
                                              {"S5", "SSS MEDICARE - ROOM (OLD CODE)"}};
            for (const auto& m : ssItems) {
                if (full || r.chance(0.5)) {
                    credit(QStringLiteral("SS"), latin(m[0]), latin(m[1]),
                           -double(r.between(2, 20) * 100), billDay, QStringLiteral(""),
                           QStringLiteral("MC"));
                }
            }
        }
        if (full) {
            addTransaction(a.idNum, billDay, randomTime(8, 21), QStringLiteral("MP"), QString(),
                           QStringLiteral("MEDICARE PAYMENT RECEIVED"), QVariant(), 1200.0,
                           QStringLiteral("D"), nextRef(QStringLiteral("MC")), a.roomOn(billDay),
                           QStringLiteral("BILLING1"), QStringLiteral("90"), QVariant(), 0,
                           QStringLiteral(""), QVariant(), QVariant());
            credit(QStringLiteral("MN"), QString(), QStringLiteral("MEDICARE REFUND"), -350.0,
                   billDay, QStringLiteral(""), QStringLiteral("MC"));
        }
    }
    if (full || company.isValid()) {
        credit(QStringLiteral("CP"), QString(), QStringLiteral("COMPANY PAYMENT"),
               -double(r.between(5, 30) * 200), billDay, QStringLiteral(""), QStringLiteral("CP"));
        if (full) {
            credit(QStringLiteral("CP"), QString(), QStringLiteral("COMPANY PAYMENT - GUARANTEE"),
                   -1000.0, billDay, QStringLiteral("C"), QStringLiteral("CP"));
        }
    }
    if (full || r.chance(0.2)) {
        credit(QStringLiteral("CD"), QString(), QStringLiteral("DISCOUNT"), -500.0, billDay,
               QStringLiteral("D"), QStringLiteral("DS"));
    }
    if (full || r.chance(0.15)) {
        credit(QStringLiteral("DS"), QString(), QStringLiteral("SENIOR CITIZEN DISCOUNT 20%"),
               -money(r.between(5, 40) * 97.5), billDay, QStringLiteral("D"), QStringLiteral("DS"));
    }
    if (full || r.chance(0.05)) {
        credit(QStringLiteral("QF"), QString(), QStringLiteral("PCSO CHARITY FUND"), -2500.0,
               billDay, QVariant(), QStringLiteral("QF"));
    }
    if (full) {
        // Set-aside debits and the special rooms.
        for (const char* code : {"SP", "MT", "DX", "OR", "OS", "RM", "DI", "US", "CT", "NE", "PA",
                                 "PN", "EL", "PT", "PC", "OX", "ER"}) {
            addCharge(a, latin(code), day());
        }
        for (const char* section : {"F", "D", "J"}) {
            for (const Item& item : m_items[QStringLiteral("LB")]) {
                if (item.section == latin(section)) {
                    const QDate d = day();
                    addTransaction(a.idNum, d, randomTime(), QStringLiteral("LB"), item.id,
                                   item.description, 1, item.price, QStringLiteral("D"),
                                   nextRef(QStringLiteral("LB")), a.roomOn(d),
                                   QStringLiteral("MEDTECH1"), item.location, item.section, 0,
                                   QStringLiteral(""), QVariant(), QVariant());
                    break;
                }
            }
        }
        // A drug returned to the pharmacy and a room day reversed by billing.
        const Item& drug = m_items[QStringLiteral("PH")].at(2);
        const QDate d = day();
        addTransaction(a.idNum, d, randomTime(), QStringLiteral("PH"), drug.id,
                       QStringLiteral("RETURN - ") + drug.description, 2, -2 * drug.price,
                       QStringLiteral("C"), nextRef(QStringLiteral("RT")), a.roomOn(d),
                       QStringLiteral("PHARM1"), drug.location, QVariant(), 0, QStringLiteral(""),
                       QVariant(), QVariant());
        const Period& p = a.periods.first();
        addTransaction(a.idNum, p.from, QStringLiteral("23:00:00"), QStringLiteral("RA"), p.room,
                       QStringLiteral("ROOM & BOARD ADJUSTMENT - ") + p.room, 1, -p.rate,
                       QStringLiteral("C"), nextRef(QStringLiteral("ADJ")), p.room,
                       QStringLiteral("BILLING1"), QVariant(), QVariant(), 0, QStringLiteral(""),
                       QVariant(), p.id);
        // A hemodialysis request charged through the nursing service.
        addTransaction(a.idNum, day(), randomTime(), QStringLiteral("NS"), QStringLiteral("NS0002"),
                       QStringLiteral("HEMODIALYSIS NURSING CARE"), 1, 850.0, QStringLiteral("D"),
                       nextRef(QStringLiteral("CS")), a.roomOn(a.admDate), QStringLiteral("NURSE1"),
                       QStringLiteral("22"), QVariant(), 1, QStringLiteral(""), QVariant(),
                       QVariant());
    }

    // Ordinary charges make up the rest of the admission's rows; payments close the bill.
    const bool pays = a.discharged && (full || r.chance(0.6));
    const int fixedRows = int(m_pendingTransactions.size()) - roomRows;
    const int ordinary = std::max(0, wanted - roomRows - fixedRows - (pays ? 1 : 0));
    const char* const weighted[] = {"PH", "PH", "PH", "PH", "PH", "PH", "PH", "PH", "LB", "LB",
                                    "LB", "LB", "CS", "CS", "NS", "NS", "XR", "OX", "PC", "EL"};
    for (int i = 0; i < ordinary; ++i) {
        const QString code = latin(r.pick(weighted));
        if (i % 40 == 39) {
            // Now and then a charge goes back.
            const Item& item = randomItem(code);
            const QDate d = day();
            addTransaction(a.idNum, d, randomTime(), code, item.id,
                           QStringLiteral("RETURN - ") + item.description, 1, -item.price,
                           QStringLiteral("C"), nextRef(QStringLiteral("RT")), a.roomOn(d),
                           QStringLiteral("PHARM2"), item.location,
                           item.section.isEmpty() ? QVariant() : QVariant(item.section), 0,
                           QStringLiteral(""), QVariant(), QVariant());
        } else {
            addCharge(a, code, day());
        }
    }
    if (pays) {
        double balance = 0;
        for (const QVariantList& row : m_pendingTransactions) {
            balance += row.at(7).toDouble();
        }
        if (balance > 0) {
            credit(QStringLiteral("PY"), QString(), QStringLiteral("PAYMENT - THANK YOU"),
                   -money(full ? balance / 2 : balance), billDay, QStringLiteral(""),
                   QStringLiteral("OR"));
        } else {
            addCharge(a, QStringLiteral("PH"), day()); // nothing to pay: one more charge instead
        }
    }
    keepWithinStay(m_pendingTransactions, a.idNum, a.admDate, a.admTime,
                   a.discharged ? dcrDate : QDate(), dcrTime);
    std::stable_sort(m_pendingTransactions.begin(), m_pendingTransactions.end(),
                     [](const QVariantList& x, const QVariantList& y) {
                         return x.at(1).toString() + x.at(2).toString() <
                                y.at(1).toString() + y.at(2).toString();
                     });

    // The outpatient visit that led to the admission comes first in the ledger.
    if (withVisit) {
        QVector<QVariantList> admissionRows;
        admissionRows.swap(m_pendingTransactions);
        makeOutpatientVisit(visit, hospitalNumber, name, address, a.admDate.addDays(-1),
                            std::max(4, m_options.transactionsPerAdmission / 10));
        m_transactions.rows += m_pendingTransactions;
        m_pendingTransactions.swap(admissionRows);
    }
    m_transactions.rows += m_pendingTransactions;
    m_pendingTransactions.clear();

    m_patient.rows.append(
        {a.idNum, hospitalNumber, 1, name, address, company, isoDate(a.admDate), a.admTime,
         a.discharged ? QVariant(isoDate(dcrDate)) : QVariant(),
         a.discharged ? QVariant(dcrTime) : QVariant(), currentRoom, currentRate,
         index == 2 || r.chance(0.2) ? QStringLiteral("S") : QStringLiteral("P"), medicare, plan,
         withVisit ? QVariant(visit) : QVariant(),
         admitted ? QVariant(isoDate(lastAudit) + QStringLiteral(" 00:00:00")) : QVariant(),
         doctor});
    for (const Period& p : a.periods) {
        m_periods.rows.append({p.id, a.idNum, p.kind, p.room, p.rate, isoDate(p.from), p.fromTime,
                               p.to.isValid() ? QVariant(isoDate(p.to)) : QVariant(),
                               p.to.isValid() ? QVariant(p.toTime) : QVariant()});
    }

    // Nurses' discharge notices: several for the second patient (the first one counts).
    if (index == 2) {
        m_notices.rows.append({a.idNum, QStringLiteral("2026-12-21 10:00:00"),
                               QStringLiteral("NURSE3"), QStringLiteral("70")});
        m_notices.rows.append({a.idNum, QStringLiteral("2026-12-22 15:30:00"),
                               QStringLiteral("NURSE4"), QStringLiteral("70")});
    } else if (a.discharged && (full || r.chance(0.5))) {
        m_notices.rows.append({a.idNum, isoDate(dcrDate) + u' ' + dcrTime,
                               QStringLiteral("NURSE%1").arg(r.between(1, 6)),
                               QStringLiteral("70")});
    }

    if (full) {
        m_special.rows.append({a.idNum, 1, 1500.0, QStringLiteral("Endorsed by the MSS head")});
    } else if (r.chance(0.2)) {
        const bool special = r.chance(0.5);
        m_special.rows.append(
            {a.idNum, special ? 1 : 0,
             special ? QVariant(r.chance(0.3) ? 0.5 : r.between(1, 20) * 250.0) : QVariant(),
             r.chance(0.5) ? QVariant(QStringLiteral("Indigent patient"))
                           : QVariant(QStringLiteral(" "))});
    }
}

} // namespace tavorin::billingdb
