/*
 * Fills the demo hospital's item, doctor, room and package catalogs. An item, doctor or room goes
 * two ways: into a lookup member that later draws use (m_items by revenue code, m_doctors, m_rooms
 * by class) and into the rows bound for its table, so a generated charge names something the
 * tables also hold. Packages exist as rows alone. Items, rooms and packages are fixed data, while
 * the doctors draw from m_random, so the number and order of their draws decide what the patients
 * after them get.
 */
#include "DemoParts.h"

using namespace Qt::StringLiterals;

namespace tavorin {

using namespace demo;

namespace {

// The item catalogue, by revenue code: the laboratory's sections and the locations that
// post each kind of charge.
struct ItemSpec {
    const char* revenue;
    const char* id;
    const char* description;
    double price;
    // makeItems() stores an empty section as null in the item's row; in this table the laboratory
    // items (LB) are the ones that carry a section.
    const char* section;
    const char* location;
};
// Charges are drawn from the list of one revenue code, so adding, removing or moving an item
// changes what a seed gives.
const ItemSpec items[] = {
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

const char* const specialties[] = {"INTERNAL MEDICINE", "SURGERY",    "PEDIATRICS",
                                   "OB-GYNE",           "CARDIOLOGY", "ANESTHESIOLOGY",
                                   "RADIOLOGY",         "NEPHROLOGY"};

// The classes of rooms, in the order of DemoGenerator::m_rooms.
struct RoomClass {
    const char* name;
    const char* prefix;
    // Rooms are numbered from 1 to count; the five classes give 10 + 10 + 15 + 2 + 4 = 41 rooms.
    int count;
    double rate;
    const char* location;
};
// The position is the class's index in m_rooms: ordinary rooms are drawn from 0 to 3 and the ICU
// is taken as 4, so a class inserted before the ICU would break those draws.
const RoomClass classes[] = {{"WARD", "W1-", 10, 800.0, "70"},
                             {"SEMI-PRIVATE", "2", 10, 1500.0, "70"},
                             {"PRIVATE", "3", 15, 2500.0, "71"},
                             {"SUITE", "4", 2, 5000.0, "71"},
                             {"ICU", "ICU-", 4, 4500.0, "72"}};

} // namespace

// Made before the first patient: the doctors' names are the first draws of every seed.
void DemoGenerator::makeCatalogs() {
    makeItems();
    makeDoctors();
    makeRooms();
    m_packageRows.rows = {
        {u"EXEC-A"_s, u"LB0001"_s, u"CBC"_s, 300.0},
        {u"EXEC-A"_s, u"LB0003"_s, u"FBS"_s, 150.0},
        {u"EXEC-A"_s, u"XR0001"_s, u"CHEST PA"_s, 400.0},
        {u"EXEC-A"_s, u"EL0001"_s, u"ECG"_s, 400.0},
        {u"EXEC-B"_s, u"US0001"_s, u"ABDOMEN"_s, 2000.0},
    };
}

void DemoGenerator::makeItems() {
    for (const ItemSpec& s : items) {
        Item item{latin(s.revenue), latin(s.id),      latin(s.description),
                  s.price,          latin(s.section), latin(s.location)};
        // Items keep the order of the table within their revenue code, and a code's list comes
        // into being with its first item.
        m_items[item.revenue].append(item);
        m_itemRows.rows.append({item.revenue, item.id, item.description, item.price,
                                item.section.isEmpty() ? QVariant() : QVariant(item.section),
                                item.location});
    }
}

void DemoGenerator::makeDoctors() {
    for (int i = 1; i <= 12; ++i) {
        // The sex picks the list of first names, then the names and the specialty are drawn; one
        // doctor more or less shifts the random stream for the patients.
        const bool female = m_random.chance(0.5);
        const QString name = u"DR. %1 %2. %3"_s.arg(
            latin(female ? m_random.pick(femaleNames) : m_random.pick(maleNames)),
            // The middle initial is the mother's surname's, as Filipino names go.
            latin(m_random.pick(lastNames)).left(1), latin(m_random.pick(lastNames)));
        // Padded to three digits, so i = 7 gives D007. The number less one is the doctor's index
        // in m_doctors, which lets a doctor be found again from the id.
        const QString id = u"D%1"_s.arg(i, 3, 10, QChar(u'0'));
        m_doctors.append({id, name});
        m_doctorRows.rows.append({id, name, latin(m_random.pick(specialties))});
    }
}

void DemoGenerator::makeRooms() {
    for (int c = 0; c < 5; ++c) {
        for (int n = 1; n <= classes[c].count; ++n) {
            // Wards and the ICU append the plain number, the other classes a two-digit one: room 3
            // is W1-3 in the ward, ICU-3 in the ICU and 303 among the private rooms.
            const QString id =
                c == 0 || c == 4
                    ? u"%1%2"_s.arg(latin(classes[c].prefix)).arg(n)
                    : u"%1%2"_s.arg(latin(classes[c].prefix)).arg(n, 2, 10, QChar(u'0'));
            m_rooms[c].append({id, classes[c].rate});
            m_roomRows.rows.append(
                {id, latin(classes[c].name), classes[c].rate, latin(classes[c].location)});
        }
    }
}

// Expects makeItems() to have filled the list of this revenue code.
const DemoGenerator::Item& DemoGenerator::randomItem(const QString& revenue) {
    return m_random.pick(m_items[revenue]);
}

} // namespace tavorin
