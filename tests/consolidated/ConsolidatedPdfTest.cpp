#include "component/Settings.h"
#include "component/StatementContext.h"
#include "component/clsSOA.h"
#include "consolidated/ConsolidatedStatement.h"
#include "patient/FixtureDatabase.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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
    const char* const shown[] = {
        "PRELIMINARY STATEMENT OF ACCOUNT",
        "DELA CRUZ, JUAN S.",
        "H1 / A1",
        "2026-12-01 (08:30:00)",
        "2026-12-04 (12:00:00)",
        "Maria Dela Cruz",
        "SSS Member",
        "MA. LUISA R. BAUTISTA",
        "RICARDO T. VILLANUEVA",
        "Clerk Santos",
        "Remarks: For MSS review. Special Arrangement: NC 1,500.00 pesos.",
        "6,250.00",  // room and board
        "1,250.50",  // pharmacy
        "15,000.00", // operating room
        "6,020.00",  // miscellaneous with the doctors' fees
        "3,000.00",  // payments
        "1500.00",   // first period's rate
        "2500.00",   // second period's rate
        "750.00",    // the room kept
    };
    for (const char* value : shown) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(value)))
            << "\"" << value << "\" is not on the statement:\n"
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
