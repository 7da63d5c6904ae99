// Rendering a 200-page text statement to PDF: our report engine reading the user's lines
// from the embedded line store and writing the PDF, against enscript (72 lines a page)
// piped to ps2pdf on the same lines, in the same run. A clerk waits for this at every
// statement, so it must stay well ahead of the classic text-to-PDF pipeline.
//
// Then the statement of an admission of 20,000 transactions, laid out once: the lines
// writer against Qt's engine on the same pages (before and after in one run), and the
// lines writer at the deflate levels 1, 6, 7 and 9, each with the size of its file.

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

using tavorin::Report;

namespace {

constexpr int kPages = 200;
constexpr int kLinesPerPage = 72;
constexpr int kRounds = 3;

QStringList statementLines() {
    QStringList lines;
    for (int i = 0; i < kPages * kLinesPerPage; ++i) {
        QString line =
            QStringLiteral("%1 %2 PHARMACY  PARACETAMOL 500MG TAB  DELA CRUZ, JUAN   %3  %4")
                .arg(QStringLiteral("12/%1/2026").arg(1 + i % 28, 2, 10, QLatin1Char('0')))
                .arg(100000 + i)
                .arg(double(i % 997) * 12.5, 12, 'f', 2)
                .arg(double(i) * 3.25, 14, 'f', 2);
        lines << line.leftJustified(120, QLatin1Char(' '));
    }
    return lines;
}

void makeLineStore(const QString& dir, const QStringList& lines) {
    QFile(QDir(dir).filePath(QStringLiteral("PatientData.sqlite"))).open(QIODevice::WriteOnly);
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(QDir(dir).filePath(QStringLiteral("Billing.sqlite")));
        db.open();
        QSqlQuery q(db);
        q.exec(
            QStringLiteral("CREATE TABLE _procedures (name TEXT NOT NULL, step INTEGER NOT NULL, "
                           "sql TEXT NOT NULL, PRIMARY KEY (name, step))"));
        q.exec(QStringLiteral("CREATE TABLE tbBillSOALines (UserID TEXT NOT NULL, LineNo INTEGER "
                              "NOT NULL, LineText TEXT)"));
        q.exec(QStringLiteral("INSERT INTO _procedures VALUES ('sp_billing_soa_get_lines', 1, "
                              "'SELECT LineNo, LineText FROM Billing.tbBillSOALines WHERE UserID "
                              "= ?1 ORDER BY LineNo')"));
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO tbBillSOALines VALUES ('CLERK', ?, ?)"));
        for (int i = 0; i < lines.size(); ++i) {
            q.addBindValue(i + 2);
            q.addBindValue(lines[i]);
            q.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}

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
    const QString folder = scratch + QStringLiteral("/sqlite-20000");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("TAVORIN_CLOCK"), QStringLiteral("2026-12-22T10:30:00"));
    env.insert(QStringLiteral("TAVORIN_PASSWORD"), QString());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch + QStringLiteral("/xdg-config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), scratch + QStringLiteral("/xdg-data"));
    const auto tavorin = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(bin + QStringLiteral("/tavorin"), arguments);
        return process.waitForFinished(600000) && process.exitCode() == 0;
    };
    if (!QDir(folder).exists() &&
        !tavorin({QStringLiteral("init-db"), folder, QStringLiteral("--patients"),
                  QStringLiteral("1"), QStringLiteral("--transactions-per-admission"),
                  QStringLiteral("20000")})) {
        return {};
    }
    const QString text = scratch + QStringLiteral("/statement-20000.txt");
    if (!tavorin({QStringLiteral("statement"), QStringLiteral("--server"),
                  QStringLiteral("sqlite:") + folder, QStringLiteral("--database"),
                  QStringLiteral("PatientData"), QStringLiteral("--hospital-number"),
                  QStringLiteral("H000001"), QStringLiteral("--admission"),
                  QStringLiteral("A000001"), QStringLiteral("--user"), QStringLiteral("BENCH"),
                  QStringLiteral("--text"), text})) {
        return {};
    }
    QFile file(text);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Each stored page of the export ends with a form feed.
    QStringList lines =
        QString::fromUtf8(file.readAll()).remove(QLatin1Char('\f')).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

int longStatementRows(const QString& scratch, const QString& bin) {
    const QStringList lines = longStatement(scratch, bin);
    if (lines.size() < 30000) {
        std::fprintf(stderr, "bench_pdf: the 20,000-transaction statement could not be made\n");
        return 1;
    }
    const QString dir = scratch + QStringLiteral("/long");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    makeLineStore(dir, lines);
    auto report = Report::open(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype2.rpt"));
    report->setLogOnInfo(0, dir, QStringLiteral("PatientData"), QStringLiteral("sa"), QString());
    report->setParameterValue(0, QStringLiteral("CLERK"));
    report->setReportTitle(QStringLiteral("SOA A000001 MACARAEG, ROMEO M."));
    report->setField(QStringLiteral("Admission"), QStringLiteral("A000001"));
    report->setField(QStringLiteral("Patient"), QStringLiteral("MACARAEG, ROMEO M."));
    const tavorin::Document& document = report->layout();
    const int last = static_cast<int>(document.pages.size()) - 1;
    QByteArray qt;
    const double qtMs = medianMs([&] { qt = tavorin::PageRenderer::qtPdfBytes(document); }, 3);
    std::fprintf(stderr, "Qt's engine: %d pages, %.1f ms, %lld bytes\n", last + 1, qtMs,
                 static_cast<long long>(qt.size()));
    std::optional<QByteArray> ours;
    double chosenMs = 0;
    for (int level : {1, 6, 7, 9}) {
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
    std::printf("{\"benchmark\": \"lines PDF writer against Qt's engine, 20,000\", \"ours\": "
                "%.1f, \"peer\": %.1f, \"unit\": \"ms\", \"peer_name\": \"Qt's engine (the "
                "writer before)\", \"target\": \"at least 5x faster\", \"min_speedup\": 5.0}\n",
                chosenMs, qtMs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QTemporaryDir scratch(qEnvironmentVariableIsEmpty("TAVORIN_BENCH_DIR")
                              ? QDir::tempPath() + QStringLiteral("/bench_pdf-XXXXXX")
                              : qEnvironmentVariable("TAVORIN_BENCH_DIR") +
                                    QStringLiteral("/bench_pdf-XXXXXX"));
    const QString dir = scratch.path();
    const QStringList lines = statementLines();
    makeLineStore(dir, lines);
    const QString text = QDir(dir).filePath(QStringLiteral("statement.txt"));
    {
        QFile out(text);
        out.open(QIODevice::WriteOnly);
        out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }

    const QString ours = QDir(dir).filePath(QStringLiteral("ours.pdf"));
    int pages = 0;
    try {
        const double oursMs = medianMs([&] {
            auto report =
                Report::open(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype2.rpt"));
            report->setLogOnInfo(0, dir, QStringLiteral("PatientData"), QStringLiteral("sa"),
                                 QString());
            report->setParameterValue(0, QStringLiteral("CLERK"));
            report->exportPdf(ours);
            pages = report->layout().pages.size();
        });
        std::fprintf(stderr, "ours: %d pages in %.1f ms\n", pages, oursMs);

        const QString peer = QDir(dir).filePath(QStringLiteral("peer.pdf"));
        const QString pipeline =
            QStringLiteral("enscript -q -B -L 72 -p - '%1' | ps2pdf - '%2'").arg(text, peer);
        bool peerRan = true;
        const double peerMs = medianMs([&] {
            peerRan =
                QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), pipeline}) == 0 &&
                peerRan;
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
        if (longStatementRows(qEnvironmentVariableIsEmpty("TAVORIN_BENCH_DIR")
                                  ? dir
                                  : qEnvironmentVariable("TAVORIN_BENCH_DIR"),
                              QCoreApplication::applicationDirPath()) != 0) {
            return 1;
        }
    } catch (const tavorin::ComponentError& error) {
        std::fprintf(stderr, "bench_pdf: %s\n", qPrintable(error.description()));
        return 1;
    }
    return pages == kPages ? 0 : 1;
}
