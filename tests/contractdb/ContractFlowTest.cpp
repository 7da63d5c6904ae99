// Every flow of the program and of the C interface on a billing database that holds the
// call contract and nothing else, compared byte for byte with the same flow on the
// reference database holding the same hospital.

#include "app/ProgramProcess.h"
#include "contractdb/ContractDatabase.h"
#include "support/Backend.h"
#include "support/PdfText.h"
#include "support/PrivateCups.h"

#include "billingdb/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

using namespace tavorin;
using namespace tavorin::testing;
using tavorin::apptest::args;
using tavorin::apptest::ProgramRun;

namespace {

// The demo hospital with every fixed profile and a few drawn at random.
GeneratorOptions hospital() {
    GeneratorOptions options;
    options.patients = 12;
    options.transactionsPerAdmission = 60;
    options.seed = 7;
    return options;
}

// The reference database and the contract-only one, holding the same rows, with a folder
// for the outputs of each.
struct DatabasePair {
    std::unique_ptr<TestDatabase> reference;
    std::unique_ptr<ContractDatabase> contract;
    QTemporaryDir scratch;
    QString skipReason;
    QString failure; // why the pair could not be made
};

// Made on first use, once per backend and program run; dropped before the program ends,
// while the database drivers are still there.
std::map<BackendKind, std::unique_ptr<DatabasePair>> pairs;

class DropPairs : public ::testing::Environment {
public:
    void TearDown() override { pairs.clear(); }
};
[[maybe_unused]] ::testing::Environment* const dropPairs =
    ::testing::AddGlobalTestEnvironment(new DropPairs);

DatabasePair& pairOn(BackendKind backend) {
    std::unique_ptr<DatabasePair>& pair = pairs[backend];
    if (!pair) {
        apptest::ensureApplication();
        pair = std::make_unique<DatabasePair>();
        pair->reference = std::make_unique<TestDatabase>(backend, TestDatabase::Contents::Bare);
        pair->skipReason = pair->reference->skipReason();
        if (pair->skipReason.isEmpty()) {
            try {
                pair->reference->loadDemo(hospital());
                pair->contract = std::make_unique<ContractDatabase>(backend);
                pair->contract->fill(*pair->reference);
            } catch (const std::exception& e) {
                pair->failure = QString::fromUtf8(e.what());
            }
        }
    }
    return *pair;
}

// What a run left that a user sees: its exit code, its standard output and the files it
// wrote, with the run's own folder written as OUT so that two runs compare.
struct Outcome {
    int exitCode = -1;
    QString out;
    QStringList errorLines; // of a run that failed
    QString err;            // the whole of standard error
    std::map<QString, QByteArray> files;
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// What a run needs in its environment: the login, and the statement archive switched off
// (it is an extension of our own database).
QStringList programLogin(const TestDatabase& db) {
    QStringList settings{u"TAVORIN_ARCHIVE=off"_s};
    if (db.kind() == BackendKind::Sqlite) {
        return settings << u"TAVORIN_PASSWORD="_s;
    }
    return settings + db.server()->programLogin();
}

// The server as an administrator names it to the program, with the login in it, so that
// the program's own database work (the admission search of a batch) logs on as well.
QString programServer(const TestDatabase& db) {
    return db.kind() == BackendKind::Sqlite ? db.serverName() : db.server()->urlWithUser();
}

QString registry(DatabasePair& pair) {
    return pair.scratch.filePath(u"registry.ini"_s);
}

// The run's folder for one database and one flow, made empty.
QString runFolder(DatabasePair& pair, const char* which, const QString& flow) {
    const QString dir = pair.scratch.filePath(u"%1/%2"_s.arg(flow, which));
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Every file under a folder, by its path inside it.
void collectFiles(const QString& root, Outcome& outcome) {
    QDir dir(root);
    for (const QString& name :
         dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // A batch's own bookkeeping (its lock, the selection it was begun with) names the
        // database it ran on: the statements are what the two databases must agree on.
        if (name.startsWith(QLatin1String(".batch"))) {
            continue;
        }
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isDir()) {
            Outcome inner;
            collectFiles(path, inner);
            for (auto& [file, bytes] : inner.files) {
                outcome.files[name + u'/' + file] = bytes;
            }
            continue;
        }
        // A PDF carries the moment it was made: its pages' text is what must agree.
        outcome.files[name] = name.endsWith(QLatin1String(".pdf"))
                                  ? pdfPagesText(path).join(u'\f').toUtf8()
                                  : readAll(path);
    }
}

QByteArray withoutFolder(QByteArray bytes, const QString& folder) {
    return bytes.replace(folder.toUtf8(), "OUT");
}

// ---- the program ---------------------------------------------------------------------------

// A batch's index with its rows in admission order (workers end in their own order) and
// without the patients' names, which come from the admission search our own database
// adds, not from the statement.
QByteArray comparableIndex(const QByteArray& index) {
    QStringList lines = QString::fromUtf8(index).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty()) {
        return index;
    }
    const QString header = lines.takeFirst();
    static const QRegularExpression name(u"^([^,]*,[^,]*,)(\"[^\"]*\"|[^,]*)"_s);
    for (QString& line : lines) {
        line.replace(name, u"\\1"_s);
    }
    lines.sort();
    return (header + u'\n' + lines.join(u'\n') + u'\n').toUtf8();
}

struct ProgramFlow {
    const char* name;
    const char* shows;     // a text the reference run gives, so that two empty runs never agree
    QStringList arguments; // CONNECTION and OUT are put in for each database
};

Outcome runProgram(DatabasePair& pair, const TestDatabase& db, const char* which,
                   const ProgramFlow& flow) {
    const QString folder = runFolder(pair, which, QString::fromLatin1(flow.name));
    QStringList arguments;
    for (const QString& argument : flow.arguments) {
        if (argument == u"CONNECTION") {
            arguments << u"--server"_s << programServer(db) << u"--database"_s
                      << db.defaultDatabase();
        } else {
            arguments << QString(argument).replace(u"OUT"_s, folder);
        }
    }
    if (arguments.contains(folder + u"/admissions.txt"_s)) {
        // The admissions of a batch, one a line, as the office writes them.
        QFile list(folder + u"/admissions.txt"_s);
        EXPECT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("H000001 A000001\nH000004 000004B\nH000005 T000005\nH000002 A000002\n"
                   "H000006 A000006\nH000007 A000007\n");
    }
    const ProgramRun run = apptest::runProgram(arguments, registry(pair), programLogin(db));
    Outcome outcome;
    outcome.exitCode = run.exitCode;
    outcome.out = QString::fromUtf8(withoutFolder(run.out.toUtf8(), folder));
    if (run.exitCode != 0) {
        outcome.errorLines = apptest::ownLines(run.err);
    }
    outcome.err = run.err;
    collectFiles(folder, outcome);
    for (auto& [name, bytes] : outcome.files) {
        bytes = withoutFolder(bytes, folder);
        if (name.endsWith(QLatin1String("index.csv"))) {
            bytes = comparableIndex(bytes);
        }
    }
    return outcome;
}

// PostgreSQL's own clock, which a consolidated statement of a patient still admitted
// prints as the discharge; invalid on the embedded database, whose clock is the fixed one.
QDateTime serverNow(const TestDatabase& db) {
    if (db.kind() == BackendKind::Sqlite) {
        return QDateTime();
    }
    QSqlQuery q(db.adminDatabase());
    q.exec(u"SELECT to_char(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS')"_s);
    return q.next() ? QDateTime::fromString(q.value(0).toString(), u"yyyy-MM-dd HH:mm:ss"_s)
                    : QDateTime();
}

// Whether two moments of the server's clock print alike: the same day, the same side of
// noon (a time up to 12:00:59 prints as noon, a later one as 17:00).
bool sameServerDay(const QDateTime& a, const QDateTime& b) {
    const auto pastNoon = [](const QDateTime& t) { return t.time() > QTime(12, 0, 59); };
    return a.date() == b.date() && pastNoon(a) == pastNoon(b);
}

// The server's moments between two readings of its clock, as the statement prints them,
// written as SERVER-NOW in what a run gave.
void maskServerClock(Outcome& o, const QDateTime& from, const QDateTime& to) {
    if (!from.isValid() || !to.isValid()) {
        return;
    }
    QList<QByteArray> printed;
    for (QDateTime t = from; t <= to.addSecs(1); t = t.addSecs(1)) {
        printed << t.toString(u"MM/dd/yyyy (HH:mm:ss)"_s).toUtf8();
    }
    const auto mask = [&](QByteArray& bytes) {
        for (const QByteArray& text : printed) {
            bytes.replace(text, "SERVER-NOW");
        }
    };
    QByteArray out = o.out.toUtf8();
    mask(out);
    o.out = QString::fromUtf8(out);
    for (auto& [name, bytes] : o.files) {
        mask(bytes);
    }
}

QStringList errorNumbers(const Outcome& o) {
    static const QRegularExpression number(u"error (-?[0-9]+)"_s);
    QStringList numbers;
    for (const QString& line : o.errorLines) {
        const QRegularExpressionMatch m = number.match(line);
        numbers << (m.hasMatch() ? m.captured(1) : line);
    }
    return numbers;
}

void expectSame(const Outcome& reference, const Outcome& contract, const std::string& errors) {
    EXPECT_EQ(contract.exitCode, reference.exitCode) << errors;
    EXPECT_EQ(contract.out.toStdString(), reference.out.toStdString());
    // A failure is the same failure: its error number. The texts may differ, where our
    // own database's extension answers before the contract's procedure does.
    EXPECT_EQ(errorNumbers(contract), errorNumbers(reference));
    std::vector<std::string> referenceNames;
    std::vector<std::string> contractNames;
    for (const auto& [name, bytes] : reference.files) {
        referenceNames.push_back(name.toStdString());
    }
    for (const auto& [name, bytes] : contract.files) {
        contractNames.push_back(name.toStdString());
    }
    EXPECT_EQ(contractNames, referenceNames);
    for (const auto& [name, bytes] : reference.files) {
        const auto it = contract.files.find(name);
        if (it == contract.files.end()) {
            continue;
        }
        EXPECT_EQ(it->second.toStdString(), bytes.toStdString()) << name.toStdString();
    }
}

// Whether the text is anywhere in what the run gave.
bool gives(const Outcome& o, const char* text) {
    const QByteArray wanted(text);
    if (o.out.toUtf8().contains(wanted) || o.errorLines.join(u'\n').toUtf8().contains(wanted)) {
        return true;
    }
    for (const auto& [name, bytes] : o.files) {
        if (bytes.contains(wanted)) {
            return true;
        }
    }
    return false;
}

std::string describe(const Outcome& o) {
    std::string text = "exit " + std::to_string(o.exitCode) + ", stdout:\n" + o.out.toStdString();
    for (const QString& line : o.errorLines) {
        text += "\n" + line.toStdString();
    }
    return text;
}

QStringList statementOf(const char* hospitalNumber, const char* admission,
                        QStringList options = {}) {
    return args("statement", "CONNECTION", "--hospital-number", QString::fromLatin1(hospitalNumber),
                "--admission", QString::fromLatin1(admission), "--user", "CLERK1", "--user-name",
                "Clerk One", "--text", "OUT/soa.txt", options);
}

QStringList consolidatedOf(const char* hospitalNumber, const char* admission) {
    return args("consolidated", "CONNECTION", "--hospital-number",
                QString::fromLatin1(hospitalNumber), "--admission", QString::fromLatin1(admission),
                "--user-name", "Clerk One", "--params", "OUT/params.json");
}

QStringList masterOf(const char* hospitalNumber) {
    return args("master", "CONNECTION", "--hospital-number", QString::fromLatin1(hospitalNumber),
                "--json");
}

const ProgramFlow programFlows[] = {
    // The text statement in each output choice and sorting type: the sample admission
    // with its outpatient visit, a visit of its own, a walk-in, a patient still admitted
    // and one without a master record.
    {"StatementFull", "S U M M A R Y", statementOf("H000001", "A000001")},
    {"StatementSummaryOnly", "S U M M A R Y",
     statementOf("H000001", "A000001", {"--summary-only"})},
    {"StatementDetailedOnly", "TOTAL DUE TO HOSPITAL",
     statementOf("H000001", "A000001", {"--detailed-only"})},
    {"StatementOfOneDepartment", "TOTAL DUE TO HOSPITAL",
     statementOf("H000001", "A000001", {"--sorting", "4", "--department", "laboratory"})},
    {"StatementOfAnOutpatientVisit", "000004B", statementOf("H000004", "000004B")},
    {"StatementOfAWalkIn", "T000005", statementOf("H000005", "T000005", {"--detailed-only"})},
    {"StatementOfAnAdmittedPatient", "S U M M A R Y",
     statementOf("H000002", "A000002", {"--summary-only"})},
    {"StatementWithoutMasterRecord", "S U M M A R Y", statementOf("H000006", "A000006")},
    {"StatementOfARandomPatient", "S U M M A R Y", statementOf("H000011", "A000011")},
    {"StatementOfAnUnknownAdmission", "A999999", statementOf("H000001", "A999999")},
    // The consolidated statement, with the room charging of the patients still admitted.
    {"ConsolidatedDischarged", "\"subreport\"", consolidatedOf("H000001", "A000001")},
    {"ConsolidatedChargedToTheDischargeNotice", "\"subreport\"",
     consolidatedOf("H000002", "A000002")},
    {"ConsolidatedChargedToNow", "\"subreport\"", consolidatedOf("H000003", "A000003")},
    {"ConsolidatedWithMoreThanFivePeriods", "\"subreport\"", consolidatedOf("H000007", "A000007")},
    {"ConsolidatedWithAMaintainedPeriodOnly", "\"subreport\"",
     consolidatedOf("H000008", "A000008")},
    {"ConsolidatedOfAnOutpatientVisit", "\"subreport\"", consolidatedOf("H000004", "000004B")},
    // The master record.
    {"Master", "H000001", masterOf("H000001")},
    {"MasterWithoutBirthDate", "H000004", masterOf("H000004")},
    {"MasterMissing", "H000006", masterOf("H000006")},
    // Statements in bulk from a list of admissions, the archive off.
    {"BatchFromAnAdmissionsFile",
     "S U M M A R Y",
     {"batch", "CONNECTION", "--admissions", "OUT/admissions.txt", "--out", "OUT/batch", "--user",
      "CLERK1", "--text", "-j", "1"}},
    {"BatchOfConsolidatedStatements",
     "PRELIMINARY STATEMENT OF ACCOUNT",
     {"batch", "CONNECTION", "--admissions", "OUT/admissions.txt", "--out", "OUT/batch",
      "--consolidated", "-j", "2"}},
};

void PrintTo(const ProgramFlow& flow, std::ostream* os) {
    *os << flow.name;
}

using ProgramCase = std::tuple<BackendKind, ProgramFlow>;

class ContractProgram : public ::testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override {
        DatabasePair& pair = pairOn(std::get<0>(GetParam()));
        if (!pair.skipReason.isEmpty()) {
            GTEST_SKIP() << pair.skipReason.toStdString();
        }
        ASSERT_TRUE(pair.failure.isEmpty()) << pair.failure.toStdString();
    }
};

// Run on the reference database first, then on the contract one. A patient still admitted
// is billed to the server's clock, which moves on between the two runs on PostgreSQL: its
// moments are masked, and a pair of runs that straddles midnight or noon is made again.
TEST_P(ContractProgram, GivesWhatTheReferenceDatabaseGives) {
    const auto& [backend, flow] = GetParam();
    DatabasePair& pair = pairOn(backend);
    Outcome reference;
    Outcome contract;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QDateTime before = serverNow(*pair.reference);
        reference = runProgram(pair, *pair.reference, "reference", flow);
        contract = runProgram(pair, *pair.contract, "contract", flow);
        const QDateTime after = serverNow(*pair.reference);
        maskServerClock(reference, before, after);
        maskServerClock(contract, before, after);
        if (sameServerDay(before, after)) {
            break;
        }
    }
    expectSame(reference, contract, describe(reference) + "\n--- contract:\n" + describe(contract));
    EXPECT_TRUE(gives(reference, flow.shows)) << flow.shows << " not in\n" << describe(reference);
    // The program asks for the admission's owner to be checked: the contract cannot tell,
    // so the statement is built and says so.
    if (flow.arguments.first() == u"statement") {
        EXPECT_TRUE(contract.err.contains(QLatin1String("could not be checked")))
            << contract.err.toStdString();
        EXPECT_FALSE(reference.err.contains(QLatin1String("could not be checked")))
            << reference.err.toStdString();
    }
    // A batch names its patients in the index through the admission search, which the
    // contract has not: it says so once, and the statements are made all the same.
    if (flow.arguments.first() == u"batch") {
        EXPECT_EQ(contract.err.count(QLatin1String("index.csv leaves the patients' names empty")),
                  1)
            << contract.err.toStdString();
        EXPECT_FALSE(reference.err.contains(QLatin1String("names empty")))
            << reference.err.toStdString();
    }
    // The comparison means something only where the reference run produced a statement.
    const QString name = QString::fromLatin1(flow.name);
    if (!name.contains(QLatin1String("Missing")) && !name.contains(QLatin1String("Unknown"))) {
        EXPECT_EQ(reference.exitCode, 0) << describe(reference);
    } else {
        EXPECT_EQ(reference.exitCode, 1) << describe(reference);
    }
}

std::string programCaseName(const ::testing::TestParamInfo<ProgramCase>& info) {
    return backendName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Flows, ContractProgram,
                         ::testing::Combine(everyStorage(), ::testing::ValuesIn(programFlows)),
                         programCaseName);

// ---- the C interface -------------------------------------------------------------------

struct FrontEndFlow {
    const char* name;
    const char* shows;
    QStringList arguments; // after MODULE SERVER DATABASE; OUT is the run's folder
};

const FrontEndFlow frontEndFlows[] = {
    {"StatementFull",
     "S U M M A R Y",
     {"statement", "H000001", "A000001", "CLERK1", "1", "", "full", "OUT/soa.txt"}},
    {"StatementSummaryOnly",
     "S U M M A R Y",
     {"statement", "H000001", "A000001", "CLERK1", "1", "", "summary", "OUT/soa.txt"}},
    {"StatementDetailedOnly",
     "TOTAL DUE TO HOSPITAL",
     {"statement", "H000001", "A000001", "CLERK1", "1", "", "detailed", "OUT/soa.txt"}},
    {"StatementOfOneDepartment",
     "TOTAL DUE TO HOSPITAL",
     {"statement", "H000001", "A000001", "CLERK1", "4", " Pharmacy ", "full", "OUT/soa.txt"}},
    {"StatementOfAnOutpatientVisit",
     "000004B",
     {"statement", "H000004", "000004B", "CLERK1", "1", "", "full", "OUT/soa.txt"}},
    {"ConsolidatedChargedToTheDischargeNotice",
     "\"subreport\"",
     {"consolidated", "H000002", "A000002"}},
    {"ConsolidatedDischarged", "\"subreport\"", {"consolidated", "H000001", "A000001"}},
    {"Master", "HospitalNumber=H000001", {"master", "H000001"}},
    {"MasterMissing", "HospitalNumber=\n", {"master", "H000006"}},
};

void PrintTo(const FrontEndFlow& flow, std::ostream* os) {
    *os << flow.name;
}

using FrontEndCase = std::tuple<BackendKind, FrontEndFlow>;

Outcome runFrontEnd(DatabasePair& pair, const TestDatabase& db, const char* which,
                    const FrontEndFlow& flow) {
    const QString folder = runFolder(pair, which, u"frontend-"_s + flow.name);
    QStringList arguments{QStringLiteral(TAVORIN_MODULE_FILE), db.serverName(),
                          db.defaultDatabase()};
    for (const QString& argument : flow.arguments) {
        arguments << QString(argument).replace(u"OUT"_s, folder);
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TAVORIN_REGISTRY"_s, registry(pair));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"TAVORIN_CLOCK"_s, u"2026-12-22T10:00:00"_s);
    for (const QString& setting : programLogin(db)) {
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    }
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TAVORIN_FRONTEND), arguments);
    process.waitForFinished(240000);
    Outcome outcome;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    if (outcome.exitCode != 0) {
        outcome.errorLines = err.split(u'\n', Qt::SkipEmptyParts);
    }
    outcome.err = err;
    collectFiles(folder, outcome);
    return outcome;
}

class ContractFrontEnd : public ::testing::TestWithParam<FrontEndCase> {
protected:
    void SetUp() override {
        DatabasePair& pair = pairOn(std::get<0>(GetParam()));
        if (!pair.skipReason.isEmpty()) {
            GTEST_SKIP() << pair.skipReason.toStdString();
        }
        ASSERT_TRUE(pair.failure.isEmpty()) << pair.failure.toStdString();
    }
};

TEST_P(ContractFrontEnd, GivesWhatTheReferenceDatabaseGives) {
    const auto& [backend, flow] = GetParam();
    DatabasePair& pair = pairOn(backend);
    Outcome reference;
    Outcome contract;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QDateTime before = serverNow(*pair.reference);
        reference = runFrontEnd(pair, *pair.reference, "reference", flow);
        contract = runFrontEnd(pair, *pair.contract, "contract", flow);
        const QDateTime after = serverNow(*pair.reference);
        maskServerClock(reference, before, after);
        maskServerClock(contract, before, after);
        if (sameServerDay(before, after)) {
            break;
        }
    }
    expectSame(reference, contract, describe(reference) + "\n--- contract:\n" + describe(contract));
    // A hospital number without a master record is no failure: the properties stay empty.
    EXPECT_EQ(reference.exitCode, 0) << describe(reference);
    EXPECT_TRUE(gives(reference, flow.shows)) << flow.shows << " not in\n" << describe(reference);
}

std::string frontEndCaseName(const ::testing::TestParamInfo<FrontEndCase>& info) {
    return backendName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Flows, ContractFrontEnd,
                         ::testing::Combine(everyStorage(), ::testing::ValuesIn(frontEndFlows)),
                         frontEndCaseName);

// ---- printing --------------------------------------------------------------------------

class ContractPrinting : public ::testing::TestWithParam<BackendKind> {
protected:
    void SetUp() override {
        DatabasePair& pair = pairOn(GetParam());
        if (!pair.skipReason.isEmpty()) {
            GTEST_SKIP() << pair.skipReason.toStdString();
        }
        ASSERT_TRUE(pair.failure.isEmpty()) << pair.failure.toStdString();
    }
};

// A full statement printed as plain text is two jobs, the listing and the summary, and a
// consolidated statement one PDF: the printer gets the same from both databases.
TEST_P(ContractPrinting, ThePrinterGetsWhatTheReferenceDatabaseSends) {
    PrivateCups cups(sourcePath(QString()));
    if (!cups.skipReason.isEmpty()) {
        GTEST_SKIP() << cups.skipReason.toStdString();
    }
    DatabasePair& pair = pairOn(GetParam());
    const QStringList textPrint =
        statementOf("H000001", "A000001", {"--print", "--print-mode", "text"});
    const QStringList pdfPrint = consolidatedOf("H000001", "A000001") + args("--print");
    std::vector<Outcome> runs;
    const TestDatabase* const databases[] = {pair.reference.get(), pair.contract.get()};
    for (const TestDatabase* db : databases) {
        for (const QStringList& arguments : {textPrint, pdfPrint}) {
            QStringList login = programLogin(*db);
            login << u"CUPS_SERVER="_s + cups.server;
            const QString folder = runFolder(
                pair, db == pair.reference.get() ? "reference" : "contract", u"printing"_s);
            QStringList args;
            for (const QString& argument : arguments) {
                if (argument == u"CONNECTION") {
                    args << u"--server"_s << programServer(*db) << u"--database"_s
                         << db->defaultDatabase();
                } else {
                    args << QString(argument).replace(u"OUT"_s, folder);
                }
            }
            const ProgramRun run = apptest::runProgram(args, registry(pair), login);
            Outcome o;
            o.exitCode = run.exitCode;
            o.errorLines = run.err.split(u'\n', Qt::SkipEmptyParts);
            runs.push_back(o);
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        }
    }
    // Jobs 0 and 1 (listing, summary) and 2 (the consolidated PDF) of the reference
    // database, then the same three of the contract-only one.
    for (int job = 0; job < 2; ++job) {
        const QByteArray reference = cups.first.jobAfter(job);
        const QByteArray contract = cups.first.jobAfter(job + 3);
        ASSERT_FALSE(reference.isEmpty()) << "job " << job;
        EXPECT_EQ(contract.toStdString(), reference.toStdString()) << "job " << job;
    }
    const QByteArray referencePdf = cups.first.jobAfter(2);
    const QByteArray contractPdf = cups.first.jobAfter(5);
    ASSERT_TRUE(referencePdf.startsWith("%PDF"));
    ASSERT_TRUE(contractPdf.startsWith("%PDF"));
    const auto pagesOf = [&](const QByteArray& pdf, const char* name) {
        const QString path = pair.scratch.filePath(QString::fromLatin1(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(pdf);
        f.close();
        return pdfPagesText(path);
    };
    const QStringList referencePages = pagesOf(referencePdf, "reference-job.pdf");
    ASSERT_FALSE(referencePages.isEmpty());
    EXPECT_EQ(pagesOf(contractPdf, "contract-job.pdf"), referencePages);
    // The jobs are named alike on the printer's queue, apart from their numbers.
    ASSERT_EQ(runs.size(), 4u);
    for (std::size_t i = 0; i < 2; ++i) {
        QStringList reference;
        QStringList contract;
        for (const QString& line : runs[i].errorLines) {
            if (line.startsWith(QLatin1String("Printed "))) {
                reference << line.section(QLatin1String(" as job "), 0, 0);
            }
        }
        for (const QString& line : runs[i + 2].errorLines) {
            if (line.startsWith(QLatin1String("Printed "))) {
                contract << line.section(QLatin1String(" as job "), 0, 0);
            }
        }
        EXPECT_FALSE(reference.isEmpty());
        EXPECT_EQ(contract, reference);
    }
}

INSTANTIATE_TEST_SUITE_P(Flows, ContractPrinting, everyStorage(), backendCaseName);

// ---- the database itself -----------------------------------------------------------------

class ContractOnlyDatabase : public ::testing::TestWithParam<BackendKind> {};

// None of the reference database's own tables and none of the procedures our features add:
// the procedures of the contract, and of the reference tables only the three the
// component reads.
TEST_P(ContractOnlyDatabase, HoldsTheContractAndNothingOfTheReference) {
    DatabasePair& pair = pairOn(GetParam());
    if (!pair.skipReason.isEmpty()) {
        GTEST_SKIP() << pair.skipReason.toStdString();
    }
    ASSERT_TRUE(pair.failure.isEmpty()) << pair.failure.toStdString();
    QStringList referenceTables;
    for (const SchemaTable& table : billingTables()) {
        referenceTables << table.name.toLower();
    }
    QStringList shared;
    for (const QString& table : pair.contract->tableNames()) {
        if (referenceTables.contains(table)) {
            shared << table;
        }
    }
    shared.sort();
    QStringList direct = ContractDatabase::directReadTables();
    direct.sort();
    EXPECT_EQ(shared, direct);

    QStringList expected;
    for (const QString& name : ContractDatabase::contractProcedures()) {
        // The server keeps 63 characters of a name, and so finds it when called.
        expected << (GetParam() == BackendKind::Sqlite ? name.toLower() : name.toLower().left(63));
    }
    expected.sort();
    QStringList procedures = pair.contract->procedureNames();
    procedures.sort();
    EXPECT_EQ(procedures, expected);
    // Filled with the reference's rows.
    const QVariant ledger =
        pair.contract->scalar(u"Billing"_s, u"SELECT COUNT(*) FROM zq_ledger"_s);
    EXPECT_GT(ledger.toInt(), 0);
    EXPECT_EQ(
        ledger.toInt(),
        pair.reference->scalar(u"Billing"_s, u"SELECT COUNT(*) FROM tbTransactions"_s).toInt());
}

INSTANTIATE_TEST_SUITE_P(Backends, ContractOnlyDatabase, everyStorage(), backendCaseName);

} // namespace
