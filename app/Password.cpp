/*
 * Gets a password from the first source that applies: a named file, the variable TAVORIN_PASSWORD,
 * or a prompt on the terminal. A named file decides alone: if it cannot be opened, is not a plain
 * file or is open to group or others, a HostError ends the search and the later sources are not
 * tried.
 */
#include "Password.h"

#include "HostError.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Takes off line ends only; blanks may belong to the password, so "secret \r\n" becomes "secret ".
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
    // Written to stderr, so that the prompt does not mix with what the run writes to standard
    // output.
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    termios saved{};
    const bool haveTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards what was typed before echo went off.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (haveTerminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    // The Enter key was not echoed either, so the line is ended here.
    std::fputs("\n", stderr);
    return withoutLineEnd(QString::fromStdString(line));
}

} // namespace

QString readPassword(const QString& passwordFile) {
    if (!passwordFile.isEmpty()) {
        // Opened without waiting and looked at before anything is read: a FIFO or a
        // terminal would hold the run until someone wrote to it.
        const QByteArray name = QFile::encodeName(passwordFile);
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            throw HostError(u"cannot read the password file %1: %2"_s.arg(
                passwordFile, QString::fromLocal8Bit(std::strerror(errno))));
        }
        struct stat info {};
        // Asks about the open descriptor, not the path, so the file checked is the one read even
        // if the name is replaced meanwhile.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            const QString kind = S_ISFIFO(info.st_mode)  ? u"a FIFO"_s
                                 : S_ISDIR(info.st_mode) ? u"a folder"_s
                                 : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)
                                     ? u"a device"_s
                                     : u"not a plain file"_s;
            throw HostError(u"the password file %1 is %2; give a plain file that "
                            u"holds the password on its first line"_s.arg(passwordFile, kind));
        }
        // As ssh does with a private key: a password others can read is no secret, and
        // going on would teach everyone that such a file is fine.
        if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            ::close(fd);
            // Mode 0600 passes; 0640 leaves 040 after the mask and is refused. The mode is shown
            // in octal with four digits, as chmod takes it.
            throw HostError(u"the password file %1 can be read by others (mode "
                            u"%2); make it private with: chmod 600 %1"_s.arg(passwordFile)
                                .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        QFile file;
        // From here QFile owns the descriptor and closes it when it goes out of scope.
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw HostError(
                u"cannot read the password file %1: %2"_s.arg(passwordFile, file.errorString()));
        }
        return withoutLineEnd(QString::fromUtf8(file.readLine()));
    }
    if (qEnvironmentVariableIsSet("TAVORIN_PASSWORD")) {
        return qEnvironmentVariable("TAVORIN_PASSWORD");
    }
    return prompt();
}

} // namespace tavorin
