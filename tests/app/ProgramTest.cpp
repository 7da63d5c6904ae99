// The tavorin program as a user runs it: its commands, its one-line failures, and the
// results it produces from an embedded demo database made by its own init-db.

#include "ProgramProcess.h"
#include "support/AbsentDisplay.h"
#include "support/Backend.h"
#include "support/PdfText.h"
#include "support/PrivateCups.h"
#include "support/PublishedOrder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tavorin::apptest;
using tavorin::testing::BackendKind;

namespace {

QStringList linesStartingWith(const QString& err, const QString& start) {
    QStringList lines;
    for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(start)) {
            lines << line;
        }
    }
    return lines;
}

// The one line of its own that a failed run leaves on standard error.
QString theOneLine(const ProgramRun& r) {
    const QStringList lines = ownLines(r.err);
    EXPECT_EQ(lines.size(), 1) << r.err.toStdString();
    return lines.value(0);
}

class Program : public ::testing::Test, protected ProgramSuite {
protected:
    static void SetUpTestSuite() {
        makeDatabase({QStringLiteral("--patients"), QStringLiteral("6")});
    }
    static void TearDownTestSuite() { dropScratch(); }

    // A run with TAVORIN_PASSWORD set to `password`, or left out of the environment.
    static ProgramRun run(const QStringList& arguments, const QString& password = QString(),
                          bool passwordSet = true, const QStringList& extraEnvironment = {}) {
        QStringList environment = extraEnvironment;
        if (passwordSet) {
            environment.prepend(QStringLiteral("TAVORIN_PASSWORD=") + password);
        }
        return runProgram(arguments, registry(), environment);
    }

    static QStringList connection() { return ProgramSuite::connection(BackendKind::Sqlite); }
};

TEST_F(Program, EveryCommandHasHelp) {
    for (const char* command : {"register", "unregister", "master", "statement", "consolidated",
                                "init-db", "demo", "describe"}) {
        const ProgramRun r = run({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_TRUE(
            r.out.startsWith(QStringLiteral("Usage: tavorin ") + QString::fromLatin1(command)))
            << command << ": " << r.out.toStdString();
        // A clerk copies a working line from the help.
        EXPECT_TRUE(r.out.contains(QStringLiteral("\nExample")))
            << command << " shows no example: " << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("  tavorin ") + QString::fromLatin1(command)) ||
                    r.out.contains(QStringLiteral("= tavorin ") + QString::fromLatin1(command)))
            << command;
    }
    // Where a command connects, its help says where the password comes from.
    for (const char* command : {"master", "statement", "consolidated"}) {
        const ProgramRun r = run({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_TRUE(r.out.contains(QStringLiteral("TAVORIN_PASSWORD"))) << command;
        EXPECT_TRUE(r.out.contains(QStringLiteral("--password-file"))) << command;
        EXPECT_TRUE(r.out.contains(QStringLiteral("sqlite:DIR"))) << command;
    }
    const ProgramRun top = run({QStringLiteral("--help")});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_TRUE(top.out.contains(QStringLiteral("consolidated")));
}

namespace {

// The commands as the program lists them when run alone: its own table, not a copy.
QStringList listedCommands(const QString& usage) {
    QStringList names;
    bool inList = false;
    for (const QString& line : usage.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Commands:"))) {
            inList = true;
        } else if (!line.startsWith(QLatin1String("  "))) {
            inList = false;
        }
        if (inList) {
            const QString words = line.startsWith(QLatin1String("Commands:")) ? line.mid(9) : line;
            for (const QString& word :
                 words.split(QRegularExpression(QStringLiteral("[ ,.]+")), Qt::SkipEmptyParts)) {
                names << word;
            }
        }
    }
    return names;
}

QStringList commandsOfTheProgram(const ProgramRun& alone) {
    return listedCommands(alone.err);
}

} // namespace

// Alone, the program says how it is used and which commands it has, briefly, as a usage
// error; every command it lists has a help that fits a terminal of 80 columns.
TEST_F(Program, AloneItListsTheCommandsAndEveryHelpFitsEightyColumns) {
    const ProgramRun alone = run({});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_TRUE(alone.out.isEmpty()) << alone.out.toStdString();
    EXPECT_TRUE(alone.err.startsWith(QStringLiteral("Usage: tavorin COMMAND")))
        << alone.err.toStdString();
    EXPECT_LE(alone.err.count(QLatin1Char('\n')), 8) << alone.err.toStdString();
    const QStringList commands = commandsOfTheProgram(alone);
    EXPECT_EQ(commands.size(), 13) << commands.join(QLatin1Char(' ')).toStdString();
    for (const char* known : {"statement", "consolidated", "batch", "verify", "describe"}) {
        EXPECT_TRUE(commands.contains(QLatin1String(known))) << known;
    }
    const ProgramRun top = run({QStringLiteral("--help")});
    EXPECT_EQ(top.exitCode, 0);
    QList<QPair<QString, QString>> helps{{QStringLiteral("tavorin --help"), top.out}};
    for (const QString& command : commands) {
        const ProgramRun help = run({command, QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0) << command.toStdString();
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: tavorin ") + command))
            << command.toStdString();
        EXPECT_TRUE(top.out.contains(QStringLiteral("\n  ") + command + QLatin1Char(' ')))
            << "tavorin --help leaves out " << command.toStdString();
        helps.append({QStringLiteral("tavorin %1 --help").arg(command), help.out});
    }
    for (const auto& [what, text] : helps) {
        int number = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            ++number;
            EXPECT_LE(line.size(), 80)
                << what.toStdString() << " line " << number << ": " << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1Char('\t'))) << what.toStdString();
        }
    }
}

// The manual has an entry for every command the program lists, and the sections a user
// looks for.
TEST_F(Program, TheManualDocumentsEveryCommand) {
    QFile page(qEnvironmentVariable("TAVORIN_SOURCE_DIR") + QStringLiteral("/docs/tavorin.1"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    const QStringList lines = QString::fromUtf8(page.readAll()).split(QLatin1Char('\n'));
    // The tag lines of the COMMANDS section: each .TP's next line.
    QStringList tags;
    bool inCommands = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String(".SH"))) {
            inCommands = lines[i] == QLatin1String(".SH COMMANDS");
        } else if (inCommands && lines[i] == QLatin1String(".TP") && i + 1 < lines.size()) {
            tags << lines[i + 1];
        }
    }
    for (const QString& command : commandsOfTheProgram(run({}))) {
        const QRegularExpression named(QStringLiteral("^\\.B[IR]? +\"?%1[ \"]|[ \"]%1 ")
                                           .arg(QRegularExpression::escape(command)));
        EXPECT_TRUE(
            std::any_of(tags.begin(), tags.end(),
                        [&](const QString& tag) { return named.match(tag + ' ').hasMatch(); }))
            << "no entry for " << command.toStdString();
    }
    for (const char* section :
         {".SH SETTINGS", ".SH ENVIRONMENT", ".SH FILES", ".SH EXIT STATUS", ".SH EXAMPLES"}) {
        EXPECT_TRUE(lines.contains(QLatin1String(section))) << section;
    }
    // The files a user meets: settings, registry, window memory, staging.
    const QString all = lines.join(QLatin1Char('\n'));
    for (const char* file : {"tavorin/tavorin.conf", "registry.ini", "windows.conf", ".tavorin-"}) {
        EXPECT_TRUE(all.contains(QLatin1String(file))) << file;
    }
}

// Each mistake ends the run with 1 and one line that names it.
TEST_F(Program, MistakesGiveOneLineThatNamesThem) {
    struct Case {
        QStringList arguments;
        const char* named;
    };
    const Case cases[] = {
        {{QStringLiteral("bill")}, "unknown command \"bill\""},
        {{QStringLiteral("master"), QStringLiteral("--hospital")}, "unknown option --hospital"},
        {{QStringLiteral("master"), QStringLiteral("--password"), QStringLiteral("secret")},
         "never taken from the command line"},
        {{QStringLiteral("master"), QStringLiteral("--password=secret")},
         "never taken from the command line"},
        {connection(), "option --hospital-number is required"},
        {{QStringLiteral("master"), QStringLiteral("--server")}, "option --server needs a value"},
        {{QStringLiteral("init-db")}, "needs the folder"},
        {{QStringLiteral("init-db"), QStringLiteral("x"), QStringLiteral("--patients"),
          QStringLiteral("many")},
         "--patients takes a whole number"},
        {{QStringLiteral("statement"), QStringLiteral("--gui"), QStringLiteral("extra")},
         "unexpected argument \"extra\""},
    };
    for (const Case& c : cases) {
        QStringList arguments = c.arguments;
        if (arguments.front().startsWith(QLatin1String("--"))) {
            arguments.prepend(QStringLiteral("master"));
        }
        const ProgramRun r = run(arguments);
        EXPECT_EQ(r.exitCode, 1) << arguments.join(QLatin1Char(' ')).toStdString();
        const QStringList lines = ownLines(r.err);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines.front().contains(QString::fromLatin1(c.named)))
            << lines.front().toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("secret")));
    }
    // A command line the program cannot read points to the command's own help.
    const QStringList unreadable[] = {
        {QStringLiteral("master"), QStringLiteral("--hospital")},
        {QStringLiteral("statement"), QStringLiteral("--pdf")},
        {QStringLiteral("consolidated"), QStringLiteral("--server"), QStringLiteral("s")},
    };
    for (const QStringList& arguments : unreadable) {
        const QStringList lines = ownLines(run(arguments).err);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.front().endsWith(
            QStringLiteral("(tavorin %1 --help shows the options)").arg(arguments.front())))
            << lines.front().toStdString();
    }
}

// Requests that contradict or repeat themselves, or would keep nothing, are refused with
// one line before the program connects: the server named here does not exist.
TEST_F(Program, ContradictoryOrRepeatedRequestsAreRefusedBeforeConnecting) {
    const QStringList nowhere{QStringLiteral("--server"), QStringLiteral("sqlite:/nonexistent"),
                              QStringLiteral("--database"), QStringLiteral("PatientData")};
    const QStringList request{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                              QStringLiteral("--admission"), QStringLiteral("A000001")};
    struct Case {
        QStringList arguments;
        const char* named;
    };
    const Case cases[] = {
        {QStringList{QStringLiteral("statement")} + nowhere + request +
             QStringList{QStringLiteral("--user"), QStringLiteral("U"),
                         QStringLiteral("--summary-only"), QStringLiteral("--detailed-only")},
         "--summary-only and --detailed-only contradict each other"},
        {QStringList{QStringLiteral("statement")} + nowhere + request +
             QStringList{QStringLiteral("--user"), QStringLiteral("U"), QStringLiteral("--user"),
                         QStringLiteral("V")},
         "option --user is given more than once"},
        {QStringList{QStringLiteral("statement")} + nowhere + request +
             QStringList{QStringLiteral("--user"), QStringLiteral("U"),
                         QStringLiteral("--admission=A000002")},
         "option --admission is given more than once"},
        {QStringList{QStringLiteral("statement")} + nowhere + request +
             QStringList{QStringLiteral("--user"), QStringLiteral("U"), QStringLiteral("--print"),
                         QStringLiteral("--print")},
         "option --print is given more than once"},
        {QStringList{QStringLiteral("consolidated")} + nowhere + request,
         "nothing would be kept of the statement"},
        {QStringList{QStringLiteral("consolidated")} + nowhere + request + request,
         "option --hospital-number is given more than once"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.arguments.join(QLatin1Char(' ')).toStdString();
        const QString line = theOneLine(r);
        EXPECT_TRUE(line.contains(QString::fromLatin1(c.named))) << line.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("nonexistent"))) << "it connected";
    }
}

// The admission must exist exactly as typed and belong to the hospital number; a number
// that differs only in case or blanks is suggested. Nothing is built, and the line says why.
TEST_F(Program, AnAdmissionOfAnotherPatientOrNoneIsRefusedInOneLine) {
    struct Case {
        const char* hospitalNumber;
        const char* admission;
        const char* named;
    };
    const Case cases[] = {
        {"H000001", "A999999", "No admission A999999 in the billing database."},
        {"H000001", "a000001",
         "No admission \"a000001\" in the billing database; did you mean "
         "A000001?"},
        {"H000001", " A000001 ", "did you mean A000001?"},
        {"H000001", "A 000001", "did you mean A000001?"},
        {"h000001", "A000001",
         "Admission A000001 does not belong to hospital number "
         "\"h000001\"; did you mean H000001?"},
        {"H000001 ", "A000001", "did you mean H000001?"},
        {"H000002", "A000001", "Admission A000001 does not belong to hospital number H000002."},
    };
    const QString params = scratch->filePath(QStringLiteral("refused.json"));
    for (const Case& c : cases) {
        const QStringList request{QStringLiteral("--hospital-number"),
                                  QString::fromLatin1(c.hospitalNumber),
                                  QStringLiteral("--admission"), QString::fromLatin1(c.admission)};
        const ProgramRun statement =
            run(QStringList{QStringLiteral("statement")} + connection() + request +
                QStringList{QStringLiteral("--user"), QStringLiteral("CLERK9")});
        const ProgramRun consolidated =
            run(QStringList{QStringLiteral("consolidated")} + connection() + request +
                QStringList{QStringLiteral("--params"), params});
        for (const ProgramRun* r : {&statement, &consolidated}) {
            EXPECT_EQ(r->exitCode, 1) << c.hospitalNumber << " / " << c.admission;
            EXPECT_TRUE(r->out.isEmpty()) << r->out.toStdString();
            const QString line = theOneLine(*r);
            EXPECT_TRUE(line.contains(QString::fromLatin1(c.named))) << line.toStdString();
        }
        EXPECT_FALSE(QFile::exists(params));
    }
}

// A billing database without the owner procedure (one that holds the call contract alone)
// still gives both statements of another patient's number: the check could not run, and
// one line on standard error says so and what to add.
TEST_F(Program, WithoutTheOwnerProcedureTheStatementsAreBuiltWithAWarning) {
    QTemporaryDir copy;
    copyDatabaseWithout(database(), copy.path(), QStringLiteral("Billing"),
                        {QStringLiteral("sp_billing_admission_owner")});
    const QStringList request{
        QStringLiteral("--server"),          QStringLiteral("sqlite:") + copy.path(),
        QStringLiteral("--database"),        QStringLiteral("PatientData"),
        QStringLiteral("--hospital-number"), QStringLiteral("H000002"),
        QStringLiteral("--admission"),       QStringLiteral("A000001")};
    const QString params = copy.filePath(QStringLiteral("params.json"));
    const ProgramRun statement =
        run(QStringList{QStringLiteral("statement")} + request +
            QStringList{QStringLiteral("--user"), QStringLiteral("CLERK9")});
    const ProgramRun consolidated = run(QStringList{QStringLiteral("consolidated")} + request +
                                        QStringList{QStringLiteral("--params"), params});
    const QString warning = QStringLiteral(
        "Warning: The owner of admission A000001 could not be checked: the billing database has "
        "no Billing..sp_billing_admission_owner, so the statement is built unchecked; add the "
        "admission-owner check with the SQL in billingdb/SCHEMA.md, \"Extensions\"");
    for (const ProgramRun* r : {&statement, &consolidated}) {
        EXPECT_EQ(r->exitCode, 0) << r->err.toStdString();
        EXPECT_EQ(linesStartingWith(r->err, QStringLiteral("Warning")), QStringList{warning})
            << r->err.toStdString();
        EXPECT_TRUE(ownLines(r->err).isEmpty()) << r->err.toStdString();
    }
    EXPECT_TRUE(statement.out.contains(QStringLiteral("TOTAL DUE TO HOSPITAL")))
        << statement.out.toStdString();
    EXPECT_TRUE(QFile::exists(params));
}

// Every row of every table of the embedded database in a folder, to tell whether a run
// changed anything.
QString databaseContent(const QString& folder) {
    QString content;
    const QString connection = QStringLiteral("content-of-database");
    for (const char* file : {"PatientData", "Billing", "Station", "Build_file"}) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(QDir(folder).filePath(QLatin1String(file) + ".sqlite"));
            EXPECT_TRUE(db.open());
            QSqlQuery tables(db);
            EXPECT_TRUE(tables.exec(QStringLiteral(
                "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")));
            while (tables.next()) {
                const QString table = tables.value(0).toString();
                QSqlQuery rows(db);
                EXPECT_TRUE(
                    rows.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table)));
                content += QStringLiteral("%1.%2\n").arg(QLatin1String(file), table);
                while (rows.next()) {
                    for (int c = 0; c < rows.record().count(); ++c) {
                        content += rows.value(c).toString() + QLatin1Char('\t');
                    }
                    content += QLatin1Char('\n');
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    return content;
}

// Each feature of ours that needs an extension of the billing database, run on a copy of
// the reference database without one procedure of it: one line naming the procedure and
// where its SQL is, nothing produced, and no row of the database changed (the preliminary
// statement of an admitted patient would post room charges first).
TEST_F(Program, AFeatureWithoutItsExtensionIsOneLineAndChangesNothing) {
    struct Case {
        const char* procedure;
        const char* extension;
        QStringList arguments; // after the command and its connection
        bool archive;
    };
    const QString admitted[] = {QStringLiteral("--hospital-number"), QStringLiteral("H000002"),
                                QStringLiteral("--admission"), QStringLiteral("A000002")};
    const Case cases[] = {
        {"sp_Billing_Search_Admissions",
         "the admission search",
         {QStringLiteral("admissions")},
         false},
        {"sp_Billing_Search_Admissions",
         "the admission search",
         {QStringLiteral("batch"), QStringLiteral("--discharged"), QStringLiteral("2026-12-01.."),
          QStringLiteral("--out"), QStringLiteral("OUT"), QStringLiteral("--user"),
          QStringLiteral("CLERK1")},
         false},
        {"sp_billing_soa_trail_add",
         "the statement archive and its trail",
         {QStringLiteral("consolidated"), admitted[0], admitted[1], admitted[2], admitted[3],
          QStringLiteral("--params"), QStringLiteral("OUT/params.json")},
         true},
        {"sp_billing_soa_archive_add",
         "the statement archive and its trail",
         {QStringLiteral("statement"), admitted[0], admitted[1], admitted[2], admitted[3],
          QStringLiteral("--user"), QStringLiteral("CLERK1"), QStringLiteral("--text"),
          QStringLiteral("OUT/soa.txt")},
         true},
        {"sp_billing_soa_archive_search",
         "the statement archive and its trail",
         {QStringLiteral("history")},
         false},
        {"sp_billing_soa_archive_get",
         "the statement archive and its trail",
         {QStringLiteral("verify"), QStringLiteral("1")},
         false},
    };
    for (const Case& c : cases) {
        QTemporaryDir copy;
        const QString db = copy.filePath(QStringLiteral("db"));
        const QString out = copy.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(db));
        ASSERT_TRUE(QDir().mkpath(out));
        copyDatabaseWithout(database(), db, QStringLiteral("Billing"),
                            {QString::fromLatin1(c.procedure)});
        const QString before = databaseContent(db);
        QStringList arguments = c.arguments;
        arguments.replaceInStrings(QStringLiteral("OUT"), out);
        arguments.insert(1, QStringLiteral("--server"));
        arguments.insert(2, QStringLiteral("sqlite:") + db);
        arguments.insert(3, QStringLiteral("--database"));
        arguments.insert(4, QStringLiteral("PatientData"));
        const ProgramRun r =
            run(arguments, QString(), true,
                c.archive ? QStringList{QStringLiteral("TAVORIN_ARCHIVE=on")} : QStringList());
        const std::string what = arguments.join(u' ').toStdString();
        EXPECT_EQ(r.exitCode, 1) << what;
        EXPECT_TRUE(r.out.isEmpty()) << what << "\n" << r.out.toStdString();
        const QString line = theOneLine(r);
        EXPECT_TRUE(line.contains(QStringLiteral("The billing database has no Billing..%1, a "
                                                 "procedure of %2 (for ")
                                      .arg(QLatin1String(c.procedure), QLatin1String(c.extension))))
            << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral("add that extension with the SQL in "
                                                 "billingdb/SCHEMA.md, \"Extensions\"")))
            << line.toStdString();
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList()) << what;
        EXPECT_TRUE(databaseContent(db) == before) << what << ": the database changed";
    }
}

TEST_F(Program, SortingFourWithoutADepartmentWarnsOfTheEmptyListing) {
    const QString text = scratch->filePath(QStringLiteral("department.txt"));
    const ProgramRun r = run(QStringList{QStringLiteral("statement")} + connection() +
                             QStringList{QStringLiteral("--hospital-number"),
                                         QStringLiteral("H000001"), QStringLiteral("--admission"),
                                         QStringLiteral("A000001"), QStringLiteral("--user"),
                                         QStringLiteral("CLERK4"), QStringLiteral("--sorting"),
                                         QStringLiteral("4"), QStringLiteral("--text"), text});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString line = theOneLine(r);
    EXPECT_TRUE(line.contains(QStringLiteral("warning: --sorting 4"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("no --department")));
}

// A default database that is not there, or a file that is no database, is named with
// what is wrong with it, not taken for another file that is missing.
TEST_F(Program, AMissingOrDamagedDatabaseFileIsNamed) {
    const ProgramRun nope = run(
        QStringList{QStringLiteral("statement"), QStringLiteral("--server"),
                    QStringLiteral("sqlite:") + database(), QStringLiteral("--database"),
                    QStringLiteral("Nope"), QStringLiteral("--hospital-number"),
                    QStringLiteral("H000001"), QStringLiteral("--admission"),
                    QStringLiteral("A000001"), QStringLiteral("--user"), QStringLiteral("CLERK5")});
    EXPECT_EQ(nope.exitCode, 1);
    EXPECT_TRUE(theOneLine(nope).contains(QDir(database()).filePath("Nope.sqlite")))
        << nope.err.toStdString();

    QTemporaryDir copy;
    for (const char* name : {"PatientData", "Billing", "Station", "Build_file"}) {
        ASSERT_TRUE(QFile::copy(QDir(database()).filePath(QLatin1String(name) + ".sqlite"),
                                copy.filePath(QLatin1String(name) + ".sqlite")));
    }
    const QString damaged = copy.filePath(QStringLiteral("PatientData.sqlite"));
    QFile::remove(damaged);
    QFile text(damaged);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("HospNum,LastName\nH000001,DELA CRUZ\n");
    text.close();
    const ProgramRun r = run(
        QStringList{QStringLiteral("statement"), QStringLiteral("--server"),
                    QStringLiteral("sqlite:") + copy.path(), QStringLiteral("--database"),
                    QStringLiteral("PatientData"), QStringLiteral("--hospital-number"),
                    QStringLiteral("H000001"), QStringLiteral("--admission"),
                    QStringLiteral("A000001"), QStringLiteral("--user"), QStringLiteral("CLERK5")});
    EXPECT_EQ(r.exitCode, 1);
    const QString line = theOneLine(r);
    EXPECT_TRUE(line.contains(damaged + QStringLiteral(" is no SQLite database file")))
        << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("Billing.sqlite")));
}

TEST_F(Program, MasterPrintsThe35PropertiesInOrderAsJson) {
    const ProgramRun m = run(QStringList{QStringLiteral("master")} + connection() +
                             QStringList{QStringLiteral("--hospital-number"),
                                         QStringLiteral(" h000001"), QStringLiteral("--json")});
    ASSERT_EQ(m.exitCode, 0) << m.err.toStdString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(m.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << m.out.toStdString();
    const QJsonObject o = doc.object();
    EXPECT_EQ(o.size(), 35);
    EXPECT_EQ(o.value(QStringLiteral("HospitalNumber")).toString(), QStringLiteral("H000001"));
    EXPECT_TRUE(o.value(QStringLiteral("SeniorCitizen")).isBool());
    EXPECT_EQ(o.value(QStringLiteral("SpouseName")), o.value(QStringLiteral("Spouse")));
    EXPECT_FALSE(o.value(QStringLiteral("LastName")).toString().isEmpty());
    // The published order, not the alphabet.
    const qsizetype first = m.out.indexOf(QStringLiteral("\"PatientStatus\""));
    const qsizetype last = m.out.indexOf(QStringLiteral("\"HospitalNumber\""));
    EXPECT_LT(first, last);
    EXPECT_LT(m.out.indexOf(QStringLiteral("\"SeniorCitizen\"")),
              m.out.indexOf(QStringLiteral("\"Spouse\"")));
}

// The listing a clerk reads: every property once, by name, in the component's published
// order, the Boolean one as True or False.
TEST_F(Program, MasterListsEveryPropertyInThePublishedOrder) {
    const ProgramRun m =
        run(QStringList{QStringLiteral("master")} + connection() +
            QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001")});
    ASSERT_EQ(m.exitCode, 0) << m.err.toStdString();
    QStringList published;
    for (const char* name : masterPropertyOrder) {
        published << QString::fromLatin1(name);
    }
    QStringList names;
    for (const QString& line : m.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        names << line.section(QLatin1Char(':'), 0, 0).trimmed();
        EXPECT_EQ(line.indexOf(QLatin1Char(':')), 16)
            << "names padded to 16: " << line.toStdString();
    }
    EXPECT_EQ(names, published);
    EXPECT_TRUE(
        m.out.contains(QRegularExpression(QStringLiteral("\nSeniorCitizen +: (True|False)\n"))))
        << m.out.toStdString();
    EXPECT_TRUE(m.out.contains(QStringLiteral("\nHospitalNumber  : H000001\n")))
        << m.out.toStdString();
}

TEST_F(Program, MasterReadsThePasswordFromAFileAndReportsAMissingRecord) {
    QFile file(scratch->filePath(QStringLiteral("password")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\n");
    file.close();
    // A password file others can read is refused, with the command that fixes it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    const ProgramRun open =
        run(QStringList{QStringLiteral("master")} + connection() +
                QStringList{QStringLiteral("--password-file"), file.fileName(),
                            QStringLiteral("--hospital-number"), QStringLiteral("H000002")},
            QString(), false);
    EXPECT_EQ(open.exitCode, 1);
    EXPECT_EQ(ownLines(open.err),
              QStringList{QStringLiteral("tavorin master: the password file %1 can be read by "
                                         "others (mode 0644); make it private with: chmod 600 %1")
                              .arg(file.fileName())});
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QStringList base = QStringList{QStringLiteral("master")} + connection() +
                             QStringList{QStringLiteral("--password-file"), file.fileName()};
    const ProgramRun basic =
        run(base + QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000002"),
                               QStringLiteral("--basic")},
            QString(), false);
    ASSERT_EQ(basic.exitCode, 0) << basic.err.toStdString();
    EXPECT_TRUE(basic.out.contains(QStringLiteral("HospitalNumber  : H000002\n")))
        << basic.out.toStdString();
    EXPECT_TRUE(basic.out.contains(QStringLiteral("Occupation      : \n")))
        << "a basic read leaves the rest empty";

    const ProgramRun missing =
        run(base + QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H999")},
            QString(), false);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(
        ownLines(missing.err),
        QStringList{QStringLiteral("tavorin master: No master record for hospital number H999.")});

    // An ODBC server with no password anywhere and no terminal to ask on (a PostgreSQL
    // server leaves it to libpq's PGPASSWORD and ~/.pgpass).
    const ProgramRun none =
        run(QStringList{QStringLiteral("master"), QStringLiteral("--server"),
                        QStringLiteral("127.0.0.1,9"), QStringLiteral("--database"),
                        QStringLiteral("PatientData"), QStringLiteral("--hospital-number"),
                        QStringLiteral("H1")},
            QString(), false);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(QStringLiteral("no password"))) << none.err.toStdString();

    // The embedded databases are files of this machine: they need no password at all.
    const ProgramRun embedded =
        run(QStringList{QStringLiteral("master")} + connection() +
                QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000002"),
                            QStringLiteral("--basic")},
            QString(), false);
    EXPECT_EQ(embedded.exitCode, 0) << embedded.err.toStdString();
    EXPECT_TRUE(embedded.out.contains(QStringLiteral("HospitalNumber  : H000002\n")));
}

// A password file that is not a plain file (a FIFO nobody writes to would hold the run
// for ever) is refused before anything is read from it, as is the database's own
// init-db --password-file.
TEST_F(Program, APasswordFileThatIsNotAPlainFileIsRefusedWithoutWaiting) {
    const QString fifo = scratch->filePath(QStringLiteral("password-fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = scratch->filePath(QStringLiteral("password-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        QString file;
        const char* kind;
    } cases[] = {
        {fifo, "a FIFO"},
        {folder, "a folder"},
        {QStringLiteral("/dev/zero"), "a device"},
    };
    const QStringList master = QStringList{QStringLiteral("master")} + connection() +
                               QStringList{QStringLiteral("--hospital-number"),
                                           QStringLiteral("H000002"), QStringLiteral("--basic")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString refused = QStringLiteral("the password file %1 is %2; give a plain file "
                                               "that holds the password on its first line")
                                    .arg(c.file, QLatin1String(c.kind));
        const ProgramRun r =
            run(master + QStringList{QStringLiteral("--password-file"), c.file}, QString(), false);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(ownLines(r.err), QStringList{QStringLiteral("tavorin master: ") + refused});
        const ProgramRun load =
            run({QStringLiteral("init-db"), QStringLiteral("--postgresql"),
                 QStringLiteral("postgresql://nobody@127.0.0.1:9"), QStringLiteral("--database"),
                 QStringLiteral("billing"), QStringLiteral("--password-file"), c.file},
                QString(), false);
        EXPECT_EQ(load.exitCode, 1);
        EXPECT_EQ(ownLines(load.err), QStringList{QStringLiteral("tavorin init-db: ") + refused});
    }
}

// Stored names with control characters are shown escaped in the listings, so a row stays
// one line and the terminal is not driven by them; JSON keeps them exactly.
TEST_F(Program, ListingsShowControlCharactersOfStoredNamesEscaped) {
    QTemporaryDir copy;
    for (const char* name : {"PatientData", "Billing", "Station", "Build_file"}) {
        ASSERT_TRUE(QFile::copy(QDir(database()).filePath(QLatin1String(name) + ".sqlite"),
                                copy.filePath(QLatin1String(name) + ".sqlite")));
    }
    const QString stored = QStringLiteral("DELA\tCRUZ,\nJUAN \x1b[2JRED\x7f\r");
    const QString shown = QStringLiteral("DELA\\tCRUZ,\\nJUAN \\x1b[2JRED\\x7f\\r");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", QStringLiteral("names"));
        db.setDatabaseName(copy.filePath(QStringLiteral("Billing.sqlite")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char* table : {"tbPatient SET PatientName", "tbMaster SET LastName"}) {
            q.prepare(QStringLiteral("UPDATE %1 = ? WHERE HospNum = 'H000001'")
                          .arg(QLatin1String(table)));
            q.addBindValue(stored);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            ASSERT_GT(q.numRowsAffected(), 0) << table;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("names"));
    const QStringList admissions{QStringLiteral("admissions"),
                                 QStringLiteral("--server"),
                                 QStringLiteral("sqlite:") + copy.path(),
                                 QStringLiteral("--database"),
                                 QStringLiteral("PatientData"),
                                 QStringLiteral("--hospital-number"),
                                 QStringLiteral("H000001")};
    const ProgramRun json = run(admissions + QStringList{QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_FALSE(rows.isEmpty()) << json.out.toStdString();
    for (const auto& row : rows) {
        EXPECT_EQ(row.toObject().value(QStringLiteral("patient")).toString(), stored);
    }
    const ProgramRun table = run(admissions);
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    const QStringList lines = table.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The headings, a line for each admission, the count.
    ASSERT_EQ(lines.size(), rows.size() + 2) << table.out.toStdString();
    for (qsizetype i = 1; i <= rows.size(); ++i) {
        EXPECT_TRUE(lines[i].contains(shown)) << lines[i].toStdString();
    }
    for (const QChar c : table.out) {
        EXPECT_TRUE(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7f))
            << "a control character " << int(c.unicode()) << " reached the listing";
    }

    // The master record's listing likewise, one line a property.
    const QStringList masterRecord{QStringLiteral("master"),
                                   QStringLiteral("--server"),
                                   QStringLiteral("sqlite:") + copy.path(),
                                   QStringLiteral("--database"),
                                   QStringLiteral("PatientData"),
                                   QStringLiteral("--hospital-number"),
                                   QStringLiteral("H000001")};
    const ProgramRun listed = run(masterRecord);
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("\nLastName        : ") + shown + u'\n'))
        << listed.out.toStdString();
    const ProgramRun masterJson = run(masterRecord + QStringList{QStringLiteral("--json")});
    ASSERT_EQ(masterJson.exitCode, 0) << masterJson.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(masterJson.out.toUtf8())
                  .object()
                  .value(QStringLiteral("LastName"))
                  .toString(),
              stored);
}

TEST_F(Program, AnUnreachableServerIsAOneLineFailure) {
    const ProgramRun r =
        run({QStringLiteral("master"), QStringLiteral("--server"),
             QStringLiteral("sqlite:") + scratch->filePath(QStringLiteral("nowhere")),
             QStringLiteral("--database"), QStringLiteral("PatientData"),
             QStringLiteral("--hospital-number"), QStringLiteral("H000001")},
            QStringLiteral("pa;ss"));
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = ownLines(r.err);
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines.front().startsWith(
        QStringLiteral("tavorin master: Connection to server was not established.")));
    // Said once, by the program: the component writes nothing of its own.
    EXPECT_EQ(r.err.count(QStringLiteral("was not established")), 1) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("pa;ss"))) << "the password is never shown";
}

TEST_F(Program, RegisterAndUnregisterEditTheRegistry) {
    ASSERT_EQ(run({QStringLiteral("register")}).exitCode, 0);
    QFile file(registry());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString ini = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(ini.contains(QStringLiteral("[prjTavorin.clsSOA]")));
    EXPECT_TRUE(ini.contains(QStringLiteral("prjTavorinnew.so")));
    ASSERT_EQ(run({QStringLiteral("unregister")}).exitCode, 0);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("prjTavorin.")));
}

TEST_F(Program, ConsolidatedWritesBothParameterArrays) {
    const QString params = scratch->filePath(QStringLiteral("params.json"));
    const QString pdf = scratch->filePath(QStringLiteral("consolidated.pdf"));
    const ProgramRun r =
        run(QStringList{QStringLiteral("consolidated")} + connection() +
            QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                        QStringLiteral("--admission"), QStringLiteral("A000001"),
                        QStringLiteral("--user-name"), QStringLiteral("Ana Reyes"),
                        QStringLiteral("--params"), params, QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The component's application on its own thread is no news to the clerk.
    EXPECT_FALSE(r.err.contains(QStringLiteral("WARNING"))) << r.err.toStdString();
    QFile file(params);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray main = o.value(QStringLiteral("main")).toArray();
    const QJsonArray sub = o.value(QStringLiteral("subreport")).toArray();
    ASSERT_EQ(main.size(), 89);
    ASSERT_EQ(sub.size(), 11);
    EXPECT_EQ(main[2].toString(), QStringLiteral("H000001 / A000001"));
    EXPECT_EQ(main[58].toString(), QStringLiteral("Ana Reyes"))
        << "the user name as the front-end set it";
    EXPECT_TRUE(main[13].isDouble());
    EXPECT_TRUE(sub[7].isDouble());
    EXPECT_EQ(sub[9].toString(), QStringLiteral("A000001"));
    EXPECT_TRUE(QFile::exists(pdf));
}

// A visit registered today has no charge yet.
void registerVisitWithoutCharges(const QString& databaseDir, const QString& admission) {
    const QString name = QStringLiteral("program-test-visit");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(databaseDir).filePath(QStringLiteral("Billing.sqlite")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(QStringLiteral(
            "INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, Address, AdmDate, "
            "AdmTime, PatientType, HospPlan) VALUES (?, 'H000001', 2, 'SANTOS, ANA', 'Manila', "
            "'2026-12-22', '09:00:00', 'P', 'S')")));
        q.addBindValue(admission);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

TEST_F(Program, ConsolidatedWithoutTransactionsShowsNothing) {
    registerVisitWithoutCharges(database(), QStringLiteral("99999B"));
    const QString params = scratch->filePath(QStringLiteral("empty-visit.json"));
    const ProgramRun r =
        run(QStringList{QStringLiteral("consolidated")} + connection() +
            QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                        QStringLiteral("--admission"), QStringLiteral("99999B"),
                        QStringLiteral("--params"), params});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("No transactions for admission 99999B; nothing to show.\n"));
    EXPECT_FALSE(QFile::exists(params));
}

TEST_F(Program, StatementGoesToStandardOutputWhenNoFileIsNamed) {
    const ProgramRun r =
        run(QStringList{QStringLiteral("statement")} + connection() +
                QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                            QStringLiteral("--admission"), QStringLiteral("A000001"),
                            QStringLiteral("--user"), QStringLiteral("CLERK1"),
                            QStringLiteral("--sorting"), QStringLiteral("1"),
                            QStringLiteral("--hospital-company"),
                            QStringLiteral("SAN LORENZO MEDICAL CENTER")},
            QString(), true, {QStringLiteral("TAVORIN_VATNO=123-456-789-000")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("SAN LORENZO MEDICAL CENTER")))
        << r.out.left(400).toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("TOTAL DUE TO HOSPITAL")));
    // The VAT registration setting reaches the summary header.
    EXPECT_TRUE(r.out.contains(QStringLiteral("VAT NO. 123-456-789-000")));
}

// The hospital's header texts set once for the machine reach every statement; an option
// overrides them, and a misspelt key stops the run with the file and the line.
TEST_F(Program, HeaderTextsComeFromTheMachinesSettingsAndOptionsOverrideThem) {
    const QString dir = scratch->filePath(QStringLiteral("etc-xdg"));
    QDir().mkpath(dir + QStringLiteral("/tavorin"));
    const QString conf = dir + QStringLiteral("/tavorin/tavorin.conf");
    const auto writeConf = [&](const QByteArray& text) {
        QFile file(conf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    const QStringList statement = QStringList{QStringLiteral("statement")} + connection() +
                                  QStringList{QStringLiteral("--hospital-number"),
                                              QStringLiteral("H000001"),
                                              QStringLiteral("--admission"),
                                              QStringLiteral("A000001"),
                                              QStringLiteral("--user"),
                                              QStringLiteral("CLERK1")};
    const QStringList machine{QStringLiteral("XDG_CONFIG_DIRS=") + dir};
    writeConf("HospitalCompany=OUR LADY OF THE PILLAR HOSPITAL\nHospitalTin=999-888-777-000\n");
    const ProgramRun fromSettings = run(statement, QString(), true, machine);
    ASSERT_EQ(fromSettings.exitCode, 0) << fromSettings.err.toStdString();
    EXPECT_TRUE(fromSettings.out.contains(QStringLiteral("OUR LADY OF THE PILLAR HOSPITAL")))
        << fromSettings.out.left(600).toStdString();
    EXPECT_TRUE(fromSettings.out.contains(QStringLiteral("999-888-777-000")));

    const ProgramRun overridden =
        run(statement + QStringList{QStringLiteral("--hospital-company"), QStringLiteral("ANNEX")},
            QString(), true, machine);
    ASSERT_EQ(overridden.exitCode, 0) << overridden.err.toStdString();
    EXPECT_TRUE(overridden.out.contains(QStringLiteral("ANNEX")));
    EXPECT_FALSE(overridden.out.contains(QStringLiteral("OUR LADY OF THE PILLAR HOSPITAL")));
    EXPECT_TRUE(overridden.out.contains(QStringLiteral("999-888-777-000")));

    writeConf("HospitalCompany=OUR LADY\nClok=2026-01-01T00:00:00\n");
    const ProgramRun misspelt = run(statement, QString(), true, machine);
    EXPECT_EQ(misspelt.exitCode, 1);
    const QStringList lines = ownLines(misspelt.err);
    ASSERT_EQ(lines.size(), 1) << misspelt.err.toStdString();
    EXPECT_TRUE(lines.front().contains(conf + QStringLiteral(" line 2: unknown setting \"Clok\"")))
        << lines.front().toStdString();
}

// An output file appears whole or not at all, and a path that cannot be written fails the
// run before any work is done.
TEST_F(Program, OutputPathsAreCheckedFirstAndFilesAppearOnlyWhole) {
    const QString missing = scratch->filePath(QStringLiteral("no-such-folder"));
    const QString good = scratch->filePath(QStringLiteral("whole.pdf"));
    const QStringList request{QStringLiteral("--hospital-number"),
                              QStringLiteral("H000001"),
                              QStringLiteral("--admission"),
                              QStringLiteral("A000001"),
                              QStringLiteral("--user"),
                              QStringLiteral("CLERK1")};
    struct Case {
        QStringList arguments;
        const char* named;
    };
    const Case cases[] = {
        {QStringList{QStringLiteral("statement")} + connection() + request +
             QStringList{QStringLiteral("--pdf"), good, QStringLiteral("--text"),
                         missing + QStringLiteral("/lines.txt")},
         "does not exist"},
        {QStringList{QStringLiteral("statement")} + connection() + request +
             QStringList{QStringLiteral("--pdf"), good, QStringLiteral("--text"), scratch->path()},
         "it is a folder"},
        {QStringList{QStringLiteral("consolidated")} + connection() +
             QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                         QStringLiteral("--admission"), QStringLiteral("A000001"),
                         QStringLiteral("--pdf"), good, QStringLiteral("--params"),
                         missing + QStringLiteral("/arrays.json")},
         "does not exist"},
        {QStringList{QStringLiteral("statement")} + connection() + request +
             QStringList{QStringLiteral("--pdf"), QString()},
         "--pdf needs a file name"},
        {QStringList{QStringLiteral("statement")} + connection() + request +
             QStringList{QStringLiteral("--pdf"), good, QStringLiteral("--text"), good},
         "--pdf and --text name the same file"},
        {QStringList{QStringLiteral("consolidated")} + connection() +
             QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                         QStringLiteral("--admission"), QStringLiteral("A000001"),
                         QStringLiteral("--pdf"), good, QStringLiteral("--params"), good},
         "--pdf and --params name the same file"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.arguments.join(QLatin1Char(' ')).toStdString();
        const QStringList lines = ownLines(r.err);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines.front().contains(QString::fromLatin1(c.named)))
            << lines.front().toStdString();
        EXPECT_FALSE(QFile::exists(good)) << "a failed run wrote " << good.toStdString();
    }

    // A run that fails after the build has begun leaves the earlier file as it was.
    QFile earlier(good);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier statement");
    earlier.close();
    const ProgramRun failed =
        run(QStringList{QStringLiteral("statement")} + connection() + request +
            QStringList{QStringLiteral("--sorting"), QStringLiteral("9"), QStringLiteral("--pdf"),
                        good});
    EXPECT_EQ(failed.exitCode, 1);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier statement"));
    earlier.close();

    // A good run replaces it, says where it is, and leaves no scratch folder behind.
    const ProgramRun done = run(QStringList{QStringLiteral("statement")} + connection() + request +
                                QStringList{QStringLiteral("--pdf"), good});
    ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
    EXPECT_EQ(done.out, QStringLiteral("Wrote %1\n").arg(good));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_TRUE(earlier.readAll().startsWith("%PDF"));
    EXPECT_TRUE(QDir(scratch->path())
                    .entryList({QStringLiteral(".tavorin-*")}, QDir::Dirs | QDir::Hidden)
                    .isEmpty());
    QFile::remove(good);
}

// A driver's message over several lines still ends the run with one line.
TEST_F(Program, ADriverMessageOverSeveralLinesStaysOneLine) {
    const ProgramRun r =
        run({QStringLiteral("master"), QStringLiteral("--server"),
             QStringLiteral("postgresql://127.0.0.1:1"), QStringLiteral("--database"),
             QStringLiteral("billing"), QStringLiteral("--hospital-number"), QStringLiteral("H1")});
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = ownLines(r.err);
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("127.0.0.1:1")))
        << lines.front().toStdString();
    for (const QString& line : r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        EXPECT_FALSE(line.front().isSpace()) << "a continued line: " << line.toStdString();
    }
}

// Windows that nobody can see would keep the run waiting for ever, and a display that
// cannot be opened would end it with Qt's abort: each is one line naming the display.
TEST_F(Program, RealWindowsWithoutADisplayAreRefused) {
    const QString absent = QString::fromStdString(tavorin::testing::absentXDisplay());
    const struct {
        QStringList environment;
        QStringList lineHas;
    } screens[] = {
        {{QStringLiteral("QT_QPA_PLATFORM="), QStringLiteral("DISPLAY="),
          QStringLiteral("WAYLAND_DISPLAY=")},
         {QStringLiteral("--gui needs a display")}},
        {{QStringLiteral("QT_QPA_PLATFORM="), QStringLiteral("DISPLAY=") + absent,
          QStringLiteral("WAYLAND_DISPLAY=")},
         {QStringLiteral("failed with error 68: "),
          QStringLiteral("cannot be shown: the X display \"%1\" (DISPLAY) cannot be opened: no "
                         "X server answers there")
              .arg(absent)}},
    };
    const QStringList commands[] = {
        QStringList{QStringLiteral("statement")} + connection() +
            QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                        QStringLiteral("--admission"), QStringLiteral("A000001"),
                        QStringLiteral("--user"), QStringLiteral("CLERK1"),
                        QStringLiteral("--gui")},
        QStringList{QStringLiteral("consolidated")} + connection() +
            QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                        QStringLiteral("--admission"), QStringLiteral("A000001"),
                        QStringLiteral("--gui")},
    };
    for (const auto& screen : screens) {
        for (const QStringList& arguments : commands) {
            const ProgramRun r = run(arguments, QString(), true, screen.environment);
            EXPECT_EQ(r.exitCode, 1) << arguments.front().toStdString();
            const QStringList lines = ownLines(r.err);
            ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
            for (const QString& part : screen.lineHas) {
                EXPECT_TRUE(lines.front().contains(part)) << lines.front().toStdString();
            }
        }
    }
}

TEST_F(Program, AStatementWithoutASortingTypeIsSortedByDate) {
    const ProgramRun r =
        run(QStringList{QStringLiteral("statement")} + connection() +
            QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                        QStringLiteral("--admission"), QStringLiteral("A000001"),
                        QStringLiteral("--user"), QStringLiteral("CLERK1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("TOTAL DUE TO HOSPITAL")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("GROSS"))) << "the summary follows the listing";
}

// The demo says what it did, shows the first page and says where the files are, on a new
// folder and again on the same one.
TEST_F(Program, DemoSaysWhatItDidAndShowsTheFirstPage) {
    const QString dir = scratch->filePath(QStringLiteral("demo"));
    for (const char* said : {"Made the demo database in ", "Using the demo database already in "}) {
        const ProgramRun r = run({QStringLiteral("demo"), dir});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QString::fromLatin1(said) + dir)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("PAGE NO:  1")));
        EXPECT_FALSE(r.out.contains(QStringLiteral("PAGE NO:  2"))) << "only the first page";
        for (const char* file :
             {"statement.pdf", "statement.txt", "consolidated.pdf", "consolidated.json"}) {
            const QString path = dir + QLatin1Char('/') + QString::fromLatin1(file);
            EXPECT_TRUE(r.out.contains(path)) << file;
            EXPECT_TRUE(QFile::exists(path)) << file;
        }
        EXPECT_LT(r.out.indexOf(QStringLiteral("PAGE NO:  1")),
                  r.out.indexOf(dir + QStringLiteral("/statement.pdf")))
            << "the page, then where the files are";
    }
}

// The program's lines about the jobs the printer took: "Printed "NAME" on QUEUE as job ID."
QStringList printedLines(const QString& err) {
    return linesStartingWith(err, QStringLiteral("Printed "));
}

// A full statement sent to the printer comes as two reports, the listing and then the
// summary, two jobs named apart; each report goes to its own file, the second with "-2"
// before the extension.
TEST_F(Program, ASecondReportOfOneRequestGoesToTheNumberedFile) {
    PrivateCups cups(qEnvironmentVariable("TAVORIN_SOURCE_DIR"));
    if (!cups.skipReason.isEmpty()) {
        GTEST_SKIP() << cups.skipReason.toStdString();
    }
    const QString pdf = scratch->filePath(QStringLiteral("printed.pdf"));
    const QString text = scratch->filePath(QStringLiteral("printed.txt"));
    const ProgramRun r =
        run(QStringList{QStringLiteral("statement")} + connection() +
                QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                            QStringLiteral("--admission"), QStringLiteral("A000001"),
                            QStringLiteral("--user"), QStringLiteral("CLERK1"),
                            QStringLiteral("--print"), QStringLiteral("--pdf"), pdf,
                            QStringLiteral("--text"), text},
            QString(), true, {QStringLiteral("CUPS_SERVER=") + cups.server});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString second = scratch->filePath(QStringLiteral("printed-2.txt"));
    EXPECT_EQ(r.out,
              QStringLiteral("Wrote %1\nWrote %2\nWrote %3\nWrote %4\n")
                  .arg(pdf, scratch->filePath(QStringLiteral("printed-2.pdf")), text, second));
    const QStringList printed = printedLines(r.err);
    ASSERT_EQ(printed.size(), 2) << r.err.toStdString();
    const QRegularExpression job(
        QStringLiteral("^Printed \"SOA A000001 [A-Z].* (detailed|summary)\" on tavorin-test as job "
                       "tavorin-test-[0-9]+\\.$"));
    EXPECT_TRUE(job.match(printed[0]).hasMatch()) << printed[0].toStdString();
    EXPECT_TRUE(printed[0].contains(QStringLiteral(" detailed\"")));
    EXPECT_TRUE(job.match(printed[1]).hasMatch()) << printed[1].toStdString();
    EXPECT_TRUE(printed[1].contains(QStringLiteral(" summary\"")));
    EXPECT_TRUE(cups.first.jobAfter(1).startsWith("%PDF"));
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Title")), printed[0].section(QLatin1Char('"'), 1, 1));

    QFile listing(text);
    QFile summary(second);
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    ASSERT_TRUE(summary.open(QIODevice::ReadOnly));
    const QByteArray first = listing.readAll();
    const QByteArray rest = summary.readAll();
    EXPECT_TRUE(first.contains("TOTAL DUE TO HOSPITAL"));
    EXPECT_FALSE(first.contains("S U M M A R Y"));
    EXPECT_TRUE(rest.contains("S U M M A R Y"));
    EXPECT_FALSE(rest.contains("TOTAL DUE TO HOSPITAL")) << "the printed listing was cleared";
}

// --printer names the queue; in text mode it gets the stored lines as the text export
// holds them, with the printer's line ends and condensed print around the job.
TEST_F(Program, TextModeSendsTheStoredLinesToTheNamedPrinter) {
    PrivateCups cups(qEnvironmentVariable("TAVORIN_SOURCE_DIR"));
    if (!cups.skipReason.isEmpty()) {
        GTEST_SKIP() << cups.skipReason.toStdString();
    }
    const QString text = scratch->filePath(QStringLiteral("summary-printed.txt"));
    const ProgramRun r =
        run(QStringList{QStringLiteral("statement")} + connection() +
                QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                            QStringLiteral("--admission"), QStringLiteral("A000001"),
                            QStringLiteral("--user"), QStringLiteral("CLERK1"),
                            QStringLiteral("--summary-only"), QStringLiteral("--print"),
                            QStringLiteral("--printer"), QStringLiteral("tavorin-second"),
                            QStringLiteral("--print-mode"), QStringLiteral("text"),
                            QStringLiteral("--text"), text},
            QString(), true,
            {QStringLiteral("CUPS_SERVER=") + cups.server,
             QStringLiteral("TAVORIN_TEXTCONDENSED=escp")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList printed = printedLines(r.err);
    ASSERT_EQ(printed.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(printed[0].endsWith(QStringLiteral(" summary\" on tavorin-second as job "
                                                   "tavorin-second-1.")))
        << printed[0].toStdString();
    QFile exported(text);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    QByteArray expected = exported.readAll();
    ASSERT_TRUE(expected.endsWith("\n\f"));
    expected.replace("\n", "\r\n");
    EXPECT_EQ(cups.second.jobAfter(0), "\x0f" + expected + "\x12");
    EXPECT_EQ(cups.first.finished(), 0) << "the default printer got a job too";
}

// The preliminary statement goes to the named printer too, named after its admission.
TEST_F(Program, TheConsolidatedStatementPrintsOnTheNamedPrinter) {
    PrivateCups cups(qEnvironmentVariable("TAVORIN_SOURCE_DIR"));
    if (!cups.skipReason.isEmpty()) {
        GTEST_SKIP() << cups.skipReason.toStdString();
    }
    const ProgramRun r =
        run(QStringList{QStringLiteral("consolidated")} + connection() +
                QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                            QStringLiteral("--admission"), QStringLiteral("A000001"),
                            QStringLiteral("--print"), QStringLiteral("--printer"),
                            QStringLiteral("tavorin-second")},
            QString(), true, {QStringLiteral("CUPS_SERVER=") + cups.server});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList printed = printedLines(r.err);
    ASSERT_EQ(printed.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(printed[0].startsWith(QStringLiteral("Printed \"Preliminary SOA A000001 ")))
        << printed[0].toStdString();
    EXPECT_TRUE(
        printed[0].endsWith(QStringLiteral("\" on tavorin-second as job tavorin-second-1.")))
        << printed[0].toStdString();
    EXPECT_TRUE(cups.second.jobAfter(0).startsWith("%PDF"));
    EXPECT_EQ(cups.first.finished(), 0) << "the default printer got a job too";
}

TEST_F(Program, AnOptionThatNamesNoPrinterOrModeIsRefused) {
    for (const QStringList& wrong :
         {QStringList{QStringLiteral("--printer"), QString()},
          QStringList{QStringLiteral("--print-mode"), QStringLiteral("postscript")}}) {
        const ProgramRun r =
            run(QStringList{QStringLiteral("statement")} + connection() +
                QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                            QStringLiteral("--admission"), QStringLiteral("A000001"),
                            QStringLiteral("--user"), QStringLiteral("CLERK1"),
                            QStringLiteral("--print")} +
                wrong);
        EXPECT_EQ(r.exitCode, 1);
        const QStringList lines = ownLines(r.err);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines.front().contains(wrong.front())) << lines.front().toStdString();
    }
}

TEST_F(Program, ASortingTypeOutsideSixteenBitsOverflows) {
    const ProgramRun bad =
        run(QStringList{QStringLiteral("statement")} + connection() +
            QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                        QStringLiteral("--admission"), QStringLiteral("A000001"),
                        QStringLiteral("--user"), QStringLiteral("CLERK1"),
                        QStringLiteral("--sorting"), QStringLiteral("70000")});
    EXPECT_EQ(bad.exitCode, 1);
    const QStringList lines = ownLines(bad.err);
    ASSERT_EQ(lines.size(), 1) << bad.err.toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("error 6"))) << lines.front().toStdString();
}

TEST_F(Program, RegisterSystemServesEveryAccountOfTheMachine) {
    const QString machine = scratch->filePath(QStringLiteral("machine-data"));
    const auto account = [&](const char* name) {
        return QStringList{
            QStringLiteral("TAVORIN_REGISTRY="),
            QStringLiteral("XDG_DATA_DIRS=") + machine + QStringLiteral(":/usr/share"),
            QStringLiteral("XDG_DATA_HOME=") + scratch->filePath(QLatin1String(name))};
    };
    const ProgramRun registered = run({QStringLiteral("register"), QStringLiteral("--system")},
                                      QString(), true, account("admin"));
    ASSERT_EQ(registered.exitCode, 0) << registered.err.toStdString();
    EXPECT_TRUE(registered.out.contains(QStringLiteral("for every account of this machine")));
    EXPECT_TRUE(QFile::exists(machine + QStringLiteral("/prjTavorin/registry.ini")));
    EXPECT_FALSE(QFile::exists(scratch->filePath(QStringLiteral("admin/prjTavorin"))));

    // A clerk's account that never registered anything uses the machine's registration.
    const ProgramRun clerk =
        run(QStringList{QStringLiteral("master")} + connection() +
                QStringList{QStringLiteral("--hospital-number"), QStringLiteral("H000002"),
                            QStringLiteral("--basic")},
            QString(), true, account("clerk"));
    EXPECT_EQ(clerk.exitCode, 0) << clerk.err.toStdString();
    EXPECT_FALSE(QFile::exists(scratch->filePath(QStringLiteral("clerk/prjTavorin"))))
        << "the clerk's account needed no registration of its own";

    const ProgramRun removed = run({QStringLiteral("unregister"), QStringLiteral("--system")},
                                   QString(), true, account("admin"));
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    QFile file(machine + QStringLiteral("/prjTavorin/registry.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("prjTavorin.clsSOA"));
}

TEST_F(Program, VersionIsTheProgramsAndTheHostLibrarys) {
    const ProgramRun r = run({QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tavorin (\\d+\\.\\d+\\.\\d+) \\(host library "
                                                  "\\1\\)\n$"))
                    .match(r.out)
                    .hasMatch())
        << r.out.toStdString();
}

// An administrator loads the reference database into a PostgreSQL server, then connects.
TEST_F(Program, InitDbLoadsAServerAndSaysWhatItMade) {
    const auto server = tavorin::testing::TestServer::fromEnvironment();
    if (!server) {
        GTEST_SKIP() << "no PostgreSQL server configured";
    }
    const QString host = server->host;
    const QString port = QString::number(server->port);
    const QString user = server->user;
    const QString password = server->password;
    const QString name =
        QStringLiteral("tavorin_initdb_%1").arg(QCoreApplication::applicationPid());
    const QString url = server->urlWithUser();
    const QStringList load{QStringLiteral("init-db"), QStringLiteral("--postgresql"), url,
                           QStringLiteral("--database"), name};

    const ProgramRun missing = run(load, password);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(
        missing.err.contains(QStringLiteral("has no database \"%1\" (add --create").arg(name)))
        << missing.err.toStdString();

    const ProgramRun made =
        run(load + QStringList{QStringLiteral("--create"), QStringLiteral("--patients"),
                               QStringLiteral("3")},
            password);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.startsWith(
        QStringLiteral("Loaded the reference billing database into %1@%2:%3/%4 (the database was "
                       "created):\n")
            .arg(user, host, port, name)))
        << made.out.toStdString();
    for (const char* schema : {"billing", "station", "build_file", "public"}) {
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("\n  schema %1 +\\d+ tables, +\\d+ procedures\n")
                                   .arg(QLatin1String(schema)))
                .match(made.out)
                .hasMatch())
            << schema << ": " << made.out.toStdString();
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("schema billing +[1-9]\\d* tables, +[1-9]\\d* "))
                    .match(made.out)
                    .hasMatch())
        << made.out.toStdString();
    EXPECT_TRUE(made.out.contains(QStringLiteral("a generated hospital of 3 patients")));

    // What it made is a database the component reads, with libpq's own password source.
    QTemporaryDir home;
    QFile pgpass(home.filePath(QStringLiteral("pgpass")));
    ASSERT_TRUE(pgpass.open(QIODevice::WriteOnly));
    pgpass.write(QStringLiteral("*:*:*:%1:%2\n").arg(user, password).toUtf8());
    pgpass.close();
    pgpass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const ProgramRun master =
        run({QStringLiteral("master"), QStringLiteral("--server"), url,
             QStringLiteral("--database"), name, QStringLiteral("--hospital-number"),
             QStringLiteral("H000001"), QStringLiteral("--basic")},
            QString(), false,
            {QStringLiteral("PGPASSFILE=") + pgpass.fileName(), QStringLiteral("PGPASSWORD=")});
    EXPECT_EQ(master.exitCode, 0) << master.err.toStdString();
    EXPECT_TRUE(master.out.contains(QStringLiteral("HospitalNumber  : H000001\n")))
        << master.out.toStdString();

    const ProgramRun again = run(load + QStringList{QStringLiteral("--create")}, password);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already has the schemas billing, build_file, "
                                                  "station; add --replace")))
        << again.err.toStdString();
    const ProgramRun replaced = run(load + QStringList{QStringLiteral("--replace")}, password);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_TRUE(replaced.out.contains(QStringLiteral("(no patients)")));

    server->dropDatabase(name);
}

} // namespace
