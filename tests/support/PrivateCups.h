#pragma once

#include "support/JobListener.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The private CUPS of a test (tests/support/cups.sh) with its two raw queues on loopback
// listeners: tavorin-test, the default, and tavorin-second. It stops with the object.
class PrivateCups {
public:
    explicit PrivateCups(const QString& sourceDir)
        : m_script(sourceDir + QStringLiteral("/tests/support/cups.sh")) {
        QProcess start;
        start.start(QStringLiteral("sh"),
                    {m_script, QStringLiteral("start"), m_dir.path(), QString::number(first.port()),
                     QString::number(second.port())});
        if (!start.waitForFinished(60000) || start.exitCode() != 0) {
            skipReason = QStringLiteral("CUPS could not be started: ") +
                         QString::fromUtf8(start.readAllStandardError()).trimmed();
            return;
        }
        server = QString::fromUtf8(start.readAllStandardOutput().trimmed());
    }
    ~PrivateCups() {
        QProcess::execute(QStringLiteral("sh"), {m_script, QStringLiteral("stop"), m_dir.path()});
    }
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // A folder of the test's own, beside the scheduler's.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    JobListener first;
    JobListener second;
    QString server;     // the CUPS_SERVER value that reaches this scheduler
    QString skipReason; // why it could not start, if it did not

private:
    QString m_script;
    QTemporaryDir m_dir;
};
