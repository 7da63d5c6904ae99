#pragma once

#include "billingdb/AdmissionSearch.h"

#include <QString>
#include <QStringList>

namespace tavorin {

// Statements sent as PDF attachments through SMTP, with the settings MailServer
// (host[:port]), MailSecurity (starttls, tls or none), MailLogin, MailPasswordFile,
// MailFrom, MailSubject, MailBody and MailCaFile.
struct MailSettings {
    QString host;
    int port = 0;
    QString security; // starttls, tls or none
    QString login;
    QString password;
    QString from;
    QString subject;
    QString body;
    QString caFile; // certificates of authorities to trust besides the system's
};

// The settings, checked: a missing MailServer or MailFrom, an unknown MailSecurity, a login
// without its password file (or one others can read) is a HostError naming the setting.
MailSettings mailSettings();

// What the templates of MailSubject and MailBody are filled with.
struct MailFields {
    QString admission;
    QString hospitalNumber;
    QString patient;
    QString amount;
};
QString filledTemplate(const QString& text, const MailFields& fields);

struct MailOutcome {
    bool sent = false;
    QString messageId; // <...@...>, made here so that the trail can name the message
    QString reply;     // the server's last reply
    QString error;     // why it was not sent
};

// Sends one message with the PDFs attached; a refused recipient or an unreachable server
// is an outcome with its reason, not an exception.
MailOutcome sendStatementMail(const MailSettings& settings, const QString& recipient,
                              const MailFields& fields, const QStringList& pdfs);

// Mails the made statement (its PDFs) and, with the archive on, records the message in the
// trail of the newest statement that clerk issued for the admission (the one just made).
// A message that went out but could not be recorded is sent, with the error in `error`.
MailOutcome mailStatement(const MailSettings& settings, const DatabaseAddress& database,
                          const QString& recipient, const MailFields& fields,
                          const QStringList& pdfs, const QString& user, int pages);

// The pages of a PDF the component wrote.
int pdfPages(const QString& path);

// Whether text is one plain address (local@domain, no blanks, brackets or commas).
bool isMailAddress(const QString& text);

} // namespace tavorin
