// Signed PDFs as a billing office and a receiver meet them: certificates made here with the
// openssl program, signatures checked by poppler's pdfsig and by tavorin verify against the
// archive of the embedded database.

#include "ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tavorin::apptest;

namespace {

struct Tool {
    int exitCode = -1;
    QString out;
};

Tool tool(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

// The clock of every run: inside the certificates' validity, which starts today.
QString pinnedClock() {
    return QDateTime::currentDateTime().addDays(2).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

class SignedPdf : public ::testing::Test, protected ProgramSuite {
protected:
    static void SetUpTestSuite() {
        makeDatabase({QStringLiteral("--patients"), QStringLiteral("4")});
        // A certificate valid for 30 days from now, its key and its PKCS#12 file; a second
        // one of another office; a file with the certificate and no key.
        for (const QString& name : {QStringLiteral("office"), QStringLiteral("other")}) {
            const QString cn = name == QLatin1String("office") ? QStringLiteral("Billing Office")
                                                               : QStringLiteral("Another Office");
            Tool made =
                tool(QStringLiteral("openssl"),
                     {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                      QStringLiteral("-keyout"), file(name + ".key"), QStringLiteral("-out"),
                      file(name + ".pem"), QStringLiteral("-days"), QStringLiteral("30"),
                      QStringLiteral("-subj"), QStringLiteral("/CN=") + cn});
            ASSERT_EQ(made.exitCode, 0) << made.out.toStdString();
            made = tool(QStringLiteral("openssl"),
                        {QStringLiteral("pkcs12"), QStringLiteral("-export"),
                         QStringLiteral("-inkey"), file(name + ".key"), QStringLiteral("-in"),
                         file(name + ".pem"), QStringLiteral("-out"), file(name + ".p12"),
                         QStringLiteral("-passout"), QStringLiteral("pass:s3cret-") + name});
            ASSERT_EQ(made.exitCode, 0) << made.out.toStdString();
            writeBytes(file(name + ".pass"), "s3cret-" + name.toLatin1() + "\n");
        }
        const Tool keyless = tool(
            QStringLiteral("openssl"),
            {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-nokeys"),
             QStringLiteral("-in"), file("office.pem"), QStringLiteral("-out"), file("keyless.p12"),
             QStringLiteral("-passout"), QStringLiteral("pass:s3cret-office")});
        ASSERT_EQ(keyless.exitCode, 0) << keyless.out.toStdString();
        writeBytes(file("garbage.p12"), "this is no certificate\n");
        writeBytes(file("wrong.pass"), "not-the-password\n");
        writeBytes(file("open.pass"), "s3cret-office\n", 0644);
    }
    static void TearDownTestSuite() { dropScratch(); }

    static QString file(const QString& name) { return scratch->filePath(name); }
    static QString file(const char* name) { return file(QString::fromLatin1(name)); }

    static ProgramRun signedRun(const QStringList& arguments, const QString& certificate,
                                const QString& password, const QString& clock = pinnedClock()) {
        QStringList env = {QStringLiteral("TAVORIN_ARCHIVE=on"),
                           QStringLiteral("TAVORIN_CLOCK=") + clock};
        if (!certificate.isEmpty()) {
            env << QStringLiteral("TAVORIN_SIGNINGCERTIFICATE=") + certificate;
        }
        if (!password.isEmpty()) {
            env << QStringLiteral("TAVORIN_SIGNINGPASSWORDFILE=") + password;
        }
        return runProgram(arguments, registry(), env);
    }
    static QStringList statement(const QString& pdf) {
        return connection(tavorin::testing::BackendKind::Sqlite) +
               QStringList{QStringLiteral("--hospital-number"),
                           QStringLiteral("H000001"),
                           QStringLiteral("--admission"),
                           QStringLiteral("000001B"),
                           QStringLiteral("--user"),
                           QStringLiteral("CLERK1"),
                           QStringLiteral("--pdf"),
                           pdf};
    }
    static ProgramRun signedStatement(const QString& pdf) {
        return signedRun(QStringList{QStringLiteral("statement")} + statement(pdf),
                         file("office.p12"), file("office.pass"));
    }
    // The statement number of the last entry, as tavorin verify is given it.
    static QString lastNumber() {
        const ProgramRun r = run(QStringList{QStringLiteral("history")} +
                                 connection(tavorin::testing::BackendKind::Sqlite) +
                                 QStringList{QStringLiteral("--json")});
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        return rows.isEmpty()
                   ? QString()
                   : QString::number(
                         rows.last().toObject().value(QStringLiteral("number")).toInteger());
    }
    static ProgramRun verify(const QString& number, const QString& pdf) {
        return run(QStringList{QStringLiteral("verify")} +
                   connection(tavorin::testing::BackendKind::Sqlite) +
                   QStringList{number, QStringLiteral("--pdf"), pdf});
    }
    static QString fingerprint(const QString& pem) {
        const Tool t =
            tool(QStringLiteral("openssl"),
                 {QStringLiteral("x509"), QStringLiteral("-in"), pem, QStringLiteral("-noout"),
                  QStringLiteral("-fingerprint"), QStringLiteral("-sha256")});
        return t.out.section(QLatin1Char('='), 1).trimmed().remove(QLatin1Char(':')).toLower();
    }
};

TEST_F(SignedPdf, StatementIsSignedAndVerifiesAgainstTheArchive) {
    const QString pdf = file("signed.pdf");
    const ProgramRun made = signedStatement(pdf);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const Tool checked = tool(QStringLiteral("pdfsig"), {pdf});
    EXPECT_TRUE(checked.out.contains(QStringLiteral("Signature is Valid")))
        << checked.out.toStdString();
    EXPECT_TRUE(checked.out.contains(QStringLiteral("Common Name: Billing Office")))
        << checked.out.toStdString();
    EXPECT_TRUE(checked.out.contains(QStringLiteral("ETSI.CAdES.detached")));
    EXPECT_TRUE(checked.out.contains(QStringLiteral("Total document signed")));
    // The signing time is the component's clock, not the machine's.
    const QDateTime clock =
        QDateTime::fromString(pinnedClock(), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    EXPECT_TRUE(checked.out.contains(QStringLiteral("Signing Time: ") +
                                     clock.toString(QStringLiteral("MMM dd yyyy"))))
        << checked.out.toStdString();
    // The page still reads as the statement: the update adds to the file, it rewrites none.
    const Tool text = tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("000001B"))) << text.out.toStdString();

    const QString number = lastNumber();
    const ProgramRun verified = verify(number, pdf);
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    EXPECT_TRUE(verified.out.contains(QStringLiteral("is signed by Billing Office and is statement "
                                                     "number %1")
                                          .arg(number)))
        << verified.out.toStdString();

    // The archive recorded the fingerprint openssl gives the certificate.
    QFile db(database() + QStringLiteral("/Billing.sqlite"));
    const Tool recorded =
        tool(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                             "print(c.execute('SELECT Certificate FROM tbSoaArchive WHERE "
                             "StatementNo=?', (int(sys.argv[2]),)).fetchone()[0])"),
              db.fileName(), number});
    EXPECT_EQ(recorded.out.trimmed(), fingerprint(file("office.pem")));
}

TEST_F(SignedPdf, ChangedOrForeignPdfIsReported) {
    const QString pdf = file("original.pdf");
    ASSERT_EQ(signedStatement(pdf).exitCode, 0);
    const QString number = lastNumber();
    const QByteArray original = readBytes(pdf);
    ASSERT_FALSE(original.isEmpty());

    // One byte changed inside the signed bytes (the document's creator, before the update).
    QByteArray changed = original;
    const qsizetype creator = changed.indexOf("/Creator");
    ASSERT_GT(creator, 0);
    changed[creator + 11] = static_cast<char>(changed[creator + 11] ^ 1);
    writeBytes(file("changed.pdf"), changed);
    const Tool checked = tool(QStringLiteral("pdfsig"), {file("changed.pdf")});
    EXPECT_FALSE(checked.out.contains(QStringLiteral("Signature is Valid")))
        << checked.out.toStdString();
    ProgramRun verified = verify(number, file("changed.pdf"));
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_TRUE(verified.err.contains(QStringLiteral("changed after it was signed")))
        << verified.err.toStdString();

    // Bytes appended after the signature are not covered by it.
    writeBytes(file("appended.pdf"), original + "% more\n");
    verified = verify(number, file("appended.pdf"));
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_TRUE(verified.err.contains(QStringLiteral("does not cover the whole file")))
        << verified.err.toStdString();

    // A valid signature of another statement, and one by another certificate.
    verified = verify(QString::number(number.toLongLong() - 1), pdf);
    EXPECT_EQ(verified.exitCode, 1);
    const QString byOther = file("other.pdf");
    const ProgramRun other =
        signedRun(QStringList{QStringLiteral("statement")} + statement(byOther), file("other.p12"),
                  file("other.pass"));
    ASSERT_EQ(other.exitCode, 0) << other.err.toStdString();
    verified = verify(number, byOther);
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_TRUE(verified.err.contains(QStringLiteral("Another Office")))
        << verified.err.toStdString();

    // A PDF with no signature at all.
    const ProgramRun plain =
        runProgram(QStringList{QStringLiteral("statement")} + statement(file("plain.pdf")),
                   registry(), {QStringLiteral("TAVORIN_ARCHIVE=on")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    verified = verify(lastNumber(), file("plain.pdf"));
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_TRUE(verified.err.contains(QStringLiteral("is not signed")))
        << verified.err.toStdString();
}

// A certificate that cannot sign stops the statement before anything is written, naming the
// file and what is wrong with it.
TEST_F(SignedPdf, CertificateThatCannotSignIsAnErrorAndNothingIsWritten) {
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* name;
        QString certificate;
        QString password;
        QString clock;
        QString named;
        QString problem;
    } cases[] = {
        {"missing", file("absent.p12"), file("office.pass"), pinnedClock(), file("absent.p12"),
         QStringLiteral("does not exist")},
        {"not PKCS#12", file("garbage.p12"), file("office.pass"), pinnedClock(),
         file("garbage.p12"), QStringLiteral("is no PKCS#12 file")},
        {"wrong password", file("office.p12"), file("wrong.pass"), pinnedClock(),
         file("office.p12"), QStringLiteral("does not open with the password")},
        {"no private key", file("keyless.p12"), file("office.pass"), pinnedClock(),
         file("keyless.p12"), QStringLiteral("holds no private key")},
        {"expired", file("office.p12"), file("office.pass"),
         now.addDays(40).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), file("office.p12"),
         QStringLiteral("expired on")},
        {"not yet valid", file("office.p12"), file("office.pass"),
         now.addDays(-3).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), file("office.p12"),
         QStringLiteral("is not valid before")},
        {"password readable by others", file("office.p12"), file("open.pass"), pinnedClock(),
         file("open.pass"), QStringLiteral("can be read by others (mode 0644)")},
        {"password file missing", file("office.p12"), file("absent.pass"), pinnedClock(),
         file("absent.pass"), QStringLiteral("does not exist")},
        {"no password file", file("office.p12"), QString(), pinnedClock(), file("office.p12"),
         QStringLiteral("needs the setting SigningPasswordFile")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = file("refused.pdf");
        const ProgramRun r = signedRun(QStringList{QStringLiteral("statement")} + statement(pdf),
                                       c.certificate, c.password, c.clock);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.named)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.problem)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("s3cret"))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_TRUE(stagingFolders(scratch->path()).isEmpty());
    }
}

TEST_F(SignedPdf, EveryPdfOfABatchIsSigned) {
    const QString out = file("batch");
    ASSERT_TRUE(QDir().mkpath(out));
    const ProgramRun listed = run(QStringList{QStringLiteral("admissions")} +
                                  connection(tavorin::testing::BackendKind::Sqlite) +
                                  QStringList{QStringLiteral("--json")});
    const QJsonArray admissions = QJsonDocument::fromJson(listed.out.toUtf8()).array();
    ASSERT_GE(admissions.size(), 2) << listed.out.toStdString();
    QByteArray list;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject a = admissions[i].toObject();
        list += a.value(QStringLiteral("hospitalNumber")).toString().toUtf8() + ' ' +
                a.value(QStringLiteral("admission")).toString().toUtf8() + '\n';
    }
    writeBytes(file("admissions.txt"), list);
    const ProgramRun r = signedRun(
        QStringList{QStringLiteral("batch")} + connection(tavorin::testing::BackendKind::Sqlite) +
            QStringList{QStringLiteral("--out"), out, QStringLiteral("--admissions"),
                        file("admissions.txt"), QStringLiteral("--user"), QStringLiteral("CLERK1")},
        file("office.p12"), file("office.pass"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList pdfs = QDir(out).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 2) << r.out.toStdString();
    for (const QString& name : pdfs) {
        SCOPED_TRACE(name.toStdString());
        const Tool checked = tool(QStringLiteral("pdfsig"), {QDir(out).filePath(name)});
        EXPECT_TRUE(checked.out.contains(QStringLiteral("Signature is Valid")))
            << checked.out.toStdString();
    }
}

} // namespace
