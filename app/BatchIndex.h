#pragma once

// What a batch keeps in its output folder: the index of what it made (index.csv), the
// record of what it was begun with, and the lock that gives the folder to one batch at a
// time. --resume reads them to go on where a batch ended.

#include "BatchList.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tavorin {

class CommandLine;

extern const QStringList indexColumns;
// The columns of an index written before statements were mailed.
inline constexpr qsizetype firstIndexColumns = 9;
// Where the mail's columns begin; an index has them when its batch mails.
inline constexpr qsizetype mailColumn = 9;

// An index written row by row: each row is on the disk before the next admission is
// counted, so a batch that ends however it ends leaves a true index.
class IndexFile {
public:
    // `columns`: the first nine, or all of them for a batch that mails. The kept rows of
    // a resumed batch go into a new file that replaces the old one whole.
    IndexFile(const QString& path, const QList<QStringList>& kept, qsizetype columns);
    void append(const QStringList& row);

private:
    QFile m_file;
    qsizetype m_columns;
};

// What a resumed batch keeps of its index: the rows of admissions whose outputs are all
// there and whole, made as this run makes them.
struct DoneBefore {
    QList<QStringList> rows;
    QSet<QString> admissions; // as listedKey gives them
};

// `kind`: the worker's command, the last part of every file name; `keepText`: the lines
// are asked for now, so a row without them is made again.
DoneBefore doneBefore(const QString& indexPath, const QList<Admission>& list, const QString& kind,
                      bool keepText, const QDir& out);

// The output folder belongs to one batch at a time: a lock on a file in it, held for the
// batch's life. The lock is the system's (an open file description's record lock, which
// NFS carries too), so a batch that is killed, however, frees it, and a file left behind
// locks nothing. The file names the batch that holds it, for the one that is refused.
class FolderLock {
public:
    explicit FolderLock(const QString& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    // The batch that holds the lock, as it wrote itself down.
    QString heldBy() const;

    QString m_path;
    int m_fd = -1;
};

// What a batch made is chosen by: the list (the admissions file's content, or the search's
// conditions), the database, the kind of statement and the request every worker is given.
// It is recorded when the batch begins, and --resume goes on only with the same: another
// would write an index of other admissions over the one of those already made.
QJsonObject selectionOf(const CommandLine& line, bool consolidated, const QByteArray& listContent);
void recordSelection(const QDir& out, const QJsonObject& selection);
// Refuses a --resume whose selection is not the one its batch began with, naming every
// difference; a folder without a record (a batch of an earlier version) is resumed as
// asked, and said so.
void requireSameSelection(const QDir& out, const QJsonObject& now, const QString& listPath);

// The work folders a killed batch left in its output folder.
void removeLeftWorkFolders(const QDir& out);

} // namespace tavorin
