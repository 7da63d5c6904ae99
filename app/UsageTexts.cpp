// The help of every command, as --help prints it: what it does, its options, its exit
// codes and examples. Kept apart so that a command's code reads as its steps.

#include "UsageTexts.h"

namespace tavorin::usage {

// Raw literals print as they stand: line breaks, quotes and backslashes need no escapes, and the
// text starts right after the opening parenthesis so that no blank line comes first. Lines are
// broken by hand near 80 columns, because the literal itself wraps nothing. A closing parenthesis
// directly followed by a double quote would end the literal early. The name has a suffix because
// register is a reserved word in C++. unregisterCommand sends its readers here for --system, so
// that explanation has to stay in this text.
const char* const registerCommand = R"(Usage: tavorin register [--system]

Registers the component's classes (prjTavorin.clsSOA,
prjTavorin.clsOpenConnection, prjTavorin.clsMaster) for the module installed
with the host library, or the module named by TAVORIN_MODULE.

  --system   register for every account of this machine (run as root): the
             registry prjTavorin/registry.ini under the first folder of
             XDG_DATA_DIRS (/usr/local/share/prjTavorin/registry.ini)
Without --system the registry is the user's
$XDG_DATA_HOME/prjTavorin/registry.ini (~/.local/share/prjTavorin/registry.ini);
a user's own entries win over the machine's. TAVORIN_REGISTRY names one file for
both. The other commands register the module for the user themselves when no
registry knows it yet.

Examples:
  sudo tavorin register --system
  tavorin register
)";

// The number of classes is written by hand and stands for the list in registerCommand: clsSOA,
// clsOpenConnection and clsMaster make three, so a fourth class would change both texts. The
// option picks the same registry in both commands. What was registered with --system is therefore
// removed with --system too; without it the command works on the user's registry, and the
// machine's entries stay in force.
const char* const unregisterCommand = R"(Usage: tavorin unregister [--system]

Removes the component's three classes from the user's registry (or with --system
from the machine's, see tavorin register --help) and leaves every other entry as
it was.

Example:
  tavorin unregister
)";

// No member or error number is listed here, because the command reads them from the module; a new
// member needs no edit to this text. That differs from master and consolidated, whose texts state
// the 35 properties and the 89 and 11 array values as fixed numbers. The example depends on the
// reference going to standard output, where the shell can redirect it into a file.
const char* const describe = R"(Usage: tavorin describe

Prints the component's reference, read from the registered component module
itself: its classes with ProgIDs and identifiers, every member in its published
order with its kind, type and arguments, and the error numbers a call can return
(Markdown; the reference of docs/COMPONENT.md).

Example:
  tavorin describe > COMPONENT.md
)";

// A macro, not a constant, because the compiler joins only adjacent string literals: master,
// statement and consolidated each close their raw literal, name this block and open another. These
// are ordinary literals, so each line needs its own \n. The blank lines around the block belong to
// the texts that use it: one ends with an empty line before it, the next part opens with a line
// break. The other commands write their connection paragraphs out, so a change to the password
// rules has to be carried there by hand.
#define TAVORIN_CONNECTION_HELP                                                                    \
    "CONNECTION:\n"                                                                                \
    "  --server S            sqlite:DIR (or an existing folder) for the embedded\n"                \
    "                        database, postgresql://[user@]host[:port] or\n"                       \
    "                        postgresql:///SOCKET-DIR, dsn:NAME for an ODBC data\n"                \
    "                        source, or an ODBC server name (host, host,port or\n"                 \
    "                        host:port)\n"                                                         \
    "  --database D          the default database (PatientData in the demo)\n"                     \
    "  --password-file F     read the password from the first line of F\n"                         \
    "  Otherwise the password comes from TAVORIN_PASSWORD or a prompt; it is never\n"              \
    "  taken from the command line. An embedded database needs none; for a\n"                      \
    "  postgresql:// server without one, libpq reads PGPASSWORD or ~/.pgpass.\n"

// The seven basic properties add up as one hospital number, three names, and one each for house
// and street, barangay and town: 1 + 3 + 3 = 7. House and street is thus a single property. Both
// this count and the 35 are fixed text and must follow the component. A missing record ends with
// exit code 1 here, whereas admissions and history end with 0 when nothing matches, so scripts
// cannot treat the commands alike. In the second example db01 has no scheme in front, which makes
// it an ODBC server name.
const char* const master =
    R"(Usage: tavorin master CONNECTION --hospital-number H [--basic] [--json]

Reads the patient's master record and prints its 35 properties by name, in their
published order.

  --hospital-number H   the patient's hospital number, passed as given
  --basic               read only the seven basic properties (hospital number,
                        the three names, house and street, barangay, town); the
                        rest print empty
  --json                print one JSON object (SeniorCitizen a Boolean)

)" TAVORIN_CONNECTION_HELP R"(
Exit code 0 when the record was found, 1 otherwise (one line says why).

Examples:
  tavorin master --server sqlite:demo --database PatientData \
      --hospital-number H000001
  tavorin master --server db01 --database PatientData \
      --password-file ~/.billing-pw --hospital-number 0012345 --json
)";

// The paragraph on whole files, "-", devices and links tells users what StagedOutput promises, so
// the two must change together. The stop codes follow StopSignals::exitCode(): 128 + 15 = 143 for
// SIGTERM and 128 + 2 = 130 for SIGINT. In the first example no output option is given, so the
// lines go to standard output and can be piped to less, while progress stays on standard error.
// The second asks for --summary-only, so --pdf with --print yields one report and no soa-2.pdf; a
// full statement would make both files.
const char* const statement = R"(Usage: tavorin statement CONNECTION REQUEST [options]

Produces the text statement of account of one admission, as the statement window
does: the detailed listing, then the summary (or one of them alone).

REQUEST:
  --hospital-number H   the patient's hospital number (required)
  --admission A         the admission number (required)
  --user U              the user id the statement's lines are stored under
                        (required)
  --user-name N         the user's name
  --department NAME     the department (sorting type 4 lists this department
                        only)
  --sorting N           the sorting type: 1 by date with the summary (the
                        default), 4 one department's transactions
  --hospital-company T  --hospital-address T  --tin T  --hospital-phone T
                        the hospital header texts printed on every page; each
                        one left out comes from the settings HospitalCompany,
                        HospitalAddress, HospitalTin, HospitalPhone
                        (/etc/xdg/tavorin/tavorin.conf)
Options:
  --summary-only        the summary alone
  --detailed-only       the detailed listing alone
  --print               send the statement to the printer without a dialog:
                        --printer, else the Printer setting, else the CUPS
                        default (LPDEST, PRINTER, lpoptions -d, the server's
                        default). Each job, its queue and its CUPS job id are
                        said on standard error
  --printer QUEUE       the CUPS queue to print on (with --print, and the Print
                        button of the window with --gui)
  --print-mode MODE     pdf (the default) or text: text sends the stored lines
                        as plain text, 72 to a page with a form feed, for
                        printers on raw queues (dot-matrix and line printers);
                        queues named in the TextPrinters setting always take
                        text
  --pdf FILE            also write the statement as a PDF to FILE. A full
                        statement with --print comes as two reports, the listing
                        and then the summary: the second goes to FILE with "-2"
                        before the extension (soa.pdf, soa-2.pdf)
  --text FILE           also write the statement's lines to FILE, each page of
                        72 lines ended by a form feed, so it can go to a text
                        printer with lp -o raw (a second report likewise:
                        soa.txt, soa-2.txt)
  --mail ADDRESS        also mail the --pdf FILE to ADDRESS through the SMTP
                        server of the MailServer setting (see tavorin(1)); a
                        message that is not taken is an error naming the
                        recipient and the server's reply
  --gui                 show the real windows and wait until they are closed
The admission must exist and belong to the hospital number (a billing database
without the admission-owner check of billingdb/SCHEMA.md gets the statement and
a warning that it was not checked); --summary-only and --detailed-only exclude
each other, an option is given once, and --sorting 4 without --department warns
that the listing will be empty. Without --gui the run is unattended: no window
appears, progress goes to standard error, and without --pdf, --text and --print
the lines go to standard output. With --gui a build that fails is shown in the
window and, once it is closed, ends the run as an unattended one does. Files
appear only whole: each is read back from the disk before it is moved into
place, and a failed or stopped run (a full disk, SIGTERM, SIGINT, SIGHUP) leaves
FILE as it was. FILE "-" is standard output; a FILE that is not a plain file
(/dev/stdout, a device, a FIFO, a terminal) is written where it is, every report
in turn, and never replaced; a FIFO needs its reader first. A link to a plain
file has that file replaced and stays a link.

)" TAVORIN_CONNECTION_HELP R"(
Exit code 0 on success, 1 with one line naming the problem otherwise, 128 + the
signal when stopped (143 for SIGTERM, 130 for SIGINT).

Examples:
  tavorin statement --server sqlite:demo --database PatientData \
      --hospital-number H000001 --admission A000001 --user CLERK1 | less
  tavorin statement --server db01 --database PatientData \
      --hospital-number 0012345 --admission 2026-00123 --user CLERK1 \
      --hospital-company "SAN LORENZO MEDICAL CENTER" --summary-only \
      --pdf soa.pdf --print
)";

// --print does not count as an output of its own: the text asks for --pdf, --params or --gui
// besides it, while statement accepts --print alone. --user is optional here because it only goes
// into the archive; statement requires it, as its lines are stored under that id. The command is
// not a pure read: an inpatient admission gets room charges posted before the statement is made.
// The 89 and 11 are fixed text and have to follow the report's parameter arrays. The second
// example meets the output rule with --params and --gui, without a PDF.
const char* const consolidated =
    R"(Usage: tavorin consolidated CONNECTION --hospital-number H --admission A
                            [options]

Produces the preliminary statement of account (the consolidated statement) of
one admission. For an inpatient admission the room charges due are posted first.

  --hospital-number H   the patient's hospital number (required)
  --admission A         the admission number (required)
  --user U              the clerk's user id, kept with the statement in the
                        statement archive (Archive=on)
  --user-name N         the name printed as the preparer
  --department D        the department of the request
  --pdf FILE            write the statement as a PDF to FILE
  --params FILE         write the report's parameter arrays to FILE as JSON:
                        {"main": [89 values], "subreport": [11 values]}
  --print               also print the statement without a dialog on --printer,
                        else the Printer setting, else the CUPS default (LPDEST,
                        PRINTER, lpoptions -d); the job and its CUPS job id are
                        said on standard error
  --printer QUEUE       the CUPS queue to print on (with --print, and the one
                        the window's Print button offers first with --gui)
  --gui                 show the real window and wait until it is closed
At least one of --pdf, --params and --gui is needed, and each option is given
once. The admission must exist and belong to the hospital number (where the
billing database has the admission-owner check of billingdb/SCHEMA.md; else a
warning says it was not checked). An admission without transactions shows
nothing: the program says so and exits with 0. Files appear only whole: each is
read back from the disk before it is moved into place, and a failed or stopped
run (a full disk, SIGTERM, SIGINT, SIGHUP) leaves FILE as it was; a stopped run
exits with 128 + the signal.

)" TAVORIN_CONNECTION_HELP R"(
Examples:
  tavorin consolidated --server sqlite:demo --database PatientData \
      --hospital-number H000001 --admission A000001 --user CLERK1 \
      --user-name "Ana Reyes" --pdf soa.pdf
  tavorin consolidated --server db01 --database PatientData \
      --hospital-number 0012345 --admission 2026-00123 --params arrays.json \
      --gui
)";

// The two forms differ in their defaults. A folder gets 40 patients unless told otherwise, a
// server gets only the reference rows unless --patients is given, so the second example loads no
// generated patients. The first makes 200 patients from seed 7 and keeps about 60 transactions for
// each inpatient admission. --create deals with a database that is missing, --replace with schemas
// that are already there; without them the command refuses instead of creating or dropping
// anything on the server. The shared connection block would be wrong here, since it offers dsn:
// and ODBC names and a password prompt.
const char* const initDb =
    R"(Usage: tavorin init-db DIR [--patients N] [--transactions-per-admission M]
                       [--seed S]
       tavorin init-db --postgresql URL --database NAME [--create] [--replace]
                       [--password-file F] [--patients N ...]

With DIR: creates the embedded reference billing database in DIR (made when
missing): the files PatientData.sqlite, Billing.sqlite, Station.sqlite and
Build_file.sqlite with their procedures and a generated hospital. It refuses to
overwrite an existing database. The files are made in a hidden staging folder
and appear together once complete: a run stopped or killed part-way leaves DIR
as it was, and the next run removes what it staged.

With --postgresql: loads the reference schema (schemas billing, station,
build_file), every procedure and the hospital's reference rows into database
NAME of a PostgreSQL server, in one transaction, and says what it made.

  --postgresql URL                postgresql://[user@]host[:port] or a socket
                                  folder (postgresql:///run/postgresql); without
                                  a user, libpq's (PGUSER, else your login name)
  --database NAME                 the database to load
  --create                        create NAME when the server has none
  --replace                       drop the three schemas when they are there
                                  already (without it, a database that has them
                                  is refused)
  --password-file F               the password on the first line of F; otherwise
                                  TAVORIN_PASSWORD, else libpq (PGPASSWORD,
                                  ~/.pgpass)
  --patients N                    how many patients to generate (default 40; on
                                  a server only when given)
  --transactions-per-admission M  about how many transactions each inpatient
                                  admission gets (default 60)
  --seed S                        the generator's seed (default 1; the same seed
                                  gives the same hospital)

Then connect with --server sqlite:DIR --database PatientData, or --server URL
--database NAME.

Examples:
  tavorin init-db /srv/billing-test --patients 200 --seed 7
  tavorin init-db --postgresql postgresql://billing_admin@db01 \
      --database PatientData --create
)";

// The default folder ./demo is the one that the sqlite:demo examples of the other commands name,
// so those examples find a database after a plain "tavorin demo" run from the same directory. An
// existing database is used again and not generated anew, and the four output names are fixed: a
// second run into the same folder writes under the same names. The example's /tmp/tavorin-demo is
// the folder that the second example in program connects to.
const char* const demo = R"(Usage: tavorin demo [DIR]

Makes the demo database in DIR (default: ./demo) when it is missing, or uses the
one there, then produces the full statement of the sample admission as
DIR/statement.pdf and DIR/statement.txt, shows its first page here, and makes
the preliminary statement of account DIR/consolidated.pdf with its parameter
arrays in DIR/consolidated.json.

Example:
  tavorin demo /tmp/tavorin-demo
)";

// Each worker gets its own user id because a text statement's lines are stored under that id: with
// --user CLERK1 and -j 8 the ids run from CLERK1-1 to CLERK1-8, so statements made at once do not
// share a line store. The last example gives its part of a list its own user and --out folder for
// the same reason, and because one folder takes one batch at a time. The exit codes are 128 plus
// the signal: 129 for SIGHUP (1), 130 for SIGINT (2), 143 for SIGTERM (15). Unlike in statement, a
// first SIGINT lets the admissions in progress finish.
const char* const batch =
    R"(Usage: tavorin batch CONNECTION ADMISSIONS --out DIR [--user U] [options]

Produces the text statement of account (or with --consolidated the preliminary
statement) of every admission of a list, one PDF per admission in DIR, and keeps
an index of what came of each.

ADMISSIONS (one of):
  --admissions FILE     one admission a line, "HOSPITAL-NUMBER ADMISSION-NUMBER"
                        or CSV "hospital number,admission number" (a first line
                        naming the columns is skipped, so are blank lines and
                        lines starting with #)
  --discharged D        the admissions discharged on D (YYYY-MM-DD) or in D1..D2
  --open-balance        the admissions whose balance is not zero (with
                        --discharged: those of them)
OUTPUT:
  --out DIR             the folder of the statements (made when missing):
                        ADMISSION-statement.pdf (with --text also
                        ADMISSION-statement.txt), or ADMISSION-consolidated.pdf,
                        and DIR/index.csv
  --text                also write each statement's lines
  --consolidated        the preliminary statement of account instead of the text
                        one
  --print               also send each statement to the printer
  --printer NAME        that CUPS queue instead of the default one
  --resume              finish a batch begun in DIR: the admissions whose output
                        is already whole are skipped, the others made again;
                        only with the list, database and request the batch was
                        begun with (any other is refused, naming the difference)
  --mail                mail each statement to the address of its line's third
                        column (CSV "hospital number,admission number,email");
                        index.csv records the Message-ID, the server's reply or
                        why it did not go, and --resume --mail sends only what
                        was not sent
  --resend              with --resume --mail, mail again those sent before
WORKERS:
  -j N, --jobs N        N statements at once, each by its own process and
                        connection (default: the number of processors for a
                        database server, 1 for the embedded database, where
                        writers queue)
REQUEST (as tavorin statement):
  --user U              the clerk's user id (required for the text statement);
                        worker k stores its lines as U-k (CLERK1-1, CLERK1-2,
                        ...)
  --user-name N  --department NAME  --sorting N  --summary-only  --detailed-only
  --hospital-company T  --hospital-address T  --tin T  --hospital-phone T
  (--consolidated takes --user-name and --department only)

CONNECTION: --server S --database D [--password-file F], as tavorin statement;
the password is asked for once and handed to the workers in their environment.
The lists of --discharged and --open-balance come from the reference database's
admission search (see tavorin admissions).

DIR/index.csv has one row per admission, written as the admission ends:
admission, hospital_number, patient, user, pages, amount (to pay; negative: to
claim; empty for the preliminary statement and a listing alone), output,
error_number, error_text (both empty on success; the component's error number,
else the worker's exit code). An admission that fails is reported and the batch
goes on. Progress goes to standard error. SIGINT (Ctrl-C) begins no further
admission and ends once those in progress are done, the index true (a second
SIGINT, SIGTERM or SIGHUP stops them too: they are in the index as stopped);
--resume finishes the batch. One batch at a time uses DIR: a second is refused,
naming the one that has it. A repeated line of the list is one statement; an
admission under a second hospital number gets its own row and error.

Exit code 0 when every admission succeeded, 1 when one failed (or the batch
could not begin: one line says why), 130 when stopped by SIGINT (143 SIGTERM,
129 SIGHUP).

Examples:
  tavorin batch --server sqlite:demo --database PatientData \
      --discharged 2026-12-15 --user CLERK1 --out /srv/soa/2026-12-15
  tavorin batch --server postgresql://clerk@db01 --database PatientData \
      --open-balance --user CLERK1 \
      --hospital-company "SAN LORENZO MEDICAL CENTER" --out month-end -j 8
  tavorin batch --server postgresql://clerk@db01 --database PatientData \
      --admissions part-2-of-4.csv --user CLERK2 --out /srv/soa/part-2 --resume
)";

const char* const admissions =
    R"(Usage: tavorin admissions CONNECTION [--name TEXT] [--hospital-number H]
                          [--discharged DATE[..DATE]] [--open-balance] [--json]

Lists the admissions of the billing database that meet every condition given
(all of them without one): admission number, hospital number, patient, kind (I
inpatient, O outpatient), admission and discharge dates and the ledger's balance
(charges less credits).

  --name TEXT            part of the patient's name, in any case ("cruz" finds
                         "DELA CRUZ, JUAN S.") and with or without its accents
                         ("ibanez" and "IBAÑEZ" find "IBAÑEZ, JOSÉ")
  --hospital-number H    the patient's hospital number, exactly
  --discharged D         discharged on D (YYYY-MM-DD), or in a range D1..D2
                         (either end may be left out: 2026-12-01.. is every
                         discharge since)
  --open-balance         only admissions whose balance is not zero
  --json                 one JSON array of objects instead of the table

CONNECTION: --server sqlite:DIR (or the folder) or
postgresql://[user@]host[:port], and --database D; --password-file F, else
TAVORIN_PASSWORD, else libpq (PGPASSWORD, ~/.pgpass). The search is a procedure
of the reference billing database (see billingdb/SCHEMA.md): an extension, and
a database without it is refused in one line.

Exit code 0 (also when nothing matches: the table says so), 1 with one line
naming the problem.

Examples:
  tavorin admissions --server sqlite:demo --database PatientData --name cruz
  tavorin admissions --server postgresql://clerk@db01 --database PatientData \
      --discharged 2026-12-01..2026-12-31 --open-balance --json
)";

#undef TAVORIN_CONNECTION_HELP

// The connection macro is undefined just above, so this text and those after it spell their
// connection paragraph out; a new text that wants the shared block has to stand before the #undef.
// Only statements made while Archive=on was set can appear, so an empty list does not show that
// none was issued. The statement number in the listing is the NUMBER that reprint and verify take.
// Both date limits include their own day: --from 2026-12-01 --to 2026-12-31 covers the whole
// month.
const char* const history =
    R"(Usage: tavorin history CONNECTION [--admission A] [--hospital-number H]
                       [--user U] [--from DATE] [--to DATE] [--json]

Lists the statements kept in the statement archive (the setting Archive=on keeps
every statement shown, printed or exported) that meet every condition given:
statement number, when it was issued, admission, hospital number, patient, kind,
the clerk who issued it and the amount to pay (a claim in parentheses). Under
each comes its trail: every print and export of it, reprints included, with
when, the clerk, the printer queue and job or the file, and the pages.

  --admission A          the admission number, exactly
  --hospital-number H    the patient's hospital number, exactly
  --user U               the user id of the clerk who issued it
  --from DATE, --to DATE issued on or after, on or before that day (YYYY-MM-DD)
  --json                 one JSON array of objects instead of the table (each
                         statement's trail as its array "trail")

CONNECTION: --server sqlite:DIR (or the folder) or
postgresql://[user@]host[:port], and --database D; --password-file F, else
TAVORIN_PASSWORD, else libpq. The archive is part of the reference billing
database (billingdb/SCHEMA.md says how to add it to a server).

Exit code 0 (also when nothing matches), 1 with one line naming the problem.

Example:
  tavorin history --server sqlite:demo --database PatientData \
      --admission A000001
)";

// The bars in the synopsis make the outputs alternatives: one run gives a PDF, a text file or a
// print job, whereas statement can produce several together. --user is required although nothing
// is computed anew, because the kept lines pass through that user's line store on their way out.
// The digest is checked before any output, so an entry that was changed produces none. A reprint
// leaves its own mark, since history shows it in the trail of the original statement.
const char* const reprint =
    R"(Usage: tavorin reprint CONNECTION NUMBER --user U [--user-name N]
                       [--pdf FILE | --text FILE | --print [--printer QUEUE]]

Reproduces statement NUMBER from the statement archive exactly as it was issued:
the same lines, whatever has changed in the billing data since. Its content is
checked against its digest first; a changed entry is refused. Without an output
the lines go to standard output.

  --user U               the clerk who reprints it (the reprint goes through
                         that user's line store)
  --pdf FILE             write the PDF
  --text FILE            write the lines
  --print                send it to the printer without a dialog: --printer,
                         else the Printer setting, else the CUPS default
  --printer QUEUE        the CUPS queue to print on (with --print)

CONNECTION: --server S --database D [--password-file F], as tavorin statement.

Exit code 0 on success, 1 with one line naming the problem.

Examples:
  tavorin reprint --server sqlite:demo --database PatientData 17 \
      --user CLERK1 --pdf soa.pdf
  tavorin reprint --server sqlite:demo --database PatientData 17 \
      --user CLERK1 --print --printer billing-laser
)";

// A check by NUMBER and a check with --all answer different questions. Entry 17 can match its own
// digest although entry 16 has been removed; only --all compares each entry with the one before it
// and finds the gap. It names the first bad entry alone, so a later one may show up only in
// another run. --pdf belongs to the NUMBER form, as a signed file is compared with one statement.
// Exit code 1 covers both a mismatch and a missing statement, so a script needs the printed line
// to tell them apart.
const char* const verify =
    R"(Usage: tavorin verify CONNECTION NUMBER [--pdf FILE] | --all [--key-file FILE]

Checks statement NUMBER of the statement archive against its digest, which
covers every field of the entry: whether what the archive holds is what was
issued. With --all, checks every entry in number order, and that each is
chained to the one before it, so that an entry changed, removed or put in later
is found; the first one is named, and why.

  --pdf FILE            with NUMBER, also check a signed PDF of it: the
                        signature is valid over the whole file, made by the
                        certificate the archive recorded for the statement, and
                        names this statement and the digest of its content

Entries digested with the archive key (the setting ArchiveKeyFile) are verified
only with that key: --key-file FILE, or TAVORIN_ARCHIVEKEYFILE. The file must be
private to its owner (chmod 600). Entries of the first archives carry a digest
of their content alone and are listed as not chained.

CONNECTION: --server S --database D [--password-file F], as tavorin statement.

Exit code 0 when it matches, 1 when it does not or there is no such statement
(one line says which).

Example:
  tavorin verify --server sqlite:demo --database PatientData 17
)";

// Each command listed here has a help text of its own above, so a new command needs both an entry
// in this list and a constant. Descriptions start after 24 characters: "unregister [--system]"
// with its indent takes 23 and still fits on one line, while longer forms push their description
// to the next. CONNECTION and REQUEST are explained once at the end so that the entries stay
// short. The first two examples belong together: demo makes the database in /tmp/tavorin-demo that
// statement then reads.
const char* const program = R"(Usage: tavorin COMMAND [options]   (tavorin COMMAND --help for each)

Commands:
  demo [DIR]            make the demo database (if missing) and produce
                        statements from it
  init-db DIR           create the embedded reference billing database
  init-db --postgresql URL --database NAME [--create]
                        load the reference database into a PostgreSQL server
  statement CONNECTION REQUEST
                        the text statement of account of one admission
  consolidated CONNECTION --hospital-number H --admission A
                        the preliminary statement of account
  master CONNECTION --hospital-number H
                        a patient's master record
  admissions CONNECTION [--name TEXT] [--discharged DATE[..DATE]]
                        find admissions by patient name, number, discharge or
                        balance
  batch CONNECTION (--admissions FILE | --discharged DATE | --open-balance)
        --out DIR       the statements of many admissions, -j N at once
  history CONNECTION [--admission A] [--user U] [--from D] [--to D]
                        the statements kept in the statement archive
  reprint CONNECTION NUMBER --user U [--pdf FILE | --text FILE | --print]
                        a kept statement exactly as it was issued
  verify CONNECTION NUMBER | --all
                        check kept statements against their digests
  register [--system]   register the component module
  unregister [--system] remove the component module's registration
  describe              the component's classes, members and error numbers
  --version             the version of the program and of the host library

CONNECTION: --server S --database D [--password-file F]; the password comes
from that file, TAVORIN_PASSWORD or a prompt, never from the command line (an
embedded database needs none).
REQUEST:    --hospital-number H --admission A --user U [--user-name N]
            [--department D] [--sorting N] [--hospital-company T]
            [--hospital-address T] [--tin T] [--hospital-phone T]
Exit code 0 on success, 1 with one line naming the problem, 128 + the signal
when stopped by SIGTERM, SIGINT or SIGHUP. man tavorin tells the settings, the
environment and the files.

Examples:
  tavorin demo /tmp/tavorin-demo
  tavorin statement --server sqlite:/tmp/tavorin-demo --database PatientData \
      --hospital-number H000001 --admission A000001 --user CLERK1
  tavorin consolidated --server db01 --database PatientData \
      --password-file ~/.billing-pw --hospital-number 0012345 \
      --admission 2026-00123 --pdf soa.pdf
)";

// An ordinary literal, so the line end is written as \n. It repeats the synopsis of program
// without the pointer to --help, which briefEnd supplies; a change to the synopsis concerns both.
const char* const brief = "Usage: tavorin COMMAND [options]\n";

// Kept apart from brief, and each piece ends its own line, so either can be printed alone or other
// lines can go between them. The text starts right after the opening parenthesis, which lets it
// follow a finished line without a gap. It sends the reader to program for the list and to the
// single texts for details, so it holds only as long as each command has its own help.
const char* const briefEnd =
    R"(tavorin --help describes each command in a line, tavorin COMMAND --help in
full, man tavorin the settings and files.
)";

} // namespace tavorin::usage
