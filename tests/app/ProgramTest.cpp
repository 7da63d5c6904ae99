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

using namespace Qt::StringLiterals;

using namespace tavorin::apptest;
using tavorin::testing::BackendKind;

namespace {

// Picks the lines that begin with start, in their order of appearance. The match is exact in case
// and takes no account of leading blanks, so an indented continuation line is left out. It serves
// the "Warning" and "Printed " lines, which ownLines passes over because they do not begin with
// the program's name.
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
    // The count is checked with EXPECT because gtest's ASSERT macros need a function that returns
    // void. With no line at all, value(0) hands back an empty string where front() would be
    // undefined, so the caller's own check on the text then fails in the ordinary way instead of
    // crashing the test program.
    const QStringList lines = ownLines(r.err);
    EXPECT_EQ(lines.size(), 1) << r.err.toStdString();
    return lines.value(0);
}

// The fixture of the whole suite. Its scratch folder, registry and database are static and made
// once, so the tests share them and a change one makes is there for the next. A test that alters
// or damages stored data therefore works on a copy; the one exception adds a visit to the shared
// database under a number of its own. File names in the scratch folder have to differ between
// tests for the same reason.
class Program : public ::testing::Test, protected ProgramSuite {
protected:
    // Six generated patients are the stock the tests draw on: they name the hospital numbers
    // H000001 and H000002 and the admissions A000001 and A000002 directly, so fewer patients or
    // other numbering would break them.
    static void SetUpTestSuite() { makeDatabase({u"--patients"_s, u"6"_s}); }
    static void TearDownTestSuite() { dropScratch(); }

    // A run with TAVORIN_PASSWORD set to `password`, or left out of the environment.
    static ProgramRun run(const QStringList& arguments, const QString& password = QString(),
                          bool passwordSet = true, const QStringList& extraEnvironment = {}) {
        // This run hides the one of ProgramSuite and does not pass on the suite's settings list,
        // only what the caller gives. An empty password with passwordSet true still sets the
        // variable, to an empty value. With passwordSet false the variable is absent, because
        // startProgram removes an inherited one before it applies the pairs.
        QStringList environment = extraEnvironment;
        if (passwordSet) {
            // The password goes in front because startProgram inserts the pairs in order and a
            // later pair of the same name replaces an earlier one, so a caller's extra environment
            // has the last word.
            environment.prepend(u"TAVORIN_PASSWORD="_s + password);
        }
        return runProgram(arguments, registry(), environment);
    }

    // Hides the overload that takes a backend, so tests can write connection() for the embedded
    // database. It yields four words and no command: --server, sqlite: with the folder, --database
    // and PatientData. A command has to be put before them.
    static QStringList connection() { return ProgramSuite::connection(BackendKind::Sqlite); }
};

TEST_F(Program, EveryCommandHasHelp) {
    for (const char* command : {"register", "unregister", "master", "statement", "consolidated",
                                "init-db", "demo", "describe"}) {
        const ProgramRun r = run({QString::fromLatin1(command), u"--help"_s});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_TRUE(r.out.startsWith(u"Usage: tavorin "_s + QString::fromLatin1(command)))
            << command << ": " << r.out.toStdString();
        // A clerk copies a working line from the help.
        EXPECT_TRUE(r.out.contains(u"\nExample"_s))
            << command << " shows no example: " << r.out.toStdString();
        // Two shapes of example count: the command at the start of a line indented by two blanks,
        // or the command after text that ends in an equals sign and a blank, as when a variable is
        // set in front of it on the same line.
        EXPECT_TRUE(r.out.contains(u"  tavorin "_s + QString::fromLatin1(command)) ||
                    r.out.contains(u"= tavorin "_s + QString::fromLatin1(command)))
            << command;
    }
    // Where a command connects, its help says where the password comes from.
    for (const char* command : {"master", "statement", "consolidated"}) {
        const ProgramRun r = run({QString::fromLatin1(command), u"--help"_s});
        EXPECT_TRUE(r.out.contains(u"TAVORIN_PASSWORD"_s)) << command;
        EXPECT_TRUE(r.out.contains(u"--password-file"_s)) << command;
        EXPECT_TRUE(r.out.contains(u"sqlite:DIR"_s)) << command;
    }
    const ProgramRun top = run({u"--help"_s});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_TRUE(top.out.contains(u"consolidated"_s));
}

namespace {

// The commands as the program lists them when run alone: its own table, not a copy.
QStringList listedCommands(const QString& usage) {
    // Reads the list line by line with one flag. A line starting with "Commands:" opens the list,
    // lines indented by two blanks continue it, and another line, an empty one included, closes
    // it. The nine characters of "Commands:" are cut off before the words are split at blanks,
    // commas and full stops. So "Commands: register, master," followed by "  statement." gives
    // register, master and statement.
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
                 words.split(QRegularExpression(u"[ ,.]+"_s), Qt::SkipEmptyParts)) {
                names << word;
            }
        }
    }
    return names;
}

// Takes the usage from standard error, where a run without arguments writes it as an error. The
// callers pass a finished run, so the list follows the program under test when a command is added.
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
    EXPECT_TRUE(alone.err.startsWith(u"Usage: tavorin COMMAND"_s)) << alone.err.toStdString();
    // Counts line ends rather than lines, so the usage may have at most eight terminated lines.
    EXPECT_LE(alone.err.count(QLatin1Char('\n')), 8) << alone.err.toStdString();
    const QStringList commands = commandsOfTheProgram(alone);
    // The exact number keeps the loops below honest: if listedCommands failed to read the usage
    // and gave no names, they would pass without checking anything. It has to be changed along
    // with the program when a command is added or taken away.
    EXPECT_EQ(commands.size(), 13) << commands.join(QLatin1Char(' ')).toStdString();
    for (const char* known : {"statement", "consolidated", "batch", "verify", "describe"}) {
        EXPECT_TRUE(commands.contains(QLatin1String(known))) << known;
    }
    const ProgramRun top = run({u"--help"_s});
    EXPECT_EQ(top.exitCode, 0);
    // The help texts are gathered first, each with the command line that gave it, and measured
    // together afterwards. A line that is too long is then reported with the help it belongs to
    // and its number in that help.
    QList<QPair<QString, QString>> helps{{u"tavorin --help"_s, top.out}};
    for (const QString& command : commands) {
        const ProgramRun help = run({command, u"--help"_s});
        EXPECT_EQ(help.exitCode, 0) << command.toStdString();
        EXPECT_TRUE(help.out.startsWith(u"Usage: tavorin "_s + command)) << command.toStdString();
        // The command must open its own line in the general help: a line end, two blanks, the
        // name, then a blank. The blank behind the name keeps a longer name that merely starts the
        // same way from counting.
        EXPECT_TRUE(top.out.contains(u"\n  "_s + command + QLatin1Char(' ')))
            << "tavorin --help leaves out " << command.toStdString();
        helps.append({u"tavorin %1 --help"_s.arg(command), help.out});
    }
    for (const auto& [what, text] : helps) {
        int number = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            ++number;
            // The size is in UTF-16 units, which equals columns for plain text. A tab would count
            // as one here and take up to eight columns on a terminal, which is why tabs are
            // refused separately below.
            EXPECT_LE(line.size(), 80)
                << what.toStdString() << " line " << number << ": " << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1Char('\t'))) << what.toStdString();
        }
    }
}

// The manual has an entry for every command the program lists, and the sections a user
// looks for.
TEST_F(Program, TheManualDocumentsEveryCommand) {
    // The manual is read from the source tree, so TAVORIN_SOURCE_DIR has to be set for the test
    // run. Without it the path becomes /docs/tavorin.1 and the test stops at the next line.
    QFile page(qEnvironmentVariable("TAVORIN_SOURCE_DIR") + u"/docs/tavorin.1"_s);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    const QStringList lines = QString::fromUtf8(page.readAll()).split(QLatin1Char('\n'));
    // The tag lines of the COMMANDS section: each .TP's next line.
    QStringList tags;
    bool inCommands = false;
    // In man page source .TP announces a tagged paragraph and the line after it holds the tag.
    // Section headings switch the collecting on and off, so tags of options or files in other
    // sections are not taken for commands. The bound on i + 1 covers a .TP on the last line.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String(".SH"))) {
            inCommands = lines[i] == QLatin1String(".SH COMMANDS");
        } else if (inCommands && lines[i] == QLatin1String(".TP") && i + 1 < lines.size()) {
            tags << lines[i + 1];
        }
    }
    for (const QString& command : commandsOfTheProgram(run({}))) {
        // The first alternative finds the command right after .B, .BI or .BR, with or without a
        // quote; the second finds it further along a tag, between a blank or quote and a blank.
        // The matcher below adds a blank to each tag so that a name at the end of the line is
        // found too: ".B demo" is matched as ".B demo ".
        const QRegularExpression named(
            u"^\\.B[IR]? +\"?%1[ \"]|[ \"]%1 "_s.arg(QRegularExpression::escape(command)));
        EXPECT_TRUE(
            std::any_of(tags.begin(), tags.end(),
                        [&](const QString& tag) { return named.match(tag + ' ').hasMatch(); }))
            << "no entry for " << command.toStdString();
    }
    // The list of lines is searched here, so a heading must fill its line exactly. The file names
    // below are searched in the joined text instead and may stand anywhere in it.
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
    // One mistaken command line and a part of the message that must name the mistake. The
    // arguments hold the command as well, except in the row that gives connection() alone.
    struct Case {
        QStringList arguments;
        const char* named;
    };
    const Case cases[] = {
        {{u"bill"_s}, "unknown command \"bill\""},
        {{u"master"_s, u"--hospital"_s}, "unknown option --hospital"},
        {{u"master"_s, u"--password"_s, u"secret"_s}, "never taken from the command line"},
        {{u"master"_s, u"--password=secret"_s}, "never taken from the command line"},
        {connection(), "option --hospital-number is required"},
        {{u"master"_s, u"--server"_s}, "option --server needs a value"},
        {{u"init-db"_s}, "needs the folder"},
        {{u"init-db"_s, u"x"_s, u"--patients"_s, u"many"_s}, "--patients takes a whole number"},
        {{u"statement"_s, u"--gui"_s, u"extra"_s}, "unexpected argument \"extra\""},
    };
    for (const Case& c : cases) {
        QStringList arguments = c.arguments;
        // The connection() row begins with --server, so master is put before it. The result is a
        // complete connection without a hospital number, which is the mistake that row is about.
        // Rows that begin with a command are left as they are.
        if (arguments.front().startsWith(QLatin1String("--"))) {
            arguments.prepend(u"master"_s);
        }
        const ProgramRun r = run(arguments);
        EXPECT_EQ(r.exitCode, 1) << arguments.join(QLatin1Char(' ')).toStdString();
        const QStringList lines = ownLines(r.err);
        // This has to be fatal, because front() on an empty list is undefined.
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines.front().contains(QString::fromLatin1(c.named)))
            << lines.front().toStdString();
        // Looks through the whole of standard error, not just the program's own line: both
        // spellings of the password option carry the word, and neither may be echoed by a message
        // that refuses it.
        EXPECT_FALSE(r.err.contains(u"secret"_s));
    }
    // A command line the program cannot read points to the command's own help.
    const QStringList unreadable[] = {
        {u"master"_s, u"--hospital"_s},
        {u"statement"_s, u"--pdf"_s},
        {u"consolidated"_s, u"--server"_s, u"s"_s},
    };
    // Three ways of being unreadable are covered: an option the command does not know, an option
    // without its value, and options that are required but left out. The expected ending is built
    // from the first argument, so each row has to start with its command.
    for (const QStringList& arguments : unreadable) {
        const QStringList lines = ownLines(run(arguments).err);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.front().endsWith(
            u"(tavorin %1 --help shows the options)"_s.arg(arguments.front())))
            << lines.front().toStdString();
    }
}

// Requests that contradict or repeat themselves, or would keep nothing, are refused with
// one line before the program connects: the server named here does not exist.
TEST_F(Program, ContradictoryOrRepeatedRequestsAreRefusedBeforeConnecting) {
    // The folder's name is chosen to be recognisable: a connection that was tried would fail and
    // name it, and the check for "nonexistent" at the end of the loop would see it.
    const QStringList nowhere{u"--server"_s, u"sqlite:/nonexistent"_s, u"--database"_s,
                              u"PatientData"_s};
    const QStringList request{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s, u"A000001"_s};
    struct Case {
        QStringList arguments;
        const char* named;
    };
    // Repeats are tried in both spellings, so --admission A000001 followed by --admission=A000002
    // counts as one option given twice even though the values differ. A repeated switch without a
    // value, --print, is refused as well. In the last row both options are doubled and the message
    // names the first of them. The consolidated row without a file, printer or window has no place
    // for its result to go.
    const Case cases[] = {
        {QStringList{u"statement"_s} + nowhere + request +
             QStringList{u"--user"_s, u"U"_s, u"--summary-only"_s, u"--detailed-only"_s},
         "--summary-only and --detailed-only contradict each other"},
        {QStringList{u"statement"_s} + nowhere + request +
             QStringList{u"--user"_s, u"U"_s, u"--user"_s, u"V"_s},
         "option --user is given more than once"},
        {QStringList{u"statement"_s} + nowhere + request +
             QStringList{u"--user"_s, u"U"_s, u"--admission=A000002"_s},
         "option --admission is given more than once"},
        {QStringList{u"statement"_s} + nowhere + request +
             QStringList{u"--user"_s, u"U"_s, u"--print"_s, u"--print"_s},
         "option --print is given more than once"},
        {QStringList{u"consolidated"_s} + nowhere + request,
         "nothing would be kept of the statement"},
        {QStringList{u"consolidated"_s} + nowhere + request + request,
         "option --hospital-number is given more than once"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.arguments.join(QLatin1Char(' ')).toStdString();
        const QString line = theOneLine(r);
        EXPECT_TRUE(line.contains(QString::fromLatin1(c.named))) << line.toStdString();
        EXPECT_FALSE(r.err.contains(u"nonexistent"_s)) << "it connected";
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
    // The rows show when a suggestion is made. A999999 resembles nothing stored and gets none. A
    // number that differs from a stored one in case or in blanks, even a blank inside as in "A
    // 000001", gets "did you mean", and where the full text is given the typed number is quoted so
    // that stray blanks can be seen. H000002 is a real patient but not the one admitted as
    // A000001, so there is nothing to suggest.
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
    // All rows use this one path, so the check after each row also depends on the rows before it
    // having left no file.
    const QString params = scratch->filePath(u"refused.json"_s);
    for (const Case& c : cases) {
        const QStringList request{u"--hospital-number"_s, QString::fromLatin1(c.hospitalNumber),
                                  u"--admission"_s, QString::fromLatin1(c.admission)};
        // The statement names no output file and would go to standard output, so an empty output
        // shows that nothing was built. The consolidated statement is given --params as its
        // output, and for it the missing file shows the same.
        const ProgramRun statement = run(QStringList{u"statement"_s} + connection() + request +
                                         QStringList{u"--user"_s, u"CLERK9"_s});
        const ProgramRun consolidated = run(QStringList{u"consolidated"_s} + connection() +
                                            request + QStringList{u"--params"_s, params});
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
    // The work is done on a copy because the owner procedure is deleted from the copy's Billing
    // file. The shared database keeps it, and the tests of refused admissions depend on that.
    QTemporaryDir copy;
    copyDatabaseWithout(database(), copy.path(), u"Billing"_s, {u"sp_billing_admission_owner"_s});
    // The pair is mismatched on purpose: H000002 with A000001 is refused when the owner can be
    // checked, as the test before this one shows. That both runs succeed here proves that the
    // check was skipped and did not simply pass.
    const QStringList request{u"--server"_s,          u"sqlite:"_s + copy.path(),
                              u"--database"_s,        u"PatientData"_s,
                              u"--hospital-number"_s, u"H000002"_s,
                              u"--admission"_s,       u"A000001"_s};
    const QString params = copy.filePath(u"params.json"_s);
    const ProgramRun statement =
        run(QStringList{u"statement"_s} + request + QStringList{u"--user"_s, u"CLERK9"_s});
    const ProgramRun consolidated =
        run(QStringList{u"consolidated"_s} + request + QStringList{u"--params"_s, params});
    // The text is compared whole, so the wording and the pointer to the SQL are fixed by this
    // test. The line begins with "Warning" and not with the program's name, which is why it is
    // looked for with linesStartingWith while ownLines has to be empty.
    const QString warning =
        u"Warning: The owner of admission A000001 could not be checked: the billing database has "
        u"no Billing..sp_billing_admission_owner, so the statement is built unchecked; add the "
        u"admission-owner check with the SQL in billingdb/SCHEMA.md, \"Extensions\""_s;
    for (const ProgramRun* r : {&statement, &consolidated}) {
        EXPECT_EQ(r->exitCode, 0) << r->err.toStdString();
        EXPECT_EQ(linesStartingWith(r->err, u"Warning"_s), QStringList{warning})
            << r->err.toStdString();
        EXPECT_TRUE(ownLines(r->err).isEmpty()) << r->err.toStdString();
    }
    EXPECT_TRUE(statement.out.contains(u"TOTAL DUE TO HOSPITAL"_s)) << statement.out.toStdString();
    EXPECT_TRUE(QFile::exists(params));
}

// Every row of every table of the embedded database in a folder, to tell whether a run
// changed anything.
QString databaseContent(const QString& folder) {
    // The dump is one string: a line "file.table" for a table, then a line for each row with a tab
    // after each value. Tables come in name order and rows by rowid, so two dumps of unchanged
    // files are equal. A null and an empty text look alike in it.
    QString content;
    const QString connection = u"content-of-database"_s;
    for (const char* file : {"PatientData", "Billing", "Station", "Build_file"}) {
        {
            // The inner block ends the life of the queries and the database object before
            // removeDatabase, since Qt warns about a connection removed while it is still in use.
            // The name is free again afterwards, and the next file of the loop uses it.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
            db.setDatabaseName(QDir(folder).filePath(QLatin1String(file) + ".sqlite"));
            // EXPECT is used throughout because the function returns a value. After a failure it
            // carries on and returns what it has.
            EXPECT_TRUE(db.open());
            QSqlQuery tables(db);
            EXPECT_TRUE(tables.exec(
                u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"_s));
            while (tables.next()) {
                const QString table = tables.value(0).toString();
                QSqlQuery rows(db);
                EXPECT_TRUE(rows.exec(u"SELECT * FROM \"%1\" ORDER BY rowid"_s.arg(table)));
                content += u"%1.%2\n"_s.arg(QLatin1String(file), table);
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
    // A procedure to take away, the name the message gives its extension, and a command that needs
    // it. The word OUT in the arguments stands for a folder made anew for each case. The archive
    // flag marks the two cases that need TAVORIN_ARCHIVE=on to get as far as the missing
    // procedure.
    struct Case {
        const char* procedure;
        const char* extension;
        QStringList arguments; // after the command and its connection
        bool archive;
    };
    // A patient and an admission for the two statement cases. They are spliced in word by word
    // because these lists are built from single strings.
    const QString admitted[] = {u"--hospital-number"_s, u"H000002"_s, u"--admission"_s,
                                u"A000002"_s};
    const Case cases[] = {
        {"sp_Billing_Search_Admissions", "the admission search", {u"admissions"_s}, false},
        {"sp_Billing_Search_Admissions",
         "the admission search",
         {u"batch"_s, u"--discharged"_s, u"2026-12-01.."_s, u"--out"_s, u"OUT"_s, u"--user"_s,
          u"CLERK1"_s},
         false},
        {"sp_billing_soa_trail_add",
         "the statement archive and its trail",
         {u"consolidated"_s, admitted[0], admitted[1], admitted[2], admitted[3], u"--params"_s,
          u"OUT/params.json"_s},
         true},
        {"sp_billing_soa_archive_add",
         "the statement archive and its trail",
         {u"statement"_s, admitted[0], admitted[1], admitted[2], admitted[3], u"--user"_s,
          u"CLERK1"_s, u"--text"_s, u"OUT/soa.txt"_s},
         true},
        {"sp_billing_soa_archive_search",
         "the statement archive and its trail",
         {u"history"_s},
         false},
        {"sp_billing_soa_archive_get",
         "the statement archive and its trail",
         {u"verify"_s, u"1"_s},
         false},
    };
    for (const Case& c : cases) {
        QTemporaryDir copy;
        // The database and the results have separate folders inside the copy, so the check that
        // nothing was produced does not count database files.
        const QString db = copy.filePath(u"db"_s);
        const QString out = copy.filePath(u"out"_s);
        ASSERT_TRUE(QDir().mkpath(db));
        ASSERT_TRUE(QDir().mkpath(out));
        copyDatabaseWithout(database(), db, u"Billing"_s, {QString::fromLatin1(c.procedure)});
        // Taken after the procedure has been removed, so the comparison at the end of the loop
        // shows what the run did and not what the preparation did.
        const QString before = databaseContent(db);
        QStringList arguments = c.arguments;
        // Replaces the word wherever it stands in an argument, so OUT/params.json becomes a path
        // in the new folder. The comparison heeds case, which leaves the option --out as it is.
        arguments.replaceInStrings(u"OUT"_s, out);
        // The connection goes in directly behind the command, one word after another at rising
        // positions. For {verify, 1} the result is verify --server sqlite:DIR --database
        // PatientData 1, with the command's own arguments last.
        arguments.insert(1, u"--server"_s);
        arguments.insert(2, u"sqlite:"_s + db);
        arguments.insert(3, u"--database"_s);
        arguments.insert(4, u"PatientData"_s);
        const ProgramRun r = run(arguments, QString(), true,
                                 c.archive ? QStringList{u"TAVORIN_ARCHIVE=on"_s} : QStringList());
        const std::string what = arguments.join(u' ').toStdString();
        EXPECT_EQ(r.exitCode, 1) << what;
        EXPECT_TRUE(r.out.isEmpty()) << what << "\n" << r.out.toStdString();
        const QString line = theOneLine(r);
        EXPECT_TRUE(line.contains(
            u"The billing database has no Billing..%1, a "
            u"procedure of %2 (for "_s.arg(QLatin1String(c.procedure), QLatin1String(c.extension))))
            << line.toStdString();
        EXPECT_TRUE(line.endsWith(u"add that extension with the SQL in "
                                  u"billingdb/SCHEMA.md, \"Extensions\""_s))
            << line.toStdString();
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList()) << what;
        // The two dumps are compared inside EXPECT_TRUE because EXPECT_EQ would print both
        // databases in full on a failure.
        EXPECT_TRUE(databaseContent(db) == before) << what << ": the database changed";
    }
}

// The run succeeds although sorting 4 has no department to list by: the clerk gets the file and
// one line that explains it. The warning starts with the program's name, so theOneLine finds it
// just as it finds a failure.
TEST_F(Program, SortingFourWithoutADepartmentWarnsOfTheEmptyListing) {
    const QString text = scratch->filePath(u"department.txt"_s);
    const ProgramRun r =
        run(QStringList{u"statement"_s} + connection() +
            QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s, u"A000001"_s,
                        u"--user"_s, u"CLERK4"_s, u"--sorting"_s, u"4"_s, u"--text"_s, text});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString line = theOneLine(r);
    EXPECT_TRUE(line.contains(u"warning: --sorting 4"_s)) << line.toStdString();
    EXPECT_TRUE(line.contains(u"no --department"_s));
}

// A default database that is not there, or a file that is no database, is named with
// what is wrong with it, not taken for another file that is missing.
TEST_F(Program, AMissingOrDamagedDatabaseFileIsNamed) {
    // The default database's name becomes a file name in the folder given with --server, so Nope
    // is looked for as Nope.sqlite beside the real files. The message must give that full path.
    const ProgramRun nope =
        run(QStringList{u"statement"_s, u"--server"_s, u"sqlite:"_s + database(), u"--database"_s,
                        u"Nope"_s, u"--hospital-number"_s, u"H000001"_s, u"--admission"_s,
                        u"A000001"_s, u"--user"_s, u"CLERK5"_s});
    EXPECT_EQ(nope.exitCode, 1);
    EXPECT_TRUE(theOneLine(nope).contains(QDir(database()).filePath("Nope.sqlite")))
        << nope.err.toStdString();

    // The copy is needed because one of its files is replaced by plain text. The other three stay
    // intact, so the damaged one is all that can be wrong with the folder.
    QTemporaryDir copy;
    for (const char* name : {"PatientData", "Billing", "Station", "Build_file"}) {
        ASSERT_TRUE(QFile::copy(QDir(database()).filePath(QLatin1String(name) + ".sqlite"),
                                copy.filePath(QLatin1String(name) + ".sqlite")));
    }
    const QString damaged = copy.filePath(u"PatientData.sqlite"_s);
    QFile::remove(damaged);
    QFile text(damaged);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("HospNum,LastName\nH000001,DELA CRUZ\n");
    text.close();
    const ProgramRun r =
        run(QStringList{u"statement"_s, u"--server"_s, u"sqlite:"_s + copy.path(), u"--database"_s,
                        u"PatientData"_s, u"--hospital-number"_s, u"H000001"_s, u"--admission"_s,
                        u"A000001"_s, u"--user"_s, u"CLERK5"_s});
    EXPECT_EQ(r.exitCode, 1);
    const QString line = theOneLine(r);
    EXPECT_TRUE(line.contains(damaged + u" is no SQLite database file"_s)) << line.toStdString();
    // Billing.sqlite is present and sound in the copy, so naming it would send the reader to the
    // wrong file.
    EXPECT_FALSE(line.contains(u"Billing.sqlite"_s));
}

TEST_F(Program, MasterPrintsThe35PropertiesInOrderAsJson) {
    // The number is typed with a leading blank and a small letter and still finds the record,
    // unlike the statement commands, which want the number exactly as stored. The check of
    // HospitalNumber below shows that the answer carries the stored form.
    const ProgramRun m = run(QStringList{u"master"_s} + connection() +
                             QStringList{u"--hospital-number"_s, u" h000001"_s, u"--json"_s});
    ASSERT_EQ(m.exitCode, 0) << m.err.toStdString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(m.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << m.out.toStdString();
    const QJsonObject o = doc.object();
    EXPECT_EQ(o.size(), 35);
    EXPECT_EQ(o.value(u"HospitalNumber"_s).toString(), u"H000001"_s);
    EXPECT_TRUE(o.value(u"SeniorCitizen"_s).isBool());
    EXPECT_EQ(o.value(u"SpouseName"_s), o.value(u"Spouse"_s));
    EXPECT_FALSE(o.value(u"LastName"_s).toString().isEmpty());
    // The published order, not the alphabet.
    const qsizetype first = m.out.indexOf(u"\"PatientStatus\""_s);
    // The order is read from the raw output because QJsonObject keeps its keys sorted and would
    // hide it. By the alphabet HospitalNumber would come before PatientStatus, so finding it later
    // rules out sorted output. The quotes in the search texts keep "Spouse" from matching inside
    // "SpouseName".
    const qsizetype last = m.out.indexOf(u"\"HospitalNumber\""_s);
    EXPECT_LT(first, last);
    EXPECT_LT(m.out.indexOf(u"\"SeniorCitizen\""_s), m.out.indexOf(u"\"Spouse\""_s));
}

// The listing a clerk reads: every property once, by name, in the component's published
// order, the Boolean one as True or False.
TEST_F(Program, MasterListsEveryPropertyInThePublishedOrder) {
    const ProgramRun m = run(QStringList{u"master"_s} + connection() +
                             QStringList{u"--hospital-number"_s, u"H000001"_s});
    ASSERT_EQ(m.exitCode, 0) << m.err.toStdString();
    // The expected order is taken from masterPropertyOrder. The listing is compared with it as a
    // whole, so a missing, doubled or misplaced property each makes the lists differ.
    QStringList published;
    for (const char* name : masterPropertyOrder) {
        published << QString::fromLatin1(name);
    }
    QStringList names;
    for (const QString& line : m.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        names << line.section(QLatin1Char(':'), 0, 0).trimmed();
        // The colon stands at index 16 because names are padded to that width: HospitalNumber has
        // 14 letters and gets two blanks. Taking the first colon also keeps one inside a value
        // from being mistaken for it.
        EXPECT_EQ(line.indexOf(QLatin1Char(':')), 16)
            << "names padded to 16: " << line.toStdString();
    }
    EXPECT_EQ(names, published);
    EXPECT_TRUE(m.out.contains(QRegularExpression(u"\nSeniorCitizen +: (True|False)\n"_s)))
        << m.out.toStdString();
    EXPECT_TRUE(m.out.contains(u"\nHospitalNumber  : H000001\n"_s)) << m.out.toStdString();
}

TEST_F(Program, MasterReadsThePasswordFromAFileAndReportsAMissingRecord) {
    // The file holds an empty first line, which is an empty password and enough for the embedded
    // database. The runs that use it leave TAVORIN_PASSWORD out of the environment, so the file is
    // the one source the run is given.
    QFile file(scratch->filePath(u"password"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\n");
    file.close();
    // A password file others can read is refused, with the command that fixes it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    // Read and write for the owner and read for group and others make mode 0644, which the message
    // quotes. The same file is accepted below once it is 0600, so the permissions alone decide
    // between the two runs.
    const ProgramRun open = run(QStringList{u"master"_s} + connection() +
                                    QStringList{u"--password-file"_s, file.fileName(),
                                                u"--hospital-number"_s, u"H000002"_s},
                                QString(), false);
    EXPECT_EQ(open.exitCode, 1);
    EXPECT_EQ(ownLines(open.err),
              QStringList{u"tavorin master: the password file %1 can be read by "
                          u"others (mode 0644); make it private with: chmod 600 %1"_s.arg(
                              file.fileName())});
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QStringList base = QStringList{u"master"_s} + connection() +
                             QStringList{u"--password-file"_s, file.fileName()};
    // With --basic the listing still has its lines, but the value of a property that was not read
    // is empty: "Occupation", its padding, a colon and a blank, then the line end.
    const ProgramRun basic = run(
        base + QStringList{u"--hospital-number"_s, u"H000002"_s, u"--basic"_s}, QString(), false);
    ASSERT_EQ(basic.exitCode, 0) << basic.err.toStdString();
    EXPECT_TRUE(basic.out.contains(u"HospitalNumber  : H000002\n"_s)) << basic.out.toStdString();
    EXPECT_TRUE(basic.out.contains(u"Occupation      : \n"_s))
        << "a basic read leaves the rest empty";

    // The same file and connection that have just worked are used again, so the failure can come
    // only from the number H999, which nobody has.
    const ProgramRun missing =
        run(base + QStringList{u"--hospital-number"_s, u"H999"_s}, QString(), false);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(ownLines(missing.err),
              QStringList{u"tavorin master: No master record for hospital number H999."_s});

    // An ODBC server with no password anywhere and no terminal to ask on (a PostgreSQL
    // server leaves it to libpq's PGPASSWORD and ~/.pgpass).
    const ProgramRun none =
        run(QStringList{u"master"_s, u"--server"_s, u"127.0.0.1,9"_s, u"--database"_s,
                        u"PatientData"_s, u"--hospital-number"_s, u"H1"_s},
            QString(), false);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(u"no password"_s)) << none.err.toStdString();

    // The embedded databases are files of this machine: they need no password at all.
    const ProgramRun embedded =
        run(QStringList{u"master"_s} + connection() +
                QStringList{u"--hospital-number"_s, u"H000002"_s, u"--basic"_s},
            QString(), false);
    EXPECT_EQ(embedded.exitCode, 0) << embedded.err.toStdString();
    EXPECT_TRUE(embedded.out.contains(u"HospitalNumber  : H000002\n"_s));
}

// A password file that is not a plain file (a FIFO nobody writes to would hold the run
// for ever) is refused before anything is read from it, as is the database's own
// init-db --password-file.
TEST_F(Program, APasswordFileThatIsNotAPlainFileIsRefusedWithoutWaiting) {
    const QString fifo = scratch->filePath(u"password-fifo"_s);
    // Mode 0600 makes the FIFO private to its owner, so its permissions give no cause for a
    // refusal and the message has to be about its kind.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = scratch->filePath(u"password-folder"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        QString file;
        const char* kind;
    } cases[] = {
        {fifo, "a FIFO"},
        {folder, "a folder"},
        {u"/dev/zero"_s, "a device"},
    };
    const QStringList master = QStringList{u"master"_s} + connection() +
                               QStringList{u"--hospital-number"_s, u"H000002"_s, u"--basic"_s};
    // Each kind goes through both commands that take --password-file, and the two messages must
    // agree except for the command's name. /dev/zero is readable by everybody, so its row also
    // shows that the kind of file is reported and not its mode.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString refused =
            u"the password file %1 is %2; give a plain file "
            u"that holds the password on its first line"_s.arg(c.file, QLatin1String(c.kind));
        const ProgramRun r =
            run(master + QStringList{u"--password-file"_s, c.file}, QString(), false);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(ownLines(r.err), QStringList{u"tavorin master: "_s + refused});
        // The address has no server that the test relies on. An attempt to connect would give
        // another message, so the exact text shows that the file was refused first.
        const ProgramRun load =
            run({u"init-db"_s, u"--postgresql"_s, u"postgresql://nobody@127.0.0.1:9"_s,
                 u"--database"_s, u"billing"_s, u"--password-file"_s, c.file},
                QString(), false);
        EXPECT_EQ(load.exitCode, 1);
        EXPECT_EQ(ownLines(load.err), QStringList{u"tavorin init-db: "_s + refused});
    }
}

// Stored names with control characters are shown escaped in the listings, so a row stays
// one line and the terminal is not driven by them; JSON keeps them exactly.
TEST_F(Program, ListingsShowControlCharactersOfStoredNamesEscaped) {
    // The names are changed in the database, so the test works on a copy and the shared patient
    // H000001 keeps the name other tests read.
    QTemporaryDir copy;
    for (const char* name : {"PatientData", "Billing", "Station", "Build_file"}) {
        ASSERT_TRUE(QFile::copy(QDir(database()).filePath(QLatin1String(name) + ".sqlite"),
                                copy.filePath(QLatin1String(name) + ".sqlite")));
    }
    // One name with a tab, a line feed, an escape, a delete and a carriage return. In a listing
    // the common ones become backslash letters and the others backslash x with two hexadecimal
    // digits, so the escape character is shown as \x1b and the delete as \x7f. The printable text
    // between them is unchanged.
    const QString stored = u"DELA\tCRUZ,\nJUAN \x1b[2JRED\x7f\r"_s;
    const QString shown = u"DELA\\tCRUZ,\\nJUAN \\x1b[2JRED\\x7f\\r"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", u"names"_s);
        db.setDatabaseName(copy.filePath(u"Billing.sqlite"_s));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Each entry holds a table together with the column to set, so the statement becomes
        // UPDATE tbPatient SET PatientName = ? and so on. The name is bound as a value and needs
        // no quoting. The name is stored in two places because an admission and a master record
        // each have their own.
        for (const char* table : {"tbPatient SET PatientName", "tbMaster SET LastName"}) {
            q.prepare(u"UPDATE %1 = ? WHERE HospNum = 'H000001'"_s.arg(QLatin1String(table)));
            q.addBindValue(stored);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            // An UPDATE that matches no row succeeds as well, and the checks further down would
            // then look at an ordinary name, so the number of changed rows is checked too.
            ASSERT_GT(q.numRowsAffected(), 0) << table;
        }
    }
    QSqlDatabase::removeDatabase(u"names"_s);
    const QStringList admissions{u"admissions"_s, u"--server"_s,    u"sqlite:"_s + copy.path(),
                                 u"--database"_s, u"PatientData"_s, u"--hospital-number"_s,
                                 u"H000001"_s};
    const ProgramRun json = run(admissions + QStringList{u"--json"_s});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    // The JSON rows are read first because they serve twice: they must hold the name exactly as
    // stored, and their number says how many lines the listing may have.
    const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_FALSE(rows.isEmpty()) << json.out.toStdString();
    for (const auto& row : rows) {
        EXPECT_EQ(row.toObject().value(u"patient"_s).toString(), stored);
    }
    const ProgramRun table = run(admissions);
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    const QStringList lines = table.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The headings, a line for each admission, the count.
    ASSERT_EQ(lines.size(), rows.size() + 2) << table.out.toStdString();
    // Index 0 is the heading, so the admissions stand at 1 up to and including the number of rows.
    for (qsizetype i = 1; i <= rows.size(); ++i) {
        EXPECT_TRUE(lines[i].contains(shown)) << lines[i].toStdString();
    }
    // Line ends are the one control character allowed. A tab is refused as well, since it lies
    // below 0x20, and so is the delete at 0x7f, which lies above the printable range.
    for (const QChar c : table.out) {
        EXPECT_TRUE(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7f))
            << "a control character " << int(c.unicode()) << " reached the listing";
    }

    // The master record's listing likewise, one line a property.
    const QStringList masterRecord{u"master"_s,     u"--server"_s,    u"sqlite:"_s + copy.path(),
                                   u"--database"_s, u"PatientData"_s, u"--hospital-number"_s,
                                   u"H000001"_s};
    const ProgramRun listed = run(masterRecord);
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(u"\nLastName        : "_s + shown + u'\n'))
        << listed.out.toStdString();
    const ProgramRun masterJson = run(masterRecord + QStringList{u"--json"_s});
    ASSERT_EQ(masterJson.exitCode, 0) << masterJson.err.toStdString();
    EXPECT_EQ(
        QJsonDocument::fromJson(masterJson.out.toUtf8()).object().value(u"LastName"_s).toString(),
        stored);
}

TEST_F(Program, AnUnreachableServerIsAOneLineFailure) {
    // The folder is not created, so opening the database fails. The password contains a semicolon,
    // a separator in ODBC connection strings, and the last check makes sure that it does not
    // appear in the message.
    const ProgramRun r =
        run({u"master"_s, u"--server"_s, u"sqlite:"_s + scratch->filePath(u"nowhere"_s),
             u"--database"_s, u"PatientData"_s, u"--hospital-number"_s, u"H000001"_s},
            u"pa;ss"_s);
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = ownLines(r.err);
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(
        lines.front().startsWith(u"tavorin master: Connection to server was not established."_s));
    // Said once, by the program: the component writes nothing of its own.
    EXPECT_EQ(r.err.count(u"was not established"_s), 1) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(u"pa;ss"_s)) << "the password is never shown";
}

TEST_F(Program, RegisterAndUnregisterEditTheRegistry) {
    // The registration goes into the suite's own registry file, which startProgram names in
    // TAVORIN_REGISTRY, and not into the account of whoever runs the tests. The test takes the
    // entries out again, so later tests do not find them.
    ASSERT_EQ(run({u"register"_s}).exitCode, 0);
    QFile file(registry());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString ini = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(ini.contains(u"[prjTavorin.clsSOA]"_s));
    EXPECT_TRUE(ini.contains(u"prjTavorinnew.so"_s));
    ASSERT_EQ(run({u"unregister"_s}).exitCode, 0);
    // The file is opened again because the program has changed it in between. It must still exist
    // after unregister; what disappears is the component's entries.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(file.readAll()).contains(u"prjTavorin."_s));
}

TEST_F(Program, ConsolidatedWritesBothParameterArrays) {
    const QString params = scratch->filePath(u"params.json"_s);
    const QString pdf = scratch->filePath(u"consolidated.pdf"_s);
    const ProgramRun r =
        run(QStringList{u"consolidated"_s} + connection() +
            QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s, u"A000001"_s,
                        u"--user-name"_s, u"Ana Reyes"_s, u"--params"_s, params, u"--pdf"_s, pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The component's application on its own thread is no news to the clerk.
    EXPECT_FALSE(r.err.contains(u"WARNING"_s)) << r.err.toStdString();
    QFile file(params);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray main = o.value(u"main"_s).toArray();
    const QJsonArray sub = o.value(u"subreport"_s).toArray();
    // The sizes are fatal checks because the positions below are read by index and mean nothing in
    // an array of another length. Each position belongs to one report parameter, so an added or
    // dropped one would shift the rest.
    ASSERT_EQ(main.size(), 89);
    ASSERT_EQ(sub.size(), 11);
    EXPECT_EQ(main[2].toString(), u"H000001 / A000001"_s);
    EXPECT_EQ(main[58].toString(), u"Ana Reyes"_s) << "the user name as the front-end set it";
    // Amounts have to be JSON numbers. A number written as text would look the same in the file
    // but fail here.
    EXPECT_TRUE(main[13].isDouble());
    EXPECT_TRUE(sub[7].isDouble());
    EXPECT_EQ(sub[9].toString(), u"A000001"_s);
    EXPECT_TRUE(QFile::exists(pdf));
}

// A visit registered today has no charge yet.
void registerVisitWithoutCharges(const QString& databaseDir, const QString& admission) {
    // Adds one row to tbPatient for the existing patient H000001 and no charge for it. The inner
    // block lets go of the query and the database before the connection is removed, and the file
    // is then free for the program to open.
    const QString name = u"program-test-visit"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(QDir(databaseDir).filePath(u"Billing.sqlite"_s));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(
            u"INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, Address, AdmDate, "
            u"AdmTime, PatientType, HospPlan) VALUES (?, 'H000001', 2, 'SANTOS, ANA', 'Manila', "
            u"'2026-12-22', '09:00:00', 'P', 'S')"_s));
        q.addBindValue(admission);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

TEST_F(Program, ConsolidatedWithoutTransactionsShowsNothing) {
    // The visit goes into the suite's shared database and stays there, so H000001 has one more
    // admission for tests that run later. The number 99999B does not have the form of the
    // generated ones and cannot collide with them.
    registerVisitWithoutCharges(database(), u"99999B"_s);
    const QString params = scratch->filePath(u"empty-visit.json"_s);
    const ProgramRun r = run(QStringList{u"consolidated"_s} + connection() +
                             QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s,
                                         u"99999B"_s, u"--params"_s, params});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A visit without charges is no failure: the run ends with 0 and says so on standard output.
    // The file asked for with --params is not made, so a missing file and exit code 0 go together
    // here.
    EXPECT_EQ(r.out, u"No transactions for admission 99999B; nothing to show.\n"_s);
    EXPECT_FALSE(QFile::exists(params));
}

TEST_F(Program, StatementGoesToStandardOutputWhenNoFileIsNamed) {
    const ProgramRun r =
        run(QStringList{u"statement"_s} + connection() +
                QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s, u"A000001"_s,
                            u"--user"_s, u"CLERK1"_s, u"--sorting"_s, u"1"_s,
                            u"--hospital-company"_s, u"SAN LORENZO MEDICAL CENTER"_s},
            QString(), true, {u"TAVORIN_VATNO=123-456-789-000"_s});
    // The company name arrives as an option and the VAT number through the environment, so the one
    // run covers both ways a header text can reach the statement.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"SAN LORENZO MEDICAL CENTER"_s)) << r.out.left(400).toStdString();
    EXPECT_TRUE(r.out.contains(u"TOTAL DUE TO HOSPITAL"_s));
    // The VAT registration setting reaches the summary header.
    EXPECT_TRUE(r.out.contains(u"VAT NO. 123-456-789-000"_s));
}

// The hospital's header texts set once for the machine reach every statement; an option
// overrides them, and a misspelt key stops the run with the file and the line.
TEST_F(Program, HeaderTextsComeFromTheMachinesSettingsAndOptionsOverrideThem) {
    // XDG_CONFIG_DIRS is pointed at this folder, and the program looks in it for
    // tavorin/tavorin.conf. The settings of the machine that runs the tests therefore play no
    // part.
    const QString dir = scratch->filePath(u"etc-xdg"_s);
    QDir().mkpath(dir + u"/tavorin"_s);
    const QString conf = dir + u"/tavorin/tavorin.conf"_s;
    // Each call replaces the file completely. The QFile is closed when the lambda returns, which
    // puts the text on the disk before the next run reads it.
    const auto writeConf = [&](const QByteArray& text) {
        QFile file(conf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    const QStringList statement =
        QStringList{u"statement"_s} + connection() +
        QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s,
                    u"A000001"_s,           u"--user"_s,  u"CLERK1"_s};
    const QStringList machine{u"XDG_CONFIG_DIRS="_s + dir};
    writeConf("HospitalCompany=OUR LADY OF THE PILLAR HOSPITAL\nHospitalTin=999-888-777-000\n");
    const ProgramRun fromSettings = run(statement, QString(), true, machine);
    ASSERT_EQ(fromSettings.exitCode, 0) << fromSettings.err.toStdString();
    EXPECT_TRUE(fromSettings.out.contains(u"OUR LADY OF THE PILLAR HOSPITAL"_s))
        << fromSettings.out.left(600).toStdString();
    EXPECT_TRUE(fromSettings.out.contains(u"999-888-777-000"_s));

    // The option replaces one text and leaves the others alone: the company becomes ANNEX while
    // the tax number still comes from the file.
    const ProgramRun overridden =
        run(statement + QStringList{u"--hospital-company"_s, u"ANNEX"_s}, QString(), true, machine);
    ASSERT_EQ(overridden.exitCode, 0) << overridden.err.toStdString();
    EXPECT_TRUE(overridden.out.contains(u"ANNEX"_s));
    EXPECT_FALSE(overridden.out.contains(u"OUR LADY OF THE PILLAR HOSPITAL"_s));
    EXPECT_TRUE(overridden.out.contains(u"999-888-777-000"_s));

    // The first line is correct and the wrong key is on the second, so the message must count
    // lines from 1 and get to 2. The unknown key stops the run even though the setting before it
    // could be used.
    writeConf("HospitalCompany=OUR LADY\nClok=2026-01-01T00:00:00\n");
    const ProgramRun misspelt = run(statement, QString(), true, machine);
    EXPECT_EQ(misspelt.exitCode, 1);
    const QStringList lines = ownLines(misspelt.err);
    ASSERT_EQ(lines.size(), 1) << misspelt.err.toStdString();
    EXPECT_TRUE(lines.front().contains(conf + u" line 2: unknown setting \"Clok\""_s))
        << lines.front().toStdString();
}

// An output file appears whole or not at all, and a path that cannot be written fails the
// run before any work is done.
TEST_F(Program, OutputPathsAreCheckedFirstAndFilesAppearOnlyWhole) {
    const QString missing = scratch->filePath(u"no-such-folder"_s);
    const QString good = scratch->filePath(u"whole.pdf"_s);
    const QStringList request{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s,
                              u"A000001"_s,           u"--user"_s,  u"CLERK1"_s};
    struct Case {
        QStringList arguments;
        const char* named;
    };
    // Nearly every row gives a good PDF path together with a bad second one, so a program that
    // checked each path only when it came to write it would leave the PDF behind. The other
    // mistakes are an empty name, a folder in place of a file, and one path for two outputs, where
    // the second would overwrite the first.
    const Case cases[] = {
        {QStringList{u"statement"_s} + connection() + request +
             QStringList{u"--pdf"_s, good, u"--text"_s, missing + u"/lines.txt"_s},
         "does not exist"},
        {QStringList{u"statement"_s} + connection() + request +
             QStringList{u"--pdf"_s, good, u"--text"_s, scratch->path()},
         "it is a folder"},
        {QStringList{u"consolidated"_s} + connection() +
             QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s, u"A000001"_s,
                         u"--pdf"_s, good, u"--params"_s, missing + u"/arrays.json"_s},
         "does not exist"},
        {QStringList{u"statement"_s} + connection() + request + QStringList{u"--pdf"_s, QString()},
         "--pdf needs a file name"},
        {QStringList{u"statement"_s} + connection() + request +
             QStringList{u"--pdf"_s, good, u"--text"_s, good},
         "--pdf and --text name the same file"},
        {QStringList{u"consolidated"_s} + connection() +
             QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s, u"A000001"_s,
                         u"--pdf"_s, good, u"--params"_s, good},
         "--pdf and --params name the same file"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.arguments.join(QLatin1Char(' ')).toStdString();
        const QStringList lines = ownLines(r.err);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines.front().contains(QString::fromLatin1(c.named)))
            << lines.front().toStdString();
        // Checked after each row, which works because no earlier row may have made the file
        // either.
        EXPECT_FALSE(QFile::exists(good)) << "a failed run wrote " << good.toStdString();
    }

    // A run that fails after the build has begun leaves the earlier file as it was.
    QFile earlier(good);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier statement");
    earlier.close();
    // Sorting type 9 gets past the reading of the options and fails later, so this run shows that
    // the target is not touched until a complete file is ready to take its place.
    const ProgramRun failed = run(QStringList{u"statement"_s} + connection() + request +
                                  QStringList{u"--sorting"_s, u"9"_s, u"--pdf"_s, good});
    EXPECT_EQ(failed.exitCode, 1);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier statement"));
    earlier.close();

    // A good run replaces it, says where it is, and leaves no scratch folder behind.
    const ProgramRun done =
        run(QStringList{u"statement"_s} + connection() + request + QStringList{u"--pdf"_s, good});
    ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
    EXPECT_EQ(done.out, u"Wrote %1\n"_s.arg(good));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_TRUE(earlier.readAll().startsWith("%PDF"));
    // The program's working folders begin with .tavorin- and are hidden, so the listing has to ask
    // for hidden entries to see one that was left behind.
    EXPECT_TRUE(
        QDir(scratch->path()).entryList({u".tavorin-*"_s}, QDir::Dirs | QDir::Hidden).isEmpty());
    QFile::remove(good);
}

// A driver's message over several lines still ends the run with one line.
TEST_F(Program, ADriverMessageOverSeveralLinesStaysOneLine) {
    // No database server is expected on port 1, so the connection is refused and libpq's
    // explanation, which may run over several lines, becomes part of the program's message.
    const ProgramRun r = run({u"master"_s, u"--server"_s, u"postgresql://127.0.0.1:1"_s,
                              u"--database"_s, u"billing"_s, u"--hospital-number"_s, u"H1"_s});
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = ownLines(r.err);
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines.front().contains(u"127.0.0.1:1"_s)) << lines.front().toStdString();
    // A message that had only been broken up would leave its indented remainder on lines that
    // ownLines does not return, so all of standard error is looked at here. Empty lines are
    // skipped, which makes front() valid.
    for (const QString& line : r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        EXPECT_FALSE(line.front().isSpace()) << "a continued line: " << line.toStdString();
    }
}

// Windows that nobody can see would keep the run waiting for ever, and a display that
// cannot be opened would end it with Qt's abort: each is one line naming the display.
TEST_F(Program, RealWindowsWithoutADisplayAreRefused) {
    const QString absent = QString::fromStdString(tavorin::testing::absentXDisplay());
    // Each entry has an environment and the parts its line must contain. The empty QT_QPA_PLATFORM
    // undoes the offscreen setting of startProgram, since extra pairs are applied after it. The
    // first entry has no display named at all; the second names one that no X server answers, and
    // that failure is reported with an error number and the display.
    const struct {
        QStringList environment;
        QStringList lineHas;
    } screens[] = {
        {{u"QT_QPA_PLATFORM="_s, u"DISPLAY="_s, u"WAYLAND_DISPLAY="_s},
         {u"--gui needs a display"_s}},
        {{u"QT_QPA_PLATFORM="_s, u"DISPLAY="_s + absent, u"WAYLAND_DISPLAY="_s},
         {u"failed with error 68: "_s,
          u"cannot be shown: the X display \"%1\" (DISPLAY) cannot be opened: no "
          u"X server answers there"_s.arg(absent)}},
    };
    const QStringList commands[] = {
        QStringList{u"statement"_s} + connection() +
            QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s, u"A000001"_s,
                        u"--user"_s, u"CLERK1"_s, u"--gui"_s},
        QStringList{u"consolidated"_s} + connection() +
            QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s, u"A000001"_s,
                        u"--gui"_s},
    };
    // Both commands are tried on both screens, four runs in all. Each must end by itself: a window
    // that did open would hold finishProgram until its time limit.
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
    // No --sorting is given. The run has to succeed with a default and still produce both halves,
    // the listing with its total and the summary with its gross column.
    const ProgramRun r = run(QStringList{u"statement"_s} + connection() +
                             QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s,
                                         u"A000001"_s, u"--user"_s, u"CLERK1"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"TOTAL DUE TO HOSPITAL"_s));
    EXPECT_TRUE(r.out.contains(u"GROSS"_s)) << "the summary follows the listing";
}

// The demo says what it did, shows the first page and says where the files are, on a new
// folder and again on the same one.
TEST_F(Program, DemoSaysWhatItDidAndShowsTheFirstPage) {
    const QString dir = scratch->filePath(u"demo"_s);
    // The order of the two texts matters: the first pass finds no folder and makes the database,
    // and the second finds what the first one made. The remaining checks are the same both times,
    // so using an existing database must give the full result again.
    for (const char* said : {"Made the demo database in ", "Using the demo database already in "}) {
        const ProgramRun r = run({u"demo"_s, dir});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QString::fromLatin1(said) + dir)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(u"PAGE NO:  1"_s));
        EXPECT_FALSE(r.out.contains(u"PAGE NO:  2"_s)) << "only the first page";
        for (const char* file :
             {"statement.pdf", "statement.txt", "consolidated.pdf", "consolidated.json"}) {
            const QString path = dir + QLatin1Char('/') + QString::fromLatin1(file);
            EXPECT_TRUE(r.out.contains(path)) << file;
            EXPECT_TRUE(QFile::exists(path)) << file;
        }
        EXPECT_LT(r.out.indexOf(u"PAGE NO:  1"_s), r.out.indexOf(dir + u"/statement.pdf"_s))
            << "the page, then where the files are";
    }
}

// The program's lines about the jobs the printer took: "Printed "NAME" on QUEUE as job ID."
QStringList printedLines(const QString& err) {
    return linesStartingWith(err, u"Printed "_s);
}

// A full statement sent to the printer comes as two reports, the listing and then the
// summary, two jobs named apart; each report goes to its own file, the second with "-2"
// before the extension.
TEST_F(Program, ASecondReportOfOneRequestGoesToTheNumberedFile) {
    // The test brings its own print server and hands its address to the program in CUPS_SERVER, so
    // no job reaches a real printer. Where such a server cannot be had, the test is skipped with
    // the reason.
    PrivateCups cups(qEnvironmentVariable("TAVORIN_SOURCE_DIR"));
    if (!cups.skipReason.isEmpty()) {
        GTEST_SKIP() << cups.skipReason.toStdString();
    }
    const QString pdf = scratch->filePath(u"printed.pdf"_s);
    const QString text = scratch->filePath(u"printed.txt"_s);
    const ProgramRun r = run(QStringList{u"statement"_s} + connection() +
                                 QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s,
                                             u"A000001"_s, u"--user"_s, u"CLERK1"_s, u"--print"_s,
                                             u"--pdf"_s, pdf, u"--text"_s, text},
                             QString(), true, {u"CUPS_SERVER="_s + cups.server});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString second = scratch->filePath(u"printed-2.txt"_s);
    // The files are listed by kind and then by report: both PDFs first, then both texts. The
    // number goes before the extension, so printed.pdf is followed by printed-2.pdf.
    EXPECT_EQ(r.out, u"Wrote %1\nWrote %2\nWrote %3\nWrote %4\n"_s.arg(
                         pdf, scratch->filePath(u"printed-2.pdf"_s), text, second));
    const QStringList printed = printedLines(r.err);
    ASSERT_EQ(printed.size(), 2) << r.err.toStdString();
    const QRegularExpression job(
        u"^Printed \"SOA A000001 [A-Z].* (detailed|summary)\" on tavorin-test as job "
        u"tavorin-test-[0-9]+\\.$"_s);
    EXPECT_TRUE(job.match(printed[0]).hasMatch()) << printed[0].toStdString();
    EXPECT_TRUE(printed[0].contains(u" detailed\""_s));
    EXPECT_TRUE(job.match(printed[1]).hasMatch()) << printed[1].toStdString();
    EXPECT_TRUE(printed[1].contains(u" summary\""_s));
    EXPECT_TRUE(cups.first.jobAfter(1).startsWith("%PDF"));
    // The text between the first pair of quotes in the "Printed" line is the job's name. It must
    // equal the title inside the PDF of the same report, so paper, queue and file can be matched
    // with one another.
    EXPECT_EQ(pdfInfo(pdf, u"Title"_s), printed[0].section(QLatin1Char('"'), 1, 1));

    QFile listing(text);
    QFile summary(second);
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    ASSERT_TRUE(summary.open(QIODevice::ReadOnly));
    // The total stands in the listing and the spaced heading in the summary, and each is looked
    // for in both files. The second report must not repeat the lines of the first, which would
    // happen if they were still held when it was written.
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
    const QString text = scratch->filePath(u"summary-printed.txt"_s);
    const ProgramRun r = run(
        QStringList{u"statement"_s} + connection() +
            QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s, u"A000001"_s,
                        u"--user"_s, u"CLERK1"_s, u"--summary-only"_s, u"--print"_s, u"--printer"_s,
                        u"tavorin-second"_s, u"--print-mode"_s, u"text"_s, u"--text"_s, text},
        QString(), true, {u"CUPS_SERVER="_s + cups.server, u"TAVORIN_TEXTCONDENSED=escp"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList printed = printedLines(r.err);
    ASSERT_EQ(printed.size(), 1) << r.err.toStdString();
    // The queue belongs to a print server started for this test, so its first job has number 1 and
    // the line can be compared to its end.
    EXPECT_TRUE(printed[0].endsWith(u" summary\" on tavorin-second as job "
                                    u"tavorin-second-1."_s))
        << printed[0].toStdString();
    QFile exported(text);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // The expected job is made from the exported file: each line feed becomes a carriage return
    // and line feed, the form feed stays, and a control byte goes before and after the whole. An
    // export of "A", line feed, form feed is thus sent as 0x0f, "A", carriage return, line feed,
    // form feed, 0x12. In ESC/P the first byte turns condensed print on and the last turns it off.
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
        run(QStringList{u"consolidated"_s} + connection() +
                QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s, u"A000001"_s,
                            u"--print"_s, u"--printer"_s, u"tavorin-second"_s},
            QString(), true, {u"CUPS_SERVER="_s + cups.server});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList printed = printedLines(r.err);
    ASSERT_EQ(printed.size(), 1) << r.err.toStdString();
    // The name begins with "Preliminary SOA" and the admission, which sets it apart in the queue
    // from the "SOA" jobs of the statement command. One request gives one job here, not a listing
    // and a summary.
    EXPECT_TRUE(printed[0].startsWith(u"Printed \"Preliminary SOA A000001 "_s))
        << printed[0].toStdString();
    EXPECT_TRUE(printed[0].endsWith(u"\" on tavorin-second as job tavorin-second-1."_s))
        << printed[0].toStdString();
    EXPECT_TRUE(cups.second.jobAfter(0).startsWith("%PDF"));
    EXPECT_EQ(cups.first.finished(), 0) << "the default printer got a job too";
}

TEST_F(Program, AnOptionThatNamesNoPrinterOrModeIsRefused) {
    // An empty printer name and an unknown print mode are each added to a request that is
    // otherwise complete. The expected message has to name the option, which is the first word of
    // the added pair.
    for (const QStringList& wrong : {QStringList{u"--printer"_s, QString()},
                                     QStringList{u"--print-mode"_s, u"postscript"_s}}) {
        const ProgramRun r = run(QStringList{u"statement"_s} + connection() +
                                 QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s,
                                             u"A000001"_s, u"--user"_s, u"CLERK1"_s, u"--print"_s} +
                                 wrong);
        EXPECT_EQ(r.exitCode, 1);
        const QStringList lines = ownLines(r.err);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines.front().contains(wrong.front())) << lines.front().toStdString();
    }
}

TEST_F(Program, ASortingTypeOutsideSixteenBitsOverflows) {
    // 70000 is more than sixteen bits can hold, signed or unsigned, so the value is refused as an
    // overflow instead of being cut down to a smaller number that might be a valid sorting type.
    const ProgramRun bad =
        run(QStringList{u"statement"_s} + connection() +
            QStringList{u"--hospital-number"_s, u"H000001"_s, u"--admission"_s, u"A000001"_s,
                        u"--user"_s, u"CLERK1"_s, u"--sorting"_s, u"70000"_s});
    EXPECT_EQ(bad.exitCode, 1);
    const QStringList lines = ownLines(bad.err);
    ASSERT_EQ(lines.size(), 1) << bad.err.toStdString();
    EXPECT_TRUE(lines.front().contains(u"error 6"_s)) << lines.front().toStdString();
}

TEST_F(Program, RegisterSystemServesEveryAccountOfTheMachine) {
    const QString machine = scratch->filePath(u"machine-data"_s);
    // Builds the environment of one account. The empty TAVORIN_REGISTRY takes away the registry
    // file that startProgram would set, so the XDG folders decide. Both accounts share the machine
    // folder in XDG_DATA_DIRS and have a data folder of their own under the scratch folder.
    const auto account = [&](const char* name) {
        return QStringList{u"TAVORIN_REGISTRY="_s, u"XDG_DATA_DIRS="_s + machine + u":/usr/share"_s,
                           u"XDG_DATA_HOME="_s + scratch->filePath(QLatin1String(name))};
    };
    const ProgramRun registered =
        run({u"register"_s, u"--system"_s}, QString(), true, account("admin"));
    ASSERT_EQ(registered.exitCode, 0) << registered.err.toStdString();
    EXPECT_TRUE(registered.out.contains(u"for every account of this machine"_s));
    EXPECT_TRUE(QFile::exists(machine + u"/prjTavorin/registry.ini"_s));
    // Registering for the machine must not also register for the administrator alone, since that
    // would hide a machine registration that does not work for others.
    EXPECT_FALSE(QFile::exists(scratch->filePath(u"admin/prjTavorin"_s)));

    // A clerk's account that never registered anything uses the machine's registration.
    const ProgramRun clerk =
        run(QStringList{u"master"_s} + connection() +
                QStringList{u"--hospital-number"_s, u"H000002"_s, u"--basic"_s},
            QString(), true, account("clerk"));
    EXPECT_EQ(clerk.exitCode, 0) << clerk.err.toStdString();
    EXPECT_FALSE(QFile::exists(scratch->filePath(u"clerk/prjTavorin"_s)))
        << "the clerk's account needed no registration of its own";

    const ProgramRun removed =
        run({u"unregister"_s, u"--system"_s}, QString(), true, account("admin"));
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    // As with an account's own registry, the file has to be there after unregister and just the
    // entries are gone.
    QFile file(machine + u"/prjTavorin/registry.ini"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("prjTavorin.clsSOA"));
}

TEST_F(Program, VersionIsTheProgramsAndTheHostLibrarys) {
    const ProgramRun r = run({u"--version"_s});
    EXPECT_EQ(r.exitCode, 0);
    // The \1 repeats the first match, so the program and the host library must report the same
    // version, whatever it is. The anchors and the line end make this the whole output.
    EXPECT_TRUE(QRegularExpression(u"^tavorin (\\d+\\.\\d+\\.\\d+) \\(host library "
                                   u"\\1\\)\n$"_s)
                    .match(r.out)
                    .hasMatch())
        << r.out.toStdString();
}

// An administrator loads the reference database into a PostgreSQL server, then connects.
TEST_F(Program, InitDbLoadsAServerAndSaysWhatItMade) {
    // This test loads a database of its own and does not use the suite's serverDatabase, so
    // nothing in the fixture's tear-down removes it.
    const auto server = tavorin::testing::TestServer::fromEnvironment();
    if (!server) {
        GTEST_SKIP() << "no PostgreSQL server configured";
    }
    const QString host = server->host;
    const QString port = QString::number(server->port);
    const QString user = server->user;
    const QString password = server->password;
    // The process number keeps test programs that run at the same time against one server from
    // using the same database.
    const QString name = u"tavorin_initdb_%1"_s.arg(QCoreApplication::applicationPid());
    const QString url = server->urlWithUser();
    const QStringList load{u"init-db"_s, u"--postgresql"_s, url, u"--database"_s, name};

    // A missing database is not made silently: the first run must fail and name --create. It comes
    // before the successful load because afterwards the database exists.
    const ProgramRun missing = run(load, password);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(u"has no database \"%1\" (add --create"_s.arg(name)))
        << missing.err.toStdString();

    const ProgramRun made =
        run(load + QStringList{u"--create"_s, u"--patients"_s, u"3"_s}, password);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.startsWith(
        u"Loaded the reference billing database into %1@%2:%3/%4 (the database was "
        u"created):\n"_s.arg(user, host, port, name)))
        << made.out.toStdString();
    // The first pattern accepts any number of tables and procedures, zero included, for each
    // schema. The check after the loop asks more of billing, which must have at least one of both.
    for (const char* schema : {"billing", "station", "build_file", "public"}) {
        EXPECT_TRUE(QRegularExpression(u"\n  schema %1 +\\d+ tables, +\\d+ procedures\n"_s.arg(
                                           QLatin1String(schema)))
                        .match(made.out)
                        .hasMatch())
            << schema << ": " << made.out.toStdString();
    }
    EXPECT_TRUE(QRegularExpression(u"schema billing +[1-9]\\d* tables, +[1-9]\\d* "_s)
                    .match(made.out)
                    .hasMatch())
        << made.out.toStdString();
    EXPECT_TRUE(made.out.contains(u"a generated hospital of 3 patients"_s));

    // What it made is a database the component reads, with libpq's own password source.
    QTemporaryDir home;
    // A line in libpq's password file reads host:port:database:user:password, and the stars match
    // any server and database. libpq ignores the file when others have access to it, so it is made
    // private before the run.
    QFile pgpass(home.filePath(u"pgpass"_s));
    ASSERT_TRUE(pgpass.open(QIODevice::WriteOnly));
    pgpass.write(u"*:*:*:%1:%2\n"_s.arg(user, password).toUtf8());
    pgpass.close();
    pgpass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // TAVORIN_PASSWORD is left out and PGPASSWORD is emptied, because a password in the
    // environment would be used before the file and the run would not show that the file works.
    const ProgramRun master =
        run({u"master"_s, u"--server"_s, url, u"--database"_s, name, u"--hospital-number"_s,
             u"H000001"_s, u"--basic"_s},
            QString(), false, {u"PGPASSFILE="_s + pgpass.fileName(), u"PGPASSWORD="_s});
    EXPECT_EQ(master.exitCode, 0) << master.err.toStdString();
    EXPECT_TRUE(master.out.contains(u"HospitalNumber  : H000001\n"_s)) << master.out.toStdString();

    // --create alone does not overwrite: the database now holds the schemas, and the message
    // points to --replace. The load after it gives --replace without a number of patients, so the
    // generated hospital disappears and the summary says "(no patients)".
    const ProgramRun again = run(load + QStringList{u"--create"_s}, password);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(u"already has the schemas billing, build_file, "
                                   u"station; add --replace"_s))
        << again.err.toStdString();
    const ProgramRun replaced = run(load + QStringList{u"--replace"_s}, password);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_TRUE(replaced.out.contains(u"(no patients)"_s));

    server->dropDatabase(name);
}

} // namespace
