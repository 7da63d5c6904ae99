// tavorin batch: the statements of many admissions in one run.
//
// Each admission's statement is made by a worker, a process of the program's own that
// makes one statement after another as its `statement` (or `consolidated`) command does,
// on a connection it keeps; a crash or a leak of one statement ends one worker, which is
// replaced, not the batch. Workers get their own line-store user id (the clerk's id with
// "-1", "-2", ...), so two statements made at once never share the lines of one user.

#include "BatchIndex.h"
#include "BatchList.h"
#include "BatchRequest.h"
#include "BatchWorkers.h"
#include "CommandLine.h"
#include "CommandParts.h"
#include "Commands.h"
#include "HostError.h"
#include "MailDelivery.h"
#include "UsageTexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

using batchstop::asked;
using batchstop::now;

// How often an admission is tried again that failed only because the embedded database
// was locked by the other workers.
constexpr int lockedRetries = 5;

// The mail columns of a made statement's index row (its first nine columns): the address,
// and the Message-ID and the server's reply, or why it was not sent. Empty without --mail.
QStringList mailColumns(const BatchRequest& r, const QStringList& row, const QDir& out,
                        const QString& email) {
    if (!r.mail) {
        return {QString(), QString(), QString(), QString()};
    }
    if (email.isEmpty()) {
        return {QString(), QString(), QString(),
                u"the admissions file gives no address for admission %1"_s.arg(row.at(0))};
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

QString durationText(double seconds) {
    const qint64 s = qRound64(seconds);
    if (s >= 3600) {
        return u"%1 h %2 min"_s.arg(s / 3600).arg((s % 3600) / 60);
    }
    if (s >= 60) {
        return u"%1 min %2 s"_s.arg(s / 60).arg(s % 60);
    }
    return u"%1 s"_s.arg(s);
}

// An admission a worker is making.
struct Job {
    Admission item;
    QString user;
    int attempts = 0;
};

// The admissions of a batch made by its workers, a few at a time, each ending in a row of
// the index and a line of progress.
class BatchRun {
public:
    BatchRun(const BatchRequest& request, QList<Admission> todo, IndexFile& index,
             const QTemporaryDir& work)
        : m_request(request), m_out(request.outDir), m_todo(std::move(todo)), m_index(index),
          m_total(m_todo.size()),
          m_jobs(std::max(1, std::min<int>(request.jobs, static_cast<int>(m_todo.size())))),
          m_pool(m_jobs, QStringList{u"batch"_s, u"--worker"_s} + request.connection, work.path()),
          m_inProgress(static_cast<size_t>(m_jobs)), m_tty(::isatty(STDERR_FILENO) != 0) {}

    void run() {
        m_clock.start();
        progress();
        while (m_pool.busyCount() > 0 || (m_next < m_todo.size() && asked == 0)) {
            for (int slot = 0; slot < m_jobs && m_next < m_todo.size() && asked == 0; ++slot) {
                if (!m_pool.busy(slot)) {
                    start(slot);
                }
            }
            const std::optional<WorkerDone> done = m_pool.next();
            if (!done) {
                if (m_pool.busyCount() > 0) {
                    progress(); // a signal: said at once, with "(stopping)"
                }
                continue;
            }
            auto& job = m_inProgress[static_cast<size_t>(done->slot)];
            const Job finished = *job;
            job.reset();
            finish(finished, done->result);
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
        QString text = u"tavorin batch: %1 of %2 done, %3 failed, %4 remaining"_s.arg(finished)
                           .arg(m_total)
                           .arg(m_failed)
                           .arg(remaining);
        if (finished > 0) {
            text += u", %1 a second"_s.arg(rate, 0, 'f', rate < 10 ? 2 : 1);
            if (remaining > 0 && rate > 0) {
                text += u", about %1 left"_s.arg(durationText(remaining / rate));
            }
        }
        if (asked != 0 && remaining > 0) {
            text += u" (stopping)"_s;
        }
        const QByteArray bytes = (m_tty ? u"\r\033[K"_s + text : text + '\n').toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    }

    // The command of one admission's statement, as a single run of it is given.
    QStringList command(const Admission& a, const QString& user) const {
        const QString stem = fileStem(a.admission) + QLatin1Char('-') + m_request.kind;
        QStringList args{m_request.kind};
        args << m_request.connection << u"--hospital-number"_s << a.hospitalNumber
             << u"--admission"_s << a.admission << m_request.request;
        args << u"--pdf"_s << m_out.filePath(stem + u".pdf"_s);
        if (!m_request.consolidated) {
            args << u"--user"_s << user << m_request.statementOptions;
            if (m_request.keepText) {
                args << u"--text"_s << m_out.filePath(stem + u".txt"_s);
            }
        }
        return args;
    }

    void start(int slot) {
        Job job;
        job.item = m_todo.at(m_next++);
        job.attempts = m_attempts.value(listedKey(job.item.admission, job.item.hospitalNumber));
        job.user =
            m_request.consolidated ? QString() : u"%1-%2"_s.arg(m_request.user).arg(slot + 1);
        m_pool.send(slot, command(job.item, job.user));
        m_inProgress[static_cast<size_t>(slot)] = job;
    }

    QStringList madeRow(const Job& job, const WorkerResult& result) {
        QStringList names;
        for (const QString& f : result.files) {
            names << QFileInfo(f).fileName();
        }
        QStringList row{job.item.admission,
                        job.item.hospitalNumber,
                        job.item.patient,
                        job.user,
                        QString::number(result.pages),
                        result.amount,
                        names.join(QLatin1Char(' ')),
                        QString(),
                        QString()};
        row << mailColumns(m_request, row, m_out, job.item.email);
        if (!row.at(mailColumn + 3).isEmpty()) {
            ++m_mailFailed;
        }
        ++m_succeeded;
        return row;
    }

    // The embedded database lets one writer in at a time; a worker that found it taken for
    // too long made nothing and tries again once the others are further on. A batch that
    // is stopping leaves it for --resume, as one not begun.
    bool triedAgain(const Job& job, const WorkerResult& result) {
        if (job.attempts >= lockedRetries || now != 0 ||
            !result.errorText.contains(QLatin1String("database is locked"))) {
            return false;
        }
        if (asked == 0) {
            m_todo.append(job.item);
            m_attempts.insert(listedKey(job.item.admission, job.item.hospitalNumber),
                              job.attempts + 1);
        }
        return true;
    }

    QStringList failedRow(const Job& job, const WorkerResult& result) {
        ++m_failed;
        if (m_tty) {
            std::fputs("\n", stderr);
        }
        const QString& number = result.errorNumber;
        const QString& text = result.errorText;
        std::fprintf(
            stderr, "tavorin batch: admission %s failed: %s\n",
            job.item.admission.toUtf8().constData(),
            (number.isEmpty() ? text : u"error %1: %2"_s.arg(number, text)).toUtf8().constData());
        return {job.item.admission,
                job.item.hospitalNumber,
                job.item.patient,
                job.user,
                QString(),
                QString(),
                QString(),
                number,
                text,
                job.item.email,
                QString(),
                QString(),
                QString()};
    }

    void finish(const Job& job, const WorkerResult& result) {
        if (result.errorNumber.isEmpty()) {
            m_index.append(madeRow(job, result));
        } else if (triedAgain(job, result)) {
            return;
        } else {
            m_index.append(failedRow(job, result));
        }
        progress();
    }

    const BatchRequest& m_request;
    const QDir m_out;
    QList<Admission> m_todo;
    IndexFile& m_index;
    const qsizetype m_total;
    const int m_jobs;
    WorkerPool m_pool;
    std::vector<std::optional<Job>> m_inProgress;
    const bool m_tty;
    QElapsedTimer m_clock;
    qsizetype m_next = 0;
    int m_succeeded = 0;
    int m_failed = 0;
    int m_mailFailed = 0;
    QHash<QString, int> m_attempts;
};

// The admissions of the batch, and those of them a resumed batch made before.
struct BatchPlan {
    QList<Admission> list;
    DoneBefore done;
    QList<Admission> todo;
};

BatchPlan planBatch(const CommandLine& line, BatchRequest& request, const QDir& out,
                    const QString& indexPath) {
    const bool begun = QFileInfo::exists(indexPath);
    if (!request.resume && begun) {
        throw HostError(u"%1 holds a batch already (its index.csv): --resume "
                        u"finishes it, or name another --out"_s.arg(request.outDir));
    }
    const QString listPath = line.value(u"admissions"_s);
    const QByteArray listContent = request.bySearch ? QByteArray() : readAdmissionsFile(listPath);
    const QJsonObject selection = selectionOf(line, request.consolidated, listContent);
    if (request.resume && begun) {
        requireSameSelection(out, selection, listPath);
    }
    request.connection = workerConnection(line, request);
    if (request.mail) {
        request.archive = databaseAddress(line);
    }
    BatchPlan plan;
    plan.list = onceEach(listedAdmissions(line, request.bySearch, listContent), request.outDir);
    if (request.resume) {
        plan.done = doneBefore(indexPath, plan.list, request.kind, request.keepText, out);
    }
    for (const Admission& a : plan.list) {
        if (!plan.done.admissions.contains(listedKey(a.admission, a.hospitalNumber))) {
            plan.todo.append(a);
        }
    }
    recordSelection(out, selection);
    return plan;
}

// The rows of a resumed batch, kept as they are or mailed now: a statement made before
// whose mail did not go (or, with --resend, went) is mailed from the files it was made as.
struct DoneRows {
    QList<QStringList> kept;
    QList<QStringList> toMail;
};

DoneRows splitDone(const BatchRequest& request, const DoneBefore& done) {
    DoneRows rows;
    for (const QStringList& row : done.rows) {
        const bool sentBefore = !row.at(mailColumn + 1).isEmpty();
        if (request.mail && (!sentBefore || request.resend)) {
            rows.toMail << row;
        } else {
            rows.kept << row;
        }
    }
    return rows;
}

// Mails the statements made before again; how many of them did not go.
int mailAgain(const BatchRequest& request, const BatchPlan& plan, const QList<QStringList>& toMail,
              const QDir& out, IndexFile& index) {
    QHash<QString, QString> addresses;
    for (const Admission& a : plan.list) {
        addresses.insert(listedKey(a.admission, a.hospitalNumber), a.email);
    }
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
    return mailFailed;
}

// The batch's last lines, and its exit code.
int reportEnd(const BatchRequest& request, const BatchRun& batch, const BatchPlan& plan,
              int mailFailed, const QString& indexPath) {
    const int succeeded = batch.succeeded();
    const int failed = batch.failed();
    const qsizetype before = plan.done.admissions.size();
    if (asked != 0) {
        const qsizetype notBegun = batch.total() - succeeded - failed;
        std::fprintf(stderr,
                     "tavorin batch: stopped by %s: %d made, %d failed, %lld not begun; "
                     "--resume finishes the batch\n",
                     batchstop::signalText(asked), succeeded, failed,
                     static_cast<long long>(notBegun));
        std::printf("Index: %s\n", indexPath.toUtf8().constData());
        return 128 + asked;
    }
    std::printf("Made %d of %lld %s%s in %s (index.csv)%s\n", succeeded + static_cast<int>(before),
                static_cast<long long>(plan.list.size()),
                request.consolidated ? "preliminary statements" : "statements",
                request.resume ? u" (%1 from before)"_s.arg(before).toUtf8().constData() : "",
                QDir(request.outDir).absolutePath().toUtf8().constData(),
                failed > 0 ? u"; %1 failed"_s.arg(failed).toUtf8().constData() : "");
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

CommandLine batchCommandLine() {
    return CommandLine(connectionOptions() +
                           QStringList{u"user"_s, u"admissions"_s, u"discharged"_s, u"out"_s,
                                       u"jobs"_s, u"printer"_s} +
                           requestOptionNames(false),
                       {u"open-balance"_s, u"summary-only"_s, u"detailed-only"_s, u"consolidated"_s,
                        u"text"_s, u"print"_s, u"resume"_s, u"mail"_s, u"resend"_s},
                       0);
}

} // namespace

int runBatch(const QStringList& given) {
    if (given.value(0) == QLatin1String("--worker")) {
        return runBatchWorker(given.mid(1));
    }
    CommandLine line = batchCommandLine();
    line.parse(withJobsOption(given));
    if (handledHelp(line, usage::batch)) {
        return 0;
    }
    BatchRequest request = batchRequest(line);
    const QDir out(request.outDir);
    if (!QDir().mkpath(request.outDir)) {
        throw HostError(u"cannot make the folder %1"_s.arg(request.outDir));
    }
    const FolderLock folderLock(request.outDir);
    const QString indexPath = out.filePath(u"index.csv"_s);
    const BatchPlan plan = planBatch(line, request, out, indexPath);
    const DoneRows rows = splitDone(request, plan.done);
    IndexFile index(indexPath, rows.kept, request.mail ? indexColumns.size() : firstIndexColumns);
    int mailFailed = mailAgain(request, plan, rows.toMail, out, index);
    if (request.resume) {
        std::fprintf(
            stderr, "tavorin batch: %lld of %lld admissions are done already; %lld to make\n",
            static_cast<long long>(plan.done.admissions.size()),
            static_cast<long long>(plan.list.size()), static_cast<long long>(plan.todo.size()));
    }
    // The workers' logs go to a folder inside the output folder, which this batch holds
    // locked: what a killed batch left there is its own and is removed here, where it
    // would stay in the temporary folder for good.
    removeLeftWorkFolders(out);
    const QTemporaryDir work(out.filePath(u".batch-work-XXXXXX"_s));
    if (!work.isValid()) {
        throw HostError(u"cannot make a work folder in %1"_s.arg(request.outDir));
    }
    if (plan.list.isEmpty()) {
        std::printf("No admission matches; there is nothing to make.\n");
        return 0;
    }
    batchstop::install();
    BatchRun batch(request, plan.todo, index, work);
    batch.run();
    mailFailed += batch.mailFailed();
    return reportEnd(request, batch, plan, mailFailed, indexPath);
}

} // namespace tavorin
