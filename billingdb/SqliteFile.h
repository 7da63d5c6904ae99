#pragma once

#include <QSqlDatabase>
#include <QString>

namespace tavorin {

// One SQLite file open for the life of the object, on a connection of its own that is removed
// afterwards. Failures are ComponentErrors naming the file.
class SqliteFile {
public:
    SqliteFile(const QString& path, bool mustExist);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    QSqlDatabase db() const;
    const QString& where() const { return m_where; } // the file name, for error texts

    // For a new file: the write-ahead log, so that readers (a report, another clerk's
    // statement) never wait for a writer. The mode stays with the file; connections keep it.
    void useWriteAheadLog();

    void begin();
    void commit();
    void rollback();

private:
    void run(const QString& sql);

    QString m_name;
    QString m_where;
};

} // namespace tavorin
