// What only the embedded backend does: procedures are rows of each file's _procedures
// catalog, run step by step in one savepoint.

#include "support/TestDatabase.h"

#include "data/Backend.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/SqliteBackend.h"
#include "values/ComponentError.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <chrono>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <sqlite3.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

using namespace tavorin;
using namespace tavorin;
using tavorin::testing::BackendKind;
using tavorin::testing::TestDatabase;

namespace {

// Runs on SQLite alone. SetUp() fills the Billing file with a log table and a procedure of five
// steps, then opens the connection that the tests call it through.
class EmbeddedCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.exec("Billing", "CREATE TABLE tbLog (Entry TEXT, Seq INTEGER)");
        // Makes a repeated Seq an error, which gives the tests a step that fails while its
        // procedure is running.
        db.exec("Billing", "CREATE UNIQUE INDEX ixLog ON tbLog (Seq)");
        // Steps use the parameters in any order, or none; the last step that returns
        // rows is the result, even after an action step.
        db.defineProcedure("Billing", "sp_test_steps",
                           {"INSERT INTO Billing.tbLog VALUES (?2, ?1)", "SELECT 'early' AS Marker",
                            "INSERT INTO Billing.tbLog VALUES ('fixed', ?1 + 100)",
                            "SELECT Entry, Seq FROM Billing.tbLog ORDER BY Seq",
                            "DELETE FROM Billing.tbLog WHERE 0"},
                           "");
        connection.open(db.connectionText());
    }

    // Needs sp_test_count, which SetUp() doesn't define: a test has to define it before it calls
    // this.
    int logRows() {
        Recordset rs;
        rs.open(Statement::procedure("Billing", "sp_test_count"), connection);
        const int n = rs.field("n").toInt();
        rs.close();
        return n;
    }

    // Declared before connection, so the folder with the files exists before the connection is
    // opened and until after it is destroyed.
    TestDatabase db{BackendKind::Sqlite};
    Connection connection;
};

// With 1 and "one", the first step stores ("one", 1), the third stores ("fixed", 101), and the
// fourth returns both in order of Seq. The earlier SELECT with its Marker column is dropped, and
// the closing DELETE, which matches nothing, doesn't replace the result.
TEST_F(EmbeddedCatalogTest, LastRowReturningStepIsTheResult) {
    Recordset rs;
    rs.open(Statement::procedure("Billing", "sp_test_steps", {1, QString("one")}), connection);
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_FALSE(rs.hasField("Marker"));
    EXPECT_EQ(rs.field("entry").toString(), "one");
    rs.moveNext();
    EXPECT_EQ(rs.field("Entry").toString(), "fixed");
    EXPECT_EQ(rs.field("Seq").toInt(), 101);
}

// A row limit stops the reading of a result, not the work of a step: a read gives at most
// that many rows, a step that changes rows makes every change and gives them all.
TEST_F(EmbeddedCatalogTest, ARowLimitCutsAReadButNeverAChange) {
    db.defineProcedure("Billing", "sp_test_ten",
                       {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                        "WHERE i < 10) SELECT i FROM n"},
                       "");
    db.defineProcedure("Billing", "sp_test_log_five",
                       {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                        "WHERE i < 5) INSERT INTO Billing.tbLog SELECT 'n', i + ?1 FROM n "
                        "RETURNING Seq"},
                       "");
    db.defineProcedure("Billing", "sp_test_count", {"SELECT COUNT(*) AS n FROM Billing.tbLog"}, "");
    struct Case {
        const char* procedure;
        qsizetype limit;
        int rows;
        int logged;
    };
    const Case cases[] = {
        {"sp_test_ten", -1, 10, 0},     {"sp_test_ten", 0, 0, 0},   {"sp_test_ten", 3, 3, 0},
        {"sp_test_ten", 10, 10, 0},     {"sp_test_ten", 11, 10, 0}, {"sp_test_log_five", 2, 5, 5},
        {"sp_test_log_five", 0, 5, 10},
    };
    int base = 0;
    for (const Case& c : cases) {
        Statement statement = Statement::procedure("Billing", c.procedure, {base});
        base += 100;
        statement.rowLimit = c.limit;
        // Twice: the second call takes the path of a call repeated at once.
        for (int round = 0; round < 2; ++round) {
            if (round == 1 && c.logged > 0) {
                continue;
            }
            Recordset rs;
            rs.open(statement, connection);
            EXPECT_EQ(rs.recordCount(), c.rows) << c.procedure << " limit " << c.limit;
            if (c.rows > 0) {
                EXPECT_EQ(rs.field(0).toInt() % 100, 1) << c.procedure;
            }
            rs.close();
        }
        EXPECT_EQ(logRows(), c.logged) << c.procedure << " limit " << c.limit;
    }
}

TEST_F(EmbeddedCatalogTest, FailingStepUndoesTheEarlierStepsOfItsCall) {
    // Defined while the connection is already open, and still found: the catalog is looked up when
    // a procedure is called.
    db.defineProcedure("Billing", "sp_test_count", {"SELECT COUNT(*) AS n FROM Billing.tbLog"}, "");
    // Leaves two rows, with Seq 1 and 101.
    connection.execute(Statement::procedure("Billing", "sp_test_steps", {1, QString("one")}));
    ASSERT_EQ(logRows(), 2);
    // Seq 2 is new, but step 3 then collides with the 101 of the first call.
    try {
        connection.execute(Statement::procedure("Billing", "sp_test_steps", {1, QString("two")}));
        FAIL() << "the unique index must refuse the second call";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::Database);
        // The message has to carry both the procedure's name and SQLite's own reason, since a
        // procedure has several steps and the name alone wouldn't tell what went wrong.
        EXPECT_TRUE(e.description().contains("sp_test_steps")) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains("UNIQUE")) << e.description().toStdString();
    }
    EXPECT_EQ(logRows(), 2) << "step 1 of the failed call must be undone";
    // The connection and its cached steps still work.
    connection.execute(Statement::procedure("Billing", "sp_test_steps", {5, QString("five")}));
    // Parameter 5 adds Seq 5 and 105, neither of which is taken, so two rows become four.
    EXPECT_EQ(logRows(), 4);
}

TEST_F(EmbeddedCatalogTest, CatalogFaultsAreClearErrors) {
    // None of these is refused when it is written to the catalog; the faults show only when the
    // procedure is called.
    db.defineProcedure("Billing", "sp_test_two_statements", {"SELECT 1; SELECT 2"}, "");
    db.defineProcedure("Billing", "sp_test_bad_sql", {"SELEC 1"}, "");
    db.defineProcedure("Billing", "sp_test_needs_three", {"SELECT ?3 AS x"}, "");
    // The last case passes two values to a step that uses ?3. It must be reported as a missing
    // parameter, because SQLite by itself would treat an unbound one as NULL and run the step.
    const struct {
        const char* name;
        QVariantList params;
        const char* mentions;
    } cases[] = {
        {"sp_test_missing", {}, "Could not find stored procedure 'Billing..sp_test_missing'"},
        {"sp_test_two_statements", {}, "exactly one statement"},
        {"sp_test_bad_sql", {}, "syntax error"},
        {"sp_test_needs_three", {1, 2}, "expects parameter ?3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Recordset rs;
            rs.open(Statement::procedure("Billing", c.name, c.params), connection);
            ADD_FAILURE() << "ran";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), ComponentError::Database);
            EXPECT_TRUE(e.description().contains(c.mentions)) << e.description().toStdString();
        }
    }
}

TEST_F(EmbeddedCatalogTest, MissingDatabaseFileIsNamedInTheError) {
    QFile::remove(QDir(db.folder()).filePath("Station.sqlite"));
    Connection c;
    // Opening stands outside the try block because it is meant to succeed: a missing file is
    // reported by the first call into it.
    c.open(db.connectionText());
    try {
        Recordset rs;
        rs.open(Statement::procedure("Station", "sp_anything"), c);
        FAIL() << "ran";
    } catch (const ComponentError& e) {
        EXPECT_TRUE(e.description().contains("Station.sqlite")) << e.description().toStdString();
    }
}

TEST_F(EmbeddedCatalogTest, FilesRunInWalModeWithNormalSync) {
    db.defineProcedure("Billing", "sp_test_pragmas",
                       {"SELECT (SELECT journal_mode FROM pragma_journal_mode('Billing')) AS "
                        "journal, (SELECT synchronous FROM pragma_synchronous('Billing')) AS sync"},
                       "");
    Recordset rs;
    rs.open(Statement::procedure("Billing", "sp_test_pragmas"), connection);
    EXPECT_EQ(rs.field("journal").toString(), "wal");
    EXPECT_EQ(rs.field("sync").toInt(), 1) << "1 is NORMAL";
}

// A result is read with each repeated value held once: every cell must still read as its own
// value, whatever the rows before it held, on both the by-column read (a recordset's) and the
// row read. The cells are the ones where sharing by bytes could go wrong.
TEST_F(EmbeddedCatalogTest, EveryCellReadsAsItsOwnValueWhateverTheRowsBeforeIt) {
    const QString longText(70, QLatin1Char('x'));
    const struct {
        const char* sql;
        QVariant value;
    } cells[] = {
        {"'A'", u"A"_s},
        {"'B'", u"B"_s},
        {"'A'", u"A"_s}, // after a different text
        {"''", u""_s},
        {"NULL", QVariant()},
        {"''", u""_s}, // the empty text after a null is not a null
        {"'A' || char(0) || 'B'", QString::fromUtf8("A\0B", 3)},
        {"'A' || char(0) || 'C'", QString::fromUtf8("A\0C", 3)},
        {"'A'", u"A"_s},
        {"'A' || char(0) || 'B'", QString::fromUtf8("A\0B", 3)},
        {"printf('%070d', 0)", QString(69, QLatin1Char('0')) + u"0"_s},
        {"printf('%070d', 0)", QString(69, QLatin1Char('0')) + u"0"_s},
        {"printf('%070d', 1)", QString(69, QLatin1Char('0')) + u"1"_s},
        {"5", QVariant(qlonglong(5))},
        {"'5'", u"5"_s},
        {"5.0", QVariant(5.0)},
        {"5", QVariant(qlonglong(5))},
        {"'\xc3\x84\xc3\x96'", u"\u00c4\u00d6"_s},
        {"x'00ff'", QVariant(QByteArray("\0\xff", 2))},
        {"x'00ff'", QVariant(QByteArray("\0\xff", 2))},
    };
    QStringList selects;
    for (std::size_t i = 0; i < std::size(cells); ++i) {
        selects << u"SELECT %1 AS Row, %2 AS Value"_s.arg(i).arg(QString::fromUtf8(cells[i].sql));
    }
    db.defineProcedure("Billing", "sp_test_cells",
                       {selects.join(u" UNION ALL "_s) + u" ORDER BY Row"_s}, "");
    const Statement call = Statement::procedure("Billing", "sp_test_cells");
    Recordset rs;
    rs.open(call, connection);
    const RowSet rows = connection.backend()->run(call, true);
    ASSERT_EQ(rs.recordCount(), int(std::size(cells)));
    ASSERT_EQ(rows.rows.size(), qsizetype(std::size(cells)));
    for (std::size_t i = 0; i < std::size(cells); ++i, rs.moveNext()) {
        SCOPED_TRACE(cells[i].sql);
        for (const QVariant& read : {rs.field("Value"), rows.rows[qsizetype(i)][1]}) {
            EXPECT_EQ(read.typeId(), cells[i].value.typeId()) << read.typeName();
            EXPECT_EQ(read.isNull(), cells[i].value.isNull());
            EXPECT_EQ(read, cells[i].value);
        }
    }
}

// A column that is all new values for a long stretch (and so is no longer looked up) and
// repeats afterwards still reads right, in runs and out of them.
TEST_F(EmbeddedCatalogTest, AColumnThatStopsBeingSharedStillReadsEveryCell) {
    db.defineProcedure("Billing", "sp_test_late_repeats",
                       {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        "3000) SELECT i AS Id, CASE WHEN i <= 1000 THEN 'U' || i ELSE 'R' || "
                        "((i / 2) % 7) END AS Code FROM n ORDER BY i"},
                       "");
    Recordset rs;
    rs.open(Statement::procedure("Billing", "sp_test_late_repeats"), connection);
    ASSERT_EQ(rs.recordCount(), 3000);
    for (int i = 1; i <= 3000; ++i, rs.moveNext()) {
        const QString expected = i <= 1000 ? u"U%1"_s.arg(i) : u"R%1"_s.arg((i / 2) % 7);
        ASSERT_EQ(rs.field("Code").toString(), expected) << "row " << i;
    }
}

// A connection takes each file's journal mode as it finds it, and the synchronous level
// that is safe with it.
TEST(EmbeddedJournalTest, AConnectionLeavesTheJournalModeAsItFindsIt) {
    const struct {
        const char* mode;
        int synchronous;                     // 1 NORMAL, 2 FULL
    } cases[] = {{"wal", 1}, {"delete", 2}}; // the only modes a file keeps
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TestDatabase db(BackendKind::Sqlite);
        db.exec("Billing", u"PRAGMA journal_mode=%1"_s.arg(c.mode));
        db.defineProcedure("Billing", "sp_test_pragmas",
                           {"SELECT (SELECT journal_mode FROM pragma_journal_mode('Billing')) AS "
                            "journal, (SELECT synchronous FROM pragma_synchronous('Billing')) AS "
                            "sync"},
                           "");
        Connection connection;
        connection.open(db.connectionText());
        Recordset rs;
        rs.open(Statement::procedure("Billing", "sp_test_pragmas"), connection);
        EXPECT_EQ(rs.field("journal").toString(), c.mode);
        EXPECT_EQ(rs.field("sync").toInt(), c.synchronous);
        rs.close();
        connection.close();
        EXPECT_EQ(db.column("Billing", "PRAGMA journal_mode"), QStringList{c.mode});
    }
}

// While another session writes a file, opening the connection waits for it like every other
// statement, instead of failing at once.
TEST(EmbeddedJournalTest, OpeningWhileAnotherSessionWritesWaits) {
    for (const char* mode : {"delete", "wal"}) {
        SCOPED_TRACE(mode);
        TestDatabase db(BackendKind::Sqlite);
        db.exec("Billing", u"PRAGMA journal_mode=%1"_s.arg(mode));
        db.exec("Billing", "CREATE TABLE tbLog (Entry TEXT)");
        db.defineProcedure("Billing", "sp_test_log", {"INSERT INTO Billing.tbLog VALUES (?1)"}, "");
        sqlite3* holder = nullptr;
        const QByteArray file = QDir(db.folder()).filePath("Billing.sqlite").toUtf8();
        ASSERT_EQ(sqlite3_open(file.constData(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; INSERT INTO tbLog VALUES ('holder')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(holder);
        std::thread release([holder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        });
        {
            Connection connection;
            connection.setCommandTimeout(60);
            try {
                connection.open(db.connectionText());
                connection.execute(Statement::procedure("Billing", "sp_test_log", {"ours"}));
            } catch (const ComponentError& e) {
                ADD_FAILURE() << e.description().toStdString();
            }
        }
        release.join();
        sqlite3_close(holder);
        EXPECT_EQ(db.column("Billing", "SELECT Entry FROM tbLog ORDER BY rowid"),
                  (QStringList{"holder", "ours"}));
        EXPECT_EQ(db.column("Billing", "PRAGMA journal_mode"), QStringList{mode});
    }
}

TEST(EmbeddedOpenTest, ServerNameMustBeAFolder) {
    const struct {
        const char* server;
        const char* mentions;
    } cases[] = {{"sqlite:/nonexistent/tavorin/folder", "/nonexistent/tavorin/folder"},
                 {"sqlite:", "does not exist"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        Connection conn;
        try {
            conn.open(u"Driver={SQL Server};Server=%1;UID=sa;PWD=x;"_s.arg(c.server));
            ADD_FAILURE() << "opened";
        } catch (const ComponentError& e) {
            EXPECT_TRUE(e.description().contains(c.mentions)) << e.description().toStdString();
        }
        EXPECT_FALSE(conn.isOpen());
    }
}

TEST(EmbeddedOpenTest, DefaultDatabaseNameCannotLeaveTheFolder) {
    TestDatabase db(BackendKind::Sqlite);
    Connection conn;
    conn.open(u"Driver={SQL Server};Server=sqlite:%1;UID=sa;PWD=;"_s.arg(db.folder()));
    for (const char* name : {"../PatientData", "/etc/passwd", ".hidden", ""}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(conn.setDefaultDatabase(name), ComponentError);
    }
    // Database names are case-insensitive, as on a server.
    conn.setDefaultDatabase("patientdata");
    EXPECT_EQ(conn.defaultDatabase(), "patientdata");
}

} // namespace

namespace {

// A file of the folder that cannot be the database it should be: each call into it names
// that file and what is wrong with it, and the other files still answer.
struct Damage {
    // Name of the database, without the .sqlite ending.
    const char* file;
    // The word by which damage() chooses what to do to the file.
    const char* kind;
    // The text that must follow directly after the file's path in the error.
    const char* named;
};

// GoogleTest finds this function by its name and uses it to print the parameter; without it a
// failure would show the raw bytes of three pointers.
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.file << " " << d.kind;
}

class DamagedFile : public ::testing::TestWithParam<Damage> {};

void damage(const QString& path, const QString& kind) {
    if (kind == QLatin1String("folder")) {
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkdir(path));
        return;
    }
    if (kind == QLatin1String("nocatalog")) {
        // A database, but not a billing one: no procedure catalog in it.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", u"damage"_s);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(u"DROP TABLE _procedures"_s)) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(u"damage"_s);
        return;
    }
    if (kind == QLatin1String("overwritten")) {
        // Its header and schema page are whole; every page after them is noise.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        ASSERT_GT(size, 8192);
        ASSERT_TRUE(file.seek(4096));
        quint32 x = 88172645u;
        QByteArray noise;
        for (qint64 i = 4096; i < size; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            noise.append(char(x & 0xff));
        }
        ASSERT_EQ(file.write(noise), noise.size());
        return;
    }
    if (kind == QLatin1String("truncated")) {
        // Its first page is whole, the rest is gone.
        QFile file(path);
        ASSERT_TRUE(file.resize(4096));
        return;
    }
    QByteArray bytes;
    if (kind == QLatin1String("random")) {
        quint32 x = 2463534242u;
        for (int i = 0; i < 16384; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            bytes.append(char(x & 0xff));
        }
    } else if (kind == QLatin1String("text")) {
        bytes = "IdNum;HospNum;PatientName\nA000001;H000001;DELA CRUZ, JUAN\n";
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST_P(DamagedFile, IsNamedWithWhatIsWrongAndTheOthersStillAnswer) {
    const Damage& d = GetParam();
    TestDatabase db{BackendKind::Sqlite};
    // Enough rows that a file is more than its first page.
    db.exec(QString::fromLatin1(d.file), "CREATE TABLE tbFill (Text TEXT)");
    db.exec(QString::fromLatin1(d.file),
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
            "INSERT INTO tbFill SELECT hex(zeroblob(100)) FROM n");
    for (const char* database : {"PatientData", "Billing", "Station"}) {
        db.defineProcedure(database, "sp_test_alive", {"SELECT 1 AS Alive"}, "");
    }
    const QString path = QDir(db.folder()).filePath(QLatin1String(d.file) + ".sqlite");
    damage(path, QString::fromLatin1(d.kind));
    Connection connection;
    connection.open(db.connectionText());
    const QString database =
        QLatin1String(d.file) == QLatin1String("PatientData") ? QString() : d.file;
    try {
        connection.execute(Statement::procedure(database, "sp_test_alive"));
        ADD_FAILURE() << "a damaged file answered";
    } catch (const ComponentError& e) {
        EXPECT_TRUE(e.description().contains(path + QLatin1String(d.named)))
            << e.description().toStdString();
        EXPECT_FALSE(e.description().contains(u"missing"_s)) << e.description().toStdString();
    }
    for (const char* other : {"PatientData", "Billing", "Station"}) {
        if (QLatin1String(other) != QLatin1String(d.file)) {
            const QString name =
                QLatin1String(other) == QLatin1String("PatientData") ? QString() : other;
            EXPECT_NO_THROW(connection.execute(Statement::procedure(name, "sp_test_alive")))
                << other;
        }
    }
}

std::vector<Damage> damages() {
    std::vector<Damage> cases;
    for (const char* file : {"PatientData", "Billing"}) {
        cases.push_back({file, "random", " is no SQLite database file"});
        cases.push_back({file, "text", " is no SQLite database file"});
        cases.push_back({file, "empty", " is empty"});
        cases.push_back({file, "truncated", " is cut short (4096 bytes of the"});
        cases.push_back({file, "folder", " is a folder, not a database file"});
        cases.push_back({file, "nocatalog", " is not a usable billing database"});
        cases.push_back({file, "overwritten", " is damaged"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFile, ::testing::ValuesIn(damages()));

TEST(DefaultDatabase, ThatIsNotThereIsNamedByTheCallsIntoIt) {
    TestDatabase db{BackendKind::Sqlite};
    db.defineProcedure("Billing", "sp_test_alive", {"SELECT 1 AS Alive"}, "");
    // As the component opens it: on the folder first, then the database by name.
    Connection connection;
    connection.open(u"Driver={SQL Server};Server=%1;UID=sa;PWD=;"_s.arg(db.serverName()));
    EXPECT_THROW(connection.setDefaultDatabase("Nope"), ComponentError);
    try {
        connection.execute(Statement::procedure(QString(), "sp_test_alive"));
        ADD_FAILURE() << "a call went to a database that is not there";
    } catch (const ComponentError& e) {
        EXPECT_TRUE(e.description().contains(QDir(db.folder()).filePath("Nope.sqlite")))
            << e.description().toStdString();
    }
    EXPECT_NO_THROW(connection.execute(Statement::procedure("Billing", "sp_test_alive")));
}

// The data layer's own reads of tables are the call contract's three and no more: on the
// embedded database SQLite's authorizer refuses any other table a direct read reaches for,
// naming it, while the procedures read the hospital's tables as they were written to.
class DirectReads : public ::testing::Test {
protected:
    void SetUp() override {
        connection.open(db.connectionText());
        backend = dynamic_cast<SqliteBackend*>(connection.backend());
        ASSERT_NE(backend, nullptr);
    }
    TestDatabase db{BackendKind::Sqlite, TestDatabase::Contents::Reference};
    Connection connection;
    SqliteBackend* backend = nullptr;
};

TEST_F(DirectReads, OnlyTheContractTablesMayBeRead) {
    const struct {
        const char* sql;
        const char* refused; // empty: read
    } cases[] = {
        {"SELECT NoticeDate FROM Station.tbNurseDischargeNotice WHERE IdNum = ?1", ""},
        {"SELECT COALESCE(SUM(amount), 0) AS Amount FROM Build_file.TBEXECPACKAGECODE", ""},
        {"SELECT tavorin_now() AS serverDate FROM billing.tbbillsoareference", ""},
        {"SELECT IdNum, HospNum FROM Billing.tbPatient WHERE IdNum = ?1",
         "Billing..tbPatient is not part of the call contract"},
        {"SELECT n.NoticeDate FROM Station.tbNurseDischargeNotice n "
         "JOIN Billing.tbPatient p ON p.IdNum = n.IdNum",
         "Billing..tbPatient is not part of the call contract"},
        {"SELECT (SELECT count(*) FROM Billing.tbTransactions) FROM Billing.tbbillsoareference",
         "Billing..tbTransactions is not part of the call contract"},
        {"SELECT step FROM Billing._procedures", "Billing.._procedures is not part of the call "
                                                 "contract"},
        {"SELECT name FROM Station.sqlite_master", "Station..sqlite_master is not part of the "
                                                   "call contract"},
        {"DELETE FROM Station.tbNurseDischargeNotice", "a direct read does nothing but read"},
    };
    for (const auto& c : cases) {
        const QString what = u"test read"_s;
        if (*c.refused == '\0') {
            EXPECT_NO_THROW(backend->readTables(QString::fromLatin1(c.sql), {u"A1"_s}, true, what))
                << c.sql;
            continue;
        }
        try {
            backend->readTables(QString::fromLatin1(c.sql), {u"A1"_s}, true, what);
            ADD_FAILURE() << c.sql << " was read";
        } catch (const ComponentError& e) {
            EXPECT_TRUE(e.description().startsWith(
                u"The direct read test read was refused: %1 (the component reads "
                u"no table but Station..tbNurseDischargeNotice, "
                u"Build_file..tbExecPackageCode and Billing..tbbillsoareference)"_s.arg(
                    QString::fromLatin1(c.refused))))
                << e.description().toStdString();
        }
    }
    // A refusal leaves the session as it was: the procedures still read what they need, and
    // the next direct read of a contract table goes through.
    Recordset rs;
    EXPECT_NO_THROW(
        rs.open(Statement::procedure("Billing", "sp_Billing_Get_PatientInformation", {u"A1"_s, 1}),
                connection));
    rs.close();
    EXPECT_NO_THROW(connection.execute(Statement::dischargeNotices(u"A1"_s)));
}

// A hospital may answer a contract table with a view over tables of its own: what the view
// reads is the hospital's business, as a procedure's is.
TEST_F(DirectReads, AContractTableThatIsAViewReadsWhatItsHospitalMadeItOf) {
    db.exec("Station", "CREATE TABLE tbWardNotices (Admission TEXT, Expected TEXT)");
    db.exec("Station", "INSERT INTO tbWardNotices VALUES ('A1', '2026-12-21 10:00:00')");
    db.exec("Station", "DROP TABLE tbNurseDischargeNotice");
    db.exec("Station", "CREATE VIEW tbNurseDischargeNotice AS SELECT Admission AS IdNum, "
                       "Expected AS NoticeDate FROM tbWardNotices");
    Connection fresh;
    fresh.open(db.connectionText());
    Recordset rs;
    rs.open(Statement::dischargeNotices(u"A1"_s), fresh);
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.field("NoticeDate").toString(), u"2026-12-21 10:00:00"_s);
    rs.close();
}

} // namespace
