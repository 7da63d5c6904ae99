// Rendering a 200-page text statement to PDF: our report engine reading the user's lines
// from the embedded line store and writing the PDF, against enscript (72 lines a page)
// piped to ps2pdf on the same lines, in the same run. A clerk waits for this at every
// statement, so it must stay well ahead of the classic text-to-PDF pipeline.
//
// Then the statement of an admission of 20,000 transactions, laid out once: the lines
// writer against Qt's engine on the same pages (before and after in one run), and the
// lines writer at the deflate levels 1, 6, 7 and 9, each with the size of its file.
//
// Last the consolidated statement's form: the form writer against Qt's engine on the same
// page, each with the size of its file.

#include "reportengine/FormPdf.h"
#include "reportengine/LinesPdf.h"
#include "reportengine/PageRenderer.h"
#include "reportengine/Report.h"
#include "values/ComponentError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

using tavorin::Report;

namespace {

// 200 pages of 72 lines make 14,400 lines. The page count is also compared with the report's at
// the end of main, so both must match what the template puts on a page.
constexpr int kPages = 200;
constexpr int kLinesPerPage = 72;
constexpr int kRounds = 3;

// The lines depend on the index alone and so repeat from run to run. Index 30 gives the date
// 12/03/2026, the number 100030, the amount 375.00 (30 * 12.5) and the running figure 97.50 (30 *
// 3.25), padded to 120 characters.
QStringList statementLines() {
    QStringList lines;
    for (int i = 0; i < kPages * kLinesPerPage; ++i) {
        QString line = u"%1 %2 PHARMACY  PARACETAMOL 500MG TAB  DELA CRUZ, JUAN   %3  %4"_s
                           .arg(u"12/%1/2026"_s.arg(1 + i % 28, 2, 10, QLatin1Char('0')))
                           .arg(100000 + i)
                           .arg(double(i % 997) * 12.5, 12, 'f', 2)
                           .arg(double(i) * 3.25, 14, 'f', 2);
        lines << line.leftJustified(120, QLatin1Char(' '));
    }
    return lines;
}

// Makes the two database files the report is pointed at. The directory must not hold an earlier
// store: the tables are created without a check for existing ones, and the inserts would add to
// the old lines.
void makeLineStore(const QString& dir, const QStringList& lines) {
    // Opening for writing creates the file, and an empty file is a valid SQLite database without
    // tables.
    QFile(QDir(dir).filePath(u"PatientData.sqlite"_s)).open(QIODevice::WriteOnly);
    {
        // The block ends the life of the handle and the query before removeDatabase drops the
        // connection by name.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench"_s);
        db.setDatabaseName(QDir(dir).filePath(u"Billing.sqlite"_s));
        db.open();
        QSqlQuery q(db);
        // The catalog holds the SQL of each procedure by name and step; the report's query is
        // stored here as data.
        q.exec(u"CREATE TABLE _procedures (name TEXT NOT NULL, step INTEGER NOT NULL, "
               u"sql TEXT NOT NULL, PRIMARY KEY (name, step))"_s);
        q.exec(u"CREATE TABLE tbBillSOALines (UserID TEXT NOT NULL, LineNo INTEGER "
               u"NOT NULL, LineText TEXT)"_s);
        // The stored text names its table through Billing, so it runs only where this file is
        // attached under that name. The lines come back in the order of LineNo, with the user as
        // ?1.
        q.exec(u"INSERT INTO _procedures VALUES ('sp_billing_soa_get_lines', 1, "
               u"'SELECT LineNo, LineText FROM Billing.tbBillSOALines WHERE UserID "
               u"= ?1 ORDER BY LineNo')"_s);
        // One transaction for the inserts avoids a commit for every line.
        db.transaction();
        q.prepare(u"INSERT INTO tbBillSOALines VALUES ('CLERK', ?, ?)"_s);
        for (int i = 0; i < lines.size(); ++i) {
            // Numbering starts at 2, so the 14,400 lines take the numbers 2 to 14401.
            q.addBindValue(i + 2);
            q.addBindValue(lines[i]);
            q.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"bench"_s);
}

// Returns the middle of the sorted times: the second of three rounds, or the third of five. At
// least one round is needed, since the vector would otherwise be empty when it is indexed.
double medianMs(const std::function<void()>& once, int rounds = kRounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        once();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The text export of the statement of one admission of 20,000 transactions, made by the
// tavorin program beside this one (or taken from the whole-process benchmark's run).
QStringList longStatement(const QString& scratch, const QString& bin) {
    // An existing folder of this name is taken as a finished database and is not built again. A
    // failure at any step gives an empty list, which the caller rejects by its length.
    const QString folder = scratch + u"/sqlite-20000"_s;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The fixed zone, locale and clock keep the statement the same from run to run, and the XDG
    // folders inside scratch keep the user's own settings out of it.
    env.insert(u"TZ"_s, u"UTC"_s);
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    env.insert(u"TAVORIN_CLOCK"_s, u"2026-12-22T10:30:00"_s);
    env.insert(u"TAVORIN_PASSWORD"_s, QString());
    env.insert(u"XDG_CONFIG_HOME"_s, scratch + u"/xdg-config"_s);
    env.insert(u"XDG_DATA_HOME"_s, scratch + u"/xdg-data"_s);
    // Runs the program to its end, for at most 600,000 ms (ten minutes). A program that cannot
    // start, runs out of time or exits with another code than 0 counts as failed.
    const auto tavorin = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(bin + u"/tavorin"_s, arguments);
        return process.waitForFinished(600000) && process.exitCode() == 0;
    };
    if (!QDir(folder).exists() && !tavorin({u"init-db"_s, folder, u"--patients"_s, u"1"_s,
                                            u"--transactions-per-admission"_s, u"20000"_s})) {
        return {};
    }
    const QString text = scratch + u"/statement-20000.txt"_s;
    // The export is made anew on each run, even over a database that was already there.
    if (!tavorin({u"statement"_s, u"--server"_s, u"sqlite:"_s + folder, u"--database"_s,
                  u"PatientData"_s, u"--hospital-number"_s, u"H000001"_s, u"--admission"_s,
                  u"A000001"_s, u"--user"_s, u"BENCH"_s, u"--text"_s, text})) {
        return {};
    }
    QFile file(text);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Each stored page of the export ends with a form feed.
    QStringList lines =
        QString::fromUtf8(file.readAll()).remove(QLatin1Char('\f')).split(QLatin1Char('\n'));
    // The line end after the last line leaves one empty entry after the split: "a\nb\n" becomes a,
    // b and an empty text. Only that one is dropped; blank lines inside the statement stay.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

int longStatementRows(const QString& scratch, const QString& bin) {
    const QStringList lines = longStatement(scratch, bin);
    // A complete statement has at least 30,000 lines here, so this catches both the empty list of
    // a failure and a cut-off export.
    if (lines.size() < 30000) {
        std::fprintf(stderr, "bench_pdf: the 20,000-transaction statement could not be made\n");
        return 1;
    }
    const QString dir = scratch + u"/long"_s;
    // The scratch folder may be a lasting one, and makeLineStore needs a directory without an
    // earlier store.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    makeLineStore(dir, lines);
    auto report = Report::open(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype2.rpt"));
    report->setLogOnInfo(0, dir, u"PatientData"_s, u"sa"_s, QString());
    report->setParameterValue(0, u"CLERK"_s);
    report->setReportTitle(u"SOA A000001 MACARAEG, ROMEO M."_s);
    report->setField(u"Admission"_s, u"A000001"_s);
    report->setField(u"Patient"_s, u"MACARAEG, ROMEO M."_s);
    // The layout is made once, outside the timed parts, so the figures below compare the writing
    // of the same pages alone.
    const tavorin::Document& document = report->layout();
    // The writer takes zero-based page numbers with the last one included, hence the size less
    // one.
    const int last = static_cast<int>(document.pages.size()) - 1;
    QByteArray qt;
    const double qtMs = medianMs([&] { qt = tavorin::PageRenderer::qtPdfBytes(document); }, 3);
    std::fprintf(stderr, "Qt's engine: %d pages, %.1f ms, %lld bytes\n", last + 1, qtMs,
                 static_cast<long long>(qt.size()));
    // Stays empty when the lines writer declines the document, which ends the benchmark with an
    // error instead of a row.
    std::optional<QByteArray> ours;
    double chosenMs = 0;
    // The closing row uses the time of the level equal to kCompression. That constant must
    // therefore be one of the levels listed here; otherwise chosenMs stays 0.
    for (int level : {1, 6, 7, 9}) {
        // The result is assigned in every round, so the size printed below is that of the last
        // one.
        const double ms = medianMs(
            [&] { ours = tavorin::LinesPdf::write(document, 0, last, QByteArray(), level); }, 5);
        if (!ours) {
            std::fprintf(stderr, "bench_pdf: the lines writer declined the statement\n");
            return 1;
        }
        std::fprintf(stderr, "lines writer, level %d: %.1f ms, %lld bytes\n", level, ms,
                     static_cast<long long>(ours->size()));
        if (level == tavorin::LinesPdf::kCompression) {
            chosenMs = ms;
        }
        std::printf("{\"benchmark\": \"lines PDF writer, 20,000 (%d lines), deflate %d: %lld "
                    "KB\", \"ours\": %.1f, \"peer\": %.1f, \"unit\": \"ms\", \"peer_name\": "
                    "\"Qt's engine on the same pages: %lld KB\", \"file_bytes\": %lld}\n",
                    static_cast<int>(lines.size()), level,
                    static_cast<long long>(ours->size() / 1024), ms, qtMs,
                    static_cast<long long>(qt.size() / 1024), static_cast<long long>(ours->size()));
    }
    // The target is a speedup: if Qt's engine takes 500 ms, the lines writer may take at most 100
    // ms.
    std::printf("{\"benchmark\": \"lines PDF writer against Qt's engine, 20,000\", \"ours\": "
                "%.1f, \"peer\": %.1f, \"unit\": \"ms\", \"peer_name\": \"Qt's engine (the "
                "writer before)\", \"target\": \"at least 5x faster\", \"min_speedup\": 5.0}\n",
                chosenMs, qtMs);
    return 0;
}

// The consolidated form of one admission as its request fills it, its page laid out once.
int formRows() {
    auto report =
        Report::open(QStringLiteral(TAVORIN_TEMPLATES_DIR "/CorvaneSOAWithBackbone_New.rpt"));
    // Gives each parameter a value of its own type, different by index: parameter 2 becomes 2469.0
    // if it is a number, otherwise TEXT 2.
    const auto fill = [](Report& form) {
        for (int i = 0; i < form.parameterCount(); ++i) {
            const bool number =
                form.parameterField(i).type == tavorin::ParameterFieldDefinition::Type::Number;
            form.setParameterValue(i,
                                   number ? QVariant(1234.5 * i) : QVariant(u"TEXT %1"_s.arg(i)));
        }
    };
    fill(*report);
    // The subreport has parameters of its own, which are filled like the main form's before the
    // layout is made.
    fill(report->openSubreport(u"CorvaneSOAWithBackbone_WithSubReport.rpt"_s));
    report->setReportTitle(u"Preliminary SOA A000001 MACARAEG, ROMEO M."_s);
    report->setReportSubject(u"Preliminary Statement of Account, admission A000001"_s);
    const tavorin::Document& document = report->layout();
    QByteArray qt;
    const double qtMs = medianMs([&] { qt = tavorin::PageRenderer::qtPdfBytes(document); });
    std::optional<QByteArray> ours;
    // First and last page are both 0, so exactly one page is written.
    const double oursMs = medianMs([&] { ours = tavorin::FormPdf::write(document, 0, 0, {}); });
    if (!ours) {
        std::fprintf(stderr, "bench_pdf: the form writer declined the consolidated statement\n");
        return 1;
    }
    std::fprintf(stderr,
                 "consolidated form: Qt's engine %.2f ms, %lld bytes; form writer %.2f "
                 "ms, %lld bytes\n",
                 qtMs, static_cast<long long>(qt.size()), oursMs,
                 static_cast<long long>(ours->size()));
    std::printf("{\"benchmark\": \"form PDF writer against Qt's engine, the consolidated "
                "statement: %lld KB\", \"ours\": %.2f, \"peer\": %.2f, \"unit\": \"ms\", "
                "\"peer_name\": \"Qt's engine on the same page: %lld KB\", \"file_bytes\": "
                "%lld}\n",
                static_cast<long long>(ours->size() / 1024), oursMs, qtMs,
                static_cast<long long>(qt.size() / 1024), static_cast<long long>(ours->size()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The platform plugin is picked when QGuiApplication is constructed, so the variable must be
    // set before that. Offscreen needs no display; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QTemporaryDir scratch(qEnvironmentVariableIsEmpty("TAVORIN_BENCH_DIR")
                              ? QDir::tempPath() + u"/bench_pdf-XXXXXX"_s
                              : qEnvironmentVariable("TAVORIN_BENCH_DIR") + u"/bench_pdf-XXXXXX"_s);
    const QString dir = scratch.path();
    const QStringList lines = statementLines();
    // The same lines go into the line store for the report and into a text file for the peer.
    makeLineStore(dir, lines);
    const QString text = QDir(dir).filePath(u"statement.txt"_s);
    {
        // The block closes the file, and so flushes it, before the peer pipeline reads it.
        QFile out(text);
        out.open(QIODevice::WriteOnly);
        out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }

    const QString ours = QDir(dir).filePath(u"ours.pdf"_s);
    int pages = 0;
    try {
        // The timed part covers the whole job: opening the template, logging on, reading the lines
        // and writing the PDF.
        const double oursMs = medianMs([&] {
            auto report =
                Report::open(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype2.rpt"));
            report->setLogOnInfo(0, dir, u"PatientData"_s, u"sa"_s, QString());
            report->setParameterValue(0, u"CLERK"_s);
            report->exportPdf(ours);
            pages = report->layout().pages.size();
        });
        std::fprintf(stderr, "ours: %d pages in %.1f ms\n", pages, oursMs);

        const QString peer = QDir(dir).filePath(u"peer.pdf"_s);
        // The 72 lines a page given to enscript must match kLinesPerPage for both sides to fill
        // the same number of pages.
        const QString pipeline =
            u"enscript -q -B -L 72 -p - '%1' | ps2pdf - '%2'"_s.arg(text, peer);
        bool peerRan = true;
        const double peerMs = medianMs([&] {
            // One failed round keeps peerRan false. The command stands first in the condition so
            // that it still runs in the later rounds.
            peerRan = QProcess::execute(u"sh"_s, {u"-c"_s, pipeline}) == 0 && peerRan;
        });
        if (!peerRan) {
            std::fprintf(stderr, "the peer pipeline failed: is enscript or ghostscript missing?\n");
            return 1;
        }
        std::fprintf(stderr, "peer: %.1f ms\n", peerMs);
        std::printf(
            "{\"benchmark\": \"200-page statement to PDF\", \"ours\": %.1f, \"peer\": %.1f, "
            "\"unit\": \"ms\", \"peer_name\": \"enscript -B -L 72 | ps2pdf\", "
            "\"target\": \"at least 3x faster\", \"min_speedup\": 3.0}\n",
            oursMs, peerMs);
        // With TAVORIN_BENCH_DIR set, the long statement uses that directory itself and not the
        // temporary one inside it, so its database is found again on the next run. The form's rows
        // follow only if this part succeeded.
        if (longStatementRows(qEnvironmentVariableIsEmpty("TAVORIN_BENCH_DIR")
                                  ? dir
                                  : qEnvironmentVariable("TAVORIN_BENCH_DIR"),
                              QCoreApplication::applicationDirPath()) != 0 ||
            formRows() != 0) {
            return 1;
        }
    } catch (const tavorin::ComponentError& error) {
        std::fprintf(stderr, "bench_pdf: %s\n", qPrintable(error.description()));
        return 1;
    }
    // A page count other than 200 makes the run fail even though its rows are printed, because the
    // two sides would not have done the same work.
    return pages == kPages ? 0 : 1;
}
