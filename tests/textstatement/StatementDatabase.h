#pragma once

// A real embedded billing database in a temporary folder with one fixture admission, the
// component's connection opened on it, and the request set in context().

#include "billingdb/BillingDatabase.h"
#include "context/OpenDatabase.h"
#include "context/Settings.h"
#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "textstatement/Progress.h"
#include "textstatement/StatementOutput.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace tavorin::testing {

// The fixtures and expected files beside these tests (the folder is compiled in, so the
// tests find them whatever environment the runner passes).
inline QString sourceFile(const QString& relative) {
    return QStringLiteral(TEXTSTATEMENT_TEST_DIR "/") + relative;
}

inline QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

inline QStringList readLines(const QString& path) {
    QStringList lines = readText(path).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines the store holds for one user, in line-number order, read on a connection of
// the test's own as a report template would read them.
inline QStringList storedLines(const QString& dir, const QString& userId,
                               QList<int>* numbers = nullptr) {
    const QString name = QStringLiteral("textstatement-reader");
    QStringList lines;
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dir + QStringLiteral("/Billing.sqlite"));
        db.open();
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "SELECT LineText, LineNo FROM tbBillSOALines WHERE UserID = ? ORDER BY LineNo"));
        q.addBindValue(userId);
        q.exec();
        while (q.next()) {
            lines << q.value(0).toString();
            if (numbers)
                numbers->append(q.value(1).toInt());
        }
        db.close();
    }
    return lines;
}

// Keeps every output call with the lines the store held at that moment.
class RecordingOutput : public StatementOutput {
public:
    struct Call {
        QString path;
        QVariantList parameters;
        QString caption;
        bool showGroupTree = true;
        bool directToPrinter = false;
        QStringList lines;
        std::optional<QString> part; // the name the report was given, if any
    };
    explicit RecordingOutput(QString dir) : m_dir(std::move(dir)) {}
    void openReportWithLogon(const QString& path, const QVariantList& parameters) override {
        Call c;
        c.path = path;
        c.parameters = parameters;
        calls.append(c);
    }
    void showReportViewerForSA(bool showGroupTree, const QString& caption,
                               bool directToPrinter) override {
        ASSERT_FALSE(calls.isEmpty()) << "a report shown before one was opened";
        Call& c = calls.last();
        c.showGroupTree = showGroupTree;
        c.caption = caption;
        c.directToPrinter = directToPrinter;
        c.lines = storedLines(m_dir, context().UserId);
    }
    void nameReport(const QString& part) override {
        ASSERT_FALSE(calls.isEmpty()) << "a report named before one was opened";
        calls.last().part = part;
    }
    void requestEnded() override { ++ended; }

    QList<Call> calls;
    int ended = 0;

private:
    QString m_dir;
};

// Keeps every value the build gives the progress indicator.
class RecordingProgress : public NullProgress {
public:
    void setValue(int v) override {
        NullProgress::setValue(v);
        values.append(v);
    }
    void setVisible(bool v) override {
        NullProgress::setVisible(v);
        visibility.append(v);
    }
    QList<int> values;
    QList<bool> visibility;
};

class StatementDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TAVORIN_CLOCK", "2026-12-22T10:30:00");
        Settings::reload();
        ASSERT_TRUE(m_tmp.isValid());
        dir = m_tmp.path() + QStringLiteral("/db");
        billingdb::createEmptyDatabase(dir);
        resetContext();
    }
    void TearDown() override {
        data::failNthDatabaseCall(0);
        context().releaseConnection();
    }

    // Runs fixtures/<name>.<database>.sql for each file that exists.
    void loadFixture(const QString& name) {
        const struct {
            const char* suffix;
            const char* database;
        } files[] = {{"billing", "Billing"}, {"build_file", "Build_file"}, {"station", "Station"}};
        bool any = false;
        for (const auto& f : files) {
            const QString path = sourceFile(
                QStringLiteral("fixtures/%1.%2.sql").arg(name, QString::fromLatin1(f.suffix)));
            if (!QFile::exists(path))
                continue;
            billingdb::runSqlScript(dir, QString::fromLatin1(f.database), readText(path));
            any = true;
        }
        ASSERT_TRUE(any) << "no fixture files for " << name.toStdString();
    }

    void connect() {
        ASSERT_TRUE(OpenDatabase(dir, billingdb::defaultDatabaseName(), QString()))
            << lastConnectionError().toStdString();
    }

    void resetContext() {
        StatementContext& c = context();
        c.HospitalCompany = QStringLiteral("St. Raphael Medical Center");
        c.HospitalAddress1 = QStringLiteral("123 Aurora Blvd., Quezon City");
        c.TinNo = QStringLiteral("TIN 000-123-456-000");
        c.VatNo = QStringLiteral("000-123-456-001");
        c.UserId = QStringLiteral("CLERK1");
        c.UserName = QStringLiteral("Clerk One");
        c.DepartmentName = QString();
        c.SortingType = QStringLiteral("1");
        c.OutputToPrinter = c.SummaryOnly = c.DetailedOnly = false;
        c.IsOutpatient = false;
    }

    void request(const QString& admission, const QString& hospitalNumber) {
        context().AdmissionNumber = admission;
        context().HospitalNumber = hospitalNumber;
    }

    QString dir;

private:
    QTemporaryDir m_tmp;
};

} // namespace tavorin::testing
