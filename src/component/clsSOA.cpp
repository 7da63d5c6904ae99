#include "component/clsSOA.h"

#include "context/Settings.h"
#include "context/StatementArchive.h"
#include "context/StatementContext.h"
#include "context/StatementRequest.h"
#include "values/Values.h"

#include "consolidated/ConsolidatedStatement.h"
#include "consolidated/LaunchingReportOutput.h"
#include "consolidated/RoomCharging.h"
#include "patient/PatientLookups.h"
#include "windows/StatementWindow.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

std::unique_ptr<clsSOA>& consolidatedRequestHolder() {
    static std::unique_ptr<clsSOA> request;
    return request;
}

} // namespace

clsSOA* consolidatedRequest() {
    return consolidatedRequestHolder().get();
}

void releaseConsolidatedRequest() {
    consolidatedRequestHolder().reset();
}

clsSOA::clsSOA(QObject* parent) : QObject(parent) {}

void clsSOA::setUserName(const QString& value) {
    m_UserName = value;
    context().UserName = value;
}

void clsSOA::setHospitalNumber(const QString& value) {
    m_HospitalNumber = value;
    context().HospitalNumber = value;
}

void clsSOA::setUserId(const QString& value) {
    m_UserId = value;
    context().UserId = value;
}

void clsSOA::setAdmissionNumber(const QString& value) {
    m_AdmissionNumber = value;
    context().AdmissionNumber = value;
}

StatementRequest clsSOA::copyRequest(bool withSortingType) {
    StatementContext& ctx = context();
    // The hospital's own texts are settings of the installation; a request that sets one
    // overrides it, so no statement goes out with a blank header by an oversight.
    // They head every page in fixed columns: a tab or a line break typed into one is a
    // blank there.
    const auto orSetting = [](const QString& value, QString (*setting)()) {
        return blankControlCharacters(value.isEmpty() ? setting() : value);
    };
    StatementRequest request;
    request.HospitalAddress1 = ctx.HospitalAddress1 =
        orSetting(m_HospitalAddress1, &Settings::hospitalAddress);
    request.HospitalCompany = ctx.HospitalCompany =
        orSetting(m_HospitalCompany, &Settings::hospitalCompany);
    request.TinNo = ctx.TinNo = orSetting(m_TinNo, &Settings::hospitalTin);
    request.HospitalPhone = ctx.HospitalPhone =
        orSetting(m_HospitalPhone, &Settings::hospitalPhone);
    request.UserId = ctx.UserId = m_UserId;
    request.DepartmentName = ctx.DepartmentName = m_DepartmentName;
    if (withSortingType) {
        ctx.SortingType = QString::number(m_SortingType);
    }
    request.SortingType = ctx.SortingType;
    request.AdmissionNumber = ctx.AdmissionNumber = m_AdmissionNumber;
    request.OutputToPrinter = ctx.OutputToPrinter = m_OutputToPrinter;
    request.DetailedOnly = ctx.DetailedOnly = m_DetailedOnly;
    request.SummaryOnly = ctx.SummaryOnly = m_SummaryOnly;
    // The front-end sets these through whichever object it likes, or the component does:
    // the request takes them as the process has them now.
    request.HospitalNumber = ctx.HospitalNumber;
    request.UserName = ctx.UserName;
    request.VatNo = ctx.VatNo;
    request.IsOutpatient = ctx.IsOutpatient;
    request.ConsolidatedUserId = ctx.ConsolidatedUserId;
    // One-shot: the next request on this object sets them again.
    m_OutputToPrinter = false;
    m_DetailedOnly = false;
    m_SummaryOnly = false;
    return request;
}

void clsSOA::Show_Statement_Corvane() {
    (void)copyRequest(true);
}

void clsSOA::Show_Statement() {
    const StatementRequest request = copyRequest(true);
    if (context().run.checkAdmission) {
        checkAdmissionOwner(request.HospitalNumber, request.AdmissionNumber);
    }
    ShowStatementWindow(request);
}

void clsSOA::Show_Statement_Screen() {
    Show_Statement();
}

void clsSOA::Show_Company_Statement() {
    (void)copyRequest(false);
}

bool clsSOA::EstablishedConnection(const QString& ServerName, const QString& Databasename) {
    Q_UNUSED(ServerName);
    Q_UNUSED(Databasename);
    return false;
}

void clsSOA::ShowSOA(const QString& strAdmNum) {
    LaunchingReportOutput viewer;
    ShowSOA(strAdmNum, viewer);
}

void clsSOA::ShowSOA(const QString& strAdmNum, ReportOutput& output) {
    StatementContext& ctx = context();
    // The build's "now" may come from the database, which falls back to the system clock;
    // a Clock setting that is no time is refused here, before anything is posted.
    (void)Clock::now();
    ctx.ConsolidatedUserId = ctx.UserId;
    if (ctx.run.checkAdmission) {
        checkAdmissionOwner(ctx.HospitalNumber, strAdmNum);
    }
    requireArchiveProcedures(false);
    // The statement ends in its viewer window: without a screen for it, nothing is posted.
    requireScreenFor(u"The consolidated statement's viewer window"_s);
    if (IsOutpatientNumber(strAdmNum)) {
        ctx.IsOutpatient = true;
    } else {
        ctx.IsOutpatient = false;
        RunAutomaticRoomCharging(trimBlanks(strAdmNum));
    }

    std::unique_ptr<clsSOA>& held = consolidatedRequestHolder();
    if (!held) {
        held = std::make_unique<clsSOA>();
    }
    clsSOA& request = *held;
    request.setOutputToPrinter(false);
    request.setSummaryOnly(true);
    request.setDetailedOnly(false);
    request.setSortingType(1);
    request.setDepartmentName(ctx.DepartmentName);
    request.setAdmissionNumber(strAdmNum);
    // Its header texts and user id are never set, so this empties them in the shared
    // state; the consolidated build reads none of them.
    const StatementRequest consolidated = request.copyRequest(true);

    LoadPatientInformation(consolidated.HospitalNumber, consolidated.AdmissionNumber);
    BuildConsolidatedStatement(consolidated, output);
}

} // namespace tavorin
