/*
 * Drives the component through one command: setRunOutputs writes the run settings, openConnection
 * logs in, and each statement is then requested on a fresh clsSOA object. The report count, the
 * printed jobs and the parameter arrays come back through run settings. setRunOutputs resets the
 * first two, so they have to be read before the next run is set up. The place recorded by
 * KeptConnection is shared by the whole process and lets openConnection skip a second login.
 */
#include "ComponentRun.h"

#include "CommandLine.h"
#include "Commands.h"
#include "HostError.h"
#include "StopSignals.h"
#include "UsageError.h"

#include <QRegularExpression>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

QString flagText(bool on) {
    return on ? u"1"_s : u"0"_s;
}

// The server and database of the connection a KeptConnection holds.
struct KeptPlace {
    QString server;
    QString database;
    // Tells a held connection from the empty default, which would otherwise match an empty server
    // and database.
    bool kept = false;
};

KeptPlace& keptPlace() {
    static KeptPlace place;
    return place;
}

// Sets them in list order; the first one refused throws and leaves the rest unset.
void putAll(ComponentObject& soa, const RequestProperties& properties) {
    for (const RequestProperty& p : properties) {
        soa.put(p.property, p.value);
    }
}

} // namespace

std::unique_ptr<ComponentObject> openConnection(const QString& server, const QString& database,
                                                const QString& password) {
    // A stop signal that has already come ends the run here, before a login is begun.
    StopSignals::throwIfReceived();
    auto connection = std::make_unique<ComponentObject>("prjTavorin.clsOpenConnection");
    const bool opened =
        connection->call("EstablishedConnection", {server, database, password}).toBool();
    // A call that fails outright has already thrown from invoke; here the component answered
    // false. The throw also releases the new object.
    if (!opened) {
        const QString why = ComponentObject::runSetting(runsetting::LastConnectionError);
        throw HostError(why.isEmpty()
                            ? u"Connection to server was not established."_s
                            : u"Connection to server was not established. (%1)"_s.arg(why));
    }
    return connection;
}

std::unique_ptr<ComponentObject> openConnection(const CommandLine& line) {
    const QString server = line.required(u"server"_s);
    const QString database = line.required(u"database"_s);
    const KeptPlace& kept = keptPlace();
    // The names are compared exactly, case included, so "DB1" and "db1" are two servers and lead
    // to a new login. On a match connectionPassword is not reached, so a batch's statements do not
    // prompt again.
    if (kept.kept && kept.server == server && kept.database == database) {
        StopSignals::throwIfReceived();
        return nullptr;
    }
    return openConnection(server, database, connectionPassword(line));
}

// The member is initialised before the body runs, so a failed login throws with the shared place
// untouched.
KeptConnection::KeptConnection(const CommandLine& line) : m_connection(openConnection(line)) {
    keptPlace() = {line.required(u"server"_s), line.required(u"database"_s),
                   m_connection != nullptr};
}

// The body runs before the member is destroyed, so the place is forgotten before its connection is
// released.
KeptConnection::~KeptConnection() {
    if (m_connection) {
        keptPlace() = KeptPlace();
    }
}

// The rows "| `Name` | property ..." under the class's heading.
QStringList publishedProperties(const QString& className) {
    static const QRegularExpression property(u"^\\| `(\\w+)` \\| property\\b"_s);
    QStringList names;
    bool inClass = false;
    const QString reference = ComponentObject::runSetting(runsetting::TypeLibrary);
    for (const QString& line : reference.split(QLatin1Char('\n'))) {
        // A "## " heading starts the class's section or ends it; a "### " heading does not match,
        // as its third character is no space, and leaves the section open.
        if (line.startsWith(QLatin1String("## "))) {
            inClass = line.mid(3).trimmed() == className;
        } else if (const QRegularExpressionMatch m = property.match(line);
                   inClass && m.hasMatch()) {
            names << m.captured(1);
        }
    }
    if (names.isEmpty()) {
        throw HostError(
            u"the registered component module lists no properties of %1"_s.arg(className));
    }
    return names;
}

// Empty values are written too, so that nothing an earlier run set in these settings carries over.
void setRunOutputs(const RunOutputs& run) {
    ComponentObject::setRunSetting(runsetting::Unattended, flagText(run.unattended));
    ComponentObject::setRunSetting(runsetting::CheckAdmission, flagText(run.checkAdmission));
    ComponentObject::setRunSetting(runsetting::PdfPath, run.pdfPath);
    ComponentObject::setRunSetting(runsetting::TextPath, run.textPath);
    ComponentObject::setRunSetting(runsetting::PdfDestination, run.pdfDestination);
    ComponentObject::setRunSetting(runsetting::TextDestination, run.textDestination);
    // Back to zero, as the job list below is emptied, so that reportsWritten and reportPrintedJobs
    // tell of this run alone.
    ComponentObject::setRunSetting(runsetting::ReportsWritten, u"0"_s);
    ComponentObject::setRunSetting(runsetting::PrintMode, run.printMode);
    ComponentObject::setRunSetting(runsetting::Printer, run.printer);
    ComponentObject::setRunSetting(runsetting::PrintedJobs, QString());
    ComponentObject::setRunSetting(runsetting::PrintShown, flagText(run.printShown));
}

QString printerOption(const CommandLine& line, const char* command) {
    const QString printer = line.value(u"printer"_s);
    if (line.isSet(u"printer"_s) && printer.trimmed().isEmpty()) {
        throw UsageError(u"option --printer needs the name of a CUPS queue"_s);
    }
    const bool printing = line.isSet(u"print"_s) || line.isSet(u"gui"_s);
    if (line.isSet(u"printer"_s) && !printing) {
        // Not refused: the run still makes what it was asked for. But a clerk who named a
        // queue expects a page from it.
        std::fprintf(stderr,
                     "tavorin %s: warning: --printer %s is not used: nothing is printed "
                     "without --print%s\n",
                     command, printer.toUtf8().constData(),
                     std::strcmp(command, "reprint") == 0
                         ? ""
                         : " (or --gui, whose Print button offers the queue)");
    }
    return printer;
}

void reportPrintedJobs() {
    const QStringList jobs = ComponentObject::runSetting(runsetting::PrintedJobs)
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& job : jobs) {
        const QStringList fields = job.split(QLatin1Char('\t'));
        // A job is queue, number and title, split by tabs. The title may hold tabs itself, so the
        // fields from the third on are joined again: "office", "42", "May", "SOA" is reported as
        // job office-42, with "May" and "SOA" as one title.
        if (fields.size() < 3) {
            continue;
        }
        std::fprintf(stderr, "Printed \"%s\" on %s as job %s-%s.\n",
                     fields.mid(2).join(QLatin1Char('\t')).toUtf8().constData(),
                     fields[0].toUtf8().constData(), fields[0].toUtf8().constData(),
                     fields[1].toUtf8().constData());
    }
}

// Text that is not a number, empty text included, counts as 0.
int reportsWritten() {
    return ComponentObject::runSetting(runsetting::ReportsWritten).toInt();
}

void showStatement(const StatementRequest& r) {
    ComponentObject soa("prjTavorin.clsSOA");
    soa.put("HospitalNumber", r.hospitalNumber);
    soa.put("AdmissionNumber", r.admission);
    soa.put("UserId", r.user);
    putAll(soa, r.optional);
    soa.put("SummaryOnly", r.summaryOnly);
    soa.put("DetailedOnly", r.detailedOnly);
    soa.put("OutputToPrinter", r.print);
    soa.call("Show_Statement");
}

QString showConsolidated(const QString& hospitalNumber, const QString& admission,
                         const RequestProperties& optional) {
    ComponentObject soa("prjTavorin.clsSOA");
    soa.put("HospitalNumber", hospitalNumber);
    putAll(soa, optional);
    soa.call("ShowSOA", {admission});
    // The arrays are fetched from a run setting once ShowSOA has returned; the call's own return
    // value is not used.
    return ComponentObject::runSetting(runsetting::ConsolidatedArrays);
}

} // namespace tavorin
