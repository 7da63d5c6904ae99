#include "MailDelivery.h"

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
#include <curl/curl.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

QString setting(const char* key) {
    return Settings::value(QString::fromLatin1(key)).trimmed();
}

// A header text as RFC 2047 has it when it is not plain ASCII.
QByteArray headerText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n') {
            return "=?UTF-8?B?" + utf8.toBase64() + "?=";
        }
    }
    return utf8;
}

struct Transfer {
    QByteArray lastReply;
    QByteArray refusal; // the last reply that said no (4xx, 5xx)
    QByteArray partial;
};

int heard(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    // Only what the server says: what goes out holds the login.
    if (type == CURLINFO_HEADER_IN) {
        auto* transfer = static_cast<Transfer*>(user);
        transfer->partial += QByteArray(data, static_cast<qsizetype>(size));
        while (transfer->partial.contains('\n')) {
            const qsizetype end = transfer->partial.indexOf('\n');
            const QByteArray line = transfer->partial.left(end).trimmed();
            transfer->partial.remove(0, end + 1);
            if (!line.isEmpty()) {
                transfer->lastReply = line;
                if (line.startsWith('4') || line.startsWith('5')) {
                    transfer->refusal = line;
                }
            }
        }
    }
    return 0;
}

} // namespace

int pdfPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // By object number: a signed PDF's update writes its first page again.
    static const QRegularExpression page(
        u"(\\d+)\\s+0\\s+obj\\s*<<\\s*/Type\\s*/Page(?![a-zA-Z])"_s);
    const QString text = QString::fromLatin1(file.readAll());
    QSet<QString> pages;
    for (auto it = page.globalMatch(text); it.hasNext();) {
        pages.insert(it.next().captured(1));
    }
    return static_cast<int>(pages.size());
}

// The summary's last line: "PLEASE PAY THIS AMOUNT====> 1,234.50" or "PLEASE CLAIM THIS
// AMOUNT====> (1,234.50)", as a signed figure (a claim negative).
QString amountToPay(const QString& textFile) {
    QFile file(textFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QRegularExpression line(
        u"PLEASE (PAY|CLAIM) THIS AMOUNT=+>\\s*(\\()?\\s*([0-9,]+\\.[0-9]{2})"_s);
    QString amount;
    while (!file.atEnd()) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(file.readLine()));
        if (m.hasMatch()) {
            amount = m.captured(3).remove(QLatin1Char(','));
            if (m.captured(1) == QLatin1String("CLAIM") && amount.toDouble() != 0) {
                amount.prepend(QLatin1Char('-'));
            }
        }
    }
    return amount;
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
    s.port = s.security == QLatin1String("tls") ? 465 : 587;
    if (colon >= 0) {
        bool ok = false;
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
    if (!isMailAddress(s.from)) {
        throw HostError(s.from.isEmpty()
                            ? u"mail needs the setting MailFrom, the sender's address"_s
                            : u"the MailFrom setting \"%1\" is no mail address"_s.arg(s.from));
    }
    s.login = setting("MailLogin");
    const QString passwordFile = setting("MailPasswordFile");
    if (!s.login.isEmpty()) {
        if (passwordFile.isEmpty()) {
            throw HostError(u"the setting MailLogin needs MailPasswordFile, the file "
                            u"that holds its password"_s);
        }
        s.password = readPassword(passwordFile);
    }
    s.subject = Settings::value(u"MailSubject"_s, u"Statement of account, admission {Admission}"_s);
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
    return s;
}

QString filledTemplate(const QString& text, const MailFields& fields) {
    QString out = text;
    out.replace(QLatin1String("{Admission}"), fields.admission);
    out.replace(QLatin1String("{HospitalNumber}"), fields.hospitalNumber);
    out.replace(QLatin1String("{Patient}"), fields.patient);
    out.replace(QLatin1String("{Amount}"), fields.amount);
    return out;
}

MailOutcome sendStatementMail(const MailSettings& settings, const QString& recipient,
                              const MailFields& fields, const QStringList& pdfs) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    MailOutcome outcome;
    if (!initialised) {
        outcome.error = u"libcurl could not be initialised"_s;
        return outcome;
    }
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    const std::unique_ptr<curl_mime, void (*)(curl_mime*)> mime(curl_mime_init(curl.get()),
                                                                curl_mime_free);
    const QString domain = settings.from.section(QLatin1Char('@'), 1);
    outcome.messageId =
        u"<%1@%2>"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces), domain);
    const QByteArray url =
        u"%1://%2:%3"_s
            .arg(settings.security == QLatin1String("tls") ? u"smtps"_s : u"smtp"_s, settings.host)
            .arg(settings.port)
            .toUtf8();
    const QByteArray from = "<" + settings.from.toUtf8() + ">";
    const QByteArray to = recipient.toUtf8();
    const QByteArray login = settings.login.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray caFile = QFile::encodeName(settings.caFile);
    const QByteArray body = filledTemplate(settings.body, fields).toUtf8();
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> recipients(nullptr, curl_slist_free_all);
    recipients.reset(curl_slist_append(nullptr, ("<" + to + ">").constData()));
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    for (const QByteArray& header :
         {"Subject: " + headerText(filledTemplate(settings.subject, fields)),
          "From: " + settings.from.toUtf8(), "To: " + to,
          "Message-ID: " + outcome.messageId.toUtf8(),
          "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1()}) {
        headers.reset(curl_slist_append(headers.release(), header.constData()));
    }
    curl_mimepart* text = curl_mime_addpart(mime.get());
    curl_mime_data(text, body.constData(), static_cast<size_t>(body.size()));
    curl_mime_type(text, "text/plain; charset=utf-8");
    curl_mime_encoder(text, "quoted-printable");
    for (const QString& pdf : pdfs) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_filedata(part, QFile::encodeName(pdf).constData());
        curl_mime_filename(part, QFileInfo(pdf).fileName().toUtf8().constData());
        curl_mime_type(part, "application/pdf");
        curl_mime_encoder(part, "base64");
    }
    Transfer transfer;
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, heard);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &transfer);
    if (settings.security != QLatin1String("none")) {
        // Never the password, nor a patient's statement, over a connection that fell back
        // to plain text.
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    if (!caFile.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    }
    if (!login.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, login.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    const CURLcode result = curl_easy_perform(c);
    outcome.reply = QString::fromUtf8(transfer.lastReply);
    if (result == CURLE_OK) {
        outcome.sent = true;
        return outcome;
    }
    QString why = QString::fromUtf8(error[0] != '\0' ? error : curl_easy_strerror(result));
    // The server's own words say more than libcurl's summary of them.
    if (!transfer.refusal.isEmpty()) {
        outcome.reply = QString::fromUtf8(transfer.refusal);
        why += u" (the server said: %1)"_s.arg(outcome.reply);
    }
    outcome.error = u"not sent to %1 through %2:%3: %4"_s.arg(recipient, settings.host)
                        .arg(settings.port)
                        .arg(why);
    return outcome;
}

MailOutcome mailStatement(const MailSettings& settings, const DatabaseAddress& database,
                          const QString& recipient, const MailFields& fields,
                          const QStringList& pdfs, const QString& user, int pages) {
    MailOutcome outcome = sendStatementMail(settings, recipient, fields, pdfs);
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
