#include "support/LineStoreFixture.h"
#include "support/QtPrinters.h"

#include "context/OpenDatabase.h"
#include "context/StatementContext.h"
#include "reportengine/Report.h"
#include "reports/ReportLaunching.h"
#include "values/ComponentError.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tavorin::ComponentError;
using tavorin::context;
using tavorin::OpenReportWithLogon;
using tavorin::OpenSubreportWithLogon;

namespace {

// A folder of small templates and a line store to log their tables on to.
class ReportLaunching : public ::testing::Test {
protected:
    void SetUp() override {
        context().CurrentReport.reset();
        context().LogonServer = store.folder();
        context().LogonDatabase = QStringLiteral("PatientData");
        context().LogonPassword = QStringLiteral("pw");
        write(QStringLiteral("three.rpt"), "<report>\n"
                                           "  <parameters>\n"
                                           "    <parameter name=\"A\"/>\n"
                                           "    <parameter name=\"B\" type=\"number\"/>\n"
                                           "    <parameter name=\"C\"/>\n"
                                           "  </parameters>\n"
                                           "  <form/>\n"
                                           "  <subreport name=\"Slip.rpt\">\n"
                                           "    <parameters>\n"
                                           "      <parameter name=\"S\"/>\n"
                                           "      <parameter name=\"T\" type=\"number\"/>\n"
                                           "    </parameters>\n"
                                           "    <form/>\n"
                                           "  </subreport>\n"
                                           "</report>\n");
        write(QStringLiteral("none.rpt"), "<report><form/></report>");
    }
    void TearDown() override { context().CurrentReport.reset(); }

    QString write(const QString& name, const char* xml) {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(xml);
        return path;
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    LineStoreFixture store;
    QTemporaryDir dir;
};

} // namespace

TEST_F(ReportLaunching, ElementIGoesToFieldIAndTheListsLengthDecidesHowMany) {
    const struct {
        QVariantList parameters;
        QVariantList expected; // invalid: the field got no value
    } cases[] = {
        {{QStringLiteral("only")}, {QStringLiteral("only"), QVariant(), QVariant()}},
        {{QStringLiteral("a"), 2.5}, {QStringLiteral("a"), 2.5, QVariant()}},
        {{QStringLiteral("a"), 2.5, QStringLiteral("c")},
         {QStringLiteral("a"), 2.5, QStringLiteral("c")}},
        {{QStringLiteral("a"), 2.5, QStringLiteral("c"), QStringLiteral("surplus"), 9.0},
         {QStringLiteral("a"), 2.5, QStringLiteral("c")}},
        {{}, {QVariant(), QVariant(), QVariant()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters.size());
        OpenReportWithLogon(path(QStringLiteral("three.rpt")), c.parameters);
        ASSERT_TRUE(context().CurrentReport);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(context().CurrentReport->hasParameterValue(i), c.expected[i].isValid());
            EXPECT_EQ(context().CurrentReport->parameterValue(i), c.expected[i]) << "field " << i;
        }
    }
}

TEST_F(ReportLaunching, ATemplateWithoutParametersOrTablesTakesAnyListWithoutLogon) {
    context().LogonServer = QStringLiteral("/no/such/server/folder");
    OpenReportWithLogon(path(QStringLiteral("none.rpt")),
                        {QStringLiteral("x"), 1.0, QStringLiteral("y")});
    ASSERT_TRUE(context().CurrentReport);
    EXPECT_EQ(context().CurrentReport->parameterCount(), 0);
    EXPECT_EQ(context().CurrentReport->reportTitle(), QString());
}

TEST_F(ReportLaunching, TheSecondReportReplacesAndReleasesTheFirst) {
    OpenReportWithLogon(path(QStringLiteral("three.rpt")), {QStringLiteral("first")});
    std::weak_ptr<tavorin::Report> first = context().CurrentReport;
    OpenReportWithLogon(path(QStringLiteral("none.rpt")), {QStringLiteral("second")});
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(context().CurrentReport->path(), path(QStringLiteral("none.rpt")));
}

TEST_F(ReportLaunching, AnUnreadableTemplateKeepsTheOpenReport) {
    OpenReportWithLogon(path(QStringLiteral("three.rpt")), {QStringLiteral("kept")});
    const auto before = context().CurrentReport;
    write(QStringLiteral("broken.rpt"), "<report>\n<parameters>\n</report>\n");
    for (const QString& name : {QStringLiteral("missing.rpt"), QStringLiteral("broken.rpt")}) {
        SCOPED_TRACE(name.toStdString());
        try {
            OpenReportWithLogon(path(name), {QStringLiteral("x")});
            FAIL();
        } catch (const ComponentError& error) {
            EXPECT_EQ(error.number(), ComponentError::ReportEngine);
            EXPECT_TRUE(error.description().contains(name)) << error.description().toStdString();
        }
        EXPECT_EQ(context().CurrentReport, before);
    }
}

// Errors of logon and of parameter values come after the new report became current.
TEST_F(ReportLaunching, ARefusedLogonOrAnUnfitValueLeavesTheNewReportOpen) {
    OpenReportWithLogon(path(QStringLiteral("none.rpt")), {});
    const auto old = context().CurrentReport;
    EXPECT_THROW(OpenReportWithLogon(path(QStringLiteral("three.rpt")),
                                     {QStringLiteral("a"), QStringLiteral("not a number")}),
                 ComponentError);
    ASSERT_TRUE(context().CurrentReport);
    EXPECT_NE(context().CurrentReport, old);
    EXPECT_EQ(context().CurrentReport->parameterValue(0), QVariant(QStringLiteral("a")));

    context().LogonServer = QStringLiteral("/no/such/server/folder");
    try {
        OpenReportWithLogon(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype2.rpt"),
                            {QStringLiteral("U")});
        FAIL();
    } catch (const ComponentError& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("/no/such/server/folder")));
        EXPECT_FALSE(error.description().contains(QStringLiteral("pw;")));
    }
    EXPECT_TRUE(context().CurrentReport->path().endsWith(QStringLiteral("textonlyprototype2.rpt")));
    EXPECT_FALSE(context().CurrentReport->hasParameterValue(0));
}

TEST_F(ReportLaunching, TablesAreLoggedOnWithTheComponentsLogonValues) {
    store.addLines(QStringLiteral("CLERK"),
                   {QStringLiteral("line one"), QStringLiteral("line two")});
    OpenReportWithLogon(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype3.rpt"),
                        {QStringLiteral("CLERK")});
    EXPECT_TRUE(context().CurrentReport->isLoggedOn(0));
    EXPECT_EQ(context().CurrentReport->lines(),
              (QStringList{QStringLiteral("line one"), QStringLiteral("line two")}));
}

// The sessions of the data layer that are open now: one per login to the database.
int openSessions() {
    int count = 0;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        count += name.startsWith(QLatin1String("tavorin-data-")) ? 1 : 0;
    }
    return count;
}

// A request logs on once: the report whose logon gives the values the request's connection
// was opened with reads through that connection; a report with other values logs on
// itself, and fails as it always did where its logon is refused.
TEST_F(ReportLaunching, AReportWithTheRequestsLogonReadsThroughTheRequestsConnection) {
    store.addLines(QStringLiteral("CLERK"), {QStringLiteral("line one")});
    const QString folder = store.folder();
    const struct {
        const char* name;
        QString server, database, password;
        int sessions; // while the report is open
        bool refused;
    } cases[] = {
        {"the request's own logon", folder, QStringLiteral("Billing"), QStringLiteral("pw"), 1,
         false},
        {"another password", folder, QStringLiteral("Billing"), QStringLiteral("other"), 2, false},
        {"another database", folder, QStringLiteral("Station"), QStringLiteral("pw"), 2, false},
        {"a database that is not there", folder, QStringLiteral("Nowhere"), QStringLiteral("pw"), 1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(tavorin::OpenDatabase(folder, QStringLiteral("Billing"), QStringLiteral("pw")));
        ASSERT_EQ(openSessions(), 1);
        context().LogonServer = c.server;
        context().LogonDatabase = c.database;
        context().LogonPassword = c.password;
        try {
            OpenReportWithLogon(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype3.rpt"),
                                {QStringLiteral("CLERK")});
            EXPECT_FALSE(c.refused) << "the logon went through";
            EXPECT_EQ(context().CurrentReport->lines(), QStringList{QStringLiteral("line one")});
        } catch (const ComponentError& error) {
            EXPECT_TRUE(c.refused) << qPrintable(error.description());
            EXPECT_TRUE(error.description().contains(QStringLiteral("was refused")));
        }
        EXPECT_EQ(openSessions(), c.sessions);
        context().CurrentReport.reset();
        context().releaseConnection();
    }
    // A report opened once the request's connection is closed logs on by itself.
    context().LogonDatabase = QStringLiteral("Billing");
    context().LogonPassword = QStringLiteral("pw");
    OpenReportWithLogon(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype3.rpt"),
                        {QStringLiteral("CLERK")});
    EXPECT_EQ(context().CurrentReport->lines(), QStringList{QStringLiteral("line one")});
    EXPECT_EQ(openSessions(), 1);
}

TEST_F(ReportLaunching, SubreportValuesStayWithTheCurrentReport) {
    OpenReportWithLogon(path(QStringLiteral("three.rpt")), {QStringLiteral("main")});
    OpenSubreportWithLogon(QStringLiteral("Slip.rpt"), {QStringLiteral("slip")});
    auto& slip = context().CurrentReport->openSubreport(QStringLiteral("Slip.rpt"));
    EXPECT_EQ(slip.parameterValue(0), QVariant(QStringLiteral("slip")));
    EXPECT_FALSE(slip.hasParameterValue(1));
    try {
        OpenSubreportWithLogon(QStringLiteral("Receipt.rpt"), {QStringLiteral("x")});
        FAIL();
    } catch (const ComponentError& error) {
        EXPECT_EQ(error.number(), ComponentError::ReportEngine);
        EXPECT_TRUE(error.description().contains(QStringLiteral("\"Receipt.rpt\"")));
    }
    context().CurrentReport.reset();
    EXPECT_THROW(OpenSubreportWithLogon(QStringLiteral("Slip.rpt"), {}), ComponentError);
}

TEST(TemplatePath, ALeadingBackslashIsTheSeparator) {
    const struct {
        const char* folder;
        const char* name;
        const char* path;
    } cases[] = {
        {"/opt/tavorin/lib", "\\textonlyprototype2.rpt", "/opt/tavorin/lib/textonlyprototype2.rpt"},
        {"/opt/tavorin/lib/", "\\CorvaneSOAWithBackbone_New.rpt",
         "/opt/tavorin/lib/CorvaneSOAWithBackbone_New.rpt"},
        {"/opt/tavorin/lib", "textonlyprototype4.rpt", "/opt/tavorin/lib/textonlyprototype4.rpt"},
        {"/opt/tavorin/lib/", "\\textonlyprototype4.rpt",
         "/opt/tavorin/lib/textonlyprototype4.rpt"},
        {"/", "\\a.rpt", "/a.rpt"},
        {"rel", "b.rpt", "rel/b.rpt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavorin::joinTemplatePath(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.path));
    }
}
