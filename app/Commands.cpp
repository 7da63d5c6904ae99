#include "Commands.h"

#include "AdmissionsCommand.h"
#include "CommandLine.h"
#include "CommandParts.h"
#include "ComponentObject.h"
#include "ComponentRun.h"
#include "HostError.h"
#include "MailDelivery.h"
#include "Password.h"
#include "StagedDatabase.h"
#include "StagedOutput.h"
#include "StopSignals.h"
#include "UsageError.h"
#include "UsageTexts.h"
#include "billingdb/BillingDatabase.h"
#include "billingdb/ServerLoad.h"
#include "values/Interruption.h"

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
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Leaves the quoting and escaping to Qt by writing an array of one element and cutting off its
// brackets: the text a"b becomes ["a\"b"] and then "a\"b", with its quotes. The compact format
// matters, because the indented one would put line breaks and blanks inside the brackets.
QString jsonText(const QString& text) {
    QByteArray doc = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(doc.mid(1, doc.size() - 2));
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
    // A statement shorter than a page ends the loop at the end of the file. readLine keeps each
    // line's own line break, so the page can be written out as it is.
    for (int i = 0; i < linesPerPage && !file.atEnd(); ++i) {
        page += file.readLine();
    }
    return page;
}

// How a statement is printed: pdf or text, or empty for the PrintMode setting. Refused
// here, before anything runs, rather than by the component after the connection.
QString printModeOption(const CommandLine& line) {
    const QString printMode = line.value(u"print-mode"_s);
    if (line.isSet(u"print-mode"_s) && printMode != QLatin1String("pdf") &&
        printMode != QLatin1String("text")) {
        throw UsageError(u"option --print-mode takes pdf or text, not \"%1\""_s.arg(printMode));
    }
    return printMode;
}

// The lines of each report of the run (FILE, FILE-2, ...) on standard output, in order.
void copyReportsToStandardOutput(const QString& text, int written) {
    for (int n = 1; n <= written; ++n) {
        QFile lines(n == 1 ? text : u"%1-%2"_s.arg(text).arg(n));
        if (!lines.open(QIODevice::ReadOnly)) {
            throw HostError(u"the statement's lines were not written"_s);
        }
        const QByteArray all = lines.readAll();
        std::fwrite(all.constData(), 1, static_cast<size_t>(all.size()), stdout);
    }
    requireStandardOutputWritten();
}

// Real windows need a display: without one they would open offscreen, where nobody can
// close them, and the run would never end.
void requireDisplayFor(bool gui) {
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        throw HostError(u"--gui needs a display, and neither DISPLAY nor "
                        u"WAYLAND_DISPLAY is set; leave out --gui to run "
                        u"unattended"_s);
    }
}

int positiveNumber(const CommandLine& line, const QString& name, int fallback) {
    if (!line.isSet(name)) {
        return fallback;
    }
    bool ok = false;
    const int n = line.value(name).toInt(&ok);
    if (!ok || n < 0) {
        throw HostError(
            u"option --%1 takes a whole number, not \"%2\""_s.arg(name, line.value(name)));
    }
    return n;
}

int initServer(const CommandLine& line, const GeneratorOptions& options) {
    if (!line.positionals().isEmpty()) {
        throw UsageError(u"init-db takes DIR or --postgresql URL, not both"_s);
    }
    ServerLoadRequest request;
    request.server = line.value(u"postgresql"_s);
    request.database = line.required(u"database"_s);
    request.create = line.isSet(u"create"_s);
    request.replace = line.isSet(u"replace"_s);
    const QString passwordFile = line.value(u"password-file"_s);
    if (!passwordFile.isEmpty() || qEnvironmentVariableIsSet("TAVORIN_PASSWORD")) {
        request.password = readPassword(passwordFile);
    }
    const bool generate = line.isSet(u"patients"_s);
    request.demo = generate ? &options : nullptr;
    const ServerLoadSummary made = loadServer(request);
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
    const QString server = line.value(u"server"_s);
    // The embedded databases are files of this machine and take no password: asking for
    // one would only stop an unattended run.
    const bool embedded = server.startsWith(QLatin1String("sqlite:")) || QFileInfo(server).isDir();
    // A PostgreSQL server without a password of ours is libpq's to log into, with
    // PGPASSWORD or ~/.pgpass, as every other client of that server does.
    const bool libpqFindsIt =
        server.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive);
    const bool passwordGiven =
        !line.value(u"password-file"_s).isEmpty() || qEnvironmentVariableIsSet("TAVORIN_PASSWORD");
    return passwordGiven || !(embedded || libpqFindsIt);
}

QString connectionPassword(const CommandLine& line) {
    return passwordNeeded(line) ? readPassword(line.value(u"password-file"_s)) : QString();
}

void requireStandardOutputWritten() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int error = errno;
        std::clearerr(stdout);
        throw HostError(u"cannot write to standard output: %1"_s.arg(
            QString::fromLocal8Bit(std::strerror(error))));
    }
}

namespace {

// register and unregister: the same option, the same registry, the opposite step. With
// --system the module writes the machine's registry, for every account.
int changeRegistration(const QStringList& arguments, const char* usage, bool add) {
    CommandLine line({}, {u"system"_s}, 0);
    line.parse(arguments);
    if (handledHelp(line, usage)) {
        return 0;
    }
    const bool system = line.isSet(u"system"_s);
    if (system) {
        qputenv("TAVORIN_REGISTRY_SCOPE", "system");
    }
    add ? ComponentObject::registerModule() : ComponentObject::unregisterModule();
    std::printf("%s prjTavorin.clsSOA, prjTavorin.clsOpenConnection and prjTavorin.clsMaster%s.\n",
                add ? "Registered" : "Unregistered",
                system ? " for every account of this machine" : "");
    return 0;
}

} // namespace

int runRegister(const QStringList& arguments) {
    return changeRegistration(arguments, usage::registerCommand, true);
}

int runUnregister(const QStringList& arguments) {
    return changeRegistration(arguments, usage::unregisterCommand, false);
}

int runDescribe(const QStringList& arguments) {
    CommandLine line({}, {}, 0);
    line.parse(arguments);
    if (handledHelp(line, usage::describe)) {
        return 0;
    }
    // Any class loads the registered module; the reference is the module's own. Nothing
    // is shown, so the module opens no windowing for it.
    ComponentObject::setRunSetting(runsetting::Unattended, u"1"_s);
    const ComponentObject loaded("prjTavorin.clsMaster");
    const QByteArray text = ComponentObject::runSetting(runsetting::TypeLibrary).toUtf8();
    if (text.isEmpty()) {
        throw HostError(u"the registered component module gives no reference"_s);
    }
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return 0;
}

int runMaster(const QStringList& arguments) {
    CommandLine line(connectionOptions() + QStringList{u"hospital-number"_s},
                     {u"basic"_s, u"json"_s}, 0);
    line.parse(arguments);
    if (handledHelp(line, usage::master)) {
        return 0;
    }
    const QString hospitalNumber = line.required(u"hospital-number"_s);
    setRunOutputs(RunOutputs());
    const auto connection = openConnection(line);
    ComponentObject master("prjTavorin.clsMaster");
    master.call("OpenMasterFile", {hospitalNumber, line.isSet(u"basic"_s)});
    if (master.get("HospitalNumber").toString().isEmpty()) {
        throw HostError(u"No master record for hospital number %1."_s.arg(hospitalNumber));
    }
    const bool json = line.isSet(u"json"_s);
    QStringList fields;
    for (const QString& name : publishedProperties(u"clsMaster"_s)) {
        const QVariant v = master.get(name.toLatin1().constData());
        QString value;
        if (v.metaType().id() == QMetaType::Bool) {
            value = v.toBool() ? u"True"_s : u"False"_s;
            value = json ? value.toLower() : value;
        } else {
            value = json ? jsonText(v.toString()) : withControlsShown(v.toString());
        }
        fields << (json ? u"  %1: %2"_s.arg(jsonText(name), value)
                        : u"%1: %2"_s.arg(name, -16).arg(value));
    }
    const QString out = json ? u"{\n"_s + fields.join(u",\n"_s) + u"\n}\n"_s
                             : fields.join(QLatin1Char('\n')) + QLatin1Char('\n');
    std::fputs(out.toUtf8().constData(), stdout);
    return 0;
}

namespace {

// The statement a run asks for, from its options.
StatementRequest statementRequest(const CommandLine& line) {
    StatementRequest r;
    r.hospitalNumber = line.required(u"hospital-number"_s);
    r.admission = line.required(u"admission"_s);
    r.user = line.required(u"user"_s);
    r.optional = requestProperties(line, false);
    r.summaryOnly = line.isSet(u"summary-only"_s);
    r.detailedOnly = line.isSet(u"detailed-only"_s);
    requireOneListing(line);
    if (line.value(u"sorting"_s).trimmed() == QLatin1String("4") &&
        line.value(u"department"_s).trimmed().isEmpty()) {
        // Not refused: a front-end may send it so. But the clerk should know why the
        // listing comes out empty.
        std::fprintf(stderr, "tavorin statement: warning: --sorting 4 lists the transactions of "
                             "one department, and no --department names it: the listing will "
                             "be empty\n");
    }
    r.print = line.isSet(u"print"_s);
    return r;
}

// The mail of --mail, checked before anything runs too: a statement is not issued for a
// mail that cannot go. None without the option.
std::optional<MailSettings> mailOption(const CommandLine& line, bool pdfNamed,
                                       const QString& recipient) {
    if (!line.isSet(u"mail"_s)) {
        return std::nullopt;
    }
    if (!pdfNamed) {
        throw UsageError(u"--mail sends the statement's PDF: name it with --pdf "
                         u"FILE too"_s);
    }
    if (!isMailAddress(recipient)) {
        throw UsageError(u"--mail needs one mail address, not \"%1\""_s.arg(recipient));
    }
    return mailSettings();
}

// Shows the statement; in a window, the build's error the clerk saw still fails the run.
void showStatementOf(const StatementRequest& r, bool gui) {
    showStatement(r);
    if (gui) {
        // The window showed the build's error and the clerk closed it: the run still
        // failed, and says so as an unattended one does.
        const QString error = ComponentObject::runSetting(runsetting::LastStatementError);
        if (!error.isEmpty()) {
            throw HostError(u"clsSOA.Show_Statement failed with %1"_s.arg(error));
        }
    }
}

// What the mail says of the statement: the patient's name and the amount due, from the
// reference search when the lines gave no amount.
MailFields mailFields(const CommandLine& line, const StatementRequest& r, const QString& amount) {
    QString patient;
    QString due = amount;
    try {
        AdmissionFilter filter;
        filter.hospitalNumber = r.hospitalNumber;
        for (const auto& row : findAdmissions(line, filter)) {
            if (row.admission == r.admission) {
                patient = row.patientName;
                // Without the lines, the admission's balance is what is owed.
                if (due.isEmpty()) {
                    due = QString::number(row.balance, 'f', 2);
                }
            }
        }
    } catch (const HostError&) {
        // A database without the reference search still gets its mail, without the name.
    }
    return {r.admission, r.hospitalNumber, patient, due};
}

// Mails the PDF that was written to its place, and says what the server answered.
void mailWrittenStatement(const CommandLine& line, const StatementRequest& r,
                          const MailSettings& mail, const QString& recipient, const QString& made,
                          const QString& amount) {
    const MailOutcome sent =
        mailStatement(mail, databaseAddress(line), recipient, mailFields(line, r, amount), {made},
                      r.user, pdfPages(made));
    if (!sent.sent) {
        throw HostError(u"the statement was written to %1 but %2"_s.arg(made, sent.error));
    }
    std::printf("Mailed %s to %s as %s: %s\n", made.toUtf8().constData(),
                recipient.toUtf8().constData(), sent.messageId.toUtf8().constData(),
                sent.reply.toUtf8().constData());
    if (!sent.error.isEmpty()) {
        throw HostError(sent.error);
    }
}

} // namespace

int runStatement(const QStringList& arguments) {
    CommandLine line(connectionOptions() +
                         QStringList{u"hospital-number"_s, u"admission"_s, u"user"_s} +
                         requestOptionNames(false) +
                         QStringList{u"pdf"_s, u"text"_s, u"printer"_s, u"print-mode"_s, u"mail"_s},
                     {u"summary-only"_s, u"detailed-only"_s, u"print"_s, u"gui"_s}, 0);
    line.parse(arguments);
    if (handledHelp(line, usage::statement)) {
        return 0;
    }
    const StatementRequest r = statementRequest(line);
    const bool gui = line.isSet(u"gui"_s);
    requireDisplayFor(gui);

    // Checked before anything runs: a mistyped folder fails at once.
    const std::unique_ptr<StagedOutput> pdf = stagedOption(line, "pdf");
    const std::unique_ptr<StagedOutput> textFile = stagedOption(line, "text");
    requireDistinct(pdf, textFile, "--pdf", "--text");
    QString text = stagedPath(textFile);
    const QString recipient = line.value(u"mail"_s).trimmed();
    const std::optional<MailSettings> mail = mailOption(line, pdf != nullptr, recipient);
    const bool toStandardOutput = !gui && !pdf && !textFile && !r.print;
    std::unique_ptr<StagedOutput> scratch;
    if (toStandardOutput) {
        // Staged like any output, so a killed run leaves no patient's lines behind either;
        // no extension, so a second report is "statement-2".
        scratch = std::make_unique<StagedOutput>(QDir::temp().filePath(u"statement"_s),
                                                 u"the statement's lines"_s);
        text = scratch->stagedPath();
    }
    const QString printMode = printModeOption(line);
    setRunOutputs({.unattended = !gui,
                   .checkAdmission = true,
                   .pdfPath = stagedPath(pdf),
                   .textPath = text,
                   .pdfDestination = pdf ? pdf->destination() : QString(),
                   .textDestination = textFile           ? textFile->destination()
                                      : toStandardOutput ? u"-"_s
                                                         : QString(),
                   .printer = printerOption(line, "statement"),
                   .printMode = printMode});

    stopPoint("staged", [] { return StopSignals::received() != 0; });
    const auto connection = openConnection(line);
    withPrintedJobsReported([&] {
        namingDestinations({pdf.get(), textFile.get()}, [&] { showStatementOf(r, gui); });
    });

    const int written = reportsWritten();
    if (!gui && (!text.isEmpty() || pdf) && written == 0) {
        throw HostError(
            u"the statement request for admission %1 produced no report"_s.arg(r.admission));
    }
    if (toStandardOutput) {
        copyReportsToStandardOutput(text, written);
        return 0;
    }
    // The figure the statement's lines end with, as the component reports it: the text is
    // never read back for it.
    const QString amount =
        mail && textFile ? ComponentObject::runSetting(runsetting::AmountToPay) : QString();
    // The outputs are whole in their staging folder and about to be moved into place.
    stopPoint("committing", [] { return StopSignals::received() != 0; });
    commitAll({pdf.get(), textFile.get()});
    if (mail) {
        mailWrittenStatement(line, r, *mail, recipient, pdf->destination(), amount);
    }
    return 0;
}

int runConsolidated(const QStringList& arguments) {
    CommandLine line(
        connectionOptions() + QStringList{u"hospital-number"_s, u"admission"_s, u"user"_s} +
            requestOptionNames(true) + QStringList{u"pdf"_s, u"params"_s, u"printer"_s},
        {u"gui"_s, u"print"_s}, 0);
    line.parse(arguments);
    if (handledHelp(line, usage::consolidated)) {
        return 0;
    }
    const QString hospitalNumber = line.required(u"hospital-number"_s);
    const QString admission = line.required(u"admission"_s);
    const bool gui = line.isSet(u"gui"_s);
    requireDisplayFor(gui);
    // Checked before anything runs: a mistyped folder fails at once.
    const std::unique_ptr<StagedOutput> pdf = stagedOption(line, "pdf");
    const std::unique_ptr<StagedOutput> params = stagedOption(line, "params");
    requireDistinct(pdf, params, "--pdf", "--params");
    if (!pdf && !params && !gui && !line.isSet(u"print"_s)) {
        // The room charges would be posted for a statement nobody gets to see.
        throw UsageError(u"nothing would be kept of the statement: name --pdf FILE "
                         u"or --params FILE, --print to print it, or --gui to see "
                         u"it"_s);
    }
    setRunOutputs({.unattended = !gui,
                   .checkAdmission = true,
                   .pdfPath = stagedPath(pdf),
                   .pdfDestination = pdf ? pdf->destination() : QString(),
                   .printer = printerOption(line, "consolidated"),
                   .printShown = line.isSet(u"print"_s)});

    const auto connection = openConnection(line);
    const QString arrays = withPrintedJobsReported([&] {
        return namingDestinations({pdf.get(), params.get()}, [&] {
            RequestProperties request = requestProperties(line, true);
            if (line.isSet(u"user"_s)) {
                // The clerk's user id, set first as the front-end sets it.
                request.prepend({"UserId", line.value(u"user"_s)});
            }
            return showConsolidated(hospitalNumber, admission, request);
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
    CommandLine line({u"patients"_s, u"transactions-per-admission"_s, u"seed"_s, u"postgresql"_s,
                      u"database"_s, u"password-file"_s},
                     {u"create"_s, u"replace"_s}, 1);
    line.parse(arguments);
    if (handledHelp(line, usage::initDb)) {
        return 0;
    }
    GeneratorOptions options;
    options.patients = positiveNumber(line, u"patients"_s, options.patients);
    options.transactionsPerAdmission =
        positiveNumber(line, u"transactions-per-admission"_s, options.transactionsPerAdmission);
    options.seed =
        static_cast<quint32>(positiveNumber(line, u"seed"_s, static_cast<int>(options.seed)));
    if (line.isSet(u"postgresql"_s)) {
        return initServer(line, options);
    }
    for (const char* serverOnly : {"database", "create", "replace", "password-file"}) {
        if (line.isSet(QString::fromLatin1(serverOnly))) {
            throw UsageError(
                u"--%1 goes with --postgresql URL"_s.arg(QString::fromLatin1(serverOnly)));
        }
    }
    if (line.positionals().isEmpty()) {
        throw HostError(u"init-db needs the folder of the database (tavorin init-db "
                        u"DIR), or --postgresql URL --database NAME"_s);
    }
    const QString dir = line.positionals().front();
    createDatabaseWhole(dir, options);
    std::printf("Demo database written to %s (%d patients).\n",
                QDir(dir).absolutePath().toUtf8().constData(), options.patients);
    return 0;
}

int runDemo(const QStringList& arguments) {
    CommandLine line({}, {}, 1);
    line.parse(arguments);
    if (handledHelp(line, usage::demo)) {
        return 0;
    }
    const QString dir = QDir(line.positionals().value(0, u"demo"_s)).absolutePath();
    const QString database = defaultDatabaseName();
    if (!QFileInfo::exists(QDir(dir).filePath(database + u".sqlite"_s))) {
        createDatabaseWhole(dir, GeneratorOptions());
        std::printf("Made the demo database in %s.\n", dir.toUtf8().constData());
    } else {
        std::printf("Using the demo database already in %s.\n", dir.toUtf8().constData());
    }
    std::fflush(stdout);
    const QString password = qEnvironmentVariable("TAVORIN_PASSWORD");
    StagedOutput pdf(QDir(dir).filePath(u"statement.pdf"_s), u"demo"_s);
    StagedOutput text(QDir(dir).filePath(u"statement.txt"_s), u"demo"_s);

    // The demo runs the component that came with this program, whatever was registered.
    ComponentObject::registerModule();
    setRunOutputs({.pdfPath = pdf.stagedPath(),
                   .textPath = text.stagedPath(),
                   .pdfDestination = pdf.destination(),
                   .textDestination = text.destination()});
    const auto connection = openConnection(u"sqlite:"_s + dir, database, password);

    StatementRequest r;
    r.hospitalNumber = demoSampleHospitalNumber();
    r.admission = demoSampleAdmission();
    r.user = u"DEMO"_s;
    const RequestProperty preparer{"UserName", u"Maria Clara Santos"_s};
    r.optional = {preparer,
                  {"SortingType", u"1"_s},
                  {"HospitalCompany", u"SAN LORENZO MEDICAL CENTER"_s},
                  {"HospitalAddress1", u"1234 Rizal Avenue, Sta. Cruz, Manila"_s},
                  {"TinNo", u"000-123-456-000"_s},
                  {"HospitalPhone", u"(02) 8711-2345"_s}};
    std::printf("Producing the statement of account of admission %s (hospital number %s)...\n",
                r.admission.toUtf8().constData(), r.hospitalNumber.toUtf8().constData());
    std::fflush(stdout);
    showStatement(r);
    if (!QFileInfo::exists(pdf.stagedPath()) || !QFileInfo::exists(text.stagedPath())) {
        throw HostError(u"the demo statement was not written to %1"_s.arg(dir));
    }
    const QByteArray page = firstPage(text.stagedPath());
    pdf.commit();
    text.commit();
    std::printf("\nIts first page:\n\n");
    std::fwrite(page.constData(), 1, static_cast<size_t>(page.size()), stdout);
    std::printf("\nStatement of account: %s and %s\n", pdf.destination().toUtf8().constData(),
                text.destination().toUtf8().constData());
    std::fflush(stdout);

    StagedOutput consolidatedPdf(QDir(dir).filePath(u"consolidated.pdf"_s), u"demo"_s);
    StagedOutput json(QDir(dir).filePath(u"consolidated.json"_s), u"demo"_s);
    setRunOutputs(
        {.pdfPath = consolidatedPdf.stagedPath(), .pdfDestination = consolidatedPdf.destination()});
    const QString arrays = showConsolidated(r.hospitalNumber, r.admission, {preparer});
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

} // namespace tavorin
