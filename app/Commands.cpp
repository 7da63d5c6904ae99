#include "Commands.h"

#include "CommandLine.h"
#include "ComponentObject.h"
#include "HostError.h"
#include "Password.h"
#include "StagedOutput.h"
#include "StopSignals.h"
#include "UsageError.h"
#include "billingdb/BillingDatabase.h"
#include "billingdb/ServerLoad.h"
#include "values/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unistd.h>

namespace tavorin::app {

namespace {

const char* const registerUsage = R"(Usage: tavorin register [--system]

Registers the component's classes (prjTavorin.clsSOA, prjTavorin.clsOpenConnection,
prjTavorin.clsMaster) for the module installed with the host library, or the module
named by TAVORIN_MODULE.

  --system   register for every account of this machine (run as root): the registry
             prjTavorin/registry.ini under the first folder of XDG_DATA_DIRS
             (/usr/local/share/prjTavorin/registry.ini)
Without --system the registry is the user's $XDG_DATA_HOME/prjTavorin/registry.ini
(~/.local/share/prjTavorin/registry.ini); a user's own entries win over the machine's.
TAVORIN_REGISTRY names one file for both. The other commands register the module for the
user themselves when no registry knows it yet.

Examples:
  sudo tavorin register --system
  tavorin register
)";

const char* const unregisterUsage = R"(Usage: tavorin unregister [--system]

Removes the component's three classes from the user's registry (or with --system from
the machine's, see tavorin register --help) and leaves every other entry as it was.

Example:
  tavorin unregister
)";

const char* const describeUsage = R"(Usage: tavorin describe

Prints the component's reference, read from the registered component module itself:
its classes with ProgIDs and identifiers, every member in its published order with its
kind, type and arguments, and the error numbers a call can return (Markdown; the
source of docs/COMPONENT.md).

Example:
  tavorin describe > COMPONENT.md
)";

#define TAVORIN_CONNECTION_HELP                                                                    \
    "CONNECTION:\n"                                                                                \
    "  --server S            sqlite:DIR (or an existing folder) for the embedded database,\n"      \
    "                        postgresql://[user@]host[:port] or postgresql:///SOCKET-DIR,\n"       \
    "                        dsn:NAME for an ODBC data source, or an ODBC server name\n"           \
    "                        (host, host,port or host:port)\n"                                     \
    "  --database D          the default database (PatientData in the demo database)\n"            \
    "  --password-file F     read the password from the first line of F\n"                         \
    "  Otherwise the password comes from TAVORIN_PASSWORD or a prompt; it is never taken\n"        \
    "  from the command line. An embedded database needs none; for a postgresql:// server\n"       \
    "  without one, libpq reads PGPASSWORD or ~/.pgpass.\n"

const char* const masterUsage =
    R"(Usage: tavorin master CONNECTION --hospital-number H [--basic] [--json]

Reads the patient's master record and prints its 35 properties by name, in their
published order.

  --hospital-number H   the patient's hospital number, passed as given
  --basic               read only the seven basic properties (hospital number, the three
                        names, house and street, barangay, town); the rest print empty
  --json                print one JSON object (SeniorCitizen a Boolean)

)" TAVORIN_CONNECTION_HELP R"(
Exit code 0 when the record was found, 1 otherwise (one line says why).

Examples:
  tavorin master --server sqlite:demo --database PatientData \
      --hospital-number H000001
  tavorin master --server db01 --database PatientData --password-file ~/.billing-pw \
      --hospital-number 0012345 --json
)";

const char* const statementUsage = R"(Usage: tavorin statement CONNECTION REQUEST [options]

Produces the text statement of account of one admission, as the statement window does:
the detailed listing, then the summary (or one of them alone).

REQUEST:
  --hospital-number H   the patient's hospital number (required)
  --admission A         the admission number (required)
  --user U              the user id the statement's lines are stored under (required)
  --user-name N         the user's name
  --department NAME     the department (sorting type 4 lists this department only)
  --sorting N           the sorting type: 1 by date with the summary (the default),
                        4 one department's transactions
  --hospital-company T  --hospital-address T  --tin T  --hospital-phone T
                        the hospital header texts printed on every page; each one left
                        out comes from the settings HospitalCompany, HospitalAddress,
                        HospitalTin, HospitalPhone (/etc/xdg/tavorin/tavorin.conf)
Options:
  --summary-only        the summary alone
  --detailed-only       the detailed listing alone
  --print               send the statement to the printer without a dialog: --printer,
                        else the Printer setting, else the CUPS default (LPDEST, PRINTER,
                        lpoptions -d, the server's default). Each job, its queue and its
                        CUPS job id are said on standard error
  --printer QUEUE       the CUPS queue to print on (with --print, and the Print button of
                        the window with --gui)
  --print-mode MODE     pdf (the default) or text: text sends the stored lines as plain
                        text, 72 to a page with a form feed, for printers on raw queues
                        (dot-matrix and line printers); queues named in the TextPrinters
                        setting always take text
  --pdf FILE            also write the statement as a PDF to FILE. A full statement
                        with --print comes as two reports, the listing and then the
                        summary: the second goes to FILE with "-2" before the extension
                        (soa.pdf, soa-2.pdf)
  --text FILE           also write the statement's lines to FILE, each page of 72
                        lines ended by a form feed, so it can go to a text printer with
                        lp -o raw (a second report likewise: soa.txt, soa-2.txt)
  --gui                 show the real windows and wait until they are closed
The admission must exist and belong to the hospital number; --summary-only and
--detailed-only exclude each other, an option is given once, and --sorting 4 without
--department warns that the listing will be empty. Without --gui the run is unattended:
no window appears, progress goes to standard error, and without --pdf, --text and
--print the lines go to standard output. With --gui a build that fails is shown in the
window and, once it is closed, ends the run as an unattended one does. Files appear
only whole: each is read back from the disk before it is moved into place, and a failed
or stopped run (a full disk, SIGTERM, SIGINT, SIGHUP) leaves FILE as it was.

)" TAVORIN_CONNECTION_HELP R"(
Exit code 0 on success, 1 with one line naming the problem otherwise, 128 + the signal
when stopped (143 for SIGTERM, 130 for SIGINT).

Examples:
  tavorin statement --server sqlite:demo --database PatientData \
      --hospital-number H000001 --admission A000001 --user CLERK1 | less
  tavorin statement --server db01 --database PatientData --hospital-number 0012345 \
      --admission 2026-00123 --user CLERK1 --hospital-company "SAN LORENZO MEDICAL CENTER" \
      --summary-only --pdf soa.pdf --print
)";

const char* const consolidatedUsage =
    R"(Usage: tavorin consolidated CONNECTION --hospital-number H --admission A [options]

Produces the preliminary statement of account (the consolidated statement) of one
admission. For an inpatient admission the room charges due are posted first.

  --hospital-number H   the patient's hospital number (required)
  --admission A         the admission number (required)
  --user-name N         the name printed as the preparer
  --department D        the department of the request
  --pdf FILE            write the statement as a PDF to FILE
  --params FILE         write the report's parameter arrays to FILE as JSON:
                        {"main": [89 values], "subreport": [11 values]}
  --print               also print the statement without a dialog on --printer, else the
                        Printer setting, else the CUPS default (LPDEST, PRINTER,
                        lpoptions -d); the job and its CUPS job id are said on standard
                        error
  --printer QUEUE       the CUPS queue to print on (with --print, and the one the
                        window's Print button offers first with --gui)
  --gui                 show the real window and wait until it is closed
At least one of --pdf, --params and --gui is needed, and each option is given once.
The admission must exist and belong to the hospital number. An admission without
transactions shows nothing: the program says so and exits with 0.
Files appear only whole: each is read back from the disk before it is moved into place,
and a failed or stopped run (a full disk, SIGTERM, SIGINT, SIGHUP) leaves FILE as it was;
a stopped run exits with 128 + the signal.

)" TAVORIN_CONNECTION_HELP R"(
Examples:
  tavorin consolidated --server sqlite:demo --database PatientData \
      --hospital-number H000001 --admission A000001 --user-name "Ana Reyes" --pdf soa.pdf
  tavorin consolidated --server db01 --database PatientData --hospital-number 0012345 \
      --admission 2026-00123 --params arrays.json --gui
)";

const char* const initDbUsage =
    R"(Usage: tavorin init-db DIR [--patients N] [--transactions-per-admission M] [--seed S]
       tavorin init-db --postgresql URL --database NAME [--create] [--replace]
                       [--password-file F] [--patients N ...]

With DIR: creates the embedded reference billing database in DIR (made when missing):
the files PatientData.sqlite, Billing.sqlite, Station.sqlite and Build_file.sqlite with
their procedures and a generated hospital. It refuses to overwrite an existing database.

With --postgresql: loads the reference schema (schemas billing, station, build_file),
every procedure and the hospital's reference rows into database NAME of a PostgreSQL
server, in one transaction, and says what it made.

  --postgresql URL                postgresql://[user@]host[:port] or a socket folder
                                  (postgresql:///run/postgresql); without a user, libpq's
                                  (PGUSER, else your login name)
  --database NAME                 the database to load
  --create                        create NAME when the server has none
  --replace                       drop the three schemas when they are there already
                                  (without it, a database that has them is refused)
  --password-file F               the password on the first line of F; otherwise
                                  TAVORIN_PASSWORD, else libpq (PGPASSWORD, ~/.pgpass)
  --patients N                    how many patients to generate (default 40; on a server
                                  only when given)
  --transactions-per-admission M  about how many transactions each inpatient
                                  admission gets (default 60)
  --seed S                        the generator's seed (default 1; the same seed
                                  gives the same hospital)

Then connect with --server sqlite:DIR --database PatientData, or --server URL
--database NAME.

Examples:
  tavorin init-db /srv/billing-test --patients 200 --seed 7
  tavorin init-db --postgresql postgresql://billing_admin@db01 --database PatientData --create
)";

const char* const demoUsage = R"(Usage: tavorin demo [DIR]

Makes the demo database in DIR (default: ./demo) when it is missing, or uses the one
there, then produces the full statement of the sample admission as DIR/statement.pdf and
DIR/statement.txt, shows its first page here, and makes the preliminary statement of
account DIR/consolidated.pdf with its parameter arrays in DIR/consolidated.json.

Example:
  tavorin demo /tmp/tavorin-demo
)";

const QStringList connectionOptions{QStringLiteral("server"), QStringLiteral("database"),
                                    QStringLiteral("password-file")};

bool handledHelp(const CommandLine& line, const char* usage) {
    if (line.helpRequested()) {
        std::fputs(usage, stdout);
        return true;
    }
    return false;
}

// The front-end's first step: one connection for everything that follows. The object
// is kept for the whole run; releasing it releases the connection.
std::unique_ptr<ComponentObject> connect(const QString& server, const QString& database,
                                         const QString& password) {
    StopSignals::throwIfReceived();
    auto connection = std::make_unique<ComponentObject>("prjTavorin.clsOpenConnection");
    const bool opened =
        connection->call("EstablishedConnection", {server, database, password}).toBool();
    if (!opened) {
        const QString why = ComponentObject::runSetting("LastConnectionError");
        throw HostError(
            why.isEmpty()
                ? QStringLiteral("Connection to server was not established.")
                : QStringLiteral("Connection to server was not established. (%1)").arg(why));
    }
    return connection;
}

std::unique_ptr<ComponentObject> connect(const CommandLine& line) {
    const QString server = line.required(QStringLiteral("server"));
    const QString database = line.required(QStringLiteral("database"));
    return connect(server, database, connectionPassword(line));
}

void setUnattended(bool unattended) {
    ComponentObject::setRunSetting("Unattended",
                                   unattended ? QStringLiteral("1") : QStringLiteral("0"));
}

QString jsonText(const QString& text) {
    QByteArray doc = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(doc.mid(1, doc.size() - 2));
}

void writeFile(const QString& path, const QByteArray& content) {
    OutputFile file(path);
    if (!file.open() || !file.writeWhole(content)) {
        throw HostError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
}

// The optional output file of an option, staged so that it appears whole or not at all.
std::unique_ptr<StagedOutput> stagedOption(const CommandLine& line, const char* option) {
    const QString name = QString::fromLatin1(option);
    if (!line.isSet(name)) {
        return nullptr;
    }
    if (line.value(name).isEmpty()) {
        throw HostError(QStringLiteral("option --%1 needs a file name").arg(name));
    }
    return std::make_unique<StagedOutput>(line.value(name), QStringLiteral("--") + name);
}

// Two outputs into one file would leave only the last of them.
void requireDistinct(const std::unique_ptr<StagedOutput>& a, const std::unique_ptr<StagedOutput>& b,
                     const char* aOption, const char* bOption) {
    if (a && b && a->destination() == b->destination()) {
        throw UsageError(
            QStringLiteral("%1 and %2 name the same file %3")
                .arg(QString::fromLatin1(aOption), QString::fromLatin1(bOption), a->destination()));
    }
}

QString stagedPath(const std::unique_ptr<StagedOutput>& output) {
    return output ? output->stagedPath() : QString();
}

// Moves the finished files into place and says where they are.
void commitAll(std::initializer_list<StagedOutput*> outputs) {
    for (StagedOutput* output : outputs) {
        if (output == nullptr) {
            continue;
        }
        for (const QString& path : output->commit()) {
            std::printf("Wrote %s\n", path.toUtf8().constData());
        }
    }
}

// The first page of a text statement as the printer puts it: the templates print 72
// lines to a page.
QByteArray firstPage(const QString& textFile) {
    constexpr int linesPerPage = 72;
    QFile file(textFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray page;
    for (int i = 0; i < linesPerPage && !file.atEnd(); ++i) {
        page += file.readLine();
    }
    return page;
}

// Runs a step of the component; its failure names the staged files by the destinations
// the user gave.
template <typename Step>
auto namingDestinations(std::initializer_list<const StagedOutput*> outputs, Step step) {
    try {
        return step();
    } catch (const HostError& e) {
        QString text = e.message();
        for (const StagedOutput* output : outputs) {
            if (output != nullptr) {
                text = output->inDestinationTerms(text);
            }
        }
        throw HostError(text);
    }
}

// The printer of the run, as the component reads it: a named queue, or empty for the
// Printer setting and then the CUPS default.
void setPrinter(const CommandLine& line) {
    if (line.isSet(QStringLiteral("printer")) &&
        line.value(QStringLiteral("printer")).trimmed().isEmpty()) {
        throw UsageError(QStringLiteral("option --printer needs the name of a CUPS queue"));
    }
    ComponentObject::setRunSetting("Printer", line.value(QStringLiteral("printer")));
    ComponentObject::setRunSetting("PrintedJobs", QString());
}

// Every job the printer accepted, on standard error, so a clerk can find it in the queue.
void reportPrintedJobs() {
    const QStringList jobs =
        ComponentObject::runSetting("PrintedJobs").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& job : jobs) {
        const QStringList fields = job.split(QLatin1Char('\t'));
        if (fields.size() < 3) {
            continue;
        }
        std::fprintf(stderr, "Printed \"%s\" on %s as job %s-%s.\n",
                     fields.mid(2).join(QLatin1Char('\t')).toUtf8().constData(),
                     fields[0].toUtf8().constData(), fields[0].toUtf8().constData(),
                     fields[1].toUtf8().constData());
    }
}

// Runs a step that may print; the jobs that went out are said even when a later one
// failed, so none is printed twice by a clerk who tries again.
template <typename Step> auto withPrintedJobsReported(Step step) {
    try {
        if constexpr (std::is_void_v<decltype(step())>) {
            step();
            reportPrintedJobs();
        } else {
            auto result = step();
            reportPrintedJobs();
            return result;
        }
    } catch (...) {
        reportPrintedJobs();
        throw;
    }
}

int reportsWritten() {
    return ComponentObject::runSetting("ReportsWritten").toInt();
}

const char* const masterProperties[] = {"PatientStatus",   "Occupation",
                                        "SSSGSISNum",      "MotherTelNum",
                                        "MotherAddress",   "MotherName",
                                        "FatherTelNum",    "FatherAddress",
                                        "FatherName",      "SpouseTelNum",
                                        "SpouseAddress",   "SpouseName",
                                        "BarangayCaptain", "ContactRelation",
                                        "ContactTelNum",   "ContactAddress",
                                        "ContactName",     "EmployerTelNum",
                                        "EmployerAddress", "EmployerName",
                                        "LastName",        "FirstName",
                                        "MiddleName",      "SeniorCitizen",
                                        "Spouse",          "Religion",
                                        "Nationality",     "Telephone",
                                        "BirthDate",       "Town",
                                        "Barangay",        "Housestreet",
                                        "CivilStatus",     "Sex",
                                        "HospitalNumber"};

struct StatementRequest {
    QString hospitalNumber;
    QString admission;
    QString user;
    QString userName;
    QString department;
    QString sorting;
    QString company;
    QString address;
    QString tin;
    QString phone;
    bool summaryOnly = false;
    bool detailedOnly = false;
    bool print = false;
    bool hasUserName = false, hasDepartment = false, hasSorting = false, hasCompany = false,
         hasAddress = false, hasTin = false, hasPhone = false;
};

// Sets the request on a clsSOA in the front-end's order and runs Show_Statement.
void showStatement(const StatementRequest& r) {
    ComponentObject soa("prjTavorin.clsSOA");
    soa.put("HospitalNumber", r.hospitalNumber);
    soa.put("AdmissionNumber", r.admission);
    soa.put("UserId", r.user);
    if (r.hasUserName) {
        soa.put("UserName", r.userName);
    }
    if (r.hasDepartment) {
        soa.put("DepartmentName", r.department);
    }
    if (r.hasSorting) {
        soa.put("SortingType", r.sorting);
    }
    if (r.hasCompany) {
        soa.put("HospitalCompany", r.company);
    }
    if (r.hasAddress) {
        soa.put("HospitalAddress1", r.address);
    }
    if (r.hasTin) {
        soa.put("TinNo", r.tin);
    }
    if (r.hasPhone) {
        soa.put("HospitalPhone", r.phone);
    }
    soa.put("SummaryOnly", r.summaryOnly);
    soa.put("DetailedOnly", r.detailedOnly);
    soa.put("OutputToPrinter", r.print);
    soa.call("Show_Statement");
}

// Runs ShowSOA; returns the parameter arrays as JSON, empty when nothing was shown.
QString showConsolidated(const QString& hospitalNumber, const QString& admission,
                         const QString* userName, const QString* department) {
    ComponentObject soa("prjTavorin.clsSOA");
    soa.put("HospitalNumber", hospitalNumber);
    if (userName != nullptr) {
        soa.put("UserName", *userName);
    }
    if (department != nullptr) {
        soa.put("DepartmentName", *department);
    }
    soa.call("ShowSOA", {admission});
    return ComponentObject::runSetting("ConsolidatedArrays");
}

// Real windows need a display: without one they would open offscreen, where nobody can
// close them, and the run would never end.
void requireDisplayFor(bool gui) {
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        throw HostError(QStringLiteral("--gui needs a display, and neither DISPLAY nor "
                                       "WAYLAND_DISPLAY is set; leave out --gui to run "
                                       "unattended"));
    }
}

int positiveNumber(const CommandLine& line, const QString& name, int fallback) {
    if (!line.isSet(name)) {
        return fallback;
    }
    bool ok = false;
    const int n = line.value(name).toInt(&ok);
    if (!ok || n < 0) {
        throw HostError(QStringLiteral("option --%1 takes a whole number, not \"%2\"")
                            .arg(name, line.value(name)));
    }
    return n;
}

int initServer(const CommandLine& line, const billingdb::GeneratorOptions& options) {
    if (!line.positionals().isEmpty()) {
        throw UsageError(QStringLiteral("init-db takes DIR or --postgresql URL, not both"));
    }
    billingdb::ServerLoadRequest request;
    request.server = line.value(QStringLiteral("postgresql"));
    request.database = line.required(QStringLiteral("database"));
    request.create = line.isSet(QStringLiteral("create"));
    request.replace = line.isSet(QStringLiteral("replace"));
    const QString passwordFile = line.value(QStringLiteral("password-file"));
    if (!passwordFile.isEmpty() || qEnvironmentVariableIsSet("TAVORIN_PASSWORD")) {
        request.password = readPassword(passwordFile);
    }
    const bool generate = line.isSet(QStringLiteral("patients"));
    request.demo = generate ? &options : nullptr;
    const billingdb::ServerLoadSummary made = billingdb::loadServer(request);
    std::printf("Loaded the reference billing database into %s%s:\n",
                made.where.toUtf8().constData(),
                made.createdDatabase ? " (the database was created)" : "");
    for (const auto& schema : made.schemas) {
        std::printf("  schema %-10s %3d tables, %3d procedures\n", schema.name.toUtf8().constData(),
                    schema.tables, schema.procedures);
    }
    if (made.patients > 0) {
        std::printf("  and a generated hospital of %d patients\n", made.patients);
    } else {
        std::printf("  with the hospital's reference rows (no patients)\n");
    }
    std::printf("Connect with --server %s --database %s.\n", request.server.toUtf8().constData(),
                request.database.toUtf8().constData());
    return 0;
}

} // namespace

bool passwordNeeded(const CommandLine& line) {
    const QString server = line.value(QStringLiteral("server"));
    // The embedded databases are files of this machine and take no password: asking for
    // one would only stop an unattended run.
    const bool embedded = server.startsWith(QLatin1String("sqlite:")) || QFileInfo(server).isDir();
    // A PostgreSQL server without a password of ours is libpq's to log into, with
    // PGPASSWORD or ~/.pgpass, as every other client of that server does.
    const bool libpqFindsIt =
        server.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive);
    const bool passwordGiven = !line.value(QStringLiteral("password-file")).isEmpty() ||
                               qEnvironmentVariableIsSet("TAVORIN_PASSWORD");
    return passwordGiven || !(embedded || libpqFindsIt);
}

QString connectionPassword(const CommandLine& line) {
    return passwordNeeded(line) ? readPassword(line.value(QStringLiteral("password-file")))
                                : QString();
}

void requireStandardOutputWritten() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int error = errno;
        std::clearerr(stdout);
        throw HostError(QStringLiteral("cannot write to standard output: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
}

const char* mainUsage() {
    return R"(Usage: tavorin COMMAND [options]   (tavorin COMMAND --help for each)

  demo [DIR]                  make the demo database (if missing) and produce statements
  init-db DIR                 create the embedded demo billing database
  init-db --postgresql URL --database NAME [--create]
                              load the reference database into a PostgreSQL server
  statement CONNECTION REQUEST   the text statement of one admission
  consolidated CONNECTION --hospital-number H --admission A   the preliminary statement
  master CONNECTION --hospital-number H   a patient's master record
  admissions CONNECTION [--name TEXT] [--discharged DATE[..DATE]] [--open-balance]
                              find admissions by patient name, number, discharge, balance
  batch CONNECTION --admissions FILE | --discharged DATE | --open-balance --out DIR
                              the statements of many admissions, -j N at once
  history CONNECTION [--admission A] [--hospital-number H] [--user U] [--from D] [--to D]
                              the statements kept in the statement archive (Archive=on)
  reprint CONNECTION NUMBER --user U [--pdf FILE | --text FILE | --print]
                              a kept statement exactly as it was issued
  verify CONNECTION NUMBER    check a kept statement against its digest
  register | unregister [--system]   register the component module (or remove it)
  describe                    the component's classes, members and error numbers
  --version                   the version of the program and of the host library

CONNECTION: --server S --database D [--password-file F]; the password comes from that
file, TAVORIN_PASSWORD or a prompt, never from the command line (an embedded database
needs none).
REQUEST:    --hospital-number H --admission A --user U [--user-name N] [--department D]
            [--sorting N] [--hospital-company T] [--hospital-address T] [--tin T]
            [--hospital-phone T]
Exit code 0 on success, 1 with one line naming the problem, 128 + the signal when
stopped by SIGTERM, SIGINT or SIGHUP.

Examples:
  tavorin demo /tmp/tavorin-demo
  tavorin statement --server sqlite:/tmp/tavorin-demo \
      --database PatientData --hospital-number H000001 --admission A000001 --user CLERK1
  tavorin consolidated --server db01 --database PatientData --password-file ~/.billing-pw \
      --hospital-number 0012345 --admission 2026-00123 --pdf soa.pdf
)";
}

namespace {

// Registration for every account: the module writes the machine's registry.
void chooseRegistry(const CommandLine& line) {
    if (line.isSet(QStringLiteral("system"))) {
        qputenv("TAVORIN_REGISTRY_SCOPE", "system");
    }
}

} // namespace

int runRegister(const QStringList& arguments) {
    CommandLine line({}, {QStringLiteral("system")}, 0);
    line.parse(arguments);
    if (handledHelp(line, registerUsage)) {
        return 0;
    }
    chooseRegistry(line);
    ComponentObject::registerModule();
    std::printf("Registered prjTavorin.clsSOA, prjTavorin.clsOpenConnection and "
                "prjTavorin.clsMaster%s.\n",
                line.isSet(QStringLiteral("system")) ? " for every account of this machine" : "");
    return 0;
}

int runUnregister(const QStringList& arguments) {
    CommandLine line({}, {QStringLiteral("system")}, 0);
    line.parse(arguments);
    if (handledHelp(line, unregisterUsage)) {
        return 0;
    }
    chooseRegistry(line);
    ComponentObject::unregisterModule();
    std::printf("Unregistered prjTavorin.clsSOA, prjTavorin.clsOpenConnection and "
                "prjTavorin.clsMaster%s.\n",
                line.isSet(QStringLiteral("system")) ? " for every account of this machine" : "");
    return 0;
}

int runDescribe(const QStringList& arguments) {
    CommandLine line({}, {}, 0);
    line.parse(arguments);
    if (handledHelp(line, describeUsage)) {
        return 0;
    }
    // Any class loads the registered module; the reference is the module's own.
    const ComponentObject loaded("prjTavorin.clsMaster");
    const QByteArray text = ComponentObject::runSetting("TypeLibrary").toUtf8();
    if (text.isEmpty()) {
        throw HostError(QStringLiteral("the registered component module gives no reference"));
    }
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return 0;
}

int runMaster(const QStringList& arguments) {
    CommandLine line(connectionOptions + QStringList{QStringLiteral("hospital-number")},
                     {QStringLiteral("basic"), QStringLiteral("json")}, 0);
    line.parse(arguments);
    if (handledHelp(line, masterUsage)) {
        return 0;
    }
    const QString hospitalNumber = line.required(QStringLiteral("hospital-number"));
    setUnattended(true);
    const auto connection = connect(line);
    ComponentObject master("prjTavorin.clsMaster");
    master.call("OpenMasterFile", {hospitalNumber, line.isSet(QStringLiteral("basic"))});
    if (master.get("HospitalNumber").toString().isEmpty()) {
        throw HostError(
            QStringLiteral("No master record for hospital number %1.").arg(hospitalNumber));
    }
    const bool json = line.isSet(QStringLiteral("json"));
    QString out;
    if (json) {
        QStringList fields;
        for (const char* name : masterProperties) {
            const QVariant v = master.get(name);
            const QString value =
                v.metaType().id() == QMetaType::Bool
                    ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                    : jsonText(v.toString());
            fields << QStringLiteral("  %1: %2").arg(jsonText(QString::fromLatin1(name)), value);
        }
        out = QStringLiteral("{\n") + fields.join(QStringLiteral(",\n")) + QStringLiteral("\n}\n");
    } else {
        for (const char* name : masterProperties) {
            const QVariant v = master.get(name);
            const QString value =
                v.metaType().id() == QMetaType::Bool
                    ? (v.toBool() ? QStringLiteral("True") : QStringLiteral("False"))
                    : v.toString();
            out += QStringLiteral("%1: %2\n").arg(QString::fromLatin1(name), -16).arg(value);
        }
    }
    std::fputs(out.toUtf8().constData(), stdout);
    return 0;
}

int runStatement(const QStringList& arguments) {
    CommandLine line(connectionOptions +
                         QStringList{QStringLiteral("hospital-number"), QStringLiteral("admission"),
                                     QStringLiteral("user"), QStringLiteral("user-name"),
                                     QStringLiteral("department"), QStringLiteral("sorting"),
                                     QStringLiteral("hospital-company"),
                                     QStringLiteral("hospital-address"), QStringLiteral("tin"),
                                     QStringLiteral("hospital-phone"), QStringLiteral("pdf"),
                                     QStringLiteral("text"), QStringLiteral("printer"),
                                     QStringLiteral("print-mode")},
                     {QStringLiteral("summary-only"), QStringLiteral("detailed-only"),
                      QStringLiteral("print"), QStringLiteral("gui")},
                     0);
    line.parse(arguments);
    if (handledHelp(line, statementUsage)) {
        return 0;
    }
    StatementRequest r;
    r.hospitalNumber = line.required(QStringLiteral("hospital-number"));
    r.admission = line.required(QStringLiteral("admission"));
    r.user = line.required(QStringLiteral("user"));
    const auto optional = [&line](const char* name, QString& value, bool& has) {
        has = line.isSet(QString::fromLatin1(name));
        value = line.value(QString::fromLatin1(name));
    };
    optional("user-name", r.userName, r.hasUserName);
    optional("department", r.department, r.hasDepartment);
    optional("sorting", r.sorting, r.hasSorting);
    if (!r.hasSorting) {
        // A new request object holds sorting type 0, which no statement takes; a clerk
        // who names none wants the statement by date.
        r.sorting = QStringLiteral("1");
        r.hasSorting = true;
    }
    optional("hospital-company", r.company, r.hasCompany);
    optional("hospital-address", r.address, r.hasAddress);
    optional("tin", r.tin, r.hasTin);
    optional("hospital-phone", r.phone, r.hasPhone);
    r.summaryOnly = line.isSet(QStringLiteral("summary-only"));
    r.detailedOnly = line.isSet(QStringLiteral("detailed-only"));
    if (r.summaryOnly && r.detailedOnly) {
        throw UsageError(QStringLiteral("--summary-only and --detailed-only contradict each other: "
                                        "give one of them, or neither for the full statement"));
    }
    if (r.sorting.trimmed() == QLatin1String("4") && r.department.trimmed().isEmpty()) {
        // Not refused: a front-end may send it so. But the clerk should know why the
        // listing comes out empty.
        std::fprintf(stderr, "tavorin statement: warning: --sorting 4 lists the transactions of "
                             "one department, and no --department names it: the listing will "
                             "be empty\n");
    }
    r.print = line.isSet(QStringLiteral("print"));
    const bool gui = line.isSet(QStringLiteral("gui"));
    requireDisplayFor(gui);

    // Checked before anything runs: a mistyped folder fails at once.
    const std::unique_ptr<StagedOutput> pdf = stagedOption(line, "pdf");
    const std::unique_ptr<StagedOutput> textFile = stagedOption(line, "text");
    requireDistinct(pdf, textFile, "--pdf", "--text");
    QString text = stagedPath(textFile);
    const bool toStandardOutput = !gui && !pdf && !textFile && !r.print;
    std::unique_ptr<StagedOutput> scratch;
    if (toStandardOutput) {
        // Staged like any output, so a killed run leaves no patient's lines behind either;
        // no extension, so a second report is "statement-2".
        scratch = std::make_unique<StagedOutput>(QDir::temp().filePath(QStringLiteral("statement")),
                                                 QStringLiteral("the statement's lines"));
        text = scratch->stagedPath();
    }
    const QString printMode = line.value(QStringLiteral("print-mode"));
    if (line.isSet(QStringLiteral("print-mode")) && printMode != QLatin1String("pdf") &&
        printMode != QLatin1String("text")) {
        throw UsageError(
            QStringLiteral("option --print-mode takes pdf or text, not \"%1\"").arg(printMode));
    }
    setUnattended(!gui);
    ComponentObject::setRunSetting("CheckAdmission", QStringLiteral("1"));
    ComponentObject::setRunSetting("PdfPath", stagedPath(pdf));
    ComponentObject::setRunSetting("TextPath", text);
    ComponentObject::setRunSetting("ReportsWritten", QStringLiteral("0"));
    ComponentObject::setRunSetting("PrintMode", printMode);
    setPrinter(line);

    const auto connection = connect(line);
    withPrintedJobsReported([&] {
        namingDestinations({pdf.get(), textFile.get()}, [&] {
            showStatement(r);
            if (gui) {
                // The window showed the build's error and the clerk closed it: the run still
                // failed, and says so as an unattended one does.
                const QString error = ComponentObject::runSetting("LastStatementError");
                if (!error.isEmpty()) {
                    throw HostError(
                        QStringLiteral("clsSOA.Show_Statement failed with %1").arg(error));
                }
            }
        });
    });

    const int written = reportsWritten();
    if (!gui && (!text.isEmpty() || pdf) && written == 0) {
        throw HostError(QStringLiteral("the statement request for admission %1 produced no report")
                            .arg(r.admission));
    }
    if (toStandardOutput) {
        for (int n = 1; n <= written; ++n) {
            QFile lines(n == 1 ? text : QStringLiteral("%1-%2").arg(text).arg(n));
            if (!lines.open(QIODevice::ReadOnly)) {
                throw HostError(QStringLiteral("the statement's lines were not written"));
            }
            const QByteArray all = lines.readAll();
            std::fwrite(all.constData(), 1, static_cast<size_t>(all.size()), stdout);
        }
        requireStandardOutputWritten();
        return 0;
    }
    commitAll({pdf.get(), textFile.get()});
    return 0;
}

int runConsolidated(const QStringList& arguments) {
    CommandLine line(connectionOptions +
                         QStringList{QStringLiteral("hospital-number"), QStringLiteral("admission"),
                                     QStringLiteral("user-name"), QStringLiteral("department"),
                                     QStringLiteral("pdf"), QStringLiteral("params"),
                                     QStringLiteral("printer")},
                     {QStringLiteral("gui"), QStringLiteral("print")}, 0);
    line.parse(arguments);
    if (handledHelp(line, consolidatedUsage)) {
        return 0;
    }
    const QString hospitalNumber = line.required(QStringLiteral("hospital-number"));
    const QString admission = line.required(QStringLiteral("admission"));
    const bool gui = line.isSet(QStringLiteral("gui"));
    requireDisplayFor(gui);
    const QString userName = line.value(QStringLiteral("user-name"));
    const QString department = line.value(QStringLiteral("department"));
    // Checked before anything runs: a mistyped folder fails at once.
    const std::unique_ptr<StagedOutput> pdf = stagedOption(line, "pdf");
    const std::unique_ptr<StagedOutput> params = stagedOption(line, "params");
    requireDistinct(pdf, params, "--pdf", "--params");
    if (!pdf && !params && !gui && !line.isSet(QStringLiteral("print"))) {
        // The room charges would be posted for a statement nobody gets to see.
        throw UsageError(QStringLiteral("nothing would be kept of the statement: name --pdf FILE "
                                        "or --params FILE, --print to print it, or --gui to see "
                                        "it"));
    }
    setUnattended(!gui);
    ComponentObject::setRunSetting("CheckAdmission", QStringLiteral("1"));
    ComponentObject::setRunSetting("PdfPath", stagedPath(pdf));
    ComponentObject::setRunSetting("TextPath", QString());
    ComponentObject::setRunSetting("ReportsWritten", QStringLiteral("0"));
    setPrinter(line);
    ComponentObject::setRunSetting("PrintShown", line.isSet(QStringLiteral("print"))
                                                     ? QStringLiteral("1")
                                                     : QStringLiteral("0"));

    const auto connection = connect(line);
    const QString arrays = withPrintedJobsReported([&] {
        return namingDestinations({pdf.get(), params.get()}, [&] {
            return showConsolidated(hospitalNumber, admission,
                                    line.isSet(QStringLiteral("user-name")) ? &userName : nullptr,
                                    line.isSet(QStringLiteral("department")) ? &department
                                                                             : nullptr);
        });
    });
    if (arrays.isEmpty()) {
        std::printf("No transactions for admission %s; nothing to show.\n",
                    admission.toUtf8().constData());
        return 0;
    }
    if (params) {
        namingDestinations({params.get()},
                           [&] { writeFile(params->stagedPath(), arrays.toUtf8() + '\n'); });
    }
    commitAll({pdf.get(), params.get()});
    return 0;
}

int runInitDb(const QStringList& arguments) {
    CommandLine line({QStringLiteral("patients"), QStringLiteral("transactions-per-admission"),
                      QStringLiteral("seed"), QStringLiteral("postgresql"),
                      QStringLiteral("database"), QStringLiteral("password-file")},
                     {QStringLiteral("create"), QStringLiteral("replace")}, 1);
    line.parse(arguments);
    if (handledHelp(line, initDbUsage)) {
        return 0;
    }
    billingdb::GeneratorOptions options;
    options.patients = positiveNumber(line, QStringLiteral("patients"), options.patients);
    options.transactionsPerAdmission = positiveNumber(
        line, QStringLiteral("transactions-per-admission"), options.transactionsPerAdmission);
    options.seed = static_cast<quint32>(
        positiveNumber(line, QStringLiteral("seed"), static_cast<int>(options.seed)));
    if (line.isSet(QStringLiteral("postgresql"))) {
        return initServer(line, options);
    }
    for (const char* serverOnly : {"database", "create", "replace", "password-file"}) {
        if (line.isSet(QString::fromLatin1(serverOnly))) {
            throw UsageError(QStringLiteral("--%1 goes with --postgresql URL")
                                 .arg(QString::fromLatin1(serverOnly)));
        }
    }
    if (line.positionals().isEmpty()) {
        throw HostError(QStringLiteral("init-db needs the folder of the database (tavorin init-db "
                                       "DIR), or --postgresql URL --database NAME"));
    }
    const QString dir = line.positionals().front();
    billingdb::createDemoDatabase(dir, options);
    std::printf("Demo database written to %s (%d patients).\n",
                QDir(dir).absolutePath().toUtf8().constData(), options.patients);
    return 0;
}

int runDemo(const QStringList& arguments) {
    CommandLine line({}, {}, 1);
    line.parse(arguments);
    if (handledHelp(line, demoUsage)) {
        return 0;
    }
    const QString dir = QDir(line.positionals().value(0, QStringLiteral("demo"))).absolutePath();
    const QString database = billingdb::defaultDatabaseName();
    if (!QFileInfo::exists(QDir(dir).filePath(database + QStringLiteral(".sqlite")))) {
        billingdb::createDemoDatabase(dir, billingdb::GeneratorOptions());
        std::printf("Made the demo database in %s.\n", dir.toUtf8().constData());
    } else {
        std::printf("Using the demo database already in %s.\n", dir.toUtf8().constData());
    }
    std::fflush(stdout);
    const QString password = qEnvironmentVariable("TAVORIN_PASSWORD");
    StagedOutput pdf(QDir(dir).filePath(QStringLiteral("statement.pdf")), QStringLiteral("demo"));
    StagedOutput text(QDir(dir).filePath(QStringLiteral("statement.txt")), QStringLiteral("demo"));

    // The demo runs the component that came with this program, whatever was registered.
    ComponentObject::registerModule();
    setUnattended(true);
    ComponentObject::setRunSetting("PdfPath", pdf.stagedPath());
    ComponentObject::setRunSetting("TextPath", text.stagedPath());
    ComponentObject::setRunSetting("ReportsWritten", QStringLiteral("0"));
    const auto connection = connect(QStringLiteral("sqlite:") + dir, database, password);

    StatementRequest r;
    r.hospitalNumber = billingdb::demoSampleHospitalNumber();
    r.admission = billingdb::demoSampleAdmission();
    r.user = QStringLiteral("DEMO");
    r.userName = QStringLiteral("Maria Clara Santos");
    r.company = QStringLiteral("SAN LORENZO MEDICAL CENTER");
    r.address = QStringLiteral("1234 Rizal Avenue, Sta. Cruz, Manila");
    r.tin = QStringLiteral("000-123-456-000");
    r.phone = QStringLiteral("(02) 8711-2345");
    r.sorting = QStringLiteral("1");
    r.hasUserName = r.hasSorting = r.hasCompany = r.hasAddress = r.hasTin = r.hasPhone = true;
    std::printf("Producing the statement of account of admission %s (hospital number %s)...\n",
                r.admission.toUtf8().constData(), r.hospitalNumber.toUtf8().constData());
    std::fflush(stdout);
    showStatement(r);
    if (!QFileInfo::exists(pdf.stagedPath()) || !QFileInfo::exists(text.stagedPath())) {
        throw HostError(QStringLiteral("the demo statement was not written to %1").arg(dir));
    }
    const QByteArray page = firstPage(text.stagedPath());
    pdf.commit();
    text.commit();
    std::printf("\nIts first page:\n\n");
    std::fwrite(page.constData(), 1, static_cast<size_t>(page.size()), stdout);
    std::printf("\nStatement of account: %s and %s\n", pdf.destination().toUtf8().constData(),
                text.destination().toUtf8().constData());
    std::fflush(stdout);

    StagedOutput consolidatedPdf(QDir(dir).filePath(QStringLiteral("consolidated.pdf")),
                                 QStringLiteral("demo"));
    StagedOutput json(QDir(dir).filePath(QStringLiteral("consolidated.json")),
                      QStringLiteral("demo"));
    ComponentObject::setRunSetting("PdfPath", consolidatedPdf.stagedPath());
    ComponentObject::setRunSetting("TextPath", QString());
    ComponentObject::setRunSetting("ReportsWritten", QStringLiteral("0"));
    const QString arrays = showConsolidated(r.hospitalNumber, r.admission, &r.userName, nullptr);
    if (arrays.isEmpty()) {
        std::printf("The sample admission has no transactions for a preliminary statement.\n");
        return 0;
    }
    writeFile(json.stagedPath(), arrays.toUtf8() + '\n');
    consolidatedPdf.commit();
    json.commit();
    std::printf("Preliminary statement of account: %s, its parameter arrays: %s\n",
                consolidatedPdf.destination().toUtf8().constData(),
                json.destination().toUtf8().constData());
    return 0;
}

} // namespace tavorin::app
