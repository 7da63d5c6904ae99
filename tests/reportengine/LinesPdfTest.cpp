#include "support/LineStoreFixture.h"
#include "support/PdfPages.h"
#include "support/PdfText.h"

#include "reportengine/LinesPdf.h"
#include "reportengine/PageRenderer.h"
#include "reportengine/Report.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

using tavorin::PageRenderer;
using tavorin::Report;

namespace {

// A statement as the component stores it: the 120-column listing, its charge lines dated at
// column 2, the subtotal, then the 80-column summary under its heading.
QStringList statement(int charges, const QString& patient) {
    QStringList lines;
    lines << u"%1PAGE NO: 1"_s.arg(QString(99, QLatin1Char(' ')));
    lines << QString();
    lines << u"%1PATIENT`S STATEMENT OF ACCOUNT"_s.arg(QString(48, QLatin1Char(' ')));
    lines << u"     PATIENT: %1"_s.arg(patient).leftJustified(62) + u"ADMISSION NO. : A000001"_s;
    lines << QString(120, QLatin1Char('='));
    const char* const items[] = {"SKULL APL", "IV SET (MACRO)", "CEFUROXIME 750MG \\ VIAL",
                                 "ECG 12 LEADS", "PARACETAMOL 500MG TAB"};
    for (int i = 0; i < charges; ++i) {
        lines << u" %1 PH CS-%2 %3 %4 %5 %6"_s
                     .arg(u"09/%1/2026"_s.arg(1 + i % 28, 2, 10, QLatin1Char('0')))
                     .arg(100800 + i)
                     .arg(QString::fromLatin1(items[i % 5]).leftJustified(40))
                     .arg(1 + i % 9, 3)
                     .arg(double(i % 97) * 12.5 + 15, 11, 'f', 2)
                     .arg(double(i) * 101.25, 30, 'f', 2);
        if (i % 5 == 4) {
            lines << QString();
        }
    }
    lines << QString(120, QLatin1Char('='));
    lines << u"%1* * * S U M M A R Y * * *"_s.arg(QString(27, QLatin1Char(' ')));
    for (int i = 0; i < 30; ++i) {
        lines << u"  %1 %2"_s.arg(u"ROOM AND BOARD %1"_s.arg(i).leftJustified(50))
                     .arg(double(i) * 1234.5, 26, 'f', 2);
    }
    lines << u"  PREPARED BY: %1   "_s.arg(patient);
    return lines;
}

// Measured at 144 dots per inch: the two writers' pages differ by at most about 800 grey
// levels in a block and in fewer than 0.05 % of the pixels; one character changed differs
// by some 3,800 in its block, a line half a point lower by 4,600.
bool withinTolerance(const Difference& d) {
    return d.differingShare < 0.005 && d.largestBlock < 2000;
}

struct Case {
    const char* name;
    const char* templateFile;
    QStringList lines;
    bool kept = false;
    int fromPage = 0;
    int toPage = 0;
    bool subject = true;
};

} // namespace

// The lines writer's PDF of each text template against Qt's engine on the same pages: the
// same text to pdftotext -layout, byte for byte; the same pages, size, title and metadata;
// a clean file with its one face embedded as a subset; and the same page images, within
// what antialiasing moves. A pixel may differ by a faint step where the two files place a
// glyph a ten-thousandth of a point apart; at most 0.5 % of a page may differ by more, and
// no 8-by-8 block by 2,000 grey levels in all (a glyph changed, drawn elsewhere or left
// out differs by twice that and more).
TEST(LinesPdf, WritesTheSameDocumentAsQtsEngineInASubsetOfTheFace) {
    const Case cases[] = {
        {"listing and summary, two types", "textonlyprototype2.rpt",
         statement(160, u"PEÑA, JOSÉ M."_s)},
        {"kept reprint, outpatient", "textonlyprototype3.rpt", statement(70, u"ÑANDÚ, ÉLAN"_s),
         true},
        {"summary only", "textonlyprototype4.rpt", statement(0, u"O'BRIEN (JR.), ANA"_s)},
        {"letters outside Latin-1", "textonlyprototype2.rpt",
         statement(20, u"ŁUKASZ ŻÓŁĆ, ΑΘΗΝΑ Ωμέγα, Дмитрий"_s)},
        {"pages 2 to 3 of 4", "textonlyprototype2.rpt", statement(220, u"DELA CRUZ, JUAN"_s), false,
         2, 3},
        {"no subject", "textonlyprototype2.rpt", statement(10, u"LIM, ANA"_s), false, 0, 0, false},
    };
    QTemporaryDir out;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LineStoreFixture store;
        store.addLines(u"CLERK1"_s, test.lines);
        auto report = Report::open(QStringLiteral(TAVORIN_TEMPLATES_DIR "/") +
                                   QLatin1String(test.templateFile));
        report->setLogOnInfo(0, store.folder(), u"PatientData"_s, u"sa"_s, QString());
        report->setParameterValue(0, u"CLERK1"_s);
        report->setReportTitle(u"SOA A000001 PEÑA, JOSÉ M."_s);
        if (test.subject) {
            report->setReportSubject(u"Statement of Account, admission A000001"_s);
        }
        report->setField(u"Admission"_s, u"A000001"_s);
        report->setField(u"Patient"_s, test.lines[3].mid(14).trimmed());
        if (test.kept) {
            report->setField(u"Statement"_s, u"1207"_s);
            report->setField(u"Issued"_s, u"2026-12-22 10:30:00"_s);
            report->setField(u"Reprint"_s, u"REPRINT"_s);
        }
        const QString dir = out.filePath(QString::fromLatin1(test.name).replace(' ', '_'));
        QDir().mkpath(dir);
        const QString ours = dir + u"/ours.pdf"_s;
        const QString qt = dir + u"/qt.pdf"_s;
        if (test.fromPage == 0) {
            report->exportPdf(ours);
        } else {
            writeFile(ours, PageRenderer::pdfBytes(report->layout(), test.fromPage, test.toPage));
        }
        writeFile(qt, PageRenderer::qtPdfBytes(report->layout(), test.fromPage, test.toPage));

        const ToolRun check = runTool(u"qpdf"_s, {u"--check"_s, ours});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
        const QString fonts = QString::fromUtf8(runTool(u"pdffonts"_s, {ours}).out);
        const QStringList rows = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        ASSERT_FALSE(rows.isEmpty()) << fonts.toStdString();
        // name, type, encoding, then emb, sub and uni.
        static const QRegularExpression embeddedSubset(
            u"^[A-Z]{6}\\+DejaVuSansMono .* yes yes yes "_s);
        for (const QString& row : rows) {
            EXPECT_TRUE(row.contains(embeddedSubset)) << row.toStdString();
        }

        EXPECT_EQ(infoWithoutDate(ours), infoWithoutDate(qt));
        EXPECT_EQ(pdfInfo(ours, QString(), true), pdfInfo(qt, QString(), true));
        const ToolRun oursText = runTool(u"pdftotext"_s, {u"-layout"_s, ours, u"-"_s});
        const ToolRun qtText = runTool(u"pdftotext"_s, {u"-layout"_s, qt, u"-"_s});
        ASSERT_EQ(oursText.exitCode, 0);
        EXPECT_FALSE(qtText.out.trimmed().isEmpty());
        EXPECT_TRUE(oursText.out == qtText.out)
            << "ours:\n"
            << oursText.out.left(3000).toStdString() << "\nQt's:\n"
            << qtText.out.left(3000).toStdString();

        const QVector<Image> oursPages = renderPages(ours, dir + u"/ours"_s);
        const QVector<Image> qtPages = renderPages(qt, dir + u"/qt"_s);
        ASSERT_FALSE(qtPages.isEmpty());
        ASSERT_EQ(oursPages.size(), qtPages.size());
        for (int p = 0; p < qtPages.size(); ++p) {
            ASSERT_EQ(oursPages[p].width, qtPages[p].width) << "page " << p + 1;
            ASSERT_EQ(oursPages[p].height, qtPages[p].height) << "page " << p + 1;
            const Difference d = compare(oursPages[p], qtPages[p]);
            EXPECT_TRUE(withinTolerance(d))
                << "page " << p + 1 << ": " << d.differingShare
                << " of the pixels differ, the largest block by " << d.largestBlock;
        }
    }
}

// The tolerance lets antialiasing through and nothing a reader would see: one character
// changed, one line set half a point lower, a margin text left out or a type a tenth of a
// point larger all fail it.
TEST(LinesPdf, ThePageComparisonSeesAGlyphChangedOrMoved) {
    using tavorin::Document;
    using tavorin::PageItem;
    LineStoreFixture store;
    store.addLines(u"CLERK1"_s, statement(40, u"PEÑA, JOSÉ M."_s));
    auto report = Report::open(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype2.rpt"));
    report->setLogOnInfo(0, store.folder(), u"PatientData"_s, u"sa"_s, QString());
    report->setParameterValue(0, u"CLERK1"_s);
    report->setField(u"Admission"_s, u"A000001"_s);
    const Document original = report->layout();
    const auto lineItem = [](Document& document, int n) -> PageItem& {
        int seen = 0;
        for (PageItem& item : document.pages[0].items) {
            if (item.kind == PageItem::Kind::Line && seen++ == n) {
                return item;
            }
        }
        return document.pages[0].items[0];
    };
    struct Fault {
        const char* name;
        std::function<void(Document&)> make;
    };
    const Fault faults[] = {
        {"one character changed",
         [&](Document& d) { lineItem(d, 8).text.replace(u"09/"_s, u"08/"_s); }},
        {"one line half a point lower", [&](Document& d) { lineItem(d, 12).baseline.ry() += 0.5; }},
        {"a margin text left out",
         [](Document& d) {
             auto& items = d.pages[0].items;
             items.erase(std::remove_if(items.begin(), items.end(),
                                        [](const PageItem& item) {
                                            return item.kind == PageItem::Kind::Text;
                                        }),
                         items.end());
         }},
        {"a type a tenth of a point larger", [](Document& d) { d.fonts[0].size += 0.1; }},
    };
    QTemporaryDir out;
    writeFile(out.filePath(u"original.pdf"_s), PageRenderer::qtPdfBytes(original));
    const QVector<Image> before =
        renderPages(out.filePath(u"original.pdf"_s), out.filePath(u"a"_s));
    ASSERT_FALSE(before.isEmpty());
    int n = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        Document changed = original;
        fault.make(changed);
        const QString pdf = out.filePath(u"changed%1.pdf"_s.arg(n));
        writeFile(pdf, PageRenderer::pdfBytes(changed));
        const QVector<Image> after = renderPages(pdf, out.filePath(u"b%1"_s.arg(n++)));
        ASSERT_EQ(after.size(), before.size());
        const Difference d = compare(before[0], after[0]);
        EXPECT_FALSE(withinTolerance(d)) << d.differingShare << " of the pixels differ, the "
                                         << "largest block by " << d.largestBlock;
    }
}

// A type size whose number in full is longer than a short conversion buffer: the content
// says it digit for digit, not whatever bytes a failed conversion left behind.
TEST(LinesPdf, ALongNumberIsWrittenWhole) {
    using tavorin::Document;
    using tavorin::PageItem;
    Document document;
    document.hasLines = true;
    document.fonts.push_back(tavorin::FontSpec{u"DejaVu Sans Mono"_s, 1e70});
    PageItem line;
    line.kind = PageItem::Kind::Line;
    line.baseline = QPointF(36, 72);
    line.text = u"TOTAL"_s;
    document.pages.push_back(tavorin::Page{{line}});
    const auto bytes = tavorin::LinesPdf::write(document, 0, 0, {});
    ASSERT_TRUE(bytes.has_value());
    QTemporaryDir out;
    const QString pdf = out.filePath(u"long.pdf"_s);
    const QString plain = out.filePath(u"plain.pdf"_s);
    writeFile(pdf, *bytes);
    ASSERT_EQ(runTool(u"qpdf"_s, {u"--qdf"_s, u"--object-streams=disable"_s, pdf, plain}).exitCode,
              0);
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    static const QRegularExpression size(u"/F1 (\\S+) Tf"_s);
    const QRegularExpressionMatch found = size.match(QString::fromLatin1(file.readAll()));
    ASSERT_TRUE(found.hasMatch());
    // 1e70 as a double is this integer exactly.
    EXPECT_EQ(found.captured(1).toStdString(),
              "10000000000000000725314363815292351261583744096465219555182101554790400");

    // A size with no number at all is left to Qt's engine rather than written as "inf".
    document.fonts[0].size = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(tavorin::LinesPdf::write(document, 0, 0, {}).has_value());
}
