/*
 * Builds the fixed starting rows as TableRows values, each with a database name, a table name, the
 * column names and the rows. Three helpers turn literal arrays into one table each;
 * hospitalSeedRows puts their results first and adds three small Billing tables written in place.
 * Nothing here touches a database or keeps state, so each call builds the same list anew. Values
 * match columns by position alone, so a table's column list and its rows must be changed together.
 */
#include "SeedData.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Each value in the braces converts to a QVariant by itself, so one row can mix kinds: the footer
// row passes a number, texts and a null.
QVariantList row(std::initializer_list<QVariant> values) {
    return QVariantList(values);
}

TableRows revenueCodes() {
    TableRows t{"Build_file",
                "tbRevenueCode",
                {"RevenueID", "RevenueName", "RevenueDrcr", "DepartmentName"},
                {}};
    // The fixed width of four makes a fifth value a compile error, but a shorter row still
    // compiles and leaves null pointers, which fromLatin1 turns into null strings.
    const char* codes[][4] = {
        {"RA", "ROOM & BOARD", "D", "NURSING SERVICE"},
        {"PH", "PHARMACY", "D", "PHARMACY"},
        {"PC", "MEDICAL SUPPLIES", "D", "PHARMACY"},
        {"CS", "CENTRAL SUPPLY", "D", "CENTRAL SUPPLY"},
        {"CC", "CSR CONSIGNMENT", "D", "CENTRAL SUPPLY"},
        {"NS", "NURSING SUPPLIES", "D", "NURSING SERVICE"},
        {"OR", "OPERATING ROOM", "D", "SURGERY"},
        {"OS", "OR SUPPLIES", "D", "SURGERY"},
        {"RM", "RECOVERY ROOM", "D", "SURGERY"},
        {"DI", "HEMODIALYSIS", "D", "DIALYSIS"},
        {"KS", "KIDNEY STONE CENTER", "D", "DIALYSIS"},
        {"XR", "X-RAY", "D", "RADIOLOGY"},
        {"US", "ULTRASOUND", "D", "RADIOLOGY"},
        {"CT", "CT SCAN", "D", "RADIOLOGY"},
        {"NU", "NUCLEAR MEDICINE", "D", "RADIOLOGY"},
        {"LB", "LABORATORY", "D", "LABORATORY"},
        {"PT", "PHYSICAL THERAPY", "D", "REHABILITATION"},
        {"NE", "NEURO DIAGNOSTICS", "D", "NEUROLOGY"},
        {"EL", "ECG", "D", "HEART STATION"},
        {"HS", "HEART STATION", "D", "HEART STATION"},
        {"PA", "PULMONARY FUNCTION", "D", "PULMONARY"},
        {"PN", "RESPIRATORY THERAPY", "D", "PULMONARY"},
        {"ER", "EMERGENCY ROOM", "D", "EMERGENCY"},
        {"DR", "DELIVERY ROOM", "D", "OBSTETRICS"},
        {"OX", "OXYGEN", "D", "PULMONARY"},
        {"SP", "SPECIAL PROCEDURES", "D", "SURGERY"},
        {"MT", "MEDICAL TEAM FEE", "D", "SURGERY"},
        {"DX", "DIAGNOSTIC PACKAGE", "D", "LABORATORY"},
        {"MP", "MEDICARE PAYMENT", "D", "BILLING"},
        {"MD", "PROFESSIONAL FEE", "P", "DOCTORS"},
        {"PF", "PROFESSIONAL FEE PAYMENT", "P", "DOCTORS"},
        {"PP", "DEPOSIT", "C", "CASHIER"},
        {"PY", "PAYMENT", "C", "CASHIER"},
        {"CA", "MEDICARE DEDUCTION", "C", "BILLING"},
        {"SS", "SSS MEDICARE DEDUCTION", "C", "BILLING"},
        {"MN", "MEDICARE REFUND", "C", "BILLING"},
        {"CP", "COMPANY PAYMENT", "C", "CASHIER"},
        {"CD", "DISCOUNT", "C", "BILLING"},
        {"DS", "SENIOR CITIZEN DISCOUNT", "C", "BILLING"},
        {"QF", "CHARITY FUND", "C", "SOCIAL SERVICE"},
    };
    for (const auto& c : codes) {
        // fromLatin1 reads one byte as one character, so the literals have to stay plain ASCII; an
        // accented letter stored as UTF-8 would come out as two wrong characters.
        t.rows.append(row({QString::fromLatin1(c[0]), QString::fromLatin1(c[1]),
                           QString::fromLatin1(c[2]), QString::fromLatin1(c[3])}));
    }
    return t;
}

TableRows sections() {
    TableRows t{"Build_file", "tbSection", {"RevenueID", "SectionID", "SectionName"}, {}};
    const char* s[][2] = {{"F", "SURGICAL PATHOLOGY"}, {"D", "BACTERIOLOGY"},
                          {"J", "BLOOD BANK"},         {"H", "HEMATOLOGY"},
                          {"C", "CLINICAL CHEMISTRY"}, {"U", "URINALYSIS"}};
    for (const auto& x : s) {
        // The array gives two values for three columns and the revenue code is fixed here: {"H",
        // "HEMATOLOGY"} becomes LB, H, HEMATOLOGY. LB must stay equal to the laboratory's key in
        // revenueCodes.
        t.rows.append(row({u"LB"_s, QString::fromLatin1(x[0]), QString::fromLatin1(x[1])}));
    }
    return t;
}

TableRows locations() {
    TableRows t{"Build_file", "tbLocation", {"LocationID", "LocationName"}, {}};
    // The location numbers are texts, and as texts "114" sorts before "20". The rows keep the
    // order of this array, which is not numeric.
    const char* l[][2] = {
        {"10", "MAIN PHARMACY"},
        {"114", "OPD PHARMACY"},
        {"103", "OR PHARMACY"},
        {"113", "PULMONARY UNIT"},
        {"93", "RADIOLOGY SATELLITE"},
        {"109", "ULTRASOUND UNIT"},
        {"110", "CT SCAN UNIT"},
        {"20", "CENTRAL SUPPLY"},
        {"22", "ER SUPPLY"},
        {"100", "OR CENTRAL SUPPLY"},
        {"30", "RADIOLOGY SUPPLY"},
        {"26", "X-RAY SUPPLY"},
        {"43", "CT SUPPLY"},
        {"41", "DIALYSIS UNIT"},
        {"31", "PULMONARY SUPPLY"},
        {"36", "DELIVERY ROOM"},
        {"50", "LABORATORY"},
        {"60", "RADIOLOGY"},
        {"70", "NURSING STATION 2F"},
        {"71", "NURSING STATION 3F"},
        {"72", "INTENSIVE CARE UNIT"},
        {"80", "CASHIER"},
        {"90", "BILLING"},
        {"95", "EMERGENCY ROOM"},
    };
    for (const auto& x : l) {
        t.rows.append(row({QString::fromLatin1(x[0]), QString::fromLatin1(x[1])}));
    }
    return t;
}

} // namespace

QVector<TableRows> hospitalSeedRows() {
    // The revenue codes stand ahead of the sections that refer to one of them.
    QVector<TableRows> seeds{revenueCodes(), sections(), locations()};
    seeds.append({"Billing",
                  "tbBillingOfficials",
                  {"Supervisor", "Chief"},
                  {row({u"Ma. Luisa R. Bautista"_s, u"Ricardo T. Villanueva"_s})}});
    // Five values for five columns: the two adjacent literals join into one Footer1, and the empty
    // QVariant keeps Footer3's place as a null. Without it the closing thanks would move into
    // Footer3.
    seeds.append({"Billing",
                  "tbBillFooter",
                  {"FooterKind", "Footer1", "Footer2", "Footer3", "Footer4"},
                  {row({1,
                        u"This is a preliminary statement. Charges not yet posted will be "
                        u"billed separately."_s,
                        u"Please settle your account at the Cashier before discharge."_s,
                        QVariant(), u"Thank you for trusting our hospital."_s})}});
    seeds.append(
        {"Billing", "tbbillsoareference", {"Description"}, {row({u"STATEMENT OF ACCOUNT"_s})}});
    return seeds;
}

} // namespace tavorin
