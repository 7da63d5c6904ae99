#include "consolidated/ConsolidatedStatement.h"

#include "consolidated/ConsolidatedAggregation.h"
#include "consolidated/RoomPeriods.h"
#include "context/Settings.h"
#include "context/StatementArchive.h"
#include "context/StatementContext.h"
#include "context/StatementRequest.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statement.h"
#include "master/clsMaster.h"
#include "patient/PatientLookups.h"
#include "reportengine/PdfPart.h"
#include "reports/ReportLaunching.h"
#include "reports/ReportOutput.h"
#include "values/ComponentError.h"
#include "values/Values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

const QString mainTemplate = u"\\CorvaneSOAWithBackbone_New.rpt"_s;
const QString subreportName = u"CorvaneSOAWithBackbone_WithSubReport.rpt"_s;
const QString caption = u"Preliminary Statement of Account"_s;
const QString daysMask = u"####0.00"_s;

ConsolidatedArrays& lastArrays() {
    static ConsolidatedArrays arrays;
    return arrays;
}

// No request sets an executive package, so its id is always the empty text (not a null
// string, which a server would bind as NULL and match no package row).
const QString executivePackageId = u""_s;

// The server's own "now", read once for every row of the reference table: the first row
// carries it. An empty table leaves no row to read it from.
QVariant serverNow() {
    Recordset rs;
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(Statement::serverDate(), context().sharedConnection(), CursorType::Dynamic,
            LockType::ReadOnly);
    if (rs.eof()) {
        rs.close();
        throw ComponentError(3021, u"No current record: billing..tbbillsoareference "
                                   u"has no row to read the server date from"_s);
    }
    const QVariant now = rs.field(u"serverDate"_s);
    rs.close();
    return now;
}

// The master record's status, or none when the hospital number has no master row.
// One clsMaster serves every build for the life of the component.
std::unique_ptr<clsMaster>& consolidatedMaster() {
    static std::unique_ptr<clsMaster> master;
    return master;
}

std::optional<QString> masterPatientStatus(const QString& hospitalNumber) {
    std::unique_ptr<clsMaster>& master = consolidatedMaster();
    if (!master) {
        master = std::make_unique<clsMaster>();
    }
    // The search succeeds with or without a row and keeps the previous patient's values
    // when there is none, so a found record is one whose number is the one asked for.
    if (!master->OpenMasterFile(hospitalNumber, false)) {
        return std::nullopt;
    }
    const QString found = master->property("HospitalNumber").toString();
    if (found.isEmpty() || found != NormalizeKey(hospitalNumber)) {
        return std::nullopt;
    }
    return master->property("PatientStatus").toString();
}

double negated(double total) {
    // -1 * 0 must stay 0: a negative zero would print as "(0.00)".
    return -total + 0.0;
}

void appendSlot(QVariantList& array, const RoomPeriodSlot& slot) {
    array << slot.FDate << slot.FTime << slot.TDate << slot.TTime << slot.Room << slot.Rate
          << slot.days << slot.Amount;
}

// What the two arrays are filled from beside the patient's record: the figures and texts
// the build gathers, in the order it gathers them.
struct ConsolidatedFigures {
    ConsolidatedTotals totals;
    QString membership;
    RoomPeriodSlots periodSlots;
    double days = 0.0;
    QString specialArrangement;
    QString userName;
    QString supervisor;
    QString chief;
};

// The main array element by element, then the subreport's: each position is a field of the
// template, so the order is the templates' own.
ConsolidatedArrays consolidatedArrays(const PatientInformation& patient,
                                      const QString& hospitalNumber, const QString& admissionNumber,
                                      const ConsolidatedFigures& figures) {
    using C = ConsolidatedTotal;
    const ConsolidatedTotals& totals = figures.totals;
    const RoomPeriodSlots& periodSlots = figures.periodSlots;
    QVariantList main;
    main.reserve(89);
    main << QString() << patient.PatientName << QString(hospitalNumber + u" / "_s + admissionNumber)
         << patient.Address << patient.telnum << patient.NearestKin << patient.KinRelation
         << patient.KinAddress << patient.KinTelNum << patient.AdmDate << patient.DcrDate
         << QString() << patient.RoomID << patient.RoomRate << figures.days
         << patient.Classification << QString();
    appendSlot(main, periodSlots[0]);
    appendSlot(main, periodSlots[1]);
    for (C total : {C::X1, C::X2, C::X3, C::X4, C::X5, C::X6, C::X7, C::X8, C::X9, C::Y1, C::Y2,
                    C::Y3, C::Y4, C::Y5, C::Y6}) {
        main << totals[total];
    }
    main << totals[C::MISC] + totals[C::MD] << totals[C::MD];
    for (C total : {C::Z1, C::Z2, C::Z3, C::Z4, C::Z5, C::Z6, C::Z8, C::Z7}) {
        main << negated(totals[total]);
    }
    main << figures.userName << figures.supervisor << figures.chief << figures.membership;
    appendSlot(main, periodSlots[2]);
    appendSlot(main, periodSlots[3]);
    appendSlot(main, periodSlots[4]);
    main << figures.specialArrangement << QString() << negated(totals[C::CP]);

    QVariantList subreport;
    subreport << patient.PatientName << patient.Address << patient.NearestKin << patient.KinAddress
              << patient.AdmDate << patient.DcrDate << patient.RoomID << figures.days
              << periodSlots[0].FDate << admissionNumber << patient.Classification.left(2);
    return ConsolidatedArrays{main, subreport};
}

} // namespace

const ConsolidatedArrays& lastConsolidatedArrays() {
    return lastArrays();
}

QByteArray consolidatedArraysJson(const ConsolidatedArrays& arrays) {
    QJsonObject object;
    object.insert(u"main"_s, QJsonArray::fromVariantList(arrays.main));
    object.insert(u"subreport"_s, QJsonArray::fromVariantList(arrays.subreport));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void releaseConsolidatedMaster() {
    consolidatedMaster().reset();
}

namespace {

// 15-17. The arrays the two templates print, kept when the archive is on, then shown.
void showConsolidated(const StatementRequest& request, ReportOutput& output,
                      const PatientInformation& patient, const ConsolidatedFigures& figures) {
    const ConsolidatedArrays arrays =
        consolidatedArrays(patient, request.HospitalNumber, request.AdmissionNumber, figures);
    lastArrays() = arrays;

    output.openReportWithLogon(joinTemplatePath(Settings::templateDir(), mainTemplate),
                               arrays.main);
    output.openSubreportWithLogon(subreportName, arrays.subreport);
    output.nameReport(u"Preliminary SOA"_s, request.AdmissionNumber, patient.PatientName,
                      QString());
    // The entry is kept once the templates took the arrays and before anything is shown.
    if (archiveIsOn()) {
        issueCurrentReport(
            request, keepInArchive(request, {u"consolidated statement"_s, mainTemplate, caption,
                                             QString::fromUtf8(consolidatedArraysJson(arrays)),
                                             std::nullopt, request.ConsolidatedUserId}));
    }
    // 17. Always the viewer: no request flag sends this statement to the printer.
    output.outputReport(false, caption, false);
}

} // namespace

void BuildConsolidatedStatement(const StatementRequest& request, ReportOutput& output) {
    // The form is set in its faces, however it is shown: they are looked for while the
    // database searches.
    preparePdfPart();
    StatementContext& ctx = context();
    PatientInformation& patient = ctx.patientInformation;
    lastArrays() = ConsolidatedArrays();

    // 1. The request.
    const QString admissionNumber = request.AdmissionNumber;
    const QString hospitalNumber = request.HospitalNumber;

    // 2. A patient not yet discharged is billed up to the server's now.
    if (trimBlanks(patient.DcrDate).isEmpty()) {
        const QVariant now = serverNow();
        patient.DcrDate = formatWithMask(now, u"mm/dd/yyyy"_s);
        patient.DcrTime = formatWithMask(now, u"hh:mm:ss"_s);
    }

    // 3-5. Days confined, then the transactions summed by revenue code.
    const double daysConfined = GetDaysConfined(admissionNumber);
    SearchConsolidatedTransactions(admissionNumber, executivePackageId);
    Recordset& shared = ctx.sharedRecordset();
    if (shared.recordCount() == 0) {
        // Nothing to state: no report, no error. The recordset is closed so the next
        // lookup can use it.
        shared.close();
        return;
    }
    ConsolidatedFigures figures;
    aggregateConsolidatedTransactions(shared, figures.totals);
    shared.close();

    // 6. Membership.
    figures.membership = MembershipText(GetMedicareType(admissionNumber));

    // 7. Room periods, kind 1 then kind 2.
    const RoomPeriodRows kind1 = readRoomCharges(1, admissionNumber);
    const RoomPeriodRows kind2 = readRoomCharges(2, admissionNumber);
    figures.periodSlots = fillRoomPeriodSlots(
        kind1, kind2,
        admissionRoomPeriod(patient, daysConfined, figures.totals[ConsolidatedTotal::X1]));

    // 8. Discharge text: the recorded time for status "E", the cut-off time otherwise.
    if (const std::optional<QString> status = masterPatientStatus(hospitalNumber)) {
        const QString time =
            *status == QLatin1String("E") ? patient.DcrTime : CutoffTime(patient.DcrTime);
        patient.DcrDate = patient.DcrDate + u" ("_s + time + u")"_s;
    }

    // 9-13. Days text, the two adjustments, remarks and officials.
    const QString daysText = formatWithMask(daysConfined, daysMask);
    figures.days = parseNumber(daysText).value_or(0.0);
    applyHospitalizationPlanAdjustment(admissionNumber, figures.totals);
    figures.specialArrangement = GetSpecialArrangementRemarks(admissionNumber);
    applyExecutivePackageAdjustment(executivePackageId, figures.totals);
    figures.supervisor = GetBillingSupervisor();
    figures.chief = GetBillingChief();

    // 14. Admission text.
    patient.AdmDate = patient.AdmDate + u" ("_s + patient.AdmTime + u")"_s;

    figures.userName = request.UserName;
    showConsolidated(request, output, patient, figures);
}

} // namespace tavorin
