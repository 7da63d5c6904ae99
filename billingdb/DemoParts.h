#pragma once

// What the rooms of the demo generator share: the facts of the admission being made, the
// profile a patient follows, the names the catalogues and the patients are drawn from, and
// the hospital's last night audit. Private to the generator.

#include "DemoGenerator.h"

#include <QDate>
#include <QString>
#include <cmath>

namespace tavorin::demo {

// The last night audit of the demo hospital: admitted patients have their room days posted
// up to the day before it; the automatic charging posts the rest.
inline const QDate lastAudit(2026, 12, 20);

// Doctors and patients are named from the same lists.
inline constexpr const char* lastNames[] = {
    "DELA CRUZ",  "SANTOS",   "REYES",    "GARCIA",   "MENDOZA",   "TORRES",   "BAUTISTA",
    "VILLANUEVA", "RAMOS",    "AQUINO",   "CASTILLO", "FERNANDEZ", "GONZALES", "LOPEZ",
    "NAVARRO",    "PEÑA",     "MUÑOZ",    "IBAÑEZ",   "CASTAÑEDA", "OCAMPO",   "MACARAEG",
    "DIMAGIBA",   "PASCUAL",  "SALVADOR", "SORIANO",  "DE LEON",   "AGUILAR",  "MERCADO",
    "DUMLAO",     "MAGBANUA", "PATIÑO",   "LACSON",   "TOLENTINO", "ESGUERRA", "CABRERA"};
inline constexpr const char* maleNames[] = {"JUAN",    "JOSE",     "PEDRO",    "RICARDO", "ROMEO",
                                            "ANTONIO", "EDUARDO",  "SANTIAGO", "ERNESTO", "ROGELIO",
                                            "DANILO",  "FERNANDO", "MARIO",    "RENATO",  "NOEL"};
inline constexpr const char* femaleNames[] = {
    "MARIA",    "ANA",       "ROSARIO", "LUZVIMINDA", "CORAZON", "TERESITA", "MILAGROS", "NIÑA",
    "REMEDIOS", "ESPERANZA", "JOCELYN", "MARICEL",    "ROWENA",  "LIEZL",    "CRISTINA"};
inline constexpr const char* companies[] = {
    "SAN MIGUEL CORPORATION", "PLDT INC.",          "MERALCO", "AYALA LAND INC.",
    "JOLLIBEE FOODS CORP.",   "MAXICARE HEALTHCARE"};

inline QString latin(const char* s) {
    return QString::fromUtf8(s);
}

inline double money(double x) {
    return std::round(x * 100.0) / 100.0;
}

inline QString isoDate(const QDate& d) {
    return d.toString(u"yyyy-MM-dd");
}

} // namespace tavorin::demo

namespace tavorin {

struct DemoGenerator::Admission {
    QString idNum;
    QString hospitalNumber;
    bool admitted = false; // still in the hospital
    bool withVisit = false;
    int stay = 0; // days
    QDate admDate;
    QString admTime;
    QDate dcrDate; // invalid while admitted
    QString dcrTime;
    QDate lastDay; // last day of the stay that has charges
    bool discharged = true;
    QVector<Period> periods;
    QString doctor; // the attending doctor's id
    QVariant medicare, plan, company;

    QVariant roomOn(const QDate& d) const {
        for (const Period& p : periods) {
            if (p.kind == 1 && p.from <= d && (!p.to.isValid() || d <= p.to)) {
                return p.room;
            }
        }
        return periods.isEmpty() ? QVariant() : QVariant(periods.first().room);
    }
    // The outpatient visit that led to the admission.
    QString visit() const {
        using namespace Qt::StringLiterals;
        return u"%1B"_s.arg(idNum.mid(1));
    }
};

struct DemoGenerator::Profile {
    bool drawn = false; // a patient after the fixed ones: what the others are given is drawn
    bool outpatient = false;
    bool walkIn = false; // an outpatient number of the T kind
    bool noMasterRecord = false;
    const char* name = nullptr; // as the admitting clerk wrote them, without a master record
    const char* address = nullptr;
    bool everyPart = false; // every kind of charge, credit and fee
    bool admitted = false;
    bool withVisit = false;
    bool manyPeriods = false;
    bool onlyMaintained = false;
    bool noMedicare = false;
    const char* plan = nullptr; // nullptr: drawn
    bool company = false;       // billed to a company
    bool service = false;       // classified SERVICE
    bool severalNotices = false;
};

} // namespace tavorin
