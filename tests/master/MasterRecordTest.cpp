/*
 * Checks how clsMaster reads a patient's master row into its properties, and what stays in them
 * when a read is partial, finds nothing or fails. Each fixture test gets its own embedded database
 * with five patients whose texts name both the patient and the column, so a value shows where it
 * came from. A test calls connect() and then OpenMasterFile, which works through the shared
 * connection and recordset of context(). These outlive a test, so TearDown releases the
 * connection. One table of columns and properties drives both the inserted rows and the expected
 * values, and the last test inspects the meta-object without a database.
 */
#include "billingdb/BillingDatabase.h"
#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "master/clsMaster.h"
#include "support/PublishedOrder.h"
#include "values/ComponentError.h"

#include <QMetaProperty>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

using tavorin::clsMaster;
using tavorin::ComponentError;
using tavorin::context;

namespace {

// Column, property: the reading table of the master record.
struct Mapping {
    const char* column;
    const char* property;
    // True for the properties that a read with true as its second argument also fills; the others
    // change only in a full read.
    bool basic;
};

// The list has 33 entries. SeniorCitizen and BirthDate are left out because they follow rules of
// their own, which makes 35 properties in all. Spouse stands twice, since one column fills both
// Spouse and SpouseName, and Province goes to a property of another name, Town.
const Mapping mappings[] = {
    {"HospNum", "HospitalNumber", true},
    {"LastName", "LastName", true},
    {"FirstName", "FirstName", true},
    {"MiddleName", "MiddleName", true},
    {"Housestreet", "Housestreet", true},
    {"Barangay", "Barangay", true},
    {"Province", "Town", true},
    {"Sex", "Sex", false},
    {"telnum", "Telephone", false},
    {"Nationality", "Nationality", false},
    {"Religion", "Religion", false},
    {"Spouse", "Spouse", false},
    {"Employer", "EmployerName", false},
    {"EmployerAddress", "EmployerAddress", false},
    {"EmployerTelNum", "EmployerTelNum", false},
    {"ContactName", "ContactName", false},
    {"ContactAddress", "ContactAddress", false},
    {"ContactTelNum", "ContactTelNum", false},
    {"ContactRelation", "ContactRelation", false},
    {"BarangayCaptain", "BarangayCaptain", false},
    {"Spouse", "SpouseName", false},
    {"SpouseAddress", "SpouseAddress", false},
    {"SpouseTelNum", "SpouseTelNum", false},
    {"Father", "FatherName", false},
    {"FatherAddress", "FatherAddress", false},
    {"FatherTelNum", "FatherTelNum", false},
    {"Mother", "MotherName", false},
    {"MotherAddress", "MotherAddress", false},
    {"MotherTelNum", "MotherTelNum", false},
    {"SSSGSISNum", "SSSGSISNum", false},
    {"CivilStatus", "CivilStatus", false},
    {"PatientStatus", "PatientStatus", false},
    {"Occupation", "Occupation", false},
};

// Reads by name through Qt's property system, where an unknown name gives an invalid QVariant and
// so an empty text. A misspelt name therefore looks like an empty property and does not fail to
// compile.
QString property(const clsMaster& m, const char* name) {
    return m.property(name).toString();
}

// A row whose every text column holds "<prefix> <column>" in lower case with blanks
// around it, so each property shows which column it came from and that it was trimmed
// and upper-cased.
QString masterRow(const QString& hospNum, const QString& prefix, const QString& senior,
                  const QString& birthDate) {
    // HospNum goes in first and without padding, because the tests search by it.
    QStringList columns{u"HospNum"_s};
    QStringList values{u"'%1'"_s.arg(hospNum)};
    for (const Mapping& m : mappings) {
        const QString column = QString::fromLatin1(m.column);
        // The second Spouse entry is skipped here, as an INSERT must not name a column twice.
        if (column == QLatin1String("HospNum") || columns.contains(column)) {
            continue;
        }
        columns << column;
        // With the prefix "dela cruz", LastName is stored as "  dela cruz lastname " and is
        // expected back as "DELA CRUZ LASTNAME".
        values << u"'  %1 %2 '"_s.arg(prefix, column.toLower());
    }
    columns << u"SeniorCitizen"_s << u"BirthDate"_s;
    // Both values go in as raw SQL, so the caller writes the quotes itself or passes NULL.
    values << senior << birthDate;
    return u"INSERT INTO tbMaster(%1) VALUES (%2);"_s.arg(columns.join(QLatin1Char(',')),
                                                          values.join(QLatin1Char(',')));
}

// Gives each test a new folder and database but does not connect, so a test can change rows or
// procedures first, or go without a connection.
class MasterRecord : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        tavorin::createEmptyDatabase(dir.path());
        // Apart from number and name, the patients differ only in SeniorCitizen and BirthDate, and
        // BirthDateAndSeniorCitizenRules expects one outcome for each of these pairs.
        rows(masterRow(u"H1"_s, u"dela cruz"_s, u"1"_s, u"'03/15/1958'"_s) +
             masterRow(u"H2"_s, u"santos"_s, u"0"_s, u"'01/01/1900'"_s) +
             masterRow(u"H3"_s, u"reyes"_s, u"NULL"_s, u"NULL"_s) +
             masterRow(u"H4"_s, u"garcia"_s, u"-1"_s, u"''"_s) +
             masterRow(u"H5"_s, u"bautista"_s, u"0"_s, u"'  may 17, 1980 '"_s));
    }
    // Runs before the member dir is destroyed, so the connection is given up while its folder
    // still exists.
    void TearDown() override { context().releaseConnection(); }

    // Writes by folder path and not through the shared connection, so it also works before
    // connect().
    void rows(const QString& sql) { tavorin::runSqlScript(dir.path(), u"Billing"_s, sql); }
    void connect() {
        context().releaseConnection();
        // The text has the form of a SQL Server connection, but its server name is "sqlite:"
        // followed by the folder that SetUp filled.
        context().sharedConnection().open(
            u"Driver={SQL Server};Server=sqlite:%1;UID=sa;PWD=;"_s.arg(dir.path()));
        context().sharedConnection().setDefaultDatabase(tavorin::defaultDatabaseName());
        context().sharedRecordset().setCursorLocation(tavorin::CursorLocation::Client);
    }

    QTemporaryDir dir;
};

TEST_F(MasterRecord, AFullReadFillsEveryPropertyFromItsColumn) {
    connect();
    clsMaster m;
    EXPECT_TRUE(m.OpenMasterFile(u"H1"_s, false));
    for (const Mapping& map : mappings) {
        // The hospital number is the one value without a prefix, so it is compared with the plain
        // number.
        const QString expected = map.property == QLatin1String("HospitalNumber")
                                     ? u"H1"_s
                                     : u"DELA CRUZ "_s + QString::fromLatin1(map.column).toUpper();
        EXPECT_EQ(property(m, map.property), expected) << map.property;
    }
    // The two properties share a column, so a full read must leave them equal.
    EXPECT_EQ(property(m, "SpouseName"), property(m, "Spouse"));
    EXPECT_TRUE(m.property("SeniorCitizen").toBool());
    EXPECT_EQ(property(m, "BirthDate"), u"03/15/1958"_s);
    EXPECT_FALSE(context().sharedRecordset().isOpen()) << "the lookup closes what it opened";
}

TEST_F(MasterRecord, ABasicReadOfAnotherPatientChangesOnlyTheSevenBasicProperties) {
    connect();
    clsMaster m;
    ASSERT_TRUE(m.OpenMasterFile(u"H1"_s, false));
    // The same object is read again on purpose: what the basic read does not touch must still
    // belong to H1.
    ASSERT_TRUE(m.OpenMasterFile(u"H2"_s, true));
    for (const Mapping& map : mappings) {
        // After the second read LastName is "SANTOS LASTNAME", while Sex is still "DELA CRUZ SEX".
        const QString owner = map.basic ? u"SANTOS "_s : u"DELA CRUZ "_s;
        const QString expected = map.property == QLatin1String("HospitalNumber")
                                     ? u"H2"_s
                                     : owner + QString::fromLatin1(map.column).toUpper();
        EXPECT_EQ(property(m, map.property), expected) << map.property;
    }
    EXPECT_TRUE(m.property("SeniorCitizen").toBool()) << "still the first patient's";
    EXPECT_EQ(property(m, "BirthDate"), u"03/15/1958"_s);
}

TEST_F(MasterRecord, BirthDateAndSeniorCitizenRules) {
    struct Case {
        const char* hospitalNumber;
        const char* birthDate;
        bool senior;
    };
    const Case cases[] = {
        {"H1", "03/15/1958", true},    // 1
        {"H2", "0", false},            // the first day of 1900 means unknown
        {"H3", "0", false},            // null
        {"H4", "", true},              // empty stays empty; -1 is true
        {"H5", "may 17, 1980", false}, // trimmed, not upper-cased
    };
    connect();
    for (const Case& c : cases) {
        // A new object for each case, so no value can be left over from the patient before.
        clsMaster m;
        ASSERT_TRUE(m.OpenMasterFile(QString::fromLatin1(c.hospitalNumber), false));
        EXPECT_EQ(property(m, "BirthDate"), QString::fromLatin1(c.birthDate)) << c.hospitalNumber;
        EXPECT_EQ(m.property("SeniorCitizen").toBool(), c.senior) << c.hospitalNumber;
    }
}

TEST_F(MasterRecord, TheHospitalNumberIsSearchedTrimmedAndUpperCased) {
    connect();
    // Each spelling must find the row stored as H1, and the property must then hold H1 and not the
    // text that was given.
    for (const char* given : {"h1", "  H1 ", " h1"}) {
        clsMaster m;
        EXPECT_TRUE(m.OpenMasterFile(QString::fromLatin1(given), true));
        EXPECT_EQ(property(m, "HospitalNumber"), u"H1"_s) << given;
        EXPECT_EQ(property(m, "LastName"), u"DELA CRUZ LASTNAME"_s) << given;
    }
}

TEST_F(MasterRecord, NoRowIsSuccessAndKeepsThePreviousValues) {
    connect();
    clsMaster fresh;
    // True means that the lookup ran, not that it found a patient; the return value alone does not
    // tell the two apart.
    EXPECT_TRUE(fresh.OpenMasterFile(u"H404"_s, false));
    const QMetaObject& mo = clsMaster::staticMetaObject;
    // Starting at propertyOffset() leaves out what clsMaster inherits, such as objectName from
    // QObject.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        if (p.metaType() == QMetaType::fromType<bool>()) {
            EXPECT_FALSE(p.read(&fresh).toBool()) << p.name();
        } else {
            EXPECT_EQ(p.read(&fresh).toString(), QString()) << p.name();
        }
    }
    clsMaster used;
    ASSERT_TRUE(used.OpenMasterFile(u"H1"_s, false));
    // A value that no row holds shows that a lookup without a row neither clears nor rewrites what
    // the caller has set.
    used.setProperty("Occupation", u"set by the caller"_s);
    EXPECT_TRUE(used.OpenMasterFile(u"H404"_s, false));
    EXPECT_EQ(property(used, "LastName"), u"DELA CRUZ LASTNAME"_s);
    EXPECT_EQ(property(used, "Occupation"), u"set by the caller"_s);
    EXPECT_FALSE(context().sharedRecordset().isOpen());
}

// A missing column ends the read there: what was read stays, the recordset stays open.
TEST_F(MasterRecord, AMissingColumnFailsAfterTheColumnsBeforeIt) {
    // The new step returns the columns as far as Nationality and leaves out Religion, which is
    // read next. The basic columns are all there, so a basic read can still succeed later in this
    // test.
    rows(u"UPDATE _procedures SET sql = 'SELECT HospNum, LastName, FirstName, MiddleName, "
         u"Housestreet, Barangay, Province, Sex, telnum, SeniorCitizen, Nationality "
         u"FROM Billing.tbMaster WHERE HospNum = ?1' WHERE name = 'sp_Pars_SearchTbMaster'"_s);
    connect();
    clsMaster m;
    try {
        m.OpenMasterFile(u"H1"_s, false);
        ADD_FAILURE() << "a missing column must fail";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), 3265);
        EXPECT_TRUE(e.description().contains(u"Religion"_s)) << e.description().toStdString();
    }
    // Nationality was assigned before the failure and Religion was not, which shows that
    // properties are filled one by one and not all at the end.
    EXPECT_EQ(property(m, "Nationality"), u"DELA CRUZ NATIONALITY"_s);
    EXPECT_EQ(property(m, "Religion"), QString());
    EXPECT_TRUE(context().sharedRecordset().isOpen());
    // A basic read needs none of the missing columns, but the recordset is still open.
    EXPECT_THROW(m.OpenMasterFile(u"H2"_s, true), ComponentError);
    // The caller has to close the shared recordset after such a failure; until then even a read
    // that needs no missing column throws.
    context().sharedRecordset().close();
    EXPECT_TRUE(m.OpenMasterFile(u"H2"_s, true));
    EXPECT_EQ(property(m, "LastName"), u"SANTOS LASTNAME"_s);
}

TEST_F(MasterRecord, WithoutAConnectionTheReadFailsWithTheDataAccessError) {
    // SetUp does not connect, and this release also covers a connection left by anything that ran
    // earlier in the process.
    context().releaseConnection();
    clsMaster m;
    try {
        m.OpenMasterFile(u"H1"_s, false);
        ADD_FAILURE() << "no connection, no record";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::DataAccess);
    }
    EXPECT_EQ(property(m, "HospitalNumber"), QString());
}

TEST(MasterClass, PropertiesAreInTypeLibraryOrderAndAllTextsButOne) {
    const auto& order = masterPropertyOrder;
    const QMetaObject& mo = clsMaster::staticMetaObject;
    // An ASSERT and not an EXPECT, because the loop below indexes both lists up to 34 and must not
    // run with another count.
    ASSERT_EQ(mo.propertyCount() - mo.propertyOffset(), 35);
    for (int i = 0; i < 35; ++i) {
        const QMetaProperty p = mo.property(mo.propertyOffset() + i);
        EXPECT_STREQ(p.name(), order[i]);
        EXPECT_TRUE(p.isWritable());
        EXPECT_EQ(p.metaType(), QString::fromLatin1(order[i]) == QLatin1String("SeniorCitizen")
                                    ? QMetaType::fromType<bool>()
                                    : QMetaType::fromType<QString>())
            << order[i];
    }
    // indexOfMethod needs the exact normalized signature and returns -1 when there is none, so the
    // index is asserted before it is used.
    const int method = mo.indexOfMethod("OpenMasterFile(QString,bool)");
    ASSERT_GE(method, 0);
    EXPECT_EQ(mo.method(method).returnMetaType(), QMetaType::fromType<bool>());
}

} // namespace
