#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVector>

// A printer on loopback: every connection is one job, saved whole when the scheduler
// closes it.
class JobListener : public QObject {
public:
    JobListener() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_jobs.push_back(QByteArray());
                const int job = m_jobs.size() - 1;
                connect(socket, &QTcpSocket::readyRead, this,
                        [this, socket, job] { m_jobs[job] += socket->readAll(); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket, job] {
                    m_jobs[job] += socket->readAll();
                    ++m_finished;
                    socket->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int finished() const { return m_finished; }
    const QVector<QByteArray>& jobs() const { return m_jobs; }

    // Waits until more than `before` jobs have come in whole and gives job number
    // `before`; the scheduler hands jobs on in its own time. Empty when none came.
    QByteArray jobAfter(int before) {
        QElapsedTimer waited;
        waited.start();
        while (m_finished <= before && waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        }
        return m_finished > before ? m_jobs[before] : QByteArray();
    }

private:
    QTcpServer m_server;
    QVector<QByteArray> m_jobs;
    int m_finished = 0;
};
