#include "Commands.h"

#include "CommandLine.h"
#include "ComponentObject.h"
#include "HostError.h"
#include "Password.h"

#if __has_include("billingdb/BillingDatabase.h")
#include "billingdb/BillingDatabase.h"
#define TAVORIN_HAS_BILLINGDB 1
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace tavorin::app {

namespace {

const char* const registerUsage = R"(Usage: tavorin register

Registers the component module installed beside the host library (TAVORIN_MODULE names
another) in the registry file: $XDG_DATA_HOME/prjTavorin/registry.ini, or the file named by
TAVORIN_REGISTRY.
)";

const char* const unregisterUsage = R"(Usage: tavorin unregister

Removes the component's classes from the registry file ($XDG_DATA_HOME/prjTavorin/registry.ini,
or the file named by TAVORIN_REGISTRY), leaving every other entry.
)";

const char* const masterUsage =
    R"(Usage: tavorin master CONNECTION --hospital-number H [--basic] [--json]

Reads the patient's master record and prints its 35 properties by name.

  --hospital-number H   the patient's hospital number, passed as given
  --basic               read only the seven basic properties (names and address)
  --json                print one JSON object (SeniorCitizen a Boolean)

CONNECTION: --server S --database D [--password-file F]
  The password comes from --password-file, TAVORIN_PASSWORD or a prompt, never from the
  command line. S is sqlite:DIR (or a folder) for the embedded database,
  postgresql://host[:port], or an ODBC server name.
)";

const char* const statementUsage = R"(Usage: tavorin statement CONNECTION REQUEST [options]

Produces the text statement of one admission.

REQUEST:
  --hospital-number H   --admission A   --user U (the statement's user id)
  --user-name N         --department NAME   --sorting N (the sorting type)
  --hospital-company T  --hospital-address T  --tin T  --hospital-phone T
Options:
  --summary-only        the summary alone
  --detailed-only       the detailed listing alone
  --print               send the statement to the default printer
  --pdf FILE            write each shown or printed report to FILE (a second one to FILE-2)
  --text FILE           write the statement's lines to FILE
  --gui                 show the real windows and wait until they are closed
Without --gui the run is unattended; without --pdf and --text the lines go to standard
output.

CONNECTION: --server S --database D [--password-file F]
)";

const char* const consolidatedUsage =
    R"(Usage: tavorin consolidated CONNECTION --hospital-number H --admission A [options]

Produces the preliminary statement of account (the consolidated statement).

  --user-name N         the name printed as preparer
  --department D        the department of the request
  --pdf FILE            write the statement to FILE
  --params FILE         write the parameter arrays as JSON {"main": [...], "subreport": [...]}
  --gui                 show the real window and wait until it is closed

CONNECTION: --server S --database D [--password-file F]
)";

const char* const initDbUsage =
    R"(Usage: tavorin init-db DIR [--patients N] [--transactions-per-admission M] [--seed S]

Creates the embedded demo billing database in DIR (refusing to overwrite one).
)";

const char* const demoUsage = R"(Usage: tavorin demo [DIR]

Makes the demo database in DIR (default: demo) when it is missing, then produces the full
statement of the sample admission as DIR/statement.pdf and DIR/statement.txt and its
consolidated statement as DIR/consolidated.pdf with its arrays in DIR/consolidated.json.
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
    return connect(server, database, readPassword(line.value(QStringLiteral("password-file"))));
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
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        throw HostError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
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

} // namespace

const char* mainUsage() {
    return R"(Usage: tavorin COMMAND [options]   (tavorin COMMAND --help for each)

  demo [DIR]                  make the demo database (if missing) and produce statements
  init-db DIR                 create the embedded demo billing database
  statement CONNECTION REQUEST   the text statement of one admission
  consolidated CONNECTION --hospital-number H --admission A   the preliminary statement
  master CONNECTION --hospital-number H   a patient's master record
  register | unregister       register the component module (or remove it)
)";
}

int runRegister(const QStringList& arguments) {
    CommandLine line({}, {}, 0);
    line.parse(arguments);
    if (handledHelp(line, registerUsage)) {
        return 0;
    }
    ComponentObject::registerModule();
    std::printf("Registered prjTavorin.clsSOA, prjTavorin.clsOpenConnection and "
                "prjTavorin.clsMaster.\n");
    return 0;
}

int runUnregister(const QStringList& arguments) {
    CommandLine line({}, {}, 0);
    line.parse(arguments);
    if (handledHelp(line, unregisterUsage)) {
        return 0;
    }
    ComponentObject::unregisterModule();
    std::printf("Unregistered prjTavorin.clsSOA, prjTavorin.clsOpenConnection and "
                "prjTavorin.clsMaster.\n");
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
                                     QStringLiteral("text")},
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
    optional("hospital-company", r.company, r.hasCompany);
    optional("hospital-address", r.address, r.hasAddress);
    optional("tin", r.tin, r.hasTin);
    optional("hospital-phone", r.phone, r.hasPhone);
    r.summaryOnly = line.isSet(QStringLiteral("summary-only"));
    r.detailedOnly = line.isSet(QStringLiteral("detailed-only"));
    r.print = line.isSet(QStringLiteral("print"));
    const bool gui = line.isSet(QStringLiteral("gui"));

    QString pdf = line.value(QStringLiteral("pdf"));
    QString text = line.value(QStringLiteral("text"));
    QTemporaryDir scratch;
    const bool toStandardOutput = !gui && pdf.isEmpty() && text.isEmpty() && !r.print;
    if (toStandardOutput) {
        if (!scratch.isValid()) {
            throw HostError(QStringLiteral("cannot create a temporary folder for the statement"));
        }
        text = scratch.filePath(QStringLiteral("statement.txt"));
    }
    setUnattended(!gui);
    ComponentObject::setRunSetting("PdfPath", pdf);
    ComponentObject::setRunSetting("TextPath", text);
    ComponentObject::setRunSetting("ReportsWritten", QStringLiteral("0"));

    const auto connection = connect(line);
    showStatement(r);

    if (!gui && (!pdf.isEmpty() || !text.isEmpty()) && reportsWritten() == 0) {
        throw HostError(QStringLiteral("the statement request for admission %1 produced no report")
                            .arg(r.admission));
    }
    if (toStandardOutput) {
        QFile lines(text);
        if (!lines.open(QIODevice::ReadOnly)) {
            throw HostError(QStringLiteral("the statement's lines were not written"));
        }
        std::fwrite(lines.readAll().constData(), 1, static_cast<size_t>(lines.size()), stdout);
    }
    return 0;
}

int runConsolidated(const QStringList& arguments) {
    CommandLine line(connectionOptions +
                         QStringList{QStringLiteral("hospital-number"), QStringLiteral("admission"),
                                     QStringLiteral("user-name"), QStringLiteral("department"),
                                     QStringLiteral("pdf"), QStringLiteral("params")},
                     {QStringLiteral("gui")}, 0);
    line.parse(arguments);
    if (handledHelp(line, consolidatedUsage)) {
        return 0;
    }
    const QString hospitalNumber = line.required(QStringLiteral("hospital-number"));
    const QString admission = line.required(QStringLiteral("admission"));
    const bool gui = line.isSet(QStringLiteral("gui"));
    const QString userName = line.value(QStringLiteral("user-name"));
    const QString department = line.value(QStringLiteral("department"));
    setUnattended(!gui);
    ComponentObject::setRunSetting("PdfPath", line.value(QStringLiteral("pdf")));
    ComponentObject::setRunSetting("TextPath", QString());
    ComponentObject::setRunSetting("ReportsWritten", QStringLiteral("0"));

    const auto connection = connect(line);
    const QString arrays = showConsolidated(
        hospitalNumber, admission, line.isSet(QStringLiteral("user-name")) ? &userName : nullptr,
        line.isSet(QStringLiteral("department")) ? &department : nullptr);
    if (arrays.isEmpty()) {
        std::printf("No transactions for admission %s; nothing to show.\n",
                    admission.toUtf8().constData());
        return 0;
    }
    if (line.isSet(QStringLiteral("params"))) {
        writeFile(line.value(QStringLiteral("params")), arrays.toUtf8() + '\n');
    }
    return 0;
}

int runInitDb(const QStringList& arguments) {
    CommandLine line({QStringLiteral("patients"), QStringLiteral("transactions-per-admission"),
                      QStringLiteral("seed")},
                     {}, 1);
    line.parse(arguments);
    if (handledHelp(line, initDbUsage)) {
        return 0;
    }
    if (line.positionals().isEmpty()) {
        throw HostError(
            QStringLiteral("init-db needs the folder of the database (tavorin init-db DIR)"));
    }
#ifdef TAVORIN_HAS_BILLINGDB
    billingdb::GeneratorOptions options;
    options.patients = positiveNumber(line, QStringLiteral("patients"), options.patients);
    options.transactionsPerAdmission = positiveNumber(
        line, QStringLiteral("transactions-per-admission"), options.transactionsPerAdmission);
    options.seed = static_cast<quint32>(
        positiveNumber(line, QStringLiteral("seed"), static_cast<int>(options.seed)));
    const QString dir = line.positionals().front();
    billingdb::createDemoDatabase(dir, options);
    std::printf("Demo database written to %s (%d patients).\n",
                QDir(dir).absolutePath().toUtf8().constData(), options.patients);
    return 0;
#else
    throw HostError(QStringLiteral("this build has no reference billing database"));
#endif
}

int runDemo(const QStringList& arguments) {
    CommandLine line({}, {}, 1);
    line.parse(arguments);
    if (handledHelp(line, demoUsage)) {
        return 0;
    }
#ifdef TAVORIN_HAS_BILLINGDB
    const QString dir = QDir(line.positionals().value(0, QStringLiteral("demo"))).absolutePath();
    const QString database = billingdb::defaultDatabaseName();
    if (!QFileInfo::exists(QDir(dir).filePath(database + QStringLiteral(".sqlite")))) {
        billingdb::createDemoDatabase(dir, billingdb::GeneratorOptions());
        std::printf("Demo database written to %s.\n", dir.toUtf8().constData());
    }
    const QString password = qEnvironmentVariable("TAVORIN_PASSWORD");
    const QString pdf = QDir(dir).filePath(QStringLiteral("statement.pdf"));
    const QString text = QDir(dir).filePath(QStringLiteral("statement.txt"));
    QFile::remove(pdf);
    QFile::remove(text);

    // The demo runs the component that came with this program, whatever was registered.
    ComponentObject::registerModule();
    setUnattended(true);
    ComponentObject::setRunSetting("PdfPath", pdf);
    ComponentObject::setRunSetting("TextPath", text);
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
    showStatement(r);
    if (!QFileInfo::exists(pdf) || !QFileInfo::exists(text)) {
        throw HostError(QStringLiteral("the demo statement was not written to %1").arg(dir));
    }
    std::printf("Statement of admission %s: %s and %s\n", r.admission.toUtf8().constData(),
                pdf.toUtf8().constData(), text.toUtf8().constData());

    const QString consolidatedPdf = QDir(dir).filePath(QStringLiteral("consolidated.pdf"));
    QFile::remove(consolidatedPdf);
    ComponentObject::setRunSetting("PdfPath", consolidatedPdf);
    ComponentObject::setRunSetting("TextPath", QString());
    ComponentObject::setRunSetting("ReportsWritten", QStringLiteral("0"));
    const QString arrays = showConsolidated(r.hospitalNumber, r.admission, &r.userName, nullptr);
    if (!arrays.isEmpty()) {
        const QString json = QDir(dir).filePath(QStringLiteral("consolidated.json"));
        writeFile(json, arrays.toUtf8() + '\n');
        std::printf("Preliminary statement of account: %s and %s\n",
                    consolidatedPdf.toUtf8().constData(), json.toUtf8().constData());
    }
    return 0;
#else
    throw HostError(QStringLiteral("this build has no reference billing database"));
#endif
}

} // namespace tavorin::app
