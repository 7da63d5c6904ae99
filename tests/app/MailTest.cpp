// Statements mailed as a billing office mails them: a real SMTP server on the loopback
// (aiosmtpd, STARTTLS with a certificate made here, a login), every message it takes read
// back, the trail and the batch's index checked against what arrived.

#include "ProgramProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using namespace tavorin::apptest;

namespace {

QString tests() {
    return QStringLiteral(TAVORIN_APP_TESTS_DIR);
}

// The test mail server: it writes each message it takes into its folder, refuses one
// address with 550, and may go away after a number of messages.
class MailServer {
public:
    MailServer(const QString& folder, const QString& scratch, const QStringList& extra = {}) {
        QDir().mkpath(folder);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{tests() + QStringLiteral("/smtp_server.py"), folder,
                                    scratch + QStringLiteral("/smtp.pem"),
                                    scratch + QStringLiteral("/smtp.key"), QStringLiteral("clerk"),
                                    QStringLiteral("mail-s3cret"), QStringLiteral("--refuse"),
                                    QStringLiteral("nobody@example.org")} +
                            extra);
        while (m_port == 0 && m_process.waitForReadyRead(30000)) {
            m_port = m_process.readLine().trimmed().toInt();
        }
    }
    ~MailServer() {
        m_process.kill();
        m_process.waitForFinished();
    }
    MailServer(const MailServer&) = delete;
    MailServer& operator=(const MailServer&) = delete;
    int port() const { return m_port; }
    // Waits until it has gone away by itself (after the messages it was told to take).
    void waitGone() { m_process.waitForFinished(60000); }

private:
    QProcess m_process;
    int m_port = 0;
};

// Each message the server took, read back, in the order it took them.
QList<QJsonObject> received(const QString& folder) {
    QList<QJsonObject> out;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {tests() + QStringLiteral("/parse_message.py"), QDir(folder).filePath(name)});
        p.waitForFinished(60000);
        QJsonObject message = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        message.insert(QStringLiteral("envelope"),
                       QString::fromUtf8(readBytes(QDir(folder).filePath(name + ".envelope"))));
        out << message;
    }
    return out;
}

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The rows of an index.csv as maps of its headings (the test's fields hold no comma in
// quotes but the patient's name, which is quoted).
QList<QHash<QString, QString>> indexRows(const QString& path) {
    QList<QHash<QString, QString>> rows;
    const QStringList lines = QString::fromUtf8(readBytes(path)).split(u'\n', Qt::SkipEmptyParts);
    QStringList headings;
    for (const QString& line : lines) {
        QStringList fields;
        QString field;
        bool quoted = false;
        for (const QChar c : line) {
            if (c == u'"') {
                quoted = !quoted;
            } else if (c == u',' && !quoted) {
                fields << field;
                field.clear();
            } else {
                field += c;
            }
        }
        fields << field;
        if (headings.isEmpty()) {
            headings = fields;
            continue;
        }
        QHash<QString, QString> row;
        for (int i = 0; i < headings.size() && i < fields.size(); ++i) {
            row.insert(headings[i], fields[i]);
        }
        rows << row;
    }
    return rows;
}

class Mail : public ::testing::Test, protected ProgramSuite {
protected:
    static void SetUpTestSuite() {
        makeDatabase({QStringLiteral("--patients"), QStringLiteral("6")});
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), file("smtp.key"), QStringLiteral("-out"),
                       file("smtp.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                       QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
        ASSERT_TRUE(openssl.waitForFinished(120000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAll().toStdString();
        writeBytes(file("mail.pass"), "mail-s3cret\n");
        writeBytes(file("open.pass"), "mail-s3cret\n", 0644);
        const ProgramRun listed = run(QStringList{QStringLiteral("admissions")} +
                                      connection(tavorin::testing::BackendKind::Sqlite) +
                                      QStringList{QStringLiteral("--json")});
        ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        for (const auto& a : QJsonDocument::fromJson(listed.out.toUtf8()).array()) {
            admissions << a.toObject();
        }
        ASSERT_GE(admissions.size(), 3);
    }
    static void TearDownTestSuite() { dropScratch(); }

    static QString file(const char* name) { return scratch->filePath(QString::fromLatin1(name)); }

    static QStringList mailSettings(int port, const QString& passwordFile = file("mail.pass")) {
        return {QStringLiteral("TAVORIN_ARCHIVE=on"),
                QStringLiteral("TAVORIN_MAILSERVER=127.0.0.1:%1").arg(port),
                QStringLiteral("TAVORIN_MAILSECURITY=starttls"),
                QStringLiteral("TAVORIN_MAILLOGIN=clerk"),
                QStringLiteral("TAVORIN_MAILPASSWORDFILE=") + passwordFile,
                QStringLiteral("TAVORIN_MAILFROM=billing@hospital.example"),
                QStringLiteral("TAVORIN_MAILCAFILE=") + file("smtp.pem"),
                QStringLiteral("TAVORIN_MAILSUBJECT=Statement {Admission} of {Patient}"),
                QStringLiteral("TAVORIN_MAILBODY=Amount due: {Amount}")};
    }
    // An admissions file of the first n admissions, each with its address.
    static QString admissionsFile(const QString& name, const QStringList& addresses) {
        QByteArray list = "hospital_number,admission,email\n";
        for (int i = 0; i < addresses.size(); ++i) {
            list += admissions[i].value(QStringLiteral("hospitalNumber")).toString().toUtf8() +
                    ',' + admissions[i].value(QStringLiteral("admission")).toString().toUtf8() +
                    ',' + addresses[i].toUtf8() + '\n';
        }
        const QString path = scratch->filePath(name);
        writeBytes(path, list);
        return path;
    }
    static ProgramRun batch(const QString& out, const QString& list, const QStringList& env,
                            const QStringList& extra = {}) {
        return runProgram(QStringList{QStringLiteral("batch")} +
                              connection(tavorin::testing::BackendKind::Sqlite) +
                              QStringList{QStringLiteral("--out"), out,
                                          QStringLiteral("--admissions"), list,
                                          QStringLiteral("--user"), QStringLiteral("CLERK1"),
                                          QStringLiteral("--mail")} +
                              extra,
                          registry(), env);
    }
    // The trail's mails, as tavorin history --json lists them.
    static QList<QJsonObject> mailTrail() {
        const ProgramRun r = run(QStringList{QStringLiteral("history")} +
                                 connection(tavorin::testing::BackendKind::Sqlite) +
                                 QStringList{QStringLiteral("--json")});
        QList<QJsonObject> mails;
        for (const auto& s : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
            for (const auto& copy : s.toObject().value(QStringLiteral("trail")).toArray()) {
                if (copy.toObject().value(QStringLiteral("medium")).toString() ==
                    QLatin1String("mail")) {
                    mails << copy.toObject();
                }
            }
        }
        return mails;
    }

    inline static QList<QJsonObject> admissions;
};

TEST_F(Mail, BatchMailsEachStatementThroughStartTlsAndRecordsIt) {
    const QString inbox = file("inbox-whole");
    const MailServer server(inbox, scratch->path());
    ASSERT_GT(server.port(), 0);
    const QString out = file("batch-whole");
    const QStringList addresses{QStringLiteral("first@example.org"),
                                QStringLiteral("second@example.org")};
    const qsizetype mailsBefore = mailTrail().size();
    const ProgramRun r = batch(out, admissionsFile(QStringLiteral("whole.csv"), addresses),
                               mailSettings(server.port()));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const QList<QJsonObject> messages = received(inbox);
    ASSERT_EQ(messages.size(), 2);
    const auto rows = indexRows(QDir(out).filePath(QStringLiteral("index.csv")));
    ASSERT_EQ(rows.size(), 2);
    const QList<QJsonObject> trail = mailTrail();
    ASSERT_EQ(trail.size(), mailsBefore + 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& row = rows[i];
        const QJsonObject& m = messages[i];
        EXPECT_EQ(row.value(QStringLiteral("email")), addresses[i]);
        EXPECT_TRUE(row.value(QStringLiteral("mail_reply")).startsWith(QStringLiteral("250 ")));
        EXPECT_TRUE(row.value(QStringLiteral("mail_error")).isEmpty());
        EXPECT_EQ(m.value(QStringLiteral("messageId")).toString(),
                  row.value(QStringLiteral("message_id")));
        EXPECT_EQ(m.value(QStringLiteral("to")).toString(), addresses[i]);
        EXPECT_EQ(m.value(QStringLiteral("from")).toString(),
                  QStringLiteral("billing@hospital.example"));
        EXPECT_EQ(
            m.value(QStringLiteral("subject")).toString(),
            QStringLiteral("Statement %1 of %2")
                .arg(row.value(QStringLiteral("admission")), row.value(QStringLiteral("patient"))));
        // Logged in, over TLS: the server takes no mail otherwise.
        EXPECT_TRUE(m.value(QStringLiteral("envelope")).toString().contains(u"authenticated"));
        EXPECT_EQ(m.value(QStringLiteral("type")).toString(), QStringLiteral("multipart/mixed"));
        const QJsonArray parts = m.value(QStringLiteral("parts")).toArray();
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(parts[0].toObject().value(QStringLiteral("type")).toString(),
                  QStringLiteral("text/plain"));
        EXPECT_EQ(parts[0].toObject().value(QStringLiteral("text")).toString().trimmed(),
                  QStringLiteral("Amount due: ") + row.value(QStringLiteral("amount")));
        const QJsonObject pdf = parts[1].toObject();
        EXPECT_EQ(pdf.value(QStringLiteral("type")).toString(), QStringLiteral("application/pdf"));
        EXPECT_EQ(pdf.value(QStringLiteral("filename")).toString(),
                  row.value(QStringLiteral("output")));
        EXPECT_EQ(pdf.value(QStringLiteral("sha256")).toString(),
                  sha256(readBytes(QDir(out).filePath(row.value(QStringLiteral("output"))))));
        const QJsonObject& copy = trail[mailsBefore + i];
        EXPECT_EQ(copy.value(QStringLiteral("destination")).toString(), addresses[i]);
        EXPECT_EQ(copy.value(QStringLiteral("job")).toString(),
                  row.value(QStringLiteral("message_id")));
    }
}

TEST_F(Mail, ARefusedRecipientIsARowWithItsReasonAndTheOthersGo) {
    const QString inbox = file("inbox-refused");
    const MailServer server(inbox, scratch->path());
    const QString out = file("batch-refused");
    const ProgramRun r =
        batch(out,
              admissionsFile(QStringLiteral("refused.csv"), {QStringLiteral("nobody@example.org"),
                                                             QStringLiteral("ok@example.org")}),
              mailSettings(server.port()));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("made but not mailed"))) << r.err.toStdString();
    const auto rows = indexRows(QDir(out).filePath(QStringLiteral("index.csv")));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].value(QStringLiteral("message_id")).isEmpty());
    EXPECT_TRUE(rows[0].value(QStringLiteral("mail_error")).contains(QStringLiteral("550")))
        << rows[0].value(QStringLiteral("mail_error")).toStdString();
    EXPECT_TRUE(rows[0].value(QStringLiteral("mail_error")).contains(u"nobody@example.org"));
    EXPECT_FALSE(rows[1].value(QStringLiteral("message_id")).isEmpty());
    ASSERT_EQ(received(inbox).size(), 1);
    EXPECT_EQ(received(inbox)[0].value(QStringLiteral("to")).toString(),
              QStringLiteral("ok@example.org"));
}

// The server goes away after the first message: the others are rows saying why, and
// --resume mails only those, once; --resend mails all again.
TEST_F(Mail, AServerGoneMidBatchLeavesTheRestToResumeAndNothingGoesTwice) {
    const QString out = file("batch-gone");
    const QString list =
        admissionsFile(QStringLiteral("gone.csv"),
                       {QStringLiteral("a@example.org"), QStringLiteral("b@example.org"),
                        QStringLiteral("c@example.org")});
    QString firstId;
    {
        MailServer server(file("inbox-gone-1"), scratch->path(),
                          {QStringLiteral("--stop-after"), QStringLiteral("1")});
        const ProgramRun r = batch(out, list, mailSettings(server.port()),
                                   {QStringLiteral("-j"), QStringLiteral("1")});
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        server.waitGone();
        const auto rows = indexRows(QDir(out).filePath(QStringLiteral("index.csv")));
        ASSERT_EQ(rows.size(), 3);
        int sent = 0;
        for (const auto& row : rows) {
            if (!row.value(QStringLiteral("message_id")).isEmpty()) {
                ++sent;
                firstId = row.value(QStringLiteral("message_id"));
            } else {
                EXPECT_FALSE(row.value(QStringLiteral("mail_error")).isEmpty());
            }
        }
        EXPECT_EQ(sent, 1);
        ASSERT_EQ(received(file("inbox-gone-1")).size(), sent);
    }
    const int sentFirst = static_cast<int>(received(file("inbox-gone-1")).size());
    const MailServer again(file("inbox-gone-2"), scratch->path());
    ProgramRun r = batch(out, list, mailSettings(again.port()), {QStringLiteral("--resume")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QList<QJsonObject> second = received(file("inbox-gone-2"));
    EXPECT_EQ(second.size(), 3 - sentFirst);
    for (const auto& m : second) {
        EXPECT_NE(m.value(QStringLiteral("messageId")).toString(), firstId);
    }
    auto rows = indexRows(QDir(out).filePath(QStringLiteral("index.csv")));
    ASSERT_EQ(rows.size(), 3);
    QStringList ids;
    for (const auto& row : rows) {
        EXPECT_FALSE(row.value(QStringLiteral("message_id")).isEmpty());
        ids << row.value(QStringLiteral("message_id"));
    }
    EXPECT_TRUE(ids.contains(firstId));

    // Resumed again, nothing is left to send.
    r = batch(out, list, mailSettings(again.port()), {QStringLiteral("--resume")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(received(file("inbox-gone-2")).size(), second.size());

    // Asked to, it sends every one again, as new messages.
    r = batch(out, list, mailSettings(again.port()),
              {QStringLiteral("--resume"), QStringLiteral("--resend")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(received(file("inbox-gone-2")).size(), second.size() + 3);
    rows = indexRows(QDir(out).filePath(QStringLiteral("index.csv")));
    for (const auto& row : rows) {
        EXPECT_FALSE(ids.contains(row.value(QStringLiteral("message_id"))));
    }
}

TEST_F(Mail, StatementMailOneAddressAndSettingsThatCannotWorkAreErrorsFirst) {
    const QString inbox = file("inbox-single");
    const MailServer server(inbox, scratch->path());
    const QString pdf = file("single.pdf");
    const QStringList statement =
        QStringList{QStringLiteral("statement")} +
        connection(tavorin::testing::BackendKind::Sqlite) +
        QStringList{QStringLiteral("--hospital-number"),
                    admissions[0].value(QStringLiteral("hospitalNumber")).toString(),
                    QStringLiteral("--admission"),
                    admissions[0].value(QStringLiteral("admission")).toString(),
                    QStringLiteral("--user"),
                    QStringLiteral("CLERK9"),
                    QStringLiteral("--pdf"),
                    pdf,
                    QStringLiteral("--mail")};
    ProgramRun r = runProgram(statement + QStringList{QStringLiteral("one@example.org")},
                              registry(), mailSettings(server.port()));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(received(inbox).size(), 1);
    const QJsonArray parts = received(inbox)[0].value(QStringLiteral("parts")).toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1].toObject().value(QStringLiteral("sha256")).toString(),
              sha256(readBytes(pdf)));
    EXPECT_TRUE(r.out.contains(received(inbox)[0].value(QStringLiteral("messageId")).toString()));

    r = runProgram(statement + QStringList{QStringLiteral("nobody@example.org")}, registry(),
                   mailSettings(server.port()));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("not sent to nobody@example.org")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("550"))) << r.err.toStdString();

    const struct {
        const char* name;
        QStringList settings;
        QString error;
    } cases[] = {
        {"no server",
         {QStringLiteral("TAVORIN_MAILSERVER=")},
         QStringLiteral("setting MailServer")},
        {"unknown security",
         {QStringLiteral("TAVORIN_MAILSECURITY=sometimes")},
         QStringLiteral("MailSecurity setting \"sometimes\"")},
        {"bad port", {QStringLiteral("TAVORIN_MAILSERVER=127.0.0.1:x")}, QStringLiteral("no port")},
        {"no sender", {QStringLiteral("TAVORIN_MAILFROM=")}, QStringLiteral("setting MailFrom")},
        {"password readable by others",
         {QStringLiteral("TAVORIN_MAILPASSWORDFILE=") + file("open.pass")},
         file("open.pass") + QStringLiteral(" can be read by others")},
        {"password in the clear",
         {QStringLiteral("TAVORIN_MAILSECURITY=none")},
         QStringLiteral("unencrypted")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pdf);
        r = runProgram(statement + QStringList{QStringLiteral("one@example.org")}, registry(),
                       mailSettings(server.port()) + c.settings);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("mail-s3cret")));
        EXPECT_FALSE(QFile::exists(pdf));
    }
    EXPECT_EQ(received(inbox).size(), 1);
}

} // namespace
