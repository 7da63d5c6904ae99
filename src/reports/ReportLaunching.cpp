/*
 * Opens a report or one of its subreports, logs its tables on and hands it positional parameters,
 * then gives the open report its print, PDF and export names. The report lives in
 * context().CurrentReport, which OpenReportWithLogon replaces and the other calls look up, so the
 * main report must be opened before its subreports are filled or it is named. Both opening calls
 * end in the same logon and parameter step.
 */
#include "reports/ReportLaunching.h"

#include "context/OpenDatabase.h"
#include "context/Settings.h"
#include "context/StatementContext.h"
#include "reportengine/Report.h"
#include "values/ComponentError.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

void logOnAndFill(Report& report, const QVariantList& parameters) {
    StatementContext& state = context();
    report.setOdbcDriver(Settings::odbcDriver());
    const ConnectionLogon logon{state.LogonServer, state.LogonDatabase, Settings::login(),
                                state.LogonPassword};
    // The request's connection was opened with the very values of the report's logon: the
    // report reads through it, and the server sees one login per request.
    const bool shared = sharedConnectionLogon() == logon;
    // Tables are logged on before a parameter is set, so a refused logon ends the call with the
    // report's parameters untouched.
    for (int table = 0; table < report.tableCount(); ++table) {
        if (shared) {
            report.shareLogOn(table, state.sharedConnection(), logon.server, logon.database,
                              logon.login, logon.password);
        } else {
            report.setLogOnInfo(table, logon.server, logon.database, logon.login, logon.password);
        }
    }
    // The list's upper bound is a 16-bit count, as the component's arrays are.
    if (parameters.size() > 32768) {
        throw ComponentError::overflow(u"the report parameter list"_s);
    }
    // An empty list gives -1, so the loop below stops at its first field. The largest list
    // accepted, 32768 values, gives 32767, the top of a signed 16-bit index.
    const int upperBound = static_cast<int>(parameters.size()) - 1;
    int i = 0;
    // Values go by position. With three fields and two values the third field is left unset; with
    // more values than fields the surplus is ignored.
    for (int field = 0; field < report.parameterCount(); ++field) {
        if (i > upperBound) {
            break;
        }
        report.setParameterValue(field, parameters[i]);
        ++i;
    }
}

} // namespace

void OpenReportWithLogon(const QString& path, const QVariantList& parameters) {
    std::shared_ptr<Report> report = Report::open(path);
    context().CurrentReport = report;
    report->setReportTitle(QString());
    logOnAndFill(*report, parameters);
}

void OpenSubreportWithLogon(const QString& subreportName, const QVariantList& parameters) {
    // The local pointer keeps the report alive while its subreport, held by reference, is being
    // filled.
    const std::shared_ptr<Report> report = context().CurrentReport;
    if (!report) {
        throw ComponentError::reportEngine(
            u"No report is open to take the subreport \"%1\""_s.arg(subreportName));
    }
    logOnAndFill(report->openSubreport(subreportName), parameters);
}

void expectStoredLinesInCurrentReport(qsizetype count, const QString& userId) {
    if (const std::shared_ptr<Report> report = context().CurrentReport) {
        report->expectStoredLines(count, userId);
    }
}

void nameCurrentReport(const QString& kind, const QString& admission, const QString& patient,
                       const QString& part) {
    const std::shared_ptr<Report> report = context().CurrentReport;
    if (!report) {
        return;
    }
    // Blank words are dropped before joining, so an empty part leaves no double or trailing space.
    const auto joined = [](const QStringList& words) {
        QStringList kept;
        for (const QString& word : words) {
            if (!word.simplified().isEmpty()) {
                kept << word.simplified();
            }
        }
        return kept.join(QLatin1Char(' '));
    };
    const QString title = joined({kind, admission, patient, part});
    report->setReportTitle(title);
    QString subject = report->definition().title.simplified();
    // The fallback title already holds the admission and patient, so they are added only to a
    // template's own title.
    if (subject.isEmpty()) {
        subject = title;
    } else {
        if (!admission.simplified().isEmpty()) {
            subject += u", admission "_s + admission.simplified();
        }
        if (!patient.simplified().isEmpty()) {
            subject += u", "_s + patient.simplified();
        }
    }
    report->setReportSubject(subject);
    report->setField(u"Admission"_s, admission.simplified());
    report->setField(u"Patient"_s, patient.simplified());
    // A file name has no folder separators or control characters in it.
    QString file = joined({admission, kind, part});
    // Tabs and line breaks have already become spaces in simplified(). An admission written A/1
    // gives a name starting A-1.
    for (QChar& c : file) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') ||
            c.category() == QChar::Other_Control) {
            c = QLatin1Char('-');
        }
    }
    report->setExportName(file);
}

QString joinTemplatePath(const QString& folder, const QString& name) {
    QString file = name;
    // QDir::filePath returns an absolute name unchanged, so a leading separator left in place
    // could lose the folder.
    while (file.startsWith(u'\\') || file.startsWith(u'/')) {
        file.remove(0, 1);
    }
    return QDir(folder).filePath(file);
}

QString templatePath(const QString& name) {
    return joinTemplatePath(Settings::templateDir(), name);
}

} // namespace tavorin
