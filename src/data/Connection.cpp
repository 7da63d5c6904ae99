/*
 * Runs statements, transactions, procedure look-ups and named locks on one database session at a
 * time, which open creates and close destroys. Statements, look-ups and lock requests first fetch
 * the backend, which raises closedError without an open session, and are then reported through
 * countDatabaseCall, where an interrupted request stops. The known procedures and held locks
 * belong to the session, so open and close both empty them, while the command time-out outlives
 * it.
 */
#include "data/Connection.h"

#include "data/Backend.h"
#include "data/ConnectionText.h"
#include "data/DatabaseCalls.h"
#include "values/ComponentError.h"
#include "values/Interruption.h"
#include "values/ProcessHooks.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

ComponentError closedError() {
    return ComponentError(ComponentError::DataAccess,
                          u"Operation is not allowed when the object is closed."_s,
                          u"ADODB.Connection"_s);
}

} // namespace

void countDatabaseCall(const QString& what) {
    // A request that was asked to stop goes no further than its next call.
    throwIfInterrupted();
    hooks::databaseCall()([&what] { return what; });
}

// The statement's name is made only when the hook asks for it.
void countDatabaseCall(const Statement& statement) {
    throwIfInterrupted();
    hooks::databaseCall()([&statement] { return statement.displayName(); });
}

Hook<void(const std::function<QString()>& call)>& hooks::databaseCall() {
    // Allocated once and never deleted, so a call made while static objects are being destroyed
    // still finds the hook.
    static auto* hook = new Hook<void(const std::function<QString()>& call)>();
    return *hook;
}

Connection::Connection() = default;

Connection::~Connection() = default;

bool Connection::isOpen() const {
    return m_backend && m_backend->isOpen();
}

void Connection::open(const QString& connectionText) {
    if (isOpen()) {
        throw ComponentError(ComponentError::DataAccess,
                             u"Operation is not allowed when the object is open."_s,
                             u"ADODB.Connection"_s);
    }
    const ConnectionText text = ConnectionText::parse(connectionText);
    countDatabaseCall(u"open"_s);
    // The new backend stays local until its open succeeds; if that throws, the members keep their
    // earlier values.
    auto backend = Backend::create(text);
    // Hands over the stored time-out, so one set while the connection was closed takes effect with
    // the new session.
    backend->setCommandTimeout(m_commandTimeout);
    backend->open(text);
    m_backend = std::move(backend);
    m_locks.clear();
    m_procedures.clear();
    m_defaultDatabase = text.valueOr(u"Database"_s);
}

void Connection::close() {
    if (!isOpen()) {
        throw closedError();
    }
    m_backend.reset();
    // Session locks end with the backend's session, so the names are dropped without an unlock
    // call for each.
    m_locks.clear();
    m_procedures.clear();
    m_defaultDatabase.clear();
}

void Connection::setCommandTimeout(int seconds) {
    m_commandTimeout = seconds;
    if (isOpen()) {
        m_backend->setCommandTimeout(seconds);
    }
}

int Connection::commandTimeout() const {
    return m_commandTimeout;
}

void Connection::setDefaultDatabase(const QString& name) {
    if (!isOpen()) {
        throw closedError();
    }
    // Cached look-ups go before the switch and the new name is stored after it: if the backend
    // throws, defaultDatabase still gives the old name and procedures are looked up afresh.
    m_procedures.clear();
    m_backend->setDefaultDatabase(name);
    m_defaultDatabase = name;
}

QString Connection::defaultDatabase() const {
    return m_defaultDatabase;
}

void Connection::execute(const Statement& statement) {
    Backend* b = backend();
    countDatabaseCall(statement);
    b->run(statement, false);
}

void Connection::executeAsOneTransaction(qsizetype count,
                                         const std::function<Statement(qsizetype)>& statementAt) {
    runTransaction(count, statementAt, false);
}

QVariant Connection::executeAsOneTransactionReturning(
    qsizetype count, const std::function<Statement(qsizetype)>& statementAt) {
    const RowSet rows = runTransaction(count, statementAt, true);
    // A missing row and a null first value both come back as a null QVariant, so a caller cannot
    // tell them apart.
    return rows.rows.isEmpty() || rows.rows.front().isEmpty() ? QVariant()
                                                              : rows.rows.front().front();
}

void Connection::executeAsOneTransactionThen(
    qsizetype count, const std::function<Statement(qsizetype)>& statementAt,
    const std::function<Statement(const QVariantMap& firstRow)>& last) {
    // readLast is false because the caller wants no rows back; the backend still reads those of
    // the last counted statement, since a follow-up is given. With no rows, as when count is 0,
    // last is called with an empty map.
    runTransaction(count, statementAt, false, [&](const RowSet& rows) {
        QVariantMap row;
        if (!rows.rows.isEmpty()) {
            const QVariantList& values = rows.rows.front();
            for (qsizetype c = 0; c < rows.columns.size() && c < values.size(); ++c) {
                // Of two columns with the same name the later one wins, because insert replaces
                // the value under an existing key.
                row.insert(rows.columns[c], values[c]);
            }
        }
        return last(row);
    });
}

void Connection::executeAsOneTransaction(qsizetype count, CallSource& calls) {
    runTransaction(count, calls, false);
}

void Connection::executeAsOneTransactionThen(
    qsizetype count, CallSource& calls,
    const std::function<Statement(const QVariantMap& firstRow)>& last) {
    runTransaction(count, calls, false, [&](const RowSet& rows) {
        QVariantMap row;
        if (!rows.rows.isEmpty()) {
            const QVariantList& values = rows.rows.front();
            for (qsizetype c = 0; c < rows.columns.size() && c < values.size(); ++c) {
                row.insert(rows.columns[c], values[c]);
            }
        }
        return last(row);
    });
}

RowSet Connection::runTransaction(qsizetype count,
                                  const std::function<Statement(qsizetype)>& statementAt,
                                  bool readLast,
                                  const std::function<Statement(const RowSet&)>& then) {
    Backend* b = backend();
    Backend::FollowUp counted;
    // counted has to stay empty when then is empty: the backend tests it to decide whether to read
    // the last statement's rows and run a follow-up.
    if (then) {
        counted = [&](const RowSet& rows) {
            Statement statement = then(rows);
            countDatabaseCall(statement.displayName());
            return statement;
        };
    }
    return b->runAsOneTransaction(
        count,
        [&](qsizetype i) {
            Statement statement = statementAt(i);
            // Counted inside the backend's transaction, just before the statement runs, so an
            // interruption thrown here rolls back the statements already run.
            countDatabaseCall(statement);
            return statement;
        },
        readLast, counted);
}

namespace {

// Counts each call of a source as it is made, as runTransaction counts each statement.
class CountedCalls : public CallSource {
public:
    explicit CountedCalls(CallSource& calls) : m_calls(calls) {}
    const Statement& procedureAt(qsizetype i) override { return m_calls.procedureAt(i); }
    int values(qsizetype i, CallValue* values) override {
        const int count = m_calls.values(i, values);
        // A count of -1 sends the backend to statementAt, which does the counting itself, so a
        // call is counted once on either path.
        if (count >= 0) {
            countDatabaseCall(m_calls.procedureAt(i));
        }
        return count;
    }
    Statement statementAt(qsizetype i) override {
        Statement statement = m_calls.statementAt(i);
        countDatabaseCall(statement);
        return statement;
    }

private:
    CallSource& m_calls;
};

} // namespace

RowSet Connection::runTransaction(qsizetype count, CallSource& calls, bool readLast,
                                  const std::function<Statement(const RowSet&)>& then) {
    Backend* b = backend();
    Backend::FollowUp counted;
    if (then) {
        counted = [&](const RowSet& rows) {
            Statement statement = then(rows);
            countDatabaseCall(statement.displayName());
            return statement;
        };
    }
    CountedCalls countedCalls(calls);
    return b->runCallsAsOneTransaction(count, countedCalls, readLast, counted);
}

bool Connection::hasProcedure(const QString& database, const QString& name) {
    Backend* b = backend();
    // The lower-case key lets spellings that differ only in case share one answer.
    const QString key = Statement::procedure(database, name).displayName().toLower();
    if (const auto known = m_procedures.find(key); known != m_procedures.end()) {
        return known->second;
    }
    countDatabaseCall(u"looking for "_s + key);
    const bool found = b->hasProcedure(database, name);
    // Both answers are kept, found or not, until open, close or setDefaultDatabase empties the
    // map. A look-up that throws stores nothing and is repeated next time.
    m_procedures.emplace(key, found);
    return found;
}

bool Connection::lock(const QString& name) {
    Backend* b = backend();
    // Locks do not nest: taking a held name again succeeds without a database call, and a single
    // unlock gives it back.
    if (m_locks.contains(name)) {
        return true;
    }
    // Counted once per request, however many tries follow.
    countDatabaseCall(u"lock \"%1\""_s.arg(name));
    // The locks cannot wait on the server's side under one bound on every backend (a file
    // lock has no time-out at all), so the wait is ours: short tries, further apart as it
    // goes on, until the command time-out. 0 means no limit, as for every statement.
    const QDeadlineTimer deadline = m_commandTimeout > 0
                                        ? QDeadlineTimer(qint64(m_commandTimeout) * 1000)
                                        : QDeadlineTimer(QDeadlineTimer::Forever);
    qint64 pauseMs = 2;
    // The try comes before the deadline check, so a lock is tried at least once, and once more
    // after the last sleep.
    while (!b->tryLock(name)) {
        if (deadline.hasExpired()) {
            return false;
        }
        // A sleep is cut to the time left: with a pause of 64 ms and 10 ms remaining it lasts 10
        // ms. A forever deadline reports -1 as its remaining time, so the pause itself is used
        // there.
        const qint64 left = deadline.isForever() ? pauseMs : deadline.remainingTime();
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::clamp<qint64>(left, 1, pauseMs)));
        // The pauses run 2, 4, 8, 16, 32, 64 and then 100 ms for as long as the wait goes on.
        pauseMs = std::min<qint64>(pauseMs * 2, 100);
    }
    m_locks.append(name);
    return true;
}

void Connection::unlock(const QString& name) {
    // A name that is not held is ignored, so an unlock after close, which emptied the list, raises
    // no error.
    if (!m_locks.contains(name)) {
        return;
    }
    // Forgotten before the backend is asked, so if its unlock throws, the next lock of this name
    // goes to the database instead of being answered from the list.
    m_locks.removeAll(name);
    backend()->unlock(name);
}

Backend* Connection::backend() const {
    if (!isOpen()) {
        throw closedError();
    }
    // Ownership stays with m_backend; the pointer is good only until the connection is closed or
    // opened anew.
    return m_backend.get();
}

} // namespace tavorin
