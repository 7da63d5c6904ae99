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

using namespace tavorin::apptest;

namespace {

using tavorin::testing::BackendKind;

struct ArchiveRow {
    qint64 number = 0;
    QString admission;
    QString hospitalNumber;
    QString patient;
    QString kind;
    QString user;
    QString userName;
    QVariant amount;
    QString content;
    QString digest;
};

struct TrailRow {
    qint64 number = 0;
    QString user;
    QString medium;
    QString destination;
    QString job;
    int pages = 0;
    int reprint = 0;
};

// The statement number and issue time as every page of a kept statement names them.
QString issueMark(qint64 number) {
    return QStringLiteral("Statement No. %1 issued on 2026-12-22 10:00:00").arg(number);
}

// The form feeds of a text export: one after every stored page.
int textPages(const QString& text) {
    return static_cast<int>(text.count(QLatin1Char('\f')));
}

QString sha256(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every column of an archive entry, read by the test itself.
struct FullEntry {
    qint64 number = 0;
    QStringList texts; // IssuedAt .. UserName, in the order the digest takes them
    QVariant amount;
    QString content;
    QString digest;
    QVariant prevDigest;
};

const char* const fullColumns =
    "StatementNo, IssuedAt, AdmissionNo, HospitalNo, PatientName, ReportKind, Template, "
    "Caption, UserID, UserName, AmountDue, Content, Digest, PrevDigest";

std::vector<FullEntry> fullEntries(const QSqlDatabase& db, const QString& table) {
    QSqlQuery q(db);
    const bool ok =
        q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY StatementNo").arg(fullColumns, table));
    EXPECT_TRUE(ok) << q.lastError().text().toStdString();
    std::vector<FullEntry> rows;
    while (q.next()) {
        FullEntry e;
        e.number = q.value(0).toLongLong();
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
    QByteArray input;
    const auto add = [&](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        input += QByteArray::number(bytes.size()) + ':' + bytes;
    };
    add(QStringLiteral("tavorin-archive-v2"));
    add(e.prevDigest.toString());
    add(QString::number(e.number));
    for (const QString& text : e.texts) {
        add(text);
    }
    add(e.amount.isNull() ? QString() : QString::number(e.amount.toDouble(), 'f', 2));
    add(e.content);
    if (key.isEmpty()) {
        return QStringLiteral("v2:") +
               QString::fromLatin1(
                   QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
    }
    const QString id = QString::fromLatin1(
        QMessageAuthenticationCode::hash("tavorin-archive-key-id", key, QCryptographicHash::Sha256)
            .toHex()
            .left(8));
    return QStringLiteral("v2h:%1:").arg(id) +
           QString::fromLatin1(
               QMessageAuthenticationCode::hash(input, key, QCryptographicHash::Sha256).toHex());
}

// A private key file of the given mode.
QString keyFile(const QString& path, const QByteArray& key, QFile::Permissions mode) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(key + "\n");
    file.close();
    file.setPermissions(mode);
    return path;
}

const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

// The SQL that puts an entry back as it was, whatever was changed in it.
void putBack(const QSqlDatabase& db, const QString& table, qint64 changedNumber,
             const FullEntry& e) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(
        QStringLiteral("DELETE FROM %1 WHERE StatementNo = %2").arg(table).arg(changedNumber)))
        << q.lastError().text().toStdString();
    q.prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(table, QLatin1String(fullColumns)));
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

class Archive : public ::testing::TestWithParam<BackendKind>, protected ProgramSuite {
protected:
    static void SetUpTestSuite() {
        makeScratch();
        const ProgramRun made = run({QStringLiteral("init-db"), database(),
                                     QStringLiteral("--patients"), QStringLiteral("6")});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        makeServerDatabase(QStringLiteral("archive"),
                           {QStringLiteral("--patients"), QStringLiteral("6")});
    }
    static void TearDownTestSuite() {
        QSqlDatabase::removeDatabase(QStringLiteral("archive_sqlite"));
        QSqlDatabase::removeDatabase(QStringLiteral("archive_pg"));
        dropServerDatabase();
        dropScratch();
    }
    void SetUp() override {
        if (GetParam() == BackendKind::Postgres && serverDatabase.isEmpty()) {
            GTEST_SKIP() << "no test PostgreSQL server (./run test starts one)";
        }
    }
    void TearDown() override {
        if (QSqlDatabase::contains(QStringLiteral("archive_sqlite"))) {
            QSqlDatabase::database(QStringLiteral("archive_sqlite")).close();
        }
        if (QSqlDatabase::contains(QStringLiteral("archive_pg"))) {
            QSqlDatabase::database(QStringLiteral("archive_pg")).close();
        }
    }
    static QStringList connection() { return ProgramSuite::connection(GetParam()); }
    // The billing database the archive lives in, opened by the test itself.
    static QSqlDatabase billing() {
        if (GetParam() == BackendKind::Postgres) {
            QSqlDatabase db =
                QSqlDatabase::contains(QStringLiteral("archive_pg"))
                    ? QSqlDatabase::database(QStringLiteral("archive_pg"), false)
                    : QSqlDatabase::addDatabase("QPSQL", QStringLiteral("archive_pg"));
            if (!db.isOpen()) {
                EXPECT_TRUE(testServer()->open(db, serverDatabase))
                    << db.lastError().text().toStdString();
            }
            return db;
        }
        QSqlDatabase db =
            QSqlDatabase::contains(QStringLiteral("archive_sqlite"))
                ? QSqlDatabase::database(QStringLiteral("archive_sqlite"), false)
                : QSqlDatabase::addDatabase("QSQLITE", QStringLiteral("archive_sqlite"));
        db.setDatabaseName(scratch->filePath(QStringLiteral("db/Billing.sqlite")));
        if (!db.isOpen()) {
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        return db;
    }
    static QString archiveTable() {
        return GetParam() == BackendKind::Postgres ? QStringLiteral("billing.tbSoaArchive")
                                                   : QStringLiteral("tbSoaArchive");
    }
    static QString trailTable() {
        return GetParam() == BackendKind::Postgres ? QStringLiteral("billing.tbSoaTrail")
                                                   : QStringLiteral("tbSoaTrail");
    }
    // Every row of the statement trail, in the order the copies went out.
    static std::vector<TrailRow> trail() {
        QSqlQuery q(billing());
        const bool ok = q.exec(QStringLiteral("SELECT StatementNo, UserID, Medium, Destination, "
                                              "JobID, Pages, Reprint FROM %1 ORDER BY TrailNo")
                                   .arg(trailTable()));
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
        const ProgramRun r =
            run(QStringList{QStringLiteral("history")} + connection() +
                QStringList{QStringLiteral("--user"), user, QStringLiteral("--json")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        for (const auto& row : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
            if (row.toObject().value(QStringLiteral("number")).toInteger() == number) {
                return row.toObject().value(QStringLiteral("trail")).toArray();
            }
        }
        ADD_FAILURE() << "history lists no statement " << number;
        return {};
    }
    static void renameTable(const QString& from, const QString& to) {
        const QString schema =
            GetParam() == BackendKind::Postgres ? QStringLiteral("billing.") : QString();
        exec(QStringLiteral("ALTER TABLE %1%2 RENAME TO %3").arg(schema, from, to));
    }
    static void exec(const QString& sql) {
        QSqlQuery q(billing());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // Every archive entry, in number order.
    static std::vector<ArchiveRow> entries() {
        QSqlQuery q(billing());
        const bool ok = q.exec(
            QStringLiteral("SELECT StatementNo, AdmissionNo, HospitalNo, PatientName, ReportKind, "
                           "UserID, UserName, AmountDue, Content, Digest FROM %1 "
                           "ORDER BY StatementNo")
                .arg(archiveTable()));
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
        QSqlQuery q(billing());
        q.prepare(QStringLiteral("SELECT LineText FROM %1 WHERE UserID = ? ORDER BY LineNo")
                      .arg(GetParam() == BackendKind::Postgres
                               ? QStringLiteral("billing.tbBillSOALines")
                               : QStringLiteral("tbBillSOALines")));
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
        const ProgramRun listed = run(QStringList{QStringLiteral("admissions")} + connection() +
                                      QStringList{QStringLiteral("--json")});
        EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        const QJsonArray all = QJsonDocument::fromJson(listed.out.toUtf8()).array();
        EXPECT_GT(all.size(), which);
        const QJsonObject row = all.at(which).toObject();
        return {QStringLiteral("--hospital-number"),
                row.value(QStringLiteral("hospitalNumber")).toString(),
                QStringLiteral("--admission"), row.value(QStringLiteral("admission")).toString()};
    }
    static QStringList statement(const QString& user, const QStringList& outputs, int which = 0) {
        return QStringList{QStringLiteral("statement")} + connection() + someAdmission(which) +
               QStringList{QStringLiteral("--user"), user, QStringLiteral("--user-name"),
                           QStringLiteral("CLERK ") + user} +
               outputs;
    }
    static ProgramRun runArchived(const QStringList& arguments, const QStringList& more = {}) {
        return runProgram(arguments, registry(),
                          settings + QStringList{QStringLiteral("TAVORIN_ARCHIVE=on")} + more);
    }
    // A billing database of the test's own, for an archive no other test wrote in: its
    // connection options, the test's own handle on its billing data, and its archive table.
    struct OwnArchive {
        QStringList connection;
        QString handle;
        QString serverName;
        QSqlDatabase db() const { return QSqlDatabase::database(handle, false); }
    };
    static OwnArchive ownArchive(const QString& name) {
        OwnArchive own;
        own.handle = QStringLiteral("own_%1_%2").arg(name, backendName());
        if (GetParam() == BackendKind::Postgres) {
            own.serverName = serverDatabase + QLatin1Char('_') + name;
            const ProgramRun made = run({QStringLiteral("init-db"), QStringLiteral("--postgresql"),
                                         testServer()->urlWithUser(), QStringLiteral("--database"),
                                         own.serverName, QStringLiteral("--create"),
                                         QStringLiteral("--patients"), QStringLiteral("3")});
            EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
            own.connection = {QStringLiteral("--server"), testServer()->urlWithUser(),
                              QStringLiteral("--database"), own.serverName};
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", own.handle);
            EXPECT_TRUE(testServer()->open(db, own.serverName))
                << db.lastError().text().toStdString();
        } else {
            const QString folder = scratch->filePath(QStringLiteral("own-") + name);
            const ProgramRun made = run({QStringLiteral("init-db"), folder,
                                         QStringLiteral("--patients"), QStringLiteral("3")});
            EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
            own.connection = {QStringLiteral("--server"), QStringLiteral("sqlite:") + folder,
                              QStringLiteral("--database"), QStringLiteral("PatientData")};
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", own.handle);
            db.setDatabaseName(folder + QStringLiteral("/Billing.sqlite"));
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        return own;
    }
    static void dropOwnArchive(const OwnArchive& own) {
        QSqlDatabase::database(own.handle, false).close();
        QSqlDatabase::removeDatabase(own.handle);
        if (!own.serverName.isEmpty()) {
            testServer()->dropDatabase(own.serverName);
        }
    }
    static QString backendName() {
        return GetParam() == BackendKind::Postgres ? QStringLiteral("pg")
                                                   : QStringLiteral("sqlite");
    }
    static void execOn(const QSqlDatabase& db, const QString& sql,
                       const QVariantList& values = {}) {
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
        const ProgramRun listed = run(QStringList{QStringLiteral("admissions")} + own.connection +
                                      QStringList{QStringLiteral("--json")});
        EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        const QJsonObject row =
            QJsonDocument::fromJson(listed.out.toUtf8()).array().at(1).toObject();
        return runArchived(
            QStringList{QStringLiteral("statement")} + own.connection +
                QStringList{
                    QStringLiteral("--hospital-number"),
                    row.value(QStringLiteral("hospitalNumber")).toString(),
                    QStringLiteral("--admission"),
                    row.value(QStringLiteral("admission")).toString(), QStringLiteral("--user"),
                    user, QStringLiteral("--user-name"), QStringLiteral("CLERK ") + user,
                    QStringLiteral("--text"),
                    scratch->filePath(QStringLiteral("own-%1-%2.txt").arg(user, backendName()))},
            more);
    }
    static ProgramRun verifyOn(const OwnArchive& own, const QStringList& what) {
        return run(QStringList{QStringLiteral("verify")} + own.connection + what);
    }
    QString file(const char* name) const {
        return scratch->filePath(QStringLiteral("%1-%2")
                                     .arg(GetParam() == BackendKind::Postgres ? "pg" : "sqlite")
                                     .arg(QLatin1String(name)));
    }
};

// Without the setting nothing is kept, whatever is produced.
TEST_P(Archive, OffKeepsNothing) {
    const std::size_t before = entries().size();
    const std::size_t copiesBefore = trail().size();
    const ProgramRun r =
        run(statement(QStringLiteral("OFF1"), {QStringLiteral("--text"), file("off.txt"),
                                               QStringLiteral("--pdf"), file("off.pdf")}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(readText(file("off.txt")).isEmpty());
    EXPECT_EQ(entries().size(), before);
    EXPECT_EQ(trail().size(), copiesBefore);
    // The pages carry no statement number either.
    const QStringList pages = pdfPagesText(file("off.pdf"));
    ASSERT_FALSE(pages.isEmpty());
    for (const QString& page : pages) {
        EXPECT_FALSE(page.contains(QStringLiteral("Statement No."))) << page.toStdString();
    }
}

// Every page of a kept statement names its number and when it was issued, in the margin:
// the stored lines and the text export are the statement's lines alone.
TEST_P(Archive, EveryPageNamesTheStatementNumberAndWhenItWasIssued) {
    const ProgramRun r = runArchived(
        statement(QStringLiteral("MARGIN1"), {QStringLiteral("--pdf"), file("margin.pdf"),
                                              QStringLiteral("--text"), file("margin.txt")}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const ArchiveRow kept = entries().back();
    const QStringList pages = pdfPagesText(file("margin.pdf"));
    ASSERT_FALSE(pages.isEmpty());
    for (int p = 0; p < pages.size(); ++p) {
        QStringList lines = pages[p].split(QLatin1Char('\n'));
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) {
            lines.removeLast();
        }
        ASSERT_FALSE(lines.isEmpty());
        const QString margin = lines.last().simplified();
        EXPECT_TRUE(margin.contains(issueMark(kept.number))) << margin.toStdString();
        EXPECT_TRUE(margin.endsWith(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size())))
            << margin.toStdString();
        EXPECT_FALSE(margin.contains(QStringLiteral("REPRINT")));
    }
    EXPECT_FALSE(readText(file("margin.txt")).contains(QStringLiteral("Statement No.")));
    EXPECT_FALSE(kept.content.contains(QStringLiteral("Statement No.")));
    EXPECT_EQ(kept.content, storedLines(QStringLiteral("MARGIN1")));
}

// Each export leaves one row in the trail: the file as the clerk finds it (not where the
// run staged it), its pages, the clerk; tavorin history shows them under the statement.
TEST_P(Archive, EachExportLeavesOneTrailRowWithItsFileAndPages) {
    const std::size_t copiesBefore = trail().size();
    const ProgramRun r = runArchived(
        statement(QStringLiteral("TRAIL1"), {QStringLiteral("--pdf"), file("trail.pdf"),
                                             QStringLiteral("--text"), file("trail.txt")}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const qint64 number = entries().back().number;
    const std::vector<TrailRow> rows = trail();
    ASSERT_EQ(rows.size(), copiesBefore + 2);
    const TrailRow& pdf = rows[copiesBefore];
    const TrailRow& text = rows[copiesBefore + 1];
    EXPECT_EQ(pdf.number, number);
    EXPECT_EQ(pdf.medium, QStringLiteral("pdf"));
    EXPECT_EQ(pdf.destination, file("trail.pdf"));
    EXPECT_EQ(pdf.pages, pdfPageCount(file("trail.pdf")));
    EXPECT_EQ(pdf.user, QStringLiteral("TRAIL1"));
    EXPECT_EQ(pdf.reprint, 0);
    EXPECT_EQ(text.number, number);
    EXPECT_EQ(text.medium, QStringLiteral("text"));
    EXPECT_EQ(text.destination, file("trail.txt"));
    EXPECT_EQ(text.pages, textPages(readText(file("trail.txt"))));
    EXPECT_GT(text.pages, 0);

    const QJsonArray listed = listedTrail(number, QStringLiteral("TRAIL1"));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.at(0).toObject().value(QStringLiteral("destination")).toString(),
              file("trail.pdf"));
    EXPECT_EQ(listed.at(1).toObject().value(QStringLiteral("pages")).toInt(), text.pages);
    const ProgramRun table = run(QStringList{QStringLiteral("history")} + connection() +
                                 QStringList{QStringLiteral("--user"), QStringLiteral("TRAIL1")});
    EXPECT_TRUE(table.out.contains(QStringLiteral("TRAIL1     PDF written to %1, %2 page")
                                       .arg(file("trail.pdf"))
                                       .arg(pdf.pages)))
        << table.out.toStdString();
}

// A file whose copy the trail cannot record is not kept, and the error names the statement
// and the file.
TEST_P(Archive, AnExportTheTrailCannotRecordFailsNamingTheStatement) {
    renameTable(QStringLiteral("tbSoaTrail"), QStringLiteral("tbSoaTrailAway"));
    const ProgramRun r = runArchived(
        statement(QStringLiteral("TRAIL2"), {QStringLiteral("--pdf"), file("unrecorded.pdf")}));
    renameTable(QStringLiteral("tbSoaTrailAway"), QStringLiteral("tbSoaTrail"));
    EXPECT_EQ(r.exitCode, 1);
    const qint64 number = entries().back().number;
    EXPECT_TRUE(r.err.contains(QStringLiteral("Statement number %1 was not written to %2: the "
                                              "statement trail could not record it")
                                   .arg(number)
                                   .arg(file("unrecorded.pdf"))))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(file("unrecorded.pdf")));
}

// The entry holds exactly the lines the report printed, who issued them and a digest of them.
TEST_P(Archive, KeepsTheIssuedLinesWithTheirDigest) {
    const std::size_t before = entries().size();
    const ProgramRun r = runArchived(
        statement(QStringLiteral("CLERK7"), {QStringLiteral("--text"), file("kept.txt")}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const std::vector<ArchiveRow> rows = entries();
    ASSERT_EQ(rows.size(), before + 1);
    const ArchiveRow& kept = rows.back();
    const QString printed = readText(file("kept.txt"));
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_EQ(kept.content, storedLines(QStringLiteral("CLERK7")));
    // The digest covers every field and the entry before, as an auditor recomputes it.
    const std::vector<FullEntry> whole = fullEntries(billing(), archiveTable());
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole.back().prevDigest.toString(),
              whole.size() > 1 ? whole[whole.size() - 2].digest : QString());
    EXPECT_EQ(kept.digest, auditedDigest(whole.back()));
    EXPECT_NE(kept.digest, sha256(kept.content));
    EXPECT_EQ(kept.kind, QStringLiteral("text statement"));
    EXPECT_EQ(kept.user, QStringLiteral("CLERK7"));
    EXPECT_EQ(kept.userName, QStringLiteral("CLERK CLERK7"));
    const QStringList admission = someAdmission();
    EXPECT_EQ(kept.hospitalNumber, admission.at(1));
    EXPECT_EQ(kept.admission, admission.at(3));
    EXPECT_FALSE(kept.patient.isEmpty());
    EXPECT_TRUE(kept.content.contains(kept.patient)) << kept.patient.toStdString();
    // The amount is the one the statement asks the patient to pay or claim.
    ASSERT_FALSE(kept.amount.isNull());
    const double amount = kept.amount.toDouble();
    const QString figure = QLocale(QLocale::English).toString(std::fabs(amount), 'f', 2);
    EXPECT_TRUE(printed.contains(amount < 0 ? QStringLiteral("PLEASE CLAIM")
                                            : QStringLiteral("PLEASE PAY")));
    EXPECT_TRUE(printed.contains(figure)) << figure.toStdString();
}

// The consolidated statement keeps its two parameter arrays as the report received them.
TEST_P(Archive, KeepsTheConsolidatedArrays) {
    const std::size_t before = entries().size();
    const std::size_t copiesBefore = trail().size();
    const ProgramRun r =
        runArchived(QStringList{QStringLiteral("consolidated")} + connection() + someAdmission(1) +
                    QStringList{QStringLiteral("--params"), file("params.json"),
                                QStringLiteral("--pdf"), file("consolidated.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const std::vector<ArchiveRow> rows = entries();
    ASSERT_EQ(rows.size(), before + 1);
    EXPECT_EQ(rows.back().kind, QStringLiteral("consolidated statement"));
    EXPECT_EQ(QJsonDocument::fromJson(rows.back().content.toUtf8()),
              QJsonDocument::fromJson(readText(file("params.json")).toUtf8()));
    EXPECT_EQ(rows.back().digest, auditedDigest(fullEntries(billing(), archiveTable()).back()));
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
    EXPECT_EQ(copies.back().medium, QStringLiteral("pdf"));
    EXPECT_EQ(copies.back().destination, file("consolidated.pdf"));
    EXPECT_EQ(copies.back().pages, 1);
}

// A consolidated statement names the clerk who issued it, in its entry, its trail and what
// verify says of it; one issued without a clerk says so instead of "by .".
TEST_P(Archive, AConsolidatedStatementNamesItsClerk) {
    const ProgramRun r =
        runArchived(QStringList{QStringLiteral("consolidated")} + connection() + someAdmission(2) +
                    QStringList{QStringLiteral("--user"), QStringLiteral("CONS1"),
                                QStringLiteral("--user-name"), QStringLiteral("ANA REYES"),
                                QStringLiteral("--pdf"), file("clerk.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const ArchiveRow kept = entries().back();
    EXPECT_EQ(kept.kind, QStringLiteral("consolidated statement"));
    EXPECT_EQ(kept.user, QStringLiteral("CONS1"));
    EXPECT_EQ(kept.userName, QStringLiteral("ANA REYES"));
    EXPECT_EQ(trail().back().number, kept.number);
    EXPECT_EQ(trail().back().user, QStringLiteral("CONS1"));
    const ProgramRun verified = run(QStringList{QStringLiteral("verify")} + connection() +
                                    QStringList{QString::number(kept.number)});
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    EXPECT_TRUE(verified.out.contains(
        QRegularExpression(QStringLiteral("issued [0-9-]+ [0-9:]+ by CONS1\\.\n$"))))
        << verified.out.toStdString();

    const ProgramRun unnamed =
        runArchived(QStringList{QStringLiteral("consolidated")} + connection() + someAdmission(2) +
                    QStringList{QStringLiteral("--pdf"), file("unnamed.pdf")});
    ASSERT_EQ(unnamed.exitCode, 0) << unnamed.err.toStdString();
    EXPECT_EQ(entries().back().user, QString());
    const ProgramRun said = run(QStringList{QStringLiteral("verify")} + connection() +
                                QStringList{QString::number(entries().back().number)});
    EXPECT_TRUE(said.out.contains(QStringLiteral("(no clerk named).\n"))) << said.out.toStdString();
    EXPECT_FALSE(said.out.contains(QStringLiteral(" by ."))) << said.out.toStdString();
}

// --printer without anything that prints is said, by every command that takes it; the run
// still makes what it was asked for.
TEST_P(Archive, APrinterWithoutAPrintIsSaid) {
    const ProgramRun issued = runArchived(
        statement(QStringLiteral("WARN1"), {QStringLiteral("--text"), file("warn.txt")}));
    ASSERT_EQ(issued.exitCode, 0) << issued.err.toStdString();
    const QString number = QString::number(entries().back().number);
    const struct {
        const char* command;
        QStringList arguments;
        const char* output;
    } cases[] = {
        {"statement",
         statement(QStringLiteral("WARN2"), {QStringLiteral("--text"), file("warn-2.txt"),
                                             QStringLiteral("--printer"), QStringLiteral("q1")}),
         "warn-2.txt"},
        {"consolidated",
         QStringList{QStringLiteral("consolidated")} + connection() + someAdmission(2) +
             QStringList{QStringLiteral("--pdf"), file("warn-3.pdf"), QStringLiteral("--printer"),
                         QStringLiteral("q1")},
         "warn-3.pdf"},
        {"reprint",
         QStringList{QStringLiteral("reprint")} + connection() +
             QStringList{number, QStringLiteral("--user"), QStringLiteral("WARN4"),
                         QStringLiteral("--text"), file("warn-4.txt"), QStringLiteral("--printer"),
                         QStringLiteral("q1")},
         "warn-4.txt"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = runArchived(c.arguments);
        EXPECT_EQ(r.exitCode, 0) << c.command << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("tavorin %1: warning: --printer q1 is not used: "
                                                  "nothing is printed without --print")
                                       .arg(QLatin1String(c.command))))
            << c.command << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.count(QStringLiteral("--printer q1 is not used")), 1)
            << c.command << ": " << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(file(c.output))) << c.command;
    }
}

// Eight clerks at once: every statement gets a number of its own, above every earlier one.
TEST_P(Archive, NumbersStayUniqueAndIncreasingUnderConcurrentStatements) {
    const std::vector<ArchiveRow> before = entries();
    const qint64 highest = before.empty() ? 0 : before.back().number;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < 8; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        startProgram(*processes.back(),
                     statement(QStringLiteral("DESK%1").arg(i),
                               {QStringLiteral("--text"),
                                file("desk") + QString::number(i) + QStringLiteral(".txt")},
                               i % 3),
                     registry(), settings + QStringList{QStringLiteral("TAVORIN_ARCHIVE=on")});
    }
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
    exec(QStringLiteral("ALTER TABLE %1 RENAME TO tbSoaArchiveAway").arg(archiveTable()));
    const ProgramRun r = runArchived(
        statement(QStringLiteral("CLERK8"), {QStringLiteral("--pdf"), file("unkept.pdf"),
                                             QStringLiteral("--text"), file("unkept.txt")}));
    exec(GetParam() == BackendKind::Postgres
             ? QStringLiteral("ALTER TABLE billing.tbSoaArchiveAway RENAME TO tbSoaArchive")
             : QStringLiteral("ALTER TABLE tbSoaArchiveAway RENAME TO tbSoaArchive"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("sp_billing_soa_archive_add"), Qt::CaseInsensitive))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(file("unkept.pdf")));
    EXPECT_FALSE(QFile::exists(file("unkept.txt")));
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
        const QString name = QString::fromLatin1(procedure);
        const QString away = name + QStringLiteral("_away");
        if (GetParam() == BackendKind::Postgres) {
            exec(QStringLiteral("ALTER FUNCTION billing.%1 RENAME TO %2").arg(name, away));
        } else {
            exec(QStringLiteral("UPDATE _procedures SET name = '%1' WHERE name = '%2'")
                     .arg(away, name));
        }
        const QString user = QStringLiteral("NOPROC");
        const ProgramRun r =
            runArchived(statement(user, {QStringLiteral("--text"), file("noproc.txt")}));
        if (GetParam() == BackendKind::Postgres) {
            exec(QStringLiteral("ALTER FUNCTION billing.%1 RENAME TO %2").arg(away, name));
        } else {
            exec(QStringLiteral("UPDATE _procedures SET name = '%1' WHERE name = '%2'")
                     .arg(name, away));
        }
        EXPECT_EQ(r.exitCode, 1) << procedure;
        const QStringList own = ownLines(r.err);
        ASSERT_EQ(own.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(own.front().endsWith(
            QStringLiteral("The billing database has no Billing..%1, a procedure of the statement "
                           "archive and its trail (for the setting Archive=on, the run setting "
                           "Reprint, tavorin history, verify and reprint): add that extension with "
                           "the SQL in billingdb/SCHEMA.md, \"Extensions\"")
                .arg(name)))
            << own.front().toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(file("noproc.txt")));
        EXPECT_TRUE(storedLines(user).isEmpty()) << procedure;
        EXPECT_EQ(entries().size(), entriesBefore);
        EXPECT_EQ(trail().size(), trailBefore);
    }
}

// A setting that is neither on nor off is refused before anything is issued unkept.
TEST_P(Archive, RefusesASettingThatIsNeitherOnNorOff) {
    const ProgramRun r =
        runProgram(statement(QStringLiteral("CLERK9"), {QStringLiteral("--text"), file("bad.txt")}),
                   registry(), settings + QStringList{QStringLiteral("TAVORIN_ARCHIVE=yes")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("The Archive setting \"yes\" of the environment "
                                              "(TAVORIN_ARCHIVE) is not on or off")))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(file("bad.txt")));
}

// A reprint reproduces the issued statement exactly, in its lines and its PDF, after the
// charges changed; the changed charges make a different statement.
TEST_P(Archive, AReprintIsTheIssuedStatementWhateverChangedSince) {
    const ProgramRun issued = runArchived(
        statement(QStringLiteral("CLERK3"), {QStringLiteral("--text"), file("issued.txt")}, 2));
    ASSERT_EQ(issued.exitCode, 0) << issued.err.toStdString();
    const ProgramRun issuedPdf = runArchived(
        statement(QStringLiteral("CLERK3"), {QStringLiteral("--pdf"), file("issued.pdf")}, 2));
    ASSERT_EQ(issuedPdf.exitCode, 0) << issuedPdf.err.toStdString();
    const std::vector<ArchiveRow> kept = entries();
    ASSERT_GE(kept.size(), 2u);
    const qint64 textNumber = kept[kept.size() - 2].number;
    const qint64 pdfNumber = kept.back().number;

    const QString admission = someAdmission(2).at(3);
    exec(QStringLiteral("UPDATE %1 SET Amount = Amount + 1000 WHERE IdNum = '%2'")
             .arg(GetParam() == BackendKind::Postgres ? QStringLiteral("billing.tbTransactions")
                                                      : QStringLiteral("tbTransactions"),
                  admission));
    const ProgramRun changed = run(
        statement(QStringLiteral("CLERK3"), {QStringLiteral("--text"), file("changed.txt")}, 2));
    ASSERT_EQ(changed.exitCode, 0) << changed.err.toStdString();
    ASSERT_NE(readText(file("changed.txt")), readText(file("issued.txt")));

    const QStringList reprint = QStringList{QStringLiteral("reprint")} + connection();
    const ProgramRun text =
        runArchived(reprint + QStringList{QString::number(textNumber), QStringLiteral("--user"),
                                          QStringLiteral("CLERK4"), QStringLiteral("--text"),
                                          file("reprint.txt")});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    EXPECT_EQ(readText(file("reprint.txt")), readText(file("issued.txt")));
    const ProgramRun pdf =
        runArchived(reprint + QStringList{QString::number(pdfNumber), QStringLiteral("--user"),
                                          QStringLiteral("CLERK4"), QStringLiteral("--pdf"),
                                          file("reprint.pdf")});
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err.toStdString();
    const QStringList original = pdfPagesText(file("issued.pdf"));
    ASSERT_FALSE(original.isEmpty());
    const QStringList reprinted = pdfPagesText(file("reprint.pdf"));
    ASSERT_EQ(reprinted.size(), original.size());
    // Page by page the same lines; the margin names the same statement as issued, and the
    // copy says it is one. pdftotext rebuilds the blanks between words from where the glyphs
    // stand, which the margin's longer text moves: the words of each line are compared.
    const auto split = [](const QString& page) {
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
        EXPECT_FALSE(issuedMargin.contains(QStringLiteral("REPRINT")));
        EXPECT_TRUE(copyMargin.contains(issueMark(pdfNumber) + QStringLiteral(" REPRINT")))
            << copyMargin.toStdString();
        EXPECT_EQ(QString(copyMargin).remove(QStringLiteral(" REPRINT")), issuedMargin);
    }
    // A reprint is no new statement.
    EXPECT_EQ(entries().size(), kept.size());
    // Its copies are in the trail of the statement it reproduces, marked as reprints.
    const QJsonArray listed = listedTrail(pdfNumber, QStringLiteral("CLERK3"));
    ASSERT_FALSE(listed.isEmpty());
    const QJsonObject copy = listed.last().toObject();
    EXPECT_TRUE(copy.value(QStringLiteral("reprint")).toBool());
    EXPECT_EQ(copy.value(QStringLiteral("user")).toString(), QStringLiteral("CLERK4"));
    EXPECT_EQ(copy.value(QStringLiteral("destination")).toString(), file("reprint.pdf"));
}

// What the archive holds is checked against its digest; a changed row fails and is never
// reprinted as the issued statement.
TEST_P(Archive, VerifyFindsAChangedEntry) {
    const ProgramRun issued = runArchived(
        statement(QStringLiteral("CLERK5"), {QStringLiteral("--text"), file("verified.txt")}));
    ASSERT_EQ(issued.exitCode, 0) << issued.err.toStdString();
    const qint64 number = entries().back().number;
    const QStringList verify =
        QStringList{QStringLiteral("verify")} + connection() + QStringList{QString::number(number)};
    const ProgramRun good = run(verify);
    EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
    EXPECT_TRUE(good.out.startsWith(QStringLiteral("Statement %1 matches its digest").arg(number)))
        << good.out.toStdString();

    exec(QStringLiteral("UPDATE %1 SET Content = replace(Content, 'PLEASE', 'PLEAZE') "
                        "WHERE StatementNo = %2")
             .arg(archiveTable())
             .arg(number));
    const ProgramRun bad = run(verify);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(
        QStringLiteral("statement number %1 does not match its digest").arg(number)))
        << bad.err.toStdString();
    const ProgramRun reprinted = runArchived(
        QStringList{QStringLiteral("reprint")} + connection() +
        QStringList{QString::number(number), QStringLiteral("--user"), QStringLiteral("CLERK5"),
                    QStringLiteral("--text"), file("tampered.txt")});
    EXPECT_EQ(reprinted.exitCode, 1);
    EXPECT_FALSE(QFile::exists(file("tampered.txt")));

    const ProgramRun missing = run(QStringList{QStringLiteral("verify")} + connection() +
                                   QStringList{QString::number(number + 1000)});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("holds no statement number")))
        << missing.err.toStdString();
    // Put back, so that the suite's archive is whole again for the tests after.
    exec(QStringLiteral("UPDATE %1 SET Content = replace(Content, 'PLEAZE', 'PLEASE') "
                        "WHERE StatementNo = %2")
             .arg(archiveTable())
             .arg(number));
    EXPECT_EQ(run(verify).exitCode, 0);
}

// The listing finds the kept statements by admission, hospital number, user and day.
TEST_P(Archive, HistoryListsTheKeptStatementsByEachCondition) {
    for (int which : {0, 1}) {
        const ProgramRun r = runArchived(
            statement(QStringLiteral("HIST%1").arg(which),
                      {QStringLiteral("--text"), file("hist") + QString::number(which)}, which));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const auto listed = [&](const QStringList& conditions) {
        const ProgramRun r = run(QStringList{QStringLiteral("history")} + connection() +
                                 conditions + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList users;
        for (const auto& row : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
            users << row.toObject().value(QStringLiteral("user")).toString();
        }
        return users;
    };
    const QStringList first = someAdmission(0);
    EXPECT_EQ(listed({QStringLiteral("--user"), QStringLiteral("HIST1")}),
              QStringList{QStringLiteral("HIST1")});
    EXPECT_TRUE(
        listed({QStringLiteral("--admission"), first.at(3)}).contains(QStringLiteral("HIST0")));
    EXPECT_FALSE(
        listed({QStringLiteral("--admission"), first.at(3)}).contains(QStringLiteral("HIST1")));
    EXPECT_TRUE(listed({QStringLiteral("--hospital-number"), first.at(1), QStringLiteral("--user"),
                        QStringLiteral("HIST0")}) == QStringList{QStringLiteral("HIST0")});
    // The clock of the test runs is 2026-12-22.
    EXPECT_TRUE(listed({QStringLiteral("--user"), QStringLiteral("HIST0"), QStringLiteral("--from"),
                        QStringLiteral("2026-12-23")})
                    .isEmpty());
    EXPECT_EQ(listed({QStringLiteral("--user"), QStringLiteral("HIST0"), QStringLiteral("--from"),
                      QStringLiteral("2026-12-22"), QStringLiteral("--to"),
                      QStringLiteral("2026-12-22")}),
              QStringList{QStringLiteral("HIST0")});
    const ProgramRun table = run(QStringList{QStringLiteral("history")} + connection() +
                                 QStringList{QStringLiteral("--user"), QStringLiteral("HIST0")});
    EXPECT_TRUE(table.out.contains(QStringLiteral("2026-12-22 10:00:00")))
        << table.out.toStdString();
    EXPECT_TRUE(table.out.endsWith(QStringLiteral("1 statement.\n"))) << table.out.toStdString();
}

// A direct print leaves one trail row with the queue, the job the scheduler gave and the
// pages it sent; a reprint's print is in the same statement's trail. A print the trail
// cannot record is out all the same: the run fails naming the statement and the job.
TEST_P(Archive, EachPrintLeavesOneTrailRowWithItsQueueJobAndPages) {
    PrivateCups cups(qEnvironmentVariable("TAVORIN_SOURCE_DIR"));
    if (!cups.skipReason.isEmpty()) {
        GTEST_SKIP() << cups.skipReason.toStdString();
    }
    const QStringList printer{QStringLiteral("CUPS_SERVER=") + cups.server};
    const std::size_t copiesBefore = trail().size();
    const ProgramRun r =
        runArchived(statement(QStringLiteral("PRINT1"),
                              {QStringLiteral("--detailed-only"), QStringLiteral("--print"),
                               QStringLiteral("--printer"), QStringLiteral("tavorin-second")}),
                    printer);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const qint64 number = entries().back().number;
    const QRegularExpression printed(
        QStringLiteral("Printed \"[^\"]*\" on tavorin-second as job (tavorin-second-[0-9]+)\\."));
    const QRegularExpressionMatch job = printed.match(r.err);
    ASSERT_TRUE(job.hasMatch()) << r.err.toStdString();
    const QByteArray sent = cups.second.jobAfter(0);
    ASSERT_TRUE(sent.startsWith("%PDF"));
    QFile pdf(cups.filePath(QStringLiteral("sent.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(sent);
    pdf.close();

    std::vector<TrailRow> rows = trail();
    ASSERT_EQ(rows.size(), copiesBefore + 1);
    EXPECT_EQ(rows.back().number, number);
    EXPECT_EQ(rows.back().medium, QStringLiteral("print"));
    EXPECT_EQ(rows.back().destination, QStringLiteral("tavorin-second"));
    EXPECT_EQ(rows.back().job, job.captured(1));
    EXPECT_EQ(rows.back().pages, pdfPageCount(pdf.fileName()));
    EXPECT_EQ(rows.back().user, QStringLiteral("PRINT1"));
    const ProgramRun table = run(QStringList{QStringLiteral("history")} + connection() +
                                 QStringList{QStringLiteral("--user"), QStringLiteral("PRINT1")});
    EXPECT_TRUE(table.out.contains(QStringLiteral("printed on tavorin-second as job %1, %2 page")
                                       .arg(job.captured(1))
                                       .arg(rows.back().pages)))
        << table.out.toStdString();

    const ProgramRun reprint =
        runArchived(QStringList{QStringLiteral("reprint")} + connection() +
                        QStringList{QString::number(number), QStringLiteral("--user"),
                                    QStringLiteral("PRINT2"), QStringLiteral("--print")},
                    printer);
    ASSERT_EQ(reprint.exitCode, 0) << reprint.err.toStdString();
    rows = trail();
    ASSERT_EQ(rows.size(), copiesBefore + 2);
    EXPECT_EQ(rows.back().number, number);
    EXPECT_EQ(rows.back().medium, QStringLiteral("print"));
    EXPECT_EQ(rows.back().destination, QStringLiteral("tavorin-test"));
    EXPECT_EQ(rows.back().user, QStringLiteral("PRINT2"));
    EXPECT_EQ(rows.back().reprint, 1);

    // A reprint goes to the queue it names.
    const ProgramRun named =
        runArchived(QStringList{QStringLiteral("reprint")} + connection() +
                        QStringList{QString::number(number), QStringLiteral("--user"),
                                    QStringLiteral("PRINT4"), QStringLiteral("--print"),
                                    QStringLiteral("--printer"), QStringLiteral("tavorin-second")},
                    printer);
    ASSERT_EQ(named.exitCode, 0) << named.err.toStdString();
    EXPECT_TRUE(named.err.contains(QStringLiteral("on tavorin-second as job")))
        << named.err.toStdString();
    EXPECT_FALSE(named.err.contains(QStringLiteral("is not used"))) << named.err.toStdString();
    EXPECT_TRUE(cups.second.jobAfter(1).startsWith("%PDF")) << "the reprint went to tavorin-second";
    rows = trail();
    ASSERT_EQ(rows.size(), copiesBefore + 3);
    EXPECT_EQ(rows.back().destination, QStringLiteral("tavorin-second"));
    EXPECT_EQ(rows.back().user, QStringLiteral("PRINT4"));
    EXPECT_EQ(rows.back().reprint, 1);

    renameTable(QStringLiteral("tbSoaTrail"), QStringLiteral("tbSoaTrailAway"));
    const ProgramRun unrecorded =
        runArchived(statement(QStringLiteral("PRINT3"),
                              {QStringLiteral("--detailed-only"), QStringLiteral("--print")}),
                    printer);
    renameTable(QStringLiteral("tbSoaTrailAway"), QStringLiteral("tbSoaTrail"));
    EXPECT_EQ(unrecorded.exitCode, 1);
    EXPECT_TRUE(unrecorded.err.contains(
        QRegularExpression(QStringLiteral("Statement number %1 was printed on tavorin-test as job "
                                          "tavorin-test-[0-9]+, but the statement trail could not "
                                          "record it")
                               .arg(entries().back().number))))
        << unrecorded.err.toStdString();
    EXPECT_FALSE(cups.first.jobAfter(1).isEmpty()) << "the job went to the printer";
}

// Each field of an entry changed in the database, one row each: verify names the entry,
// verify --all finds it, a reprint refuses it, and checking changes nothing.
TEST_P(Archive, EveryFieldOfAnEntryIsCoveredByItsDigest) {
    const OwnArchive own = ownArchive(QStringLiteral("fields"));
    const QString table = archiveTable();
    for (const char* user : {"FIELD1", "FIELD2", "FIELD3"}) {
        const ProgramRun r = issueOn(own, QString::fromLatin1(user));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const std::vector<FullEntry> issued = fullEntries(own.db(), table);
    ASSERT_EQ(issued.size(), 3u);
    ASSERT_FALSE(issued[1].amount.isNull());
    const qint64 second = issued[1].number;
    struct Change {
        const char* field;
        const char* set;
        qint64 renumbered; // what the changed entry is numbered then
    };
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
        execOn(own.db(), QStringLiteral("UPDATE %1 SET %2 WHERE StatementNo = %3")
                             .arg(table, QLatin1String(change.set))
                             .arg(second));
        const std::vector<FullEntry> changed = fullEntries(own.db(), table);
        ASSERT_FALSE(sameEntries(changed, issued));

        const ProgramRun one = verifyOn(own, {QString::number(change.renumbered)});
        EXPECT_EQ(one.exitCode, 1) << one.out.toStdString();
        EXPECT_TRUE(one.err.contains(
            QStringLiteral("statement number %1 does not match its digest").arg(change.renumbered)))
            << one.err.toStdString();
        const ProgramRun all = verifyOn(own, {QStringLiteral("--all")});
        EXPECT_EQ(all.exitCode, 1) << all.out.toStdString();
        // Renumbered, the entry after it no longer follows the one it was chained to.
        const qint64 named = change.renumbered == second ? second : issued[2].number;
        EXPECT_TRUE(all.err.contains(QStringLiteral("statement number %1 ").arg(named)))
            << all.err.toStdString();
        const QString copy = scratch->filePath(QStringLiteral("field-copy.txt"));
        const ProgramRun reprint =
            runArchived(QStringList{QStringLiteral("reprint")} + own.connection +
                        QStringList{QString::number(change.renumbered), QStringLiteral("--user"),
                                    QStringLiteral("FIELD4"), QStringLiteral("--text"), copy});
        EXPECT_EQ(reprint.exitCode, 1) << reprint.out.toStdString();
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), changed));

        putBack(own.db(), table, change.renumbered, issued[1]);
        ASSERT_TRUE(sameEntries(fullEntries(own.db(), table), issued));
        const ProgramRun whole = verifyOn(own, {QStringLiteral("--all")});
        ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    }
    dropOwnArchive(own);
}

// An entry taken out, and one put in its place, are found by walking the chain.
TEST_P(Archive, VerifyAllFindsARemovedAndAnInsertedEntry) {
    const OwnArchive own = ownArchive(QStringLiteral("chain"));
    const QString table = archiveTable();
    for (const char* user : {"CHAIN1", "CHAIN2", "CHAIN3"}) {
        const ProgramRun r = issueOn(own, QString::fromLatin1(user));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const std::vector<FullEntry> issued = fullEntries(own.db(), table);
    ASSERT_EQ(issued.size(), 3u);
    const ProgramRun whole = verifyOn(own, {QStringLiteral("--all")});
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    EXPECT_TRUE(
        whole.out.contains(QStringLiteral("Statements %1-%2: chained, every digest matches.")
                               .arg(issued[0].number)
                               .arg(issued[2].number)))
        << whole.out.toStdString();
    EXPECT_TRUE(whole.out.endsWith(QStringLiteral("3 statements verified.\n")))
        << whole.out.toStdString();

    execOn(
        own.db(),
        QStringLiteral("DELETE FROM %1 WHERE StatementNo = %2").arg(table).arg(issued[1].number));
    const std::vector<FullEntry> removed = fullEntries(own.db(), table);
    const ProgramRun gone = verifyOn(own, {QStringLiteral("--all")});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_TRUE(gone.err.contains(
        QStringLiteral("statement number %1 is chained to an entry the archive no longer holds")
            .arg(issued[2].number)))
        << gone.err.toStdString();
    EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), removed));

    // A statement that was never issued, put where the removed one stood, chained to the
    // one before and digested as the archive digests: the entry after it is not chained to it.
    FullEntry forged = issued[1];
    forged.texts[7] = QStringLiteral("CHAIN9");
    forged.amount = 1.0;
    forged.digest = auditedDigest(forged);
    putBack(own.db(), table, forged.number, forged);
    const std::vector<FullEntry> inserted = fullEntries(own.db(), table);
    const ProgramRun put = verifyOn(own, {QStringLiteral("--all")});
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_TRUE(put.err.contains(
        QStringLiteral("statement number %1 was put in the archive later").arg(forged.number)))
        << put.err.toStdString();
    EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), inserted));
    // Alone, the forged entry matches its own digest: only the chain shows it.
    EXPECT_EQ(verifyOn(own, {QString::number(forged.number)}).exitCode, 0);

    putBack(own.db(), table, forged.number, issued[1]);
    EXPECT_EQ(verifyOn(own, {QStringLiteral("--all")}).exitCode, 0);
    dropOwnArchive(own);
}

// With the archive key, digests are HMACs nobody without the key makes again; the key
// file must be private, and verify says when it needs the key or was given another.
TEST_P(Archive, AKeyedArchiveIsVerifiedOnlyWithItsKey) {
    const OwnArchive own = ownArchive(QStringLiteral("keyed"));
    const QString table = archiveTable();
    const QByteArray secret = "archive-key-of-the-test-" + backendName().toLatin1();
    const QString key = keyFile(file("archive.key"), secret, ownerOnly);
    const QString other = keyFile(file("other.key"), "another-key-of-the-office", ownerOnly);
    const QStringList keyed{QStringLiteral("TAVORIN_ARCHIVEKEYFILE=") + key};
    ASSERT_EQ(issueOn(own, QStringLiteral("KEY0")).exitCode, 0);
    for (const char* user : {"KEY1", "KEY2"}) {
        const ProgramRun r = issueOn(own, QString::fromLatin1(user), keyed);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const std::vector<FullEntry> issued = fullEntries(own.db(), table);
    ASSERT_EQ(issued.size(), 3u);
    EXPECT_TRUE(issued[0].digest.startsWith(QStringLiteral("v2:")));
    EXPECT_EQ(issued[1].digest, auditedDigest(issued[1], secret));
    EXPECT_EQ(issued[2].digest, auditedDigest(issued[2], secret));
    EXPECT_FALSE(issued[2].digest.contains(QString::fromLatin1(secret)));

    const ProgramRun good =
        verifyOn(own, {QStringLiteral("--all"), QStringLiteral("--key-file"), key});
    EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
    EXPECT_TRUE(
        good.out.contains(QStringLiteral("3 statements verified, 2 of them with the archive key")))
        << good.out.toStdString();
    const QString keyId = issued[2].digest.mid(4, 8);
    struct Refusal {
        const char* what;
        QStringList options;
        QString says;
    };
    const QString unsafe = keyFile(file("unsafe.key"), secret, ownerOnly | QFile::ReadOther);
    const QString brief = keyFile(file("short.key"), "short", ownerOnly);
    const Refusal refusals[] = {
        {"no key", {}, QStringLiteral("was digested with the archive key %1").arg(keyId)},
        {"another key", {QStringLiteral("--key-file"), other}, QStringLiteral("holds the key")},
        {"no such file",
         {QStringLiteral("--key-file"), file("missing.key")},
         QStringLiteral("cannot read the archive key file %1").arg(file("missing.key"))},
        {"readable by others",
         {QStringLiteral("--key-file"), unsafe},
         QStringLiteral("can be read or written by others (mode 0604)")},
        {"too short", {QStringLiteral("--key-file"), brief}, QStringLiteral("holds 5 bytes")},
        {"a folder",
         {QStringLiteral("--key-file"), scratch->path()},
         QStringLiteral("is not a regular file")},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        for (const QStringList& what : {QStringList{QStringLiteral("--all")},
                                        QStringList{QString::number(issued[2].number)}}) {
            const ProgramRun r = verifyOn(own, what + refusal.options);
            EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(refusal.says)) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains(QString::fromLatin1(secret))) << r.err.toStdString();
        }
    }
    EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), issued));
    // A key file the component cannot trust issues nothing.
    const ProgramRun unkept =
        issueOn(own, QStringLiteral("KEY3"), {QStringLiteral("TAVORIN_ARCHIVEKEYFILE=") + unsafe});
    EXPECT_EQ(unkept.exitCode, 1);
    EXPECT_TRUE(unkept.err.contains(QStringLiteral("can be read or written by others")))
        << unkept.err.toStdString();
    EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), issued));

    // A reprint checks the entry with the key of its settings.
    const QStringList reprint =
        QStringList{QStringLiteral("reprint")} + own.connection +
        QStringList{QString::number(issued[2].number), QStringLiteral("--user"),
                    QStringLiteral("KEY4"), QStringLiteral("--text"), file("keyed-copy.txt")};
    const ProgramRun withKey = runArchived(reprint, keyed);
    EXPECT_EQ(withKey.exitCode, 0) << withKey.err.toStdString();
    QFile::remove(file("keyed-copy.txt"));
    const ProgramRun withoutKey = runArchived(reprint);
    EXPECT_EQ(withoutKey.exitCode, 1);
    EXPECT_TRUE(withoutKey.err.contains(QStringLiteral("digested with the archive key")))
        << withoutKey.err.toStdString();
    EXPECT_FALSE(QFile::exists(file("keyed-copy.txt")));

    // Changed, and digested again by someone without the key: as the archive digests
    // without one, or with a key of their own.
    struct Redigest {
        const char* what;
        QByteArray with;
        QString says;
    };
    const Redigest redigests[] = {
        {"without a key", QByteArray(),
         QStringLiteral("statement number %1 has a digest without the archive key")
             .arg(issued[2].number)},
        {"with another key", QByteArrayLiteral("another-key-of-the-office"),
         QStringLiteral("statement number %1 was digested with the archive key")
             .arg(issued[2].number)},
    };
    for (const Redigest& redigest : redigests) {
        SCOPED_TRACE(redigest.what);
        FullEntry changed = issued[2];
        changed.amount = issued[2].amount.toDouble() - 1000;
        changed.digest = auditedDigest(changed, redigest.with);
        putBack(own.db(), table, changed.number, changed);
        const std::vector<FullEntry> before = fullEntries(own.db(), table);
        const ProgramRun r =
            verifyOn(own, {QStringLiteral("--all"), QStringLiteral("--key-file"), key});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(redigest.says)) << r.err.toStdString();
        EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), before));
        putBack(own.db(), table, changed.number, issued[2]);
    }
    EXPECT_EQ(verifyOn(own, {QStringLiteral("--all"), QStringLiteral("--key-file"), key}).exitCode,
              0);
    dropOwnArchive(own);
}

// An entry of the first archives, digested by its content alone, still verifies and is
// listed as not chained; the first chained entry takes in its digest.
TEST_P(Archive, AnOldEntryStillVerifiesAndIsListedAsNotChained) {
    const OwnArchive own = ownArchive(QStringLiteral("old"));
    const QString table = archiveTable();
    const QString content = QStringLiteral("STATEMENT OF ACCOUNT\nPLEASE PAY 100.00");
    execOn(own.db(),
           QStringLiteral("INSERT INTO %1 (IssuedAt, AdmissionNo, HospitalNo, PatientName, "
                          "ReportKind, Template, Caption, UserID, UserName, AmountDue, Content, "
                          "Digest) VALUES ('2026-12-01 09:00:00', 'A000001', 'H000001', "
                          "'MACARAEG, ROMEO M.', 'text statement', '\\textonlyprototype2.rpt', "
                          "'Statement', 'OLD1', 'CLERK OLD1', 100, ?, ?)")
               .arg(table),
           {content, sha256(content)});
    for (const char* user : {"NEW1", "NEW2"}) {
        const ProgramRun r = issueOn(own, QString::fromLatin1(user));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const std::vector<FullEntry> kept = fullEntries(own.db(), table);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_TRUE(kept[0].prevDigest.isNull());
    EXPECT_EQ(kept[1].prevDigest.toString(), sha256(content));

    const ProgramRun one = verifyOn(own, {QString::number(kept[0].number)});
    EXPECT_EQ(one.exitCode, 0) << one.err.toStdString();
    EXPECT_TRUE(
        one.out.startsWith(QStringLiteral("Statement %1 matches its old digest (its content "
                                          "alone; not chained)")
                               .arg(kept[0].number)))
        << one.out.toStdString();
    const ProgramRun all = verifyOn(own, {QStringLiteral("--all")});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_TRUE(all.out.contains(
        QStringLiteral("Statement %1: old digest, not chained").arg(kept[0].number)))
        << all.out.toStdString();
    EXPECT_TRUE(all.out.contains(QStringLiteral("Statements %1-%2: chained, every digest matches.")
                                     .arg(kept[1].number)
                                     .arg(kept[2].number)))
        << all.out.toStdString();
    EXPECT_TRUE(sameEntries(fullEntries(own.db(), table), kept));

    // An old entry's content is still covered.
    execOn(own.db(),
           QStringLiteral("UPDATE %1 SET Content = 'PLEASE PAY 1.00' WHERE StatementNo = %2")
               .arg(table)
               .arg(kept[0].number));
    EXPECT_EQ(verifyOn(own, {QString::number(kept[0].number)}).exitCode, 1);
    putBack(own.db(), table, kept[0].number, kept[0]);
    // A chained entry changed and given an old digest of its content, as if it were one of
    // the first archives, is found by the chain: where a chained entry follows it, and where
    // it follows a chained one.
    for (std::size_t which : {1u, 2u}) {
        SCOPED_TRACE(which);
        FullEntry downgraded = kept[which];
        downgraded.content += QStringLiteral(" ");
        downgraded.digest = sha256(downgraded.content);
        downgraded.prevDigest = QVariant();
        putBack(own.db(), table, downgraded.number, downgraded);
        const ProgramRun found = verifyOn(own, {QStringLiteral("--all")});
        EXPECT_EQ(found.exitCode, 1);
        EXPECT_TRUE(found.err.contains(
            which == 1
                ? QStringLiteral("statement number %1 was put in the archive later, or replaced")
                      .arg(kept[1].number)
                : QStringLiteral("statement number %1 has an old digest of its content alone "
                                 "after chained entries")
                      .arg(kept[2].number)))
            << found.err.toStdString();
        putBack(own.db(), table, kept[which].number, kept[which]);
    }
    EXPECT_EQ(verifyOn(own, {QStringLiteral("--all")}).exitCode, 0);
    dropOwnArchive(own);
}

// Clerks issuing at once each chain to the entry before theirs: one chain, no fork.
TEST_P(Archive, ConcurrentStatementsKeepOneChain) {
    const OwnArchive own = ownArchive(QStringLiteral("together"));
    std::vector<std::unique_ptr<QProcess>> processes;
    const ProgramRun listed = run(QStringList{QStringLiteral("admissions")} + own.connection +
                                  QStringList{QStringLiteral("--json")});
    const QJsonArray admissions = QJsonDocument::fromJson(listed.out.toUtf8()).array();
    ASSERT_GE(admissions.size(), 3);
    for (int i = 0; i < 6; ++i) {
        const QJsonObject row = admissions.at(i % 3).toObject();
        processes.push_back(std::make_unique<QProcess>());
        startProgram(*processes.back(),
                     QStringList{QStringLiteral("statement")} + own.connection +
                         QStringList{QStringLiteral("--hospital-number"),
                                     row.value(QStringLiteral("hospitalNumber")).toString(),
                                     QStringLiteral("--admission"),
                                     row.value(QStringLiteral("admission")).toString(),
                                     QStringLiteral("--user"), QStringLiteral("TOGETHER%1").arg(i),
                                     QStringLiteral("--text"),
                                     file("together") + QString::number(i)},
                     registry(), settings + QStringList{QStringLiteral("TAVORIN_ARCHIVE=on")});
    }
    for (auto& process : processes) {
        const ProgramRun r = finishProgram(*process);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const std::vector<FullEntry> kept = fullEntries(own.db(), archiveTable());
    ASSERT_EQ(kept.size(), 6u);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].prevDigest.toString(), i == 0 ? QString() : kept[i - 1].digest) << i;
    }
    const ProgramRun all = verifyOn(own, {QStringLiteral("--all")});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_TRUE(all.out.endsWith(QStringLiteral("6 statements verified.\n")))
        << all.out.toStdString();
    dropOwnArchive(own);
}

INSTANTIATE_TEST_SUITE_P(Backends, Archive, tavorin::testing::everyStorage(),
                         tavorin::testing::backendCaseName);

} // namespace
