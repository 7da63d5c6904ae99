#pragma once

#include "BillingDatabase.h"
#include "Random.h"
#include "TableRows.h"

#include <QDate>
#include <QHash>
#include <QVector>

namespace tavorin {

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
    struct Profile;   // what one patient shows
    // One ledger row being posted, in the columns of tbTransactions.
    struct Posting {
        QString idNum;
        QDate date;
        QString time;
        QString revenue;
        QString item; // empty: none
        QString description;
        QVariant quantity;
        double amount = 0.0; // to the cent once posted
        QString drcr;
        QString refNum;
        QVariant room;
        QString user;
        QVariant location;
        QVariant section;
        int hemo = 0;
        QVariant lgrp = QStringLiteral("");
        QVariant doctor;
        QVariant period;
    };

    static const Profile& profileOf(int index);
    void makeCatalogs();
    void makeItems();
    void makeDoctors();
    void makeRooms();
    void makePackages();
    void makePatient(int index);
    void makeMaster(int index, const QString& hospitalNumber, bool mixedCase);
    void makeInpatient(int index, const Profile& profile, const QString& hospitalNumber,
                       const QString& name, const QString& address);
    void makeOutpatientVisit(const QString& idNum, const QString& hospitalNumber,
                             const QString& name, const QString& address, const QDate& date,
                             int rows);
    Admission planStay(int index, const Profile& profile, const QString& hospitalNumber,
                       bool admitted);
    void addRoomPeriods(Admission& a, const Profile& profile);
    int postRoomDays(const Admission& a);
    // Up to two doctors' fees, the attending doctor's first, and at times a payment on it.
    void postDoctorsFees(const Admission& a, const Profile& profile);
    void postMedicare(const Admission& a, const Profile& profile);
    void postOtherCredits(const Admission& a, const Profile& profile, bool company);
    void postEveryKindOfRow(Admission& a);
    void postOrdinaryCharges(Admission& a, const Profile& profile, int roomRows);
    void addPatientRecords(const Profile& profile, const Admission& a, const QString& name,
                           const QString& address);
    void addCharge(Admission& a, const QString& revenue, const QDate& date, double quantity = 0);
    // A credit taken at the cashier's window on that day; its time, reference, room and
    // cashier are filled in.
    void postCredit(const Admission& a, const QString& refPrefix, Posting credit);
    void post(Posting posting);
    // Puts the rows being posted in the order of their date and time.
    void sortPending();
    // The rows being posted go to the ledger.
    void postPending();
    QDate randomDay(const Admission& a);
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
    QVector<Posting> m_pending; // of the admission being made, sorted when posted
};

} // namespace tavorin
