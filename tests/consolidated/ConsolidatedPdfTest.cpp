#include "component/Settings.h"
#include "component/StatementContext.h"
#include "component/clsSOA.h"
#include "consolidated/ConsolidatedStatement.h"
#include "patient/FixtureDatabase.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tavorin;
using tavorin::testing::FixtureDatabase;
using tavorin::testing::sourcePath;

namespace {

QString pdfText(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(60000)) << "pdftotext did not finish";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The discharged inpatient of the fixtures through the real templates and viewer,
// unattended, with the shown report written to a PDF.
TEST(ConsolidatedPdf, ShowsTheArraysWhereTheTemplatePlacesThem) {
    qputenv("TAVORIN_CLOCK", "2026-12-10T14:20:00");
    qputenv("TAVORIN_TEMPLATEDIR", sourcePath(QStringLiteral("templates")).toUtf8());
    Settings::reload();
    context().patientInformation = PatientInformation();
    FixtureDatabase db;
    db.load(sourcePath(QStringLiteral("tests/consolidated/fixtures/inpatient_discharged.sql")));
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("consolidated.pdf"));
    context().run.unattended = true;
    context().run.pdfPath = pdf;
    context().run.reportsWritten = 0;

    clsSOA soa;
    soa.setHospitalNumber(QStringLiteral("H1"));
    soa.setUserName(QStringLiteral("Clerk Santos"));
    soa.ShowSOA(QStringLiteral("A1"));

    ASSERT_TRUE(QFile::exists(pdf)) << "no PDF written";
    const QString text = pdfText(pdf);
    // Each value on the line of its label, as the template lays the form out.
    const struct {
        const char* label;
        const char* value;
    } placed[] = {
        {"PRELIMINARY STATEMENT OF ACCOUNT", "PRELIMINARY STATEMENT OF ACCOUNT"},
        {"Patient Name:", "DELA CRUZ, JUAN S."},
        {"Patient Name:", "H1 / A1"},
        {"Address:", "12 Mabini St., San Roque, Quezon City"},
        {"Nearest Relative:", "Maria Dela Cruz"},
        {"Admitted:", "2026-12-01 (08:30:00)"},
        {"Admitted:", "2026-12-04 (12:00:00)"},
        {"Room Rate:", "1,500.00"},
        {"Days Confined:", "3.00"},
        {"2026-12-01     08:30:00", "1500.00"},
        {"405", "2500.00"},
        {"Room and Board", "6,250.00"},
        {"Room and Board", "1,500.00"},
        {"Drugs and Medicines", "1,250.50"},
        {"Operating and Recovery Room", "15,000.00"},
        {"Laboratory", "530.00"},
        {"Miscellaneous", "6,020.00"},
        {"of which professional fees", "(5,000.00)"},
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
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.contains(label) && line.contains(value);
        });
        EXPECT_TRUE(found) << "\"" << p.value << "\" is not on the line of \"" << p.label << "\":\n"
                           << text.toStdString();
    }
    context().run = RunSettings();
    qunsetenv("TAVORIN_TEMPLATEDIR");
    qunsetenv("TAVORIN_CLOCK");
    Settings::reload();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
