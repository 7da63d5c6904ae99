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

using tavorin::clsMaster;
using tavorin::ComponentError;
using tavorin::context;

namespace {

// Column, property: the reading table of the master record.
struct Mapping {
    const char* column;
    const char* property;
    bool basic;
};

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

QString property(const clsMaster& m, const char* name) {
    return m.property(name).toString();
}

// A row whose every text column holds "<prefix> <column>" in lower case with blanks
// around it, so each property shows which column it came from and that it was trimmed
// and upper-cased.
QString masterRow(const QString& hospNum, const QString& prefix, const QString& senior,
                  const QString& birthDate) {
    QStringList columns{QStringLiteral("HospNum")};
    QStringList values{QStringLiteral("'%1'").arg(hospNum)};
    for (const Mapping& m : mappings) {
        const QString column = QString::fromLatin1(m.column);
        if (column == QLatin1String("HospNum") || columns.contains(column)) {
            continue;
        }
        columns << column;
        values << QStringLiteral("'  %1 %2 '").arg(prefix, column.toLower());
    }
    columns << QStringLiteral("SeniorCitizen") << QStringLiteral("BirthDate");
    values << senior << birthDate;
    return QStringLiteral("INSERT INTO tbMaster(%1) VALUES (%2);")
        .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
}

class MasterRecord : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        tavorin::createEmptyDatabase(dir.path());
        rows(masterRow(QStringLiteral("H1"), QStringLiteral("dela cruz"), QStringLiteral("1"),
                       QStringLiteral("'03/15/1958'")) +
             masterRow(QStringLiteral("H2"), QStringLiteral("santos"), QStringLiteral("0"),
                       QStringLiteral("'01/01/1900'")) +
             masterRow(QStringLiteral("H3"), QStringLiteral("reyes"), QStringLiteral("NULL"),
                       QStringLiteral("NULL")) +
             masterRow(QStringLiteral("H4"), QStringLiteral("garcia"), QStringLiteral("-1"),
                       QStringLiteral("''")) +
             masterRow(QStringLiteral("H5"), QStringLiteral("bautista"), QStringLiteral("0"),
                       QStringLiteral("'  may 17, 1980 '")));
    }
    void TearDown() override { context().releaseConnection(); }

    void rows(const QString& sql) {
        tavorin::runSqlScript(dir.path(), QStringLiteral("Billing"), sql);
    }
    void connect() {
        context().releaseConnection();
        context().sharedConnection().open(
            QStringLiteral("Driver={SQL Server};Server=sqlite:%1;UID=sa;PWD=;").arg(dir.path()));
        context().sharedConnection().setDefaultDatabase(tavorin::defaultDatabaseName());
        context().sharedRecordset().setCursorLocation(tavorin::CursorLocation::Client);
    }

    QTemporaryDir dir;
};

TEST_F(MasterRecord, AFullReadFillsEveryPropertyFromItsColumn) {
    connect();
    clsMaster m;
    EXPECT_TRUE(m.OpenMasterFile(QStringLiteral("H1"), false));
    for (const Mapping& map : mappings) {
        const QString expected =
            map.property == QLatin1String("HospitalNumber")
                ? QStringLiteral("H1")
                : QStringLiteral("DELA CRUZ ") + QString::fromLatin1(map.column).toUpper();
        EXPECT_EQ(property(m, map.property), expected) << map.property;
    }
    EXPECT_EQ(property(m, "SpouseName"), property(m, "Spouse"));
    EXPECT_TRUE(m.property("SeniorCitizen").toBool());
    EXPECT_EQ(property(m, "BirthDate"), QStringLiteral("03/15/1958"));
    EXPECT_FALSE(context().sharedRecordset().isOpen()) << "the lookup closes what it opened";
}

TEST_F(MasterRecord, ABasicReadOfAnotherPatientChangesOnlyTheSevenBasicProperties) {
    connect();
    clsMaster m;
    ASSERT_TRUE(m.OpenMasterFile(QStringLiteral("H1"), false));
    ASSERT_TRUE(m.OpenMasterFile(QStringLiteral("H2"), true));
    for (const Mapping& map : mappings) {
        const QString owner = map.basic ? QStringLiteral("SANTOS ") : QStringLiteral("DELA CRUZ ");
        const QString expected = map.property == QLatin1String("HospitalNumber")
                                     ? QStringLiteral("H2")
                                     : owner + QString::fromLatin1(map.column).toUpper();
        EXPECT_EQ(property(m, map.property), expected) << map.property;
    }
    EXPECT_TRUE(m.property("SeniorCitizen").toBool()) << "still the first patient's";
    EXPECT_EQ(property(m, "BirthDate"), QStringLiteral("03/15/1958"));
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
        clsMaster m;
        ASSERT_TRUE(m.OpenMasterFile(QString::fromLatin1(c.hospitalNumber), false));
        EXPECT_EQ(property(m, "BirthDate"), QString::fromLatin1(c.birthDate)) << c.hospitalNumber;
        EXPECT_EQ(m.property("SeniorCitizen").toBool(), c.senior) << c.hospitalNumber;
    }
}

TEST_F(MasterRecord, TheHospitalNumberIsSearchedTrimmedAndUpperCased) {
    connect();
    for (const char* given : {"h1", "  H1 ", " h1"}) {
        clsMaster m;
        EXPECT_TRUE(m.OpenMasterFile(QString::fromLatin1(given), true));
        EXPECT_EQ(property(m, "HospitalNumber"), QStringLiteral("H1")) << given;
        EXPECT_EQ(property(m, "LastName"), QStringLiteral("DELA CRUZ LASTNAME")) << given;
    }
}

TEST_F(MasterRecord, NoRowIsSuccessAndKeepsThePreviousValues) {
    connect();
    clsMaster fresh;
    EXPECT_TRUE(fresh.OpenMasterFile(QStringLiteral("H404"), false));
    const QMetaObject& mo = clsMaster::staticMetaObject;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        if (p.metaType() == QMetaType::fromType<bool>()) {
            EXPECT_FALSE(p.read(&fresh).toBool()) << p.name();
        } else {
            EXPECT_EQ(p.read(&fresh).toString(), QString()) << p.name();
        }
    }
    clsMaster used;
    ASSERT_TRUE(used.OpenMasterFile(QStringLiteral("H1"), false));
    used.setProperty("Occupation", QStringLiteral("set by the caller"));
    EXPECT_TRUE(used.OpenMasterFile(QStringLiteral("H404"), false));
    EXPECT_EQ(property(used, "LastName"), QStringLiteral("DELA CRUZ LASTNAME"));
    EXPECT_EQ(property(used, "Occupation"), QStringLiteral("set by the caller"));
    EXPECT_FALSE(context().sharedRecordset().isOpen());
}

// A missing column ends the read there: what was read stays, the recordset stays open.
TEST_F(MasterRecord, AMissingColumnFailsAfterTheColumnsBeforeIt) {
    rows(QStringLiteral(
        "UPDATE _procedures SET sql = 'SELECT HospNum, LastName, FirstName, MiddleName, "
        "Housestreet, Barangay, Province, Sex, telnum, SeniorCitizen, Nationality "
        "FROM Billing.tbMaster WHERE HospNum = ?1' WHERE name = 'sp_Pars_SearchTbMaster'"));
    connect();
    clsMaster m;
    try {
        m.OpenMasterFile(QStringLiteral("H1"), false);
        ADD_FAILURE() << "a missing column must fail";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), 3265);
        EXPECT_TRUE(e.description().contains(QStringLiteral("Religion")))
            << e.description().toStdString();
    }
    EXPECT_EQ(property(m, "Nationality"), QStringLiteral("DELA CRUZ NATIONALITY"));
    EXPECT_EQ(property(m, "Religion"), QString());
    EXPECT_TRUE(context().sharedRecordset().isOpen());
    // A basic read needs none of the missing columns, but the recordset is still open.
    EXPECT_THROW(m.OpenMasterFile(QStringLiteral("H2"), true), ComponentError);
    context().sharedRecordset().close();
    EXPECT_TRUE(m.OpenMasterFile(QStringLiteral("H2"), true));
    EXPECT_EQ(property(m, "LastName"), QStringLiteral("SANTOS LASTNAME"));
}

TEST_F(MasterRecord, WithoutAConnectionTheReadFailsWithTheDataAccessError) {
    context().releaseConnection();
    clsMaster m;
    try {
        m.OpenMasterFile(QStringLiteral("H1"), false);
        ADD_FAILURE() << "no connection, no record";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::DataAccess);
    }
    EXPECT_EQ(property(m, "HospitalNumber"), QString());
}

TEST(MasterClass, PropertiesAreInTypeLibraryOrderAndAllTextsButOne) {
    const auto& order = masterPropertyOrder;
    const QMetaObject& mo = clsMaster::staticMetaObject;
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
    const int method = mo.indexOfMethod("OpenMasterFile(QString,bool)");
    ASSERT_GE(method, 0);
    EXPECT_EQ(mo.method(method).returnMetaType(), QMetaType::fromType<bool>());
}

} // namespace
