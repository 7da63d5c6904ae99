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

using namespace Qt::StringLiterals;

using namespace tavorin::apptest;

namespace {

// Drives the tavorin program and then inspects its PDFs from outside, with pdfsig, pdftotext and
// pdffonts as well as the program's own verify command. The suite's set-up makes one database and
// the certificate and password files, good and bad, which the tests share; signedRun hands a
// chosen pair of them to the program through its environment. A test that verifies first makes a
// PDF, next reads the newest statement number with lastNumber, and then passes number and file to
// verify. That order matters, since each archived run moves the newest number on.
struct Tool {
    int exitCode = -1;
    QString out;
};

// Runs a helper program to its end and returns its exit code with everything it printed. The two
// output channels are merged, so an assertion that prints `out` also shows the helper's error
// text. A helper still running after 120000 ms is killed and waited for again, so that it is
// reaped before its status is read; a crash or a kill gives -1 and not an exit code.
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
    // Two days ahead, so that a signing time taken from the machine's clock would show another
    // date than the one the tests expect.
    return QDateTime::currentDateTime().addDays(2).toString(u"yyyy-MM-ddTHH:mm:ss"_s);
}

// The database and its archive live as long as the suite, so the archive grows from test to test
// and statement numbers depend on which tests ran before. Tests therefore look numbers up and
// never assume them, and each writes its PDFs under names of its own.
class SignedPdf : public ::testing::Test, protected ProgramSuite {
protected:
    static void SetUpTestSuite() {
        // Has to come first: file() resolves every path below through `scratch`, which nothing
        // else in this set-up creates.
        makeDatabase({u"--patients"_s, u"4"_s});
        // A certificate valid for 30 days from now, its key and its PKCS#12 file; a second
        // one of another office; a file with the certificate and no key.
        for (const QString& name : {u"office"_s, u"other"_s}) {
            const QString cn =
                name == QLatin1String("office") ? u"Billing Office"_s : u"Another Office"_s;
            // The certificate signs itself, and -nodes leaves its key unencrypted so that the
            // export below can read the key without asking for a pass phrase.
            Tool made = tool(u"openssl"_s,
                             {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s,
                              u"-keyout"_s, file(name + ".key"), u"-out"_s, file(name + ".pem"),
                              u"-days"_s, u"30"_s, u"-subj"_s, u"/CN="_s + cn});
            ASSERT_EQ(made.exitCode, 0) << made.out.toStdString();
            made =
                tool(u"openssl"_s, {u"pkcs12"_s, u"-export"_s, u"-inkey"_s, file(name + ".key"),
                                    u"-in"_s, file(name + ".pem"), u"-out"_s, file(name + ".p12"),
                                    u"-passout"_s, u"pass:s3cret-"_s + name});
            ASSERT_EQ(made.exitCode, 0) << made.out.toStdString();
            // The file ends in a newline that the PKCS#12 password does not have, so the signed
            // runs succeed only when the program leaves that newline out.
            writeBytes(file(name + ".pass"), "s3cret-" + name.toLatin1() + "\n");
        }
        // Exported under the same password as office.p12: the file opens with office.pass, and the
        // absent key is all that is wrong with it.
        const Tool keyless = tool(u"openssl"_s, {u"pkcs12"_s, u"-export"_s, u"-nokeys"_s, u"-in"_s,
                                                 file("office.pem"), u"-out"_s, file("keyless.p12"),
                                                 u"-passout"_s, u"pass:s3cret-office"_s});
        ASSERT_EQ(keyless.exitCode, 0) << keyless.out.toStdString();
        writeBytes(file("garbage.p12"), "this is no certificate\n");
        writeBytes(file("wrong.pass"), "not-the-password\n");
        // Holds the right password, so only its mode of 0644 can make the program refuse it.
        writeBytes(file("open.pass"), "s3cret-office\n", 0644);
    }
    static void TearDownTestSuite() { dropScratch(); }

    static QString file(const QString& name) { return scratch->filePath(name); }
    static QString file(const char* name) { return file(QString::fromLatin1(name)); }

    // An empty certificate or password leaves its setting out of the environment altogether, which
    // is how the case without a password file is made. The default clock is worked out anew at
    // each call.
    static ProgramRun signedRun(const QStringList& arguments, const QString& certificate,
                                const QString& password, const QString& clock = pinnedClock()) {
        QStringList env = {u"TAVORIN_ARCHIVE=on"_s, u"TAVORIN_CLOCK="_s + clock};
        if (!certificate.isEmpty()) {
            env << u"TAVORIN_SIGNINGCERTIFICATE="_s + certificate;
        }
        if (!password.isEmpty()) {
            env << u"TAVORIN_SIGNINGPASSWORDFILE="_s + password;
        }
        return runProgram(arguments, registry(), env);
    }
    // Leaves out the command word, so that `statement` and `consolidated` can both be put in front
    // of the same arguments. The admission is fixed; only the output path varies.
    static QStringList statement(const QString& pdf) {
        return connection(tavorin::testing::BackendKind::Sqlite) +
               QStringList{u"--hospital-number"_s,
                           u"H000001"_s,
                           u"--admission"_s,
                           u"000001B"_s,
                           u"--user"_s,
                           u"CLERK1"_s,
                           u"--pdf"_s,
                           pdf};
    }
    static ProgramRun signedStatement(const QString& pdf) {
        return signedRun(QStringList{u"statement"_s} + statement(pdf), file("office.p12"),
                         file("office.pass"));
    }
    // The statement number of the last entry, as tavorin verify is given it.
    static QString lastNumber() {
        // Takes the last row of the history as the newest, so a test has to call this before it
        // starts another archived run. With no rows, or with output that is not a JSON array, the
        // result is an empty string.
        const ProgramRun r =
            run(QStringList{u"history"_s} + connection(tavorin::testing::BackendKind::Sqlite) +
                QStringList{u"--json"_s});
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        return rows.isEmpty()
                   ? QString()
                   : QString::number(rows.last().toObject().value(u"number"_s).toInteger());
    }
    // Goes through run() without the signing settings: checking a PDF needs the archive and the
    // file, not the office's key.
    static ProgramRun verify(const QString& number, const QString& pdf) {
        return run(QStringList{u"verify"_s} + connection(tavorin::testing::BackendKind::Sqlite) +
                   QStringList{number, u"--pdf"_s, pdf});
    }
    static QString fingerprint(const QString& pem) {
        const Tool t = tool(
            u"openssl"_s, {u"x509"_s, u"-in"_s, pem, u"-noout"_s, u"-fingerprint"_s, u"-sha256"_s});
        // openssl prints a label, an equals sign and pairs of hex digits parted by colons. What
        // follows the first equals sign is kept and brought to the archive's form:
        // "Fingerprint=AB:12:CD" becomes "ab12cd".
        return t.out.section(QLatin1Char('='), 1).trimmed().remove(QLatin1Char(':')).toLower();
    }
};

TEST_F(SignedPdf, StatementIsSignedAndVerifiesAgainstTheArchive) {
    const QString pdf = file("signed.pdf");
    const ProgramRun made = signedStatement(pdf);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const Tool checked = tool(u"pdfsig"_s, {pdf});
    EXPECT_TRUE(checked.out.contains(u"Signature is Valid"_s)) << checked.out.toStdString();
    EXPECT_TRUE(checked.out.contains(u"Common Name: Billing Office"_s))
        << checked.out.toStdString();
    EXPECT_TRUE(checked.out.contains(u"ETSI.CAdES.detached"_s));
    // pdfsig prints this when the signed byte range reaches the end of the file, which a valid
    // signature alone does not prove.
    EXPECT_TRUE(checked.out.contains(u"Total document signed"_s));
    // The signing time is the component's clock, not the machine's.
    const QDateTime clock = QDateTime::fromString(pinnedClock(), u"yyyy-MM-ddTHH:mm:ss"_s);
    // Only the day is compared, because the clock is read again here after the run and its seconds
    // may have moved on.
    EXPECT_TRUE(checked.out.contains(u"Signing Time: "_s + clock.toString(u"MMM dd yyyy"_s)))
        << checked.out.toStdString();
    // The page still reads as the statement: the update adds to the file, it rewrites none.
    const Tool text = tool(u"pdftotext"_s, {pdf, u"-"_s});
    EXPECT_TRUE(text.out.contains(u"000001B"_s)) << text.out.toStdString();

    const QString number = lastNumber();
    const ProgramRun verified = verify(number, pdf);
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    EXPECT_TRUE(verified.out.contains(u"is signed by Billing Office and is statement "
                                      u"number %1"_s.arg(number)))
        << verified.out.toStdString();

    // The archive recorded the fingerprint openssl gives the certificate.
    QFile db(database() + u"/Billing.sqlite"_s);
    // Python's own sqlite3 module reads the column, so the expected value does not pass through
    // the program under test. Path and number go in as arguments and need no quoting inside the
    // script.
    const Tool recorded =
        tool(u"python3"_s, {u"-c"_s,
                            u"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                            u"print(c.execute('SELECT Certificate FROM tbSoaArchive WHERE "
                            u"StatementNo=?', (int(sys.argv[2]),)).fetchone()[0])"_s,
                            db.fileName(), number});
    EXPECT_EQ(recorded.out.trimmed(), fingerprint(file("office.pem")));
}

// The consolidated statement's PDF, which the form writer makes, takes the signature's
// update as the statement's does.
TEST_F(SignedPdf, ConsolidatedStatementIsSigned) {
    const QString pdf = file("consolidated.pdf");
    const ProgramRun made = signedRun(QStringList{u"consolidated"_s} + statement(pdf),
                                      file("office.p12"), file("office.pass"));
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const Tool checked = tool(u"pdfsig"_s, {pdf});
    EXPECT_TRUE(checked.out.contains(u"Signature is Valid"_s)) << checked.out.toStdString();
    EXPECT_TRUE(checked.out.contains(u"Total document signed"_s)) << checked.out.toStdString();
    // Its faces are subsets, as only the form writer names them.
    const Tool fonts = tool(u"pdffonts"_s, {pdf});
    // Six capitals and a plus sign are the tag PDF puts before the name of a subset font. The
    // three "yes" are pdffonts' columns for embedded, subset and Unicode map.
    static const QRegularExpression subset(u"[A-Z]{6}\\+DejaVuSans-Bold .* yes yes yes"_s);
    EXPECT_TRUE(fonts.out.contains(subset)) << fonts.out.toStdString();
    const Tool text = tool(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    EXPECT_TRUE(text.out.contains(u"PRELIMINARY STATEMENT OF ACCOUNT"_s)) << text.out.toStdString();
    const QString number = lastNumber();
    const ProgramRun verified = verify(number, pdf);
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
}

// One signed statement serves the whole test. The altered copies go to files of their own, so
// original.pdf is still intact when it is checked against another number further down.
TEST_F(SignedPdf, ChangedOrForeignPdfIsReported) {
    const QString pdf = file("original.pdf");
    ASSERT_EQ(signedStatement(pdf).exitCode, 0);
    const QString number = lastNumber();
    const QByteArray original = readBytes(pdf);
    ASSERT_FALSE(original.isEmpty());

    // One byte changed inside the signed bytes (the document's creator, before the update).
    QByteArray changed = original;
    const qsizetype creator = changed.indexOf("/Creator");
    // indexOf gives -1 when the key is absent; stopping here keeps the index below inside the
    // array.
    ASSERT_GT(creator, 0);
    // "/Creator" takes offsets 0 to 7, so offset 11 falls in the value after it. Flipping the
    // lowest bit is certain to change the byte and keeps the file's length, so every offset in the
    // PDF still holds and only the signed content differs.
    changed[creator + 11] = static_cast<char>(changed[creator + 11] ^ 1);
    writeBytes(file("changed.pdf"), changed);
    const Tool checked = tool(u"pdfsig"_s, {file("changed.pdf")});
    EXPECT_FALSE(checked.out.contains(u"Signature is Valid"_s)) << checked.out.toStdString();
    ProgramRun verified = verify(number, file("changed.pdf"));
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_TRUE(verified.err.contains(u"changed after it was signed"_s))
        << verified.err.toStdString();

    // Bytes appended after the signature are not covered by it.
    writeBytes(file("appended.pdf"), original + "% more\n");
    // The signed range itself is untouched here, so the refusal has to come from comparing that
    // range with the length of the file.
    verified = verify(number, file("appended.pdf"));
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_TRUE(verified.err.contains(u"does not cover the whole file"_s))
        << verified.err.toStdString();

    // A valid signature of another statement, and one by another certificate.
    verified = verify(QString::number(number.toLongLong() - 1), pdf);
    EXPECT_EQ(verified.exitCode, 1);
    const QString byOther = file("other.pdf");
    const ProgramRun other = signedRun(QStringList{u"statement"_s} + statement(byOther),
                                       file("other.p12"), file("other.pass"));
    ASSERT_EQ(other.exitCode, 0) << other.err.toStdString();
    // `number` is still that of the first statement, so this file differs from the archived one in
    // both statement and signer; the message has to name the signer found in the PDF.
    verified = verify(number, byOther);
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_TRUE(verified.err.contains(u"Another Office"_s)) << verified.err.toStdString();

    // A PDF with no signature at all.
    const ProgramRun plain = runProgram(QStringList{u"statement"_s} + statement(file("plain.pdf")),
                                        registry(), {u"TAVORIN_ARCHIVE=on"_s});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    // The number is looked up again so that it belongs to this very PDF, which leaves the absent
    // signature as the reason for the refusal.
    verified = verify(lastNumber(), file("plain.pdf"));
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_TRUE(verified.err.contains(u"is not signed"_s)) << verified.err.toStdString();
}

// A certificate that cannot sign stops the statement before anything is written, naming the
// file and what is wrong with it.
TEST_F(SignedPdf, CertificateThatCannotSignIsAnErrorAndNothingIsWritten) {
    const QDateTime now = QDateTime::currentDateTime();
    // Every case spoils one input and keeps the others good, so the expected message can come from
    // that input alone.
    const struct {
        const char* name;
        QString certificate;
        QString password;
        // The validity cases move this clock and use the same certificate: 40 days ahead is past
        // its 30 days, and 3 days back is before it begins.
        QString clock;
        // The path the error has to mention: the password file where that is at fault, otherwise
        // the certificate. With no password file set, there is only the certificate to name.
        QString named;
        QString problem;
    } cases[] = {
        {"missing", file("absent.p12"), file("office.pass"), pinnedClock(), file("absent.p12"),
         u"does not exist"_s},
        {"not PKCS#12", file("garbage.p12"), file("office.pass"), pinnedClock(),
         file("garbage.p12"), u"is no PKCS#12 file"_s},
        {"wrong password", file("office.p12"), file("wrong.pass"), pinnedClock(),
         file("office.p12"), u"does not open with the password"_s},
        {"no private key", file("keyless.p12"), file("office.pass"), pinnedClock(),
         file("keyless.p12"), u"holds no private key"_s},
        {"expired", file("office.p12"), file("office.pass"),
         now.addDays(40).toString(u"yyyy-MM-ddTHH:mm:ss"_s), file("office.p12"), u"expired on"_s},
        {"not yet valid", file("office.p12"), file("office.pass"),
         now.addDays(-3).toString(u"yyyy-MM-ddTHH:mm:ss"_s), file("office.p12"),
         u"is not valid before"_s},
        {"password readable by others", file("office.p12"), file("open.pass"), pinnedClock(),
         file("open.pass"), u"can be read by others (mode 0644)"_s},
        {"password file missing", file("office.p12"), file("absent.pass"), pinnedClock(),
         file("absent.pass"), u"does not exist"_s},
        {"no password file", file("office.p12"), QString(), pinnedClock(), file("office.p12"),
         u"needs the setting SigningPasswordFile"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = file("refused.pdf");
        const ProgramRun r = signedRun(QStringList{u"statement"_s} + statement(pdf), c.certificate,
                                       c.password, c.clock);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.named)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.problem)) << r.err.toStdString();
        // The office password must not show up in the error text, not even when the run fails
        // after reading it.
        EXPECT_FALSE(r.err.contains(u"s3cret"_s)) << r.err.toStdString();
        // All cases share this one path, so a PDF written by one of them would make the later ones
        // fail here too; the trace tells which was first.
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_TRUE(stagingFolders(scratch->path()).isEmpty());
    }
}

TEST_F(SignedPdf, EveryPdfOfABatchIsSigned) {
    const QString out = file("batch");
    ASSERT_TRUE(QDir().mkpath(out));
    // The admissions come from the database itself, so the list holds only ones that exist.
    const ProgramRun listed =
        run(QStringList{u"admissions"_s} + connection(tavorin::testing::BackendKind::Sqlite) +
            QStringList{u"--json"_s});
    const QJsonArray admissions = QJsonDocument::fromJson(listed.out.toUtf8()).array();
    ASSERT_GE(admissions.size(), 2) << listed.out.toStdString();
    QByteArray list;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject a = admissions[i].toObject();
        // One admission to a line: hospital number, a space, admission number.
        list += a.value(u"hospitalNumber"_s).toString().toUtf8() + ' ' +
                a.value(u"admission"_s).toString().toUtf8() + '\n';
    }
    writeBytes(file("admissions.txt"), list);
    const ProgramRun r =
        signedRun(QStringList{u"batch"_s} + connection(tavorin::testing::BackendKind::Sqlite) +
                      QStringList{u"--out"_s, out, u"--admissions"_s, file("admissions.txt"),
                                  u"--user"_s, u"CLERK1"_s},
                  file("office.p12"), file("office.pass"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList pdfs = QDir(out).entryList({u"*.pdf"_s}, QDir::Files);
    // One PDF for each listed admission. The exact count also keeps the loop below from passing
    // over an empty folder.
    ASSERT_EQ(pdfs.size(), 2) << r.out.toStdString();
    for (const QString& name : pdfs) {
        SCOPED_TRACE(name.toStdString());
        const Tool checked = tool(u"pdfsig"_s, {QDir(out).filePath(name)});
        EXPECT_TRUE(checked.out.contains(u"Signature is Valid"_s)) << checked.out.toStdString();
    }
}

} // namespace
