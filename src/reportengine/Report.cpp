/*
 * Keeps an opened report template with the title, fields, parameter values and logons set on it,
 * and turns them into a Document when one is needed. The Document is cached in m_document, and
 * whatever changes its input drops it. Building has two stages: lineLayout() reads the content,
 * which is enough for text and page counts, and layout() also places lines on pages for PDF and
 * printing. Exports and printing start from these and report to the delivery observer once the
 * work has succeeded.
 */
#include "reportengine/Report.h"

#include "reportengine/FormLayout.h"
#include "reportengine/LinesLayout.h"
#include "reportengine/PageRenderer.h"
#include "reportengine/ReportTable.h"
#include "reportengine/TemplateParser.h"
#include "values/ComponentError.h"
#include "values/OutputFile.h"
#include "values/Values.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Gives the word for the refusal message in setParameterValue(). Text leaves the switch and shares
// the final return, so every path returns a value.
QString typeName(ParameterFieldDefinition::Type type) {
    switch (type) {
    case ParameterFieldDefinition::Type::Number:
        return u"number"_s;
    case ParameterFieldDefinition::Type::Date:
        return u"date"_s;
    case ParameterFieldDefinition::Type::Text:
        break;
    }
    return u"text"_s;
}

// Takes dates as they are, drops the time of a date-time, and tries anything else as text, in the
// order of the patterns. "03/05/2024" fails the first pattern and is read by the second as 5
// March.
std::optional<QDate> readDate(const QVariant& value) {
    if (value.typeId() == QMetaType::QDate) {
        return value.toDate();
    }
    if (value.typeId() == QMetaType::QDateTime) {
        return value.toDateTime().date();
    }
    const QString text = value.toString().trimmed();
    for (QStringView pattern :
         {QStringView(u"yyyy-MM-dd"), QStringView(u"MM/dd/yyyy"), DateTimeMask}) {
        // Text longer than the 10 characters of a plain date is read as a date with a time, but
        // only for patterns that begin with the year, which have their first dash at index 4.
        const QDate date = pattern[4] == u'-' && text.size() > 10
                               ? QDateTime::fromString(text, pattern).date()
                               : QDate::fromString(text, pattern);
        if (date.isValid()) {
            return date;
        }
    }
    return std::nullopt;
}

// Appends the text's UTF-8: a plain ASCII line, as nearly every statement line is, is copied
// without a converted copy of its own.
void appendUtf8(QByteArray& out, const QString& text) {
    const qsizetype at = out.size();
    // Makes room for one byte per character, which is right as long as the text is ASCII.
    out.resize(at + text.size());
    char* next = out.data() + at;
    for (const QChar c : text) {
        // From 0x80 on a character takes several bytes in UTF-8. The bytes written so far are cut
        // off again and the whole text is converted instead.
        if (c.unicode() >= 0x80) {
            out.resize(at);
            out += text.toUtf8();
            return;
        }
        *next++ = char(c.unicode());
    }
}

} // namespace

std::shared_ptr<Report> Report::open(const QString& path) {
    // The absolute path is kept, so a later change of the working directory does not alter which
    // file it means.
    return std::make_shared<Report>(TemplateParser::parseFile(path),
                                    QFileInfo(path).absoluteFilePath());
}

// The title and the size of m_values are read from m_definition, so that member has to be
// initialised before them. Tables are created in the definition's order, which lets one index
// serve both lists.
Report::Report(std::shared_ptr<const ReportDefinition> definition, QString path)
    : m_definition(std::move(definition)), m_path(std::move(path)), m_title(m_definition->title),
      m_values(m_definition->parameters.size()) {
    for (const auto& table : m_definition->tables) {
        m_tables.push_back(std::make_unique<ReportTable>(table));
    }
}

Report::~Report() = default;

// Reports a problem at a place in the template. Callers go straight on to use the index or pointer
// they have just refused, so this must not return.
void Report::fail(int line, const QString& problem) const {
    TemplateParser::fail(m_definition->fileName, line, problem);
}

void Report::setReportTitle(const QString& title) {
    m_title = title;
    m_document.reset();
}

void Report::setField(const QString& name, const QString& value) {
    m_fields.insert(name, value);
    m_document.reset();
}

void Report::setReportSubject(const QString& subject) {
    m_subject = subject;
    m_document.reset();
}

int Report::parameterCount() const {
    return m_definition->parameters.size();
}

// Indexes start at 0: with two parameters, 0 and 1 are accepted and 2 is refused.
const ParameterFieldDefinition& Report::parameterField(int index) const {
    if (index < 0 || index >= parameterCount()) {
        fail(
            m_definition->line,
            u"the report has no parameter field %1 (it has %2)"_s.arg(index).arg(parameterCount()));
    }
    return m_definition->parameters[index];
}

// Converts the value to the field's type before storing it. A refusal throws before m_values is
// touched, so the earlier value and the cached layout remain.
void Report::setParameterValue(int index, const QVariant& value) {
    const ParameterFieldDefinition& field = parameterField(index);
    const auto refuse = [&](const QString& shown) {
        fail(field.line,
             u"parameter field %1 \"%2\" (%3) cannot take the value %4"_s.arg(index).arg(
                 field.name, typeName(field.type), shown));
    };
    if (!value.isValid()) {
        refuse(u"Null"_s);
    }
    QVariant stored;
    switch (field.type) {
    case ParameterFieldDefinition::Type::Text:
        stored = textOfValue(value);
        break;
    case ParameterFieldDefinition::Type::Number: {
        bool isNumber = false;
        const int type = value.typeId();
        // Only these numeric types and strings are accepted; a bool, for one, is refused although
        // QVariant could convert it.
        if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
            type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Float ||
            type == QMetaType::Short) {
            stored = value.toDouble();
            // Infinities and NaN are refused even though they arrive as doubles.
            isNumber = std::isfinite(stored.toDouble());
        } else if (type == QMetaType::QString) {
            if (const auto number = parseNumber(value.toString())) {
                stored = *number;
                isNumber = true;
            }
        }
        if (!isNumber) {
            refuse(QLatin1Char('"') + value.toString() + QLatin1Char('"'));
        }
        break;
    }
    case ParameterFieldDefinition::Type::Date: {
        const auto date = readDate(value);
        if (!date) {
            refuse(QLatin1Char('"') + value.toString() + QLatin1Char('"'));
        }
        stored = *date;
        break;
    }
    }
    m_values[index] = stored;
    m_document.reset();
}

bool Report::hasParameterValue(int index) const {
    return index >= 0 && index < m_values.size() && m_values[index].has_value();
}

// The value that was set wins over the template's default, and without either the result is an
// invalid QVariant. A bad index passes the first test as false and is then refused by
// parameterField().
QVariant Report::parameterValue(int index) const {
    if (hasParameterValue(index)) {
        return *m_values[index];
    }
    const ParameterFieldDefinition& field = parameterField(index);
    if (field.hasDefault) {
        return field.defaultValue;
    }
    return {};
}

int Report::tableCount() const {
    return static_cast<int>(m_tables.size());
}

const TableDefinition& Report::tableDefinition(int index) const {
    if (index < 0 || index >= tableCount()) {
        fail(m_definition->line,
             u"the report has no table %1 (it has %2)"_s.arg(index).arg(tableCount()));
    }
    return m_tables[index]->definition();
}

void Report::setLogOnInfo(int table, const QString& server, const QString& database,
                          const QString& user, const QString& password) {
    // Also checks the index, so it must come before m_tables is used.
    const TableDefinition& definition = tableDefinition(table);
    // A refused logon is raised again with the template's position and the table, server and
    // database names. The layout is then not dropped, as the reset below is skipped.
    try {
        m_tables[table]->logOn(server, database, user, password, m_odbcDriver);
    } catch (const ComponentError& error) {
        // The data layer's text never carries the password.
        fail(definition.line, u"logon to table \"%1\" on server \"%2\", database "
                              u"\"%3\" was refused: %4"_s.arg(definition.name, server, database,
                                                              error.description()));
    }
    m_document.reset();
}

void Report::shareLogOn(int table, Connection& connection, const QString& server,
                        const QString& database, const QString& user, const QString& password) {
    // Called only for its index check; the returned definition is not needed.
    tableDefinition(table);
    m_tables[table]->shareConnection(connection, server, database, user, password, m_odbcDriver);
    m_document.reset();
}

bool Report::isLoggedOn(int table) const {
    return table >= 0 && table < tableCount() && m_tables[table]->isLoggedOn();
}

Report& Report::openSubreport(const QString& name) {
    // Names are compared in lower case. A second call returns the same object, with the values and
    // logons already set on it.
    const auto found = m_subreports.find(name.toLower());
    if (found != m_subreports.end()) {
        return *found->second;
    }
    const auto definition = m_definition->subreport(name);
    if (!definition) {
        fail(m_definition->line, u"the report has no subreport \"%1\""_s.arg(name));
    }
    auto subreport = std::make_unique<Report>(definition, m_path);
    // Stays valid after the move below, because moving the unique_ptr hands over ownership without
    // moving the report.
    Report& result = *subreport;
    m_subreports.emplace(name.toLower(), std::move(subreport));
    m_document.reset();
    return result;
}

// Drops only the layouts, here and in each opened subreport; parameter values and logons stay, so
// the next use reads the data again with the same settings.
void Report::refresh() {
    m_document.reset();
    for (auto& entry : m_subreports) {
        entry.second->refresh();
    }
}

void Report::expectStoredLines(qsizetype count, const QString& userId) {
    m_storedLines = count;
    m_storedLinesUser = userId;
    m_document.reset();
}

const Document& Report::layout() {
    // Must come first: it fills m_document and, when it builds a new one, also sets m_placed for
    // it.
    lineLayout();
    if (!m_placed) {
        LinesLayout(*this, *m_document).place();
        m_placed = true;
    }
    return *m_document;
}

const Document& Report::lineLayout() {
    if (m_document) {
        return *m_document;
    }
    // Built in a local and moved into the cache only when complete, so a failure on the way leaves
    // the cache empty and the next call starts afresh.
    Document document;
    document.title = m_title;
    document.subject = m_subject;
    document.landscape = m_definition->page.landscape;
    document.pageSize = m_definition->page.orientedSize();
    switch (m_definition->bodyKind) {
    case ReportDefinition::BodyKind::Lines:
        LinesLayout(*this, document).readLines();
        m_placed = false;
        break;
    case ReportDefinition::BodyKind::Form:
        FormLayout(*this, document).layOut();
        // A form is laid out completely in one go, so layout() has nothing left to place; a lines
        // body still needs place().
        m_placed = true;
        break;
    case ReportDefinition::BodyKind::None:
        // Its one blank page would be printed, exported and kept as if it were a statement.
        fail(m_definition->line, u"the report has no body to show: it needs a <lines> or a <form> "
                                 u"element"_s);
    }
    m_document = std::move(document);
    return *m_document;
}

void Report::placeMarginTexts(Page& out, const QVector<MarginTextDefinition>& texts,
                              const QString& fontFamily, Document& document, int page,
                              int pages) const {
    const PageDefinition& sheet = m_definition->page;
    const double across = document.pageSize.width() - sheet.marginLeft - sheet.marginRight;
    for (const MarginTextDefinition& margin : texts) {
        // A margin text can depend on a field: it is left out while that field is unset or empty.
        if (!margin.when.isEmpty() && m_fields.value(margin.when).isEmpty()) {
            continue;
        }
        PageItem item;
        item.kind = PageItem::Kind::Text;
        item.text = marginText(margin.text, page + 1, pages);
        item.font = document.fontIndex(FontSpec{fontFamily, margin.fontSize});
        // The text gets the whole margin band, at the top or bottom edge, and is centred in its
        // height. On a page 600 wide with side margins of 40 the band is 520 wide.
        item.rect = margin.top
                        ? QRectF(sheet.marginLeft, 0, across, sheet.marginTop)
                        : QRectF(sheet.marginLeft, document.pageSize.height() - sheet.marginBottom,
                                 across, sheet.marginBottom);
        item.align =
            Qt::AlignVCenter | (margin.align == QLatin1String("right")    ? Qt::AlignRight
                                : margin.align == QLatin1String("center") ? Qt::AlignHCenter
                                                                          : Qt::AlignLeft);
        out.items.push_back(std::move(item));
    }
}

QString Report::marginText(const QString& text, int page, int pages) const {
    QString out = text;
    out.replace(QLatin1String("{Page}"), QString::number(page));
    out.replace(QLatin1String("{Pages}"), QString::number(pages));
    out.replace(QLatin1String("{Title}"), m_title);
    out.replace(QLatin1String("{Subject}"), m_subject);
    // An unset field is replaced by nothing, and simplified() then removes the gap: "Page 2
    // {Reprint}" becomes "Page 2".
    for (const char* field : {"Admission", "Patient", "Statement", "Issued", "Reprint"}) {
        out.replace(QLatin1Char('{') + QLatin1String(field) + QLatin1Char('}'),
                    m_fields.value(QLatin1String(field)));
    }
    return out.simplified();
}

QStringList Report::lines() {
    // Stops at the first stage, since text needs no positions on the page.
    const Document& document = lineLayout();
    if (!document.hasLines) {
        fail(m_definition->line, u"the report has no lines body to export as text"_s);
    }
    return document.lines;
}

void Report::delivered(const Delivery& delivery) const {
    if (m_deliveryObserver) {
        m_deliveryObserver(delivery);
    }
}

int Report::storedPages() {
    const Document& document = lineLayout();
    if (!document.hasLines) {
        return static_cast<int>(document.pages.size());
    }
    // Rounds up: 130 lines at 60 to a page give (130 + 59) / 60 = 3. The lower limit of 1 prevents
    // a division by zero.
    const int perPage = std::max(1, document.linesPerPage);
    return static_cast<int>((document.lines.size() + perPage - 1) / perPage);
}

void Report::exportPdf(const QString& path) {
    // A failure throws here, so the observer hears only of files that were written. The second
    // layout() call below returns the cached document.
    PageRenderer::writePdf(layout(), path, m_signedAs);
    delivered({Delivery::Kind::Pdf, path, QString(), static_cast<int>(layout().pages.size()), 1});
}

void Report::exportText(const QString& path) {
    // Fetched before the file is opened, so a report without a lines body is refused without
    // starting an output file.
    const QStringList rows = lines();
    const int perPage = std::max(1, lineLayout().linesPerPage);
    OutputFile out(path);
    auto failed = [&] {
        throw ComponentError::reportEngine(
            u"Cannot write the text export %1: %2"_s.arg(path, out.errorString()));
    };
    if (!out.open()) {
        failed();
    }
    // Page by page: a long statement is never held a second time as one whole file. The
    // last kilobyte written is what the finished file must end with.
    QByteArray page;
    QByteArray ending;
    for (qsizetype first = 0; first < rows.size(); first += perPage) {
        page.resize(0); // its room stays for the next page
        const qsizetype last = std::min<qsizetype>(first + perPage, rows.size());
        for (qsizetype i = first; i < last; ++i) {
            appendUtf8(page, rows[i]);
            page += '\n';
        }
        // The last page gets its form feed too, so their number equals storedPages(), which uses
        // the same page length.
        page += '\f';
        if (out.device()->write(page) != page.size()) {
            failed();
        }
        // A page shorter than 1024 bytes is joined to the tail kept so far: 700 bytes followed by
        // 600 leave the last 1024 of those 1300.
        ending = page.size() >= 1024 ? page.right(1024) : (ending + page).right(1024);
    }
    if (!out.finish(ending)) {
        failed();
    }
    delivered({Delivery::Kind::Text, path, QString(), storedPages(), 1});
}

PrintedJob Report::printOut(const PrintSettings& settings) {
    const PrintedJob job = PageRenderer::print(layout(), jobName(), settings);
    // Job 17 on queue "office" is reported as "office-17", and an id of 0 as an empty text. Plain
    // text counts pages by stored lines, because the placed pages are not what such a printer
    // receives.
    delivered({Delivery::Kind::Print, job.queue,
               job.id > 0 ? u"%1-%2"_s.arg(job.queue).arg(job.id) : QString(),
               job.mode == PrintSettings::Mode::Text ? storedPages()
                                                     : static_cast<int>(layout().pages.size()),
               1});
    return job;
}

} // namespace tavorin
