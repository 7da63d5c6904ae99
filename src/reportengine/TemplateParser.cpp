/*
 * Turns the XML of a report template into a ReportDefinition, and stops at the first thing it does
 * not understand with a ComponentError that names the file and the line. readTree() builds an
 * element tree with line numbers and nesting depths, then readReport() walks that tree and fills
 * the definition section by section. The fixed order of the sections also serves the checks, since
 * tables refer to parameters, and a body refers to tables, parameters and the page size read
 * before it. Subreport files go through a further Reader that carries on the depth counts.
 */
#include "reportengine/TemplateParser.h"

#include "values/ComponentError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <set>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// How deep elements may nest, counting those of the templates that include a subreport
// file. A real template is a handful of levels (report, form, subreport, form, ...); the
// bound keeps every walk over the tree, its reading, the layout of nested subreports and
// its destruction, far from the end of the stack.
constexpr int deepestNesting = 64;

// A small element tree, so the reading below can look ahead and name lines.
struct Element {
    QString name;
    QHash<QString, QString> attributes;
    QString text;
    QVector<Element> children;
    int line = 0;
    int depth = 0; // 1 for the root of the outermost template
};

// Reads one file. Its methods are const and keep no running state: the definition being filled is
// passed along by reference, and the two depth members are set before the reading starts.
class Reader {
public:
    Reader(QString fileName, QString folder)
        : m_fileName(std::move(fileName)), m_folder(std::move(folder)) {}

    // Marked noreturn because the checks below count on it: the code after a check carries
    // straight on as if it had passed, and flag() ends in this call without a return.
    [[noreturn]] void fail(int line, const QString& problem) const {
        TemplateParser::fail(m_fileName, line, problem);
    }

    // The stack holds the elements that are open. An end tag moves the finished element into the
    // children of the one below it, and the element that empties the stack is the root.
    Element readTree(const QByteArray& xml) const {
        QXmlStreamReader reader(xml);
        QVector<Element> stack;
        Element root;
        bool haveRoot = false;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement()) {
                Element element;
                element.name = reader.name().toString();
                element.line = static_cast<int>(reader.lineNumber());
                for (const auto& attribute : reader.attributes()) {
                    element.attributes.insert(attribute.name().toString(),
                                              attribute.value().toString());
                }
                // The stack does not hold this element yet, hence the + 1. The root of the
                // outermost template gets 0 + 0 + 1 = 1; the root of a file included by a
                // subreport element at depth 2 gets 2 + 0 + 1 = 3.
                element.depth = m_outerDepth + static_cast<int>(stack.size()) + 1;
                // Tested at the start tag, before the element is stored, so the tree does not grow
                // past the bound even for a moment. Depth 64 passes and 65 fails.
                if (element.depth > deepestNesting) {
                    fail(element.line, u"<%1> is nested %2 elements deep: a "
                                       u"template nests at most %3"_s.arg(element.name)
                                           .arg(element.depth)
                                           .arg(deepestNesting));
                }
                stack.push_back(std::move(element));
            } else if (reader.isCharacters() && !stack.isEmpty()) {
                stack.last().text += reader.text();
            } else if (reader.isEndElement()) {
                Element done = std::move(stack.last());
                stack.pop_back();
                if (stack.isEmpty()) {
                    root = std::move(done);
                    haveRoot = true;
                } else {
                    stack.last().children.push_back(std::move(done));
                }
            }
        }
        // The loop also ends on an error, with a tree that may be cut short, so this has to come
        // before the tree is used. It comes before the root test because content after a complete
        // root is an error although haveRoot is already true.
        if (reader.hasError()) {
            fail(static_cast<int>(reader.lineNumber()),
                 u"not well-formed XML: %1"_s.arg(reader.errorString()));
        }
        if (!haveRoot) {
            fail(1, u"the file holds no report"_s);
        }
        return root;
    }

    // A misspelt attribute is an error here instead of a setting silently left at its default.
    // Just the names are tested; the values are up to the methods that read them. An empty list
    // means the element takes no attributes.
    void allow(const Element& e, std::initializer_list<const char*> names) const {
        for (auto it = e.attributes.cbegin(); it != e.attributes.cend(); ++it) {
            bool known = false;
            for (const char* name : names) {
                if (it.key() == QLatin1String(name)) {
                    known = true;
                    break;
                }
            }
            if (!known) {
                fail(e.line, u"unknown attribute \"%1\" on <%2>"_s.arg(it.key(), e.name));
            }
        }
    }

    QString required(const Element& e, const char* name) const {
        const QString value = e.attributes.value(QLatin1String(name)).trimmed();
        if (value.isEmpty()) {
            fail(e.line, u"<%1> needs a \"%2\" attribute"_s.arg(e.name, name));
        }
        return value;
    }

    // Lengths are points unless they carry a unit: pt, mm, cm or in.
    double length(const Element& e, const char* name, double fallback) const {
        if (!e.attributes.contains(QLatin1String(name))) {
            return fallback;
        }
        QString text = e.attributes.value(QLatin1String(name)).trimmed();
        double factor = 1.0;
        static const struct {
            const char* unit;
            double points;
        } units[] = {{"pt", 1.0}, {"mm", 72.0 / 25.4}, {"cm", 72.0 / 2.54}, {"in", 72.0}};
        for (const auto& unit : units) {
            // The chop below takes two characters, so a new unit must have two letters or the chop
            // must change with it. "10mm" becomes "10" times 72 / 25.4, about 28.35 points; the
            // second trim lets "10 mm" through as well.
            if (text.endsWith(QLatin1String(unit.unit))) {
                text.chop(2);
                factor = unit.points;
                break;
            }
        }
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        if (!ok || value < 0) {
            fail(e.line, u"\"%1\" of <%2> is not a length: \"%3\""_s.arg(
                             name, e.name, e.attributes.value(QLatin1String(name))));
        }
        return value * factor;
    }

    // A value that is present has to be 1 or more, which lets checkLinesCanBeRead() divide by the
    // result. The fallback is not tested, so a caller may pass 0 to stand for an absent attribute.
    int count(const Element& e, const char* name, int fallback) const {
        if (!e.attributes.contains(QLatin1String(name))) {
            return fallback;
        }
        bool ok = false;
        const int value = e.attributes.value(QLatin1String(name)).trimmed().toInt(&ok);
        if (!ok || value <= 0) {
            fail(e.line, u"\"%1\" of <%2> must be a whole number above 0: \"%3\""_s.arg(
                             name, e.name, e.attributes.value(QLatin1String(name))));
        }
        return value;
    }

    // An absent attribute is false. The match is exact, so "True" or "1" fails.
    bool flag(const Element& e, const char* name) const {
        const QString value = e.attributes.value(QLatin1String(name), u"false"_s);
        if (value == QLatin1String("true")) {
            return true;
        }
        if (value == QLatin1String("false")) {
            return false;
        }
        fail(e.line, u"\"%1\" of <%2> must be true or false: \"%3\""_s.arg(name, e.name, value));
    }

    // Serves three cases: the outermost template, a subreport written inside its parent, and a
    // subreport file. isSubreport is true for the inline one alone, whose element name the parent
    // has checked already; the other two must have a report element as their root.
    std::shared_ptr<ReportDefinition> readReport(const Element& root, bool isSubreport) const {
        auto report = std::make_shared<ReportDefinition>();
        report->fileName = m_fileName;
        report->line = root.line;
        if (isSubreport) {
            allow(root, {"name", "title", "file"});
            report->name = required(root, "name");
        } else {
            if (root.name != QLatin1String("report")) {
                fail(root.line, u"the root element must be <report>, not <%1>"_s.arg(root.name));
            }
            allow(root, {"name", "title"});
            report->name =
                root.attributes.value(u"name"_s, QFileInfo(m_fileName).completeBaseName());
        }
        report->title = root.attributes.value(u"title"_s);

        // The sections come in a fixed order, each at most once, so a template reads the
        // same way for every report writer.
        static const QStringList order = {u"parameters"_s, u"database"_s, u"page"_s, u"body"_s,
                                          u"subreport"_s};
        int reached = -1;
        for (const Element& child : root.children) {
            // Lines and form share one place in the order, so a second body is caught by the same
            // test as a repeated section, whether or not it is of the same kind.
            const QString section =
                (child.name == QLatin1String("lines") || child.name == QLatin1String("form"))
                    ? u"body"_s
                    : child.name;
            const int position = order.indexOf(section);
            if (position < 0) {
                fail(child.line, u"unknown element <%1> in <%2>"_s.arg(child.name, root.name));
            }
            // Sections may be left out but not go backwards: parameters (0), page (2), then
            // database (1) fails because 1 is below 2. Subreports come last and are the one
            // section that may repeat.
            if (position == reached && section != order.last()) {
                fail(child.line, section == QLatin1String("body")
                                     ? u"a report has one body, lines or form"_s
                                     : u"<%1> appears twice"_s.arg(child.name));
            }
            if (position < reached) {
                fail(child.line, u"<%1> is out of place: the order is parameters, "
                                 u"database, page, lines or form, subreports"_s.arg(child.name));
            }
            reached = position;
            if (section == QLatin1String("parameters")) {
                readParameters(child, *report);
            } else if (section == QLatin1String("database")) {
                readTables(child, *report);
            } else if (section == QLatin1String("page")) {
                readPage(child, *report);
            } else if (child.name == QLatin1String("lines")) {
                readLines(child, *report);
            } else if (child.name == QLatin1String("form")) {
                readForm(child, *report);
            } else {
                report->subreports.push_back(readSubreport(child, *report));
            }
        }
        // Subreports are read after the form that embeds them, so the embeds can be tested once
        // the loop is done and not while the form is read.
        checkReferences(*report);
        return report;
    }

private:
    void readParameters(const Element& e, ReportDefinition& report) const {
        allow(e, {});
        for (const Element& p : e.children) {
            if (p.name != QLatin1String("parameter")) {
                fail(p.line, u"unknown element <%1> in <parameters>"_s.arg(p.name));
            }
            allow(p, {"name", "type", "default"});
            ParameterFieldDefinition field;
            field.name = required(p, "name");
            field.line = p.line;
            const QString type = p.attributes.value(u"type"_s, u"text"_s);
            if (type == QLatin1String("text")) {
                field.type = ParameterFieldDefinition::Type::Text;
            } else if (type == QLatin1String("number")) {
                field.type = ParameterFieldDefinition::Type::Number;
            } else if (type == QLatin1String("date")) {
                field.type = ParameterFieldDefinition::Type::Date;
            } else {
                fail(p.line, u"parameter \"%1\" has an unknown type \"%2\" "
                             u"(text, number or date)"_s.arg(field.name, type));
            }
            // hasDefault keeps an empty default apart from none at all. The value is stored as
            // written, whatever the type.
            if (p.attributes.contains(u"default"_s)) {
                field.hasDefault = true;
                field.defaultValue = p.attributes.value(u"default"_s);
            }
            // Other elements refer to a parameter by its name, so names have to be unique. The
            // test runs before the push, or the field would find itself.
            if (report.parameterIndex(field.name) >= 0) {
                fail(p.line, u"parameter \"%1\" is declared twice"_s.arg(field.name));
            }
            report.parameters.push_back(field);
        }
    }

    void readTables(const Element& e, ReportDefinition& report) const {
        allow(e, {});
        for (const Element& t : e.children) {
            if (t.name != QLatin1String("table")) {
                fail(t.line, u"unknown element <%1> in <database>"_s.arg(t.name));
            }
            allow(t, {"name", "database", "procedure"});
            TableDefinition table;
            table.name = required(t, "name");
            table.procedure = required(t, "procedure");
            table.database = t.attributes.value(u"database"_s).trimmed();
            table.line = t.line;
            if (report.tableIndex(table.name) >= 0) {
                fail(t.line, u"table \"%1\" is declared twice"_s.arg(table.name));
            }
            for (const Element& a : t.children) {
                if (a.name != QLatin1String("argument")) {
                    fail(a.line, u"unknown element <%1> in <table>"_s.arg(a.name));
                }
                allow(a, {"parameter", "value"});
                TableArgument argument;
                argument.line = a.line;
                const bool byParameter = a.attributes.contains(u"parameter"_s);
                const bool byValue = a.attributes.contains(u"value"_s);
                if (byParameter == byValue) {
                    fail(a.line, u"<argument> needs either \"parameter\" or "
                                 u"\"value\""_s);
                }
                if (byParameter) {
                    argument.parameter = required(a, "parameter");
                    if (report.parameterIndex(argument.parameter) < 0) {
                        fail(a.line, u"argument names an undeclared parameter \"%1\""_s.arg(
                                         argument.parameter));
                    }
                } else {
                    // A literal may be empty and is not trimmed, so value="" is a real argument.
                    argument.literal = a.attributes.value(u"value"_s);
                }
                table.arguments.push_back(argument);
            }
            report.tables.push_back(table);
        }
    }

    void readPage(const Element& e, ReportDefinition& report) const {
        allow(e, {"size", "orientation", "margin", "margin-left", "margin-top", "margin-right",
                  "margin-bottom"});
        PageDefinition& page = report.page;
        page.line = e.line;
        const QString size = e.attributes.value(u"size"_s, u"Letter"_s);
        // Widths and heights in points, standing upright: Letter is 8.5 by 11 inches, so 612 by
        // 792. The size is matched in any letter case, the orientation below is not.
        static const struct {
            const char* name;
            double w, h;
        } sizes[] = {{"Letter", 612, 792},
                     {"Legal", 612, 1008},
                     {"A4", 595.28, 841.89},
                     {"A5", 419.53, 595.28},
                     {"Folio", 612, 936}};
        bool known = false;
        for (const auto& s : sizes) {
            if (size.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) {
                page.size = QSizeF(s.w, s.h);
                known = true;
            }
        }
        if (!known) {
            fail(e.line, u"unknown page size \"%1\" (Letter, Legal, A4, A5 or "
                         u"Folio)"_s.arg(size));
        }
        const QString orientation = e.attributes.value(u"orientation"_s, u"portrait"_s);
        if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape")) {
            fail(e.line, u"orientation must be portrait or landscape: \"%1\""_s.arg(orientation));
        }
        page.landscape = orientation == QLatin1String("landscape");
        // The general margin is the fallback for the four sides, so it has to be read first.
        // margin="0.5in" with margin-left="1in" gives 72 on the left and 36 on the other three.
        const double margin = length(e, "margin", 36.0);
        page.marginLeft = length(e, "margin-left", margin);
        page.marginTop = length(e, "margin-top", margin);
        page.marginRight = length(e, "margin-right", margin);
        page.marginBottom = length(e, "margin-bottom", margin);
        // Asked for after the size and the orientation are stored. Equality fails in the test
        // below too: margins of 306 left and right on upright Letter use 612 of 612 points and
        // leave no width for a body.
        const QSizeF paper = page.orientedSize();
        if (page.marginLeft + page.marginRight >= paper.width() ||
            page.marginTop + page.marginBottom >= paper.height()) {
            fail(e.line, u"the margins leave no room on the page"_s);
        }
    }

    void readMarginText(const Element& c, QVector<MarginTextDefinition>& marginTexts) const {
        // Takes what stands between a pair of braces. An opening brace without its partner does
        // not match and stays plain text, while "{}" yields an empty name, which is not in the
        // list and fails.
        static const QRegularExpression field(u"\\{([^}]*)\\}"_s);
        // The fields the component gives; the rest are the report's own.
        static const QStringList given{u"Admission"_s, u"Patient"_s, u"Statement"_s, u"Issued"_s,
                                       u"Reprint"_s};
        static const QStringList fields =
            QStringList{u"Page"_s, u"Pages"_s, u"Title"_s, u"Subject"_s} + given;
        allow(c, {"edge", "align", "font-size", "when"});
        MarginTextDefinition text;
        text.line = c.line;
        text.text = c.text.trimmed();
        text.when = c.attributes.value(u"when"_s);
        // The test is for the attribute and not for its text, so when="" fails where leaving it
        // out is fine. Page, Pages, Title and Subject are refused here although the text itself
        // may use them.
        if (c.attributes.contains(u"when"_s) && !given.contains(text.when)) {
            fail(c.line, u"when must name a field the component gives (%1): \"%2\""_s.arg(
                             given.join(u", "_s), text.when));
        }
        const QString edge = c.attributes.value(u"edge"_s, u"bottom"_s);
        if (edge != QLatin1String("top") && edge != QLatin1String("bottom")) {
            fail(c.line, u"edge must be top or bottom: \"%1\""_s.arg(edge));
        }
        text.top = edge == QLatin1String("top");
        text.align = c.attributes.value(u"align"_s, u"left"_s);
        if (text.align != QLatin1String("left") && text.align != QLatin1String("center") &&
            text.align != QLatin1String("right")) {
            fail(c.line, u"align must be left, center or right: \"%1\""_s.arg(text.align));
        }
        text.fontSize = length(c, "font-size", 7.0);
        // Names must match to the letter, so "{page}" and "{ Page }" are both refused.
        for (const QRegularExpressionMatch& m : field.globalMatch(text.text)) {
            if (!fields.contains(m.captured(1))) {
                fail(c.line, u"<margin-text> has an unknown field {%1} (%2)"_s.arg(
                                 m.captured(1), fields.join(u", "_s)));
            }
        }
        marginTexts.push_back(text);
    }

    // The font is sized so that the lines fit the page: beyond these the statement would
    // print in a font nobody can read, or of no size at all.
    void checkLinesCanBeRead(const Element& e, const ReportDefinition& report) const {
        // Needs the page, the line count and the width to be set. On upright Letter with margins
        // of 36 the space is 720 points down and 540 across: 72 lines get 10 points apiece and 120
        // characters 4.5, and the limits are 180 lines and 270 characters.
        const LinesBodyDefinition& lines = report.lines;
        constexpr double smallestLinePitch = 4.0; // points down a line
        constexpr double smallestCharPitch = 2.0; // points across a character
        const QSizeF paper = report.page.orientedSize();
        const double down = paper.height() - report.page.marginTop - report.page.marginBottom;
        const double across = paper.width() - report.page.marginLeft - report.page.marginRight;
        if (down / lines.linesPerPage < smallestLinePitch) {
            fail(e.line, u"\"lines-per-page\" of <lines> is %1: the page holds at "
                         u"most %2 lines a page that can be read"_s.arg(lines.linesPerPage)
                             .arg(int(down / smallestLinePitch)));
        }
        if (across / lines.width < smallestCharPitch) {
            fail(e.line, u"\"width\" of <lines> is %1: the page holds at most %2 "
                         u"characters a line that can be read"_s.arg(lines.width)
                             .arg(int(across / smallestCharPitch)));
        }
    }

    LinesOutlineDefinition readOutlineEntry(const Element& c, int width) const {
        allow(c, {"title", "date-column", "text"});
        LinesOutlineDefinition entry;
        entry.line = c.line;
        entry.title = required(c, "title");
        entry.text = c.attributes.value(u"text"_s);
        const bool byDate = c.attributes.contains(u"date-column"_s);
        // The two sides are equal when both attributes are there or when neither is, and both
        // cases are refused. A blank text counts as absent.
        if (byDate == !entry.text.trimmed().isEmpty()) {
            fail(c.line, u"<outline> needs either \"date-column\" or \"text\""_s);
        }
        if (byDate) {
            entry.dateColumn = count(c, "date-column", 1);
            // Columns count from 1, as count() refuses 0, so with a width of 120 column 120 passes
            // and 121 fails.
            if (entry.dateColumn > width) {
                fail(c.line, u"date-column %1 lies beyond the width of %2 "
                             u"characters"_s.arg(entry.dateColumn)
                                 .arg(width));
            }
        }
        return entry;
    }

    void readLines(const Element& e, ReportDefinition& report) const {
        allow(e, {"table", "column", "order-by", "lines-per-page", "width", "font", "font-size",
                  "fit", "keep-last"});
        LinesBodyDefinition& lines = report.lines;
        report.bodyKind = ReportDefinition::BodyKind::Lines;
        lines.line = e.line;
        lines.table = required(e, "table");
        lines.column = required(e, "column");
        lines.orderBy = e.attributes.value(u"order-by"_s).trimmed();
        lines.linesPerPage = count(e, "lines-per-page", 72);
        lines.width = count(e, "width", 120);
        // Has to follow the two counts above, which it divides by, and relies on the page section
        // having been read before the body.
        checkLinesCanBeRead(e, report);
        lines.fontFamily = e.attributes.value(u"font"_s, lines.fontFamily);
        lines.fontSize = length(e, "font-size", 0.0);
        if (report.tableIndex(lines.table) < 0) {
            fail(e.line, u"<lines> reads an undeclared table \"%1\""_s.arg(lines.table));
        }
        const QString fit = e.attributes.value(u"fit"_s, u"report"_s);
        if (fit == QLatin1String("report")) {
            lines.fit = LinesBodyDefinition::Fit::Report;
        } else if (fit == QLatin1String("part")) {
            lines.fit = LinesBodyDefinition::Fit::Part;
        } else if (fit == QLatin1String("page")) {
            lines.fit = LinesBodyDefinition::Fit::Page;
        } else {
            fail(e.line, u"fit must be report, part or page: \"%1\""_s.arg(fit));
        }
        // Leaving keep-last out gives 0, but writing keep-last="0" is refused by count().
        lines.keepLast = e.attributes.contains(u"keep-last"_s) ? count(e, "keep-last", 0) : 0;
        if (lines.keepLast >= lines.linesPerPage) {
            fail(e.line,
                 u"keep-last (%1) must be fewer than lines-per-page (%2)"_s.arg(lines.keepLast)
                     .arg(lines.linesPerPage));
        }
        for (const Element& c : e.children) {
            if (c.name == QLatin1String("margin-text")) {
                readMarginText(c, lines.marginTexts);
                continue;
            }
            if (c.name != QLatin1String("outline")) {
                fail(c.line, u"unknown element <%1> in <lines>"_s.arg(c.name));
            }
            lines.outline.push_back(readOutlineEntry(c, lines.width));
        }
    }

    // Shared by text and field items. An empty family and a size of 0 record that the item names
    // no font of its own.
    void readFont(const Element& e, FormItemDefinition& item) const {
        item.fontFamily = e.attributes.value(u"font"_s);
        item.fontSize = length(e, "font-size", 0.0);
        item.bold = flag(e, "bold");
        item.italic = flag(e, "italic");
        item.align = e.attributes.value(u"align"_s, u"left"_s);
        if (item.align != QLatin1String("left") && item.align != QLatin1String("center") &&
            item.align != QLatin1String("right")) {
            fail(e.line, u"align must be left, center or right: \"%1\""_s.arg(item.align));
        }
    }

    void readField(const Element& c, const ReportDefinition& report,
                   FormItemDefinition& item) const {
        allow(c, {"x", "y", "width", "height", "align", "font", "font-size", "bold", "italic",
                  "parameter", "sum", "format", "prefix", "suffix"});
        item.kind = FormItemDefinition::Kind::Field;
        item.parameter = c.attributes.value(u"parameter"_s).trimmed();
        const QString sum = c.attributes.value(u"sum"_s).trimmed();
        if (item.parameter.isEmpty() == sum.isEmpty()) {
            fail(c.line, u"<field> needs either \"parameter\" or \"sum\""_s);
        }
        if (!sum.isEmpty()) {
            // "total -paid" splits into "total" and "-paid". The minus stays in item.sum; the loop
            // below strips it from a copy, just to look the parameter up.
            item.sum = sum.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        QStringList names = item.sum;
        if (!item.parameter.isEmpty()) {
            names << item.parameter;
        }
        for (QString name : names) {
            if (name.startsWith(QLatin1Char('-'))) {
                name.remove(0, 1);
            }
            const int index = report.parameterIndex(name);
            if (index < 0) {
                fail(c.line, u"<field> shows an undeclared parameter \"%1\""_s.arg(name));
            }
            // A single parameter may be of any type, while the terms of a sum must be numbers.
            // item.sum is empty in the first case, which is how the two are told apart.
            if (!item.sum.isEmpty() &&
                report.parameters[index].type != ParameterFieldDefinition::Type::Number) {
                fail(c.line, u"sum adds parameter \"%1\", which is not a "
                             u"number"_s.arg(name));
            }
        }
        item.format = c.attributes.value(u"format"_s);
        item.prefix = c.attributes.value(u"prefix"_s);
        item.suffix = c.attributes.value(u"suffix"_s);
        readFont(c, item);
    }

    void readForm(const Element& e, ReportDefinition& report) const {
        allow(e, {"font", "font-size"});
        FormBodyDefinition& form = report.form;
        report.bodyKind = ReportDefinition::BodyKind::Form;
        form.line = e.line;
        form.fontFamily = e.attributes.value(u"font"_s, form.fontFamily);
        form.fontSize = length(e, "font-size", form.fontSize);
        for (const Element& c : e.children) {
            if (c.name == QLatin1String("margin-text")) {
                readMarginText(c, form.marginTexts);
                continue;
            }
            FormItemDefinition item;
            item.line = c.line;
            if (c.name == QLatin1String("text")) {
                allow(c, {"x", "y", "width", "height", "align", "font", "font-size", "bold",
                          "italic"});
                item.kind = FormItemDefinition::Kind::Text;
                item.text = c.text.trimmed();
                readFont(c, item);
            } else if (c.name == QLatin1String("field")) {
                readField(c, report, item);
            } else if (c.name == QLatin1String("rule")) {
                allow(c, {"x", "y", "x2", "y2", "line-width"});
                item.kind = FormItemDefinition::Kind::Rule;
                item.x2 = length(c, "x2", 0.0);
                // y2 falls back to y, so a rule with y="100" and x2="300" is level unless y2 says
                // otherwise.
                item.y2 = length(c, "y2", length(c, "y", 0.0));
            } else if (c.name == QLatin1String("box")) {
                allow(c, {"x", "y", "width", "height", "line-width", "fill"});
                item.kind = FormItemDefinition::Kind::Box;
                item.fill = flag(c, "fill");
            } else if (c.name == QLatin1String("embed")) {
                allow(c, {"x", "y", "subreport"});
                item.kind = FormItemDefinition::Kind::Embed;
                item.subreport = required(c, "subreport");
            } else if (c.name == QLatin1String("section")) {
                allow(c, {"title"});
                item.kind = FormItemDefinition::Kind::Section;
                item.text = required(c, "title");
            } else {
                fail(c.line, u"unknown element <%1> in <form>"_s.arg(c.name));
            }
            // Read for all item kinds alike. An attribute the kind does not take was refused by
            // allow() above, so it arrives here as its fallback: a section gets 0 for its place
            // and size and 0.5 for its line width.
            item.x = length(c, "x", 0.0);
            item.y = length(c, "y", 0.0);
            item.width = length(c, "width", 0.0);
            item.height = length(c, "height", 0.0);
            item.lineWidth = length(c, "line-width", 0.5);
            // length() already refuses negatives, so what this catches is a side that is missing
            // or 0. The other kinds may leave theirs at 0.
            if ((item.kind == FormItemDefinition::Kind::Box) &&
                (item.width <= 0 || item.height <= 0)) {
                fail(c.line, u"<box> needs a width and a height above 0"_s);
            }
            form.items.push_back(item);
        }
    }

    // A subreport is either written inside its element or taken from a file. The inline kind stays
    // with this reader, so its errors name this file; the other gets a reader of its own, and its
    // errors name the file it came from.
    std::shared_ptr<const ReportDefinition> readSubreport(const Element& e,
                                                          const ReportDefinition& parent) const {
        const QString name = required(e, "name");
        if (parent.subreport(name)) {
            fail(e.line, u"subreport \"%1\" is declared twice"_s.arg(name));
        }
        const QString file = e.attributes.value(u"file"_s).trimmed();
        if (file.isEmpty()) {
            return readReport(e, true);
        }
        allow(e, {"name", "file"});
        if (!e.children.isEmpty()) {
            fail(e.line, u"subreport \"%1\" comes from a file and cannot have "
                         u"content too"_s.arg(name));
        }
        // The outermost reader has depth 0 and a file adds 1 to the depth of the one that includes
        // it, so files can be included eight deep. A file that includes itself is stopped by such
        // a bound instead of recursing without end.
        if (m_depth >= 8) {
            fail(e.line, u"subreports are nested too deep at \"%1\""_s.arg(name));
        }
        // Relative to the folder of the outermost template, which is handed on unchanged, even
        // when the including file lies in another folder.
        const QString path = QDir(m_folder).filePath(file);
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            fail(e.line, u"cannot open the file \"%1\" of subreport \"%2\": %3"_s.arg(
                             path, name, in.errorString()));
        }
        Reader nested(QFileInfo(path).fileName(), m_folder);
        // Both depths must be set before readTree() runs, since it counts the nesting on from
        // m_outerDepth.
        nested.m_depth = m_depth + 1;
        nested.m_outerDepth = e.depth;
        auto definition = nested.readReport(nested.readTree(in.readAll()), false);
        // The name given in the parent replaces the one in the file, because the parent's embeds
        // look the subreport up by that name.
        definition->name = name;
        return definition;
    }

    // Looks in the report's own subreports, so an embed cannot name one that just the parent
    // declares. A report with a lines body has no form items and passes.
    void checkReferences(const ReportDefinition& report) const {
        for (const auto& item : report.form.items) {
            if (item.kind == FormItemDefinition::Kind::Embed && !report.subreport(item.subreport)) {
                fail(item.line, u"<embed> names an unknown subreport \"%1\""_s.arg(item.subreport));
            }
        }
    }

    QString m_fileName;
    QString m_folder;
    int m_depth = 0;
    int m_outerDepth = 0; // the nesting of the element whose file this reader reads
};

} // namespace

void TemplateParser::fail(const QString& fileName, int line, const QString& problem) {
    throw ComponentError::reportEngine(
        u"Report template %1, line %2: %3"_s.arg(fileName).arg(line).arg(problem));
}

// A file that cannot be opened has no line to name, so the message is built here and not by
// fail().
std::shared_ptr<const ReportDefinition> TemplateParser::parseFile(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        throw ComponentError::reportEngine(
            u"Cannot open the report template %1: %2"_s.arg(path, in.errorString()));
    }
    const QFileInfo info(path);
    // The folder is made absolute, so relative subreport files do not depend on the working
    // directory.
    return parse(in.readAll(), info.fileName(), info.absolutePath());
}

std::shared_ptr<const ReportDefinition>
TemplateParser::parse(const QByteArray& xml, const QString& fileName, const QString& folder) {
    // The tree is complete before any of it is interpreted, so broken XML near the end of a file
    // is reported ahead of an unknown element near its start. The folder matters just for
    // templates whose subreports come from files.
    Reader reader(fileName, folder);
    return reader.readReport(reader.readTree(xml), false);
}

} // namespace tavorin
