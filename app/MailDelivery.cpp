/*
 * Checks the mail settings, sends one SMTP message through libcurl and notes a sent one in the
 * archive's trail. The settings that pass mailSettings() go to mailStatement(), which sends
 * through sendStatementMail() and, with the setting Archive on, looks up the statement and adds a
 * trail row. For a transfer, an Envelope holds the encoded texts and a Transfer gathers the
 * server's replies from libcurl's debug callback. Unusable settings are thrown as HostError before
 * anything is sent; a failed transfer comes back as text in the outcome's error.
 */
#include "MailDelivery.h"

#include "Libcurl.h"

#include "HostError.h"
#include "Password.h"

#include "billingdb/ArchiveSearch.h"
#include "context/Settings.h"
#include "values/ComponentError.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <memory>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Trimmed, so a value of nothing but blanks counts as missing in the isEmpty() checks of
// mailSettings().
QString setting(const char* key) {
    return Settings::value(QString::fromLatin1(key)).trimmed();
}

// A header text as RFC 2047 has it when it is not plain ASCII.
QByteArray headerText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // A line break is encoded too, so a value filled into the subject cannot begin a header
        // line of its own. The cast matters where char is signed: bytes from 0x80 up would compare
        // as negative. "Müller" becomes =?UTF-8?B?TcO8bGxlcg==?=.
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n') {
            return "=?UTF-8?B?" + utf8.toBase64() + "?=";
        }
    }
    return utf8;
}

// What heard() gathers during one transfer. partial holds the start of a line whose end has not
// arrived yet.
struct Transfer {
    QByteArray lastReply;
    QByteArray refusal; // the last reply that said no (4xx, 5xx)
    QByteArray partial;
};

// libcurl's debug callback, given the Transfer as user by setReporting(). libcurl expects it to
// return 0.
int heard(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    // Only what the server says: what goes out holds the login.
    if (type == CURLINFO_HEADER_IN) {
        auto* transfer = static_cast<Transfer*>(user);
        transfer->partial += QByteArray(data, static_cast<qsizetype>(size));
        // One call may bring several lines or a piece of one. "250 OK\r\n550 No" sets lastReply to
        // "250 OK" and leaves "550 No" in partial until its line end comes.
        while (transfer->partial.contains('\n')) {
            const qsizetype end = transfer->partial.indexOf('\n');
            const QByteArray line = transfer->partial.left(end).trimmed();
            transfer->partial.remove(0, end + 1);
            if (!line.isEmpty()) {
                transfer->lastReply = line;
                // SMTP replies begin with a three-digit code, 4xx for a temporary and 5xx for a
                // permanent failure. Kept apart from lastReply, which the next line from the
                // server overwrites.
                if (line.startsWith('4') || line.startsWith('5')) {
                    transfer->refusal = line;
                }
            }
        }
    }
    return 0;
}

} // namespace

// Counts page objects by searching the raw bytes, without parsing the PDF. It relies on page
// objects that stand uncompressed in the file, with generation 0 and /Type as their first key. The
// lookahead keeps /Pages, the node of the page tree, from counting as a page. A file that cannot
// be opened gives 0.
int pdfPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // By object number: a signed PDF's update writes its first page again.
    static const QRegularExpression page(
        u"(\\d+)\\s+0\\s+obj\\s*<<\\s*/Type\\s*/Page(?![a-zA-Z])"_s);
    // Latin-1 turns each byte into one character, so compressed streams between the objects do no
    // harm to the decoding.
    const QString text = QString::fromLatin1(file.readAll());
    QSet<QString> pages;
    for (auto it = page.globalMatch(text); it.hasNext();) {
        pages.insert(it.next().captured(1));
    }
    return static_cast<int>(pages.size());
}

bool isMailAddress(const QString& text) {
    static const QRegularExpression address(
        u"^[^\\s@<>,;\"()\\[\\]]+@[^\\s@<>,;\"()\\[\\]]+\\.[^\\s@<>,;\"()\\[\\]]+$"_s);
    return address.match(text).hasMatch();
}

MailSettings mailSettings() {
    MailSettings s;
    const QString server = setting("MailServer");
    if (server.isEmpty()) {
        throw HostError(u"mail needs the setting MailServer, the SMTP server as "
                        u"host[:port]"_s);
    }
    s.security = setting("MailSecurity").toLower();
    // Encryption is the default; plain text has to be asked for with "none".
    if (s.security.isEmpty()) {
        s.security = u"starttls"_s;
    }
    if (s.security != QLatin1String("starttls") && s.security != QLatin1String("tls") &&
        s.security != QLatin1String("none")) {
        throw HostError(u"the MailSecurity setting \"%1\" is none of starttls, tls "
                        u"and none"_s.arg(setting("MailSecurity")));
    }
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    s.host = colon < 0 ? server : server.left(colon);
    // The usual ports: 465 where TLS starts with the connection, 587 where STARTTLS upgrades it.
    // "none" gets 587 as well. A port in MailServer overrides either.
    s.port = s.security == QLatin1String("tls") ? 465 : 587;
    if (colon >= 0) {
        bool ok = false;
        // toInt() clears ok for an empty or non-numeric text, so "mail.example.org:" is refused
        // instead of falling back to the default port.
        s.port = server.mid(colon + 1).toInt(&ok);
        if (!ok || s.port < 1 || s.port > 65535) {
            throw HostError(u"the MailServer setting \"%1\" has no port 1 to 65535 after its "
                            u"colon"_s.arg(server));
        }
    }
    if (s.host.isEmpty()) {
        throw HostError(u"the MailServer setting \"%1\" names no host"_s.arg(server));
    }
    s.from = setting("MailFrom");
    // An empty address fails the pattern too, so this one check covers both the missing and the
    // malformed setting.
    if (!isMailAddress(s.from)) {
        throw HostError(s.from.isEmpty()
                            ? u"mail needs the setting MailFrom, the sender's address"_s
                            : u"the MailFrom setting \"%1\" is no mail address"_s.arg(s.from));
    }
    s.login = setting("MailLogin");
    const QString passwordFile = setting("MailPasswordFile");
    // Without a login the password file is not read, and setEnvelope() then sets no credentials.
    if (!s.login.isEmpty()) {
        if (passwordFile.isEmpty()) {
            throw HostError(u"the setting MailLogin needs MailPasswordFile, the file "
                            u"that holds its password"_s);
        }
        // The path is not empty here, so readPassword() reads the file or throws; it cannot reach
        // the environment variable or the prompt.
        s.password = readPassword(passwordFile);
    }
    s.subject = Settings::value(u"MailSubject"_s, u"Statement of account, admission {Admission}"_s);
    // A backslash followed by n in the setting stands for a line break, so a body of several lines
    // can be written on one.
    s.body = Settings::value(u"MailBody"_s, u"Dear {Patient},\n\nattached is the statement of "
                                            u"account of admission {Admission}. Amount due: "
                                            u"{Amount}.\n"_s)
                 .replace(QLatin1String("\\n"), QLatin1String("\n"));
    s.caFile = setting("MailCaFile");
    if (!s.caFile.isEmpty() && !QFileInfo(s.caFile).isReadable()) {
        throw HostError(u"the MailCaFile %1 does not exist or cannot be read"_s.arg(s.caFile));
    }
    if (s.security == QLatin1String("none") && !s.login.isEmpty()) {
        // A password sent in the clear is no secret any more.
        throw HostError(u"MailSecurity none would send the MailLogin's password "
                        u"unencrypted: use starttls or tls"_s);
    }
    // Settings that cannot send are refused before any statement is made, and so is a
    // mail library that cannot be loaded.
    libcurl();
    return s;
}

// Replaces every occurrence of the four placeholders; other text in braces stays as written.
QString filledTemplate(const QString& text, const MailFields& fields) {
    QString out = text;
    out.replace(QLatin1String("{Admission}"), fields.admission);
    out.replace(QLatin1String("{HospitalNumber}"), fields.hospitalNumber);
    out.replace(QLatin1String("{Patient}"), fields.patient);
    out.replace(QLatin1String("{Amount}"), fields.amount);
    return out;
}

namespace {

using SlistPointer = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

// The texts one mail's transfer hands libcurl, held until the transfer ends.
struct Envelope {
    QByteArray url;
    QByteArray from;
    QByteArray to;
    QByteArray login;
    QByteArray password;
    QByteArray caFile;
    QByteArray body;
};

Envelope envelopeOf(const MailSettings& settings, const QString& recipient,
                    const MailFields& fields) {
    Envelope e;
    e.url =
        u"%1://%2:%3"_s
            .arg(settings.security == QLatin1String("tls") ? u"smtps"_s : u"smtp"_s, settings.host)
            .arg(settings.port)
            .toUtf8();
    e.from = "<" + settings.from.toUtf8() + ">";
    // Without angle brackets, unlike from, because the To header uses it as it is;
    // sendStatementMail() adds them for the recipient list.
    e.to = recipient.toUtf8();
    e.login = settings.login.toUtf8();
    e.password = settings.password.toUtf8();
    e.caFile = QFile::encodeName(settings.caFile);
    e.body = filledTemplate(settings.body, fields).toUtf8();
    return e;
}

SlistPointer mailHeaders(const MailSettings& settings, const MailFields& fields,
                         const QByteArray& to, const QString& messageId) {
    const Libcurl& lib = libcurl();
    SlistPointer headers(nullptr, lib.slist_free_all);
    for (const QByteArray& header :
         {"Subject: " + headerText(filledTemplate(settings.subject, fields)),
          "From: " + settings.from.toUtf8(), "To: " + to, "Message-ID: " + messageId.toUtf8(),
          "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1()}) {
        // slist_append() returns the head of the list, the same pointer once the list has an
        // entry. release() must come first, or reset() would free the list just extended. The
        // strings are copied, so the temporaries may go.
        headers.reset(lib.slist_append(headers.release(), header.constData()));
    }
    return headers;
}

// The mail's text, then each PDF as an attachment.
void addMailParts(curl_mime* mime, const QByteArray& body, const QStringList& pdfs) {
    const Libcurl& lib = libcurl();
    curl_mimepart* text = lib.mime_addpart(mime);
    // The size is passed, so the length does not depend on a terminating zero.
    lib.mime_data(text, body.constData(), static_cast<size_t>(body.size()));
    lib.mime_type(text, "text/plain; charset=utf-8");
    lib.mime_encoder(text, "quoted-printable");
    for (const QString& pdf : pdfs) {
        curl_mimepart* part = lib.mime_addpart(mime);
        // libcurl reads the file only while sending, so the PDFs must stay in place until
        // easy_perform() returns. This call also sets a file name from the path, which is why
        // mime_filename() follows it.
        lib.mime_filedata(part, QFile::encodeName(pdf).constData());
        lib.mime_filename(part, QFileInfo(pdf).fileName().toUtf8().constData());
        lib.mime_type(part, "application/pdf");
        lib.mime_encoder(part, "base64");
    }
}

// Where the mail goes and how: the server, the sender and recipient, the login, and the
// encryption the settings ask for.
void setEnvelope(CURL* c, const MailSettings& settings, const Envelope& envelope,
                 curl_slist* recipients) {
    const Libcurl& lib = libcurl();
    lib.easy_setopt(c, CURLOPT_URL, envelope.url.constData());
    lib.easy_setopt(c, CURLOPT_MAIL_FROM, envelope.from.constData());
    // libcurl keeps the pointer without copying the list, so the caller must hold it until the
    // transfer ends. The same goes for the header list.
    lib.easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    if (settings.security != QLatin1String("none")) {
        // Never the password, nor a patient's statement, over a connection that fell back
        // to plain text.
        lib.easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    if (!envelope.caFile.isEmpty()) {
        lib.easy_setopt(c, CURLOPT_CAINFO, envelope.caFile.constData());
    }
    if (!envelope.login.isEmpty()) {
        lib.easy_setopt(c, CURLOPT_USERNAME, envelope.login.constData());
        lib.easy_setopt(c, CURLOPT_PASSWORD, envelope.password.constData());
    }
}

// What the transfer reports back: libcurl's error text, and the server's replies.
void setReporting(CURL* c, char* error, Transfer* transfer) {
    const Libcurl& lib = libcurl();
    lib.easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // Keeps libcurl from using signals for its timeouts, which would interfere with the program's
    // own signal handling.
    lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Seconds, for the connection phase alone: a large attachment may take longer to send.
    lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // Without this libcurl does not call the debug function, and the server's replies would be
    // lost. With the function set, nothing of it is printed to stderr.
    lib.easy_setopt(c, CURLOPT_VERBOSE, 1L);
    lib.easy_setopt(c, CURLOPT_DEBUGFUNCTION, heard);
    lib.easy_setopt(c, CURLOPT_DEBUGDATA, transfer);
}

} // namespace

MailOutcome sendStatementMail(const MailSettings& settings, const QString& recipient,
                              const MailFields& fields, const QStringList& pdfs) {
    MailOutcome outcome;
    // A pointer, because a reference could not be bound inside the try block and used after it. A
    // library that fails to load becomes an outcome like any other failure to send.
    const Libcurl* loaded = nullptr;
    try {
        loaded = &libcurl();
    } catch (const HostError& e) {
        outcome.error = e.message();
        return outcome;
    }
    const Libcurl& lib = *loaded;
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(lib.easy_init(), lib.easy_cleanup);
    const std::unique_ptr<curl_mime, void (*)(curl_mime*)> mime(lib.mime_init(curl.get()),
                                                                lib.mime_free);
    const QString domain = settings.from.section(QLatin1Char('@'), 1);
    outcome.messageId =
        u"<%1@%2>"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces), domain);
    const Envelope envelope = envelopeOf(settings, recipient, fields);
    const SlistPointer recipients(lib.slist_append(nullptr, ("<" + envelope.to + ">").constData()),
                                  lib.slist_free_all);
    const SlistPointer headers = mailHeaders(settings, fields, envelope.to, outcome.messageId);
    addMailParts(mime.get(), envelope.body, pdfs);
    Transfer transfer;
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    setEnvelope(c, settings, envelope, recipients.get());
    // Despite their HTTP names, these two options also supply the headers and the MIME body of a
    // mail sent over SMTP.
    lib.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    lib.easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    setReporting(c, error, &transfer);
    const CURLcode result = lib.easy_perform(c);
    outcome.reply = QString::fromUtf8(transfer.lastReply);
    if (result == CURLE_OK) {
        outcome.sent = true;
        return outcome;
    }
    // libcurl may leave the error buffer empty, so its general text for the code stands in.
    QString why = QString::fromUtf8(error[0] != '\0' ? error : lib.easy_strerror(result));
    // The server's own words say more than libcurl's summary of them.
    if (!transfer.refusal.isEmpty()) {
        outcome.reply = QString::fromUtf8(transfer.refusal);
        why += u" (the server said: %1)"_s.arg(outcome.reply);
    }
    // why goes in last: a percent sign with a digit in the server's words is then not taken for a
    // placeholder.
    outcome.error = u"not sent to %1 through %2:%3: %4"_s.arg(recipient, settings.host)
                        .arg(settings.port)
                        .arg(why);
    return outcome;
}

MailOutcome mailStatement(const MailSettings& settings, const DatabaseAddress& database,
                          const QString& recipient, const MailFields& fields,
                          const QStringList& pdfs, const QString& user, int pages) {
    MailOutcome outcome = sendStatementMail(settings, recipient, fields, pdfs);
    // An unsent mail leaves no trail row, and neither does a sent one unless Archive is "on", in
    // either case of letters.
    if (!outcome.sent ||
        Settings::value(u"Archive"_s).compare(QLatin1String("on"), Qt::CaseInsensitive) != 0) {
        return outcome;
    }
    try {
        ArchiveFilter filter;
        filter.admission = fields.admission;
        filter.hospitalNumber = fields.hospitalNumber;
        filter.user = user;
        const QVector<ArchiveRow> kept = searchArchive(database, filter);
        if (kept.isEmpty()) {
            throw HostError(u"the archive holds no statement of admission %1 by %2"_s.arg(
                fields.admission, user));
        }
        TrailRow row;
        // Takes the last row as the newest statement, so this depends on searchArchive() returning
        // the oldest first.
        row.number = kept.last().number;
        row.outputAt = Clock::now().toString(u"yyyy-MM-dd HH:mm:ss"_s);
        row.user = user;
        row.medium = u"mail"_s;
        row.destination = recipient;
        row.job = outcome.messageId;
        row.pages = pages;
        row.copies = 1;
        addToTrail(database, row, outcome.reply);
    } catch (const std::exception& e) {
        // Sent is sent: the clerk must hear that it went unrecorded, and which message it was.
        outcome.error =
            u"mailed to %1 as %2, but the statement trail could not "
            u"record it: %3"_s.arg(recipient, outcome.messageId, QString::fromUtf8(e.what()));
    }
    return outcome;
}

} // namespace tavorin
