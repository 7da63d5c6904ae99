#include "context/StatementContext.h"

#include "context/Settings.h"
#include "context/StatementSigning.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"

#include <QSqlDatabase>

#include <cstdio>
#include <cstdlib>

namespace tavorin {

StatementContext& context() {
    // The embedded database's "now" is this process's clock: the one that the Clock
    // setting pins, so a reprint reads the same server date as the first print.
    static const bool clockInstalled = [] {
        // The SQL function must not throw into the database engine: a bad Clock setting
        // fails the statement at its own first "now" instead.
        hooks::serverClock().install([] {
            try {
                return Clock::now();
            } catch (const ComponentError&) {
                return QDateTime::currentDateTime();
            }
        });
        // Qt's registry of SQL connections must outlive the shared connection: touch it
        // now, so it is built before this record and torn down after it.
        (void)QSqlDatabase::connectionNames();
        installPdfSigning();
        return true;
    }();
    (void)clockInstalled;
    static StatementContext instance;
    // A host that exits with the connection still open: close it while the SQL drivers
    // are still there (handlers registered later run earlier).
    static const bool releaseAtExit = [] {
        std::atexit([] { context().releaseConnection(); });
        return true;
    }();
    (void)releaseAtExit;
    return instance;
}

Connection& StatementContext::sharedConnection() {
    if (!m_sharedConnection) {
        m_sharedConnection = std::make_shared<Connection>();
    }
    return *m_sharedConnection;
}

Recordset& StatementContext::sharedRecordset() {
    if (!m_sharedRecordset) {
        m_sharedRecordset = std::make_shared<Recordset>();
    }
    return *m_sharedRecordset;
}

Recordset& StatementContext::statementRecordset() {
    if (!m_statementRecordset) {
        m_statementRecordset = std::make_shared<Recordset>();
    }
    return *m_statementRecordset;
}

void StatementContext::statementRecordsetIsShared() {
    sharedRecordset();
    m_statementRecordset = m_sharedRecordset;
}

void StatementContext::releaseConnection() {
    if (m_sharedRecordset && m_sharedRecordset->isOpen()) {
        m_sharedRecordset->close();
    }
    if (m_statementRecordset == m_sharedRecordset) {
        m_statementRecordset.reset();
    }
    m_sharedRecordset.reset();
    if (m_sharedConnection && m_sharedConnection->isOpen()) {
        m_sharedConnection->close();
    }
    m_sharedConnection.reset();
}

namespace {
QString& details() {
    static QString text;
    return text;
}
} // namespace

QString notificationDetails() {
    return details();
}

void showNotification(const QString& text, const QString& title, const QString& more) {
    if (context().run.unattended) {
        // Nobody is there to read it: the failing call's own error says it to the host,
        // which prints it once, as its own line.
        return;
    }
    if (hooks::notification().isInstalled()) {
        details() = more;
        hooks::notification()(text, title);
        details().clear();
        return;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
}

void showWarning(const QString& text, const QString& title) {
    if (!context().run.unattended && hooks::notification().isInstalled()) {
        hooks::notification()(text, title);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
}

} // namespace tavorin

namespace tavorin::hooks {

Hook<void(const QString& text, const QString& title)>& notification() {
    static auto* hook = new Hook<void(const QString& text, const QString& title)>();
    return *hook;
}

} // namespace tavorin::hooks
