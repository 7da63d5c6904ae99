#include "reportengine/TemplateParser.h"
#include "reportengine/Report.h"
#include "support/QtPrinters.h"
#include "values/ComponentError.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using tavorin::ComponentError;
using tavorin::ParameterFieldDefinition;
using tavorin::ReportDefinition;
using tavorin::TemplateParser;

namespace {

struct BadTemplate {
    const char* file;
    const char* error; // the whole text, or its start when it ends with "..."
};

const BadTemplate kBadTemplates[] = {
    {"not_well_formed.rpt",
     "Report template not_well_formed.rpt, line 5: not well-formed XML: ..."},
    {"wrong_root.rpt",
     "Report template wrong_root.rpt, line 2: the root element must be <report>, not <document>"},
    {"unknown_element.rpt",
     "Report template unknown_element.rpt, line 6: unknown element <colour> in <report>"},
    {"unknown_attribute.rpt",
     "Report template unknown_attribute.rpt, line 4: unknown attribute \"nmae\" on <parameter>"},
    {"unknown_type.rpt", "Report template unknown_type.rpt, line 4: parameter \"A\" has an unknown "
                         "type \"money\" (text, number or date)"},
    {"duplicate_parameter.rpt",
     "Report template duplicate_parameter.rpt, line 5: parameter \"a\" is declared twice"},
    {"undeclared_argument.rpt", "Report template undeclared_argument.rpt, line 8: argument names "
                                "an undeclared parameter \"User\""},
    {"table_without_procedure.rpt", "Report template table_without_procedure.rpt, line 4: <table> "
                                    "needs a \"procedure\" attribute"},
    {"out_of_order.rpt", "Report template out_of_order.rpt, line 4: <parameters> is out of place: "
                         "the order is parameters, database, page, lines or form, subreports"},
    {"two_bodies.rpt",
     "Report template two_bodies.rpt, line 4: a report has one body, lines or form"},
    {"lines_unknown_table.rpt", "Report template lines_unknown_table.rpt, line 3: <lines> reads "
                                "an undeclared table \"lines\""},
    {"zero_lines_per_page.rpt", "Report template zero_lines_per_page.rpt, line 6: "
                                "\"lines-per-page\" of <lines> must be a whole number above 0: "
                                "\"0\""},
    {"absurd_lines_per_page.rpt",
     "Report template absurd_lines_per_page.rpt, line 6: \"lines-per-page\" of <lines> is "
     "100000: the page holds at most 180 lines a page that can be read"},
    {"absurd_width.rpt", "Report template absurd_width.rpt, line 7: \"width\" of <lines> is "
                         "5000: the page holds at most 270 characters a line that can be read"},
    {"bad_length.rpt",
     "Report template bad_length.rpt, line 4: \"y\" of <text> is not a length: \"two\""},
    {"sum_of_text.rpt",
     "Report template sum_of_text.rpt, line 7: sum adds parameter \"Name\", which is not a number"},
    {"embed_unknown.rpt", "Report template embed_unknown.rpt, line 4: <embed> names an unknown "
                          "subreport \"slip.rpt\""},
    {"missing_subreport_file.rpt", "Report template missing_subreport_file.rpt, line 4: cannot "
                                   "open the file \"..."},
    {"margins_fill_page.rpt",
     "Report template margins_fill_page.rpt, line 3: the margins leave no room on the page"},
    {"broken_subreport.rpt",
     "Report template broken_slip.rpt, line 6: <parameter> needs a \"name\" attribute"},
    {"box_without_height.rpt",
     "Report template box_without_height.rpt, line 4: <box> needs a width and a height above 0"},
    {"bad_flag.rpt",
     "Report template bad_flag.rpt, line 4: \"bold\" of <text> must be true or false: \"yes\""},
    {"outline_both.rpt", "Report template outline_both.rpt, line 5: <outline> needs either "
                         "\"date-column\" or \"text\""},
    {"outline_beyond_width.rpt", "Report template outline_beyond_width.rpt, line 5: date-column "
                                 "81 lies beyond the width of 80 characters"},
    {"lines_unknown_child.rpt",
     "Report template lines_unknown_child.rpt, line 5: unknown element <section> in <lines>"},
    {"margin_unknown_field.rpt",
     "Report template margin_unknown_field.rpt, line 6: <margin-text> has an unknown field "
     "{Ward} (Page, Pages, Title, Subject, Admission, Patient, Statement, Issued, Reprint)"},
    {"margin_when_unknown.rpt",
     "Report template margin_when_unknown.rpt, line 7: when must name a field the component "
     "gives (Admission, Patient, Statement, Issued, Reprint): \"Page\""},
    {"keep_last_whole_page.rpt", "Report template keep_last_whole_page.rpt, line 6: keep-last "
                                 "(72) must be fewer than lines-per-page (72)"},
};

class BadTemplates : public ::testing::TestWithParam<BadTemplate> {};

} // namespace

TEST_P(BadTemplates, NameFileLineAndProblem) {
    const BadTemplate& bad = GetParam();
    const QString path = QStringLiteral(TAVORIN_BAD_TEMPLATES_DIR "/") + QLatin1String(bad.file);
    try {
        TemplateParser::parseFile(path);
        FAIL() << bad.file << " was accepted";
    } catch (const ComponentError& error) {
        EXPECT_EQ(error.number(), ComponentError::ReportEngine);
        QString expected = QString::fromUtf8(bad.error);
        if (expected.endsWith(u"..."_s)) {
            expected.chop(3);
            EXPECT_TRUE(error.description().startsWith(expected))
                << error.description().toStdString();
        } else {
            EXPECT_EQ(error.description(), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, BadTemplates, ::testing::ValuesIn(kBadTemplates),
                         [](const ::testing::TestParamInfo<BadTemplate>& info) {
                             QString name = QString::fromLatin1(info.param.file);
                             name.chop(4);
                             return name.toStdString();
                         });

TEST(TemplateParser, AMissingFileIsAnErrorNamingThePath) {
    try {
        TemplateParser::parseFile(u"/no/such/dir/textonlyprototype9.rpt"_s);
        FAIL();
    } catch (const ComponentError& error) {
        EXPECT_EQ(error.number(), ComponentError::ReportEngine);
        EXPECT_TRUE(error.description().startsWith(
            u"Cannot open the report template /no/such/dir/textonlyprototype9.rpt"_s));
    }
}

// The shipped templates take the parameters the component passes.
TEST(TemplateParser, ShippedTemplatesDeclareTheComponentsParameters) {
    const struct {
        const char* file;
        int parameters;
        ReportDefinition::BodyKind body;
        int subreports;
    } cases[] = {
        {"textonlyprototype2.rpt", 1, ReportDefinition::BodyKind::Lines, 0},
        {"textonlyprototype3.rpt", 1, ReportDefinition::BodyKind::Lines, 0},
        {"textonlyprototype4.rpt", 1, ReportDefinition::BodyKind::Lines, 0},
        {"CorvaneSOAWithBackbone_New.rpt", 89, ReportDefinition::BodyKind::Form, 1},
        {"CorvaneSOAWithBackbone_WithSubReport.rpt", 11, ReportDefinition::BodyKind::Form, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto definition =
            TemplateParser::parseFile(QStringLiteral(TAVORIN_TEMPLATES_DIR "/") + c.file);
        EXPECT_EQ(definition->parameters.size(), c.parameters);
        EXPECT_EQ(definition->bodyKind, c.body);
        EXPECT_EQ(definition->subreports.size(), c.subreports);
    }
    const auto text =
        TemplateParser::parseFile(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype2.rpt"));
    EXPECT_EQ(text->lines.linesPerPage, 72);
    EXPECT_EQ(text->lines.width, 120);
    ASSERT_EQ(text->tables.size(), 1);
    EXPECT_EQ(text->tables[0].procedure, u"sp_billing_soa_get_lines"_s);

    // The consolidated amounts are numbers, in the positions the build fills.
    const auto main = TemplateParser::parseFile(
        QStringLiteral(TAVORIN_TEMPLATES_DIR "/CorvaneSOAWithBackbone_New.rpt"));
    for (int i = 0; i < 89; ++i) {
        const bool number = i == 13 || i == 14 || (i >= 33 && i <= 57) || i == 88;
        EXPECT_EQ(main->parameters[i].type == ParameterFieldDefinition::Type::Number, number)
            << "element " << i;
    }
    const auto slip = main->subreport(u"CorvaneSOAWithBackbone_WithSubReport.rpt"_s);
    ASSERT_TRUE(slip);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(slip->parameters[i].type == ParameterFieldDefinition::Type::Number, i == 7)
            << "slip element " << i;
    }
}

TEST(TemplateParser, LengthsTakeUnits) {
    const auto definition = TemplateParser::parse(
        "<report><page size=\"A4\" orientation=\"landscape\" margin-left=\"1in\" "
        "margin-top=\"25.4mm\" margin-right=\"2.54cm\" margin-bottom=\"72pt\"/></report>",
        u"units.rpt"_s);
    EXPECT_DOUBLE_EQ(definition->page.marginLeft, 72.0);
    EXPECT_NEAR(definition->page.marginTop, 72.0, 1e-9);
    EXPECT_NEAR(definition->page.marginRight, 72.0, 1e-9);
    EXPECT_DOUBLE_EQ(definition->page.marginBottom, 72.0);
    EXPECT_TRUE(definition->page.landscape);
    EXPECT_GT(definition->page.orientedSize().width(), definition->page.orientedSize().height());
}

// The example of the format's documentation is a working template.
TEST(TemplateParser, TheDocumentedExampleOpensAndPrints) {
    QFile doc(QStringLiteral(TAVORIN_TEMPLATES_DIR "/FORMAT.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    const qsizetype start = text.indexOf(u"```xml\n"_s);
    ASSERT_GE(start, 0);
    const qsizetype end = text.indexOf(u"```"_s, start + 7);
    const QByteArray xml = text.mid(start + 7, end - start - 7).toUtf8();
    tavorin::Report report(TemplateParser::parse(xml, u"receipt.rpt"_s));
    report.setParameterValue(0, u"DELA CRUZ, JUAN"_s);
    report.setParameterValue(1, 1500.5);
    report.setParameterValue(2, u"2026-12-04"_s);
    report.openSubreport(u"stub"_s).setParameterValue(0, u"OR-1001"_s);
    QStringList texts;
    for (const auto& item : report.layout().pages[0].items) {
        texts << item.text;
    }
    EXPECT_TRUE(texts.contains(u"1,500.50"_s));
    EXPECT_TRUE(texts.contains(u"on 12/04/2026"_s));
    EXPECT_TRUE(texts.contains(u"OR-1001"_s));
}

namespace {

// A template of `count` elements each inside the one before, one to a line or all on one.
QByteArray nestedElements(int count, bool oneToALine) {
    const QByteArray end = oneToALine ? "\n" : "";
    QByteArray xml = "<report>" + end;
    xml.reserve(count * (oneToALine ? 9 : 7) + 32);
    for (int i = 1; i < count; ++i) {
        xml += "<x>" + end;
    }
    for (int i = 1; i < count; ++i) {
        xml += "</x>" + end;
    }
    return xml + "</report>" + end;
}

// A chain of form subreports, each embedded in the one around it, `levels` deep; the
// innermost shows a text.
QByteArray embeddedChain(int levels) {
    QByteArray xml = "<report>\n<form><embed subreport=\"s1\"/></form>\n";
    for (int i = 1; i <= levels; ++i) {
        xml += "<subreport name=\"s" + QByteArray::number(i) + "\">\n<form>";
        xml += i < levels ? "<embed subreport=\"s" + QByteArray::number(i + 1) + "\"/>"
                          : QByteArray("<text y=\"10\">innermost</text>");
        xml += "</form>\n";
    }
    for (int i = 1; i <= levels; ++i) {
        xml += "</subreport>\n";
    }
    return xml + "</report>\n";
}

} // namespace

// However deep a template nests, reading it is a template error naming the line of the
// first element too deep, and the process goes on: the tree is never built so deep that
// its reading, its layout or its destruction could run out of stack.
TEST(TemplateParser, NestingBeyondAnyRealTemplateIsAnErrorNamingTheLine) {
    const struct {
        int elements;
        bool oneToALine;
        int line;
    } cases[] = {
        {65, true, 65},      // one beyond the bound
        {100000, true, 65},  // where the sanitized build already ran out of stack
        {1000000, true, 65}, // where every build did
        {1000000, false, 1}, // all on one line
        {64 * 1024, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.elements << (c.oneToALine ? " a line" : ""));
        try {
            TemplateParser::parse(nestedElements(c.elements, c.oneToALine), u"deep.rpt"_s);
            FAIL() << "accepted";
        } catch (const ComponentError& error) {
            EXPECT_EQ(error.number(), ComponentError::ReportEngine);
            EXPECT_EQ(error.description(),
                      u"Report template deep.rpt, line %1: <x> is nested 65 "
                      u"elements deep: a template nests at most 64"_s.arg(c.line));
        }
    }
    // At the bound it is read as any template (and refused for what it holds, not for its
    // depth).
    try {
        TemplateParser::parse(nestedElements(64, true), u"deep.rpt"_s);
        FAIL() << "an unknown element was accepted";
    } catch (const ComponentError& error) {
        EXPECT_EQ(error.description(), u"Report template deep.rpt, line 2: unknown element <x> in "
                                       u"<report>"_s);
    }
}

// A working template as deep as the bound allows (subreports in subreports, each embedded
// in the one around it) is read, laid out to its innermost text and let go; one level
// more is refused at the line of the element too deep.
TEST(TemplateParser, SubreportsNestedToTheBoundLayOutAndOneMoreIsRefused) {
    {
        tavorin::Report report(TemplateParser::parse(embeddedChain(61), u"c.rpt"_s));
        QStringList texts;
        for (const auto& item : report.layout().pages.at(0).items) {
            texts << item.text;
        }
        EXPECT_EQ(texts, QStringList{u"innermost"_s});
    }
    try {
        TemplateParser::parse(embeddedChain(62), u"c.rpt"_s);
        FAIL() << "accepted";
    } catch (const ComponentError& error) {
        EXPECT_EQ(error.description(),
                  u"Report template c.rpt, line 126: <text> is nested 65 elements "
                  u"deep: a template nests at most 64"_s);
    }
}
