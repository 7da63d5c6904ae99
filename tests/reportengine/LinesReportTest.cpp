#include "support/LineStoreFixture.h"
#include "support/PdfText.h"
#include "support/QtPrinters.h"

#include "reportengine/Report.h"
#include "values/ComponentError.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

using tavorin::ComponentError;
using tavorin::Report;

namespace {

QString templateFile(const QString& name) {
    return QStringLiteral(TAVORIN_TEMPLATES_DIR "/") + name;
}

std::shared_ptr<Report> openLinesReport(const LineStoreFixture& store, const QString& user,
                                        const QString& name = u"textonlyprototype2.rpt"_s) {
    auto report = Report::open(templateFile(name));
    report->setLogOnInfo(0, store.folder(), u"PatientData"_s, u"sa"_s, u"secret"_s);
    report->setParameterValue(0, user);
    return report;
}

// A page's lines as pdftotext lays them out, compared by their words: the tool rebuilds the
// blanks between words from glyph positions, so only the words and their lines are exact.
QStringList wordLines(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines) {
        const QString words = line.simplified();
        if (!words.isEmpty()) {
            out << words;
        }
    }
    return out;
}

} // namespace

// Every text template prints the user's lines, 72 to a page, in line-number order; the
// short last page takes lines from the one before, and the bottom margin says the page.
TEST(LinesReport, PdfHoldsTheStoredLinesWithTheLayoutsPageBreaks) {
    LineStoreFixture store;
    const QStringList lines = LineStoreFixture::statementLines(150);
    store.addLines(u"CLERK1"_s, lines);
    store.addLines(u"CLERK2"_s, {u"SOMEONE ELSE'S LINE"_s});
    QTemporaryDir out;
    for (const char* name :
         {"textonlyprototype2.rpt", "textonlyprototype3.rpt", "textonlyprototype4.rpt"}) {
        SCOPED_TRACE(name);
        auto report = openLinesReport(store, u"CLERK1"_s, QLatin1String(name));
        const QString pdf = out.filePath(QLatin1String(name) + u".pdf"_s);
        report->exportPdf(pdf);
        ASSERT_EQ(pdfPageCount(pdf), 3);
        const QStringList pages = pdfPagesText(pdf);
        ASSERT_EQ(pages.size(), 3);
        // 150 lines: the third page would hold 6, so it begins 14 lines from the end.
        const int first[] = {0, 72, 136, 150};
        for (int p = 0; p < 3; ++p) {
            QStringList printed = wordLines(pages[p].split(QLatin1Char('\n')));
            ASSERT_FALSE(printed.isEmpty());
            EXPECT_EQ(printed.takeLast(), u"Page %1 of 3"_s.arg(p + 1));
            const QStringList expected = wordLines(lines.mid(first[p], first[p + 1] - first[p]));
            EXPECT_EQ(printed, expected) << "page " << p + 1;
        }
    }
}

TEST(LinesReport, TextExportEqualsTheStoreInLineNumberOrder) {
    LineStoreFixture store;
    // Written out of order, with a blank line, an empty line and trailing blanks kept.
    store.addLine(u"U1"_s, 5, u"third  "_s);
    store.addLine(u"U1"_s, 2, u"first ÑANDÚ"_s);
    store.addLine(u"U1"_s, 4, QString());
    store.addLine(u"U1"_s, 3, u"   "_s);
    store.addLine(u"U2"_s, 1, u"not mine"_s);
    auto report = openLinesReport(store, u"U1"_s);
    QTemporaryDir out;
    const QString path = out.filePath(u"lines.txt"_s);
    report->exportText(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), u"first ÑANDÚ\n   \n\nthird  \n\f"_s);
}

// A procedure that gives the lines in another order still has them printed and exported by
// the template's order column, equal numbers keeping the order they came in.
TEST(LinesReport, LinesReadOutOfOrderArePutInTheOrderOfTheirColumn) {
    LineStoreFixture store;
    const QStringList lines = LineStoreFixture::statementLines(150);
    store.addLines(u"U1"_s, lines);
    store.addLine(u"U1"_s, 40, u"second of the two numbered 40"_s);
    store.readInOrder(u"LineNo % 7, LineNo DESC, LineText = 'second of the two numbered 40'"_s);
    QStringList expected = lines;
    expected.insert(40 - 2 + 1, u"second of the two numbered 40"_s);
    auto report = openLinesReport(store, u"U1"_s);
    EXPECT_EQ(report->lines(), expected);
    QTemporaryDir out;
    const QString path = out.filePath(u"ordered.txt"_s);
    report->exportText(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), LineStoreFixture::exportedText(expected));
}

// A loose page names its statement in the margin; the lines and the export stay as stored.
TEST(LinesReport, EveryPageNamesTheAdmissionThePatientAndItsNumber) {
    LineStoreFixture store;
    const QStringList lines = LineStoreFixture::statementLines(72 + 5);
    store.addLines(u"CLERK1"_s, lines);
    auto report = openLinesReport(store, u"CLERK1"_s);
    report->setField(u"Admission"_s, u"A000001"_s);
    report->setField(u"Patient"_s, u"PEÑA, JOSÉ M."_s);
    QTemporaryDir out;
    const QString pdf = out.filePath(u"margin.pdf"_s);
    report->exportPdf(pdf);
    const QStringList pages = pdfPagesText(pdf);
    ASSERT_EQ(pages.size(), 2);
    for (int p = 0; p < 2; ++p) {
        const QStringList printed = wordLines(pages[p].split(QLatin1Char('\n')));
        ASSERT_FALSE(printed.isEmpty());
        EXPECT_EQ(printed.last(), u"A000001 PEÑA, JOSÉ M. Page %1 of 2"_s.arg(p + 1));
    }
    EXPECT_EQ(report->lines(), lines);
    const QString text = out.filePath(u"margin.txt"_s);
    report->exportText(text);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), LineStoreFixture::exportedText(lines));
}

// A kept statement's pages also name its number and issue time, a reprint says so, and
// every copy that leaves the engine is told with its file and pages; the stored lines and
// the export are still the lines alone.
TEST(LinesReport, AKeptStatementsPagesNameItsNumberAndEachCopyIsTold) {
    using tavorin::Delivery;
    LineStoreFixture store;
    const QStringList lines = LineStoreFixture::statementLines(72 + 5);
    store.addLines(u"CLERK1"_s, lines);
    auto report = openLinesReport(store, u"CLERK1"_s);
    report->setField(u"Admission"_s, u"A000001"_s);
    report->setField(u"Patient"_s, u"PEÑA, JOSÉ M."_s);
    report->setField(u"Statement"_s, u"17"_s);
    report->setField(u"Issued"_s, u"2026-12-22 10:00:00"_s);
    report->setField(u"Reprint"_s, u"REPRINT"_s);
    std::vector<Delivery> told;
    report->setDeliveryObserver([&told](const Delivery& delivery) { told.push_back(delivery); });
    QTemporaryDir out;
    const QString pdf = out.filePath(u"kept.pdf"_s);
    const QString text = out.filePath(u"kept.txt"_s);
    report->exportPdf(pdf);
    report->exportText(text);
    const QStringList pages = pdfPagesText(pdf);
    ASSERT_EQ(pages.size(), 2);
    for (int p = 0; p < 2; ++p) {
        const QStringList printed = wordLines(pages[p].split(QLatin1Char('\n')));
        ASSERT_FALSE(printed.isEmpty());
        EXPECT_EQ(printed.last(), u"A000001 PEÑA, JOSÉ M. Statement No. 17 issued "
                                  u"on 2026-12-22 10:00:00 REPRINT Page %1 of 2"_s.arg(p + 1));
    }
    EXPECT_EQ(report->lines(), lines);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), LineStoreFixture::exportedText(lines));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].kind, Delivery::Kind::Pdf);
    EXPECT_EQ(told[0].destination, pdf);
    EXPECT_EQ(told[0].pages, 2);
    EXPECT_EQ(told[1].kind, Delivery::Kind::Text);
    EXPECT_EQ(told[1].destination, text);
    EXPECT_EQ(told[1].pages, 2);
}

// The summary's 80-column pages print in a larger type than the 120-column listing.
// One type for each part of a statement: every page of the listing in the size of the
// listing's widest line, whatever each page holds, and the summary, from the page where its
// heading stands, in the larger type of its 80 columns.
TEST(LinesReport, EachPartIsSetInOneTypeSizedForItsWidestLine) {
    LineStoreFixture store;
    QStringList lines;
    // A listing whose first page is narrower than its second, then the summary.
    for (int i = 0; i < 72; ++i) {
        lines << QString(96, QLatin1Char('A'));
    }
    for (int i = 0; i < 72; ++i) {
        lines << QString(i == 40 ? 120 : 100, QLatin1Char('B'));
    }
    lines << u"%1* * * S U M M A R Y * * *"_s.arg(QString(27, QLatin1Char(' ')));
    for (int i = 0; i < 71 + 40; ++i) {
        lines << QString(80, QLatin1Char('S'));
    }
    store.addLines(u"CLERK1"_s, lines);
    auto report = openLinesReport(store, u"CLERK1"_s);
    const tavorin::Document& document = report->layout();
    ASSERT_EQ(document.pages.size(), 4);
    const auto sizes = [&document](int page) {
        QSet<double> found;
        for (const auto& item : document.pages[page].items) {
            if (item.kind == tavorin::PageItem::Kind::Line) {
                found << document.fonts[item.font].size;
            }
        }
        return found;
    };
    for (int page = 0; page < 4; ++page) {
        EXPECT_EQ(sizes(page).size(), 1) << "page " << page + 1;
    }
    const double listing = *sizes(0).begin();
    const double summary = *sizes(2).begin();
    EXPECT_EQ(sizes(1), QSet<double>{listing}) << "the listing changes type on its page 2";
    EXPECT_EQ(sizes(3), QSet<double>{summary}) << "the summary changes type on its page 2";
    EXPECT_GT(summary, listing * 1.2);
    // Both still fit: the listing's 120 and the summary's 80 characters across the
    // printable width.
    const double across = document.pageSize.width() - 2 * 0.3 * 72;
    EXPECT_LE(listing * 0.6 * 120, across + 1);
    EXPECT_GT(listing * 0.6 * 120, across * 0.95) << "the listing is not sized for its widest line";
    EXPECT_LE(summary * 0.6 * 80, across + 1);
}

TEST(LinesReport, AUserWithoutLinesGetsOneEmptyPage) {
    LineStoreFixture store;
    auto report = openLinesReport(store, u"NOBODY"_s);
    EXPECT_EQ(report->layout().pages.size(), 1);
    EXPECT_TRUE(report->lines().isEmpty());
}

// The font is chosen so the widest line fits across the printable width: a footer text
// longer than the template's width shrinks the font rather than running off the paper,
// and trailing blanks, which print nothing, do not.
TEST(LinesReport, EveryFullLineFitsInsideTheMargins) {
    const QString full(120, QLatin1Char('W'));
    const struct {
        QStringList lines;
        int widest; // characters that must fit
        bool sameSizeAsFull;
    } cases[] = {
        {{full}, 120, true},
        {{full, QString(150, QLatin1Char('W'))}, 150, false},
        {{full, QString(100, QLatin1Char('W')) + QString(60, QLatin1Char(' '))}, 120, true},
    };
    double fullSize = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widest);
        LineStoreFixture store;
        store.addLines(u"U"_s, c.lines);
        auto report = openLinesReport(store, u"U"_s);
        const auto& document = report->layout();
        // The lines' type comes first; the margin texts' follow it.
        ASSERT_FALSE(document.fonts.isEmpty());
        QFont font(document.fonts[0].family);
        font.setPixelSize(1000);
        const double advance =
            QFontMetricsF(font).horizontalAdvance(QString(c.widest, QLatin1Char('W')));
        const double width = advance / 1000.0 * document.fonts[0].size;
        const auto& page = report->definition().page;
        EXPECT_LE(width, document.pageSize.width() - page.marginLeft - page.marginRight);
        EXPECT_GT(document.fonts[0].size, 6.0);
        if (fullSize == 0.0) {
            fullSize = document.fonts[0].size;
        }
        EXPECT_EQ(document.fonts[0].size == fullSize, c.sameSizeAsFull);
    }
}

TEST(LinesReport, ATableReadBeforeItsLogonIsAnErrorNamingTheTable) {
    auto report = Report::open(templateFile(u"textonlyprototype2.rpt"_s));
    report->setParameterValue(0, u"U"_s);
    try {
        report->layout();
        FAIL() << "no error";
    } catch (const ComponentError& error) {
        EXPECT_EQ(error.number(), ComponentError::ReportEngine);
        EXPECT_EQ(error.description(),
                  u"Report template textonlyprototype2.rpt, line 9: table \"lines\" "
                  u"is read before it is logged on"_s);
    }
}

TEST(LinesReport, ARefusedLogonNamesTemplateLineAndServerButNotThePassword) {
    auto report = Report::open(templateFile(u"textonlyprototype2.rpt"_s));
    try {
        report->setLogOnInfo(0, u"/no/such/folder"_s, u"PatientData"_s, u"sa"_s, u"TopSecret42"_s);
        FAIL() << "no error";
    } catch (const ComponentError& error) {
        EXPECT_EQ(error.number(), ComponentError::ReportEngine);
        EXPECT_TRUE(error.description().startsWith(
            u"Report template textonlyprototype2.rpt, line 9: logon to table "
            u"\"lines\" on server \"/no/such/folder\""_s))
            << error.description().toStdString();
        EXPECT_FALSE(error.description().contains(u"TopSecret42"_s));
    }
    EXPECT_FALSE(report->isLoggedOn(0));
}

namespace {

// The build tells the report how many lines it stored; a read-back of another count (a
// hospital's procedure that returns fewer, none or more) is refused, naming the procedure
// and both counts, and no file is written.
TEST(LinesReport, AReadBackOfAnotherCountThanStoredIsRefused) {
    const struct {
        const char* name;
        int stored;   // lines in the table for the user
        int expected; // lines the build says it stored
    } cases[] = {
        {"same", 5, 5},
        {"fewer", 5, 8},
        {"none", 0, 8},
        {"more", 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineStoreFixture store;
        store.addLines(u"U1"_s, LineStoreFixture::statementLines(c.stored));
        auto report = openLinesReport(store, u"U1"_s);
        report->expectStoredLines(c.expected, u"U1"_s);
        QTemporaryDir out;
        const QString path = out.filePath(u"soa.pdf"_s);
        if (c.stored == c.expected) {
            EXPECT_NO_THROW(report->exportPdf(path));
            EXPECT_TRUE(QFile::exists(path));
            continue;
        }
        try {
            report->exportPdf(path);
            ADD_FAILURE() << "a statement was made of " << c.stored << " lines of " << c.expected;
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), ComponentError::Database);
            EXPECT_TRUE(e.description().startsWith(
                u"Billing..sp_billing_soa_get_lines gave back %1 lines of user "
                u"\"U1\" where the statement stored %2"_s.arg(c.stored)
                    .arg(c.expected)))
                << e.description().toStdString();
        }
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_THROW(report->lines(), ComponentError);
    }
}

// A template without a body would come out as one blank page that looks printed.
TEST(LinesReport, ATemplateWithoutABodyIsRefusedWhenShown) {
    auto report = Report::open(QStringLiteral(TAVORIN_BAD_TEMPLATES_DIR "/no_body.rpt"));
    QTemporaryDir out;
    const QString path = out.filePath(u"soa.pdf"_s);
    try {
        report->exportPdf(path);
        ADD_FAILURE() << "a report without a body was exported";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::ReportEngine);
        EXPECT_EQ(e.description(),
                  u"Report template no_body.rpt, line 2: the report has no body to "
                  u"show: it needs a <lines> or a <form> element"_s);
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_THROW(report->layout(), ComponentError);
}

} // namespace
