#include "support/ConsolidatedFixture.h"
#include "support/PdfPages.h"
#include "support/PdfText.h"

#include "reportengine/FormPdf.h"
#include "reportengine/PageRenderer.h"
#include "reportengine/Report.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

using tavorin::Document;
using tavorin::FontSpec;
using tavorin::FormPdf;
using tavorin::Page;
using tavorin::PageItem;
using tavorin::PageRenderer;

namespace {

// Where pdftotext finds each word: its text and its box, in points.
struct Word {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

QVector<Word> words(const QString& pdf) {
    QVector<Word> out;
    const QString html = QString::fromUtf8(runTool(u"pdftotext"_s, {u"-bbox"_s, pdf, u"-"_s}).out);
    static const QRegularExpression word(
        u"<word xMin=\"([-\\d.]+)\" yMin=\"([-\\d.]+)\" xMax=\"([-\\d.]+)\" "
        u"yMax=\"([-\\d.]+)\">([^<]*)</word>"_s);
    for (auto m = word.globalMatch(html); m.hasNext();) {
        const QRegularExpressionMatch found = m.next();
        out.push_back(Word{found.captured(5), found.captured(1).toDouble(),
                           found.captured(2).toDouble(), found.captured(3).toDouble(),
                           found.captured(4).toDouble()});
    }
    return out;
}

// The fonts pdffonts lists (name, type, encoding, emb, sub, uni), without a subset's tag.
QStringList fontRows(const QString& pdf, bool* allSubsets = nullptr) {
    const QString listing = QString::fromUtf8(runTool(u"pdffonts"_s, {pdf}).out);
    QStringList rows;
    bool subsets = true;
    static const QRegularExpression tag(u"^[A-Z]{6}\\+"_s);
    for (const QString& row : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2)) {
        // name, type ("CID TrueType"), encoding, emb, sub, uni, then the object's number.
        QStringList columns = row.simplified().split(QLatin1Char(' '));
        if (columns.size() != 9) {
            continue;
        }
        subsets = subsets && columns[0].contains(tag) && columns[5] == u"yes"_s;
        columns[0].remove(tag);
        // Whether a face is a subset is where the files differ by design.
        columns.removeAt(5);
        rows << columns.mid(0, 6).join(QLatin1Char(' '));
    }
    rows.removeDuplicates();
    rows.sort();
    if (allSubsets) {
        *allSubsets = subsets && !rows.isEmpty();
    }
    return rows;
}

// Measured at 144 dots per inch: the two files' pages differ in fewer than 0.05 % of the
// pixels and by at most some 1,100 grey levels in a block on the consolidated statement, 1,550
// on the page of alignments (13-point bold): Qt's engine embeds outlines it has drawn again,
// this writer the face's own, and the difference grows with the size (some 3,000 at 20
// points, beyond what the forms set). One character changed differs by some 3,800 in its block
// (see the lines writer's tests); where each word stands is held to a thousandth of a point
// besides.
bool withinTolerance(const Difference& d) {
    return d.differingShare < 0.005 && d.largestBlock < 2000;
}

// The two files of one document, checked as a reader sees them: a clean file with its faces
// embedded as subsets, the same fonts, page, title and metadata, the same text to pdftotext
// -layout, every word where Qt's engine puts it to a thousandth of a point, and the same
// page images within the tolerance.
void expectTheSamePages(const QByteArray& ours, const QByteArray& qt, const QString& dir) {
    QDir().mkpath(dir);
    const QString oursPdf = dir + u"/ours.pdf"_s;
    const QString qtPdf = dir + u"/qt.pdf"_s;
    writeFile(oursPdf, ours);
    writeFile(qtPdf, qt);

    const ToolRun check = runTool(u"qpdf"_s, {u"--check"_s, oursPdf});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    bool subsets = false;
    EXPECT_EQ(fontRows(oursPdf, &subsets), fontRows(qtPdf));
    EXPECT_TRUE(subsets) << runTool(u"pdffonts"_s, {oursPdf}).out.toStdString();
    EXPECT_EQ(infoWithoutDate(oursPdf), infoWithoutDate(qtPdf));
    EXPECT_EQ(pdfInfo(oursPdf, QString(), true), pdfInfo(qtPdf, QString(), true));

    const ToolRun oursText = runTool(u"pdftotext"_s, {u"-layout"_s, oursPdf, u"-"_s});
    const ToolRun qtText = runTool(u"pdftotext"_s, {u"-layout"_s, qtPdf, u"-"_s});
    EXPECT_FALSE(qtText.out.trimmed().isEmpty());
    EXPECT_TRUE(oursText.out == qtText.out) << "ours:\n"
                                            << oursText.out.toStdString() << "\nQt's:\n"
                                            << qtText.out.toStdString();

    // A word ends where its last glyph's box does: the box is the face's width there, the
    // advance Qt sets it at here, a few hundredths of a point apart.
    const QVector<Word> oursWords = words(oursPdf);
    const QVector<Word> qtWords = words(qtPdf);
    ASSERT_EQ(oursWords.size(), qtWords.size());
    for (qsizetype i = 0; i < qtWords.size(); ++i) {
        const Word& a = oursWords[i];
        const Word& b = qtWords[i];
        EXPECT_EQ(a.text, b.text);
        EXPECT_NEAR(a.xMin, b.xMin, 0.001) << b.text.toStdString();
        EXPECT_NEAR(a.yMin, b.yMin, 0.001) << b.text.toStdString();
        EXPECT_NEAR(a.xMax, b.xMax, 0.05) << b.text.toStdString();
        EXPECT_NEAR(a.yMax, b.yMax, 0.001) << b.text.toStdString();
    }

    const QVector<Image> oursPages = renderPages(oursPdf, dir + u"/ours"_s);
    const QVector<Image> qtPages = renderPages(qtPdf, dir + u"/qt"_s);
    ASSERT_FALSE(qtPages.isEmpty());
    ASSERT_EQ(oursPages.size(), qtPages.size());
    for (int p = 0; p < qtPages.size(); ++p) {
        ASSERT_EQ(oursPages[p].width, qtPages[p].width);
        ASSERT_EQ(oursPages[p].height, qtPages[p].height);
        const Difference d = compare(oursPages[p], qtPages[p]);
        EXPECT_TRUE(withinTolerance(d))
            << "page " << p + 1 << ": " << d.differingShare << " of the pixels differ, the "
            << "largest block by " << d.largestBlock;
    }
}

PageItem text(QRectF rect, int align, const QString& content, int font) {
    PageItem item;
    item.kind = PageItem::Kind::Text;
    item.rect = rect;
    item.align = align;
    item.text = content;
    item.font = font;
    return item;
}

// The characters a form sets: Latin-1 and beyond, Greek and Cyrillic, punctuation, symbols.
const QString kLetters = u"PEÑA-O'BRIEN, JOSÉ M. ŁUKASZ ŻÓŁĆ ΑΘΗΝΑ Ωμέγα Дмитрий №5 € ± ½ «»"_s;

// A page of texts in every alignment the writer sets, in several sizes of two faces, at
// frames on and between whole points, with blanks at their ends, one frame high enough to
// wrap its text (which fits on its line), and rules and boxes.
Document alignments() {
    Document document;
    document.title = u"Alignments"_s;
    document.subject = u"every alignment"_s;
    const int horizontal[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    const int vertical[] = {Qt::AlignVCenter, Qt::AlignTop, Qt::AlignBottom};
    const QString texts[] = {u"Patient Name: Wij"_s, u"  1,234,567.89  "_s, kLetters.left(30),
                             kLetters.mid(30)};
    Page page;
    double y = 30.3;
    int n = 0;
    for (const double size : {7.0, 8.0, 9.0, 10.0, 11.0, 13.0}) {
        for (const bool bold : {false, true}) {
            const int font = document.fontIndex(FontSpec{u"DejaVu Sans"_s, size, bold});
            const QString& content = texts[n % 4];
            const int v = vertical[n % 3];
            const bool wrap = n % 5 == 0;
            const double height = size * (wrap ? 3.0 : 1.4);
            for (int h = 0; h < 3; ++h) {
                const QRectF rect(36.0 + h * 181.7 + 0.3 * n, y, 180.0, height);
                page.items.push_back(text(rect, horizontal[h] | v | (wrap ? Qt::TextWordWrap : 0),
                                          content.left(size >= 11 ? 12 : 24), font));
            }
            PageItem rule;
            rule.kind = PageItem::Kind::Rule;
            rule.rule = QLineF(36, y + height + 1, 576, y + height + 1);
            rule.lineWidth = n % 2 ? 0.3 : 0.5;
            page.items.push_back(rule);
            y += height + 3;
            ++n;
        }
    }
    PageItem box;
    box.kind = PageItem::Kind::Box;
    box.rect = QRectF(36.5, y + 4, 300, 20);
    box.fill = true;
    page.items.push_back(box);
    page.items.push_back(text(QRectF(40, y + 4, 292, 20), Qt::AlignVCenter | Qt::AlignRight,
                              u"BALANCE DUE 12,345.60"_s,
                              document.fontIndex(FontSpec{u"DejaVu Sans"_s, 10, true})));
    box.fill = false;
    box.rect = QRectF(340, y + 4, 236, 20);
    box.lineWidth = 1.5;
    page.items.push_back(box);
    document.pages.push_back(page);
    return document;
}

} // namespace

// The consolidated statement by the form writer against Qt's engine for the same page: the
// patient's texts in Latin-1 and beyond, the slip's, a reprint's margin text and a remark in
// the frame that wraps; and a page of every alignment in two faces and six sizes.
TEST(FormPdf, WritesTheConsolidatedStatementAsQtsEngineDoes) {
    struct Case {
        const char* name;
        std::function<void(tavorin::Report&)> fill;
    };
    const auto set = [](tavorin::Report& report, const char* name, const QVariant& value) {
        report.setParameterValue(report.definition().parameterIndex(QString::fromLatin1(name)),
                                 value);
    };
    const Case cases[] = {
        {"filled as a request fills it", [](tavorin::Report&) {}},
        {"names beyond Latin-1, a reprint, a remark that wraps",
         [&](tavorin::Report& report) {
             set(report, "PatientName", u"ŻÓŁĆ-PEÑA, JOSÉ Дмитрий (Ωμέγα)"_s);
             set(report, "Address", u"Ñ° 12 «MABINI» ST., QUEZON CITY — № 5"_s);
             set(report, "SpecialArrangement", u"NC 1,500.00 pesos"_s);
             set(report, "Remarks", u"For MSS review"_s);
             set(report, "Note", u"Interim ½ bill ± adjustments"_s);
             report.setReportTitle(u"Preliminary SOA A0012345 ŻÓŁĆ-PEÑA"_s);
             report.setReportSubject(u"Preliminary Statement of Account, admission A0012345"_s);
             report.setField(u"Statement"_s, u"1207"_s);
             report.setField(u"Issued"_s, u"2026-12-22 10:30:00"_s);
             report.setField(u"Reprint"_s, u"REPRINT"_s);
         }},
    };
    QTemporaryDir out;
    int n = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto report = filledConsolidatedForm(QStringLiteral(TAVORIN_TEMPLATES_DIR));
        test.fill(*report);
        const Document& document = report->layout();
        ASSERT_TRUE(FormPdf::write(document, 0, 0, {}).has_value());
        // The report's PDF is the form writer's: Qt's engine names no face a subset.
        expectTheSamePages(PageRenderer::pdfBytes(document), PageRenderer::qtPdfBytes(document),
                           out.filePath(u"case%1"_s.arg(n++)));
    }
    SCOPED_TRACE("alignments");
    Document document = alignments();
    ASSERT_TRUE(FormPdf::write(document, 0, 0, {}).has_value());
    expectTheSamePages(PageRenderer::pdfBytes(document), PageRenderer::qtPdfBytes(document),
                       out.filePath(u"alignments"_s));

    // Pages 2 and 3 of four: the same pages as Qt's engine writes for that range.
    SCOPED_TRACE("pages 2 to 3 of 4");
    auto report = filledConsolidatedForm(QStringLiteral(TAVORIN_TEMPLATES_DIR));
    const Document& form = report->layout();
    const Page first = document.pages[0];
    // A page of another document, its texts in this one's fonts.
    const auto append = [&](const Document& from, const Page& page) {
        Page copy = page;
        for (PageItem& item : copy.items) {
            if (item.kind == PageItem::Kind::Text) {
                item.font = document.fontIndex(from.fonts[item.font]);
            }
        }
        document.pages.push_back(copy);
    };
    append(form, form.pages[0]);
    append(document, first);
    append(form, form.pages[0]);
    ASSERT_TRUE(FormPdf::write(document, 1, 2, {}).has_value());
    expectTheSamePages(PageRenderer::pdfBytes(document, 2, 3),
                       PageRenderer::qtPdfBytes(document, 2, 3), out.filePath(u"range"_s));
}

// What the form writer does not set as Qt would goes to Qt's engine: the report's PDF is
// then Qt's, byte for byte but the time it was made.
TEST(FormPdf, LeavesToQtsEngineWhatItDoesNotSet) {
    struct Case {
        const char* name;
        std::function<void(Document&, PageItem&)> make;
    };
    const Case cases[] = {
        {"a text that wraps onto a second line",
         [](Document&, PageItem& item) {
             item.align |= Qt::TextWordWrap;
             item.rect.setHeight(40);
             item.text = u"Special arrangement of the family with the hospital: NC 1,500.00 "
                         u"pesos a month for twelve months"_s;
         }},
        {"a text wider than its frame",
         [](Document&, PageItem& item) {
             item.rect.setWidth(60);
             item.text = u"258 LUNA ST., BRGY. BAGUMBAYAN, DAVAO CITY"_s;
         }},
        {"a text of two lines", [](Document&, PageItem& item) { item.text = u"LINE 1\nLINE 2"_s; }},
        {"a tab", [](Document&, PageItem& item) { item.text = u"A\tB"_s; }},
        {"right-to-left letters", [](Document&, PageItem& item) { item.text = u"אבג abc"_s; }},
        {"a combining accent", [](Document&, PageItem& item) { item.text = u"JOSE\u0301"_s; }},
        {"a character the face lacks", [](Document&, PageItem& item) { item.text = u"李 A"_s; }},
        {"a soft hyphen", [](Document&, PageItem& item) { item.text = u"BAGUM\u00ADBAYAN"_s; }},
        {"justified", [](Document&, PageItem& item) { item.align |= Qt::AlignJustify; }},
        {"a family not installed",
         [](Document& d, PageItem&) { d.fonts[0].family = u"Corvane Sans"_s; }},
        {"no family", [](Document& d, PageItem&) { d.fonts[0].family.clear(); }},
        {"an italic the family draws only slanted",
         [](Document& d, PageItem&) { d.fonts[0].italic = true; }},
        {"a size between whole points", [](Document& d, PageItem&) { d.fonts[0].size = 8.5; }},
        {"a face whose line metrics Qt may take from another table",
         [](Document& d, PageItem&) { d.fonts[0].family = u"Lato"_s; }},
        {"a lines body",
         [](Document& d, PageItem& item) {
             d.hasLines = true;
             item.kind = PageItem::Kind::Line;
             item.baseline = QPointF(36, 72);
         }},
        {"a pen of no width",
         [](Document& d, PageItem&) {
             PageItem rule;
             rule.kind = PageItem::Kind::Rule;
             rule.rule = QLineF(36, 100, 576, 100);
             rule.lineWidth = 0;
             d.pages[0].items.push_back(rule);
         }},
    };
    const auto masked = [](QByteArray pdf) {
        static const QRegularExpression made(u"\\(D:\\d{14}[^)]*\\)"_s);
        return QString::fromLatin1(pdf).replace(made, u"(D:)"_s);
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Document document;
        document.title = u"Refused"_s;
        const int font = document.fontIndex(FontSpec{u"DejaVu Sans"_s, 8});
        PageItem item = text(QRectF(40, 86, 300, 11.2), Qt::AlignLeft | Qt::AlignVCenter,
                             u"Patient Name: PEÑA, JOSÉ"_s, font);
        document.pages.push_back(Page{});
        test.make(document, item);
        document.pages[0].items.prepend(item);
        EXPECT_FALSE(FormPdf::write(document, 0, 0, {}).has_value());
        EXPECT_EQ(masked(PageRenderer::pdfBytes(document)),
                  masked(PageRenderer::qtPdfBytes(document)));
    }
    // The same text in its own face, at its size and in a frame it fits is set.
    Document document;
    const int font = document.fontIndex(FontSpec{u"DejaVu Sans"_s, 8});
    document.pages.push_back(Page{{text(QRectF(40, 86, 300, 11.2), Qt::AlignLeft | Qt::AlignVCenter,
                                        u"Patient Name: PEÑA, JOSÉ"_s, font)}});
    EXPECT_TRUE(FormPdf::write(document, 0, 0, {}).has_value());
}
