#include "component/clsSOA.h"
#include "consolidated/ConsolidatedStatement.h"
#include "context/Settings.h"
#include "context/StatementContext.h"
#include "reportengine/Report.h"
#include "support/FixtureDatabase.h"
#include "support/RecordingOutput.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin;
using namespace tavorin;
using tavorin::testing::FixtureDatabase;
using tavorin::testing::sourcePath;

namespace {

QString pdfText(const QString& pdf) {
    QProcess process;
    process.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    EXPECT_TRUE(process.waitForFinished(60000)) << "pdftotext did not finish";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The discharged inpatient of the fixtures through the real templates and viewer,
// unattended, with the shown report written to a PDF.
TEST(ConsolidatedPdf, ShowsTheArraysWhereTheTemplatePlacesThem) {
    qputenv("TAVORIN_CLOCK", "2026-12-10T14:20:00");
    qputenv("TAVORIN_TEMPLATEDIR", sourcePath(u"templates"_s).toUtf8());
    Settings::reload();
    context().patientInformation = PatientInformation();
    FixtureDatabase db;
    db.load(sourcePath(u"tests/consolidated/fixtures/inpatient_discharged.sql"_s));
    QTemporaryDir out;
    const QString pdf = out.filePath(u"consolidated.pdf"_s);
    context().run.unattended = true;
    context().run.pdfPath = pdf;
    context().run.reportsWritten = 0;

    clsSOA soa;
    soa.setHospitalNumber(u"H1"_s);
    soa.setUserName(u"Clerk Santos"_s);
    soa.ShowSOA(u"A1"_s);

    ASSERT_TRUE(QFile::exists(pdf)) << "no PDF written";
    const QString text = pdfText(pdf);
    // Each value on the line of its label, as the template lays the form out.
    const struct {
        const char* label;
        const char* value;
    } placed[] = {
        {"PRELIMINARY STATEMENT OF ACCOUNT", "PRELIMINARY STATEMENT OF ACCOUNT"},
        {"Patient Name:", "DELA CRUZ, JUAN S."},
        {"Hospital / Admission No.:", "H1 / A1"},
        {"Address:", "12 Mabini St., San Roque, Quezon City"},
        {"Nearest Relative:", "Maria Dela Cruz"},
        {"Admitted:", "12/01/2026 (08:30:00)"},
        {"Admitted:", "12/04/2026 (12:00:00)"},
        {"Room Rate:", "1,500.00"},
        {"Days Confined:", "3.00"},
        {"12/01/2026     08:30:00", "1500.00"},
        {"405", "2500.00"},
        {"Room and Board", "6,250.00"},
        {"Room and Board", "1,500.00"},
        {"Drugs and Medicines", "1,250.50"},
        {"Operating and Recovery Room", "15,000.00"},
        {"Laboratory", "530.00"},
        {"Miscellaneous", "6,020.00"},
        {"including professional fees of 5,000.00", "including professional fees of 5,000.00"},
        {"Payments", "3,000.00"},
        {"Deposits", "2,000.00"},
        {"Medicare Membership:", "SSS Member"},
        {"Special Arrangement:",
         "Remarks: For MSS review. Special Arrangement: NC 1,500.00 pesos."},
        {"Clerk Santos", "MA. LUISA R. BAUTISTA"},
        {"Clerk Santos", "RICARDO T. VILLANUEVA"},
        {"DISCHARGE SLIP", "PA"},
        {"Admission No.:", "A1"},
    };
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const auto& p : placed) {
        const QString label = QString::fromUtf8(p.label);
        const QString value = QString::fromUtf8(p.value);
        // Runs of blanks count as one: how many pdftotext puts between two columns
        // depends on the whole page, not on where the template places a value.
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            const QString simple = line.simplified();
            return simple.contains(label.simplified()) && simple.contains(value.simplified());
        });
        EXPECT_TRUE(found) << "\"" << p.value << "\" is not on the line of \"" << p.label << "\":\n"
                           << text.toStdString();
    }
    // The professional fees are already in Miscellaneous: no line may show them as an
    // amount of their own in the charges column, where a clerk would add them twice.
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("professional fees"))) {
            EXPECT_FALSE(line.contains(QLatin1String("(5,000.00)"))) << line.toStdString();
            EXPECT_EQ(line.count(QLatin1String("5,000.00")), 1) << line.toStdString();
        }
    }
    context().run = RunSettings();
    qunsetenv("TAVORIN_TEMPLATEDIR");
    qunsetenv("TAVORIN_CLOCK");
    Settings::reload();
}

// Where a text of the laid-out page is drawn: its frame's line, as wide as the text and
// placed by the frame's alignment.
struct DrawnText {
    QString text;
    QRectF extent;
    QRectF frame;
};

std::vector<DrawnText> drawnTexts(const Document& document) {
    // Metrics in points: a device of 72 dots per inch.
    QImage points(1, 1, QImage::Format_RGB32);
    points.setDotsPerMeterX(qRound(72 / 0.0254));
    points.setDotsPerMeterY(qRound(72 / 0.0254));
    std::vector<DrawnText> drawn;
    for (const PageItem& item : document.pages.value(0).items) {
        if (item.kind != PageItem::Kind::Text) {
            continue;
        }
        const FontSpec& spec = document.fonts[item.font];
        QFont font(spec.family);
        font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferMatch | QFont::PreferNoShaping));
        font.setPointSizeF(spec.size);
        font.setBold(spec.bold);
        font.setItalic(spec.italic);
        font.setKerning(false);
        const QFontMetricsF metrics(font, &points);
        // The frame as the page draws it: wrapped when it is higher than a line and a
        // half, aligned as the template says.
        const QRectF extent = metrics.boundingRect(item.rect, item.align, item.text);
        drawn.push_back({item.text, extent, item.rect});
    }
    return drawn;
}

// The longest values a form meets (the demo's longest addresses, five room periods,
// amounts in the millions) through the real templates: every text fits its frame, so
// nothing is cut, and no two texts share a spot on the page.
TEST(ConsolidatedPdf, NoValueIsCutOrWritesOverAnother) {
    qputenv("TAVORIN_CLOCK", "2026-12-10T14:20:00");
    Settings::reload();
    context().patientInformation = PatientInformation();
    FixtureDatabase db;
    db.load(sourcePath(u"tests/consolidated/fixtures/long_values.sql"_s));
    tavorin::testing::RecordingOutput recorder;
    {
        // The clock comes back even when the request fails.
        struct Clock {
            ~Clock() {
                qunsetenv("TAVORIN_CLOCK");
                Settings::reload();
            }
        } clock;
        clsSOA soa;
        soa.setHospitalNumber(u"H9"_s);
        soa.setUserName(u"Maria Clara Santos-Villaluna"_s);
        soa.ShowSOA(u"A9"_s, recorder);
    }
    ASSERT_EQ(recorder.calls.size(), 1u);
    ASSERT_EQ(recorder.calls[0].subreports.size(), 1);
    ASSERT_TRUE(recorder.calls[0].output);

    const std::shared_ptr<Report> report =
        Report::open(sourcePath(u"templates/CorvaneSOAWithBackbone_New.rpt"_s));
    const QVariantList& main = recorder.calls[0].parameters;
    ASSERT_EQ(report->parameterCount(), main.size());
    for (int i = 0; i < main.size(); ++i) {
        report->setParameterValue(i, main[i]);
    }
    Report& slip = report->openSubreport(recorder.calls[0].subreports[0].name);
    const QVariantList& sub = recorder.calls[0].subreports[0].parameters;
    ASSERT_EQ(slip.parameterCount(), sub.size());
    for (int i = 0; i < sub.size(); ++i) {
        slip.setParameterValue(i, sub[i]);
    }
    const Document& document = report->layout();
    // Kept in the build folder, so a person can look at the fullest form.
    if (const QString build = qEnvironmentVariable("TAVORIN_BUILD_DIR"); !build.isEmpty()) {
        QDir(build).mkpath(u"screenshots"_s);
        report->exportPdf(build + u"/screenshots/consolidated-long-values.pdf"_s);
    }
    ASSERT_EQ(document.pages.size(), 1);
    const std::vector<DrawnText> drawn = drawnTexts(document);

    // The values that must all be on the page, whole.
    for (const char* value :
         {"204 AGUINALDO HWY., BRGY. BAGUMBAYAN, BACOLOD CITY, NEGROS OCCIDENTAL",
          "204 AGUINALDO HWY., BACOLOD CITY, NEGROS OCCIDENTAL",
          "DIMACULANGAN-VILLALUNA, MA. CONCEPCION S.", "12/04/2026 (23:59:59)", "9,876,543.21",
          "WARD-301B", "OWWA Dependent",
          // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): the remarks are one text
          "Remarks: Endorsed by the MSS head for the charity ward transfer. Special "
          "Arrangement: NC 1,234,567.50 pesos."}) {
        const bool shown = std::any_of(drawn.begin(), drawn.end(), [&](const DrawnText& d) {
            return d.text == QString::fromUtf8(value);
        });
        EXPECT_TRUE(shown) << value;
    }
    const QRectF paper(QPointF(0, 0), document.pageSize);
    for (const DrawnText& d : drawn) {
        EXPECT_LE(d.extent.width(), d.frame.width() + 0.01)
            << "\"" << d.text.toStdString() << "\" is cut: " << d.extent.width() << "pt in a "
            << d.frame.width() << "pt frame";
        EXPECT_LE(d.extent.height(), d.frame.height() + 0.01)
            << "\"" << d.text.toStdString() << "\" is cut: " << d.extent.height() << "pt high in a "
            << d.frame.height() << "pt frame";
        EXPECT_TRUE(paper.contains(d.extent))
            << "\"" << d.text.toStdString() << "\" leaves the paper";
    }
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        for (std::size_t j = i + 1; j < drawn.size(); ++j) {
            const QRectF both = drawn[i].extent.intersected(drawn[j].extent);
            EXPECT_FALSE(both.width() > 0.01 && both.height() > 0.01)
                << "\"" << drawn[i].text.toStdString() << "\" and \"" << drawn[j].text.toStdString()
                << "\" overlap";
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
