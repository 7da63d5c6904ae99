// Sums one admission of 20,000 transactions into the consolidated totals (the search
// procedure, the walk and the routing by revenue code), against a plain SQL GROUP BY over
// the same rows of the same database: the floor of reading and summing them in the engine.
#include "billingdb/BillingDatabase.h"
#include "consolidated/ConsolidatedAggregation.h"
#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The steady clock never steps back, so a change of the system time during a run can't distort a
// duration. The result keeps its fraction of a millisecond.
double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// One entry of the routing mix. The first letter of drCr also decides the sign of the amount that
// fill stores.
struct Code {
    const char* revenue;
    const char* drCr;
};

// Every routing line gets rows, weighted roughly as a long stay bills them.
const Code codes[] = {{"RA", "D"}, {"PH", "D"}, {"PH", "D"}, {"PH", "D"}, {"PC", "D"}, {"CS", "D"},
                      {"NS", "D"}, {"NS", "D"}, {"OR", "D"}, {"DI", "D"}, {"XR", "D"}, {"US", "D"},
                      {"NU", "D"}, {"LB", "D"}, {"LB", "D"}, {"LB", "D"}, {"PT", "D"}, {"NE", "D"},
                      {"EL", "D"}, {"PA", "D"}, {"PN", "D"}, {"SS", "C"}, {"PY", "C"}, {"CP", "C"},
                      {"CD", "C"}, {"PP", "C"}, {"QF", "C"}, {"MD", "P"}, {"DR", "D"}, {"ER", "D"}};
const char* const locations[] = {"10", "114", "93", "113", "103", "22", "100", "30", "41", "50"};
const char* const items[] = {"SS1", "S5", "SS2", "S8", "SS3", "S7", "SS4", "S2", "X1", "CBC"};
const char* const groups[] = {"", "", "", "D", "C"};

// Adds count transactions, all for admission A1, through a connection of its own. The database
// file and its table must already exist, and a failed open or insert ends the program.
void fill(const QString& dir, int count) {
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"fill"_s);
    db.setDatabaseName(dir + u"/Billing.sqlite"_s);
    if (!db.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
        std::exit(1);
    }
    QSqlQuery insert(db);
    // One transaction around all the inserts; otherwise SQLite would commit each row by itself,
    // which is far slower.
    db.transaction();
    insert.prepare(
        u"INSERT INTO tbTransactions(IdNum, TransDate, TransTime, RevenueID, ItemID, Amount, DrCr, "
        u"LocationID, hemorequest, Lgrp) VALUES ('A1', ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    // The fixed seed gives the same rows on every execution, so timings can be compared. Adding or
    // reordering a draw in the loop changes all the data after it.
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
        const Code& code = codes[random() % std::size(codes)];
        // Whole cents from 0.00 to 4999.99: a draw of 123456 becomes 1234.56.
        const double amount = double(random() % 500000) / 100.0;
        // Days stop at 28, so every month gets valid dates: i = 27 gives 2026-04-28. The values
        // bound from here on must follow the column order of the INSERT.
        insert.addBindValue(u"2026-%1-%2"_s.arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                .arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        insert.addBindValue(u"08:%1:00"_s.arg(i % 60, 2, 10, QLatin1Char('0')));
        insert.addBindValue(QString::fromLatin1(code.revenue));
        insert.addBindValue(QString::fromLatin1(items[random() % std::size(items)]));
        // Only "C" rows are stored negative; "D" and "P" rows keep a positive amount.
        insert.addBindValue(code.drCr[0] == 'C' ? -amount : amount);
        insert.addBindValue(QString::fromLatin1(code.drCr));
        insert.addBindValue(QString::fromLatin1(locations[random() % std::size(locations)]));
        insert.addBindValue(int(random() % 10 == 0));
        insert.addBindValue(QString::fromLatin1(groups[random() % std::size(groups)]));
        if (!insert.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(insert.lastError().text()));
            std::exit(1);
        }
    }
    db.commit();
}

// Sorts its own copy, so the caller's order is kept. The list must not be empty; seven values give
// the fourth smallest, which one slow run hardly moves.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Qt's SQL drivers are plugins, and loading them needs an application object.
    QCoreApplication app(argc, argv);
    const int count = 20000;
    const int runs = 7;
    // TAVORIN_BENCH_DIR picks the disk to measure on. The directory is deleted when dir goes out
    // of scope.
    QTemporaryDir dir(qEnvironmentVariable("TAVORIN_BENCH_DIR", QDir::tempPath()) +
                      u"/consolidated-XXXXXX"_s);
    tavorin::createEmptyDatabase(dir.path());
    fill(dir.path(), count);

    tavorin::Connection& connection = tavorin::context().sharedConnection();
    connection.open(u"Driver={SQL Server};Server=sqlite:%1;UID=sa;PWD=;"_s.arg(dir.path()));
    connection.setDefaultDatabase(tavorin::defaultDatabaseName());
    tavorin::context().sharedRecordset().setCursorLocation(tavorin::CursorLocation::Client);

    QSqlDatabase peerDb = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"peer"_s);
    peerDb.setDatabaseName(dir.path() + u"/Billing.sqlite"_s);
    peerDb.open();

    std::vector<double> ours;
    std::vector<double> peer;
    double ourSum = 0;
    double peerSum = 0;
    // Both sides are timed in each pass, so a gradual change in the machine's load affects them
    // alike. Connections are opened beforehand and count for neither.
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        // Fresh totals for each run, or the sums would pile up from one run to the next.
        tavorin::ConsolidatedTotals totals;
        // The search is given only the admission; its rows are read from the context's shared
        // recordset, which is closed before the next run uses it again.
        tavorin::SearchConsolidatedTransactions(u"A1"_s);
        tavorin::aggregateConsolidatedTransactions(tavorin::context().sharedRecordset(), totals);
        tavorin::context().sharedRecordset().close();
        ours.push_back(millisecondsSince(start));
        ourSum = totals[tavorin::ConsolidatedTotal::X1];

        start = std::chrono::steady_clock::now();
        QSqlQuery query(peerDb);
        // Rows are read once in order, so Qt need not cache them.
        query.setForwardOnly(true);
        query.prepare(u"SELECT RevenueID, LocationID, ItemID, SUM(Amount) FROM "
                      u"tbTransactions WHERE IdNum = ? "
                      u"GROUP BY RevenueID, LocationID, ItemID"_s);
        query.addBindValue(u"A1"_s);
        query.exec();
        double sum = 0;
        while (query.next()) {
            // Every group is fetched, up to 25 codes x 10 locations x 10 items = 2,500, but only
            // "RA" is added, to set beside our X1 total.
            if (query.value(0).toString() == QLatin1String("RA")) {
                sum += query.value(3).toDouble();
            }
        }
        peer.push_back(millisecondsSince(start));
        peerSum = sum;
    }
    // The sums go to stderr, so that stdout carries nothing but the JSON result.
    std::fprintf(stderr, "room and board: %.2f (ours) / %.2f (GROUP BY)\n", ourSum, peerSum);
    std::printf("{\"benchmark\": \"consolidated aggregation, 20,000 transactions\", "
                "\"ours\": %.2f, \"peer\": %.2f, \"unit\": \"ms\", "
                "\"peer_name\": \"SQL GROUP BY RevenueID, LocationID, ItemID (SQLite)\", "
                "\"target\": \"ratio <= 2\", \"max_ratio\": 2}\n",
                median(ours), median(peer));
    return 0;
}
