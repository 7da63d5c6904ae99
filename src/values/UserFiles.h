#pragma once

#include <QByteArray>
#include <QString>

// The files of the user the system runs as.
namespace tavorin {

// A secret kept in a file of its own: a password, a key. As ssh does with a private key, a
// file that others can read is no secret and one that others can write could be swapped for
// theirs, so such a file is refused before anything of it is read; going on would teach
// everyone that such a file is fine. The file is opened without waiting and looked at first:
// a FIFO or a terminal would hold the run until someone wrote to it.
//
// The caller words each refusal itself: the same fault reads differently on the command line
// and in a component's error.
struct PrivateFile {
    enum class Fault {
        None,
        Missing,    // no such file; detail: the system's reason
        NotPlain,   // detail: "a FIFO", "a folder", "a device" or "not a plain file"
        Shared,     // the group or others may use it; detail: its mode as four octal digits
        Unreadable, // it cannot be opened or read; detail: the system's reason
        TooLong,    // more than the longest a whole file may hold; detail: that many bytes
    };
    Fault fault = Fault::None;
    QString detail;
    QByteArray content; // with no line end at its end
};

enum class PrivateContent {
    FirstLine, // a password: its first line
    Whole,     // a key: every byte, which may be any byte, up to the longest
};

PrivateFile readPrivateFile(const QString& path, PrivateContent what, qint64 longest = 64 * 1024);

// The folder a base-directory variable of the desktop names (XDG_CONFIG_HOME, XDG_DATA_HOME),
// or where it is unset or empty the home folder's `fallback` (".config", ".local/share").
QString xdgFolder(const char* variable, const QString& fallback);

} // namespace tavorin
