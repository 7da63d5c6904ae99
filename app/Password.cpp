/*
 * Finds the password in the first source that applies: a file, the environment, then the terminal.
 * A file that was named but cannot be used is an error, with no fallback to the other two. Text
 * from the file or the terminal loses its line end; the environment's value is taken as it is.
 */
#include "Password.h"

#include "HostError.h"

#include <QFile>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tavorin {

namespace {

// "secret\r\n" becomes "secret"; blanks at the end are kept, as they may belong to the password.
QString withoutLineEnd(QString text) {
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
    }
    return text;
}

QString prompt() {
    if (isatty(STDIN_FILENO) == 0) {
        throw HostError(QStringLiteral("no password: set TAVORIN_PASSWORD or use --password-file "
                                       "FILE (standard input is not a terminal to prompt on)"));
    }
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    termios saved{};
    // The settings are saved so that exactly these come back after the line is read, even when
    // reading ends without one.
    const bool haveTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (haveTerminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    // The user's Enter was not echoed, so the cursor is moved on here.
    std::fputs("\n", stderr);
    return withoutLineEnd(QString::fromStdString(line));
}

} // namespace

QString readPassword(const QString& passwordFile) {
    if (!passwordFile.isEmpty()) {
        // As ssh does with a private key: a password others can read is no secret, and
        // going on would teach everyone that such a file is fine.
        struct stat info {};
        const QByteArray name = QFile::encodeName(passwordFile);
        // Mode 0644 & 0077 leaves 0044 and is refused; 0600 leaves 0 and passes. When stat() fails
        // the test is skipped, and opening the file below gives the reason.
        if (stat(name.constData(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            throw HostError(QStringLiteral("the password file %1 can be read by others (mode "
                                           "%2); make it private with: chmod 600 %1")
                                .arg(passwordFile)
                                .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
        }
        QFile file(passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            throw HostError(QStringLiteral("cannot read the password file %1: %2")
                                .arg(passwordFile, file.errorString()));
        }
        return withoutLineEnd(QString::fromUtf8(file.readLine()));
    }
    if (qEnvironmentVariableIsSet("TAVORIN_PASSWORD")) {
        return qEnvironmentVariable("TAVORIN_PASSWORD");
    }
    return prompt();
}

} // namespace tavorin
