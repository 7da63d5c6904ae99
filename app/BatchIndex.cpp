// tavorin batch: its index, the record of what it was begun with, and its folder's lock.

#include "BatchIndex.h"

#include "CommandLine.h"
#include "CommandParts.h"
#include "HostError.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavorin {

// Other code reads rows by position, not by name: doneBefore takes 0 and 1 for the key, 6 for the
// files and 7 for the error. Moving a column means changing those numbers too, and
// firstIndexColumns with them.
const QStringList indexColumns{u"admission"_s, u"hospital_number"_s, u"patient"_s, u"user"_s,
                               u"pages"_s, u"amount"_s, u"output"_s, u"error_number"_s,
                               u"error_text"_s,
                               // Added at the end, so that readers of the first nine keep working.
                               u"email"_s, u"message_id"_s, u"mail_reply"_s, u"mail_error"_s};

namespace {

// A field is quoted when it holds a quote, comma or line break, and also when it has blanks at
// either end, since readIndex trims each line and would lose them. Inner quotes are doubled: say
// "hi" becomes "say ""hi""".
QString csvField(const QString& value) {
    static const QRegularExpression needsQuotes(u"[\",\\r\\n]"_s);
    if (!value.contains(needsQuotes) && value.trimmed() == value) {
        return value;
    }
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), u"\"\""_s);
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const QStringList& fields) {
    QStringList out;
    for (const QString& field : fields) {
        out << csvField(field);
    }
    return out.join(QLatin1Char(',')) + QLatin1Char('\n');
}

// The rows of an index this program wrote (quoted fields hold no line break).
QList<QStringList> readIndex(const QString& path) {
    QList<QStringList> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return rows;
    }
    bool heading = true;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // The first line is skipped whatever it says; the columns are told apart by their count
        // alone.
        if (heading) {
            heading = false;
            continue;
        }
        QStringList fields;
        QString field;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (quoted) {
                // Inside quotes, a doubled quote is one literal quote, and the extra step skips
                // its second half. A single quote ends the quoted part, so the commas after it
                // separate fields again.
                if (c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                    field += c;
                    ++i;
                } else if (c == u'"') {
                    quoted = false;
                } else {
                    field += c;
                }
            } else if (c == u'"') {
                quoted = true;
            } else if (c == u',') {
                fields << field;
                field.clear();
            } else {
                field += c;
            }
        }
        fields << field;
        // A row of nine fields comes from an index without mail columns. It is filled up to
        // thirteen with empty fields, so callers may index any column.
        if (fields.size() == firstIndexColumns) {
            while (fields.size() < indexColumns.size()) {
                fields << QString();
            }
        }
        // A line with any other count, such as an empty one or one cut short, is dropped. Its
        // admission then does not count as done.
        if (fields.size() == indexColumns.size()) {
            rows << fields;
        }
    }
    return rows;
}

// Tests only the two ends of the file: the %PDF- mark in front and %%EOF within the last 64 bytes,
// after trailing line breaks are trimmed. A file whose writing broke off lacks the second mark.
// Nothing between them is parsed.
bool isWholePdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 64 || !file.read(5).startsWith("%PDF-")) {
        return false;
    }
    file.seek(std::max<qint64>(0, file.size() - 64));
    return file.readAll().trimmed().endsWith("%%EOF");
}

QString selectionPath(const QDir& out) {
    return out.filePath(u".batch-selection.json"_s);
}

} // namespace

// The new index is written in full beside the old one, under the name with .new added, and reaches
// the disk before the old one is touched. Every kept row must have at least `columns` fields; rows
// from readIndex have them all, and the mail fields are cut off when nine are asked for.
IndexFile::IndexFile(const QString& path, const QList<QStringList>& kept, qsizetype columns)
    : m_file(path), m_columns(columns) {
    const QString fresh = path + u".new"_s;
    {
        QFile out(fresh);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw HostError(u"cannot write %1: %2"_s.arg(fresh, out.errorString()));
        }
        QByteArray text = csvLine(indexColumns.first(m_columns)).toUtf8();
        for (const QStringList& row : kept) {
            text += csvLine(row.first(m_columns)).toUtf8();
        }
        // A write may stop in Qt's buffer, flush hands it to the system, and fsync waits for the
        // disk. Only when all three succeed may the old index be replaced.
        if (out.write(text) != text.size() || !out.flush() || ::fsync(out.handle()) != 0) {
            // Copied before remove(), which can change the file's error state.
            const QString why = out.errorString();
            out.remove();
            throw HostError(u"cannot write %1: %2"_s.arg(fresh, why));
        }
    }
    // QFile::rename does not overwrite an existing file, so the old index has to go first.
    QFile::remove(path);
    if (!QFile::rename(fresh, path)) {
        throw HostError(u"cannot write the index %1"_s.arg(path));
    }
    // Opened only after the rename, so that appended rows go to the new file and not to the one it
    // replaced.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw HostError(u"cannot write %1: %2"_s.arg(path, m_file.errorString()));
    }
}

void IndexFile::append(const QStringList& row) {
    const QByteArray text = csvLine(row.first(m_columns)).toUtf8();
    if (m_file.write(text) != text.size() || !m_file.flush() || ::fsync(m_file.handle()) != 0) {
        throw HostError(u"cannot write %1: %2"_s.arg(m_file.fileName(), m_file.errorString()));
    }
}

// Goes through the old index and keeps a row only if its admission is still listed, it records no
// error, and its files pass the check on disk. A missing index yields no rows, so everything is
// made again.
DoneBefore doneBefore(const QString& indexPath, const QList<Admission>& list, const QString& kind,
                      bool keepText, const QDir& out) {
    DoneBefore done;
    QSet<QString> listed;
    for (const Admission& a : list) {
        listed.insert(listedKey(a.admission, a.hospitalNumber));
    }
    for (const QStringList& row : readIndex(indexPath)) {
        const QString key = listedKey(row.at(0), row.at(1));
        // File names are stored in one field with blanks between them, so a name must not hold a
        // blank itself.
        const QStringList files = row.at(6).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Made as this run makes it: the same kind of report, and its lines when they are
        // asked for now.
        const QString stem = fileStem(row.at(0)) + QLatin1Char('-') + kind;
        const bool asAskedNow =
            files.contains(stem + u".pdf"_s) && (!keepText || files.contains(stem + u".txt"_s));
        // Of several rows for one admission the first that passes is kept, and later ones are
        // ignored. Each file the row names must be there, even a .txt that is not asked for now;
        // only PDFs have their content looked at.
        const bool whole = asAskedNow && row.at(7).isEmpty() && !files.isEmpty() &&
                           listed.contains(key) && !done.admissions.contains(key) &&
                           std::all_of(files.begin(), files.end(), [&](const QString& f) {
                               const QString path = out.filePath(f);
                               return f.endsWith(QLatin1String(".pdf")) ? isWholePdf(path)
                                                                        : QFileInfo(path).isFile();
                           });
        if (whole) {
            done.rows << row;
            done.admissions.insert(key);
        }
    }
    return done;
}

FolderLock::FolderLock(const QString& folder) : m_path(QDir(folder).filePath(u".batch.lock"_s)) {
    const QByteArray path = QFile::encodeName(m_path);
    // The file is not truncated here, because it may still name the batch that holds the lock.
    // O_CLOEXEC matters because the lock lasts as long as any copy of the descriptor: a program
    // started by the batch would otherwise inherit it and could keep the folder locked after the
    // batch has ended.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (m_fd < 0) {
        throw HostError(u"cannot lock the folder %1 for the batch (%2): %3"_s.arg(
            folder, m_path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Start and length stay zero, which covers the whole file however long it grows. The process
    // id must be zero too for this kind of lock.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int rc;
    do {
        // This call does not wait for a holder: it fails at once, and only an interruption by a
        // signal is tried again.
        rc = ::fcntl(m_fd, F_OFD_SETLK, &whole);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, since the read in heldBy and the close can both overwrite errno.
        const int why = errno;
        const QString holder = heldBy();
        ::close(m_fd);
        // The destructor does not run when a constructor throws, so the descriptor is closed here
        // by hand.
        m_fd = -1;
        // Either code can mean that someone else holds the lock; anything else is a real failure
        // and is reported with its reason.
        if (why == EAGAIN || why == EACCES) {
            throw HostError(u"the folder %1 is in use by another batch (%2): "
                            u"wait for it to end, or name another --out"_s.arg(folder, holder));
        }
        throw HostError(u"cannot lock the folder %1 for the batch (%2): %3"_s.arg(
            folder, m_path, QString::fromLocal8Bit(std::strerror(why))));
    }
    const QByteArray text =
        u"pid %1 on %2, begun %3\n"_s.arg(::getpid())
            .arg(QSysInfo::machineHostName(),
                 QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd HH:mm:ss 'UTC'"_s))
            .toUtf8();
    // Who holds it is a courtesy to the batch refused; the lock is what counts.
    if (::ftruncate(m_fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written =
            ::pwrite(m_fd, text.constData(), static_cast<size_t>(text.size()), 0);
    }
}

FolderLock::~FolderLock() {
    if (m_fd >= 0) {
        // Emptied while the lock is still held; after the close this could wipe out the line of
        // the next holder. The file itself stays in the folder.
        [[maybe_unused]] const int emptied = ::ftruncate(m_fd, 0);
        ::close(m_fd);
    }
}

// Reads at most 255 bytes from the start, leaving room for the closing zero. The text can be empty
// when the holder has the lock but has not yet written its line.
QString FolderLock::heldBy() const {
    char buffer[256] = {};
    const ssize_t n = ::pread(m_fd, buffer, sizeof buffer - 1, 0);
    const QString text =
        n > 0 ? QString::fromUtf8(buffer, static_cast<qsizetype>(n)).trimmed() : QString();
    return text.isEmpty() ? u"its process id is not known yet"_s : text;
}

// Only options that were set get a key, so an absent key means "not given". The list is recorded
// as the SHA-256 of its content, so the same list under another path still matches, while one
// changed byte does not.
QJsonObject selectionOf(const CommandLine& line, bool consolidated, const QByteArray& listContent) {
    QJsonObject selection;
    if (line.isSet(u"admissions"_s)) {
        selection.insert(
            u"--admissions"_s,
            QString::fromLatin1(
                QCryptographicHash::hash(listContent, QCryptographicHash::Sha256).toHex()));
    }
    QStringList names{u"discharged"_s, u"open-balance"_s, u"consolidated"_s, u"server"_s,
                      u"database"_s};
    names << requestOptionNames(consolidated);
    // These are left out for a consolidated batch, so a change in them does not stop its --resume.
    if (!consolidated) {
        names << u"summary-only"_s << u"detailed-only"_s << u"print"_s << u"printer"_s;
    }
    for (const QString& name : names) {
        if (line.isSet(name)) {
            selection.insert(u"--"_s + name, line.value(name));
        }
    }
    return selection;
}

void recordSelection(const QDir& out, const QJsonObject& selection) {
    QSaveFile file(selectionPath(out));
    const QByteArray text = QJsonDocument(selection).toJson();
    // QSaveFile writes to a temporary file, and commit puts it in place. If a step before it
    // fails, commit is not reached and an earlier record stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        throw HostError(u"cannot write %1: %2"_s.arg(file.fileName(), file.errorString()));
    }
}

void requireSameSelection(const QDir& out, const QJsonObject& now, const QString& listPath) {
    QFile file(selectionPath(out));
    if (!file.exists()) {
        std::fprintf(stderr,
                     "tavorin batch: %s keeps no record of what its batch was begun with; it "
                     "is resumed with the admissions and options given now\n",
                     out.path().toUtf8().constData());
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = file.open(QIODevice::ReadOnly)
                                       ? QJsonDocument::fromJson(file.readAll(), &error)
                                       : QJsonDocument();
    // A file that cannot be opened, is not valid JSON or holds something other than an object ends
    // here, unlike a missing record, which only gives a warning.
    if (!document.isObject()) {
        throw HostError(u"%1 is not the record of a batch: --resume cannot tell "
                        u"what the batch in %2 was begun with"_s.arg(file.fileName(), out.path()));
    }
    const QJsonObject then = document.object();
    // Names from both sides are joined, so an option dropped since then is found as well as one
    // added. Sorting gives the message a steady order.
    QStringList names = then.keys() + now.keys();
    names.sort();
    names.removeDuplicates();
    const auto shown = [](const QJsonObject& selection, const QString& name) {
        if (!selection.contains(name)) {
            return u"not given"_s;
        }
        const QString value = selection.value(name).toString();
        return value.isEmpty() ? u"given"_s : QLatin1Char('"') + value + QLatin1Char('"');
    };
    QStringList differences;
    for (const QString& name : names) {
        // A missing key compares as undefined, which differs even from an empty string, so "given
        // without a value" and "not given" are not taken for the same.
        if (then.value(name) == now.value(name)) {
            continue;
        }
        // The recorded values are hashes that would tell the user nothing, so the list's path is
        // named instead.
        if (name == QLatin1String("--admissions") && then.contains(name) && now.contains(name)) {
            differences << u"the admissions list %1 is not the list the batch "
                           u"was begun with (the content differs)"_s.arg(listPath);
        } else if (name == QLatin1String("--admissions")) {
            differences << u"--admissions was %1, is %2 now"_s.arg(
                then.contains(name) ? u"given"_s : u"not given"_s,
                now.contains(name) ? u"given"_s : u"not given"_s);
        } else {
            // With "a" recorded for --server and none given now, this reads: --server was "a", is
            // not given now.
            differences << u"%1 was %2, is %3 now"_s.arg(name, shown(then, name), shown(now, name));
        }
    }
    if (!differences.isEmpty()) {
        throw HostError(u"--resume goes on with the batch in %1 only as it was "
                        u"begun: %2. Give what it was begun with, or name another "
                        u"--out"_s.arg(out.path(), differences.join(u"; "_s)));
    }
}

// Folders are chosen by name alone, so those of a batch still running would go too: call this only
// while holding the folder's lock. QDir::Hidden is needed because the names begin with a dot.
void removeLeftWorkFolders(const QDir& out) {
    const QStringList left =
        out.entryList({u".batch-work-*"_s}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : left) {
        QDir(out.filePath(name)).removeRecursively();
    }
}

} // namespace tavorin
