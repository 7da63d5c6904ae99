#include "support/LineStoreFixture.h"
#include "support/PdfText.h"
#include "support/QtPrinters.h"

#include "reportengine/Report.h"
#include "values/ComponentError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using tavorin::reportengine::Report;

namespace {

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

private:
    QTcpServer m_server;
    QVector<QByteArray> m_jobs;
    int m_finished = 0;
};

class CupsPrinting : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        s_listener = new JobListener;
        const QString script = QStringLiteral(TAVORIN_SOURCE_TREE "/tests/support/cups.sh");
        QProcess start;
        start.start(QStringLiteral("sh"), {script, QStringLiteral("start"), s_dir->path(),
                                           QString::number(s_listener->port())});
        if (!start.waitForFinished(60000) || start.exitCode() != 0) {
            s_skipReason = QStringLiteral("CUPS could not be started: ") +
                           QString::fromUtf8(start.readAllStandardError()).trimmed();
            return;
        }
        // libcups reads where its scheduler is at its first use, which is after this.
        qputenv("CUPS_SERVER", start.readAllStandardOutput().trimmed());
    }
    static void TearDownTestSuite() {
        QProcess::execute(QStringLiteral("sh"), {qEnvironmentVariable("TAVORIN_SOURCE_DIR") +
                                                     QStringLiteral("/tests/support/cups.sh"),
                                                 QStringLiteral("stop"), s_dir->path()});
        delete s_listener;
        delete s_dir;
    }
    void SetUp() override {
        if (!s_skipReason.isEmpty()) {
            GTEST_SKIP() << s_skipReason.toStdString();
        }
    }

    static QTemporaryDir* s_dir;
    static JobListener* s_listener;
    static QString s_skipReason;
};

QTemporaryDir* CupsPrinting::s_dir = nullptr;
JobListener* CupsPrinting::s_listener = nullptr;
QString CupsPrinting::s_skipReason;

} // namespace

TEST_F(CupsPrinting, ADirectPrintIsOneJobWithEveryPageOnTheDefaultPrinter) {
    ASSERT_EQ(QPrinterInfo::defaultPrinterName(), QStringLiteral("tavorin-test"));
    LineStoreFixture store;
    const QStringList lines = LineStoreFixture::statementLines(72 * 2 + 5);
    store.addLines(QStringLiteral("CLERK"), lines);
    auto report =
        Report::open(QStringLiteral(TAVORIN_SOURCE_TREE "/templates/textonlyprototype2.rpt"));
    report->setLogOnInfo(0, store.folder(), QString(), QStringLiteral("sa"), QString());
    report->setParameterValue(0, QStringLiteral("CLERK"));
    report->setReportTitle(QStringLiteral("Statement of Accounts Sorted By Date"));
    report->printOut();

    // The scheduler hands the job to the listener on its own time.
    QElapsedTimer waited;
    waited.start();
    while (s_listener->finished() < 1 && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    ASSERT_EQ(s_listener->finished(), 1) << "no job reached the printer";
    ASSERT_EQ(s_listener->jobs().size(), 1);

    const QString pdf = s_dir->filePath(QStringLiteral("job1.pdf"));
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(s_listener->jobs()[0]);
    out.close();
    EXPECT_TRUE(s_listener->jobs()[0].startsWith("%PDF")) << "the queue passes the job raw";
    EXPECT_EQ(pdfPageCount(pdf), 3);
    const QStringList pages = pdfPagesText(pdf);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[0].simplified().startsWith(lines[0].simplified()));
    EXPECT_TRUE(pages[2].simplified().endsWith(lines.last().simplified()));
}
