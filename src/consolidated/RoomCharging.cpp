#include "consolidated/RoomCharging.h"

#include "context/Settings.h"
#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statement.h"
#include "patient/PatientLookups.h"
#include "values/ComponentError.h"
#include "values/Values.h"

#include <QDateTime>
#include <QRegularExpression>
#include <iterator>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// No stay is charged for longer than this: a cut-off further from the admission is a
// mistyped year, and charging up to it would post a day for every day in between.
constexpr qint64 longestChargedStay = 3660;

// A date and time as the databases hold them: "YYYY-MM-DD HH:MM[:SS[.fraction]]", with
// a blank or a "T" between, and every part a real calendar value.
std::optional<QDateTime> parseDateTime(const QString& text) {
    static const QRegularExpression form(
        uR"(^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,9})?)?$)"_s);
    const QRegularExpressionMatch m = form.match(trimBlanks(text));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid() || date.year() < 1753) {
        return std::nullopt;
    }
    return QDateTime(date, time);
}

ComponentError refused(int number, const QString& admissionNumber, const QString& why) {
    return ComponentError(number, u"Room charging of admission %1 refused: %2; no "
                                  u"room charge was posted"_s.arg(admissionNumber, why));
}

// The moment the stay began, from the admission's own row.
QDateTime admissionStart(const QString& admissionNumber) {
    Recordset patient;
    patient.setCursorLocation(CursorLocation::Client);
    patient.open(Statement::procedure(u"Billing"_s, u"sp_Billing_Get_PatientInformation"_s,
                                      {admissionNumber, 1}),
                 context().sharedConnection(), CursorType::Dynamic, LockType::ReadOnly);
    if (patient.eof()) {
        patient.close();
        throw noSuchAdmission(admissionNumber);
    }
    const QString admitted = textOfValue(patient.field(u"AdmDate"_s)) + QLatin1Char(' ') +
                             textOfValue(patient.field(u"AdmTime"_s));
    patient.close();
    const std::optional<QDateTime> start = parseDateTime(admitted);
    if (!start) {
        throw refused(ComponentError::TypeMismatch, admissionNumber,
                      u"its admission date and time \"%1\" is not a date and time"_s.arg(admitted));
    }
    return *start;
}

// The cut-off as the procedures take it, or the refusal that names where it came from.
QString checkedCutoff(const QString& admissionNumber, const QString& source, const QString& value,
                      const QDateTime& admitted) {
    const std::optional<QDateTime> cutoff = parseDateTime(value);
    if (!cutoff) {
        throw refused(
            ComponentError::TypeMismatch, admissionNumber,
            u"%1 \"%2\" is not a date and time (YYYY-MM-DD HH:MM:SS)"_s.arg(source, value));
    }
    if (*cutoff < admitted) {
        throw refused(ComponentError::Application, admissionNumber,
                      u"%1 \"%2\" lies before the admission (%3)"_s.arg(
                          source, value, admitted.toString(DateTimeMask)));
    }
    if (admitted.daysTo(*cutoff) > longestChargedStay) {
        throw refused(
            ComponentError::Application, admissionNumber,
            u"%1 \"%2\" lies more than %3 days after the admission (%4)"_s.arg(source, value)
                .arg(longestChargedStay)
                .arg(admitted.toString(DateTimeMask)));
    }
    return cutoff->toString(DateTimeMask);
}

} // namespace

void RunAutomaticRoomCharging(const QString& admissionNumber) {
    Connection& connection = context().sharedConnection();
    const QString billing = u"Billing"_s;

    Recordset notices;
    notices.setCursorLocation(CursorLocation::Client);
    notices.open(Statement::dischargeNotices(admissionNumber), connection, CursorType::Dynamic,
                 LockType::ReadOnly);
    // The nurses' notice fixes the cut-off; without one the patient is charged up to now.
    // The cut-off goes as the database's own date-time text, so it compares with the
    // stored notice and charge times on every backend.
    const bool noticed = !notices.eof();
    const QVariant notice = noticed ? notices.field(u"NoticeDate"_s) : QVariant();
    notices.close();
    const QDateTime admitted = admissionStart(admissionNumber);
    const QString cutoff =
        noticed ? checkedCutoff(admissionNumber,
                                u"the discharge notice date (Station.."
                                u"tbNurseDischargeNotice.NoticeDate)"_s,
                                notice.isNull() ? u"NULL"_s : textOfValue(notice), admitted)
                : checkedCutoff(admissionNumber, u"the current time"_s,
                                Clock::now().toString(DateTimeMask), admitted);

    // One unit: a failure anywhere posts nothing and leaves the cut-off where it was.
    const Statement charging[] = {
        Statement::procedure(billing, u"sp_Billing_Automatic_RoomCharging_PatientForDischarge"_s,
                             {cutoff, admissionNumber}),
        Statement::procedure(billing, u"sp_Billing_RoomCharges_Regular"_s, {admissionNumber}),
        Statement::procedure(billing, u"sp_Billing_RoomCharges_Maintained"_s, {admissionNumber}),
    };
    connection.executeAsOneTransaction(std::size(charging),
                                       [&charging](qsizetype i) { return charging[i]; });
}

} // namespace tavorin
