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

private:
    class Device;

    bool fail(const QString& why);

    QString m_path;
    std::unique_ptr<Device> m_device;
    QString m_error;
    bool m_removable = false;
    bool m_finished = false;
};

} // namespace tavorin
