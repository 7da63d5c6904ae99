#pragma once

#include "support/TestDatabase.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <stdexcept>

// A real embedded billing database holding only the statement line table and the procedure
// that reads one user's lines, as the text templates need them.
class LineStoreFixture {
public:
    LineStoreFixture() {
        m_db.exec(QStringLiteral("Billing"),
                  QStringLiteral("CREATE TABLE tbBillSOALines (UserID TEXT NOT NULL, LineNo "
                                 "INTEGER NOT NULL, LineText TEXT)"));
        m_db.defineProcedure(QStringLiteral("Billing"), QStringLiteral("sp_billing_soa_get_lines"),
                             {QStringLiteral("SELECT LineNo, LineText FROM Billing.tbBillSOALines "
                                             "WHERE UserID = ?1 ORDER BY LineNo")},
                             QString());
        m_connection = QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::Id128);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(QDir(folder()).filePath(QStringLiteral("Billing.sqlite")));
        if (!db.open()) {
            throw std::runtime_error("cannot open the fixture database");
        }
    }
    ~LineStoreFixture() {
        QSqlDatabase::database(m_connection).close();
        QSqlDatabase::removeDatabase(m_connection);
    }

    QString folder() const { return m_db.folder(); }

    // The procedure gives the lines in the order of this SQL ORDER BY instead.
    void readInOrder(const QString& orderBy) const {
        m_db.dropProcedure(QStringLiteral("Billing"), QStringLiteral("sp_billing_soa_get_lines"));
        m_db.defineProcedure(QStringLiteral("Billing"), QStringLiteral("sp_billing_soa_get_lines"),
                             {QStringLiteral("SELECT LineNo, LineText FROM Billing.tbBillSOALines "
                                             "WHERE UserID = ?1 ORDER BY ") +
                              orderBy},
                             QString());
    }

    // Stores the lines for the user numbered from firstNumber on, in the order given.
    void addLines(const QString& user, const QStringList& lines, int firstNumber = 2) {
        QSqlDatabase db = QSqlDatabase::database(m_connection);
        db.transaction();
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO tbBillSOALines VALUES (?, ?, ?)"));
        for (int i = 0; i < lines.size(); ++i) {
            query.addBindValue(user);
            query.addBindValue(firstNumber + i);
            query.addBindValue(lines[i]);
            if (!query.exec()) {
                throw std::runtime_error(query.lastError().text().toStdString());
            }
        }
        db.commit();
    }

    void addLine(const QString& user, int number, const QString& text) {
        QSqlQuery query(QSqlDatabase::database(m_connection));
        query.prepare(QStringLiteral("INSERT INTO tbBillSOALines VALUES (?, ?, ?)"));
        query.addBindValue(user);
        query.addBindValue(number);
        query.addBindValue(text);
        if (!query.exec()) {
            throw std::runtime_error(query.lastError().text().toStdString());
        }
    }

    // Statement-like lines: 120 characters, each one different, some with blanks inside
    // and letters outside ASCII.
    // The text export of these lines: each on its own line, every page of 72 ended by a
    // form feed.
    static QString exportedText(const QStringList& lines) {
        QString text;
        for (int i = 0; i < lines.size(); ++i) {
            text += lines[i] + QLatin1Char('\n');
            if ((i + 1) % 72 == 0 || i + 1 == lines.size()) {
                text += QLatin1Char('\f');
            }
        }
        return text;
    }

    static QStringList statementLines(int count) {
        QStringList lines;
        for (int i = 0; i < count; ++i) {
            QString line = QStringLiteral("%1  PHARMACY     PAÑA, JOSÉ    %2   %3")
                               .arg(i + 1, 5, 10, QLatin1Char('0'))
                               .arg(QStringLiteral("12/0%1/2026").arg(i % 9 + 1))
                               .arg((i + 1) * 123.45, 12, 'f', 2);
            line = line.leftJustified(119, QLatin1Char(' ')) + QLatin1Char('|');
            lines << line;
        }
        return lines;
    }

private:
    // The logon database of the component stays empty: the lines live in Billing.
    tavorin::testing::TestDatabase m_db{tavorin::testing::BackendKind::Sqlite};
    QString m_connection;
};
