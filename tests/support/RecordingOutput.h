#pragma once

// What a build hands its outputs, kept in place of the real viewer, with the lines the store
// held at each output.

#include "context/StatementContext.h"
#include "reports/ReportOutput.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>
#include <optional>

namespace tavorin::testing {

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
            if (numbers) {
                numbers->append(q.value(1).toInt());
            }
        }
        db.close();
    }
    return lines;
}

// Keeps every report call of a build in place of the real outputs: one entry for each report
// opened, with its subreports, the name it was given and how it was output. Made with the
// folder of the billing database, it also keeps the lines the store held for the report's
// user when the report was output.
class RecordingOutput : public ReportOutput {
public:
    struct Subreport {
        QString name;
        QVariantList parameters;
    };
    struct Call {
        QString path;
        QVariantList parameters;
        QList<Subreport> subreports;
        // The name the report was given, if it was named: kind, admission, patient, part.
        QString kind;
        QString admission;
        QString patient;
        std::optional<QString> part;
        bool output = false; // viewed, printed or exported
        QString caption;
        bool showGroupTree = true;
        bool directToPrinter = false;
        QStringList lines;
    };
    RecordingOutput() = default;
    explicit RecordingOutput(QString dir) : m_dir(std::move(dir)) {}
    void openReportWithLogon(const QString& path, const QVariantList& parameters) override {
        Call c;
        c.path = path;
        c.parameters = parameters;
        calls.append(c);
    }
    void openSubreportWithLogon(const QString& name, const QVariantList& parameters) override {
        ASSERT_FALSE(calls.isEmpty()) << "a subreport given before its report was opened";
        ASSERT_FALSE(calls.last().output) << "a subreport given after its report was output";
        calls.last().subreports.append({name, parameters});
    }
    void nameReport(const QString& kind, const QString& admission, const QString& patient,
                    const QString& part) override {
        ASSERT_FALSE(calls.isEmpty()) << "a report named before one was opened";
        Call& c = calls.last();
        c.kind = kind;
        c.admission = admission;
        c.patient = patient;
        c.part = part;
    }
    void outputReport(bool showGroupTree, const QString& caption, bool directToPrinter) override {
        ASSERT_FALSE(calls.isEmpty()) << "a report output before one was opened";
        Call& c = calls.last();
        ASSERT_FALSE(c.output) << "one report output twice";
        c.output = true;
        c.showGroupTree = showGroupTree;
        c.caption = caption;
        c.directToPrinter = directToPrinter;
        // The template prints the lines of the user its logon parameter names.
        if (!m_dir.isEmpty()) {
            c.lines = storedLines(m_dir, c.parameters.value(0).toString());
        }
    }
    void requestEnded() override { ++ended; }

    QList<Call> calls;
    int ended = 0;

private:
    QString m_dir;
};

} // namespace tavorin::testing
