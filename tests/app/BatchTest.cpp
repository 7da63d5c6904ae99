// Finding admissions and producing their statements in bulk, on the embedded database and
// on the test PostgreSQL server, through the program as a billing office runs it.

#include "ProgramProcess.h"
#include "support/PdfText.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace tavorin::apptest;

namespace {

using tavorin::testing::BackendKind;

// One reference hospital per backend, made once for the whole program run.
class BillingOffice : public ::testing::TestWithParam<BackendKind>, protected ProgramSuite {
protected:
    static void SetUpTestSuite() {
        makeScratch();
        const ProgramRun made = run({u"init-db"_s, database()});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        makeServerDatabase(u"batch"_s, {u"--patients"_s, u"40"_s});
    }
    static void TearDownTestSuite() {
        dropServerDatabase();
        dropScratch();
    }
    void SetUp() override {
        if (GetParam() == BackendKind::Postgres && serverDatabase.isEmpty()) {
            GTEST_SKIP() << "no test PostgreSQL server (./run test starts one)";
        }
    }
    static QStringList connection() { return ProgramSuite::connection(GetParam()); }
    // The admissions the search gives for these conditions, as JSON objects.
    static QJsonArray admissions(const QStringList& conditions) {
        const ProgramRun listed = run(QStringList{u"admissions"_s} + connection() + conditions +
                                      QStringList{u"--json"_s});
        EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        return QJsonDocument::fromJson(listed.out.toUtf8()).array();
    }
    static QStringList numbers(const QJsonArray& rows) {
        QStringList out;
        for (const auto& row : rows) {
            out << row.toObject().value(u"admission"_s).toString();
        }
        return out;
    }
};

// Every admission whose patient's name holds the text, whatever its case and accents, and
// no other.
TEST_P(BillingOffice, AdmissionsFindsByPartOfANameInAnyCase) {
    const QJsonArray all = admissions({});
    ASSERT_GT(all.size(), 20);
    // A part from inside a name, with the case mixed, and one with a letter beyond ASCII.
    QStringList parts;
    const QString first = all.at(0).toObject().value(u"patient"_s).toString();
    ASSERT_GE(first.size(), 5) << first.toStdString();
    QString mixed = first.mid(1, 4).toLower();
    mixed[0] = mixed[0].toUpper();
    parts << mixed;
    for (const auto& row : all) {
        const QString name = row.toObject().value(u"patient"_s).toString();
        const qsizetype at = name.indexOf(QChar(0x00D1)); // Ñ
        if (at > 0) {
            parts << name.mid(at - 1, 3).toLower();
            break;
        }
    }
    ASSERT_EQ(parts.size(), 2) << "the reference hospital has a name with Ñ";
    // Accents count for nothing either: "ña" finds "NA" too.
    const auto plain = [](const QString& text) {
        QString letters;
        for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
            if (c.category() != QChar::Mark_NonSpacing) {
                letters += c;
            }
        }
        return letters;
    };
    for (const QString& part : parts) {
        QStringList expected;
        for (const auto& row : all) {
            const QString name = row.toObject().value(u"patient"_s).toString();
            if (plain(name).contains(plain(part), Qt::CaseInsensitive)) {
                expected << row.toObject().value(u"admission"_s).toString();
            }
        }
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(numbers(admissions({u"--name"_s, part})), expected) << part.toStdString();
    }
    // What a clerk types is text, not a pattern.
    EXPECT_TRUE(admissions({u"--name"_s, u"%"_s}).isEmpty());
    EXPECT_TRUE(admissions({u"--name"_s, u"_"_s}).isEmpty());
}

// The other conditions, each checked against the full listing.
TEST_P(BillingOffice, AdmissionsFindsByNumberDischargeAndBalance) {
    const QJsonArray all = admissions({});
    const QJsonObject some = all.at(all.size() / 2).toObject();
    QStringList byNumber, discharged, open, openDischarged;
    const QString day = [&] {
        for (const auto& row : all) {
            const QString d = row.toObject().value(u"discharged"_s).toString();
            if (!d.isEmpty()) {
                return d;
            }
        }
        return QString();
    }();
    ASSERT_FALSE(day.isEmpty());
    const QString from = day.left(8) + u"01"_s;
    for (const auto& value : all) {
        const QJsonObject row = value.toObject();
        const QString number = row.value(u"admission"_s).toString();
        const QString d = row.value(u"discharged"_s).toString();
        const bool hasBalance = row.value(u"balance"_s).toDouble() != 0;
        if (row.value(u"hospitalNumber"_s) == some.value(u"hospitalNumber"_s)) {
            byNumber << number;
        }
        if (d == day) {
            discharged << number;
        }
        if (hasBalance) {
            open << number;
        }
        if (hasBalance && !d.isEmpty() && d >= from && d <= day) {
            openDischarged << number;
        }
    }
    ASSERT_FALSE(open.isEmpty());
    ASSERT_LT(open.size(), all.size());
    EXPECT_EQ(
        numbers(admissions({u"--hospital-number"_s, some.value(u"hospitalNumber"_s).toString()})),
        byNumber);
    EXPECT_EQ(numbers(admissions({u"--discharged"_s, day})), discharged);
    EXPECT_EQ(numbers(admissions({u"--open-balance"_s})), open);
    EXPECT_EQ(numbers(admissions({u"--discharged"_s, from + u".."_s + day, u"--open-balance"_s})),
              openDischarged);
}

// One refused condition: the option, the value given to it, and a piece of the message expected on
// standard error.
struct BadCondition {
    const char* option;
    const char* value;
    const char* says;
};

TEST_P(BillingOffice, AdmissionsRefusesConditionsItCannotRead) {
    const BadCondition cases[] = {
        {"--discharged", "2026-02-30", "--discharged takes a date YYYY-MM-DD"},
        {"--discharged", "12/01/2026", "--discharged takes a date YYYY-MM-DD"},
        {"--discharged", "2026-12-31..2026-12-01", "runs backwards"},
        {"--discharged", "..", "names no date"},
        {"--name", " ", "--name needs a part of a name"},
    };
    for (const auto& c : cases) {
        const ProgramRun r =
            run(QStringList{u"admissions"_s} + connection() +
                QStringList{QString::fromLatin1(c.option), QString::fromUtf8(c.value)});
        EXPECT_EQ(r.exitCode, 1) << c.value;
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// ---- the batch ------------------------------------------------------------------------

struct IndexRow {
    // The order of these fields is the order of the columns in the index, because readIndex fills
    // them by position.
    QString admission, hospitalNumber, patient, user, pages, amount, output, errorNumber, errorText;
};

// The index as the batch wrote it (its own quoting: no line breaks inside a field).
QList<IndexRow> readIndex(const QString& path) {
    QList<IndexRow> rows;
    QFile file(path);
    // A missing index gives no rows and no failure. The resume test depends on this, as it reads
    // the index repeatedly while the batch may not have made it yet.
    if (!file.open(QIODevice::ReadOnly)) {
        return rows;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // value(0) gives an empty string when the file has no lines, so an empty index fails this
    // check instead of reading out of bounds.
    EXPECT_TRUE(lines.value(0).startsWith(QLatin1String("admission,hospital_number,patient,")));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList f;
        QString field;
        bool quoted = false;
        const QString& line = lines[i];
        for (qsizetype j = 0; j < line.size(); ++j) {
            const QChar c = line[j];
            // Inside quotes a doubled quote stands for one quote character, and the second is
            // skipped. The field "Cruz ""Jun"", A" is read as Cruz "Jun", A, its comma kept
            // because quoted is still true there.
            if (quoted && c == u'"' && j + 1 < line.size() && line[j + 1] == u'"') {
                field += c;
                ++j;
            } else if (c == u'"') {
                quoted = !quoted;
            } else if (c == u',' && !quoted) {
                f << field;
                field.clear();
            } else {
                field += c;
            }
        }
        // The last field has no comma after it, so it is added here. An empty last column still
        // counts, which keeps the total at nine.
        f << field;
        EXPECT_EQ(f.size(), 9) << line.toStdString();
        // A line with another number of fields is recorded as a failure and left out, since
        // indexing it up to f[8] could go past its end.
        if (f.size() == 9) {
            rows.append({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]});
        }
    }
    return rows;
}

// A file that cannot be opened gives the same empty bytes as an empty file, so two equal results
// do not by themselves show that the files exist.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Batch : public BillingOffice {
protected:
    // Some admissions of the hospital, inpatient and outpatient, as "H A" pairs.
    static QList<QPair<QString, QString>> someAdmissions(int count) {
        QList<QPair<QString, QString>> out;
        const QJsonArray all = admissions({});
        for (qsizetype i = 0; i < all.size() && out.size() < count; i += 3) {
            const QJsonObject row = all.at(i).toObject();
            out.append(
                {row.value(u"hospitalNumber"_s).toString(), row.value(u"admission"_s).toString()});
        }
        return out;
    }
    static QString listFile(const QString& name, const QList<QPair<QString, QString>>& list) {
        const QString path = scratch->filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("hospital_number,admission_number\n");
        for (const auto& [hospital, admission] : list) {
            file.write((hospital + QLatin1Char(',') + admission + QLatin1Char('\n')).toUtf8());
        }
        return path;
    }
    static QStringList batch(const QString& list, const QString& out, const QStringList& more) {
        return QStringList{u"batch"_s} + connection() +
               QStringList{u"--admissions"_s, list, u"--out"_s, out, u"--user"_s, u"BATCHU"_s} +
               more;
    }
    static QString outDir(const char* name) {
        return scratch->filePath(u"%1-%2"_s.arg(
            QLatin1String(name), GetParam() == BackendKind::Sqlite ? "sqlite" : "pg"));
    }
    // The line-store users of the database whose id begins with the batch's clerk.
    static QSet<QString> lineUsers() {
        QSet<QString> users;
        const QString name = u"lines-check"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(
                GetParam() == BackendKind::Postgres ? "QPSQL" : "QSQLITE", name);
            if (GetParam() == BackendKind::Postgres) {
                EXPECT_TRUE(testServer()->open(db, serverDatabase));
            } else {
                db.setDatabaseName(QDir(database()).filePath(u"Billing.sqlite"_s));
                EXPECT_TRUE(db.open());
            }
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(GetParam() == BackendKind::Postgres
                                   ? "SELECT DISTINCT userid FROM billing.tbbillsoalines"
                                   : "SELECT DISTINCT UserID FROM tbBillSOALines"));
            while (q.next()) {
                if (q.value(0).toString().startsWith(QLatin1String("BATCHU"))) {
                    users.insert(q.value(0).toString());
                }
            }
        }
        QSqlDatabase::removeDatabase(name);
        return users;
    }
};

// Each admission's PDF and lines are those of its own single statement, an unknown
// admission is in the index with its error while the others are whole, and each worker
// kept to a user id of its own.
TEST_P(Batch, MakesEachStatementAsASingleRunDoesAndGoesOnPastAFailure) {
    auto list = someAdmissions(5);
    ASSERT_EQ(list.size(), 5);
    list.insert(2, {list.at(0).first, u"A999999"_s});
    const QString out = outDir("whole");
    const ProgramRun r =
        run(batch(listFile(u"whole.csv"_s, list), out, {u"-j"_s, u"3"_s, u"--text"_s}));
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("1 of 6 admissions failed"))) << r.err.toStdString();

    const QList<IndexRow> rows = readIndex(QDir(out).filePath(u"index.csv"_s));
    ASSERT_EQ(rows.size(), list.size());
    QSet<QString> users;
    for (const auto& [hospital, admission] : list) {
        // Named again for the lambda: clang's tools cannot capture a structured binding.
        const QString& wanted = admission;
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const IndexRow& x) { return x.admission == wanted; });
        ASSERT_NE(row, rows.end()) << admission.toStdString();
        EXPECT_EQ(row->hospitalNumber, hospital);
        users.insert(row->user);
        if (admission == QLatin1String("A999999")) {
            EXPECT_EQ(row->errorNumber, u"3021"_s);
            EXPECT_TRUE(row->errorText.contains(QLatin1String("A999999")))
                << row->errorText.toStdString();
            EXPECT_TRUE(row->output.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(u"A999999-statement.pdf"_s)));
            continue;
        }
        EXPECT_TRUE(row->errorNumber.isEmpty()) << row->errorText.toStdString();
        const QString pdf = QDir(out).filePath(admission + u"-statement.pdf"_s);
        const QString text = QDir(out).filePath(admission + u"-statement.txt"_s);
        EXPECT_EQ(row->output, admission + u"-statement.pdf "_s + admission + u"-statement.txt"_s);
        EXPECT_EQ(row->pages.toInt(), pdfPageCount(pdf));

        const QString single = scratch->filePath(u"single"_s);
        const ProgramRun alone =
            run(QStringList{u"statement"_s} + connection() +
                QStringList{u"--hospital-number"_s, hospital, u"--admission"_s, admission,
                            u"--user"_s, u"ALONE"_s, u"--pdf"_s, single + u".pdf"_s, u"--text"_s,
                            single + u".txt"_s});
        ASSERT_EQ(alone.exitCode, 0) << alone.err.toStdString();
        const QStringList pages = pdfPagesText(pdf);
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_EQ(pages, pdfPagesText(single + u".pdf"_s)) << admission.toStdString();
        EXPECT_EQ(fileBytes(text), fileBytes(single + u".txt"_s));
        // The amount is the one the summary asks the patient to pay (or to claim).
        const QString payLine = [&] {
            for (const QString& l : QString::fromUtf8(fileBytes(text)).split(u'\n')) {
                if (l.contains(QLatin1String("THIS AMOUNT"))) {
                    return l;
                }
            }
            return QString();
        }();
        ASSERT_FALSE(payLine.isEmpty());
        QString figure = row->amount;
        const bool claim = figure.startsWith(u'-');
        figure.remove(u'-');
        EXPECT_EQ(payLine.contains(QLatin1String("CLAIM")), claim) << payLine.toStdString();
        EXPECT_TRUE(QString(payLine).remove(u',').contains(figure)) << payLine.toStdString();
    }
    // Three workers, three user ids of the clerk's, and none of them the clerk's own.
    EXPECT_EQ(users, (QSet<QString>{u"BATCHU-1"_s, u"BATCHU-2"_s, u"BATCHU-3"_s}));
    const QSet<QString> stored = lineUsers();
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_TRUE(users.contains(stored)) << stored.values().join(u' ').toStdString();
    EXPECT_TRUE(stagingFolders(out).isEmpty());
}

// What the clerk asks of the batch reaches every worker: the request options and switches
// of the text statement, and with --consolidated the preliminary statement's own options.
TEST_P(Batch, PassesTheRequestOnToEveryWorker) {
    const auto list = someAdmissions(2);
    ASSERT_EQ(list.size(), 2);
    const QString file = listFile(u"request.csv"_s, list);
    const QStringList request{u"--summary-only"_s, u"--hospital-company"_s, u"BATCH ROW HOSPITAL"_s,
                              u"--sorting"_s, u"1"_s};
    const QString out = outDir("request");
    const ProgramRun r = run(batch(file, out, QStringList{u"--text"_s} + request));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString single = scratch->filePath(u"request-single.txt"_s);
    for (const auto& [hospital, admission] : list) {
        const ProgramRun alone =
            run(QStringList{u"statement"_s} + connection() +
                QStringList{u"--hospital-number"_s, hospital, u"--admission"_s, admission,
                            u"--user"_s, u"ALONE"_s, u"--text"_s, single} +
                request);
        ASSERT_EQ(alone.exitCode, 0) << alone.err.toStdString();
        const QByteArray made = fileBytes(QDir(out).filePath(admission + u"-statement.txt"_s));
        EXPECT_TRUE(made.contains("BATCH ROW HOSPITAL")) << admission.toStdString();
        EXPECT_EQ(made, fileBytes(single)) << admission.toStdString();
    }

    const QString preliminary = outDir("request-consolidated");
    const ProgramRun c = run(QStringList{u"batch"_s} + connection() +
                             QStringList{u"--admissions"_s, file, u"--out"_s, preliminary,
                                         u"--consolidated"_s, u"--user-name"_s, u"Ana Reyes"_s});
    ASSERT_EQ(c.exitCode, 0) << c.err.toStdString();
    const QList<IndexRow> rows = readIndex(QDir(preliminary).filePath(u"index.csv"_s));
    ASSERT_EQ(rows.size(), list.size());
    for (const IndexRow& row : rows) {
        EXPECT_EQ(row.output, row.admission + u"-consolidated.pdf"_s);
        EXPECT_TRUE(row.user.isEmpty());
        EXPECT_TRUE(row.amount.isEmpty());
        const QString pdf = QDir(preliminary).filePath(row.output);
        EXPECT_EQ(row.pages.toInt(), pdfPageCount(pdf));
        EXPECT_TRUE(
            pdfPagesText(pdf).join(u'\n').contains(QLatin1String("Ana Reyes"), Qt::CaseInsensitive))
            << row.admission.toStdString();
    }
}

// A batch stopped by SIGINT ends the admissions in progress with a true index; --resume
// makes each of the others once and leaves the finished ones as they were.
TEST_P(Batch, ResumesAfterSigintMakingEachRemainingAdmissionOnce) {
    const auto list = someAdmissions(14);
    ASSERT_GE(list.size(), 10);
    const QString file = listFile(u"resume.csv"_s, list);
    const QString out = outDir("resume");
    const QString index = QDir(out).filePath(u"index.csv"_s);
    QProcess p;
    startProgram(p, batch(file, out, {u"-j"_s, u"2"_s}), registry(), settings);
    ASSERT_TRUE(p.waitForStarted());
    // Stopped once the first admission is in the index.
    for (int i = 0; i < 2400 && readIndex(index).isEmpty() && p.state() == QProcess::Running; ++i) {
        QThread::msleep(25);
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    const ProgramRun stopped = finishProgram(p);
    const QList<IndexRow> first = readIndex(index);
    ASSERT_EQ(stopped.exitCode, 130) << stopped.err.toStdString();
    EXPECT_TRUE(stopped.err.contains(QLatin1String("stopped by SIGINT")))
        << stopped.err.toStdString();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_LT(first.size(), list.size());
    QHash<QString, quint64> inodes;
    for (const IndexRow& row : first) {
        EXPECT_TRUE(row.errorNumber.isEmpty()) << row.errorText.toStdString();
        const QString pdf = QDir(out).filePath(row.output);
        EXPECT_GT(pdfPageCount(pdf), 0) << row.output.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(pdf).constData(), &info), 0);
        inodes.insert(row.admission, info.st_ino);
    }
    // Only what the index names was made.
    EXPECT_EQ(QDir(out).entryList({u"*.pdf"_s}, QDir::Files).size(), first.size());
    EXPECT_TRUE(stagingFolders(out).isEmpty());

    // Without --resume the folder's batch is not begun again.
    const ProgramRun again = run(batch(file, out, {}));
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QLatin1String("--resume"))) << again.err.toStdString();

    const ProgramRun resumed = run(batch(file, out, {u"--resume"_s}));
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
    const QList<IndexRow> all = readIndex(index);
    ASSERT_EQ(all.size(), list.size());
    QStringList seen;
    for (const IndexRow& row : all) {
        seen << row.admission;
        EXPECT_TRUE(row.errorNumber.isEmpty()) << row.errorText.toStdString();
        EXPECT_GT(pdfPageCount(QDir(out).filePath(row.output)), 0);
        if (inodes.contains(row.admission)) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(QDir(out).filePath(row.output)).constData(), &info),
                      0);
            EXPECT_EQ(info.st_ino, inodes.value(row.admission))
                << "made again: " << row.admission.toStdString();
        }
    }
    QStringList expected;
    for (const auto& item : list) {
        expected << item.second;
    }
    seen.sort();
    expected.sort();
    EXPECT_EQ(seen, expected);
}

// One refused batch: a label for failure messages, the options added to the common ones, and a
// piece of the expected message.
struct BadBatch {
    const char* name;
    QStringList options;
    const char* says;
};

TEST_P(Batch, RefusesWhatItCannotDo) {
    const QString out = outDir("refused");
    const BadBatch cases[] = {
        {"no list", {}, "which admissions?"},
        {"two lists",
         {u"--admissions"_s, u"x.csv"_s, u"--open-balance"_s},
         "--admissions FILE is the whole list"},
        {"no workers", {u"--open-balance"_s, u"-j"_s, u"0"_s}, "-j takes a number of workers"},
        {"text option of consolidated",
         {u"--open-balance"_s, u"--consolidated"_s, u"--summary-only"_s},
         "--summary-only is an option of the text statement"},
        {"bad date", {u"--discharged"_s, u"2026-13-01"_s}, "--discharged takes a date"},
        {"printer without print",
         {u"--open-balance"_s, u"--printer"_s, u"p1"_s},
         "give --print too"},
    };
    for (const BadBatch& c : cases) {
        QStringList args = QStringList{u"batch"_s} + connection() +
                           QStringList{u"--out"_s, out, u"--user"_s, u"BATCHU"_s} + c.options;
        const ProgramRun r = run(args);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says)))
            << c.name << ": " << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(u"index.csv"_s))) << c.name;
    }
    // A list line that is no pair names its line.
    const QString bad = scratch->filePath(u"bad.txt"_s);
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("H000001 A000001\nH000002\n");
    file.close();
    const ProgramRun r = run(batch(bad, out, {}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("line 2"))) << r.err.toStdString();
}

// The inode of each file the index names, to tell a file left alone from one made again.
QHash<QString, quint64> inodesOf(const QString& out, const QList<IndexRow>& rows) {
    QHash<QString, quint64> inodes;
    for (const IndexRow& row : rows) {
        for (const QString& file : row.output.split(u' ', Qt::SkipEmptyParts)) {
            struct stat info {};
            EXPECT_EQ(::stat(QFile::encodeName(QDir(out).filePath(file)).constData(), &info), 0)
                << file.toStdString();
            inodes.insert(file, info.st_ino);
        }
    }
    return inodes;
}

// The processes a process started that still run (from /proc).
QList<pid_t> childrenOf(qint64 pid) {
    QList<pid_t> children;
    QFile file(u"/proc/%1/task/%1/children"_s.arg(pid));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& child : file.readAll().split(' ')) {
            if (child.trimmed().toInt() > 0) {
                children << static_cast<pid_t>(child.trimmed().toInt());
            }
        }
    }
    return children;
}

// Waits until a killed process is gone from the process table, so that what it left is
// seen as left by the dead.
void waitForEnd(pid_t pid) {
    for (int i = 0; i < 9600 && QFileInfo::exists(u"/proc/%1"_s.arg(pid)); ++i) {
        QThread::msleep(25);
    }
}

// Waits (without a limit that would make it a test of speed) until the batch has begun its
// index, which it does once it holds its folder.
void waitForIndex(QProcess& p, const QString& index) {
    for (int i = 0; i < 9600 && !QFileInfo::exists(index) && p.state() == QProcess::Running; ++i) {
        QThread::msleep(25);
    }
}

// One batch at a time has its folder: a second one, begun while the first runs (held
// still, so that the first is certainly there), is refused at once naming the folder and
// the first's process, whatever it asks, and the first ends with every admission in its
// index. A batch killed outright, workers and all, frees the folder for the next.
TEST_P(Batch, OneBatchAtATimeHasTheFolder) {
    const auto list = someAdmissions(4);
    ASSERT_EQ(list.size(), 4);
    const QString file = listFile(u"locked.csv"_s, list);

    const QString out = outDir("locked");
    const QString index = QDir(out).filePath(u"index.csv"_s);
    QProcess first;
    startProgram(first, batch(file, out, {u"-j"_s, u"1"_s}), registry(), settings);
    ASSERT_TRUE(first.waitForStarted());
    waitForIndex(first, index);
    ASSERT_TRUE(QFileInfo::exists(index)) << finishProgram(first).err.toStdString();
    ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);
    const struct {
        const char* name;
        QStringList options;
    } seconds[] = {
        {"a second batch", {}},
        {"a second batch resuming", {u"--resume"_s}},
        {"a second batch of another list", {u"-j"_s, u"2"_s}},
    };
    for (const auto& c : seconds) {
        SCOPED_TRACE(c.name);
        const ProgramRun second = run(batch(file, out, c.options));
        EXPECT_EQ(second.exitCode, 1);
        EXPECT_TRUE(second.err.contains(
            u"the folder %1 is in use by another batch (pid %2 on "_s.arg(out).arg(
                first.processId())))
            << second.err.toStdString();
    }
    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
    const ProgramRun ended = finishProgram(first);
    EXPECT_EQ(ended.exitCode, 0) << ended.err.toStdString();
    const QList<IndexRow> rows = readIndex(index);
    ASSERT_EQ(rows.size(), list.size());
    for (const IndexRow& row : rows) {
        EXPECT_TRUE(row.errorNumber.isEmpty()) << row.errorText.toStdString();
        EXPECT_GT(pdfPageCount(QDir(out).filePath(row.output)), 0) << row.output.toStdString();
    }
    EXPECT_TRUE(stagingFolders(out).isEmpty());

    // Killed with its workers, as the machine's memory killer or a kill -9 of the session
    // would: the next batch has the folder, and finishes the batch.
    const QString killed = outDir("killed");
    const QString killedIndex = QDir(killed).filePath(u"index.csv"_s);
    QProcess doomed;
    startProgram(doomed, batch(file, killed, {u"-j"_s, u"2"_s}), registry(), settings);
    ASSERT_TRUE(doomed.waitForStarted());
    waitForIndex(doomed, killedIndex);
    ASSERT_TRUE(QFileInfo::exists(killedIndex)) << finishProgram(doomed).err.toStdString();
    ::kill(static_cast<pid_t>(doomed.processId()), SIGSTOP);
    const QList<pid_t> workers = childrenOf(doomed.processId());
    for (const pid_t worker : workers) {
        ::kill(worker, SIGKILL);
    }
    ::kill(static_cast<pid_t>(doomed.processId()), SIGKILL);
    EXPECT_EQ(finishProgram(doomed).exitCode, -1);
    for (const pid_t worker : workers) {
        waitForEnd(worker);
    }
    const ProgramRun next = run(batch(file, killed, {u"--resume"_s}));
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    const QList<IndexRow> finished = readIndex(killedIndex);
    EXPECT_EQ(finished.size(), list.size());
    for (const IndexRow& row : finished) {
        EXPECT_TRUE(row.errorNumber.isEmpty()) << row.errorText.toStdString();
    }
    EXPECT_TRUE(stagingFolders(killed).isEmpty());
}

// --resume goes on only with what its batch was begun with; each other list or request is
// refused naming the difference, and the index and the statements made are left as they
// were. The same list (at another path) goes on.
TEST_P(Batch, ResumeGoesOnOnlyWithWhatTheBatchWasBegunWith) {
    const auto list = someAdmissions(3);
    ASSERT_EQ(list.size(), 3);
    const QString file = listFile(u"selection.csv"_s, list);
    const QString out = outDir("selection");
    const QString index = QDir(out).filePath(u"index.csv"_s);
    const ProgramRun begun = run(batch(file, out, {}));
    ASSERT_EQ(begun.exitCode, 0) << begun.err.toStdString();
    const QByteArray indexBefore = fileBytes(index);
    const QHash<QString, quint64> inodes = inodesOf(out, readIndex(index));
    ASSERT_EQ(inodes.size(), 3);

    const QString longer =
        listFile(u"selection.csv"_s, someAdmissions(4)); // the same path, changed
    const struct {
        const char* name;
        QStringList arguments;
        QString says;
    } cases[] = {
        {"the list changed under its name", batch(longer, out, {u"--resume"_s}),
         u"the admissions list %1 is not the list the batch was begun with"_s.arg(longer)},
        {"a request switch added",
         batch(listFile(u"same.csv"_s, list), out, {u"--resume"_s, u"--summary-only"_s}),
         u"--summary-only was not given, is given now"_s},
        {"a request value added",
         batch(listFile(u"same.csv"_s, list), out,
               {u"--resume"_s, u"--hospital-company"_s, u"ANOTHER HOSPITAL"_s}),
         u"--hospital-company was not given, is \"ANOTHER HOSPITAL\" now"_s},
        {"the search instead of the list",
         QStringList{u"batch"_s} + connection() +
             QStringList{u"--open-balance"_s, u"--out"_s, out, u"--user"_s, u"BATCHU"_s,
                         u"--resume"_s},
         u"--admissions was given, is not given now; --open-balance was not "
         u"given, is given now"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(u"the batch in %1"_s.arg(out))) << r.err.toStdString();
        EXPECT_EQ(fileBytes(index), indexBefore);
        EXPECT_EQ(inodesOf(out, readIndex(index)), inodes);
        EXPECT_TRUE(stagingFolders(out).isEmpty());
    }
    const ProgramRun same = run(batch(listFile(u"same.csv"_s, list), out, {u"--resume"_s}));
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    EXPECT_TRUE(same.err.contains(QLatin1String("3 of 3 admissions are done already")))
        << same.err.toStdString();
    EXPECT_EQ(inodesOf(out, readIndex(index)), inodes);
}

// An admission named under a hospital number that is not its own is not dropped: it has
// its row with the error a single run of it gives, while the admission under its own
// number is made; a line repeated exactly is one statement, said once. A resume keeps both.
TEST_P(Batch, AnAdmissionUnderASecondHospitalNumberGetsTheErrorOfItsSingleRun) {
    const auto some = someAdmissions(4);
    ASSERT_EQ(some.size(), 4);
    QList<QPair<QString, QString>> list;
    const auto [own, admission] = some.at(0);
    QString other;
    for (const auto& pair : some) {
        if (pair.first != own) {
            other = pair.first;
        }
    }
    ASSERT_FALSE(other.isEmpty());
    // Repeated as given, and in small letters (the statement reads it in capitals).
    list << some.at(0) << qMakePair(other, admission) << some.at(0) << some.at(1)
         << qMakePair(own.toLower(), admission);
    const QString out = outDir("twice");
    const QString index = QDir(out).filePath(u"index.csv"_s);
    const QString file = listFile(u"twice.csv"_s, list);
    const ProgramRun r = run(batch(file, out, {u"-j"_s, u"2"_s}));
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QString said = u"tavorin batch: admission %1 (hospital number %2) is listed 3 times; its "
                         u"statement is made once"_s.arg(admission, own);
    EXPECT_EQ(r.err.count(said), 1) << r.err.toStdString();

    const ProgramRun alone =
        run(QStringList{u"statement"_s} + connection() +
            QStringList{u"--hospital-number"_s, other, u"--admission"_s, admission, u"--user"_s,
                        u"ALONE"_s, u"--pdf"_s, scratch->filePath(u"alone.pdf"_s)});
    ASSERT_EQ(alone.exitCode, 1);
    static const QRegularExpression numbered(u"error (-?[0-9]+): (.*)$"_s);
    const QRegularExpressionMatch lone = numbered.match(alone.err.trimmed());
    ASSERT_TRUE(lone.hasMatch()) << alone.err.toStdString();

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "the batch" : "its resume");
        const QList<IndexRow> rows = readIndex(index);
        ASSERT_EQ(rows.size(), 3);
        int made = 0;
        for (const IndexRow& row : rows) {
            if (row.admission == admission && row.hospitalNumber == other) {
                EXPECT_EQ(row.errorNumber, lone.captured(1));
                EXPECT_EQ(row.errorText, lone.captured(2));
                EXPECT_TRUE(row.output.isEmpty());
                // The admission's patient is not the one of that number.
                EXPECT_TRUE(row.patient.isEmpty()) << row.patient.toStdString();
                continue;
            }
            EXPECT_TRUE(row.errorNumber.isEmpty()) << row.errorText.toStdString();
            EXPECT_FALSE(row.patient.isEmpty());
            EXPECT_GT(pdfPageCount(QDir(out).filePath(row.output)), 0);
            ++made;
        }
        EXPECT_EQ(made, 2);
        EXPECT_TRUE(stagingFolders(out).isEmpty());
        if (pass == 0) {
            const ProgramRun resumed = run(batch(file, out, {u"--resume"_s}));
            EXPECT_EQ(resumed.exitCode, 1) << resumed.err.toStdString();
            EXPECT_TRUE(resumed.err.contains(QLatin1String("2 of 3 admissions are done already")))
                << resumed.err.toStdString();
        }
    }
}

// The figure a statement's lines ask to pay, a claim negative, as a reader of them finds it.
QString payFigureOf(const QByteArray& lines) {
    static const QRegularExpression pay(
        u"PLEASE (PAY|CLAIM) THIS AMOUNT=+>\\s*\\(?\\s*([0-9,.]+)"_s);
    const QRegularExpressionMatch m = pay.match(QString::fromUtf8(lines));
    if (!m.hasMatch()) {
        return {};
    }
    const QString figure = m.captured(2).remove(u',');
    return m.captured(1) == QLatin1String("CLAIM") ? u'-' + figure : figure;
}

// A worker that dies mid-statement (killed here as its first statement is whole in its
// staging folder) is replaced: its admission is in the index with the end it came to, a
// statement that failed without killing its worker is in with its own error, and each
// admission after them is still tried, by a new worker. --resume then makes the killed
// ones, each with the amount its summary asks for, though no lines were asked for.
TEST_P(Batch, AKilledWorkerIsReplacedAndItsAdmissionRecorded) {
    const auto some = someAdmissions(2);
    ASSERT_EQ(some.size(), 2);
    const QList<QPair<QString, QString>> list{
        {some.at(0).first, u"A999998"_s}, some.at(0), {some.at(1).first, u"A999999"_s}, some.at(1)};
    const QString file = listFile(u"killed-worker.csv"_s, list);
    const QString out = outDir("killed-worker");
    const QString index = QDir(out).filePath(u"index.csv"_s);
    const ProgramRun r =
        runProgram(batch(file, out, {u"-j"_s, u"1"_s}), registry(),
                   settings + QStringList{u"TAVORIN_TEST_STOP_AT=committing:%1"_s.arg(SIGKILL)});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("4 of 4 admissions failed"))) << r.err.toStdString();
    QList<IndexRow> rows = readIndex(index);
    ASSERT_EQ(rows.size(), list.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // One worker at a time: the index is in the list's order.
        EXPECT_EQ(rows[i].admission, list[i].second);
        EXPECT_TRUE(rows[i].output.isEmpty());
        if (i % 2 == 0) {
            EXPECT_EQ(rows[i].errorNumber, u"3021"_s) << rows[i].errorText.toStdString();
        } else {
            EXPECT_EQ(rows[i].errorNumber, QString::number(128 + SIGKILL));
            EXPECT_EQ(rows[i].errorText,
                      u"the worker ended with exit code %1"_s.arg(128 + SIGKILL));
        }
    }

    const ProgramRun resumed = run(batch(file, out, {u"--resume"_s}));
    EXPECT_EQ(resumed.exitCode, 1) << resumed.err.toStdString();
    rows = readIndex(index);
    ASSERT_EQ(rows.size(), list.size());
    for (const auto& [hospital, admission] : some) {
        const QString& wanted = admission;
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const IndexRow& x) { return x.admission == wanted; });
        ASSERT_NE(row, rows.end()) << admission.toStdString();
        EXPECT_TRUE(row->errorNumber.isEmpty()) << row->errorText.toStdString();
        EXPECT_GT(pdfPageCount(QDir(out).filePath(row->output)), 0);
        const QString single = scratch->filePath(u"killed-single.txt"_s);
        const ProgramRun alone =
            run(QStringList{u"statement"_s} + connection() +
                QStringList{u"--hospital-number"_s, hospital, u"--admission"_s, admission,
                            u"--user"_s, u"ALONE"_s, u"--text"_s, single});
        ASSERT_EQ(alone.exitCode, 0) << alone.err.toStdString();
        const QString figure = payFigureOf(fileBytes(single));
        ASSERT_FALSE(figure.isEmpty());
        EXPECT_EQ(row->amount, figure) << admission.toStdString();
    }
    EXPECT_TRUE(QDir(out).entryList({u"*.txt"_s}, QDir::Files).isEmpty());
    EXPECT_TRUE(stagingFolders(out).isEmpty());
}

// Runs each Batch test once for every storage. Batch inherits the helpers of BillingOffice but not
// its tests, so the admissions tests need an instantiation of their own below.
INSTANTIATE_TEST_SUITE_P(Backends, Batch, tavorin::testing::everyStorage(),
                         tavorin::testing::backendCaseName);

INSTANTIATE_TEST_SUITE_P(Backends, BillingOffice, tavorin::testing::everyStorage(),
                         tavorin::testing::backendCaseName);

} // namespace
