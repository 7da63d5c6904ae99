/*
 * Fills the consolidated statement template and its discharge slip with one sample admission and
 * checks what comes out. Values go in by parameter index, so the order of the two value lists has
 * to follow the order of the templates' parameters, and they are set before the report is exported
 * or laid out. One test reads the text back from an exported PDF; the others look at the laid-out
 * page items directly, where position and exact text can be checked. Each test opens a report of
 * its own, so no value carries over from one to another.
 */
#include "support/PdfText.h"
#include "support/QtPrinters.h"

#include "reportengine/Report.h"
#include "values/ComponentError.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using tavorin::Document;
using tavorin::PageItem;
using tavorin::Report;

namespace {

// The consolidated request's arrays for one admission: charges of 7,500.50 in all, of
// which 800.00 professional fees, and deductions of 4,200.00.
QVariantList mainParameters() {
    QVariantList p;
    for (int i = 0; i < 89; ++i) {
        // The value's type matters as well as its index: these slots start as the double 0.0 and
        // the rest as empty text. Indexes 22 and 24 are outside the number ranges, so their
        // amounts are given below as text.
        const bool number = i == 13 || i == 14 || (i >= 33 && i <= 57) || i == 88;
        p << (number ? QVariant(0.0) : QVariant(QString()));
    }
    p[1] = u"DELA CRUZ, JUAN S."_s;
    p[2] = u"H1 / A1"_s;
    p[3] = u"12 MABINI ST., QUEZON CITY"_s;
    p[9] = u"12/01/2026 (08:30:00)"_s;
    p[10] = u"12/04/2026 (12:00:00)"_s;
    p[12] = u"301"_s;
    p[13] = 1500.0;
    p[14] = 3.46;
    p[15] = u"PAY"_s;
    p[17] = u"12/01/2026"_s;
    p[21] = u"PRIVATE 301"_s;
    p[22] = u"1500.00"_s;
    p[24] = u"4500.00"_s;
    // The charges add up as 4,500.00 + 1,200.50 + 1,800.00 = 7,500.50. The 800.00 at index 49 is
    // already inside the 1,800.00 at 48; counted again it would make 8,300.50.
    p[33] = 4500.0;
    p[34] = 1200.5;
    p[48] = 1800.0; // MISC plus MD
    p[49] = 800.0;
    // Deductions are 1,200.00 + 3,000.00 = 4,200.00, which leaves the balance of 3,300.50 that the
    // printed form is checked for. Change an amount here and the expected phrases must change with
    // it.
    p[50] = 1200.0;
    p[54] = 3000.0;
    p[58] = u"MARIA CLARA"_s;
    p[59] = u"ANDRES BONIFACIO"_s;
    p[60] = u"APOLINARIO MABINI"_s;
    p[61] = u"MEMBER"_s;
    p[86] = u"NO SPECIAL ARRANGEMENT"_s;
    return p;
}

// DELA CRUZ, ANA appears in this list and not in the main one, so finding that text on the page
// proves the slip was printed.
QVariantList slipParameters() {
    return {u"DELA CRUZ, JUAN S."_s,
            u"12 MABINI ST., QUEZON CITY"_s,
            u"DELA CRUZ, ANA"_s,
            u"SAN JUAN"_s,
            u"12/01/2026 (08:30:00)"_s,
            u"12/04/2026 (12:00:00)"_s,
            u"301"_s,
            3.456,
            u"12/01/2026"_s,
            u"A1"_s,
            u"PA"_s};
}

std::shared_ptr<Report> filledConsolidated() {
    auto report =
        Report::open(QStringLiteral(TAVORIN_TEMPLATES_DIR "/CorvaneSOAWithBackbone_New.rpt"));
    const QVariantList main = mainParameters();
    // The loop runs to the template's own count, so the list must hold at least that many values;
    // a parameter added to the template needs an entry here too.
    for (int i = 0; i < report->parameterCount(); ++i) {
        report->setParameterValue(i, main[i]);
    }
    // Held by reference, so the values reach the sub-report that the call hands out and not a copy
    // of it.
    auto& slip = report->openSubreport(u"CorvaneSOAWithBackbone_WithSubReport.rpt"_s);
    const QVariantList sub = slipParameters();
    for (int i = 0; i < slip.parameterCount(); ++i) {
        slip.setParameterValue(i, sub[i]);
    }
    return report;
}

// Whole words, so that a count matches an amount exactly and not as part of a longer one.
QStringList words(const QString& text) {
    return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST(FormReport, ConsolidatedStatementPrintsItsValuesFormattedAndTotalled) {
    auto report = filledConsolidated();
    // Kept in the build folder, so a person can look at the form.
    QDir(QStringLiteral(TAVORIN_BUILD_TREE)).mkpath(u"screenshots"_s);
    const QString pdf = QStringLiteral(TAVORIN_BUILD_TREE "/screenshots/consolidated.pdf");
    report->exportPdf(pdf);
    // These two checks stop the test on failure, since the text of page 0 is read right after
    // them.
    ASSERT_EQ(pdfPageCount(pdf), 1);
    const QStringList pages = pdfPagesText(pdf);
    ASSERT_EQ(pages.size(), 1);
    // Runs of blanks and line breaks become one blank, so a label and its amount match as one
    // phrase however far apart they are set.
    const QString text = pages[0].simplified();
    const char* expected[] = {
        "PRELIMINARY STATEMENT OF ACCOUNT",
        "DELA CRUZ, JUAN S.",
        "H1 / A1",
        "12/04/2026 (12:00:00)",
        "Room Rate: 1,500.00",
        "Days Confined: 3.46",
        "Room and Board 4,500.00",
        "Drugs and Medicines 1,200.50",
        "Miscellaneous 1,800.00",
        "Miscellaneous 1,800.00 including professional fees of 800.00",
        "TOTAL CHARGES 7,500.50",
        "TOTAL DEDUCTIONS 4,200.00",
        "BALANCE DUE 3,300.50",
        "MARIA CLARA",
        "ANDRES BONIFACIO",
        "NO SPECIAL ARRANGEMENT",
        "DISCHARGE SLIP",
        "PRIVATE 301",
    };
    for (const char* phrase : expected) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase << "\n"
                                                              << text.toStdString();
    }
}

// Every text of the form lies on the paper, and the slip's values are placed below the
// statement's signatures.
TEST(FormReport, EveryTextIsOnThePageAndTheSlipSitsBelowTheStatement) {
    auto report = filledConsolidated();
    const Document& document = report->layout();
    ASSERT_EQ(document.pages.size(), 1);
    const QRectF paper(QPointF(0, 0), document.pageSize);
    // Below any place on the page, so a text that is never found fails the comparisons after the
    // loop.
    double signatureY = -1, slipY = -1;
    for (const PageItem& item : document.pages[0].items) {
        if (item.kind != PageItem::Kind::Text) {
            continue;
        }
        EXPECT_TRUE(paper.contains(item.rect)) << item.text.toStdString();
        if (item.text == u"APOLINARIO MABINI"_s) {
            signatureY = item.rect.top();
        }
        if (item.text == u"DELA CRUZ, ANA"_s) {
            slipY = item.rect.top();
        }
    }
    EXPECT_GT(signatureY, 0);
    EXPECT_GT(slipY, signatureY);
    // The outline names the form, its sections and the slip by its title, each where it
    // begins on the page.
    QStringList outline;
    // Starts under zero so that an entry at the very top of the page still passes.
    double above = -1;
    for (const auto& entry : document.outline) {
        // An entry below the top level is indented by two blanks, which lets one list of strings
        // check both titles and nesting.
        outline << u"%1%2"_s.arg(entry.level ? u"  "_s : QString(), entry.title);
        EXPECT_EQ(entry.page, 0);
        EXPECT_GE(entry.y, above) << entry.title.toStdString(); // two columns share a line
        above = entry.y;
    }
    EXPECT_EQ(outline, (QStringList{
                           u"Preliminary Statement of Account"_s,
                           u"  Patient and admission"_s,
                           u"  Room periods"_s,
                           u"  Charges"_s,
                           u"  Deductions"_s,
                           u"  Membership and arrangements"_s,
                           u"  Signatures"_s,
                           u"  Discharge Slip"_s,
                       }));
    EXPECT_DOUBLE_EQ(document.outline.last().y, 652.0);
}

// A kept statement's number and issue time sit in the top margin, clear of every other text
// of the form; a statement not kept shows no such line.
TEST(FormReport, AKeptStatementNamesItsNumberInTheTopMargin) {
    const QString mark = u"Statement No. 42 issued on 2026-12-22 10:00:00"_s;
    for (const bool kept : {false, true}) {
        auto report = filledConsolidated();
        if (kept) {
            report->setField(u"Statement"_s, u"42"_s);
            report->setField(u"Issued"_s, u"2026-12-22 10:00:00"_s);
        }
        const Document& document = report->layout();
        ASSERT_EQ(document.pages.size(), 1);
        const double topMargin = report->definition().page.marginTop;
        // Stays null when no statement line is found, which is what the form not kept must show.
        QRectF markRect;
        QVector<QRectF> others;
        for (const PageItem& item : document.pages[0].items) {
            if (item.kind != PageItem::Kind::Text) {
                continue;
            }
            // Matched by its opening words alone, so a line with a wrong number or time is still
            // caught, and then fails the exact comparison.
            if (item.text.startsWith(u"Statement No."_s)) {
                EXPECT_EQ(item.text, mark);
                markRect = item.rect;
            } else {
                others << item.rect;
            }
        }
        EXPECT_EQ(!markRect.isNull(), kept);
        if (kept) {
            EXPECT_LE(markRect.bottom(), topMargin);
            for (const QRectF& other : others) {
                EXPECT_GE(other.top(), markRect.bottom());
            }
        }
    }
}

// Fields the caller leaves without a value print nothing, and the rest still prints.
TEST(FormReport, FieldsWithoutValuesPrintNothing) {
    auto report =
        Report::open(QStringLiteral(TAVORIN_TEMPLATES_DIR "/CorvaneSOAWithBackbone_New.rpt"));
    // Only parameters 0 and 1 are set, the first to an empty text; the others are left as the
    // template opens them.
    report->setParameterValue(0, QString());
    report->setParameterValue(1, u"SANTOS, PEDRO"_s);
    QStringList texts;
    for (const PageItem& item : report->layout().pages[0].items) {
        if (item.kind == PageItem::Kind::Text) {
            texts << item.text;
        }
    }
    EXPECT_TRUE(texts.contains(u"SANTOS, PEDRO"_s));
    EXPECT_TRUE(texts.contains(u"BALANCE DUE"_s));
    EXPECT_FALSE(texts.contains(u"(0.00)"_s));
    // The filled form prints 1,500.00 as its room rate; here no such amount may appear as a word
    // of its own.
    EXPECT_EQ(words(texts.join(QLatin1Char(' '))).count(u"1,500.00"_s), 0);
}

// The form shows every date of the admission in one form, whichever the database gave:
// a date mask reads the date that leads a longer text and keeps the rest.
TEST(FormReport, DatesReadAlikeWhateverFormTheDatabaseGave) {
    auto report =
        Report::open(QStringLiteral(TAVORIN_TEMPLATES_DIR "/CorvaneSOAWithBackbone_New.rpt"));
    // A leading 2026-12-01 turns into 12/01/2026 and the time after it stays. A text already in
    // that form, one with no date in front and one with an impossible date, such as month 13, come
    // out unchanged.
    const struct {
        int element;
        const char* value;
        const char* shown;
    } cases[] = {
        {9, "2026-12-01 (08:30:00)", "12/01/2026 (08:30:00)"},
        {10, "12/04/2026 (17:00:00)", "12/04/2026 (17:00:00)"},
        {17, "2026-12-01", "12/01/2026"},
        {19, "2026-12-03", "12/03/2026"},
        {25, "PENDING (ward)", "PENDING (ward)"},
        {27, "2026-13-45 (x)", "2026-13-45 (x)"},
    };
    for (const auto& c : cases) {
        report->setParameterValue(c.element, QString::fromUtf8(c.value));
    }
    QStringList texts;
    for (const PageItem& item : report->layout().pages[0].items) {
        if (item.kind == PageItem::Kind::Text) {
            texts << item.text;
        }
    }
    for (const auto& c : cases) {
        // The list is searched for a whole item, not a part of one, so the 12/01/2026 expected of
        // element 17 is not met by element 9's longer text with the same date.
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.shown))) << c.value;
    }
}
