#pragma once

#include <QString>
#include <QVariantList>

// The component's side of the report engine: opening a template with the component's
// logon values and positional parameters, and the life of context().CurrentReport.
namespace tavorin {

// Opens the template at path as the new CurrentReport (the previous one is released),
// logs every table on with the component's logon values and gives parameter field i the
// value of element i. A template that cannot be opened leaves CurrentReport as it was; a
// refused logon or an unfit value fails with the new report already current.
void OpenReportWithLogon(const QString& path, const QVariantList& parameters);

// The same logon and parameters for the named subreport of CurrentReport.
void OpenSubreportWithLogon(const QString& subreportName, const QVariantList& parameters);

// Names CurrentReport so a clerk finds it in a printer queue and on disk: the print job
// and the PDF's title "KIND ADMISSION PATIENT PART" ("SOA A000001 MACARAEG, ROMEO M.
// summary"), the PDF's subject the template's own title with the admission and patient,
// and the proposed export file "ADMISSION KIND PART". part may be empty (the whole).
void nameCurrentReport(const QString& kind, const QString& admission, const QString& patient,
                       const QString& part);

// Tells CurrentReport how many lines the line store holds for the user, which its lines
// body must read back (Report::expectStoredLines); nothing without a current report.
void expectStoredLinesInCurrentReport(qsizetype count, const QString& userId);

// The folder followed by a template name; a leading backslash of the name (the way the
// front-end's documents write them) is the path separator.
QString joinTemplatePath(const QString& folder, const QString& name);

// The full path of a template in the component's template folder.
QString templatePath(const QString& name);

} // namespace tavorin
