// The statement archive as a billing office uses it, on the embedded database and on the
// test PostgreSQL server: what is issued is kept, numbered, and can be checked.

#include "ProgramProcess.h"
#include "support/PdfText.h"
#include "support/PrivateCups.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;

using namespace tavorin::apptest;

namespace {

using tavorin::testing::BackendKind;

// The part of an archive entry that the content tests look at. entries() fills it by position from
// its SELECT list, so a member added or moved here must move in that query too, or values land in
// the wrong field without a compile error.
struct ArchiveRow {
    qint64 number = 0;
    QString admission;
    QString hospitalNumber;
    QString patient;
    QString kind;
    QString user;
    QString userName;
    // Kept as a QVariant so that NULL stays apart from zero: a consolidated statement is expected
    // to have no amount at all, while a text statement must have one.
    QVariant amount;
    QString content;
    QString digest;
};

// One copy that went out, as the trail table records it. trail() builds it by position, so the
// order of the members has to stay that of the columns in its SELECT. The job is compared for
// prints, where it must equal the job name the program reported.
struct TrailRow {
    qint64 number = 0;
    QString user;
    QString medium;
    QString destination;
    QString job;
    int pages = 0;
    // Taken from the column as a number: the tests expect 0 for a copy made when the statement was
    // issued and 1 for one made by the reprint command.
    int reprint = 0;
};

// The statement number and issue time as every page of a kept statement names them.
QString issueMark(qint64 number) {
    // The time can be a constant because the program runs of this suite work on a fixed clock.
    // issueMark(12) gives "Statement No. 12 issued on 2026-12-22 10:00:00"; if that clock is
    // moved, this text and the dates in the history test have to move with it.
    return u"Statement No. %1 issued on 2026-12-22 10:00:00"_s.arg(number);
}

// The form feeds of a text export: one after every stored page.
int textPages(const QString& text) {
    // Because the form feed ends a page and does not merely separate two, the count is the page
    // count without adding one: "A\fB\f" has 2 pages. Text from a file that could not be read
    // counts 0, so a caller comparing page counts should also ask for more than 0.
    return static_cast<int>(text.count(QLatin1Char('\f')));
}

// A digest of the text alone, as 64 hexadecimal digits without a prefix. The tests use it in two
// ways: as the form old, unchained entries carry, and as the value that the digest of a newly
// issued entry must differ from.
QString sha256(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A file that cannot be opened gives an empty string, the same as an empty file, so a test that
// depends on the file having been written has to check for text first. The file is read without
// newline translation, which keeps form feeds and line ends as they were written.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every column of an archive entry, read by the test itself.
struct FullEntry {
    // Written back by putBack() as it was read, number included, so that an entry returns to its
    // old place in the chain.
    qint64 number = 0;
    // Nine values, index 0 to 8: IssuedAt, AdmissionNo, HospitalNo, PatientName, ReportKind,
    // Template, Caption, UserID, UserName. The chain test changes index 7, the UserID, so
    // inserting a column before it would silently make that test change something else.
    QStringList texts; // IssuedAt .. UserName, in the order the digest takes them
    QVariant amount;
    QString content;
    QString digest;
    // NULL for an entry that is not chained. Holding it as a QVariant lets putBack() write NULL
    // again instead of an empty string.
    QVariant prevDigest;
};

// The order is a contract between three places: fullEntries() reads these 14 columns by index,
// putBack() binds 14 values in the same order, and auditedDigest() relies on columns 1 to 9 being
// the text fields in digest order. A new column needs a change in each of them.
const char* const fullColumns =
    "StatementNo, IssuedAt, AdmissionNo, HospitalNo, PatientName, ReportKind, Template, "
    "Caption, UserID, UserName, AmountDue, Content, Digest, PrevDigest";

// Takes the connection and the table so that it serves both the suite's shared database and a
// test's own archive. Sorting by number puts chain neighbours side by side, which is what lets a
// test compare the PrevDigest of entry i with the Digest of entry i - 1. A failed query is
// reported as a test failure and yields an empty list.
std::vector<FullEntry> fullEntries(const QSqlDatabase& db, const QString& table) {
    QSqlQuery q(db);
    const bool ok = q.exec(u"SELECT %1 FROM %2 ORDER BY StatementNo"_s.arg(fullColumns, table));
    EXPECT_TRUE(ok) << q.lastError().text().toStdString();
    std::vector<FullEntry> rows;
    while (q.next()) {
        FullEntry e;
        e.number = q.value(0).toLongLong();
        // Columns 1 to 9 are the text fields, column 0 being the number and column 10 the amount;
        // the bounds follow fullColumns.
        for (int c = 1; c <= 9; ++c) {
            e.texts << q.value(c).toString();
        }
        e.amount = q.value(10);
        e.content = q.value(11).toString();
        e.digest = q.value(12).toString();
        e.prevDigest = q.value(13);
        rows.push_back(e);
    }
    return rows;
}

// The digest as billingdb/SCHEMA.md tells an auditor to make it: every field as its UTF-8
// byte count, a colon and the bytes; SHA-256, or HMAC-SHA-256 with the key.
QString auditedDigest(const FullEntry& e, const QByteArray& key = {}) {
    // Computed here from the written rule, independently of the program, so that a change of the
    // program's digest shows as a difference. The length in front of each field keeps the borders
    // between fields part of the digest: "AB" then "C" gives 2:AB1:C, while "A" then "BC" gives
    // 1:A2:BC.
    QByteArray input;
    const auto add = [&](const QString& text) {
        // The length is taken after the conversion to UTF-8. A name with a letter outside ASCII
        // has more bytes than characters, and counting characters would give another digest for
        // it.
        const QByteArray bytes = text.toUtf8();
        input += QByteArray::number(bytes.size()) + ':' + bytes;
    };
    // A fixed first field names the digest format. The fields after it follow in a set order: the
    // previous digest, the number, the nine texts, the amount and the content. Swapping any two of
    // these lines changes the digests of the entries.
    add(u"tavorin-archive-v2"_s);
    // Taking in the digest of the entry before is what makes the chain. For the first entry of an
    // archive the value is NULL, which becomes an empty text and adds "0:".
    add(e.prevDigest.toString());
    add(QString::number(e.number));
    for (const QString& text : e.texts) {
        add(text);
    }
    // The amount goes in as text with two decimals and a point, whatever number type the database
    // returns: 100 becomes "100.00" and adds "6:100.00". NULL adds "0:", so no amount and an
    // amount of zero, "0.00", have different digests.
    add(e.amount.isNull() ? QString() : QString::number(e.amount.toDouble(), 'f', 2));
    add(e.content);
    // An empty key selects the plain form, whose prefix "v2:" is also how the tests recognise an
    // entry that was issued without a key.
    if (key.isEmpty()) {
        return u"v2:"_s + QString::fromLatin1(
                              QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
    }
    // A short name for the key: the first 8 hexadecimal digits of an HMAC of a fixed text made
    // with that key. The same key gives the same name, so an entry can say which key it needs
    // without holding the key.
    const QString id = QString::fromLatin1(
        QMessageAuthenticationCode::hash("tavorin-archive-key-id", key, QCryptographicHash::Sha256)
            .toHex()
            .left(8));
    // The prefix "v2h:" is four characters long, so the key name stands at positions 4 to 11 of
    // the digest. The keyed test cuts it out there with mid(4, 8) and expects to see it in the
    // error message.
    return u"v2h:%1:"_s.arg(id) +
           QString::fromLatin1(
               QMessageAuthenticationCode::hash(input, key, QCryptographicHash::Sha256).toHex());
}

// A private key file of the given mode.
QString keyFile(const QString& path, const QByteArray& key, QFile::Permissions mode) {
    // The file holds the key and a line end, as an editor would leave it. The program is expected
    // not to count that line end: the file made with the key "short" must be reported as holding 5
    // bytes.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(key + "\n");
    file.close();
    // Set explicitly, because the mode of a newly created file depends on the umask of whoever
    // runs the tests, while the expected messages depend on the exact mode.
    file.setPermissions(mode);
    return path;
}

// Mode 0600. Adding ReadOther to it makes 0604, the mode that the message about a key file open to
// others must quote.
const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

// The SQL that puts an entry back as it was, whatever was changed in it.
void putBack(const QSqlDatabase& db, const QString& table, qint64 changedNumber,
             const FullEntry& e) {
    // Works by deleting and inserting again, because the change may have been to the number
    // itself. An entry 2 renumbered to 102 is deleted as 102 and inserted as 2, which an UPDATE of
    // the changed columns would not cover so simply. The same steps also plant an altered entry:
    // pass its number and the altered values.
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(u"DELETE FROM %1 WHERE StatementNo = %2"_s.arg(table).arg(changedNumber)))
        << q.lastError().text().toStdString();
    // StatementNo is written explicitly instead of letting the table number the row, so the entry
    // keeps its place in number order. The 14 placeholders match the 14 names in fullColumns.
    q.prepare(u"INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s.arg(
        table, QLatin1String(fullColumns)));
    q.addBindValue(e.number);
    for (const QString& text : e.texts) {
        q.addBindValue(text);
    }
    q.addBindValue(e.amount);
    q.addBindValue(e.content);
    q.addBindValue(e.digest);
    q.addBindValue(e.prevDigest);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
}

// Used both to show that a change took effect and that a check or a refused run left the archive
// as it was. It compares position by position, so both lists must come from fullEntries(), which
// sorts them.
bool sameEntries(const std::vector<FullEntry>& a, const std::vector<FullEntry>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].number != b[i].number || a[i].texts != b[i].texts || a[i].amount != b[i].amount ||
            a[i].content != b[i].content || a[i].digest != b[i].digest ||
            a[i].prevDigest.toString() != b[i].prevDigest.toString()) {
            return false;
        }
    }
    return true;
}

// Runs the program as separate processes and looks into the billing database with connections of
// its own, once for each storage kind. The tests of a kind share one database, so they compare
// with the counts taken at their start and take entries().back() as the statement they just
// issued. Tests that tamper with the chain or count the whole archive make an OwnArchive instead.
class Archive : public ::testing::TestWithParam<BackendKind>, protected ProgramSuite {
protected:
    // Runs once for the whole suite, before the first test of either storage kind. The scratch
    // folder comes first because the SQLite database files are made inside it.
    static void SetUpTestSuite() {
        makeScratch();
        const ProgramRun made = run({u"init-db"_s, database(), u"--patients"_s, u"6"_s});
        // A fatal assertion leaves this function, so the server database is not attempted when the
        // embedded one could not be made.
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        // Without a test server the member serverDatabase stays empty, which SetUp() takes as the
        // sign to skip the PostgreSQL cases.
        makeServerDatabase(u"archive"_s, {u"--patients"_s, u"6"_s});
    }
    // The test's own connections go first: PostgreSQL refuses to drop a database that still has a
    // session on it, and the SQLite file lies in the scratch folder that is removed last.
    static void TearDownTestSuite() {
        QSqlDatabase::removeDatabase(u"archive_sqlite"_s);
        QSqlDatabase::removeDatabase(u"archive_pg"_s);
        dropServerDatabase();
        dropScratch();
    }
    // The check is made before each test, so that a machine without a server reports the
    // PostgreSQL cases as skipped while the SQLite cases still run.
    void SetUp() override {
        if (GetParam() == BackendKind::Postgres && serverDatabase.isEmpty()) {
            GTEST_SKIP() << "no test PostgreSQL server (./run test starts one)";
        }
    }
    // Closes the connections but leaves them registered, so that the next test's billing() finds
    // and reopens them. Asking contains() first avoids looking up a name that was not used: a run
    // of the SQLite cases alone has no "archive_pg".
    void TearDown() override {
        if (QSqlDatabase::contains(u"archive_sqlite"_s)) {
            QSqlDatabase::database(u"archive_sqlite"_s).close();
        }
        if (QSqlDatabase::contains(u"archive_pg"_s)) {
            QSqlDatabase::database(u"archive_pg"_s).close();
        }
    }
    static QStringList connection() { return ProgramSuite::connection(GetParam()); }
    // The billing database the archive lives in, opened by the test itself.
    static QSqlDatabase billing() {
        // One named connection per storage kind is added at first use and found again afterwards;
        // adding the same name twice would replace a connection that queries may still use. The
        // false stops Qt from opening it during the lookup, since opening is left to the test
        // server helper, which is given the database name.
        if (GetParam() == BackendKind::Postgres) {
            QSqlDatabase db = QSqlDatabase::contains(u"archive_pg"_s)
                                  ? QSqlDatabase::database(u"archive_pg"_s, false)
                                  : QSqlDatabase::addDatabase("QPSQL", u"archive_pg"_s);
            if (!db.isOpen()) {
                EXPECT_TRUE(testServer()->open(db, serverDatabase))
                    << db.lastError().text().toStdString();
            }
            return db;
        }
        QSqlDatabase db = QSqlDatabase::contains(u"archive_sqlite"_s)
                              ? QSqlDatabase::database(u"archive_sqlite"_s, false)
                              : QSqlDatabase::addDatabase("QSQLITE", u"archive_sqlite"_s);
        // Has to come before open(), as a changed name takes effect when the connection is next
        // opened. Repeating it on a connection that is already open does no harm because the path
        // is the same.
        db.setDatabaseName(scratch->filePath(u"db/Billing.sqlite"_s));
        if (!db.isOpen()) {
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        return db;
    }
    // On the server the billing tables live in the schema "billing"; with SQLite the billing data
    // is a database file of its own, so the table needs no prefix.
    static QString archiveTable() {
        return GetParam() == BackendKind::Postgres ? u"billing.tbSoaArchive"_s : u"tbSoaArchive"_s;
    }
    static QString trailTable() {
        return GetParam() == BackendKind::Postgres ? u"billing.tbSoaTrail"_s : u"tbSoaTrail"_s;
    }
    // Every row of the statement trail, in the order the copies went out.
    static std::vector<TrailRow> trail() {
        // The order by TrailNo matters to the callers: with N rows counted before a run, rows[N]
        // is the first copy that run made and back() is the last.
        QSqlQuery q(billing());
        const bool ok =
            q.exec(u"SELECT StatementNo, UserID, Medium, Destination, "
                   u"JobID, Pages, Reprint FROM %1 ORDER BY TrailNo"_s.arg(trailTable()));
        EXPECT_TRUE(ok) << q.lastError().text().toStdString();
        std::vector<TrailRow> rows;
        while (q.next()) {
            rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString(), q.value(5).toInt(),
                            q.value(6).toInt()});
        }
        return rows;
    }
    // The trail of one statement as tavorin history --json gives it.
    static QJsonArray listedTrail(qint64 number, const QString& user) {
        // The user given here selects the statement by the clerk who issued it, not by who made a
        // copy. The reprint test therefore asks with CLERK3, the issuer, and finds in that
        // statement's trail the copy made by CLERK4.
        const ProgramRun r = run(QStringList{u"history"_s} + connection() +
                                 QStringList{u"--user"_s, user, u"--json"_s});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        for (const auto& row : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
            if (row.toObject().value(u"number"_s).toInteger() == number) {
                return row.toObject().value(u"trail"_s).toArray();
            }
        }
        ADD_FAILURE() << "history lists no statement " << number;
        return {};
    }
    // Takes both names without a schema. PostgreSQL wants the schema in front of the old name but
    // a bare name after RENAME TO, so the prefix is added to the first one alone; the same
    // function can then rename a table away and back.
    static void renameTable(const QString& from, const QString& to) {
        const QString schema = GetParam() == BackendKind::Postgres ? u"billing."_s : QString();
        exec(u"ALTER TABLE %1%2 RENAME TO %3"_s.arg(schema, from, to));
    }
    static void exec(const QString& sql) {
        QSqlQuery q(billing());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // Every archive entry, in number order.
    static std::vector<ArchiveRow> entries() {
        // Like trail(), sorted so that the last row is the newest, which holds because numbers go
        // up with each issued statement. The columns here are fewer than in fullColumns, and their
        // order is that of ArchiveRow.
        QSqlQuery q(billing());
        const bool ok =
            q.exec(u"SELECT StatementNo, AdmissionNo, HospitalNo, PatientName, ReportKind, "
                   u"UserID, UserName, AmountDue, Content, Digest FROM %1 "
                   u"ORDER BY StatementNo"_s.arg(archiveTable()));
        EXPECT_TRUE(ok) << q.lastError().text().toStdString();
        std::vector<ArchiveRow> rows;
        while (q.next()) {
            rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                            q.value(6).toString(), q.value(7), q.value(8).toString(),
                            q.value(9).toString()});
        }
        return rows;
    }
    // The lines the user's line store holds, as the report read them.
    static QString storedLines(const QString& user) {
        // Rows are found by the user alone, not by statement, so a test that compares them with an
        // archived content uses a user no other test issues with. The lines are joined with a line
        // feed and none after the last, which is the form the archive's Content is expected to
        // have.
        QSqlQuery q(billing());
        q.prepare(u"SELECT LineText FROM %1 WHERE UserID = ? ORDER BY LineNo"_s.arg(
            GetParam() == BackendKind::Postgres ? u"billing.tbBillSOALines"_s
                                                : u"tbBillSOALines"_s));
        q.addBindValue(user);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        QStringList lines;
        while (q.next()) {
            lines << q.value(0).toString();
        }
        return lines.join(QLatin1Char('\n'));
    }
    // A discharged admission of the reference hospital with its hospital number.
    static QStringList someAdmission(int which = 0) {
        // Returns ready command line options, and callers also pick values out by position: index
        // 1 is the hospital number and index 3 the admission number. The program is run afresh at
        // each call, so the choice depends on the listing keeping its order between calls.
        const ProgramRun listed =
            run(QStringList{u"admissions"_s} + connection() + QStringList{u"--json"_s});
        EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        const QJsonArray all = QJsonDocument::fromJson(listed.out.toUtf8()).array();
        EXPECT_GT(all.size(), which);
        const QJsonObject row = all.at(which).toObject();
        return {u"--hospital-number"_s, row.value(u"hospitalNumber"_s).toString(), u"--admission"_s,
                row.value(u"admission"_s).toString()};
    }
    // Builds the arguments without issuing anything, so the caller decides whether to run them
    // with the archive on, off or badly set. The user name is derived from the user: CLERK7
    // becomes "CLERK CLERK7", which the content test expects in the entry.
    static QStringList statement(const QString& user, const QStringList& outputs, int which = 0) {
        return QStringList{u"statement"_s} + connection() + someAdmission(which) +
               QStringList{u"--user"_s, user, u"--user-name"_s, u"CLERK "_s + user} + outputs;
    }
    // The difference between this and run() decides whether a statement is kept: this one adds
    // TAVORIN_ARCHIVE=on. Further settings, such as a key file or a print server, are appended for
    // that single run and do not reach the next one.
    static ProgramRun runArchived(const QStringList& arguments, const QStringList& more = {}) {
        return runProgram(arguments, registry(),
                          settings + QStringList{u"TAVORIN_ARCHIVE=on"_s} + more);
    }
    // A billing database of the test's own, for an archive no other test wrote in: its
    // connection options, the test's own handle on its billing data, and its archive table.
    struct OwnArchive {
        QStringList connection;
        QString handle;
        // Empty for SQLite, and so the sign for dropOwnArchive() whether there is a database on
        // the server to drop.
        QString serverName;
        // Looks the connection up by its name at each call instead of keeping a QSqlDatabase as a
        // member. Qt expects that no copy is alive when a connection is removed, and a stored one
        // would live as long as this struct.
        QSqlDatabase db() const { return QSqlDatabase::database(handle, false); }
    };
    // A fresh database with three patients, reached in two ways: the program through the
    // connection options, the test through a named handle. For the name "chain" the handle is
    // own_chain_sqlite or own_chain_pg, so tests and storage kinds do not meet. Needed where the
    // archive must hold exactly the test's entries, as for "3 statements verified.".
    static OwnArchive ownArchive(const QString& name) {
        OwnArchive own;
        own.handle = u"own_%1_%2"_s.arg(name, backendName());
        if (GetParam() == BackendKind::Postgres) {
            own.serverName = serverDatabase + QLatin1Char('_') + name;
            const ProgramRun made =
                run({u"init-db"_s, u"--postgresql"_s, testServer()->urlWithUser(), u"--database"_s,
                     own.serverName, u"--create"_s, u"--patients"_s, u"3"_s});
            EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
            own.connection = {u"--server"_s, testServer()->urlWithUser(), u"--database"_s,
                              own.serverName};
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", own.handle);
            EXPECT_TRUE(testServer()->open(db, own.serverName))
                << db.lastError().text().toStdString();
        } else {
            const QString folder = scratch->filePath(u"own-"_s + name);
            const ProgramRun made = run({u"init-db"_s, folder, u"--patients"_s, u"3"_s});
            EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
            // The program is given the folder and the database PatientData, while the test opens
            // Billing.sqlite in that folder directly, because the archive and its trail are among
            // the billing data.
            own.connection = {u"--server"_s, u"sqlite:"_s + folder, u"--database"_s,
                              u"PatientData"_s};
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", own.handle);
            db.setDatabaseName(folder + u"/Billing.sqlite"_s);
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        return own;
    }
    // The order is fixed: close, remove the connection, then drop the server database, which still
    // having a session would prevent. An SQLite archive has no server name; its folder goes with
    // the scratch folder. Copies returned by db() must be gone by the time this runs.
    static void dropOwnArchive(const OwnArchive& own) {
        // The temporary copy ends with this statement, so removeDatabase() on the next line finds
        // none in use.
        QSqlDatabase::database(own.handle, false).close();
        QSqlDatabase::removeDatabase(own.handle);
        if (!own.serverName.isEmpty()) {
            testServer()->dropDatabase(own.serverName);
        }
    }
    static QString backendName() {
        return GetParam() == BackendKind::Postgres ? u"pg"_s : u"sqlite"_s;
    }
    static void execOn(const QSqlDatabase& db, const QString& sql,
                       const QVariantList& values = {}) {
        // Unlike exec(), works on a connection given to it and binds values, so a text with quotes
        // or line breaks, such as a whole statement content, need not be put into the SQL. With no
        // values it runs the SQL as it is.
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant& v : values) {
            q.addBindValue(v);
        }
        EXPECT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // A kept text statement of the own archive, by the user, of its first admission.
    static ProgramRun issueOn(const OwnArchive& own, const QString& user,
                              const QStringList& more = {}) {
        // The admission is the one at index 1 of the listing in each call, so the statements of an
        // own archive are issued for the same patient and are told apart by the user. The text
        // file is named after the user and the storage kind; more adds settings, as for an archive
        // key.
        const ProgramRun listed =
            run(QStringList{u"admissions"_s} + own.connection + QStringList{u"--json"_s});
        EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        const QJsonObject row =
            QJsonDocument::fromJson(listed.out.toUtf8()).array().at(1).toObject();
        return runArchived(
            QStringList{u"statement"_s} + own.connection +
                QStringList{u"--hospital-number"_s, row.value(u"hospitalNumber"_s).toString(),
                            u"--admission"_s, row.value(u"admission"_s).toString(), u"--user"_s,
                            user, u"--user-name"_s, u"CLERK "_s + user, u"--text"_s,
                            scratch->filePath(u"own-%1-%2.txt"_s.arg(user, backendName()))},
            more);
    }
    // Goes through run(), without the archive setting, as checking does not depend on it. A key
    // reaches the check through the --key-file option in what, not through the environment used
    // when issuing.
    static ProgramRun verifyOn(const OwnArchive& own, const QStringList& what) {
        return run(QStringList{u"verify"_s} + own.connection + what);
    }
    // Puts the storage kind in front: "off.txt" becomes sqlite-off.txt or pg-off.txt. Both kinds
    // share one scratch folder, and without the prefix a file left by one would spoil the other's
    // checks that a file was not written.
    QString file(const char* name) const {
        return scratch->filePath(
            u"%1-%2"_s.arg(GetParam() == BackendKind::Postgres ? "pg" : "sqlite")
                .arg(QLatin1String(name)));
    }
};

// Without the setting nothing is kept, whatever is produced.
TEST_P(Archive, OffKeepsNothing) {
    // The archive is shared with the other tests, so its size now is the reference rather than
    // zero.
    const std::size_t before = entries().size();
    const std::size_t copiesBefore = trail().size();
    const ProgramRun r =
        run(statement(u"OFF1"_s, {u"--text"_s, file("off.txt"), u"--pdf"_s, file("off.pdf")}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Shows that a statement really was produced; otherwise unchanged counts would prove nothing.
    EXPECT_FALSE(readText(file("off.txt")).isEmpty());
    EXPECT_EQ(entries().size(), before);
    EXPECT_EQ(trail().size(), copiesBefore);
    // The pages carry no statement number either.
    const QStringList pages = pdfPagesText(file("off.pdf"));
    ASSERT_FALSE(pages.isEmpty());
    for (const QString& page : pages) {
        EXPECT_FALSE(page.contains(u"Statement No."_s)) << page.toStdString();
    }
}

// Every page of a kept statement names its number and when it was issued, in the margin:
// the stored lines and the text export are the statement's lines alone.
TEST_P(Archive, EveryPageNamesTheStatementNumberAndWhenItWasIssued) {
    const ProgramRun r = runArchived(
        statement(u"MARGIN1"_s, {u"--pdf"_s, file("margin.pdf"), u"--text"_s, file("margin.txt")}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The run just made is the last to have added an entry, so the highest number is its
    // statement.
    const ArchiveRow kept = entries().back();
    const QStringList pages = pdfPagesText(file("margin.pdf"));
    ASSERT_FALSE(pages.isEmpty());
    for (int p = 0; p < pages.size(); ++p) {
        // The text of a PDF page may end in blank lines. They are dropped so that the last line
        // left is the margin, which is printed below the statement's lines.
        QStringList lines = pages[p].split(QLatin1Char('\n'));
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) {
            lines.removeLast();
        }
        ASSERT_FALSE(lines.isEmpty());
        const QString margin = lines.last().simplified();
        EXPECT_TRUE(margin.contains(issueMark(kept.number))) << margin.toStdString();
        // The pages are counted from 0 here and from 1 in print: for a PDF of two pages, p = 0
        // must end in "Page 1 of 2".
        EXPECT_TRUE(margin.endsWith(u"Page %1 of %2"_s.arg(p + 1).arg(pages.size())))
            << margin.toStdString();
        EXPECT_FALSE(margin.contains(u"REPRINT"_s));
    }
    EXPECT_FALSE(readText(file("margin.txt")).contains(u"Statement No."_s));
    EXPECT_FALSE(kept.content.contains(u"Statement No."_s));
    // The kept content must equal what the report read from the line store, which shows that the
    // margin text was added at printing and not to the lines themselves.
    EXPECT_EQ(kept.content, storedLines(u"MARGIN1"_s));
}

// Each export leaves one row in the trail: the file as the clerk finds it (not where the
// run staged it), its pages, the clerk; tavorin history shows them under the statement.
TEST_P(Archive, EachExportLeavesOneTrailRowWithItsFileAndPages) {
    const std::size_t copiesBefore = trail().size();
    const ProgramRun r = runArchived(
        statement(u"TRAIL1"_s, {u"--pdf"_s, file("trail.pdf"), u"--text"_s, file("trail.txt")}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const qint64 number = entries().back().number;
    const std::vector<TrailRow> rows = trail();
    ASSERT_EQ(rows.size(), copiesBefore + 2);
    // The rows are told apart by position: first the PDF, then the text, in the order in which
    // this run's options ask for them.
    const TrailRow& pdf = rows[copiesBefore];
    const TrailRow& text = rows[copiesBefore + 1];
    EXPECT_EQ(pdf.number, number);
    EXPECT_EQ(pdf.medium, u"pdf"_s);
    EXPECT_EQ(pdf.destination, file("trail.pdf"));
    EXPECT_EQ(pdf.pages, pdfPageCount(file("trail.pdf")));
    EXPECT_EQ(pdf.user, u"TRAIL1"_s);
    EXPECT_EQ(pdf.reprint, 0);
    EXPECT_EQ(text.number, number);
    EXPECT_EQ(text.medium, u"text"_s);
    EXPECT_EQ(text.destination, file("trail.txt"));
    // The recorded page count is checked against the file itself, by form feeds for text and by
    // the PDF's own pages above. The check for more than 0 that follows rules out that both sides
    // are 0 because the file was not readable.
    EXPECT_EQ(text.pages, textPages(readText(file("trail.txt"))));
    EXPECT_GT(text.pages, 0);

    const QJsonArray listed = listedTrail(number, u"TRAIL1"_s);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.at(0).toObject().value(u"destination"_s).toString(), file("trail.pdf"));
    EXPECT_EQ(listed.at(1).toObject().value(u"pages"_s).toInt(), text.pages);
    const ProgramRun table =
        run(QStringList{u"history"_s} + connection() + QStringList{u"--user"_s, u"TRAIL1"_s});
    // The blanks after the user belong to the listing's column width. The expected text stops at
    // "page" so that it fits both "1 page" and "2 pages".
    EXPECT_TRUE(table.out.contains(
        u"TRAIL1     PDF written to %1, %2 page"_s.arg(file("trail.pdf")).arg(pdf.pages)))
        << table.out.toStdString();
}

// A file whose copy the trail cannot record is not kept, and the error names the statement
// and the file.
TEST_P(Archive, AnExportTheTrailCannotRecordFailsNamingTheStatement) {
    // With the trail table gone and the archive table in place, the statement is numbered and kept
    // but its copy cannot be recorded. The table is renamed back straight after the run, before
    // any check, so that a failing check does not leave the shared database without its trail.
    renameTable(u"tbSoaTrail"_s, u"tbSoaTrailAway"_s);
    const ProgramRun r = runArchived(statement(u"TRAIL2"_s, {u"--pdf"_s, file("unrecorded.pdf")}));
    renameTable(u"tbSoaTrailAway"_s, u"tbSoaTrail"_s);
    EXPECT_EQ(r.exitCode, 1);
    // The entry stays although the export failed, so the newest entry has the number that the
    // error must name.
    const qint64 number = entries().back().number;
    EXPECT_TRUE(r.err.contains(u"Statement number %1 was not written to %2: the "
                               u"statement trail could not record it"_s.arg(number)
                                   .arg(file("unrecorded.pdf"))))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(file("unrecorded.pdf")));
}

// The entry holds exactly the lines the report printed, who issued them and a digest of them.
TEST_P(Archive, KeepsTheIssuedLinesWithTheirDigest) {
    const std::size_t before = entries().size();
    const ProgramRun r = runArchived(statement(u"CLERK7"_s, {u"--text"_s, file("kept.txt")}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const std::vector<ArchiveRow> rows = entries();
    ASSERT_EQ(rows.size(), before + 1);
    const ArchiveRow& kept = rows.back();
    const QString printed = readText(file("kept.txt"));
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_EQ(kept.content, storedLines(u"CLERK7"_s));
    // The digest covers every field and the entry before, as an auditor recomputes it.
    const std::vector<FullEntry> whole = fullEntries(billing(), archiveTable());
    ASSERT_FALSE(whole.empty());
    // The entry must be chained to the one before it; if it is the first in the archive there is
    // none, and the previous digest must be empty. Which case applies depends on the tests that
    // ran before.
    EXPECT_EQ(whole.back().prevDigest.toString(),
              whole.size() > 1 ? whole[whole.size() - 2].digest : QString());
    EXPECT_EQ(kept.digest, auditedDigest(whole.back()));
    // A new entry must not carry the old form of digest, which covers the content alone and would
    // leave a changed amount or clerk unnoticed.
    EXPECT_NE(kept.digest, sha256(kept.content));
    EXPECT_EQ(kept.kind, u"text statement"_s);
    EXPECT_EQ(kept.user, u"CLERK7"_s);
    EXPECT_EQ(kept.userName, u"CLERK CLERK7"_s);
    const QStringList admission = someAdmission();
    EXPECT_EQ(kept.hospitalNumber, admission.at(1));
    EXPECT_EQ(kept.admission, admission.at(3));
    EXPECT_FALSE(kept.patient.isEmpty());
    EXPECT_TRUE(kept.content.contains(kept.patient)) << kept.patient.toStdString();
    // The amount is the one the statement asks the patient to pay or claim.
    ASSERT_FALSE(kept.amount.isNull());
    const double amount = kept.amount.toDouble();
    // The statement prints the amount without a sign and with grouped thousands, and says by its
    // wording which way the money goes. An amount of -1234.5 is looked for as "1,234.50" beside
    // PLEASE CLAIM; zero or more goes with PLEASE PAY.
    const QString figure = QLocale(QLocale::English).toString(std::fabs(amount), 'f', 2);
    EXPECT_TRUE(printed.contains(amount < 0 ? u"PLEASE CLAIM"_s : u"PLEASE PAY"_s));
    EXPECT_TRUE(printed.contains(figure)) << figure.toStdString();
}

// The consolidated statement keeps its two parameter arrays as the report received them.
TEST_P(Archive, KeepsTheConsolidatedArrays) {
    const std::size_t before = entries().size();
    const std::size_t copiesBefore = trail().size();
    const ProgramRun r = runArchived(
        QStringList{u"consolidated"_s} + connection() + someAdmission(1) +
        QStringList{u"--params"_s, file("params.json"), u"--pdf"_s, file("consolidated.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const std::vector<ArchiveRow> rows = entries();
    ASSERT_EQ(rows.size(), before + 1);
    EXPECT_EQ(rows.back().kind, u"consolidated statement"_s);
    // Compared as parsed JSON, so that spacing and line breaks may differ between the archive and
    // the parameter file while the values in the arrays may not.
    EXPECT_EQ(QJsonDocument::fromJson(rows.back().content.toUtf8()),
              QJsonDocument::fromJson(readText(file("params.json")).toUtf8()));
    EXPECT_EQ(rows.back().digest, auditedDigest(fullEntries(billing(), archiveTable()).back()));
    // The archive has no single amount to record for this kind, and the digest then takes the
    // amount as an empty field.
    EXPECT_TRUE(rows.back().amount.isNull());
    // Its page names the number it was kept under and when it was issued.
    const QStringList pages = pdfPagesText(file("consolidated.pdf"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages.front().simplified().contains(issueMark(rows.back().number)))
        << pages.front().toStdString();
    // Its export is in the trail like a text statement's.
    const std::vector<TrailRow> copies = trail();
    ASSERT_EQ(copies.size(), copiesBefore + 1);
    EXPECT_EQ(copies.back().number, rows.back().number);
    EXPECT_EQ(copies.back().medium, u"pdf"_s);
    EXPECT_EQ(copies.back().destination, file("consolidated.pdf"));
    EXPECT_EQ(copies.back().pages, 1);
}

// A consolidated statement names the clerk who issued it, in its entry, its trail and what
// verify says of it; one issued without a clerk says so instead of "by .".
TEST_P(Archive, AConsolidatedStatementNamesItsClerk) {
    const ProgramRun r =
        runArchived(QStringList{u"consolidated"_s} + connection() + someAdmission(2) +
                    QStringList{u"--user"_s, u"CONS1"_s, u"--user-name"_s, u"ANA REYES"_s,
                                u"--pdf"_s, file("clerk.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const ArchiveRow kept = entries().back();
    EXPECT_EQ(kept.kind, u"consolidated statement"_s);
    EXPECT_EQ(kept.user, u"CONS1"_s);
    EXPECT_EQ(kept.userName, u"ANA REYES"_s);
    EXPECT_EQ(trail().back().number, kept.number);
    EXPECT_EQ(trail().back().user, u"CONS1"_s);
    const ProgramRun verified =
        run(QStringList{u"verify"_s} + connection() + QStringList{QString::number(kept.number)});
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    // The pattern is anchored at the end of the output, so the clerk must be the last thing said,
    // followed by a full stop and a line end.
    EXPECT_TRUE(
        verified.out.contains(QRegularExpression(u"issued [0-9-]+ [0-9:]+ by CONS1\\.\n$"_s)))
        << verified.out.toStdString();

    const ProgramRun unnamed =
        runArchived(QStringList{u"consolidated"_s} + connection() + someAdmission(2) +
                    QStringList{u"--pdf"_s, file("unnamed.pdf")});
    ASSERT_EQ(unnamed.exitCode, 0) << unnamed.err.toStdString();
    // QString treats null and empty as equal here, so the check holds whether the column has NULL
    // or an empty text.
    EXPECT_EQ(entries().back().user, QString());
    const ProgramRun said = run(QStringList{u"verify"_s} + connection() +
                                QStringList{QString::number(entries().back().number)});
    EXPECT_TRUE(said.out.contains(u"(no clerk named).\n"_s)) << said.out.toStdString();
    EXPECT_FALSE(said.out.contains(u" by ."_s)) << said.out.toStdString();
}

// --printer without anything that prints is said, by every command that takes it; the run
// still makes what it was asked for.
TEST_P(Archive, APrinterWithoutAPrintIsSaid) {
    // Issued first to have a number that the reprint case in the table can use. It names no
    // printer, and so is not one of the cases.
    const ProgramRun issued = runArchived(statement(u"WARN1"_s, {u"--text"_s, file("warn.txt")}));
    ASSERT_EQ(issued.exitCode, 0) << issued.err.toStdString();
    const QString number = QString::number(entries().back().number);
    // The command is repeated as text because the warning starts with it, and the output is named
    // so that the loop can check that the file was still made.
    const struct {
        const char* command;
        QStringList arguments;
        const char* output;
    } cases[] = {
        {"statement",
         statement(u"WARN2"_s, {u"--text"_s, file("warn-2.txt"), u"--printer"_s, u"q1"_s}),
         "warn-2.txt"},
        {"consolidated",
         QStringList{u"consolidated"_s} + connection() + someAdmission(2) +
             QStringList{u"--pdf"_s, file("warn-3.pdf"), u"--printer"_s, u"q1"_s},
         "warn-3.pdf"},
        {"reprint",
         QStringList{u"reprint"_s} + connection() +
             QStringList{number, u"--user"_s, u"WARN4"_s, u"--text"_s, file("warn-4.txt"),
                         u"--printer"_s, u"q1"_s},
         "warn-4.txt"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = runArchived(c.arguments);
        EXPECT_EQ(r.exitCode, 0) << c.command << ": " << r.err.toStdString();
        EXPECT_TRUE(
            r.err.contains(u"tavorin %1: warning: --printer q1 is not used: "
                           u"nothing is printed without --print"_s.arg(QLatin1String(c.command))))
            << c.command << ": " << r.err.toStdString();
        // Counted as well as searched for: the warning must come once, not again from a later
        // stage of the same run.
        EXPECT_EQ(r.err.count(u"--printer q1 is not used"_s), 1)
            << c.command << ": " << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(file(c.output))) << c.command;
    }
}

// Eight clerks at once: every statement gets a number of its own, above every earlier one.
TEST_P(Archive, NumbersStayUniqueAndIncreasingUnderConcurrentStatements) {
    const std::vector<ArchiveRow> before = entries();
    // The rows are sorted by number, so the last has the highest; with an empty archive 0 serves,
    // as the numbers are expected to be above it.
    const qint64 highest = before.empty() ? 0 : before.back().number;
    // A QProcess can be neither copied nor moved, so the growing vector holds pointers to them.
    std::vector<std::unique_ptr<QProcess>> processes;
    // Eight clerks over three admissions: i % 3 gives 0, 1, 2, 0, 1, 2, 0, 1, so that several
    // issue for the same admission at the same time. The user and the file differ for each.
    for (int i = 0; i < 8; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        startProgram(*processes.back(),
                     statement(u"DESK%1"_s.arg(i),
                               {u"--text"_s, file("desk") + QString::number(i) + u".txt"_s}, i % 3),
                     registry(), settings + QStringList{u"TAVORIN_ARCHIVE=on"_s});
    }
    // Waiting starts after the last process was started. Finishing each one inside the loop above
    // would run them one after another and test no concurrency.
    for (auto& process : processes) {
        const ProgramRun r = finishProgram(*process);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const std::vector<ArchiveRow> after = entries();
    ASSERT_EQ(after.size(), before.size() + 8);
    std::set<qint64> numbers;
    std::set<QString> users;
    for (std::size_t i = before.size(); i < after.size(); ++i) {
        EXPECT_GT(after[i].number, highest);
        // A set drops duplicates, so a size of 8 at the end means that no number was given twice;
        // the users are counted the same way to show that no clerk's entry was lost.
        numbers.insert(after[i].number);
        users.insert(after[i].user);
        // Each clerk's entry holds that clerk's own statement, not another's lines.
        const QString user = after[i].user;
        EXPECT_EQ(after[i].content, storedLines(user)) << user.toStdString();
    }
    EXPECT_EQ(numbers.size(), 8u);
    EXPECT_EQ(users.size(), 8u);
}

// An entry that cannot be kept fails the statement, and nothing is shown or written.
TEST_P(Archive, AStatementWhoseEntryCannotBeKeptIsNotShown) {
    const std::size_t before = entries().size();
    // Takes the table away so that the archive's procedure fails when the statement is about to be
    // kept. The new name is written without a schema, as RENAME TO wants it.
    exec(u"ALTER TABLE %1 RENAME TO tbSoaArchiveAway"_s.arg(archiveTable()));
    const ProgramRun r = runArchived(
        statement(u"CLERK8"_s, {u"--pdf"_s, file("unkept.pdf"), u"--text"_s, file("unkept.txt")}));
    // Put back before the checks, both for the tests that follow and because entries() below reads
    // this table.
    exec(GetParam() == BackendKind::Postgres
             ? u"ALTER TABLE billing.tbSoaArchiveAway RENAME TO tbSoaArchive"_s
             : u"ALTER TABLE tbSoaArchiveAway RENAME TO tbSoaArchive"_s);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"sp_billing_soa_archive_add"_s, Qt::CaseInsensitive))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(file("unkept.pdf")));
    EXPECT_FALSE(QFile::exists(file("unkept.txt")));
    // Neither a file nor any output may appear: a statement that could not be kept must not reach
    // the clerk by another way.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_EQ(entries().size(), before);
}

// A billing database without one of the archive's procedures (an extension of ours) is
// refused in one line naming it before the statement writes a line or keeps anything.
TEST_P(Archive, EachMissingArchiveProcedureIsOneLineBeforeAnythingIsWritten) {
    const std::size_t entriesBefore = entries().size();
    const std::size_t trailBefore = trail().size();
    for (const char* procedure :
         {"sp_billing_soa_archive_add", "sp_billing_soa_trail_add", "sp_billing_soa_archive_get",
          "sp_billing_soa_archive_search", "sp_billing_soa_trail_search"}) {
        // The procedures are renamed one at a time, so each pass shows that this one alone is
        // enough to refuse the statement, including those for searching and reading that issuing
        // is not named for.
        const QString name = QString::fromLatin1(procedure);
        const QString away = name + u"_away"_s;
        if (GetParam() == BackendKind::Postgres) {
            exec(u"ALTER FUNCTION billing.%1 RENAME TO %2"_s.arg(name, away));
        } else {
            // With SQLite the procedures are rows in the table _procedures, so changing the name
            // in the row makes the procedure unknown; on the server the function itself is
            // renamed.
            exec(u"UPDATE _procedures SET name = '%1' WHERE name = '%2'"_s.arg(away, name));
        }
        const QString user = u"NOPROC"_s;
        const ProgramRun r = runArchived(statement(user, {u"--text"_s, file("noproc.txt")}));
        if (GetParam() == BackendKind::Postgres) {
            // The name is restored before the checks. The fatal assertion below leaves the test at
            // once, and the procedure would then stay away for the tests after it.
            exec(u"ALTER FUNCTION billing.%1 RENAME TO %2"_s.arg(away, name));
        } else {
            exec(u"UPDATE _procedures SET name = '%1' WHERE name = '%2'"_s.arg(name, away));
        }
        EXPECT_EQ(r.exitCode, 1) << procedure;
        const QStringList own = ownLines(r.err);
        ASSERT_EQ(own.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(own.front().endsWith(
            u"The billing database has no Billing..%1, a procedure of the statement "
            u"archive and its trail (for the setting Archive=on, the run setting "
            u"Reprint, tavorin history, verify and reprint): add that extension with "
            u"the SQL in billingdb/SCHEMA.md, \"Extensions\""_s.arg(name)))
            << own.front().toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(file("noproc.txt")));
        // No other test issues with this user, so a stored line could come only from these runs.
        // Its absence shows that the refusal came before the report's lines were written.
        EXPECT_TRUE(storedLines(user).isEmpty()) << procedure;
        EXPECT_EQ(entries().size(), entriesBefore);
        EXPECT_EQ(trail().size(), trailBefore);
    }
}

// A setting that is neither on nor off is refused before anything is issued unkept.
TEST_P(Archive, RefusesASettingThatIsNeitherOnNorOff) {
    // Calls runProgram() directly, as runArchived() would set TAVORIN_ARCHIVE to on. The value
    // "yes" looks like consent, and taking it as off would issue statements that nobody keeps.
    const ProgramRun r = runProgram(statement(u"CLERK9"_s, {u"--text"_s, file("bad.txt")}),
                                    registry(), settings + QStringList{u"TAVORIN_ARCHIVE=yes"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"The Archive setting \"yes\" of the environment "
                               u"(TAVORIN_ARCHIVE) is not on or off"_s))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(file("bad.txt")));
}

// A reprint reproduces the issued statement exactly, in its lines and its PDF, after the
// charges changed; the changed charges make a different statement.
TEST_P(Archive, AReprintIsTheIssuedStatementWhateverChangedSince) {
    // Two statements are issued, one as text and one as PDF, each with an entry of its own. That
    // is why the text's number is read from the last entry but one and the PDF's from the last.
    const ProgramRun issued =
        runArchived(statement(u"CLERK3"_s, {u"--text"_s, file("issued.txt")}, 2));
    ASSERT_EQ(issued.exitCode, 0) << issued.err.toStdString();
    const ProgramRun issuedPdf =
        runArchived(statement(u"CLERK3"_s, {u"--pdf"_s, file("issued.pdf")}, 2));
    ASSERT_EQ(issuedPdf.exitCode, 0) << issuedPdf.err.toStdString();
    const std::vector<ArchiveRow> kept = entries();
    ASSERT_GE(kept.size(), 2u);
    const qint64 textNumber = kept[kept.size() - 2].number;
    const qint64 pdfNumber = kept.back().number;

    const QString admission = someAdmission(2).at(3);
    // Raises each charge of the admission by 1000, so a statement made now differs from the issued
    // ones. This is not taken back: admission 2 keeps the higher charges for the rest of the
    // suite.
    exec(u"UPDATE %1 SET Amount = Amount + 1000 WHERE IdNum = '%2'"_s.arg(
        GetParam() == BackendKind::Postgres ? u"billing.tbTransactions"_s : u"tbTransactions"_s,
        admission));
    // Made with run(), so it is not kept, and the number of entries still equals kept.size() at
    // the end of the test.
    const ProgramRun changed = run(statement(u"CLERK3"_s, {u"--text"_s, file("changed.txt")}, 2));
    ASSERT_EQ(changed.exitCode, 0) << changed.err.toStdString();
    // Fatal, because if the new charges did not show in a statement, a reprint equal to the issued
    // one would prove nothing.
    ASSERT_NE(readText(file("changed.txt")), readText(file("issued.txt")));

    const QStringList reprint = QStringList{u"reprint"_s} + connection();
    const ProgramRun text =
        runArchived(reprint + QStringList{QString::number(textNumber), u"--user"_s, u"CLERK4"_s,
                                          u"--text"_s, file("reprint.txt")});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    // The text copy is equal to the last character. The word REPRINT belongs to the page margin,
    // which a text export does not have.
    EXPECT_EQ(readText(file("reprint.txt")), readText(file("issued.txt")));
    const ProgramRun pdf =
        runArchived(reprint + QStringList{QString::number(pdfNumber), u"--user"_s, u"CLERK4"_s,
                                          u"--pdf"_s, file("reprint.pdf")});
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err.toStdString();
    const QStringList original = pdfPagesText(file("issued.pdf"));
    ASSERT_FALSE(original.isEmpty());
    const QStringList reprinted = pdfPagesText(file("reprint.pdf"));
    ASSERT_EQ(reprinted.size(), original.size());
    // Page by page the same lines; the margin names the same statement as issued, and the
    // copy says it is one. pdftotext rebuilds the blanks between words from where the glyphs
    // stand, which the margin's longer text moves: the words of each line are compared.
    const auto split = [](const QString& page) {
        // Splits a page into its statement lines and its margin, the last line with text. A page
        // without text gives no lines and an empty margin, and then fails the checks on the
        // margin.
        QStringList lines;
        for (const QString& line : page.split(QLatin1Char('\n'))) {
            lines << line.simplified();
        }
        while (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
        const QString margin = lines.isEmpty() ? QString() : lines.takeLast();
        return std::pair{lines, margin};
    };
    for (int p = 0; p < original.size(); ++p) {
        const auto [issuedLines, issuedMargin] = split(original[p]);
        const auto [copyLines, copyMargin] = split(reprinted[p]);
        EXPECT_EQ(copyLines, issuedLines) << "page " << p + 1;
        EXPECT_TRUE(issuedMargin.contains(issueMark(pdfNumber))) << issuedMargin.toStdString();
        EXPECT_FALSE(issuedMargin.contains(u"REPRINT"_s));
        EXPECT_TRUE(copyMargin.contains(issueMark(pdfNumber) + u" REPRINT"_s))
            << copyMargin.toStdString();
        // Takes the mark out again and expects the issued margin, which shows that number, time
        // and page count are those of the original and that nothing else was added.
        EXPECT_EQ(QString(copyMargin).remove(u" REPRINT"_s), issuedMargin);
    }
    // A reprint is no new statement.
    EXPECT_EQ(entries().size(), kept.size());
    // Its copies are in the trail of the statement it reproduces, marked as reprints.
    const QJsonArray listed = listedTrail(pdfNumber, u"CLERK3"_s);
    ASSERT_FALSE(listed.isEmpty());
    const QJsonObject copy = listed.last().toObject();
    EXPECT_TRUE(copy.value(u"reprint"_s).toBool());
    EXPECT_EQ(copy.value(u"user"_s).toString(), u"CLERK4"_s);
    EXPECT_EQ(copy.value(u"destination"_s).toString(), file("reprint.pdf"));
}

// What the archive holds is checked against its digest; a changed row fails and is never
// reprinted as the issued statement.
TEST_P(Archive, VerifyFindsAChangedEntry) {
    const ProgramRun issued =
        runArchived(statement(u"CLERK5"_s, {u"--text"_s, file("verified.txt")}));
    ASSERT_EQ(issued.exitCode, 0) << issued.err.toStdString();
    const qint64 number = entries().back().number;
    const QStringList verify =
        QStringList{u"verify"_s} + connection() + QStringList{QString::number(number)};
    const ProgramRun good = run(verify);
    EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
    EXPECT_TRUE(good.out.startsWith(u"Statement %1 matches its digest"_s.arg(number)))
        << good.out.toStdString();

    // One letter is changed, so the length stays the same and a check by size would not see it.
    // The word occurs in the request to pay or claim, so there is something to replace, and
    // replacing PLEAZE by PLEASE later restores the same text.
    exec(u"UPDATE %1 SET Content = replace(Content, 'PLEASE', 'PLEAZE') "
         u"WHERE StatementNo = %2"_s.arg(archiveTable())
             .arg(number));
    const ProgramRun bad = run(verify);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(u"statement number %1 does not match its digest"_s.arg(number)))
        << bad.err.toStdString();
    // The reprint must check the digest before it writes: both the exit code and the absence of
    // the file are looked at.
    const ProgramRun reprinted =
        runArchived(QStringList{u"reprint"_s} + connection() +
                    QStringList{QString::number(number), u"--user"_s, u"CLERK5"_s, u"--text"_s,
                                file("tampered.txt")});
    EXPECT_EQ(reprinted.exitCode, 1);
    EXPECT_FALSE(QFile::exists(file("tampered.txt")));

    // A number well above the highest issued one, to tell "not there" from "does not match".
    const ProgramRun missing =
        run(QStringList{u"verify"_s} + connection() + QStringList{QString::number(number + 1000)});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(u"holds no statement number"_s)) << missing.err.toStdString();
    // Put back, so that the suite's archive is whole again for the tests after.
    exec(u"UPDATE %1 SET Content = replace(Content, 'PLEAZE', 'PLEASE') "
         u"WHERE StatementNo = %2"_s.arg(archiveTable())
             .arg(number));
    EXPECT_EQ(run(verify).exitCode, 0);
}

// The listing finds the kept statements by admission, hospital number, user and day.
TEST_P(Archive, HistoryListsTheKeptStatementsByEachCondition) {
    // The same index chooses the user and the admission, so HIST0 belongs to admission 0 and HIST1
    // to admission 1, which is what the conditions below separate.
    for (int which : {0, 1}) {
        const ProgramRun r = runArchived(statement(
            u"HIST%1"_s.arg(which), {u"--text"_s, file("hist") + QString::number(which)}, which));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const auto listed = [&](const QStringList& conditions) {
        const ProgramRun r =
            run(QStringList{u"history"_s} + connection() + conditions + QStringList{u"--json"_s});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList users;
        for (const auto& row : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
            users << row.toObject().value(u"user"_s).toString();
        }
        return users;
    };
    const QStringList first = someAdmission(0);
    // Equality can be asked for here because HIST1 issues one statement in the whole suite. For an
    // admission, shared with other tests, the checks ask whether a user is in the list.
    EXPECT_EQ(listed({u"--user"_s, u"HIST1"_s}), QStringList{u"HIST1"_s});
    EXPECT_TRUE(listed({u"--admission"_s, first.at(3)}).contains(u"HIST0"_s));
    EXPECT_FALSE(listed({u"--admission"_s, first.at(3)}).contains(u"HIST1"_s));
    EXPECT_TRUE(listed({u"--hospital-number"_s, first.at(1), u"--user"_s, u"HIST0"_s}) ==
                QStringList{u"HIST0"_s});
    // The clock of the test runs is 2026-12-22.
    EXPECT_TRUE(listed({u"--user"_s, u"HIST0"_s, u"--from"_s, u"2026-12-23"_s}).isEmpty());
    // Both limits are the day itself and the statement was issued at 10:00, so the last day must
    // count as a whole; a limit at its midnight would lose the statement.
    EXPECT_EQ(
        listed({u"--user"_s, u"HIST0"_s, u"--from"_s, u"2026-12-22"_s, u"--to"_s, u"2026-12-22"_s}),
        QStringList{u"HIST0"_s});
    const ProgramRun table =
        run(QStringList{u"history"_s} + connection() + QStringList{u"--user"_s, u"HIST0"_s});
    EXPECT_TRUE(table.out.contains(u"2026-12-22 10:00:00"_s)) << table.out.toStdString();
    EXPECT_TRUE(table.out.endsWith(u"1 statement.\n"_s)) << table.out.toStdString();
}

// A direct print leaves one trail row with the queue, the job the scheduler gave and the
// pages it sent; a reprint's print is in the same statement's trail. A print the trail
// cannot record is out all the same: the run fails naming the statement and the job.
TEST_P(Archive, EachPrintLeavesOneTrailRowWithItsQueueJobAndPages) {
    // Starts a print system of the test's own with two queues, tavorin-test and tavorin-second, so
    // no real printer is involved. Where it cannot run, the test is skipped with its reason.
    PrivateCups cups(qEnvironmentVariable("TAVORIN_SOURCE_DIR"));
    if (!cups.skipReason.isEmpty()) {
        GTEST_SKIP() << cups.skipReason.toStdString();
    }
    // Given to the single runs as a setting, so the program talks to the private print system
    // while the environment of the test process stays unchanged.
    const QStringList printer{u"CUPS_SERVER="_s + cups.server};
    const std::size_t copiesBefore = trail().size();
    const ProgramRun r = runArchived(statement(u"PRINT1"_s, {u"--detailed-only"_s, u"--print"_s,
                                                             u"--printer"_s, u"tavorin-second"_s}),
                                     printer);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const qint64 number = entries().back().number;
    // The program reports the job on its error output. The captured part, such as
    // tavorin-second-1, is compared with the job in the trail, which ties the row to the job the
    // scheduler really gave.
    const QRegularExpression printed(
        u"Printed \"[^\"]*\" on tavorin-second as job (tavorin-second-[0-9]+)\\."_s);
    const QRegularExpressionMatch job = printed.match(r.err);
    ASSERT_TRUE(job.hasMatch()) << r.err.toStdString();
    // Asks with 0 because this queue has had no job in the test yet; the named reprint further
    // down asks with 1 for the same reason. The document that arrived is then stored as a file so
    // that its pages can be counted and compared with the trail.
    const QByteArray sent = cups.second.jobAfter(0);
    ASSERT_TRUE(sent.startsWith("%PDF"));
    QFile pdf(cups.filePath(u"sent.pdf"_s));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(sent);
    pdf.close();

    std::vector<TrailRow> rows = trail();
    ASSERT_EQ(rows.size(), copiesBefore + 1);
    EXPECT_EQ(rows.back().number, number);
    EXPECT_EQ(rows.back().medium, u"print"_s);
    EXPECT_EQ(rows.back().destination, u"tavorin-second"_s);
    EXPECT_EQ(rows.back().job, job.captured(1));
    EXPECT_EQ(rows.back().pages, pdfPageCount(pdf.fileName()));
    EXPECT_EQ(rows.back().user, u"PRINT1"_s);
    const ProgramRun table =
        run(QStringList{u"history"_s} + connection() + QStringList{u"--user"_s, u"PRINT1"_s});
    EXPECT_TRUE(
        table.out.contains(u"printed on tavorin-second as job %1, %2 page"_s.arg(job.captured(1))
                               .arg(rows.back().pages)))
        << table.out.toStdString();

    // No printer is named here, and the copy is expected on tavorin-test, the other queue than the
    // one the statement was issued on: a reprint does not repeat the printer of the original.
    const ProgramRun reprint = runArchived(
        QStringList{u"reprint"_s} + connection() +
            QStringList{QString::number(number), u"--user"_s, u"PRINT2"_s, u"--print"_s},
        printer);
    ASSERT_EQ(reprint.exitCode, 0) << reprint.err.toStdString();
    rows = trail();
    ASSERT_EQ(rows.size(), copiesBefore + 2);
    EXPECT_EQ(rows.back().number, number);
    EXPECT_EQ(rows.back().medium, u"print"_s);
    EXPECT_EQ(rows.back().destination, u"tavorin-test"_s);
    EXPECT_EQ(rows.back().user, u"PRINT2"_s);
    EXPECT_EQ(rows.back().reprint, 1);

    // A reprint goes to the queue it names.
    const ProgramRun named =
        runArchived(QStringList{u"reprint"_s} + connection() +
                        QStringList{QString::number(number), u"--user"_s, u"PRINT4"_s, u"--print"_s,
                                    u"--printer"_s, u"tavorin-second"_s},
                    printer);
    ASSERT_EQ(named.exitCode, 0) << named.err.toStdString();
    EXPECT_TRUE(named.err.contains(u"on tavorin-second as job"_s)) << named.err.toStdString();
    EXPECT_FALSE(named.err.contains(u"is not used"_s)) << named.err.toStdString();
    EXPECT_TRUE(cups.second.jobAfter(1).startsWith("%PDF")) << "the reprint went to tavorin-second";
    rows = trail();
    ASSERT_EQ(rows.size(), copiesBefore + 3);
    EXPECT_EQ(rows.back().destination, u"tavorin-second"_s);
    EXPECT_EQ(rows.back().user, u"PRINT4"_s);
    EXPECT_EQ(rows.back().reprint, 1);

    // Unlike a file, a print cannot be taken back when the trail fails. The message must therefore
    // say that the statement was printed and give the job, where the export test expects "was not
    // written".
    renameTable(u"tbSoaTrail"_s, u"tbSoaTrailAway"_s);
    const ProgramRun unrecorded =
        runArchived(statement(u"PRINT3"_s, {u"--detailed-only"_s, u"--print"_s}), printer);
    renameTable(u"tbSoaTrailAway"_s, u"tbSoaTrail"_s);
    EXPECT_EQ(unrecorded.exitCode, 1);
    EXPECT_TRUE(unrecorded.err.contains(
        QRegularExpression(u"Statement number %1 was printed on tavorin-test as job "
                           u"tavorin-test-[0-9]+, but the statement trail could not "
                           u"record it"_s.arg(entries().back().number))))
        << unrecorded.err.toStdString();
    // Asks with 1 because this queue already had one job, the reprint that named no printer.
    EXPECT_FALSE(cups.first.jobAfter(1).isEmpty()) << "the job went to the printer";
}

// Each field of an entry changed in the database, one row each: verify names the entry,
// verify --all finds it, a reprint refuses it, and checking changes nothing.
TEST_P(Archive, EveryFieldOfAnEntryIsCoveredByItsDigest) {
    const OwnArchive own = ownArchive(u"fields"_s);
    const QString table = archiveTable();
    // Three entries, so that the one to be changed has a neighbour on each side: the chain into it
    // and the chain out of it are both tested.
    for (const char* user : {"FIELD1", "FIELD2", "FIELD3"}) {
        const ProgramRun r = issueOn(own, QString::fromLatin1(user));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const std::vector<FullEntry> issued = fullEntries(own.db(), table);
    ASSERT_EQ(issued.size(), 3u);
    // With a NULL amount, subtracting 1000 would leave NULL, and that case would change nothing.
    ASSERT_FALSE(issued[1].amount.isNull());
    const qint64 second = issued[1].number;
    // field names the case in a failure, and set is SQL put into the UPDATE as it stands, so it
    // can compute from the old value or from another column.
    struct Change {
        const char* field;
        const char* set;
        qint64 renumbered; // what the changed entry is numbered then
    };
    // Several cases aim at near misses. A tenth of a centavo vanishes when an amount is written
    // with two decimals, 100.001 becoming "100.00", and must be reported all the same. Digest =
    // PrevDigest puts in a digest that is well formed but belongs to the entry before. The
    // upper-case PrevDigest differs in its letters but not in the number it writes.
    const Change changes[] = {
        {"StatementNo", "StatementNo = StatementNo + 100", second + 100},
        {"IssuedAt", "IssuedAt = '2026-12-21 10:00:00'", second},
        {"AdmissionNo", "AdmissionNo = 'X' || AdmissionNo", second},
        {"HospitalNo", "HospitalNo = 'X' || HospitalNo", second},
        {"PatientName", "PatientName = 'SOMEONE, ELSE'", second},
        {"ReportKind", "ReportKind = 'consolidated statement'", second},
        {"Template", "Template = '\\textonlyprototype3.rpt'", second},
        {"Caption", "Caption = 'Another caption'", second},
        {"UserID", "UserID = 'FIELD9'", second},
        {"UserName", "UserName = 'CLERK FIELD9'", second},
        {"AmountDue", "AmountDue = AmountDue - 1000", second},
        {"AmountDue, a tenth of a centavo", "AmountDue = AmountDue + 0.001", second},
        {"AmountDue, none", "AmountDue = NULL", second},
        {"Content", "Content = Content || ' '", second},
        {"Digest", "Digest = PrevDigest", second},
        {"PrevDigest", "PrevDigest = upper(PrevDigest)", second},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.field);
        execOn(own.db(),
               u"UPDATE %1 SET %2 WHERE StatementNo = %3"_s.arg(table, QLatin1String(change.set))
                   .arg(second));
        const std::vector<FullEntry> changed = fullEntries(own.db(), table);
        // Guards against a case that changes nothing, which would make the expected refusal
        // impossible to explain.
        ASSERT_FALSE(sameEntries(changed, issued));

        const ProgramRun one = verifyOn(own, {QString::number(change.renumbered)});
        EXPECT_EQ(one.exitCode, 1) << one.out.toStdString();
        EXPECT_TRUE(one.err.contains(
            u"statement number %1 does not match its digest"_s.arg(change.renumbered)))
            << one.err.toStdString();
        const ProgramRun all = verifyOn(own, {u"--all"_s});
        EXPECT_EQ(all.exitCode, 1) << all.out.toStdString();
        // Renumbered, the entry after it no longer follows the one it was chained to.
        const qint64 named = change.renumbered == second ? second : issued[2].number;
        // The blank after the number keeps statement 1 from being found in a message about
        // statement 10.
        EXPECT_TRUE(all.err.contains(u"statement number %1 "_s.arg(named)))
            << all.err.toStdString();
        const QString copy = scratch->filePath(u"field-copy.txt"_s);
        const ProgramRun reprint =
            runArchived(QStringList{u"reprint"_s} + own.connection +
                        QStringList{QString::number(change.renumbered), u"--user"_s, u"FIELD4"_s,
                                    u"--text"_s, copy});
        EXPECT_EQ(reprint.exitCode, 1) << reprint.out.toStdString();
        EXPECT_FALSE(QFile::exists(copy));
        // Compared with the changed state, not the issued one: neither the two checks nor the
        // refused reprint may repair or touch the entry.
        EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), changed));

        // Deletes under the number the entry has now and inserts the issued one. Both the restored
        // rows and the whole chain are then asserted, so that each case starts from a correct
        // archive and failures do not carry over.
        putBack(own.db(), table, change.renumbered, issued[1]);
        ASSERT_TRUE(sameEntries(fullEntries(own.db(), table), issued));
        const ProgramRun whole = verifyOn(own, {u"--all"_s});
        ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    }
    dropOwnArchive(own);
}

// An entry taken out, and one put in its place, are found by walking the chain.
TEST_P(Archive, VerifyAllFindsARemovedAndAnInsertedEntry) {
    const OwnArchive own = ownArchive(u"chain"_s);
    const QString table = archiveTable();
    for (const char* user : {"CHAIN1", "CHAIN2", "CHAIN3"}) {
        const ProgramRun r = issueOn(own, QString::fromLatin1(user));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const std::vector<FullEntry> issued = fullEntries(own.db(), table);
    ASSERT_EQ(issued.size(), 3u);
    const ProgramRun whole = verifyOn(own, {u"--all"_s});
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    EXPECT_TRUE(whole.out.contains(
        u"Statements %1-%2: chained, every digest matches."_s.arg(issued[0].number)
            .arg(issued[2].number)))
        << whole.out.toStdString();
    EXPECT_TRUE(whole.out.endsWith(u"3 statements verified.\n"_s)) << whole.out.toStdString();

    // The entries that remain still match their own digests. What shows the loss is the third
    // one's previous digest, which no entry has any more.
    execOn(own.db(), u"DELETE FROM %1 WHERE StatementNo = %2"_s.arg(table).arg(issued[1].number));
    const std::vector<FullEntry> removed = fullEntries(own.db(), table);
    const ProgramRun gone = verifyOn(own, {u"--all"_s});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_TRUE(gone.err.contains(
        u"statement number %1 is chained to an entry the archive no longer holds"_s.arg(
            issued[2].number)))
        << gone.err.toStdString();
    EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), removed));

    // A statement that was never issued, put where the removed one stood, chained to the
    // one before and digested as the archive digests: the entry after it is not chained to it.
    FullEntry forged = issued[1];
    forged.texts[7] = u"CHAIN9"_s;
    forged.amount = 1.0;
    // Has to be the last change, as the digest covers the new user and the new amount.
    forged.digest = auditedDigest(forged);
    // The place is empty by now, so the delete inside putBack() finds nothing and the insert does
    // the work.
    putBack(own.db(), table, forged.number, forged);
    const std::vector<FullEntry> inserted = fullEntries(own.db(), table);
    const ProgramRun put = verifyOn(own, {u"--all"_s});
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_TRUE(
        put.err.contains(u"statement number %1 was put in the archive later"_s.arg(forged.number)))
        << put.err.toStdString();
    EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), inserted));
    // Alone, the forged entry matches its own digest: only the chain shows it.
    EXPECT_EQ(verifyOn(own, {QString::number(forged.number)}).exitCode, 0);

    // Here the delete does count: it takes the planted entry out before the issued one goes back
    // under the same number.
    putBack(own.db(), table, forged.number, issued[1]);
    EXPECT_EQ(verifyOn(own, {u"--all"_s}).exitCode, 0);
    dropOwnArchive(own);
}

// With the archive key, digests are HMACs nobody without the key makes again; the key
// file must be private, and verify says when it needs the key or was given another.
TEST_P(Archive, AKeyedArchiveIsVerifiedOnlyWithItsKey) {
    const OwnArchive own = ownArchive(u"keyed"_s);
    const QString table = archiveTable();
    const QByteArray secret = "archive-key-of-the-test-" + backendName().toLatin1();
    const QString key = keyFile(file("archive.key"), secret, ownerOnly);
    const QString other = keyFile(file("other.key"), "another-key-of-the-office", ownerOnly);
    const QStringList keyed{u"TAVORIN_ARCHIVEKEYFILE="_s + key};
    // The first entry is issued without a key on purpose. A keyed archive may begin with unkeyed
    // entries, and the check with the key must accept them: 3 verified, of which 2 with the key.
    ASSERT_EQ(issueOn(own, u"KEY0"_s).exitCode, 0);
    for (const char* user : {"KEY1", "KEY2"}) {
        const ProgramRun r = issueOn(own, QString::fromLatin1(user), keyed);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const std::vector<FullEntry> issued = fullEntries(own.db(), table);
    ASSERT_EQ(issued.size(), 3u);
    EXPECT_TRUE(issued[0].digest.startsWith(u"v2:"_s));
    EXPECT_EQ(issued[1].digest, auditedDigest(issued[1], secret));
    EXPECT_EQ(issued[2].digest, auditedDigest(issued[2], secret));
    EXPECT_FALSE(issued[2].digest.contains(QString::fromLatin1(secret)));

    const ProgramRun good = verifyOn(own, {u"--all"_s, u"--key-file"_s, key});
    EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
    EXPECT_TRUE(good.out.contains(u"3 statements verified, 2 of them with the archive key"_s))
        << good.out.toStdString();
    // The digest starts with "v2h:" and then the 8 digits that name the key, so these are taken
    // from position 4.
    const QString keyId = issued[2].digest.mid(4, 8);
    struct Refusal {
        const char* what;
        QStringList options;
        QString says;
    };
    // Holds the right key and is refused for its mode alone, which shows that the mode is checked
    // whatever the contents.
    const QString unsafe = keyFile(file("unsafe.key"), secret, ownerOnly | QFile::ReadOther);
    const QString brief = keyFile(file("short.key"), "short", ownerOnly);
    const Refusal refusals[] = {
        {"no key", {}, u"was digested with the archive key %1"_s.arg(keyId)},
        {"another key", {u"--key-file"_s, other}, u"holds the key"_s},
        {"no such file",
         {u"--key-file"_s, file("missing.key")},
         u"cannot read the archive key file %1"_s.arg(file("missing.key"))},
        {"readable by others",
         {u"--key-file"_s, unsafe},
         u"can be read or written by others (mode 0604)"_s},
        {"too short", {u"--key-file"_s, brief}, u"holds 5 bytes"_s},
        {"a folder", {u"--key-file"_s, scratch->path()}, u"is not a regular file"_s},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        // Each refusal is tried for the whole archive and for a single statement, as both ways
        // have to load the key. The last entry is used for the single check because it is one of
        // the keyed ones.
        for (const QStringList& what :
             {QStringList{u"--all"_s}, QStringList{QString::number(issued[2].number)}}) {
            const ProgramRun r = verifyOn(own, what + refusal.options);
            EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(refusal.says)) << r.err.toStdString();
            // An error message must not give the key away, even when the file with the right key
            // is the one complained about.
            EXPECT_FALSE(r.err.contains(QString::fromLatin1(secret))) << r.err.toStdString();
        }
    }
    EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), issued));
    // A key file the component cannot trust issues nothing.
    const ProgramRun unkept = issueOn(own, u"KEY3"_s, {u"TAVORIN_ARCHIVEKEYFILE="_s + unsafe});
    EXPECT_EQ(unkept.exitCode, 1);
    EXPECT_TRUE(unkept.err.contains(u"can be read or written by others"_s))
        << unkept.err.toStdString();
    EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), issued));

    // A reprint checks the entry with the key of its settings.
    const QStringList reprint = QStringList{u"reprint"_s} + own.connection +
                                QStringList{QString::number(issued[2].number), u"--user"_s,
                                            u"KEY4"_s, u"--text"_s, file("keyed-copy.txt")};
    const ProgramRun withKey = runArchived(reprint, keyed);
    EXPECT_EQ(withKey.exitCode, 0) << withKey.err.toStdString();
    // The first reprint wrote this file. It is removed so that its absence after the next run says
    // something about that run.
    QFile::remove(file("keyed-copy.txt"));
    const ProgramRun withoutKey = runArchived(reprint);
    EXPECT_EQ(withoutKey.exitCode, 1);
    EXPECT_TRUE(withoutKey.err.contains(u"digested with the archive key"_s))
        << withoutKey.err.toStdString();
    EXPECT_FALSE(QFile::exists(file("keyed-copy.txt")));

    // Changed, and digested again by someone without the key: as the archive digests
    // without one, or with a key of their own.
    struct Redigest {
        const char* what;
        QByteArray with;
        QString says;
    };
    // The first case is refused although the archive's first entry has no key either: an unkeyed
    // entry is accepted before the keyed ones but not after them. The second uses the same bytes
    // as the other key file, so its digest is well formed but carries another key's name.
    const Redigest redigests[] = {
        {"without a key", QByteArray(),
         u"statement number %1 has a digest without the archive key"_s.arg(issued[2].number)},
        {"with another key", QByteArrayLiteral("another-key-of-the-office"),
         u"statement number %1 was digested with the archive key"_s.arg(issued[2].number)},
    };
    for (const Redigest& redigest : redigests) {
        SCOPED_TRACE(redigest.what);
        // Starts from the issued entry in each pass, with the digest computed after the amount was
        // changed. The entry is then consistent in itself, and just the key can show that the
        // archive did not make it.
        FullEntry changed = issued[2];
        changed.amount = issued[2].amount.toDouble() - 1000;
        changed.digest = auditedDigest(changed, redigest.with);
        putBack(own.db(), table, changed.number, changed);
        const std::vector<FullEntry> before = fullEntries(own.db(), table);
        const ProgramRun r = verifyOn(own, {u"--all"_s, u"--key-file"_s, key});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(redigest.says)) << r.err.toStdString();
        EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), before));
        putBack(own.db(), table, changed.number, issued[2]);
    }
    EXPECT_EQ(verifyOn(own, {u"--all"_s, u"--key-file"_s, key}).exitCode, 0);
    dropOwnArchive(own);
}

// An entry of the first archives, digested by its content alone, still verifies and is
// listed as not chained; the first chained entry takes in its digest.
TEST_P(Archive, AnOldEntryStillVerifiesAndIsListedAsNotChained) {
    const OwnArchive own = ownArchive(u"old"_s);
    const QString table = archiveTable();
    const QString content = u"STATEMENT OF ACCOUNT\nPLEASE PAY 100.00"_s;
    // Names neither StatementNo nor PrevDigest: the table numbers the row itself and leaves the
    // previous digest NULL, as for an entry from before the chain. The digest bound is that of the
    // content alone.
    execOn(own.db(),
           u"INSERT INTO %1 (IssuedAt, AdmissionNo, HospitalNo, PatientName, "
           u"ReportKind, Template, Caption, UserID, UserName, AmountDue, Content, "
           u"Digest) VALUES ('2026-12-01 09:00:00', 'A000001', 'H000001', "
           u"'MACARAEG, ROMEO M.', 'text statement', '\\textonlyprototype2.rpt', "
           u"'Statement', 'OLD1', 'CLERK OLD1', 100, ?, ?)"_s.arg(table),
           {content, sha256(content)});
    for (const char* user : {"NEW1", "NEW2"}) {
        const ProgramRun r = issueOn(own, QString::fromLatin1(user));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const std::vector<FullEntry> kept = fullEntries(own.db(), table);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_TRUE(kept[0].prevDigest.isNull());
    // The old entry is not chained itself, but its digest becomes the previous digest of the next
    // one, so the chain starts from it instead of from nothing.
    EXPECT_EQ(kept[1].prevDigest.toString(), sha256(content));

    const ProgramRun one = verifyOn(own, {QString::number(kept[0].number)});
    EXPECT_EQ(one.exitCode, 0) << one.err.toStdString();
    EXPECT_TRUE(one.out.startsWith(u"Statement %1 matches its old digest (its content "
                                   u"alone; not chained)"_s.arg(kept[0].number)))
        << one.out.toStdString();
    const ProgramRun all = verifyOn(own, {u"--all"_s});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_TRUE(all.out.contains(u"Statement %1: old digest, not chained"_s.arg(kept[0].number)))
        << all.out.toStdString();
    EXPECT_TRUE(
        all.out.contains(u"Statements %1-%2: chained, every digest matches."_s.arg(kept[1].number)
                             .arg(kept[2].number)))
        << all.out.toStdString();
    EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), kept));

    // An old entry's content is still covered.
    execOn(own.db(),
           u"UPDATE %1 SET Content = 'PLEASE PAY 1.00' WHERE StatementNo = %2"_s.arg(table).arg(
               kept[0].number));
    EXPECT_EQ(verifyOn(own, {QString::number(kept[0].number)}).exitCode, 1);
    putBack(own.db(), table, kept[0].number, kept[0]);
    // A chained entry changed and given an old digest of its content, as if it were one of
    // the first archives, is found by the chain: where a chained entry follows it, and where
    // it follows a chained one.
    for (std::size_t which : {1u, 2u}) {
        SCOPED_TRACE(which);
        // Built to be consistent alone: the content gets a blank, the digest is made anew from it
        // in the old form, and the previous digest is cleared. Checked by itself it looks like an
        // old entry, so its place among the others has to give it away.
        FullEntry downgraded = kept[which];
        downgraded.content += u" "_s;
        downgraded.digest = sha256(downgraded.content);
        downgraded.prevDigest = QVariant();
        putBack(own.db(), table, downgraded.number, downgraded);
        const ProgramRun found = verifyOn(own, {u"--all"_s});
        EXPECT_EQ(found.exitCode, 1);
        // The two cases are found by different rules. For index 1 the next entry is chained to the
        // digest that was replaced. Index 2 is the last entry, with none after it to disagree, so
        // it is found because an old digest stands after chained entries.
        EXPECT_TRUE(found.err.contains(
            which == 1 ? u"statement number %1 was put in the archive later, or replaced"_s.arg(
                             kept[1].number)
                       : u"statement number %1 has an old digest of its content alone "
                         u"after chained entries"_s.arg(kept[2].number)))
            << found.err.toStdString();
        putBack(own.db(), table, kept[which].number, kept[which]);
    }
    EXPECT_EQ(verifyOn(own, {u"--all"_s}).exitCode, 0);
    dropOwnArchive(own);
}

// Clerks issuing at once each chain to the entry before theirs: one chain, no fork.
TEST_P(Archive, ConcurrentStatementsKeepOneChain) {
    const OwnArchive own = ownArchive(u"together"_s);
    std::vector<std::unique_ptr<QProcess>> processes;
    const ProgramRun listed =
        run(QStringList{u"admissions"_s} + own.connection + QStringList{u"--json"_s});
    const QJsonArray admissions = QJsonDocument::fromJson(listed.out.toUtf8()).array();
    ASSERT_GE(admissions.size(), 3);
    // Six clerks over three admissions, two for each. They are started together and awaited in the
    // second loop, so that their entries compete for the same place in the chain.
    for (int i = 0; i < 6; ++i) {
        const QJsonObject row = admissions.at(i % 3).toObject();
        processes.push_back(std::make_unique<QProcess>());
        startProgram(*processes.back(),
                     QStringList{u"statement"_s} + own.connection +
                         QStringList{u"--hospital-number"_s,
                                     row.value(u"hospitalNumber"_s).toString(), u"--admission"_s,
                                     row.value(u"admission"_s).toString(), u"--user"_s,
                                     u"TOGETHER%1"_s.arg(i), u"--text"_s,
                                     file("together") + QString::number(i)},
                     registry(), settings + QStringList{u"TAVORIN_ARCHIVE=on"_s});
    }
    for (auto& process : processes) {
        const ProgramRun r = finishProgram(*process);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const std::vector<FullEntry> kept = fullEntries(own.db(), archiveTable());
    ASSERT_EQ(kept.size(), 6u);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Two clerks chaining to the same entry would have equal previous digests, and the later
        // of them would fail here. Taking the entries in number order also requires that the
        // numbers were given in the order of the chain.
        EXPECT_EQ(kept[i].prevDigest.toString(), i == 0 ? QString() : kept[i - 1].digest) << i;
    }
    const ProgramRun all = verifyOn(own, {u"--all"_s});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_TRUE(all.out.endsWith(u"6 statements verified.\n"_s)) << all.out.toStdString();
    dropOwnArchive(own);
}

// Makes one set of the tests above for each storage kind and names the cases after it. On a
// machine without a test server the PostgreSQL set is still listed, as SetUp() skips its tests one
// by one.
INSTANTIATE_TEST_SUITE_P(Backends, Archive, tavorin::testing::everyStorage(),
                         tavorin::testing::backendCaseName);

} // namespace
