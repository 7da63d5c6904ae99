#include "reportengine/Report.h"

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
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringMatcher>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace tavorin::reportengine {

namespace {

QString g_odbcDriver = QStringLiteral("SQL Server");

QString typeName(ParameterFieldDefinition::Type type) {
    switch (type) {
    case ParameterFieldDefinition::Type::Number:
        return QStringLiteral("number");
    case ParameterFieldDefinition::Type::Date:
        return QStringLiteral("date");
    case ParameterFieldDefinition::Type::Text:
        break;
    }
    return QStringLiteral("text");
}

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
        const QDate date = pattern[4] == u'-' && text.size() > 10
                               ? QDateTime::fromString(text, pattern).date()
                               : QDate::fromString(text, pattern);
        if (date.isValid()) {
            return date;
        }
    }
    return std::nullopt;
}

// Width of one character of a monospaced family, as a share of its size. Measured once
// per family; without a GUI the common 0.6 of monospaced faces stands in.
double advanceRatio(const QString& family) {
    static QHash<QString, double> cache;
    const auto found = cache.constFind(family);
    if (found != cache.constEnd()) {
        return *found;
    }
    double ratio = 0.6;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont font(family);
        font.setPixelSize(1000);
        font.setStyleHint(QFont::Monospace);
        const QFontMetricsF metrics(font);
        const double wide = metrics.horizontalAdvance(QStringLiteral("MMMMMMMMMM")) / 10000.0;
        if (wide > 0.1) {
            ratio = wide;
        }
    }
    cache.insert(family, ratio);
    return ratio;
}

} // namespace

std::shared_ptr<Report> Report::open(const QString& path) {
    return std::make_shared<Report>(TemplateParser::parseFile(path),
                                    QFileInfo(path).absoluteFilePath());
}

Report::Report(std::shared_ptr<const ReportDefinition> definition, QString path)
    : m_definition(std::move(definition)), m_path(std::move(path)), m_title(m_definition->title),
      m_values(m_definition->parameters.size()) {
    for (const auto& table : m_definition->tables) {
        m_tables.push_back(std::make_unique<ReportTable>(table));
    }
}

Report::~Report() = default;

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

const ParameterFieldDefinition& Report::parameterField(int index) const {
    if (index < 0 || index >= parameterCount()) {
        fail(m_definition->line, QStringLiteral("the report has no parameter field %1 (it has %2)")
                                     .arg(index)
                                     .arg(parameterCount()));
    }
    return m_definition->parameters[index];
}

void Report::setParameterValue(int index, const QVariant& value) {
    const ParameterFieldDefinition& field = parameterField(index);
    const auto refuse = [&](const QString& shown) {
        fail(field.line, QStringLiteral("parameter field %1 \"%2\" (%3) cannot take the value %4")
                             .arg(index)
                             .arg(field.name, typeName(field.type), shown));
    };
    if (!value.isValid()) {
        refuse(QStringLiteral("Null"));
    }
    QVariant stored;
    switch (field.type) {
    case ParameterFieldDefinition::Type::Text:
        stored = ValueText(value);
        break;
    case ParameterFieldDefinition::Type::Number: {
        bool isNumber = false;
        const int type = value.typeId();
        if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
            type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Float ||
            type == QMetaType::Short) {
            stored = value.toDouble();
            isNumber = std::isfinite(stored.toDouble());
        } else if (type == QMetaType::QString) {
            if (const auto number = ParseNumber(value.toString())) {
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
             QStringLiteral("the report has no table %1 (it has %2)").arg(index).arg(tableCount()));
    }
    return m_tables[index]->definition();
}

void Report::setLogOnInfo(int table, const QString& server, const QString& database,
                          const QString& user, const QString& password) {
    const TableDefinition& definition = tableDefinition(table);
    try {
        m_tables[table]->logOn(server, database, user, password, g_odbcDriver);
    } catch (const ComponentError& error) {
        // The data layer's text never carries the password.
        fail(definition.line, QStringLiteral("logon to table \"%1\" on server \"%2\", database "
                                             "\"%3\" was refused: %4")
                                  .arg(definition.name, server, database, error.description()));
    }
    m_document.reset();
}

bool Report::isLoggedOn(int table) const {
    return table >= 0 && table < tableCount() && m_tables[table]->isLoggedOn();
}

Report& Report::openSubreport(const QString& name) {
    const auto found = m_subreports.find(name.toLower());
    if (found != m_subreports.end()) {
        return *found->second;
    }
    const auto definition = m_definition->subreport(name);
    if (!definition) {
        fail(m_definition->line, QStringLiteral("the report has no subreport \"%1\"").arg(name));
    }
    auto subreport = std::make_unique<Report>(definition, m_path);
    Report& result = *subreport;
    m_subreports.emplace(name.toLower(), std::move(subreport));
    m_document.reset();
    return result;
}

void Report::refresh() {
    m_document.reset();
    for (auto& entry : m_subreports) {
        entry.second->refresh();
    }
}

const Document& Report::layout() {
    if (m_document) {
        return *m_document;
    }
    Document document;
    document.title = m_title;
    document.subject = m_subject;
    document.landscape = m_definition->page.landscape;
    document.pageSize = m_definition->page.orientedSize();
    switch (m_definition->bodyKind) {
    case ReportDefinition::BodyKind::Lines:
        layoutLines(document);
        break;
    case ReportDefinition::BodyKind::Form:
        layoutForm(document);
        break;
    case ReportDefinition::BodyKind::None:
        document.pages.push_back(Page{});
        break;
    }
    m_document = std::move(document);
    return *m_document;
}

namespace {

// A listing line's date, "MM/dd/yyyy" as QDate reads it: every line of a long statement
// is asked, and Qt's parser for a format costs more than the rest of the layout. A text
// without both separators or without a digit holds no date; the plain form is read here,
// any other by Qt.
QDate listingDate(QStringView text) {
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (std::count(text.begin(), text.end(), u'/') < 2 ||
        std::none_of(text.begin(), text.end(), isDigit)) {
        return QDate();
    }
    const auto digit = [&text](int i) { return text[i].unicode() - u'0'; };
    bool plain = text.size() == 10 && text[2] == u'/' && text[5] == u'/';
    for (int i = 0; plain && i < 10; ++i) {
        plain = i == 2 || i == 5 || isDigit(text[i]);
    }
    if (plain) {
        const QDate date(digit(6) * 1000 + digit(7) * 100 + digit(8) * 10 + digit(9),
                         digit(0) * 10 + digit(1), digit(3) * 10 + digit(4));
        if (date.isValid()) {
            return date;
        }
    }
    return QDate::fromString(text.toString(), QStringLiteral("MM/dd/yyyy"));
}

// The outline of a lines body: by the template's entries, or every page when it has none.
// A date entry groups the pages whose lines carry a date at its column, each page named by
// its earliest and latest date; a text entry points at the first line that holds its text.
// starts holds the first line of each page and, last, the count of lines.
QVector<OutlineEntry> linesOutline(const QStringList& lines, const LinesBodyDefinition& body,
                                   const QVector<int>& starts, double top, double pitch) {
    const int pages = static_cast<int>(starts.size()) - 1;
    const auto pageOf = [&starts](int line) {
        return static_cast<int>(std::upper_bound(starts.begin(), starts.end() - 1, line) -
                                starts.begin()) -
               1;
    };
    QVector<OutlineEntry> outline;
    if (body.outline.isEmpty()) {
        for (int p = 0; p < pages; ++p) {
            outline.push_back(OutlineEntry{QStringLiteral("Page %1").arg(p + 1), p, 0.0, 0});
        }
        return outline;
    }
    // Each group keeps its place by the line it starts at; groups then follow in page order.
    struct Group {
        int line = 0;
        QVector<OutlineEntry> entries;
    };
    QVector<Group> groups;
    const auto at = [&](int line) { return top + (line - starts[pageOf(line)]) * pitch; };
    for (const LinesOutlineDefinition& entry : body.outline) {
        if (entry.dateColumn == 0) {
            const QStringMatcher text(entry.text);
            for (int i = 0; i < lines.size(); ++i) {
                if (text.indexIn(lines[i]) >= 0) {
                    groups.push_back(Group{i, {OutlineEntry{entry.title, pageOf(i), at(i), 0}}});
                    break;
                }
            }
            continue;
        }
        Group group;
        QDate first, last;
        int firstLine = -1;
        const auto close = [&](int page) {
            if (firstLine < 0) {
                return;
            }
            if (group.entries.isEmpty()) {
                group.line = firstLine;
                group.entries.push_back(OutlineEntry{entry.title, page, 0.0, 0});
            }
            const QString from = first.toString(QStringLiteral("MM/dd/yyyy"));
            const QString to = last.toString(QStringLiteral("MM/dd/yyyy"));
            group.entries.push_back(OutlineEntry{
                first == last ? QStringLiteral("Page %1: %2").arg(page + 1).arg(from)
                              : QStringLiteral("Page %1: %2 - %3").arg(page + 1).arg(from, to),
                page, 0.0, 1});
            firstLine = -1;
        };
        for (int i = 0; i < lines.size(); ++i) {
            if (i == starts[pageOf(i)]) {
                close(pageOf(i) - 1);
            }
            const QDate date = listingDate(QStringView(lines[i]).mid(entry.dateColumn - 1, 10));
            if (!date.isValid()) {
                continue;
            }
            if (firstLine < 0) {
                firstLine = i;
                first = last = date;
            }
            first = std::min(first, date);
            last = std::max(last, date);
        }
        close(pageOf(static_cast<int>(lines.size()) - 1));
        if (!group.entries.isEmpty()) {
            groups.push_back(std::move(group));
        }
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.line < b.line; });
    for (const Group& group : groups) {
        outline += group.entries;
    }
    return outline;
}

} // namespace

void Report::layoutLines(Document& document) {
    const LinesBodyDefinition& body = m_definition->lines;
    const int tableIndex = m_definition->tableIndex(body.table);
    const TableDefinition& table = m_definition->tables[tableIndex];
    if (!m_tables[tableIndex]->isLoggedOn()) {
        fail(table.line,
             QStringLiteral("table \"%1\" is read before it is logged on").arg(table.name));
    }
    QVariantList arguments;
    for (const TableArgument& argument : table.arguments) {
        if (argument.parameter.isEmpty()) {
            arguments.push_back(argument.literal);
            continue;
        }
        const int index = m_definition->parameterIndex(argument.parameter);
        const QVariant value = parameterValue(index);
        if (!value.isValid()) {
            fail(argument.line, QStringLiteral("parameter \"%1\" has no value for table \"%2\"")
                                    .arg(argument.parameter, table.name));
        }
        arguments.push_back(value);
    }
    ReportTable::Rows rows = m_tables[tableIndex]->read(arguments);
    const int column = rows.column(body.column);
    if (column < 0) {
        fail(body.line,
             QStringLiteral("table \"%1\" has no column \"%2\"").arg(table.name, body.column));
    }
    if (!body.orderBy.isEmpty()) {
        const int order = rows.column(body.orderBy);
        if (order < 0) {
            fail(body.line, QStringLiteral("table \"%1\" has no column \"%2\" to order by")
                                .arg(table.name, body.orderBy));
        }
        // The procedure normally returns the rows in order already; sort only when not.
        QVector<double> keys;
        keys.reserve(rows.rows.size());
        bool ordered = true;
        for (const QVariantList& row : rows.rows) {
            const QVariant& value = row[order];
            bool isNumber = false;
            double key = value.toDouble(&isNumber);
            if (!isNumber) {
                key = ParseNumber(ValueText(value)).value_or(0);
            }
            ordered = ordered && (keys.isEmpty() || keys.last() <= key);
            keys.push_back(key);
        }
        if (!ordered) {
            QVector<int> index(rows.rows.size());
            std::iota(index.begin(), index.end(), 0);
            std::stable_sort(index.begin(), index.end(),
                             [&keys](int a, int b) { return keys[a] < keys[b]; });
            QVector<QVariantList> sorted;
            sorted.reserve(index.size());
            for (int i : index) {
                sorted.push_back(std::move(rows.rows[i]));
            }
            rows.rows = std::move(sorted);
        }
    }
    document.hasLines = true;
    document.linesPerPage = body.linesPerPage;
    document.lines.reserve(rows.rows.size());
    for (const QVariantList& row : rows.rows) {
        document.lines.push_back(ValueText(row[column]));
    }
    // The lines share their texts with the rows read; the rest of each row goes now.
    rows = ReportTable::Rows();

    // The largest size at which the widest line fits across and every page's lines fit
    // down, so the layout's page breaks are the printed ones.
    const PageDefinition& page = m_definition->page;
    const double across = document.pageSize.width() - page.marginLeft - page.marginRight;
    const double down = document.pageSize.height() - page.marginTop - page.marginBottom;
    const double pitch = down / body.linesPerPage;
    const auto sizeFor = [&](qsizetype first, qsizetype last) {
        if (body.fontSize > 0) {
            return body.fontSize;
        }
        // A stored line may be wider than the template says (footer texts are written as
        // they are): the font shrinks so that it, too, prints whole. Trailing blanks print
        // nothing and do not count.
        // A page fitted on its own counts only its own lines.
        qsizetype widest = body.fitPage ? 1 : body.width;
        for (qsizetype i = first; i < last; ++i) {
            const QString& line = document.lines[i];
            qsizetype length = line.size();
            while (length > widest && line.at(length - 1) == QLatin1Char(' ')) {
                --length;
            }
            widest = std::max(widest, length);
        }
        const double size = std::min(across / (widest * advanceRatio(body.fontFamily)), pitch);
        return std::floor(size * 10.0) / 10.0;
    };
    const auto fontIndex = [&document](const FontSpec& spec) {
        for (int i = 0; i < document.fonts.size(); ++i) {
            if (document.fonts[i].family == spec.family && document.fonts[i].size == spec.size) {
                return i;
            }
        }
        document.fonts.push_back(spec);
        return static_cast<int>(document.fonts.size() - 1);
    };

    // The stored pages, except that a short last page takes lines from the one before.
    const int count = document.lines.size();
    const int pages = std::max(1, (count + body.linesPerPage - 1) / body.linesPerPage);
    QVector<int> starts(pages + 1);
    for (int p = 0; p < pages; ++p) {
        starts[p] = p * body.linesPerPage;
    }
    starts[pages] = count;
    if (pages > 1 && body.keepLast > 0 && count - starts[pages - 1] < body.keepLast) {
        starts[pages - 1] = count - body.keepLast;
    }

    const int reportFont =
        body.fitPage ? -1 : fontIndex(FontSpec{body.fontFamily, sizeFor(0, count)});
    document.pages.resize(pages);
    for (int p = 0; p < pages; ++p) {
        Page& out = document.pages[p];
        const int first = starts[p];
        const int last = starts[p + 1];
        const int font = reportFont >= 0
                             ? reportFont
                             : fontIndex(FontSpec{body.fontFamily, sizeFor(first, last)});
        const double size = document.fonts[font].size;
        out.items.reserve(last - first + body.marginTexts.size());
        for (int i = first; i < last; ++i) {
            if (document.lines[i].isEmpty()) {
                continue;
            }
            PageItem item;
            item.kind = PageItem::Kind::Line;
            item.font = font;
            item.baseline = QPointF(page.marginLeft, page.marginTop + (i - first) * pitch +
                                                         pitch * 0.5 + size * 0.35);
            item.text = document.lines[i];
            out.items.push_back(std::move(item));
        }
        for (const MarginTextDefinition& margin : body.marginTexts) {
            PageItem item;
            item.kind = PageItem::Kind::Text;
            item.text = marginText(margin.text, p + 1, pages);
            item.font = fontIndex(FontSpec{body.fontFamily, margin.fontSize});
            item.rect =
                margin.top ? QRectF(page.marginLeft, 0, across, page.marginTop)
                           : QRectF(page.marginLeft, document.pageSize.height() - page.marginBottom,
                                    across, page.marginBottom);
            item.align =
                Qt::AlignVCenter | (margin.align == QLatin1String("right")    ? Qt::AlignRight
                                    : margin.align == QLatin1String("center") ? Qt::AlignHCenter
                                                                              : Qt::AlignLeft);
            out.items.push_back(std::move(item));
        }
    }
    document.outline = linesOutline(document.lines, body, starts, page.marginTop, pitch);
}

QString Report::marginText(const QString& text, int page, int pages) const {
    QString out = text;
    out.replace(QLatin1String("{Page}"), QString::number(page));
    out.replace(QLatin1String("{Pages}"), QString::number(pages));
    out.replace(QLatin1String("{Title}"), m_title);
    out.replace(QLatin1String("{Subject}"), m_subject);
    out.replace(QLatin1String("{Admission}"), m_fields.value(QStringLiteral("Admission")));
    out.replace(QLatin1String("{Patient}"), m_fields.value(QStringLiteral("Patient")));
    return out.simplified();
}

namespace {

// A date mask also shows the date that leads a longer text ("2026-12-14 (14:54:15)"), so an
// admission text and a discharge text read alike whatever form the database gave the date.
QString formatField(const QVariant& value, const QString& mask) {
    const QString text = Format(value, mask);
    if (mask != QLatin1String("mm/dd/yyyy") || text != ValueText(value) || text.size() <= 10) {
        return text;
    }
    const QString date = Format(text.left(10), mask);
    return date == text.left(10) ? text : date + text.mid(10);
}

} // namespace

QString Report::fieldText(const FormItemDefinition& item) const {
    QString text;
    if (!item.sum.isEmpty()) {
        double total = 0.0;
        for (QString name : item.sum) {
            const bool subtract = name.startsWith(QLatin1Char('-'));
            if (subtract) {
                name.remove(0, 1);
            }
            const QVariant value = parameterValue(m_definition->parameterIndex(name));
            const double amount = value.isValid() ? ToAmount(value) : 0.0;
            total += subtract ? -amount : amount;
        }
        text = item.format.isEmpty() ? ValueText(total) : Format(total, item.format);
    } else {
        const QVariant value = parameterValue(m_definition->parameterIndex(item.parameter));
        if (!value.isValid()) {
            return {};
        }
        text = item.format.isEmpty() ? ValueText(value) : formatField(value, item.format);
    }
    if (text.isEmpty()) {
        return text;
    }
    return item.prefix + text + item.suffix;
}

void Report::placeForm(Document& document, Page& page, QPointF offset) {
    const FormBodyDefinition& form = m_definition->form;
    const auto fontIndex = [&](const FormItemDefinition& item) {
        FontSpec spec{item.fontFamily.isEmpty() ? form.fontFamily : item.fontFamily,
                      item.fontSize > 0 ? item.fontSize : form.fontSize, item.bold, item.italic};
        for (int i = 0; i < document.fonts.size(); ++i) {
            const FontSpec& f = document.fonts[i];
            if (f.family == spec.family && f.size == spec.size && f.bold == spec.bold &&
                f.italic == spec.italic) {
                return i;
            }
        }
        document.fonts.push_back(spec);
        return static_cast<int>(document.fonts.size() - 1);
    };
    // A section has no place of its own: it begins where the next thing drawn is.
    QVector<qsizetype> placeless;
    for (const FormItemDefinition& item : form.items) {
        if (item.kind != FormItemDefinition::Kind::Section) {
            const double top =
                offset.y() +
                (item.kind == FormItemDefinition::Kind::Rule ? std::min(item.y, item.y2) : item.y);
            for (const qsizetype entry : placeless) {
                document.outline[entry].y = top;
            }
            placeless.clear();
        }
        PageItem out;
        switch (item.kind) {
        case FormItemDefinition::Kind::Section:
            placeless.push_back(document.outline.size());
            document.outline.push_back(OutlineEntry{
                item.text, static_cast<int>(document.pages.size() - 1), offset.y(), 1});
            continue;
        case FormItemDefinition::Kind::Embed: {
            Report& sub = openSubreport(item.subreport);
            if (sub.definition().bodyKind != ReportDefinition::BodyKind::Form) {
                fail(item.line, QStringLiteral("only a form subreport can be embedded: \"%1\"")
                                    .arg(item.subreport));
            }
            // The slip is named in the outline as the clerk knows it, by its title.
            document.outline.push_back(
                OutlineEntry{sub.reportTitle().isEmpty() ? sub.name() : sub.reportTitle(),
                             static_cast<int>(document.pages.size() - 1), offset.y() + item.y, 1});
            sub.placeForm(document, page, offset + QPointF(item.x, item.y));
            continue;
        }
        case FormItemDefinition::Kind::Rule:
            out.kind = PageItem::Kind::Rule;
            out.rule = QLineF(QPointF(item.x, item.y) + offset, QPointF(item.x2, item.y2) + offset);
            out.lineWidth = item.lineWidth;
            break;
        case FormItemDefinition::Kind::Box:
            out.kind = PageItem::Kind::Box;
            out.rect = QRectF(QPointF(item.x, item.y) + offset, QSizeF(item.width, item.height));
            out.lineWidth = item.lineWidth;
            out.fill = item.fill;
            break;
        case FormItemDefinition::Kind::Text:
        case FormItemDefinition::Kind::Field: {
            out.kind = PageItem::Kind::Text;
            out.text = item.kind == FormItemDefinition::Kind::Text ? item.text : fieldText(item);
            if (out.text.isEmpty()) {
                continue;
            }
            out.font = fontIndex(item);
            const double size = document.fonts[out.font].size;
            // A frame without a size grows to the right, one line high.
            const double width =
                item.width > 0 ? item.width : document.pageSize.width() - item.x - offset.x();
            const double line = size * 1.4;
            const double height = item.height > 0 ? item.height : line;
            out.rect = QRectF(QPointF(item.x, item.y) + offset, QSizeF(width, height));
            // Only a frame higher than one line wraps; a one-line frame keeps its text on
            // its line, so a long value never writes over the line below.
            int align = Qt::AlignVCenter | (height > line * 1.5 ? Qt::TextWordWrap : 0);
            if (item.align == QLatin1String("right")) {
                align |= Qt::AlignRight;
            } else if (item.align == QLatin1String("center")) {
                align |= Qt::AlignHCenter;
            } else {
                align |= Qt::AlignLeft;
            }
            out.align = align;
            break;
        }
        }
        page.items.push_back(std::move(out));
    }
}

void Report::layoutForm(Document& document) {
    document.pages.push_back(Page{});
    document.outline.push_back(OutlineEntry{!m_title.isEmpty()               ? m_title
                                            : !m_definition->title.isEmpty() ? m_definition->title
                                                                             : m_definition->name,
                                            0, 0.0, 0});
    placeForm(document, document.pages.last(), QPointF(0, 0));
}

QStringList Report::lines() {
    const Document& document = layout();
    if (!document.hasLines) {
        fail(m_definition->line, QStringLiteral("the report has no lines body to export as text"));
    }
    return document.lines;
}

void Report::exportPdf(const QString& path) {
    PageRenderer::writePdf(layout(), path);
}

void Report::exportText(const QString& path) {
    const QStringList rows = lines();
    const int perPage = layout().linesPerPage;
    OutputFile out(path);
    QByteArray bytes;
    for (int i = 0; i < rows.size(); ++i) {
        bytes += rows[i].toUtf8();
        bytes += '\n';
        if ((i + 1) % perPage == 0 || i + 1 == rows.size()) {
            bytes += '\f';
        }
    }
    if (!out.open() || !out.writeWhole(bytes)) {
        throw ComponentError::reportEngine(
            QStringLiteral("Cannot write the text export %1: %2").arg(path, out.errorString()));
    }
}

PrintedJob Report::printOut(const PrintSettings& settings) {
    return PageRenderer::print(layout(), jobName(), settings);
}

void Report::setOdbcDriver(const QString& driver) {
    g_odbcDriver = driver;
}

QString Report::odbcDriver() {
    return g_odbcDriver;
}

} // namespace tavorin::reportengine
