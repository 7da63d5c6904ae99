#include "reportengine/LinesLayout.h"

#include "data/WriteRefused.h"
#include "reportengine/PaintPart.h"
#include "reportengine/Report.h"
#include "values/ComponentError.h"
#include "values/Values.h"

#include <QCoreApplication>
#include <QDate>
#include <QHash>
#include <QStringMatcher>
#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Width of one character of a monospaced family, as a share of its size. Measured once
// per family, by the paint part (a layout that places pages is about to paint them);
// without a GUI the common 0.6 of monospaced faces stands in.
double advanceRatio(const QString& family) {
    static QHash<QString, double> cache;
    const auto found = cache.constFind(family);
    if (found != cache.constEnd()) {
        return *found;
    }
    const double measured = paintPart().advanceRatio(family);
    const double ratio = measured > 0.0 ? measured : 0.6;
    cache.insert(family, ratio);
    return ratio;
}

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
    return QDate::fromString(text.toString(), u"MM/dd/yyyy"_s);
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
            outline.push_back(OutlineEntry{u"Page %1"_s.arg(p + 1), p, 0.0, 0});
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
            const QString from = first.toString(u"MM/dd/yyyy"_s);
            const QString to = last.toString(u"MM/dd/yyyy"_s);
            group.entries.push_back(
                OutlineEntry{first == last ? u"Page %1: %2"_s.arg(page + 1).arg(from)
                                           : u"Page %1: %2 - %3"_s.arg(page + 1).arg(from, to),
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

LinesLayout::LinesLayout(Report& report, Document& document)
    : m_report(report), m_document(document), m_definition(report.definition()),
      m_body(m_definition.lines), m_page(m_definition.page),
      m_tableIndex(m_definition.tableIndex(m_body.table)),
      m_table(m_definition.tables[m_tableIndex]),
      m_across(document.pageSize.width() - m_page.marginLeft - m_page.marginRight),
      m_pitch((document.pageSize.height() - m_page.marginTop - m_page.marginBottom) /
              m_body.linesPerPage) {}

void LinesLayout::readLines() {
    ReportTable::Rows rows = readRows();
    const int column = rows.column(m_body.column);
    if (column < 0) {
        m_report.fail(m_body.line,
                      u"table \"%1\" has no column \"%2\""_s.arg(m_table.name, m_body.column));
    }
    checkStoredLines(rows);
    const QVector<qsizetype> order = printingOrder(rows);
    m_document.hasLines = true;
    m_document.linesPerPage = m_body.linesPerPage;
    const qsizetype count = rows.rowCount();
    m_document.lines.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        m_document.lines.push_back(textOfValue(rows.at(order.isEmpty() ? i : order[i], column)));
    }
    // The lines share their texts with the values read (a line repeated is held once); the
    // other columns go now.
    rows = ReportTable::Rows();
}

void LinesLayout::place() {
    const QVector<int> starts = pageStarts();
    const int pages = static_cast<int>(starts.size()) - 1;
    // The pages that share one type: every page, each part, or each page on its own. The
    // size of a group is measured once, on all of its lines.
    QVector<int> groupStarts{0};
    if (m_body.fit == LinesBodyDefinition::Fit::Page) {
        for (int p = 1; p < pages; ++p) {
            groupStarts << p;
        }
    } else if (m_body.fit == LinesBodyDefinition::Fit::Part) {
        groupStarts = partStarts(starts);
    }
    groupStarts << pages;
    m_document.pages.resize(pages);
    for (int g = 0; g + 1 < groupStarts.size(); ++g) {
        const int font = m_document.fontIndex(FontSpec{
            m_body.fontFamily, fontSizeFor(starts[groupStarts[g]], starts[groupStarts[g + 1]])});
        for (int p = groupStarts[g]; p < groupStarts[g + 1]; ++p) {
            fontOfPage(p, font);
        }
    }
    for (int p = 0; p < pages; ++p) {
        Page& out = m_document.pages[p];
        const int first = starts[p];
        const int last = starts[p + 1];
        const int font = m_pageFonts[p];
        out.items.reserve(last - first + m_body.marginTexts.size());
        placeLines(out, first, last, font);
        placeMarginTexts(out, p, pages);
    }
    m_document.outline = linesOutline(m_document.lines, m_body, starts, m_page.marginTop, m_pitch);
}

void LinesLayout::checkStoredLines(const ReportTable::Rows& rows) const {
    if (!m_report.m_storedLines ||
        m_table.procedure.compare(QLatin1String("sp_billing_soa_get_lines"), Qt::CaseInsensitive) !=
            0 ||
        rows.rowCount() == *m_report.m_storedLines) {
        return;
    }
    const QString procedure =
        (m_table.database.isEmpty() ? QString() : m_table.database + u".."_s) + m_table.procedure;
    throw ComponentError(ComponentError::Database,
                         u"%1 gave back %2 lines of user \"%3\" where the statement stored %4: the "
                         u"billing database's procedure does not return the lines it keeps, and "
                         u"report %5 is not made from them"_s.arg(procedure)
                             .arg(rows.rowCount())
                             .arg(m_report.m_storedLinesUser)
                             .arg(*m_report.m_storedLines)
                             .arg(m_definition.fileName));
}

QVariantList LinesLayout::tableArguments() const {
    QVariantList arguments;
    for (const TableArgument& argument : m_table.arguments) {
        if (argument.parameter.isEmpty()) {
            arguments.push_back(argument.literal);
            continue;
        }
        const int index = m_definition.parameterIndex(argument.parameter);
        const QVariant value = m_report.parameterValue(index);
        if (!value.isValid()) {
            m_report.fail(argument.line, u"parameter \"%1\" has no value for table \"%2\""_s.arg(
                                             argument.parameter, m_table.name));
        }
        arguments.push_back(value);
    }
    return arguments;
}

ReportTable::Rows LinesLayout::readRows() {
    ReportTable& table = *m_report.m_tables[m_tableIndex];
    if (!table.isLoggedOn()) {
        m_report.fail(m_table.line,
                      u"table \"%1\" is read before it is logged on"_s.arg(m_table.name));
    }
    try {
        return table.read(tableArguments());
    } catch (const WriteRefused& refused) {
        QString problem = u"table \"%1\" calls %2, which changes the database: "
                          u"reports may only read"_s.arg(m_table.name, refused.procedure());
        if (!refused.reason().isEmpty()) {
            problem += u" (%1)"_s.arg(refused.reason());
        }
        m_report.fail(m_table.line, problem);
    }
}

QVector<qsizetype> LinesLayout::printingOrder(const ReportTable::Rows& rows) const {
    if (m_body.orderBy.isEmpty()) {
        return {};
    }
    const int order = rows.column(m_body.orderBy);
    if (order < 0) {
        m_report.fail(m_body.line, u"table \"%1\" has no column \"%2\" to order by"_s.arg(
                                       m_table.name, m_body.orderBy));
    }
    // The procedure normally returns the rows in order already; sort only when not.
    const qsizetype count = rows.rowCount();
    QVector<double> keys;
    keys.reserve(count);
    bool ordered = true;
    for (qsizetype i = 0; i < count; ++i) {
        const QVariant& value = rows.at(i, order);
        bool isNumber = false;
        double key = value.toDouble(&isNumber);
        if (!isNumber) {
            key = parseNumber(textOfValue(value)).value_or(0);
        }
        ordered = ordered && (keys.isEmpty() || keys.last() <= key);
        keys.push_back(key);
    }
    if (ordered) {
        return {};
    }
    QVector<qsizetype> index(count);
    std::iota(index.begin(), index.end(), 0);
    std::stable_sort(index.begin(), index.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    return index;
}

// The largest size at which the widest line fits across and every page's lines fit down,
// so the layout's page breaks are the printed ones.
double LinesLayout::fontSizeFor(qsizetype first, qsizetype last) const {
    if (m_body.fontSize > 0) {
        return m_body.fontSize;
    }
    // A stored line may be wider than the template says (footer texts are written as they
    // are): the font shrinks so that it, too, prints whole. Trailing blanks print nothing
    // and do not count.
    // A page or a part fitted on its own counts only its own lines.
    qsizetype widest = m_body.fit == LinesBodyDefinition::Fit::Report ? m_body.width : 1;
    for (qsizetype i = first; i < last; ++i) {
        const QString& line = m_document.lines[i];
        qsizetype length = line.size();
        while (length > widest && line.at(length - 1) == QLatin1Char(' ')) {
            --length;
        }
        widest = std::max(widest, length);
    }
    const double size = std::min(m_across / (widest * advanceRatio(m_body.fontFamily)), m_pitch);
    return std::floor(size * 10.0) / 10.0;
}

void LinesLayout::fontOfPage(int page, int font) {
    if (m_pageFonts.size() <= page) {
        m_pageFonts.resize(page + 1);
    }
    m_pageFonts[page] = font;
}

// The first page of each part: the first page, and the page where each text entry of the
// outline (a part's heading, such as the summary's) first stands, in page order.
QVector<int> LinesLayout::partStarts(const QVector<int>& starts) const {
    const int pages = static_cast<int>(starts.size()) - 1;
    QVector<int> parts{0};
    for (const LinesOutlineDefinition& entry : m_body.outline) {
        if (entry.dateColumn != 0) {
            continue;
        }
        const QStringMatcher text(entry.text);
        for (int i = 0; i < m_document.lines.size(); ++i) {
            if (text.indexIn(m_document.lines[i]) >= 0) {
                const int page = static_cast<int>(
                    std::upper_bound(starts.begin(), starts.end() - 1, i) - starts.begin() - 1);
                if (page > 0 && page < pages) {
                    parts << page;
                }
                break;
            }
        }
    }
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    return parts;
}

// The stored pages, except that a short last page takes lines from the one before.
QVector<int> LinesLayout::pageStarts() const {
    const int count = m_document.lines.size();
    const int perPage = m_body.linesPerPage;
    const int pages = std::max(1, (count + perPage - 1) / perPage);
    QVector<int> starts(pages + 1);
    for (int p = 0; p < pages; ++p) {
        starts[p] = p * perPage;
    }
    starts[pages] = count;
    if (pages > 1 && m_body.keepLast > 0 && count - starts[pages - 1] < m_body.keepLast) {
        starts[pages - 1] = count - m_body.keepLast;
    }
    return starts;
}

void LinesLayout::placeLines(Page& out, int first, int last, int font) const {
    const double size = m_document.fonts[font].size;
    for (int i = first; i < last; ++i) {
        if (m_document.lines[i].isEmpty()) {
            continue;
        }
        PageItem item;
        item.kind = PageItem::Kind::Line;
        item.font = font;
        item.baseline = QPointF(m_page.marginLeft, m_page.marginTop + (i - first) * m_pitch +
                                                       m_pitch * 0.5 + size * 0.35);
        item.text = m_document.lines[i];
        out.items.push_back(std::move(item));
    }
}

void LinesLayout::placeMarginTexts(Page& out, int page, int pages) {
    m_report.placeMarginTexts(out, m_body.marginTexts, m_body.fontFamily, m_document, page, pages);
}

} // namespace tavorin
