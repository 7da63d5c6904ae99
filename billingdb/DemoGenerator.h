#pragma once

#include "BillingDatabase.h"
#include "Random.h"
#include "TableRows.h"

#include <QDate>
#include <QHash>
#include <QVector>

namespace tavorin::billingdb {

// Makes the rows of a believable Philippine hospital: catalogs, patients and their master
// records, admissions and outpatient visits, room periods with their posted room days,
// charges, returns, doctors' fees, deposits, payments, insurer deductions, discounts,
// discharge notices and special arrangements. The first patients are fixed profiles that
// cover every case the statements tell apart; the rest are drawn at random.
class DemoGenerator {
public:
    explicit DemoGenerator(const GeneratorOptions& options);

    QVector<TableRows> generate();

private:
    struct Item {
        QString revenue;
        QString id;
        QString description;
        double price;
        QString section;
        QString location;
    };
    struct Period {
        int id;
        int kind;
        QString room;
        double rate;
        QDate from;
        QString fromTime;
        QDate to; // invalid while running
        QString toTime;
    };
    struct Admission; // the facts of one admission being generated

    void makeCatalogs();
    void makePatient(int index);
    void makeMaster(int index, const QString& hospitalNumber, bool mixedCase);
    void makeInpatient(int index, const QString& hospitalNumber, const QString& name,
                       const QString& address);
    void makeOutpatientVisit(const QString& idNum, const QString& hospitalNumber,
                             const QString& name, const QString& address, const QDate& date,
                             int rows);
    void addCharge(Admission& a, const QString& revenue, const QDate& date, double quantity = 0);
    void addTransaction(const QString& idNum, const QDate& date, const QString& time,
                        const QString& revenue, const QString& item, const QString& description,
                        const QVariant& quantity, double amount, const QString& drcr,
                        const QString& refNum, const QVariant& room, const QString& user,
                        const QVariant& location, const QVariant& section, int hemo,
                        const QVariant& lgrp, const QVariant& doctor, const QVariant& period);
    QString randomTime(int fromHour = 6, int toHour = 22);
    QString nextRef(const QString& prefix);
    const Item& randomItem(const QString& revenue);

    GeneratorOptions m_options;
    Random m_random;
    int m_nextPeriod = 1;
    int m_nextRef = 100001;
    QHash<QString, QVector<Item>> m_items;
    QVector<QStringList> m_doctors;                 // id, name
    QVector<std::pair<QString, double>> m_rooms[5]; // ward, semi-private, private, suite, icu

    TableRows m_itemRows, m_doctorRows, m_roomRows, m_packageRows;
    TableRows m_master, m_patient, m_transactions, m_periods, m_special, m_notices;
    QVector<QVariantList> m_pendingTransactions; // of the admission being made, sorted on flush
};

} // namespace tavorin::billingdb
