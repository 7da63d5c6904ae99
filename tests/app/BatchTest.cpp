// Finding admissions and producing their statements in bulk, on the embedded database and
// on the test PostgreSQL server, through the program as a billing office runs it.

#include "ProgramProcess.h"
#include "support/PdfText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace tavorin::apptest;

namespace {

QString pgSetting(const char* name) {
    return qEnvironmentVariable((QByteArray("TAVORIN_TEST_PG_") + name).constData());
}

enum class Backend { Sqlite, Postgres };

// One reference hospital per backend, made once for the whole program run.
class BillingOffice : public ::testing::TestWithParam<Backend>, protected ProgramSuite {
protected:
    static void SetUpTestSuite() {
        makeScratch();
        const ProgramRun made = run({QStringLiteral("init-db"), database()});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        if (!pgSetting("HOST").isEmpty()) {
            pgDatabase = QStringLiteral("tavorin_batch_%1").arg(QCoreApplication::applicationPid());
            settings = {QStringLiteral("TAVORIN_LOGIN=") + pgSetting("USER"),
                        QStringLiteral("TAVORIN_PASSWORD=") + pgSetting("PASSWORD")};
            const ProgramRun loaded =
                run({QStringLiteral("init-db"), QStringLiteral("--postgresql"), pgServer(),
                     QStringLiteral("--database"), pgDatabase, QStringLiteral("--create"),
                     QStringLiteral("--patients"), QStringLiteral("40")});
            ASSERT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
        }
    }
    static void TearDownTestSuite() {
        if (!pgDatabase.isEmpty()) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", QStringLiteral("administer"));
                db.setHostName(pgSetting("HOST"));
                db.setPort(pgSetting("PORT").toInt());
                db.setUserName(pgSetting("USER"));
                db.setPassword(pgSetting("PASSWORD"));
                db.setDatabaseName(QStringLiteral("postgres"));
                if (db.open()) {
                    QSqlQuery(db).exec(
                        QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgDatabase));
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("administer"));
            pgDatabase.clear();
        }
        settings.clear();
        dropScratch();
    }
    void SetUp() override {
        if (GetParam() == Backend::Postgres && pgDatabase.isEmpty()) {
            GTEST_SKIP() << "no test PostgreSQL server (./run test starts one)";
        }
    }
    static QString pgServer() {
        return QStringLiteral("postgresql://%1@%2:%3")
            .arg(pgSetting("USER"), pgSetting("HOST"), pgSetting("PORT"));
    }
    static QStringList connection() {
        if (GetParam() == Backend::Postgres) {
            return {QStringLiteral("--server"), pgServer(), QStringLiteral("--database"),
                    pgDatabase};
        }
        return {QStringLiteral("--server"), QStringLiteral("sqlite:") + database(),
                QStringLiteral("--database"), QStringLiteral("PatientData")};
    }
    // The admissions the search gives for these conditions, as JSON objects.
    static QJsonArray admissions(const QStringList& conditions) {
        const ProgramRun listed = run(QStringList{QStringLiteral("admissions")} + connection() +
                                      conditions + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        return QJsonDocument::fromJson(listed.out.toUtf8()).array();
    }
    static QStringList numbers(const QJsonArray& rows) {
        QStringList out;
        for (const auto& row : rows) {
            out << row.toObject().value(QStringLiteral("admission")).toString();
        }
        return out;
    }

    inline static QString pgDatabase;
};

// Every admission whose patient's name holds the text, whatever its case, and no other.
TEST_P(BillingOffice, AdmissionsFindsByPartOfANameInAnyCase) {
    const QJsonArray all = admissions({});
    ASSERT_GT(all.size(), 20);
    // A part from inside a name, with the case mixed, and one with a letter beyond ASCII.
    QStringList parts;
    const QString first = all.at(0).toObject().value(QStringLiteral("patient")).toString();
    ASSERT_GE(first.size(), 5) << first.toStdString();
    QString mixed = first.mid(1, 4).toLower();
    mixed[0] = mixed[0].toUpper();
    parts << mixed;
    for (const auto& row : all) {
        const QString name = row.toObject().value(QStringLiteral("patient")).toString();
        const qsizetype at = name.indexOf(QChar(0x00D1)); // Ñ
        if (at > 0) {
            parts << name.mid(at - 1, 3).toLower();
            break;
        }
    }
    ASSERT_EQ(parts.size(), 2) << "the reference hospital has a name with Ñ";
    for (const QString& part : parts) {
        QStringList expected;
        for (const auto& row : all) {
            const QString name = row.toObject().value(QStringLiteral("patient")).toString();
            if (name.contains(part, Qt::CaseInsensitive)) {
                expected << row.toObject().value(QStringLiteral("admission")).toString();
            }
        }
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(numbers(admissions({QStringLiteral("--name"), part})), expected)
            << part.toStdString();
    }
    // What a clerk types is text, not a pattern.
    EXPECT_TRUE(admissions({QStringLiteral("--name"), QStringLiteral("%")}).isEmpty());
    EXPECT_TRUE(admissions({QStringLiteral("--name"), QStringLiteral("_")}).isEmpty());
}

// The other conditions, each checked against the full listing.
TEST_P(BillingOffice, AdmissionsFindsByNumberDischargeAndBalance) {
    const QJsonArray all = admissions({});
    const QJsonObject some = all.at(all.size() / 2).toObject();
    QStringList byNumber, discharged, open, openDischarged;
    const QString day = [&] {
        for (const auto& row : all) {
            const QString d = row.toObject().value(QStringLiteral("discharged")).toString();
            if (!d.isEmpty()) {
                return d;
            }
        }
        return QString();
    }();
    ASSERT_FALSE(day.isEmpty());
    const QString from = day.left(8) + QStringLiteral("01");
    for (const auto& value : all) {
        const QJsonObject row = value.toObject();
        const QString number = row.value(QStringLiteral("admission")).toString();
        const QString d = row.value(QStringLiteral("discharged")).toString();
        const bool hasBalance = row.value(QStringLiteral("balance")).toDouble() != 0;
        if (row.value(QStringLiteral("hospitalNumber")) ==
            some.value(QStringLiteral("hospitalNumber"))) {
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
    EXPECT_EQ(numbers(admissions({QStringLiteral("--hospital-number"),
                                  some.value(QStringLiteral("hospitalNumber")).toString()})),
              byNumber);
    EXPECT_EQ(numbers(admissions({QStringLiteral("--discharged"), day})), discharged);
    EXPECT_EQ(numbers(admissions({QStringLiteral("--open-balance")})), open);
    EXPECT_EQ(numbers(admissions({QStringLiteral("--discharged"), from + QStringLiteral("..") + day,
                                  QStringLiteral("--open-balance")})),
              openDischarged);
}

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
            run(QStringList{QStringLiteral("admissions")} + connection() +
                QStringList{QString::fromLatin1(c.option), QString::fromUtf8(c.value)});
        EXPECT_EQ(r.exitCode, 1) << c.value;
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, BillingOffice,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
