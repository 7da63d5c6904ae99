#pragma once

// What the component sends and reads for each of its calls to the billing database: the
// procedure's database, name, parameters in the component's order and types, and the
// result columns it reads (none for an action). Written from the component's side of the
// contract, not from the database's own description.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>
#include <string>
#include <vector>

namespace tavorin::testing {

// The admission the calls ask about, and the values they pass beside it.
struct CallSample {
    QString admission;
    QString hospitalNumber;
    QString outpatientVisit; // the outpatient visit that led to the admission
    QString department;
    // The line store's user and the admissions the room charging takes.
    QString lineUser = QStringLiteral("U1");
    QString dischargedAdmission = QStringLiteral("A000002");
};

struct ComponentCall {
    const char* what;
    const char* database; // empty: the default database
    const char* name;
    QVariantList params;
    QStringList columns;
    bool sampleHasRows; // the demo hospital's sample admission has data for this call

    bool isAction() const { return columns.isEmpty(); }
};

std::vector<ComponentCall> componentCalls(const CallSample& sample);

// A test name for a call: the procedure's name (its last 60 characters), with the kind
// when the first parameter chooses one.
std::string callCaseName(const ComponentCall& call);

inline void PrintTo(const ComponentCall& call, std::ostream* os) {
    *os << call.name;
}

} // namespace tavorin::testing
