/*
 * Gives each test its own database and a reset request record, with helpers that read fixture and
 * expected files into lines. SetUp pins the clock, creates the database and fills the record, but
 * leaves the component's connection closed. A test then runs its SQL through loadFixture, opens
 * the connection with connect and picks the admission with request.
 */
#pragma once

// A real embedded billing database in a temporary folder with one fixture admission, the
// component's connection opened on it, and the request set in context().

#include "support/DatabaseFaults.h"
#include "support/RecordingOutput.h"
#include "support/RecordingProgress.h"
#include "support/StatementRequest.h"
#include "support/TestDatabase.h"

#include "context/OpenDatabase.h"
#include "context/Settings.h"
#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "reports/ReportOutput.h"
#include "textstatement/Progress.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace tavorin::testing {

// The fixtures and expected files beside these tests.
inline QString sourceFile(const QString& relative) {
    return sourcePath(QStringLiteral("tests/textstatement/") + relative);
}

// A file that cannot be opened gives the same empty text as an empty file, so callers have to
// check for emptiness themselves.
inline QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(f.readAll());
}

inline QStringList readLines(const QString& path) {
    QStringList lines = readText(path).split(QLatin1Char('\n'));
    // Text ending in a newline splits into one extra empty entry: "a\nb\n" gives a, b and "", and
    // two lines remain. Only that one entry goes, so a blank line before it is kept, and a missing
    // file gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

class StatementDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TAVORIN_CLOCK", "2026-12-22T10:30:00");
        Settings::reload();
        m_db =
            std::make_unique<TestDatabase>(BackendKind::Sqlite, TestDatabase::Contents::Reference);
        dir = m_db->folder();
        resetContext();
    }
    void TearDown() override {
        failNthDatabaseCall(0);
        // GoogleTest destroys the fixture, and m_db with it, after TearDown, so the connection is
        // released while the database object still exists.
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
            if (!QFile::exists(path)) {
                continue;
            }
            m_db->run(QString::fromLatin1(f.database), readText(path));
            any = true;
        }
        // Any one of the three files is enough, but a misspelt name matches none and fails here.
        ASSERT_TRUE(any) << "no fixture files for " << name.toStdString();
    }

    void connect() {
        ASSERT_TRUE(OpenDatabase(dir, m_db->defaultDatabase(), QString()))
            << lastConnectionError().toStdString();
    }

    void resetContext() {
        StatementContext& c = context();
        setClerkRequest(c);
        // These assignments follow setClerkRequest so that their values are the ones that stand.
        c.VatNo = QStringLiteral("000-123-456-001");
        c.IsOutpatient = false;
    }

    void request(const QString& admission, const QString& hospitalNumber) {
        context().AdmissionNumber = admission;
        context().HospitalNumber = hospitalNumber;
    }

    QString dir;

private:
    std::unique_ptr<TestDatabase> m_db;
};

} // namespace tavorin::testing
