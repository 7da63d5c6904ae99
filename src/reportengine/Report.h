#pragma once

#include "reportengine/Document.h"
#include "reportengine/PrintSettings.h"
#include "reportengine/ReportDefinition.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tavorin {
class Connection;
}

namespace tavorin {

class ReportTable;

// One copy of a report that left the engine: a job the printer took, or a file written
// whole.
struct Delivery {
    enum class Kind { Print, Pdf, Text };
    Kind kind = Kind::Print;
    QString destination; // the queue, or the file's path
    QString job;         // the scheduler's job ("QUEUE-ID"); empty where it gave none
    int pages = 0;       // pages of one copy
    int copies = 1;
};

// One opened report template with the values of one run: its parameter values, its
// tables' logons and its subreports. Errors are ComponentErrors numbered ReportEngine
// whose text names the template and the line of the element at fault.
class Report {
public:
    // Opens a template file; the file itself is not kept open.
    static std::shared_ptr<Report> open(const QString& path);
    explicit Report(std::shared_ptr<const ReportDefinition> definition, QString path = {});
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    const ReportDefinition& definition() const { return *m_definition; }
    QString path() const { return m_path; }
    QString name() const { return m_definition->name; }

    // The report's title text (shown in the viewer and given to the printer as the job
    // name); the template's title until it is set.
    QString reportTitle() const { return m_title; }
    void setReportTitle(const QString& title);
    // The PDF's subject; empty until it is set.
    QString reportSubject() const { return m_subject; }
    void setReportSubject(const QString& subject);
    // A value the template's margin texts show ({Admission}, {Patient}, {Statement},
    // {Issued}, {Reprint}).
    void setField(const QString& name, const QString& value);
    QString field(const QString& name) const { return m_fields.value(name); }

    // Told of every copy once it is out (printOut, exportPdf, exportText, and the viewer's
    // own prints through delivered); an error it raises is the caller's, after the copy
    // went. None is told by default.
    using DeliveryObserver = std::function<void(const Delivery&)>;
    void setDeliveryObserver(DeliveryObserver observer) {
        m_deliveryObserver = std::move(observer);
    }
    void delivered(const Delivery& delivery) const;
    // What a signed PDF of the report says it is, in its signature (the title when empty).
    void setSignedAs(const QString& text) { m_signedAs = text; }
    // The pages of the report as a text printer and the text export break them: its
    // stored pages of lines-per-page rows.
    int storedPages();
    // The file name (without extension) an export proposes; empty leaves it to the viewer.
    QString exportName() const { return m_exportName; }
    void setExportName(const QString& name) { m_exportName = name; }
    // What a print job of this report is called: its title, else its name.
    QString jobName() const { return m_title.isEmpty() ? name() : m_title; }
    // Whether printing shows a progress window; off for every unattended print.
    bool displayProgressDialog() const { return m_displayProgressDialog; }
    void setDisplayProgressDialog(bool display) { m_displayProgressDialog = display; }

    int parameterCount() const;
    const ParameterFieldDefinition& parameterField(int index) const;
    // A value the field's type cannot take is refused with an error naming the field.
    void setParameterValue(int index, const QVariant& value);
    bool hasParameterValue(int index) const;
    // The value given, else the field's default, else a null value.
    QVariant parameterValue(int index) const;

    int tableCount() const;
    const TableDefinition& tableDefinition(int index) const;
    // Connects with these values at once, so a refused logon fails here.
    void setLogOnInfo(int table, const QString& server, const QString& database,
                      const QString& user, const QString& password);
    // The same logon, through a connection that is open with these values already.
    void shareLogOn(int table, Connection& connection, const QString& server,
                    const QString& database, const QString& user, const QString& password);
    bool isLoggedOn(int table) const;

    // The subreport of that name; its values stay with this report.
    Report& openSubreport(const QString& name);

    // The rows the lines body must read from the line store (sp_billing_soa_get_lines):
    // what the build stored. Another count is a database error naming the procedure, so
    // that a hospital's procedure that gives back less, or more, never makes a statement
    // that looks whole. Not checked when it is not set, or the body reads another table.
    void expectStoredLines(qsizetype count, const QString& userId);

    // Reads the tables (first use only) and lays the report out into pages.
    const Document& layout();
    // The lines of a lines body and the page breaks alone, with no page placed: what a text
    // export needs, and no font is measured for it (measuring loads the font database). A
    // later layout() places the pages from these lines without reading again. A form
    // body is laid out whole.
    const Document& lineLayout();
    // Forgets what was read and laid out, so the next layout reads again.
    void refresh();

    QStringList lines(); // the rows of a lines body, in print order
    void exportPdf(const QString& path);
    // The rows of a lines body as stored, one per line, each stored page of
    // lines-per-page rows ended by a form feed, so the file can go to a text printer raw.
    void exportText(const QString& path);
    // The whole report, once, on the printer of the settings (the CUPS default when they
    // name none), without a dialog.
    PrintedJob printOut(const PrintSettings& settings = {});

    // The ODBC driver named in the connection text of this report's table logons.
    void setOdbcDriver(const QString& driver) { m_odbcDriver = driver; }
    QString odbcDriver() const { return m_odbcDriver; }

    [[noreturn]] void fail(int line, const QString& problem) const;

private:
    // A lines body reads its table; both bodies show the report's margin texts.
    friend class LinesLayout;
    friend class FormLayout;

    // The margin texts whose fields have values, on page (from 0) of pages.
    void placeMarginTexts(Page& out, const QVector<MarginTextDefinition>& texts,
                          const QString& fontFamily, Document& document, int page, int pages) const;
    QString marginText(const QString& text, int page, int pages) const;

    std::shared_ptr<const ReportDefinition> m_definition;
    QString m_path;
    QString m_title;
    QString m_odbcDriver = QStringLiteral("SQL Server");
    QString m_subject;
    QString m_exportName;
    QHash<QString, QString> m_fields;
    DeliveryObserver m_deliveryObserver;
    QString m_signedAs;
    std::optional<qsizetype> m_storedLines;
    QString m_storedLinesUser;
    bool m_displayProgressDialog = true;
    QVector<std::optional<QVariant>> m_values;
    std::vector<std::unique_ptr<ReportTable>> m_tables;
    std::map<QString, std::unique_ptr<Report>> m_subreports;
    std::optional<Document> m_document;
    bool m_placed = false; // whether m_document's pages are placed, or its lines alone read
};

} // namespace tavorin
