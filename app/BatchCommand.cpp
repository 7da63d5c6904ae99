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
#include "MailDelivery.h"
#include "UsageError.h"
#include "UsageTexts.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSysInfo>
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

namespace tavorin {

namespace {

// ---- the list -----------------------------------------------------------------------------

struct Admission {
    QString hospitalNumber;
    QString admission;
    QString patient;
    QString email; // the admissions file's third column, where it has one
};

// An admission as the list names it: with the hospital number that the statement checks
// it against, whatever its case (the component reads both numbers in capitals).
QString listedKey(const QString& admission, const QString& hospitalNumber) {
    return admission + QLatin1Char('\n') + hospitalNumber.toUpper();
}

// The admissions list as it is when the batch begins: its content is read once, so the
// list made and the list recorded for --resume are one and the same.
QByteArray readAdmissionsFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw HostError(
            QStringLiteral("cannot read the admissions list %1: %2").arg(path, file.errorString()));
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw HostError(
            QStringLiteral("cannot read the admissions list %1: %2").arg(path, file.errorString()));
    }
    return content;
}

QList<Admission> parseAdmissions(const QByteArray& content, const QString& path) {
    QBuffer file;
    file.setData(content);
    file.open(QIODevice::ReadOnly);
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
        // A third column is where the statement is mailed to (--mail).
        if (fields.size() == 3 && !isMailAddress(fields[2])) {
            throw HostError(QStringLiteral("%1 line %2: \"%3\" is no mail address")
                                .arg(path)
                                .arg(lineNumber)
                                .arg(fields[2]));
        }
        if (fields.size() != 2 && fields.size() != 3) {
            throw HostError(QStringLiteral("%1 line %2: \"%3\" is no \"HOSPITAL-NUMBER "
                                           "ADMISSION-NUMBER\" pair")
                                .arg(path)
                                .arg(lineNumber)
                                .arg(line));
        }
        list.append({fields[0], fields[1], QString(), fields.value(2)});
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
    QStringLiteral("user"), QStringLiteral("pages"), QStringLiteral("amount"),
    QStringLiteral("output"), QStringLiteral("error_number"), QStringLiteral("error_text"),
    // Added at the end, so that readers of the first nine keep working.
    QStringLiteral("email"), QStringLiteral("message_id"), QStringLiteral("mail_reply"),
    QStringLiteral("mail_error")};
// The columns of an index written before statements were mailed.
constexpr qsizetype firstIndexColumns = 9;
// Where the mail's columns begin; an index has them when its batch mails.
constexpr qsizetype mailColumn = 9;

QString csvField(const QString& value) {
    static const QRegularExpression needsQuotes(QStringLiteral("[\",\\r\\n]"));
    if (!value.contains(needsQuotes) && value.trimmed() == value) {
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
        if (fields.size() == firstIndexColumns) {
            while (fields.size() < indexColumns.size()) {
                fields << QString();
            }
        }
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
    // `columns`: the first nine, or all of them for a batch that mails.
    IndexFile(const QString& path, const QList<QStringList>& kept, qsizetype columns)
        : m_file(path), m_columns(columns) {
        // The kept rows of a resumed batch go into a new file that replaces the old one
        // whole.
        const QString fresh = path + QStringLiteral(".new");
        {
            QFile out(fresh);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                throw HostError(
                    QStringLiteral("cannot write %1: %2").arg(fresh, out.errorString()));
            }
            QByteArray text = csvLine(indexColumns.first(m_columns)).toUtf8();
            for (const QStringList& row : kept) {
                text += csvLine(row.first(m_columns)).toUtf8();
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
        const QByteArray text = csvLine(row.first(m_columns)).toUtf8();
        if (m_file.write(text) != text.size() || !m_file.flush() || ::fsync(m_file.handle()) != 0) {
            throw HostError(
                QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
        }
    }

private:
    QFile m_file;
    qsizetype m_columns;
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
    argv.reserve(args.size() + 1);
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

// ---- the request ------------------------------------------------------------------------

// -j N and -jN, as make and the other tools that run jobs write it.
QStringList withJobsOption(const QStringList& given) {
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
    return arguments;
}

// What the command line asks of a batch, checked before anything is made.
struct BatchRequest {
    QString server;
    QString database;
    QString outDir;
    QString user; // the clerk's user id; none for the preliminary statement
    bool consolidated = false;
    bool bySearch = false; // the list comes from the admission search, not a file
    bool keepText = false;
    bool resume = false;
    bool mail = false;   // each statement mailed to its admission's address
    bool resend = false; // also to those it was sent to before
    std::optional<MailSettings> mailing;
    DatabaseAddress archive; // where the trail of the mails is kept
    int jobs = 1;
    // The worker's command, and the last part of the name of every file it makes.
    QString kind;
    // What every worker is given besides its admission: the connection, the request
    // options as given, and for the text statement its switches and printer.
    QStringList connection;
    QStringList request;
    QStringList statementOptions;
};

void refuseTextStatementOptions(const CommandLine& line) {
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
            throw UsageError(
                QStringLiteral("--%1 is an option of the text statement, not of --consolidated")
                    .arg(option));
        }
    }
}

int workerCount(const CommandLine& line, const QString& server) {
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
    return std::min(jobs, maxWorkers);
}

BatchRequest batchRequest(const CommandLine& line) {
    BatchRequest r;
    r.server = line.required(QStringLiteral("server"));
    r.database = line.required(QStringLiteral("database"));
    r.outDir = line.required(QStringLiteral("out"));
    r.consolidated = line.isSet(QStringLiteral("consolidated"));
    const bool fromFile = line.isSet(QStringLiteral("admissions"));
    r.bySearch =
        line.isSet(QStringLiteral("discharged")) || line.isSet(QStringLiteral("open-balance"));
    if (fromFile == r.bySearch) {
        throw UsageError(fromFile ? QStringLiteral("--admissions FILE is the whole list: give it "
                                                   "without --discharged and --open-balance")
                                  : QStringLiteral("which admissions? name --admissions FILE, "
                                                   "--discharged DATE or --open-balance"));
    }
    if (r.consolidated) {
        refuseTextStatementOptions(line);
    }
    requireOneListing(line);
    if (line.isSet(QStringLiteral("printer")) && !line.isSet(QStringLiteral("print"))) {
        throw UsageError(QStringLiteral("--printer names where --print sends the statements: "
                                        "give --print too"));
    }
    r.user = r.consolidated ? QString() : line.required(QStringLiteral("user")).trimmed();
    if (!r.consolidated && r.user.isEmpty()) {
        throw UsageError(QStringLiteral("--user needs the clerk's user id"));
    }
    r.jobs = workerCount(line, r.server);
    r.resume = line.isSet(QStringLiteral("resume"));
    r.mail = line.isSet(QStringLiteral("mail"));
    r.resend = line.isSet(QStringLiteral("resend"));
    if (r.resend && !(r.mail && r.resume)) {
        throw UsageError(QStringLiteral("--resend mails again what a batch mailed before: give it "
                                        "with --mail and --resume"));
    }
    if (r.mail && (!fromFile || r.consolidated)) {
        throw UsageError(QStringLiteral("--mail sends the text statements to the addresses of the "
                                        "email column of --admissions FILE"));
    }
    if (r.mail) {
        r.mailing = mailSettings();
    }
    r.keepText = line.isSet(QStringLiteral("text"));
    r.kind = r.consolidated ? QStringLiteral("consolidated") : QStringLiteral("statement");
    r.request = line.passedOn(requestOptionNames(r.consolidated));
    if (!r.consolidated) {
        r.statementOptions =
            line.passedOn({QStringLiteral("summary-only"), QStringLiteral("detailed-only"),
                           QStringLiteral("print"), QStringLiteral("printer")});
    }
    return r;
}

// The connection options of the workers. The password is asked for once; the workers find
// it in their environment, never on a command line.
QStringList workerConnection(const CommandLine& line, const BatchRequest& r) {
    QStringList connection{QStringLiteral("--server"), r.server, QStringLiteral("--database"),
                           r.database};
    if (line.isSet(QStringLiteral("password-file"))) {
        connection << QStringLiteral("--password-file")
                   << line.value(QStringLiteral("password-file"));
    } else if (passwordNeeded(line)) {
        qputenv("TAVORIN_PASSWORD", connectionPassword(line).toUtf8());
    }
    return connection;
}

// The admissions the batch names: those of the search, or the file's with the patients'
// names the search knows.
QList<Admission> listedAdmissions(const CommandLine& line, bool bySearch,
                                  const QByteArray& listContent) {
    QList<Admission> list;
    AdmissionFilter filter;
    if (line.isSet(QStringLiteral("discharged"))) {
        parseDischargeRange(QStringLiteral("--discharged"),
                            line.value(QStringLiteral("discharged")), filter.dischargedFrom,
                            filter.dischargedTo);
    }
    filter.openBalance = line.isSet(QStringLiteral("open-balance"));
    if (bySearch) {
        for (const auto& row : findAdmissions(line, filter)) {
            list.append({row.hospitalNumber, row.admission, row.patientName, QString()});
        }
        return list;
    }
    list = parseAdmissions(listContent, line.value(QStringLiteral("admissions")));
    // By admission and hospital number: an admission listed under a number that is not
    // its own names no patient.
    QHash<QString, QString> patients;
    try {
        for (const auto& row : findAdmissions(line, AdmissionFilter())) {
            patients.insert(listedKey(row.admission, row.hospitalNumber), row.patientName);
        }
    } catch (const HostError& error) {
        // A database without the admission search still gets its statements; the index
        // leaves the patients' names empty, and says why once.
        std::fprintf(stderr, "tavorin batch: index.csv leaves the patients' names empty: %s\n",
                     error.message().toUtf8().constData());
    }
    for (Admission& a : list) {
        a.patient = patients.value(listedKey(a.admission, a.hospitalNumber));
    }
    return list;
}

// One statement per admission and hospital number, and one file name per admission. A
// line that repeats another is one statement, said once on standard error (the index has
// a row per statement, and a second row would name the same files). An admission named
// under a second hospital number is a statement of its own, which fails as a single run of
// it does, with its row in the index: it is never dropped unseen.
QList<Admission> onceEach(const QList<Admission>& list, const QString& outDir) {
    QHash<QString, int> times;
    QStringList repeated;
    QHash<QString, QString> stems;
    QList<Admission> unique;
    for (const Admission& a : list) {
        const QString key = listedKey(a.admission, a.hospitalNumber);
        if (times.contains(key)) {
            if (times[key]++ == 1) {
                repeated << key;
            }
            continue;
        }
        const QString stem = fileStem(a.admission).toLower();
        if (stems.contains(stem) && stems.value(stem) != a.admission) {
            throw HostError(QStringLiteral("admissions %1 and %2 would share one file name "
                                           "in %3: make them in two batches")
                                .arg(stems.value(stem), a.admission, outDir));
        }
        stems.insert(stem, a.admission);
        times.insert(key, 1);
        unique.append(a);
    }
    for (const QString& key : repeated) {
        std::fprintf(stderr,
                     "tavorin batch: admission %s (hospital number %s) is listed %d times; its "
                     "statement is made once\n",
                     key.section(QLatin1Char('\n'), 0, 0).toUtf8().constData(),
                     key.section(QLatin1Char('\n'), 1).toUtf8().constData(), times.value(key));
    }
    return unique;
}

// What a resumed batch keeps of its index: the rows of admissions whose outputs are all
// there and whole, made as this run makes them.
struct DoneBefore {
    QList<QStringList> rows;
    QSet<QString> admissions; // as listedKey gives them
};

DoneBefore doneBefore(const QString& indexPath, const QList<Admission>& list, const BatchRequest& r,
                      const QDir& out) {
    DoneBefore done;
    QSet<QString> listed;
    for (const Admission& a : list) {
        listed.insert(listedKey(a.admission, a.hospitalNumber));
    }
    for (const QStringList& row : readIndex(indexPath)) {
        const QString key = listedKey(row.at(0), row.at(1));
        const QStringList files = row.at(6).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Made as this run makes it: the same kind of report, and its lines when they are
        // asked for now.
        const QString stem = fileStem(row.at(0)) + QLatin1Char('-') + r.kind;
        const bool asAskedNow = files.contains(stem + QStringLiteral(".pdf")) &&
                                (!r.keepText || files.contains(stem + QStringLiteral(".txt")));
        const bool whole = asAskedNow && row.at(7).isEmpty() && !files.isEmpty() &&
                           listed.contains(key) && !done.admissions.contains(key) &&
                           std::all_of(files.begin(), files.end(), [&](const QString& f) {
                               const QString path = out.filePath(f);
                               return f.endsWith(QLatin1String(".pdf")) ? isWholePdf(path)
                                                                        : QFileInfo(path).isFile();
                           });
        if (whole) {
            done.rows << row;
            done.admissions.insert(key);
        }
    }
    return done;
}

// The files a worker's statement came out as: a full statement sent to the printer comes
// as two reports, FILE and FILE-2.
QStringList madeFiles(const QStringList& outputs, const QDir& out) {
    QStringList files;
    for (const QString& f : outputs) {
        files << f;
        const QFileInfo info(f);
        const QString second = info.completeBaseName() + QStringLiteral("-2.") + info.suffix();
        if (QFileInfo::exists(out.filePath(second))) {
            files << second;
        }
    }
    return files;
}

// The mail columns of a made statement's index row (its first nine columns): the address,
// and the Message-ID and the server's reply, or why it was not sent. Empty without --mail.
QStringList mailColumns(const BatchRequest& r, const QStringList& row, const QDir& out,
                        const QString& email) {
    if (!r.mail) {
        return {QString(), QString(), QString(), QString()};
    }
    if (email.isEmpty()) {
        return {
            QString(), QString(), QString(),
            QStringLiteral("the admissions file gives no address for admission %1").arg(row.at(0))};
    }
    QStringList pdfs;
    for (const QString& f : row.at(6).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (f.endsWith(QLatin1String(".pdf"))) {
            pdfs << out.filePath(f);
        }
    }
    const MailOutcome sent =
        mailStatement(*r.mailing, r.archive, email, {row.at(0), row.at(1), row.at(2), row.at(5)},
                      pdfs, row.at(3), row.at(4).toInt());
    if (!sent.sent || !sent.error.isEmpty()) {
        std::fprintf(stderr, "tavorin batch: admission %s: %s\n", row.at(0).toUtf8().constData(),
                     sent.error.toUtf8().constData());
    }
    return {email, sent.sent ? sent.messageId : QString(), sent.reply, sent.error};
}

// ---- the folder ---------------------------------------------------------------------------

// The output folder belongs to one batch at a time: a lock on a file in it, held for the
// batch's life. The lock is the system's (an open file description's record lock, which
// NFS carries too), so a batch that is killed, however, frees it, and a file left behind
// locks nothing. The file names the batch that holds it, for the one that is refused.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : m_path(QDir(folder).filePath(QStringLiteral(".batch.lock"))) {
        const QByteArray path = QFile::encodeName(m_path);
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (m_fd < 0) {
            throw HostError(QStringLiteral("cannot lock the folder %1 for the batch (%2): %3")
                                .arg(folder, m_path, QString::fromLocal8Bit(std::strerror(errno))));
        }
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        int rc;
        do {
            rc = ::fcntl(m_fd, F_OFD_SETLK, &whole);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int why = errno;
            const QString holder = heldBy();
            ::close(m_fd);
            m_fd = -1;
            if (why == EAGAIN || why == EACCES) {
                throw HostError(QStringLiteral("the folder %1 is in use by another batch (%2): "
                                               "wait for it to end, or name another --out")
                                    .arg(folder, holder));
            }
            throw HostError(QStringLiteral("cannot lock the folder %1 for the batch (%2): %3")
                                .arg(folder, m_path, QString::fromLocal8Bit(std::strerror(why))));
        }
        const QByteArray text =
            QStringLiteral("pid %1 on %2, begun %3\n")
                .arg(::getpid())
                .arg(QSysInfo::machineHostName(), QDateTime::currentDateTimeUtc().toString(
                                                      QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")))
                .toUtf8();
        // Who holds it is a courtesy to the batch refused; the lock is what counts.
        if (::ftruncate(m_fd, 0) == 0) {
            [[maybe_unused]] const ssize_t written =
                ::pwrite(m_fd, text.constData(), static_cast<size_t>(text.size()), 0);
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) {
            [[maybe_unused]] const int emptied = ::ftruncate(m_fd, 0);
            ::close(m_fd);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    // The batch that holds the lock, as it wrote itself down.
    QString heldBy() const {
        char buffer[256] = {};
        const ssize_t n = ::pread(m_fd, buffer, sizeof buffer - 1, 0);
        const QString text =
            n > 0 ? QString::fromUtf8(buffer, static_cast<qsizetype>(n)).trimmed() : QString();
        return text.isEmpty() ? QStringLiteral("its process id is not known yet") : text;
    }

    QString m_path;
    int m_fd = -1;
};

// What a batch made is chosen by: the list (the admissions file's content, or the search's
// conditions), the database, the kind of statement and the request every worker is given.
// It is recorded when the batch begins, and --resume goes on only with the same: another
// would write an index of other admissions over the one of those already made.
QJsonObject selectionOf(const CommandLine& line, const BatchRequest& r,
                        const QByteArray& listContent) {
    QJsonObject selection;
    if (line.isSet(QStringLiteral("admissions"))) {
        selection.insert(
            QStringLiteral("--admissions"),
            QString::fromLatin1(
                QCryptographicHash::hash(listContent, QCryptographicHash::Sha256).toHex()));
    }
    QStringList names{QStringLiteral("discharged"), QStringLiteral("open-balance"),
                      QStringLiteral("consolidated"), QStringLiteral("server"),
                      QStringLiteral("database")};
    names << requestOptionNames(r.consolidated);
    if (!r.consolidated) {
        names << QStringLiteral("summary-only") << QStringLiteral("detailed-only")
              << QStringLiteral("print") << QStringLiteral("printer");
    }
    for (const QString& name : names) {
        if (line.isSet(name)) {
            selection.insert(QStringLiteral("--") + name, line.value(name));
        }
    }
    return selection;
}

QString selectionPath(const QDir& out) {
    return out.filePath(QStringLiteral(".batch-selection.json"));
}

void recordSelection(const QDir& out, const QJsonObject& selection) {
    QSaveFile file(selectionPath(out));
    const QByteArray text = QJsonDocument(selection).toJson();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        throw HostError(
            QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    }
}

// Refuses a --resume whose selection is not the one its batch began with, naming every
// difference; a folder without a record (a batch of an earlier version) is resumed as
// asked, and said so.
void requireSameSelection(const QDir& out, const QJsonObject& now, const QString& listPath) {
    QFile file(selectionPath(out));
    if (!file.exists()) {
        std::fprintf(stderr,
                     "tavorin batch: %s keeps no record of what its batch was begun with; it "
                     "is resumed with the admissions and options given now\n",
                     out.path().toUtf8().constData());
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = file.open(QIODevice::ReadOnly)
                                       ? QJsonDocument::fromJson(file.readAll(), &error)
                                       : QJsonDocument();
    if (!document.isObject()) {
        throw HostError(QStringLiteral("%1 is not the record of a batch: --resume cannot tell "
                                       "what the batch in %2 was begun with")
                            .arg(file.fileName(), out.path()));
    }
    const QJsonObject then = document.object();
    QStringList names = then.keys() + now.keys();
    names.sort();
    names.removeDuplicates();
    const auto shown = [](const QJsonObject& selection, const QString& name) {
        if (!selection.contains(name)) {
            return QStringLiteral("not given");
        }
        const QString value = selection.value(name).toString();
        return value.isEmpty() ? QStringLiteral("given")
                               : QLatin1Char('"') + value + QLatin1Char('"');
    };
    QStringList differences;
    for (const QString& name : names) {
        if (then.value(name) == now.value(name)) {
            continue;
        }
        if (name == QLatin1String("--admissions") && then.contains(name) && now.contains(name)) {
            differences << QStringLiteral("the admissions list %1 is not the list the batch "
                                          "was begun with (the content differs)")
                               .arg(listPath);
        } else if (name == QLatin1String("--admissions")) {
            differences << QStringLiteral("--admissions was %1, is %2 now")
                               .arg(then.contains(name) ? QStringLiteral("given")
                                                        : QStringLiteral("not given"),
                                    now.contains(name) ? QStringLiteral("given")
                                                       : QStringLiteral("not given"));
        } else {
            differences << QStringLiteral("%1 was %2, is %3 now")
                               .arg(name, shown(then, name), shown(now, name));
        }
    }
    if (!differences.isEmpty()) {
        throw HostError(QStringLiteral("--resume goes on with the batch in %1 only as it was "
                                       "begun: %2. Give what it was begun with, or name another "
                                       "--out")
                            .arg(out.path(), differences.join(QStringLiteral("; "))));
    }
}

// ---- the workers --------------------------------------------------------------------------

// The admissions of a batch made by its workers, a few at a time, each ending in a row of
// the index and a line of progress.
class BatchRun {
public:
    BatchRun(const BatchRequest& request, QList<Admission> todo, IndexFile& index,
             const QTemporaryDir& work)
        : m_request(request), m_out(request.outDir), m_todo(std::move(todo)), m_index(index),
          m_work(work), m_total(m_todo.size()),
          m_jobs(std::max(1, std::min<int>(request.jobs, static_cast<int>(m_todo.size())))),
          m_workers(static_cast<size_t>(m_jobs)), m_tty(::isatty(STDERR_FILENO) != 0) {}

    void run() {
        m_clock.start();
        progress();
        while (m_running > 0 || (m_next < m_todo.size() && stopAsked == 0)) {
            for (int slot = 0; slot < m_jobs && m_next < m_todo.size() && stopAsked == 0; ++slot) {
                if (!m_workers[static_cast<size_t>(slot)]) {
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
            ended(pid, status);
        }
        if (m_tty) {
            std::fputs("\n", stderr);
        }
    }

    int succeeded() const { return m_succeeded; }
    int mailFailed() const { return m_mailFailed; }
    int failed() const { return m_failed; }
    qsizetype total() const { return m_total; }

private:
    void progress() {
        const int finished = m_succeeded + m_failed;
        const double seconds = m_clock.elapsed() / 1000.0;
        const double rate = seconds > 0 ? finished / seconds : 0;
        const qsizetype remaining = m_total - finished;
        QString text = QStringLiteral("tavorin batch: %1 of %2 done, %3 failed, %4 remaining")
                           .arg(finished)
                           .arg(m_total)
                           .arg(m_failed)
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
        const QByteArray bytes = (m_tty ? QStringLiteral("\r\033[K") + text : text + '\n').toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    }

    void start(int slot) {
        const Admission& a = m_todo.at(m_next++);
        const bool consolidated = m_request.consolidated;
        Job job;
        job.item = a;
        job.slot = slot;
        job.attempts = m_attempts.value(listedKey(a.admission, a.hospitalNumber));
        job.user =
            consolidated ? QString() : QStringLiteral("%1-%2").arg(m_request.user).arg(slot + 1);
        const QString stem = fileStem(a.admission) + QLatin1Char('-') + m_request.kind;
        // The work files are the slot's: one admission listed under two hospital numbers
        // may be made by two workers at once.
        const QString ours = QStringLiteral("%1-%2").arg(stem).arg(slot + 1);
        job.log = m_work.filePath(ours + QStringLiteral(".log"));
        QStringList args{m_request.kind};
        args << m_request.connection << QStringLiteral("--hospital-number") << a.hospitalNumber
             << QStringLiteral("--admission") << a.admission << m_request.request;
        args << QStringLiteral("--pdf") << m_out.filePath(stem + QStringLiteral(".pdf"));
        job.outputs << stem + QStringLiteral(".pdf");
        if (!consolidated) {
            args << QStringLiteral("--user") << job.user << m_request.statementOptions;
            const bool keepText = m_request.keepText;
            job.textIsOurs = !keepText;
            job.textFile = keepText ? m_out.filePath(stem + QStringLiteral(".txt"))
                                    : m_work.filePath(ours + QStringLiteral(".txt"));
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
        m_workers[static_cast<size_t>(slot)] = job;
        ++m_running;
    }

    void ended(pid_t pid, int status) {
        for (int slot = 0; slot < m_jobs; ++slot) {
            auto& job = m_workers[static_cast<size_t>(slot)];
            if (job && job->pid == pid) {
                workerPids[slot] = 0;
                --m_running;
                Job done = *job;
                job.reset();
                finish(done, status);
                return;
            }
        }
    }

    // The amount to pay of a statement's lines (or of its second report's), its lines
    // removed when the batch only read them.
    QString amountOf(const Job& job) const {
        QString amount = amountToPay(job.textFile);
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
        return amount;
    }

    void finish(const Job& job, int status) {
        QStringList row{job.item.admission, job.item.hospitalNumber, job.item.patient, job.user};
        const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status)
                                               : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (exitCode == 0) {
            const QStringList files = madeFiles(job.outputs, m_out);
            int pages = 0;
            for (const QString& f : files) {
                if (f.endsWith(QLatin1String(".pdf"))) {
                    pages += pdfPages(m_out.filePath(f));
                }
            }
            const QString amount = m_request.consolidated ? QString() : amountOf(job);
            row << QString::number(pages) << amount << files.join(QLatin1Char(' ')) << QString()
                << QString();
            row << mailColumns(m_request, row, m_out, job.item.email);
            if (!row.at(mailColumn + 3).isEmpty()) {
                ++m_mailFailed;
            }
            ++m_succeeded;
        } else if (job.attempts < lockedRetries && stopNow == 0 &&
                   failureOf(job.log, exitCode)
                       .second.contains(QLatin1String("database is locked"))) {
            // The embedded database lets one writer in at a time; a worker that found it
            // taken for too long made nothing and tries again once the others are further
            // on. A batch that is stopping leaves it for --resume, as one not begun.
            QFile::remove(job.log);
            if (stopAsked == 0) {
                m_todo.append(job.item);
                m_attempts.insert(listedKey(job.item.admission, job.item.hospitalNumber),
                                  job.attempts + 1);
            }
            return;
        } else {
            auto [number, text] = failureOf(job.log, exitCode);
            row << QString() << QString() << QString() << number << text << job.item.email
                << QString() << QString() << QString();
            ++m_failed;
            if (m_tty) {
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
        m_index.append(row);
        progress();
    }

    const BatchRequest& m_request;
    const QDir m_out;
    QList<Admission> m_todo;
    IndexFile& m_index;
    const QTemporaryDir& m_work;
    const qsizetype m_total;
    const int m_jobs;
    std::vector<std::optional<Job>> m_workers;
    const bool m_tty;
    QElapsedTimer m_clock;
    qsizetype m_next = 0;
    int m_succeeded = 0;
    int m_failed = 0;
    int m_mailFailed = 0;
    int m_running = 0;
    QHash<QString, int> m_attempts;
};

void removeLeftWorkFolders(const QDir& out) {
    const QStringList left = out.entryList({QStringLiteral(".batch-work-*")},
                                           QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : left) {
        QDir(out.filePath(name)).removeRecursively();
    }
}

} // namespace

int runBatch(const QStringList& given) {
    CommandLine line(connectionOptions() +
                         QStringList{QStringLiteral("user"), QStringLiteral("admissions"),
                                     QStringLiteral("discharged"), QStringLiteral("out"),
                                     QStringLiteral("jobs"), QStringLiteral("printer")} +
                         requestOptionNames(false),
                     {QStringLiteral("open-balance"), QStringLiteral("summary-only"),
                      QStringLiteral("detailed-only"), QStringLiteral("consolidated"),
                      QStringLiteral("text"), QStringLiteral("print"), QStringLiteral("resume"),
                      QStringLiteral("mail"), QStringLiteral("resend")},
                     0);
    line.parse(withJobsOption(given));
    if (handledHelp(line, usage::batch)) {
        return 0;
    }
    BatchRequest request = batchRequest(line);
    const QString& outDir = request.outDir;
    const QDir out(outDir);
    if (!QDir().mkpath(outDir)) {
        throw HostError(QStringLiteral("cannot make the folder %1").arg(outDir));
    }
    const FolderLock folderLock(outDir);
    const QString indexPath = out.filePath(QStringLiteral("index.csv"));
    const bool begun = QFileInfo::exists(indexPath);
    if (!request.resume && begun) {
        throw HostError(QStringLiteral("%1 holds a batch already (its index.csv): --resume "
                                       "finishes it, or name another --out")
                            .arg(outDir));
    }
    const QString listPath = line.value(QStringLiteral("admissions"));
    const QByteArray listContent = request.bySearch ? QByteArray() : readAdmissionsFile(listPath);
    const QJsonObject selection = selectionOf(line, request, listContent);
    if (request.resume && begun) {
        requireSameSelection(out, selection, listPath);
    }
    request.connection = workerConnection(line, request);
    if (request.mail) {
        request.archive = databaseAddress(line);
    }

    const QList<Admission> list =
        onceEach(listedAdmissions(line, request.bySearch, listContent), outDir);
    const DoneBefore done =
        request.resume ? doneBefore(indexPath, list, request, out) : DoneBefore();
    QList<Admission> todo;
    for (const Admission& a : list) {
        if (!done.admissions.contains(listedKey(a.admission, a.hospitalNumber))) {
            todo.append(a);
        }
    }
    recordSelection(out, selection);
    // A statement made before whose mail did not go (or, with --resend, went) is mailed
    // now, from the files it was made as; the others keep their rows as they are.
    QList<QStringList> kept;
    QList<QStringList> toMail;
    QHash<QString, QString> addresses;
    for (const Admission& a : list) {
        addresses.insert(listedKey(a.admission, a.hospitalNumber), a.email);
    }
    for (const QStringList& row : done.rows) {
        const bool sentBefore = !row.at(mailColumn + 1).isEmpty();
        if (request.mail && (!sentBefore || request.resend)) {
            toMail << row;
        } else {
            kept << row;
        }
    }
    IndexFile index(indexPath, kept, request.mail ? indexColumns.size() : firstIndexColumns);
    int mailFailed = 0;
    for (QStringList row : toMail) {
        const QString email = addresses.value(listedKey(row.at(0), row.at(1)));
        row = row.mid(0, mailColumn) + mailColumns(request, row, out, email);
        mailFailed += row.at(mailColumn + 3).isEmpty() ? 0 : 1;
        index.append(row);
    }
    if (!toMail.isEmpty()) {
        std::fprintf(stderr,
                     "tavorin batch: %lld statements made before mailed again, %d of "
                     "them not sent\n",
                     static_cast<long long>(toMail.size()), mailFailed);
    }
    if (request.resume) {
        std::fprintf(stderr,
                     "tavorin batch: %lld of %lld admissions are done already; %lld to make\n",
                     static_cast<long long>(done.admissions.size()),
                     static_cast<long long>(list.size()), static_cast<long long>(todo.size()));
    }
    // The workers' logs and unkept texts go to a folder inside the output folder, which
    // this batch holds locked: what a killed batch left there is its own and is removed
    // here, where it would stay in the temporary folder for good.
    removeLeftWorkFolders(out);
    QTemporaryDir work(out.filePath(QStringLiteral(".batch-work-XXXXXX")));
    if (!work.isValid()) {
        throw HostError(QStringLiteral("cannot make a work folder in %1").arg(outDir));
    }

    if (list.isEmpty()) {
        std::printf("No admission matches; there is nothing to make.\n");
        return 0;
    }
    installBatchSignals();
    BatchRun batch(request, todo, index, work);
    batch.run();
    const int succeeded = batch.succeeded();
    const int failed = batch.failed();
    mailFailed += batch.mailFailed();
    const qsizetype notBegun = batch.total() - succeeded - failed;
    if (stopAsked != 0) {
        std::fprintf(stderr,
                     "tavorin batch: stopped by %s: %d made, %d failed, %lld not begun; "
                     "--resume finishes the batch\n",
                     signalText(stopAsked), succeeded, failed, static_cast<long long>(notBegun));
        std::printf("Index: %s\n", indexPath.toUtf8().constData());
        return 128 + stopAsked;
    }
    std::printf(
        "Made %d of %lld %s%s in %s (index.csv)%s\n",
        succeeded + static_cast<int>(done.admissions.size()), static_cast<long long>(list.size()),
        request.consolidated ? "preliminary statements" : "statements",
        request.resume
            ? QStringLiteral(" (%1 from before)").arg(done.admissions.size()).toUtf8().constData()
            : "",
        QDir(outDir).absolutePath().toUtf8().constData(),
        failed > 0 ? QStringLiteral("; %1 failed").arg(failed).toUtf8().constData() : "");
    if (failed > 0) {
        std::fprintf(stderr, "tavorin batch: %d of %lld admissions failed; %s names them\n", failed,
                     static_cast<long long>(batch.total()), indexPath.toUtf8().constData());
        return 1;
    }
    if (mailFailed > 0) {
        std::fprintf(stderr,
                     "tavorin batch: %d statements were made but not mailed; %s says why, and "
                     "--resume --mail sends them\n",
                     mailFailed, indexPath.toUtf8().constData());
        return 1;
    }
    return 0;
}

} // namespace tavorin
