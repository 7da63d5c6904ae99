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

using namespace Qt::StringLiterals;

using namespace tavorin::apptest;

namespace {

// Runs the program's batch and statement commands against a Python mail server and checks that
// several accounts of the same mail agree: the message files the server wrote, the index.csv of
// the batch, the trail that history prints, and the exit code and error text. The suite setup
// makes one database, certificate and admission list for the tests to share, while inboxes and
// output folders are separate for each test. A server must be started before the program, because
// its port goes into the program's settings. The message id ties a message to its index row and
// its trail entry.
QString tests() {
    return QStringLiteral(TAVORIN_APP_TESTS_DIR);
}

// The test mail server: it writes each message it takes into its folder, refuses one
// address with 550, and may go away after a number of messages.
class MailServer {
public:
    MailServer(const QString& folder, const QString& scratch, const QStringList& extra = {}) {
        QDir().mkpath(folder);
        // The script's error output goes to the test's own, so a Python traceback shows in the
        // log, and standard output is left for the port.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(u"/usr/bin/python3"_s,
                        QStringList{tests() + u"/smtp_server.py"_s, folder,
                                    scratch + u"/smtp.pem"_s, scratch + u"/smtp.key"_s, u"clerk"_s,
                                    u"mail-s3cret"_s, u"--refuse"_s, u"nobody@example.org"_s} +
                            extra);
        // The script prints its port once it is ready. A line that is not a number parses to 0 and
        // the wait goes on; if the script ends, or is silent for 30 seconds, the port stays 0,
        // which callers can test for.
        while (m_port == 0 && m_process.waitForReadyRead(30000)) {
            m_port = m_process.readLine().trimmed().toInt();
        }
    }
    // Waiting after the kill lets the process be reaped before its QProcess is destroyed. Both
    // calls do no harm when waitGone has already seen the process end.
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
    // Sorting by name gives the order of arrival as long as the server names its files in that
    // order. The folder is read afresh at every call, so a later call also sees messages taken
    // since.
    for (const QString& name : QDir(folder).entryList({u"*.eml"_s}, QDir::Files, QDir::Name)) {
        QProcess p;
        p.start(u"/usr/bin/python3"_s,
                {tests() + u"/parse_message.py"_s, QDir(folder).filePath(name)});
        p.waitForFinished(60000);
        // If the parser prints no valid JSON the object is empty. The message still counts in the
        // size of the list, but its fields then compare as empty strings.
        QJsonObject message = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        // The envelope lies beside the message under the full name plus a suffix, as in x.eml and
        // x.eml.envelope, so the *.eml filter above does not take it for a message.
        message.insert(u"envelope"_s,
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
    // Skipping empty parts keeps the newline at the end of the file from becoming a row.
    const QStringList lines = QString::fromUtf8(readBytes(path)).split(u'\n', Qt::SkipEmptyParts);
    QStringList headings;
    for (const QString& line : lines) {
        QStringList fields;
        QString field;
        // A quote mark flips this flag and is itself dropped, and a comma splits only while the
        // flag is off. So A1,"Doe, Jane",5 gives the three fields A1, then Doe, Jane without its
        // quotes, then 5.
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
        // No comma follows the last field, so it is added here, even when empty.
        fields << field;
        if (headings.isEmpty()) {
            headings = fields;
            continue;
        }
        QHash<QString, QString> row;
        // A row shorter than the headings just lacks the later keys. Reading one of those gives an
        // empty string, so a test for an empty cell cannot tell it from a missing column.
        for (int i = 0; i < headings.size() && i < fields.size(); ++i) {
            row.insert(headings[i], fields[i]);
        }
        rows << row;
    }
    return rows;
}

// The members are static and made once for the suite, so the trail in the database grows from test
// to test. A test that counts trail entries has to compare with the count it found at its start.
class Mail : public ::testing::Test, protected ProgramSuite {
protected:
    static void SetUpTestSuite() {
        makeDatabase({u"--patients"_s, u"6"_s});
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        // The certificate is self-signed, so the same file serves as the server's certificate and
        // as the authority in mailSettings. The IP entry is there because the settings name the
        // server by its IP address, which the common name localhost does not cover. With -nodes
        // the key has no passphrase to ask for.
        openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s,
                                     u"-keyout"_s, file("smtp.key"), u"-out"_s, file("smtp.pem"),
                                     u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=localhost"_s,
                                     u"-addext"_s, u"subjectAltName=DNS:localhost,IP:127.0.0.1"_s});
        ASSERT_TRUE(openssl.waitForFinished(120000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAll().toStdString();
        writeBytes(file("mail.pass"), "mail-s3cret\n");
        // The same password, but mode 0644 lets group and others read the file; the last test
        // expects the program to refuse it for that.
        writeBytes(file("open.pass"), "mail-s3cret\n", 0644);
        const ProgramRun listed =
            run(QStringList{u"admissions"_s} + connection(tavorin::testing::BackendKind::Sqlite) +
                QStringList{u"--json"_s});
        ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        for (const auto& a : QJsonDocument::fromJson(listed.out.toUtf8()).array()) {
            admissions << a.toObject();
        }
        // Three is what the test with the vanishing server needs: admissionsFile indexes this list
        // by address, without a bounds check.
        ASSERT_GE(admissions.size(), 3);
    }
    static void TearDownTestSuite() { dropScratch(); }

    static QString file(const char* name) { return scratch->filePath(QString::fromLatin1(name)); }

    // Settings are NAME=value strings for the program's environment. The default password file is
    // worked out at each call, so scratch must exist by then. A test changes a setting by
    // appending it again, which counts on the later entry winning.
    static QStringList mailSettings(int port, const QString& passwordFile = file("mail.pass")) {
        return {u"TAVORIN_ARCHIVE=on"_s,
                u"TAVORIN_MAILSERVER=127.0.0.1:%1"_s.arg(port),
                u"TAVORIN_MAILSECURITY=starttls"_s,
                u"TAVORIN_MAILLOGIN=clerk"_s,
                u"TAVORIN_MAILPASSWORDFILE="_s + passwordFile,
                u"TAVORIN_MAILFROM=billing@hospital.example"_s,
                u"TAVORIN_MAILCAFILE="_s + file("smtp.pem"),
                u"TAVORIN_MAILSUBJECT=Statement {Admission} of {Patient}"_s,
                u"TAVORIN_MAILBODY=Amount due: {Amount}"_s};
    }
    // An admissions file of the first n admissions, each with its address.
    static QString admissionsFile(const QString& name, const QStringList& addresses) {
        // Address i goes with admission i, so there may be no more addresses than admissions.
        // Values are written without quotes and must not hold a comma.
        QByteArray list = "hospital_number,admission,email\n";
        for (int i = 0; i < addresses.size(); ++i) {
            list += admissions[i].value(u"hospitalNumber"_s).toString().toUtf8() + ',' +
                    admissions[i].value(u"admission"_s).toString().toUtf8() + ',' +
                    addresses[i].toUtf8() + '\n';
        }
        const QString path = scratch->filePath(name);
        writeBytes(path, list);
        return path;
    }
    static ProgramRun batch(const QString& out, const QString& list, const QStringList& env,
                            const QStringList& extra = {}) {
        // Here --mail has no value, since the addresses come from the email column of the list;
        // the statement command takes one address after it.
        return runProgram(QStringList{u"batch"_s} +
                              connection(tavorin::testing::BackendKind::Sqlite) +
                              QStringList{u"--out"_s, out, u"--admissions"_s, list, u"--user"_s,
                                          u"CLERK1"_s, u"--mail"_s} +
                              extra,
                          registry(), env);
    }
    // The trail's mails, as tavorin history --json lists them.
    static QList<QJsonObject> mailTrail() {
        // The exit code is not checked: a run that prints no JSON gives an empty list. Entries
        // keep the order in which history prints them.
        const ProgramRun r =
            run(QStringList{u"history"_s} + connection(tavorin::testing::BackendKind::Sqlite) +
                QStringList{u"--json"_s});
        QList<QJsonObject> mails;
        for (const auto& s : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
            for (const auto& copy : s.toObject().value(u"trail"_s).toArray()) {
                if (copy.toObject().value(u"medium"_s).toString() == QLatin1String("mail")) {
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
    const QStringList addresses{u"first@example.org"_s, u"second@example.org"_s};
    const qsizetype mailsBefore = mailTrail().size();
    const ProgramRun r =
        batch(out, admissionsFile(u"whole.csv"_s, addresses), mailSettings(server.port()));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const QList<QJsonObject> messages = received(inbox);
    // Fatal, like the two size checks below, because the loop indexes all three lists. Row,
    // message and trail entry are paired by position, so the loop also checks that mails keep the
    // order of the admissions file.
    ASSERT_EQ(messages.size(), 2);
    const auto rows = indexRows(QDir(out).filePath(u"index.csv"_s));
    ASSERT_EQ(rows.size(), 2);
    const QList<QJsonObject> trail = mailTrail();
    ASSERT_EQ(trail.size(), mailsBefore + 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& row = rows[i];
        const QJsonObject& m = messages[i];
        EXPECT_EQ(row.value(u"email"_s), addresses[i]);
        // 250 is the SMTP reply for a completed command, so the row holds the server's own
        // acceptance.
        EXPECT_TRUE(row.value(u"mail_reply"_s).startsWith(u"250 "_s));
        EXPECT_TRUE(row.value(u"mail_error"_s).isEmpty());
        EXPECT_EQ(m.value(u"messageId"_s).toString(), row.value(u"message_id"_s));
        EXPECT_EQ(m.value(u"to"_s).toString(), addresses[i]);
        EXPECT_EQ(m.value(u"from"_s).toString(), u"billing@hospital.example"_s);
        EXPECT_EQ(m.value(u"subject"_s).toString(),
                  u"Statement %1 of %2"_s.arg(row.value(u"admission"_s), row.value(u"patient"_s)));
        // Logged in, over TLS: the server takes no mail otherwise.
        EXPECT_TRUE(m.value(u"envelope"_s).toString().contains(u"authenticated"));
        EXPECT_EQ(m.value(u"type"_s).toString(), u"multipart/mixed"_s);
        const QJsonArray parts = m.value(u"parts"_s).toArray();
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(parts[0].toObject().value(u"type"_s).toString(), u"text/plain"_s);
        EXPECT_EQ(parts[0].toObject().value(u"text"_s).toString().trimmed(),
                  u"Amount due: "_s + row.value(u"amount"_s));
        const QJsonObject pdf = parts[1].toObject();
        EXPECT_EQ(pdf.value(u"type"_s).toString(), u"application/pdf"_s);
        EXPECT_EQ(pdf.value(u"filename"_s).toString(), row.value(u"output"_s));
        // The digest of the attachment matches that of the file in the batch folder, so the
        // patient gets the very bytes that were kept.
        EXPECT_EQ(pdf.value(u"sha256"_s).toString(),
                  sha256(readBytes(QDir(out).filePath(row.value(u"output"_s)))));
        const QJsonObject& copy = trail[mailsBefore + i];
        EXPECT_EQ(copy.value(u"destination"_s).toString(), addresses[i]);
        EXPECT_EQ(copy.value(u"job"_s).toString(), row.value(u"message_id"_s));
    }
}

TEST_F(Mail, ARefusedRecipientIsARowWithItsReasonAndTheOthersGo) {
    const QString inbox = file("inbox-refused");
    const MailServer server(inbox, scratch->path());
    const QString out = file("batch-refused");
    const ProgramRun r =
        batch(out, admissionsFile(u"refused.csv"_s, {u"nobody@example.org"_s, u"ok@example.org"_s}),
              mailSettings(server.port()));
    // The statements were made, yet one failed mail is enough for exit code 1. The second row
    // shows that the batch went on after the refusal.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"made but not mailed"_s)) << r.err.toStdString();
    const auto rows = indexRows(QDir(out).filePath(u"index.csv"_s));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].value(u"message_id"_s).isEmpty());
    EXPECT_TRUE(rows[0].value(u"mail_error"_s).contains(u"550"_s))
        << rows[0].value(u"mail_error"_s).toStdString();
    EXPECT_TRUE(rows[0].value(u"mail_error"_s).contains(u"nobody@example.org"));
    EXPECT_FALSE(rows[1].value(u"message_id"_s).isEmpty());
    ASSERT_EQ(received(inbox).size(), 1);
    EXPECT_EQ(received(inbox)[0].value(u"to"_s).toString(), u"ok@example.org"_s);
}

// The server goes away after the first message: the others are rows saying why, and
// --resume mails only those, once; --resend mails all again.
TEST_F(Mail, AServerGoneMidBatchLeavesTheRestToResumeAndNothingGoesTwice) {
    // The same folder and list serve all four runs below, since --resume works out from the
    // earlier run what is still to be mailed.
    const QString out = file("batch-gone");
    const QString list =
        admissionsFile(u"gone.csv"_s, {u"a@example.org"_s, u"b@example.org"_s, u"c@example.org"_s});
    QString firstId;
    {
        MailServer server(file("inbox-gone-1"), scratch->path(), {u"--stop-after"_s, u"1"_s});
        // One job at a time, so that no second message is under way when the server leaves after
        // the first.
        const ProgramRun r = batch(out, list, mailSettings(server.port()), {u"-j"_s, u"1"_s});
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        server.waitGone();
        const auto rows = indexRows(QDir(out).filePath(u"index.csv"_s));
        ASSERT_EQ(rows.size(), 3);
        int sent = 0;
        for (const auto& row : rows) {
            if (!row.value(u"message_id"_s).isEmpty()) {
                ++sent;
                firstId = row.value(u"message_id"_s);
            } else {
                EXPECT_FALSE(row.value(u"mail_error"_s).isEmpty());
            }
        }
        EXPECT_EQ(sent, 1);
        ASSERT_EQ(received(file("inbox-gone-1")).size(), sent);
    }
    // The inbox outlives its server. With one message taken, the resumed run must send 3 - 1 = 2.
    const int sentFirst = static_cast<int>(received(file("inbox-gone-1")).size());
    const MailServer again(file("inbox-gone-2"), scratch->path());
    ProgramRun r = batch(out, list, mailSettings(again.port()), {u"--resume"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QList<QJsonObject> second = received(file("inbox-gone-2"));
    EXPECT_EQ(second.size(), 3 - sentFirst);
    for (const auto& m : second) {
        EXPECT_NE(m.value(u"messageId"_s).toString(), firstId);
    }
    auto rows = indexRows(QDir(out).filePath(u"index.csv"_s));
    ASSERT_EQ(rows.size(), 3);
    QStringList ids;
    for (const auto& row : rows) {
        EXPECT_FALSE(row.value(u"message_id"_s).isEmpty());
        ids << row.value(u"message_id"_s);
    }
    EXPECT_TRUE(ids.contains(firstId));

    // Resumed again, nothing is left to send.
    r = batch(out, list, mailSettings(again.port()), {u"--resume"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(received(file("inbox-gone-2")).size(), second.size());

    // Asked to, it sends every one again, as new messages.
    r = batch(out, list, mailSettings(again.port()), {u"--resume"_s, u"--resend"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The second inbox gathers the mail of three runs: 2 from the first resume, 0 from the next,
    // then 3 resent, 5 in all.
    EXPECT_EQ(received(file("inbox-gone-2")).size(), second.size() + 3);
    rows = indexRows(QDir(out).filePath(u"index.csv"_s));
    for (const auto& row : rows) {
        EXPECT_FALSE(ids.contains(row.value(u"message_id"_s)));
    }
}

TEST_F(Mail, StatementMailOneAddressAndSettingsThatCannotWorkAreErrorsFirst) {
    const QString inbox = file("inbox-single");
    const MailServer server(inbox, scratch->path());
    const QString pdf = file("single.pdf");
    // The list ends in --mail so that each run can append its address as the value; nothing may be
    // added after it.
    const QStringList statement = QStringList{u"statement"_s} +
                                  connection(tavorin::testing::BackendKind::Sqlite) +
                                  QStringList{u"--hospital-number"_s,
                                              admissions[0].value(u"hospitalNumber"_s).toString(),
                                              u"--admission"_s,
                                              admissions[0].value(u"admission"_s).toString(),
                                              u"--user"_s,
                                              u"CLERK9"_s,
                                              u"--pdf"_s,
                                              pdf,
                                              u"--mail"_s};
    ProgramRun r = runProgram(statement + QStringList{u"one@example.org"_s}, registry(),
                              mailSettings(server.port()));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(received(inbox).size(), 1);
    const QJsonArray parts = received(inbox)[0].value(u"parts"_s).toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1].toObject().value(u"sha256"_s).toString(), sha256(readBytes(pdf)));
    EXPECT_TRUE(r.out.contains(received(inbox)[0].value(u"messageId"_s).toString()));

    r = runProgram(statement + QStringList{u"nobody@example.org"_s}, registry(),
                   mailSettings(server.port()));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"not sent to nobody@example.org"_s)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"550"_s)) << r.err.toStdString();

    // Each case overrides one working setting, and its error is a part of the text expected on
    // standard error.
    const struct {
        const char* name;
        QStringList settings;
        QString error;
    } cases[] = {
        {"no server", {u"TAVORIN_MAILSERVER="_s}, u"setting MailServer"_s},
        {"unknown security",
         {u"TAVORIN_MAILSECURITY=sometimes"_s},
         u"MailSecurity setting \"sometimes\""_s},
        {"bad port", {u"TAVORIN_MAILSERVER=127.0.0.1:x"_s}, u"no port"_s},
        {"no sender", {u"TAVORIN_MAILFROM="_s}, u"setting MailFrom"_s},
        {"password readable by others",
         {u"TAVORIN_MAILPASSWORDFILE="_s + file("open.pass")},
         file("open.pass") + u" can be read by others"_s},
        {"password in the clear", {u"TAVORIN_MAILSECURITY=none"_s}, u"unencrypted"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first run left this file behind. With it removed, the check below proves that a bad
        // setting stops the run before any statement is written.
        QFile::remove(pdf);
        r = runProgram(statement + QStringList{u"one@example.org"_s}, registry(),
                       mailSettings(server.port()) + c.settings);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(u"mail-s3cret"_s));
        EXPECT_FALSE(QFile::exists(pdf));
    }
    // Still the one message of the first run: neither the refused address nor the bad settings
    // added another.
    EXPECT_EQ(received(inbox).size(), 1);
}

} // namespace
