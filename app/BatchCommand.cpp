// tavorin batch: the statements of many admissions in one run.
//
// Each admission's statement is made by a worker process that is the program's own
// `statement` (or `consolidated`) command: it drives the component exactly as a single run
// does, on a connection of its own, and a crash or a leak of one statement ends one process,
// not the batch. Workers get their own line-store user id (the clerk's id with "-1", "-2",
// ...), so two statements made at once never share the lines of one user.

#include "AdmissionsCommand.h"
#include "CommandLine.h"
#include "CommandParts.h"
#include "Commands.h"
#include "HostError.h"
#include "UsageError.h"
#include "UsageTexts.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tavorin::app {

namespace {

// ---- the list -----------------------------------------------------------------------------

struct Admission {
    QString hospitalNumber;
    QString admission;
    QString patient;
};

QList<Admission> readAdmissionsFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw HostError(
            QStringLiteral("cannot read the admissions list %1: %2").arg(path, file.errorString()));
    }
    QList<Admission> list;
    int lineNumber = 0;
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    while (!file.atEnd()) {
        ++lineNumber;
        QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (lineNumber == 1 && line.startsWith(QChar(0xFEFF))) {
            line = line.mid(1).trimmed();
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        QStringList fields = line.split(separators, Qt::SkipEmptyParts);
        for (QString& field : fields) {
            if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) &&
                field.endsWith(QLatin1Char('"'))) {
                field = field.mid(1, field.size() - 2).trimmed();
            }
        }
        if (list.isEmpty() && lineNumber <= 2 &&
            fields.join(QLatin1Char(' '))
                .contains(QLatin1String("admission"), Qt::CaseInsensitive)) {
            continue; // the CSV's heading
        }
        if (fields.size() != 2) {
            throw HostError(QStringLiteral("%1 line %2: \"%3\" is no \"HOSPITAL-NUMBER "
                                           "ADMISSION-NUMBER\" pair")
                                .arg(path)
                                .arg(lineNumber)
                                .arg(line));
        }
        list.append({fields[0], fields[1], QString()});
    }
    if (file.error() != QFileDevice::NoError) {
        throw HostError(
            QStringLiteral("cannot read the admissions list %1: %2").arg(path, file.errorString()));
    }
    return list;
}

// The file name of an admission's report: its number with whatever a file name cannot
// hold (a slash, a blank) made "_".
QString fileStem(const QString& admission) {
    QString stem;
    for (const QChar c : admission) {
        stem +=
            (c.isLetterOrNumber() || c == u'-' || c == u'.') && c.unicode() < 128 ? c : QChar(u'_');
    }
    return stem;
}

// ---- the index ----------------------------------------------------------------------------

const QStringList indexColumns{
    QStringLiteral("admission"), QStringLiteral("hospital_number"), QStringLiteral("patient"),
    QStringLiteral("user"),      QStringLiteral("pages"),           QStringLiteral("amount"),
    QStringLiteral("output"),    QStringLiteral("error_number"),    QStringLiteral("error_text")};

QString csvField(const QString& value) {
    if (!value.contains(QRegularExpression(QStringLiteral("[\",\\r\\n]"))) &&
        value.trimmed() == value) {
        return value;
    }
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const QStringList& fields) {
    QStringList out;
    for (const QString& field : fields) {
        out << csvField(field);
    }
    return out.join(QLatin1Char(',')) + QLatin1Char('\n');
}

// The rows of an index this program wrote (quoted fields hold no line break).
QList<QStringList> readIndex(const QString& path) {
    QList<QStringList> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return rows;
    }
    bool heading = true;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (heading) {
            heading = false;
            continue;
        }
        QStringList fields;
        QString field;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (quoted) {
                if (c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                    field += c;
                    ++i;
                } else if (c == u'"') {
                    quoted = false;
                } else {
                    field += c;
                }
            } else if (c == u'"') {
                quoted = true;
            } else if (c == u',') {
                fields << field;
                field.clear();
            } else {
                field += c;
            }
        }
        fields << field;
        if (fields.size() == indexColumns.size()) {
            rows << fields;
        }
    }
    return rows;
}

// An index written row by row: each row is on the disk before the next admission is
// counted, so a batch that ends however it ends leaves a true index.
class IndexFile {
public:
    IndexFile(const QString& path, const QList<QStringList>& kept) : m_file(path) {
        // The kept rows of a resumed batch go into a new file that replaces the old one
        // whole.
        const QString fresh = path + QStringLiteral(".new");
        {
            QFile out(fresh);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                throw HostError(
                    QStringLiteral("cannot write %1: %2").arg(fresh, out.errorString()));
            }
            QByteArray text = csvLine(indexColumns).toUtf8();
            for (const QStringList& row : kept) {
                text += csvLine(row).toUtf8();
            }
            if (out.write(text) != text.size() || !out.flush() || ::fsync(out.handle()) != 0) {
                const QString why = out.errorString();
                out.remove();
                throw HostError(QStringLiteral("cannot write %1: %2").arg(fresh, why));
            }
        }
        QFile::remove(path);
        if (!QFile::rename(fresh, path)) {
            throw HostError(QStringLiteral("cannot write the index %1").arg(path));
        }
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            throw HostError(QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString()));
        }
    }
    void append(const QStringList& row) {
        const QByteArray text = csvLine(row).toUtf8();
        if (m_file.write(text) != text.size() || !m_file.flush() || ::fsync(m_file.handle()) != 0) {
            throw HostError(
                QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
        }
    }

private:
    QFile m_file;
};

// ---- what a worker made -------------------------------------------------------------------

bool isWholePdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 64 || !file.read(5).startsWith("%PDF-")) {
        return false;
    }
    file.seek(std::max<qint64>(0, file.size() - 64));
    return file.readAll().trimmed().endsWith("%%EOF");
}

int pdfPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    const QString text = QString::fromLatin1(file.readAll());
    int pages = 0;
    for (auto it = page.globalMatch(text); it.hasNext(); it.next()) {
        ++pages;
    }
    return pages;
}

// The summary's last line: "PLEASE PAY THIS AMOUNT====> 1,234.50" or "PLEASE CLAIM THIS
// AMOUNT====> (1,234.50)", as a signed figure (a claim negative).
QString amountToPay(const QString& textFile) {
    QFile file(textFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QRegularExpression line(
        QStringLiteral("PLEASE (PAY|CLAIM) THIS AMOUNT=+>\\s*(\\()?\\s*([0-9,]+\\.[0-9]{2})"));
    QString amount;
    while (!file.atEnd()) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(file.readLine()));
        if (m.hasMatch()) {
            amount = m.captured(3).remove(QLatin1Char(','));
            if (m.captured(1) == QLatin1String("CLAIM") && amount.toDouble() != 0) {
                amount.prepend(QLatin1Char('-'));
            }
        }
    }
    return amount;
}

// ---- stopping -----------------------------------------------------------------------------

constexpr int maxWorkers = 64;
volatile sig_atomic_t stopAsked = 0; // the first stop signal: begin no further admission
volatile sig_atomic_t stopNow = 0;   // the signal passed on to the workers in progress
volatile sig_atomic_t workerPids[maxWorkers];

void onBatchStop(int signal) {
    if (stopAsked == 0 && signal == SIGINT) {
        stopAsked = signal;
        return;
    }
    if (stopAsked == 0) {
        stopAsked = signal;
    }
    stopNow = signal;
    for (const sig_atomic_t pid : workerPids) {
        if (pid > 0) {
            ::kill(static_cast<pid_t>(pid), signal);
        }
    }
}

void installBatchSignals() {
    struct sigaction action {};
    action.sa_handler = onBatchStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the wait for a worker returns to look
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(s, &action, nullptr);
    }
}

const char* signalText(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// ---- the run ------------------------------------------------------------------------------

struct Job {
    Admission item;
    QString user;
    QStringList outputs; // the files the statement makes, in DIR
    QString textFile;    // the lines read for the amount (in DIR or the work folder)
    bool textIsOurs = false;
    QString log;
    pid_t pid = 0;
    int slot = 0;
    int attempts = 0;
};

// How often an admission is tried again that failed only because the embedded database
// was locked by the other workers.
constexpr int lockedRetries = 5;

QString programPath() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Starts one worker: the program itself, in a process group of its own so that the
// terminal's Ctrl-C reaches the batch only and the admissions in progress can finish.
pid_t spawnWorker(const QStringList& arguments, const QString& log) {
    std::vector<QByteArray> args;
    args.push_back(programPath().toLocal8Bit());
    for (const QString& a : arguments) {
        args.push_back(a.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray logPath = log.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGALRM}) {
        sigaddset(&defaults, s);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        throw HostError(QStringLiteral("cannot start a worker: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(rc))));
    }
    return pid;
}

// The worker's one-line failure: "tavorin statement: ... failed with error 3021: No
// admission ..." gives the component's number; any other line counts by the exit code.
std::pair<QString, QString> failureOf(const QString& log, int exitCode) {
    QFile file(log);
    QString text;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("tavorin "))) {
                text = line.section(QStringLiteral(": "), 1).trimmed();
            }
        }
    }
    static const QRegularExpression numbered(QStringLiteral("error (-?[0-9]+): (.*)$"));
    const QRegularExpressionMatch m = numbered.match(text);
    if (m.hasMatch()) {
        return {m.captured(1), m.captured(2)};
    }
    return {QString::number(exitCode),
            text.isEmpty() ? QStringLiteral("the worker ended with exit code %1").arg(exitCode)
                           : text};
}

QString durationText(double seconds) {
    const qint64 s = qRound64(seconds);
    if (s >= 3600) {
        return QStringLiteral("%1 h %2 min").arg(s / 3600).arg((s % 3600) / 60);
    }
    if (s >= 60) {
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    }
    return QStringLiteral("%1 s").arg(s);
}

} // namespace

int runBatch(const QStringList& given) {
    // -j N and -jN, as make and the other tools that run jobs write it.
    QStringList arguments;
    for (qsizetype i = 0; i < given.size(); ++i) {
        if (given[i] == QLatin1String("-j")) {
            arguments << QStringLiteral("--jobs");
        } else if (given[i].startsWith(QLatin1String("-j")) && given[i].size() > 2 &&
                   !given[i].startsWith(QLatin1String("--"))) {
            arguments << QStringLiteral("--jobs") << given[i].mid(2);
        } else {
            arguments << given[i];
        }
    }
    // The request options of the statement, passed on to each worker as given.
    const QStringList passedOn = requestOptionNames(false);
    CommandLine line(connectionOptions() +
                         QStringList{QStringLiteral("user"), QStringLiteral("admissions"),
                                     QStringLiteral("discharged"), QStringLiteral("out"),
                                     QStringLiteral("jobs"), QStringLiteral("printer")} +
                         passedOn,
                     {QStringLiteral("open-balance"), QStringLiteral("summary-only"),
                      QStringLiteral("detailed-only"), QStringLiteral("consolidated"),
                      QStringLiteral("text"), QStringLiteral("print"), QStringLiteral("resume")},
                     0);
    line.parse(arguments);
    if (handledHelp(line, usage::batch)) {
        return 0;
    }
    const QString server = line.required(QStringLiteral("server"));
    const QString database = line.required(QStringLiteral("database"));
    const QString outDir = line.required(QStringLiteral("out"));
    const bool consolidated = line.isSet(QStringLiteral("consolidated"));
    const bool fromFile = line.isSet(QStringLiteral("admissions"));
    const bool bySearch =
        line.isSet(QStringLiteral("discharged")) || line.isSet(QStringLiteral("open-balance"));
    if (fromFile == bySearch) {
        throw UsageError(fromFile ? QStringLiteral("--admissions FILE is the whole list: give it "
                                                   "without --discharged and --open-balance")
                                  : QStringLiteral("which admissions? name --admissions FILE, "
                                                   "--discharged DATE or --open-balance"));
    }
    if (consolidated) {
        QStringList textOnly{QStringLiteral("summary-only"), QStringLiteral("detailed-only")};
        for (const RequestOption& o : requestOptions) {
            if (!o.consolidated) {
                textOnly << QString::fromLatin1(o.option);
            }
        }
        textOnly << QStringLiteral("text") << QStringLiteral("print") << QStringLiteral("printer")
                 << QStringLiteral("user");
        for (const QString& option : textOnly) {
            if (line.isSet(option)) {
                throw UsageError(QStringLiteral("--%1 is an option of the text statement, not of "
                                                "--consolidated")
                                     .arg(option));
            }
        }
    }
    requireOneListing(line);
    if (line.isSet(QStringLiteral("printer")) && !line.isSet(QStringLiteral("print"))) {
        throw UsageError(QStringLiteral("--printer names where --print sends the statements: "
                                        "give --print too"));
    }
    const QString user = consolidated ? QString() : line.required(QStringLiteral("user")).trimmed();
    if (!consolidated && user.isEmpty()) {
        throw UsageError(QStringLiteral("--user needs the clerk's user id"));
    }
    const bool embedded = server.startsWith(QLatin1String("sqlite:")) || QFileInfo(server).isDir();
    int jobs = embedded ? 1 : std::max(1, QThread::idealThreadCount());
    if (line.isSet(QStringLiteral("jobs"))) {
        bool ok = false;
        jobs = line.value(QStringLiteral("jobs")).toInt(&ok);
        if (!ok || jobs < 1 || jobs > maxWorkers) {
            throw UsageError(QStringLiteral("-j takes a number of workers from 1 to %1, not \"%2\"")
                                 .arg(maxWorkers)
                                 .arg(line.value(QStringLiteral("jobs"))));
        }
    }
    jobs = std::min(jobs, maxWorkers);

    const QDir out(outDir);
    if (!QDir().mkpath(outDir)) {
        throw HostError(QStringLiteral("cannot make the folder %1").arg(outDir));
    }
    const QString indexPath = out.filePath(QStringLiteral("index.csv"));
    const bool resume = line.isSet(QStringLiteral("resume"));
    if (!resume && QFileInfo::exists(indexPath)) {
        throw HostError(QStringLiteral("%1 holds a batch already (its index.csv): --resume "
                                       "finishes it, or name another --out")
                            .arg(outDir));
    }

    // Asked for once; the workers find it in their environment, never on a command line.
    QStringList connection{QStringLiteral("--server"), server, QStringLiteral("--database"),
                           database};
    if (line.isSet(QStringLiteral("password-file"))) {
        connection << QStringLiteral("--password-file")
                   << line.value(QStringLiteral("password-file"));
    } else if (passwordNeeded(line)) {
        qputenv("TAVORIN_PASSWORD", connectionPassword(line).toUtf8());
    }

    QList<Admission> list;
    QHash<QString, QString> patients;
    billingdb::AdmissionFilter filter;
    if (line.isSet(QStringLiteral("discharged"))) {
        parseDischargeRange(QStringLiteral("--discharged"),
                            line.value(QStringLiteral("discharged")), filter.dischargedFrom,
                            filter.dischargedTo);
    }
    filter.openBalance = line.isSet(QStringLiteral("open-balance"));
    if (bySearch) {
        for (const auto& row : findAdmissions(line, filter)) {
            list.append({row.hospitalNumber, row.admission, row.patientName});
        }
    } else {
        list = readAdmissionsFile(line.value(QStringLiteral("admissions")));
        try {
            for (const auto& row : findAdmissions(line, billingdb::AdmissionFilter())) {
                patients.insert(row.admission, row.patientName);
            }
        } catch (const HostError&) {
            // A database without the reference search (an ODBC server) still gets its
            // statements; the index leaves the patients' names empty.
        }
        for (Admission& a : list) {
            a.patient = patients.value(a.admission);
        }
    }
    // One statement per admission, and one file name each.
    {
        QSet<QString> seen;
        QHash<QString, QString> stems;
        QList<Admission> unique;
        for (const Admission& a : list) {
            if (seen.contains(a.admission)) {
                std::fprintf(stderr,
                             "tavorin batch: admission %s is listed twice; it is made once\n",
                             a.admission.toUtf8().constData());
                continue;
            }
            const QString stem = fileStem(a.admission).toLower();
            if (stems.contains(stem)) {
                throw HostError(QStringLiteral("admissions %1 and %2 would share one file name "
                                               "in %3: make them in two batches")
                                    .arg(stems.value(stem), a.admission, outDir));
            }
            stems.insert(stem, a.admission);
            seen.insert(a.admission);
            unique.append(a);
        }
        list = unique;
    }
    const QString kind =
        consolidated ? QStringLiteral("consolidated") : QStringLiteral("statement");
    const bool keepText = line.isSet(QStringLiteral("text"));

    // A resumed batch keeps the admissions whose outputs are all there and whole.
    QList<QStringList> kept;
    QSet<QString> done;
    if (resume) {
        QSet<QString> listed;
        for (const Admission& a : list) {
            listed.insert(a.admission);
        }
        for (const QStringList& row : readIndex(indexPath)) {
            const QStringList files = row.at(6).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Made as this run makes it: the same kind of report, and its lines when
            // they are asked for now.
            const QString stem = fileStem(row.at(0)) + QLatin1Char('-') + kind;
            const bool asAskedNow = files.contains(stem + QStringLiteral(".pdf")) &&
                                    (!keepText || files.contains(stem + QStringLiteral(".txt")));
            const bool whole = asAskedNow && row.at(7).isEmpty() && !files.isEmpty() &&
                               listed.contains(row.at(0)) && !done.contains(row.at(0)) &&
                               std::all_of(files.begin(), files.end(), [&](const QString& f) {
                                   const QString path = out.filePath(f);
                                   return f.endsWith(QLatin1String(".pdf"))
                                              ? isWholePdf(path)
                                              : QFileInfo(path).isFile();
                               });
            if (whole) {
                kept << row;
                done.insert(row.at(0));
            }
        }
    }
    QList<Admission> todo;
    for (const Admission& a : list) {
        if (!done.contains(a.admission)) {
            todo.append(a);
        }
    }
    IndexFile index(indexPath, kept);
    if (resume) {
        std::fprintf(stderr,
                     "tavorin batch: %lld of %lld admissions are done already; %lld to make\n",
                     static_cast<long long>(done.size()), static_cast<long long>(list.size()),
                     static_cast<long long>(todo.size()));
    }
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("tavorin-batch-XXXXXX")));
    if (!work.isValid()) {
        throw HostError(QStringLiteral("cannot make a work folder in %1").arg(QDir::tempPath()));
    }

    if (list.isEmpty()) {
        std::printf("No admission matches; there is nothing to make.\n");
        return 0;
    }
    installBatchSignals();
    jobs = std::max(1, std::min<int>(jobs, static_cast<int>(todo.size())));
    std::vector<std::optional<Job>> workers(static_cast<size_t>(jobs));
    const bool tty = ::isatty(STDERR_FILENO) != 0;
    QElapsedTimer clock;
    clock.start();
    qsizetype next = 0;
    int succeeded = 0, failed = 0, running = 0;
    const qsizetype total = todo.size();
    QHash<QString, int> attempts;

    const auto progress = [&] {
        const int finished = succeeded + failed;
        const double seconds = clock.elapsed() / 1000.0;
        const double rate = seconds > 0 ? finished / seconds : 0;
        const qsizetype remaining = total - finished;
        QString text = QStringLiteral("tavorin batch: %1 of %2 done, %3 failed, %4 remaining")
                           .arg(finished)
                           .arg(total)
                           .arg(failed)
                           .arg(remaining);
        if (finished > 0) {
            text += QStringLiteral(", %1 a second").arg(rate, 0, 'f', rate < 10 ? 2 : 1);
            if (remaining > 0 && rate > 0) {
                text += QStringLiteral(", about %1 left").arg(durationText(remaining / rate));
            }
        }
        if (stopAsked != 0 && remaining > 0) {
            text += QStringLiteral(" (stopping)");
        }
        const QByteArray bytes = (tty ? QStringLiteral("\r\033[K") + text : text + '\n').toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    };

    const auto start = [&](int slot) {
        const Admission& a = todo.at(next++);
        Job job;
        job.item = a;
        job.slot = slot;
        job.attempts = attempts.value(a.admission);
        job.user = consolidated ? QString() : QStringLiteral("%1-%2").arg(user).arg(slot + 1);
        const QString stem = fileStem(a.admission) + QLatin1Char('-') + kind;
        job.log = work.filePath(stem + QStringLiteral(".log"));
        QStringList args{kind};
        args << connection << QStringLiteral("--hospital-number") << a.hospitalNumber
             << QStringLiteral("--admission") << a.admission;
        for (const QString& option : requestOptionNames(consolidated)) {
            if (line.isSet(option)) {
                args << QStringLiteral("--") + option << line.value(option);
            }
        }
        args << QStringLiteral("--pdf") << out.filePath(stem + QStringLiteral(".pdf"));
        job.outputs << stem + QStringLiteral(".pdf");
        if (!consolidated) {
            args << QStringLiteral("--user") << job.user;
            for (const char* flag : {"summary-only", "detailed-only", "print"}) {
                if (line.isSet(QString::fromLatin1(flag))) {
                    args << QStringLiteral("--") + QString::fromLatin1(flag);
                }
            }
            if (line.isSet(QStringLiteral("printer"))) {
                args << QStringLiteral("--printer") << line.value(QStringLiteral("printer"));
            }
            job.textIsOurs = !keepText;
            job.textFile = keepText ? out.filePath(stem + QStringLiteral(".txt"))
                                    : work.filePath(stem + QStringLiteral(".txt"));
            args << QStringLiteral("--text") << job.textFile;
            if (keepText) {
                job.outputs << stem + QStringLiteral(".txt");
            }
        }
        job.pid = spawnWorker(args, job.log);
        workerPids[slot] = job.pid;
        if (stopNow != 0) {
            ::kill(job.pid, stopNow);
        }
        workers[static_cast<size_t>(slot)] = job;
        ++running;
    };

    const auto finish = [&](Job& job, int status) {
        QStringList row{job.item.admission, job.item.hospitalNumber, job.item.patient, job.user};
        const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status)
                                               : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (exitCode == 0) {
            // A full statement sent to the printer comes as two reports, FILE and FILE-2.
            QStringList files;
            for (const QString& f : job.outputs) {
                files << f;
                const QFileInfo info(f);
                const QString second =
                    info.completeBaseName() + QStringLiteral("-2.") + info.suffix();
                if (QFileInfo::exists(out.filePath(second))) {
                    files << second;
                }
            }
            int pages = 0;
            for (const QString& f : files) {
                if (f.endsWith(QLatin1String(".pdf"))) {
                    pages += pdfPages(out.filePath(f));
                }
            }
            QString amount;
            if (!consolidated) {
                amount = amountToPay(job.textFile);
                const QFileInfo text(job.textFile);
                const QString second =
                    text.dir().filePath(text.completeBaseName() + QStringLiteral("-2.txt"));
                if (amount.isEmpty()) {
                    amount = amountToPay(second);
                }
                if (job.textIsOurs) {
                    QFile::remove(job.textFile);
                    QFile::remove(second);
                }
            }
            row << QString::number(pages) << amount << files.join(QLatin1Char(' ')) << QString()
                << QString();
            ++succeeded;
        } else if (job.attempts < lockedRetries && stopNow == 0 &&
                   failureOf(job.log, exitCode)
                       .second.contains(QLatin1String("database is locked"))) {
            // The embedded database lets one writer in at a time; a worker that found it
            // taken for too long made nothing and tries again once the others are further
            // on. A batch that is stopping leaves it for --resume, as one not begun.
            QFile::remove(job.log);
            if (stopAsked == 0) {
                todo.append(job.item);
                attempts.insert(job.item.admission, job.attempts + 1);
            }
            return;
        } else {
            auto [number, text] = failureOf(job.log, exitCode);
            row << QString() << QString() << QString() << number << text;
            ++failed;
            if (tty) {
                std::fputs("\n", stderr);
            }
            std::fprintf(
                stderr, "tavorin batch: admission %s failed: %s\n",
                job.item.admission.toUtf8().constData(),
                (number.isEmpty() ? text : QStringLiteral("error %1: %2").arg(number, text))
                    .toUtf8()
                    .constData());
        }
        QFile::remove(job.log);
        index.append(row);
        progress();
    };

    progress();
    while (running > 0 || (next < todo.size() && stopAsked == 0)) {
        for (int slot = 0; slot < jobs && next < todo.size() && stopAsked == 0; ++slot) {
            if (!workers[static_cast<size_t>(slot)]) {
                start(slot);
            }
        }
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR) {
                progress();
                continue;
            }
            break; // no child left: nothing runs
        }
        for (int slot = 0; slot < jobs; ++slot) {
            auto& job = workers[static_cast<size_t>(slot)];
            if (job && job->pid == pid) {
                workerPids[slot] = 0;
                --running;
                Job ended = *job;
                job.reset();
                finish(ended, status);
                break;
            }
        }
    }
    if (tty) {
        std::fputs("\n", stderr);
    }
    const qsizetype notBegun = total - succeeded - failed;
    if (stopAsked != 0) {
        std::fprintf(stderr,
                     "tavorin batch: stopped by %s: %d made, %d failed, %lld not begun; "
                     "--resume finishes the batch\n",
                     signalText(stopAsked), succeeded, failed, static_cast<long long>(notBegun));
        std::printf("Index: %s\n", indexPath.toUtf8().constData());
        return 128 + stopAsked;
    }
    std::printf(
        "Made %d of %lld %s%s in %s (index.csv)%s\n", succeeded + static_cast<int>(done.size()),
        static_cast<long long>(list.size()), consolidated ? "preliminary statements" : "statements",
        resume ? QStringLiteral(" (%1 from before)").arg(done.size()).toUtf8().constData() : "",
        QDir(outDir).absolutePath().toUtf8().constData(),
        failed > 0 ? QStringLiteral("; %1 failed").arg(failed).toUtf8().constData() : "");
    if (failed > 0) {
        std::fprintf(stderr, "tavorin batch: %d of %lld admissions failed; %s names them\n", failed,
                     static_cast<long long>(total), indexPath.toUtf8().constData());
        return 1;
    }
    return 0;
}

} // namespace tavorin::app
