/*
 * Closes a text statement: it writes the bill footer, then picks the report template and sends the
 * stored lines to the viewer or the printer. outputAfterListing decides before the summary is
 * built and may end the request there; otherwise outputAfterSummary ends it. Both go through
 * output(), which commits the lines before the report opens on them. A reprint instead fills the
 * line store from a kept statement and makes no new archive entry. All these endings finish in
 * endStatementRequest, which clears the output flags in the shared context and the workspace's
 * page state.
 */
#include "textstatement/StatementFooter.h"

#include "context/StatementArchive.h"
#include "context/StatementContext.h"
#include "context/StatementRequest.h"
#include "data/Recordset.h"
#include "data/Statement.h"
#include "reports/ReportLaunching.h"
#include "reports/ReportOutput.h"
#include "textstatement/LayoutText.h"
#include "textstatement/LineStore.h"
#include "textstatement/StatementWorkspace.h"
#include "textstatement/TextPrimitives.h"
#include "textstatement/TextStatement.h"
#include "values/Values.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

const QString ByDateCaption = u"Statement of Accounts Sorted By Date"_s;
const QString FullTemplate = u"\\textonlyprototype2.rpt"_s;
const QString OutpatientTemplate = u"\\textonlyprototype3.rpt"_s;
const QString SummaryTemplate = u"\\textonlyprototype4.rpt"_s;

// The kind a text statement's reports are named with in print queues and on disk.
const QString ReportKind = u"SOA"_s;
const QString DetailedPart = u"detailed"_s;
const QString SummaryPart = u"summary"_s;

void output(const StatementRequest& request, LineStore& lines, ReportOutput& out,
            const QString& templateName, const QString& caption, bool directToPrinter,
            const QString& part, std::optional<double> amountDue = std::nullopt) {
    // The template reads the lines on a connection of its own: they must be committed. The
    // archive entry is kept in the same transaction, so no statement is shown unkept and no
    // entry holds lines the table never had.
    const std::optional<qsizetype> stored = lines.SoaLinesOnceCommitted();
    // Stays empty while the archive is off, and issueCurrentReport is then skipped below.
    std::optional<IssuedStatement> issued;
    if (archiveIsOn()) {
        // Read before the commit, because the archive entry needs the text while the lines are
        // committed only inside the callback.
        const QString content = lines.PendingSoaText();
        issued =
            keepInArchive(request, {u"text statement"_s, templateName, caption, content, amountDue},
                          [&lines](const Statement& keep, const ArchiveSeal& seal) {
                              lines.CommitSoaLines(keep, seal);
                          });
    } else {
        lines.CommitSoaLines();
    }
    // The expected line count, the name and the issue data all apply to the current report, so
    // those calls must stay between this one and outputReport.
    out.openReportWithLogon(templatePath(templateName), {request.UserId});
    if (stored) {
        expectStoredLinesInCurrentReport(*stored, request.UserId);
    }
    out.nameReport(ReportKind, request.AdmissionNumber, context().patientInformation.PatientName,
                   part);
    if (issued) {
        issueCurrentReport(request, *issued);
    }
    out.outputReport(false, caption, directToPrinter);
}

// Returns the context's shared recordset still open, so the caller has to close it on every path.
Recordset& SearchBillFooter(const QString& admissionNumber) {
    StatementContext& c = context();
    Recordset& rs = c.sharedRecordset();
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(Statement::procedure(u"Billing"_s, u"sp_billing_search_inpatient_bill_footer"_s,
                                 {NormalizeKey(admissionNumber)}),
            c.sharedConnection(), CursorType::Dynamic, LockType::Optimistic);
    return rs;
}

} // namespace

// With a footer row this writes ten lines: a blank, the four footer texts, a blank and the closing
// four. Without one only the closing four are written. An empty footer field still takes up a
// line.
void WriteStatementFooter(const StatementRequest& request, LineStore& lines) {
    StatementContext& c = context();
    // An earlier query may have left this recordset open, so it is closed before the search opens
    // the shared one.
    if (c.statementRecordset().isOpen()) {
        c.statementRecordset().close();
    }
    Recordset& rs = SearchBillFooter(request.AdmissionNumber);
    c.statementRecordsetIsShared();
    if (rs.recordCount() > 0 && !rs.eof()) {
        // The texts are copied out of the first row before the recordset is closed, since its
        // fields cannot be read afterwards.
        QStringList footers;
        for (const char* name : {"Footer1", "Footer2", "Footer3", "Footer4"}) {
            footers << textOfValue(rs.field(QString::fromLatin1(name)));
        }
        rs.close();
        lines.WriteSoaLine(blankText(80));
        for (const QString& footer : footers) {
            lines.WriteSoaLine(footer);
        }
        lines.WriteSoaLine(blankText(80));
    } else {
        rs.close();
    }
    lines.WriteSoaLine(blankText(80));
    lines.WriteSoaLine(blankText(80));
    lines.WriteSoaLine(u"Certified Correct:"_s);
    lines.WriteSoaLine(u"__________________"_s);
}

bool outputAfterListing(StatementWorkspace& ws, const StatementRequest& c, LineStore& lines,
                        ReportOutput& out) {
    const QString listingTemplate =
        IsOutpatientNumber(NormalizeKey(c.AdmissionNumber)) ? OutpatientTemplate : FullTemplate;
    // Tested before DetailedOnly, so a type 4 request gets the department's caption and part name
    // even when both apply.
    if (layout::amountOf(c.SortingType) == 4) {
        const QString department = NormalizeKey(c.DepartmentName) + u" Transactions"_s;
        output(c, lines, out, listingTemplate, department, c.OutputToPrinter, department);
        endStatementRequest(ws, out);
        return true;
    }
    if (c.DetailedOnly) {
        output(c, lines, out, listingTemplate, ByDateCaption, c.OutputToPrinter, DetailedPart);
        endStatementRequest(ws, out);
        return true;
    }
    // A printed statement goes out as two reports. The store is reset after the listing so that
    // the summary does not print the detail again. When viewing, the lines stay and the summary is
    // added after them.
    if (c.OutputToPrinter) {
        output(c, lines, out, listingTemplate, ByDateCaption, true, DetailedPart);
        lines.ResetSoaLines();
    }
    return false;
}

void outputAfterSummary(StatementWorkspace& ws, const StatementRequest& c, LineStore& lines,
                        ReportOutput& out) {
    const SummaryTotals& t = ws.summaryTotals;
    // The same sum as the pay-or-claim line: fees of 5000 less 1000 paid, plus a hospital total of
    // 2500, give 6500. A negative result is an amount the patient may claim.
    const double amountDue = roundAmount(t.PfCharges - t.PfPayments + t.Total);
    if (c.OutputToPrinter) {
        output(c, lines, out, SummaryTemplate, ByDateCaption, true, SummaryPart, amountDue);
    } else if (c.SummaryOnly) {
        output(c, lines, out, SummaryTemplate, ByDateCaption, false, SummaryPart, amountDue);
    } else {
        // The store still holds the listing here, so the full template shows detail and summary as
        // one report with no part name.
        output(c, lines, out, FullTemplate, ByDateCaption, false, QString(), amountDue);
    }
    endStatementRequest(ws, out);
}

void reprintTextStatement(StatementWorkspace& ws, const StatementRequest& request, LineStore& lines,
                          ReportOutput& out, const ArchivedStatement& kept) {
    // Checked before the store is touched, so a refused reprint leaves the current lines as they
    // were.
    if (kept.reportKind != QLatin1String("text statement")) {
        throw ComponentError(ComponentError::Application,
                             u"Statement number %1 is a %2, not a text statement"_s.arg(kept.number)
                                 .arg(kept.reportKind));
    }
    lines.ResetSoaLines();
    // Numbered as the build numbers them, from 2.
    int lineNumber = 1;
    // Empty content still splits into one empty text, so at least one line is stored.
    for (const QString& line : kept.content.split(QLatin1Char('\n'))) {
        lines.AddSoaLine(line, static_cast<qint16>(++lineNumber), request.UserId);
    }
    const std::optional<qsizetype> stored = lines.SoaLinesOnceCommitted();
    lines.CommitSoaLines();
    // The page margins name the patient as the statement did when it was issued.
    context().patientInformation.PatientName = kept.patientName;
    out.openReportWithLogon(templatePath(kept.templateName), {request.UserId});
    if (stored) {
        expectStoredLinesInCurrentReport(*stored, request.UserId);
    }
    // Only the summary template is given a part name; a kept detailed listing is named like a
    // whole statement.
    out.nameReport(ReportKind, request.AdmissionNumber, kept.patientName,
                   kept.templateName == SummaryTemplate ? SummaryPart : QString());
    // The same number and issue time as the original, and the margin says it is a copy.
    issueCurrentReport(request, {kept.number, kept.issuedAt, true, QString(),
                                 contentDigestOf(kept.content), kept.certificate});
    out.outputReport(false, kept.caption, request.OutputToPrinter);
    endStatementRequest(ws, out);
}

// Has to run after the output calls, which still need the flags. The stored lines and the summary
// totals are not cleared here.
void endStatementRequest(StatementWorkspace& ws, ReportOutput& out) {
    StatementContext& c = context();
    c.OutputToPrinter = false;
    c.SummaryOnly = false;
    c.DetailedOnly = false;
    ResetPageState(ws.pageState);
    out.requestEnded();
}

} // namespace tavorin
