#include "Password.h"

#include "HostError.h"
#include "values/UserFiles.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

QString withoutLineEnd(QString text) {
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
    }
    return text;
}

QString prompt() {
    if (isatty(STDIN_FILENO) == 0) {
        throw HostError(u"no password: set TAVORIN_PASSWORD or use --password-file "
                        u"FILE (standard input is not a terminal to prompt on)"_s);
    }
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    termios saved{};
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
    std::fputs("\n", stderr);
    return withoutLineEnd(QString::fromStdString(line));
}

} // namespace

QString readPassword(const QString& passwordFile) {
    if (!passwordFile.isEmpty()) {
        const PrivateFile read = readPrivateFile(passwordFile, PrivateContent::FirstLine);
        switch (read.fault) {
        case PrivateFile::Fault::None:
            break;
        case PrivateFile::Fault::Missing:
        case PrivateFile::Fault::Unreadable:
        case PrivateFile::Fault::TooLong:
            throw HostError(
                u"cannot read the password file %1: %2"_s.arg(passwordFile, read.detail));
        case PrivateFile::Fault::NotPlain:
            throw HostError(
                u"the password file %1 is %2; give a plain file that "
                u"holds the password on its first line"_s.arg(passwordFile, read.detail));
        case PrivateFile::Fault::Shared:
            throw HostError(
                u"the password file %1 can be read by others (mode "
                u"%2); make it private with: chmod 600 %1"_s.arg(passwordFile, read.detail));
        }
        return QString::fromUtf8(read.content);
    }
    if (qEnvironmentVariableIsSet("TAVORIN_PASSWORD")) {
        return qEnvironmentVariable("TAVORIN_PASSWORD");
    }
    return prompt();
}

} // namespace tavorin
