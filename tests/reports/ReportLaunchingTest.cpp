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

using namespace Qt::StringLiterals;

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
        context().LogonDatabase = u"PatientData"_s;
        context().LogonPassword = u"pw"_s;
        write(u"three.rpt"_s, "<report>\n"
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
        write(u"none.rpt"_s, "<report><form/></report>");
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
        {{u"only"_s}, {u"only"_s, QVariant(), QVariant()}},
        {{u"a"_s, 2.5}, {u"a"_s, 2.5, QVariant()}},
        {{u"a"_s, 2.5, u"c"_s}, {u"a"_s, 2.5, u"c"_s}},
        {{u"a"_s, 2.5, u"c"_s, u"surplus"_s, 9.0}, {u"a"_s, 2.5, u"c"_s}},
        {{}, {QVariant(), QVariant(), QVariant()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters.size());
        OpenReportWithLogon(path(u"three.rpt"_s), c.parameters);
        ASSERT_TRUE(context().CurrentReport);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(context().CurrentReport->hasParameterValue(i), c.expected[i].isValid());
            EXPECT_EQ(context().CurrentReport->parameterValue(i), c.expected[i]) << "field " << i;
        }
    }
}

TEST_F(ReportLaunching, ATemplateWithoutParametersOrTablesTakesAnyListWithoutLogon) {
    context().LogonServer = u"/no/such/server/folder"_s;
    OpenReportWithLogon(path(u"none.rpt"_s), {u"x"_s, 1.0, u"y"_s});
    ASSERT_TRUE(context().CurrentReport);
    EXPECT_EQ(context().CurrentReport->parameterCount(), 0);
    EXPECT_EQ(context().CurrentReport->reportTitle(), QString());
}

TEST_F(ReportLaunching, TheSecondReportReplacesAndReleasesTheFirst) {
    OpenReportWithLogon(path(u"three.rpt"_s), {u"first"_s});
    std::weak_ptr<tavorin::Report> first = context().CurrentReport;
    OpenReportWithLogon(path(u"none.rpt"_s), {u"second"_s});
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(context().CurrentReport->path(), path(u"none.rpt"_s));
}

TEST_F(ReportLaunching, AnUnreadableTemplateKeepsTheOpenReport) {
    OpenReportWithLogon(path(u"three.rpt"_s), {u"kept"_s});
    const auto before = context().CurrentReport;
    write(u"broken.rpt"_s, "<report>\n<parameters>\n</report>\n");
    for (const QString& name : {u"missing.rpt"_s, u"broken.rpt"_s}) {
        SCOPED_TRACE(name.toStdString());
        try {
            OpenReportWithLogon(path(name), {u"x"_s});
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
    OpenReportWithLogon(path(u"none.rpt"_s), {});
    const auto old = context().CurrentReport;
    EXPECT_THROW(OpenReportWithLogon(path(u"three.rpt"_s), {u"a"_s, u"not a number"_s}),
                 ComponentError);
    ASSERT_TRUE(context().CurrentReport);
    EXPECT_NE(context().CurrentReport, old);
    EXPECT_EQ(context().CurrentReport->parameterValue(0), QVariant(u"a"_s));

    context().LogonServer = u"/no/such/server/folder"_s;
    try {
        OpenReportWithLogon(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype2.rpt"),
                            {u"U"_s});
        FAIL();
    } catch (const ComponentError& error) {
        EXPECT_TRUE(error.description().contains(u"/no/such/server/folder"_s));
        EXPECT_FALSE(error.description().contains(u"pw;"_s));
    }
    EXPECT_TRUE(context().CurrentReport->path().endsWith(u"textonlyprototype2.rpt"_s));
    EXPECT_FALSE(context().CurrentReport->hasParameterValue(0));
}

TEST_F(ReportLaunching, TablesAreLoggedOnWithTheComponentsLogonValues) {
    store.addLines(u"CLERK"_s, {u"line one"_s, u"line two"_s});
    OpenReportWithLogon(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype3.rpt"),
                        {u"CLERK"_s});
    EXPECT_TRUE(context().CurrentReport->isLoggedOn(0));
    EXPECT_EQ(context().CurrentReport->lines(), (QStringList{u"line one"_s, u"line two"_s}));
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
    store.addLines(u"CLERK"_s, {u"line one"_s});
    const QString folder = store.folder();
    const struct {
        const char* name;
        QString server, database, password;
        int sessions; // while the report is open
        bool refused;
    } cases[] = {
        {"the request's own logon", folder, u"Billing"_s, u"pw"_s, 1, false},
        {"another password", folder, u"Billing"_s, u"other"_s, 2, false},
        {"another database", folder, u"Station"_s, u"pw"_s, 2, false},
        {"a database that is not there", folder, u"Nowhere"_s, u"pw"_s, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(tavorin::OpenDatabase(folder, u"Billing"_s, u"pw"_s));
        ASSERT_EQ(openSessions(), 1);
        context().LogonServer = c.server;
        context().LogonDatabase = c.database;
        context().LogonPassword = c.password;
        try {
            OpenReportWithLogon(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype3.rpt"),
                                {u"CLERK"_s});
            EXPECT_FALSE(c.refused) << "the logon went through";
            EXPECT_EQ(context().CurrentReport->lines(), QStringList{u"line one"_s});
        } catch (const ComponentError& error) {
            EXPECT_TRUE(c.refused) << qPrintable(error.description());
            EXPECT_TRUE(error.description().contains(u"was refused"_s));
        }
        EXPECT_EQ(openSessions(), c.sessions);
        context().CurrentReport.reset();
        context().releaseConnection();
    }
    // A report opened once the request's connection is closed logs on by itself.
    context().LogonDatabase = u"Billing"_s;
    context().LogonPassword = u"pw"_s;
    OpenReportWithLogon(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype3.rpt"),
                        {u"CLERK"_s});
    EXPECT_EQ(context().CurrentReport->lines(), QStringList{u"line one"_s});
    EXPECT_EQ(openSessions(), 1);
}

TEST_F(ReportLaunching, SubreportValuesStayWithTheCurrentReport) {
    OpenReportWithLogon(path(u"three.rpt"_s), {u"main"_s});
    OpenSubreportWithLogon(u"Slip.rpt"_s, {u"slip"_s});
    auto& slip = context().CurrentReport->openSubreport(u"Slip.rpt"_s);
    EXPECT_EQ(slip.parameterValue(0), QVariant(u"slip"_s));
    EXPECT_FALSE(slip.hasParameterValue(1));
    try {
        OpenSubreportWithLogon(u"Receipt.rpt"_s, {u"x"_s});
        FAIL();
    } catch (const ComponentError& error) {
        EXPECT_EQ(error.number(), ComponentError::ReportEngine);
        EXPECT_TRUE(error.description().contains(u"\"Receipt.rpt\""_s));
    }
    context().CurrentReport.reset();
    EXPECT_THROW(OpenSubreportWithLogon(u"Slip.rpt"_s, {}), ComponentError);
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
