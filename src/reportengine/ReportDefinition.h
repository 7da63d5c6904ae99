#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

// The parsed form of a report template (.rpt). The parser fills it once; a Report keeps
// it read-only and holds the values of one run beside it.
namespace tavorin {

struct ParameterFieldDefinition {
    enum class Type { Text, Number, Date };
    QString name;
    Type type = Type::Text;
    QString defaultValue; // used when the caller gives the field no value
    bool hasDefault = false;
    int line = 0;
};

// An argument of a table's query: a parameter field's value, or a fixed text.
struct TableArgument {
    QString parameter; // empty for a literal
    QString literal;
    int line = 0;
};

struct TableDefinition {
    QString name;
    QString database;  // "Billing", "Station", "Build_file" or empty for the logon database
    QString procedure; // the stored procedure that returns the table's rows
    QVector<TableArgument> arguments;
    int line = 0;
};

struct PageDefinition {
    QSizeF size{612.0, 792.0}; // points; US Letter unless the template says otherwise
    bool landscape = false;
    double marginLeft = 36.0;
    double marginTop = 36.0;
    double marginRight = 36.0;
    double marginBottom = 36.0;
    int line = 0;
    // The page as laid out: the paper turned when landscape.
    QSizeF orientedSize() const { return landscape ? size.transposed() : size; }
};

// A text in the page margin of a lines or form body, outside what the body shows, on every
// page. Its
// fields in braces: {Page}, {Pages}, {Title}, {Subject}, {Admission}, {Patient},
// {Statement}, {Issued}, {Reprint}.
struct MarginTextDefinition {
    bool top = false; // else the bottom margin
    QString align = QStringLiteral("left");
    QString text;
    QString when; // a field the component gives: the text prints only where it has a value
    double fontSize = 7.0;
    int line = 0;
};

// An entry of a lines body's outline: the pages whose lines carry a date (mm/dd/yyyy) at a
// column, each named by its dates, or the first line that holds a text.
struct LinesOutlineDefinition {
    QString title;
    int dateColumn = 0; // from 1; 0 when the entry is found by its text
    QString text;
    int line = 0;
};

struct LinesBodyDefinition {
    QString table;
    QString column;
    QString orderBy; // a numeric column to sort on; empty keeps the procedure's order
    int linesPerPage = 72;
    int width = 120; // characters every line must fit whole
    QString fontFamily = QStringLiteral("DejaVu Sans Mono");
    double fontSize = 0.0; // 0: the largest size at which width and lines per page fit
    QVector<LinesOutlineDefinition> outline; // empty: every page is an entry
    // Which pages share one type size, sized for their widest line: all of them (the
    // report), those of one part (from one text entry of the outline to the next), or
    // each page alone.
    enum class Fit { Report, Part, Page };
    Fit fit = Fit::Report;
    // A last page of fewer lines takes lines from the page before, so it never holds
    // only the report's closing lines; 0: every page holds linesPerPage lines.
    int keepLast = 0;
    QVector<MarginTextDefinition> marginTexts;
    int line = 0;
};

struct FormItemDefinition {
    enum class Kind { Text, Field, Rule, Box, Embed, Section };
    Kind kind = Kind::Text;
    double x = 0, y = 0, width = 0, height = 0;
    double x2 = 0, y2 = 0;                  // rule end
    double lineWidth = 0.5;                 // rules and boxes
    QString text;                           // Text: the literal; Section: the outline title
    QString parameter;                      // Field: the parameter field shown
    QStringList sum;                        // Field: parameters added up ("-Name" subtracts)
    QString format;                         // Field: a value mask
    QString prefix, suffix;                 // Field: around a non-empty value
    QString subreport;                      // Embed: the subreport drawn here
    QString align = QStringLiteral("left"); // left, center, right
    QString fontFamily;                     // empty: the form's font
    double fontSize = 0.0;                  // 0: the form's size
    bool bold = false;
    bool italic = false;
    bool fill = false; // Box: filled light grey
    int line = 0;
};

struct FormBodyDefinition {
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 9.0;
    QVector<FormItemDefinition> items;
    QVector<MarginTextDefinition> marginTexts; // shown on the form's own page only
    int line = 0;
};

struct ReportDefinition {
    enum class BodyKind { None, Lines, Form };
    QString fileName; // for error texts
    QString name;
    QString title;
    QVector<ParameterFieldDefinition> parameters;
    QVector<TableDefinition> tables;
    PageDefinition page;
    BodyKind bodyKind = BodyKind::None;
    LinesBodyDefinition lines;
    FormBodyDefinition form;
    QVector<std::shared_ptr<const ReportDefinition>> subreports;
    int line = 0;

    int parameterIndex(const QString& name) const;
    int tableIndex(const QString& name) const;
    std::shared_ptr<const ReportDefinition> subreport(const QString& name) const;
};

} // namespace tavorin
