#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QIODevice;

namespace tavorin {

// A file the system hands to a user (a PDF, a text export, parameter arrays). A full
// disk or a failing device must never leave a cut-off file that looks finished: the
// writes are flushed to the disk, then the file is read back and must hold every byte
// that was written and end as its kind of file ends. Anything less is a failure, and a
// plain file is removed again.
//
// A path that is not a plain file (a device such as /dev/null, a FIFO, a terminal, or one
// of the process's own open files: /dev/stdout, /dev/fd/N) is written where it is: opened
// without truncating, never checked by reading it back, never removed.
class OutputFile {
public:
    explicit OutputFile(const QString& path);
    // Removes a file that was opened and never finished whole.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates the file; false with errorString() when it cannot.
    bool open();
    // Where the content goes; the first failing write is kept as the error.
    QIODevice* device();
    QString errorString() const { return m_error; }

    // Flushes, syncs and closes, then checks the file on the disk: its size is what was
    // written, it ends with `ending` and its last kilobyte holds `nearTheEnd`. False with
    // errorString() otherwise (the file is then removed).
    bool finish(const QByteArray& ending, const QByteArray& nearTheEnd = {});

    // Writes `bytes` as the whole content and finishes it, the content's own end being
    // the ending to find on the disk.
    bool writeWhole(const QByteArray& bytes);

    // The open file of this process a path names (/dev/stdout, /dev/stderr, /dev/fd/N,
    // /proc/self/fd/N, or a link leading to one of them); -1 when it names none.
    static int descriptorNamed(const QString& path);
    // Whether the path is written in place: it names an open file of this process, or an
    // existing file that is neither a plain file nor a folder (links followed).
    static bool isWrittenInPlace(const QString& path);

private:
    class Device;

    bool fail(const QString& why);

    QString m_path;
    std::unique_ptr<Device> m_device;
    QString m_error;
    bool m_removable = false;
    bool m_inPlace = false;
    bool m_finished = false;
};

} // namespace tavorin
