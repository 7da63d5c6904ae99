/*
 * Checks how a report's parameter fields convert, refuse and default their values, and how its
 * subreports are looked up. The tests build their reports from one small template held in memory,
 * so no template file or stored data is needed. Errors are compared word for word, including the
 * template's name and line.
 */
#include "reportengine/Report.h"
#include "reportengine/TemplateParser.h"
#include "support/QtPrinters.h"
#include "values/ComponentError.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using tavorin::ComponentError;
using tavorin::Report;
using tavorin::TemplateParser;

namespace {

std::shared_ptr<Report> typedReport() {
    return std::make_shared<Report>(
        TemplateParser::parse("<report>\n"
                              "  <parameters>\n"
                              "    <parameter name=\"Name\" type=\"text\"/>\n"
                              "    <parameter name=\"Amount\" type=\"number\"/>\n"
                              "    <parameter name=\"Admitted\" type=\"date\"/>\n"
                              "    <parameter name=\"Ward\" default=\"GENERAL\"/>\n"
                              "  </parameters>\n"
                              "  <form/>\n"
                              "  <subreport name=\"Slip.rpt\"><form/></subreport>\n"
                              "</report>\n",
                              u"typed.rpt"_s));
}

struct ValueCase {
    int field;
    QVariant given;
    QVariant stored; // invalid: refused
    // Null when the value is to be accepted; the loop chooses its branch by this, not by the
    // stored value.
    const char* refusal;
};

} // namespace

TEST(ReportParameters, EachFieldTakesTheValuesOfItsType) {
    // Text is read by the field's type: "1,234.50" gives 1234.5 with its comma dropped, and
    // 12/04/2026 is month first, giving 4 December. An empty string is a value for a text field
    // but not for a number, while a Null variant is refused even by the text field.
    const ValueCase cases[] = {
        {0, u"DELA CRUZ, JUAN"_s, u"DELA CRUZ, JUAN"_s, nullptr},
        {0, 12.5, u"12.5"_s, nullptr},
        {0, QString(), QString(), nullptr},
        {0, QVariant(), QVariant(),
         "Report template typed.rpt, line 3: parameter field 0 \"Name\" (text) cannot take the "
         "value Null"},
        {1, 1500.0, 1500.0, nullptr},
        {1, 3, 3.0, nullptr},
        {1, u"1,234.50"_s, 1234.5, nullptr},
        {1, u"abc"_s, QVariant(),
         "Report template typed.rpt, line 4: parameter field 1 \"Amount\" (number) cannot take "
         "the value \"abc\""},
        {1, QString(), QVariant(),
         "Report template typed.rpt, line 4: parameter field 1 \"Amount\" (number) cannot take "
         "the value \"\""},
        {2, u"2026-12-04"_s, QDate(2026, 12, 4), nullptr},
        {2, u"12/04/2026"_s, QDate(2026, 12, 4), nullptr},
        {2, QDate(2026, 1, 31), QDate(2026, 1, 31), nullptr},
        {2, u"someday"_s, QVariant(),
         "Report template typed.rpt, line 5: parameter field 2 \"Admitted\" (date) cannot take "
         "the value \"someday\""},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.given.toString().toStdString());
        // A fresh report for each case, so a value set by an earlier one cannot hide that a
        // refusal left the field unset.
        auto report = typedReport();
        if (c.refusal) {
            try {
                report->setParameterValue(c.field, c.given);
                // Records the failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << "accepted";
            } catch (const ComponentError& error) {
                EXPECT_EQ(error.number(), ComponentError::ReportEngine);
                EXPECT_EQ(error.description(), QString::fromUtf8(c.refusal));
            }
            EXPECT_FALSE(report->hasParameterValue(c.field));
        } else {
            report->setParameterValue(c.field, c.given);
            EXPECT_EQ(report->parameterValue(c.field), c.stored);
        }
    }
}

TEST(ReportParameters, AFieldWithoutValueFallsBackToItsDefaultOrNothing) {
    auto report = typedReport();
    EXPECT_EQ(report->parameterValue(3), QVariant(u"GENERAL"_s));
    // Name has neither a value nor a default, which gives an invalid variant rather than an error.
    EXPECT_FALSE(report->parameterValue(0).isValid());
    report->setParameterValue(3, u"ICU"_s);
    EXPECT_EQ(report->parameterValue(3), QVariant(u"ICU"_s));
}

TEST(ReportParameters, FieldsOutsideTheReportAreAnError) {
    auto report = typedReport();
    // Valid fields are 0 to 3, so 4 is the first one past the end.
    EXPECT_THROW(report->setParameterValue(4, u"x"_s), ComponentError);
    EXPECT_THROW(report->setParameterValue(-1, u"x"_s), ComponentError);
}

TEST(ReportParameters, SubreportsAreFoundByNameInAnyCaseAndKeptWithTheReport) {
    auto report = typedReport();
    auto& slip = report->openSubreport(u"slip.rpt"_s);
    // Comparing addresses shows that both spellings lead to the same object, not to two equal
    // copies.
    EXPECT_EQ(&slip, &report->openSubreport(u"SLIP.RPT"_s));
    try {
        report->openSubreport(u"Receipt.rpt"_s);
        FAIL();
    } catch (const ComponentError& error) {
        EXPECT_EQ(error.number(), ComponentError::ReportEngine);
        EXPECT_EQ(error.description(), u"Report template typed.rpt, line 1: the "
                                       u"report has no subreport \"Receipt.rpt\""_s);
    }
}
