#pragma once

#include "data/Statement.h"

#include <QByteArrayView>

namespace tavorin {

// One value of a call as a backend binds it: a UTF-8 text, or a whole number.
struct CallValue {
    QByteArrayView text; // valid until the next values() of the source
    qint64 number = 0;
    bool isText = true;
};

// The calls of a long transaction, made one at a time as their turn comes: thousands of calls
// of one procedure (the statement's lines) whose values a backend that binds them itself
// takes as they are, without a Statement or a value list for each.
class CallSource {
public:
    // The most values one call gives to values().
    static constexpr int kMostValues = 8;

    virtual ~CallSource() = default;
    // The procedure of call i, without its values: one object for every call of the same
    // procedure, valid until the next call of procedureAt.
    virtual const Statement& procedureAt(qsizetype i) = 0;
    // Writes the values of call i, bound in order, and gives their count; -1 when the call
    // is to be made from statementAt (its values are of another kind).
    virtual int values(qsizetype i, CallValue* values) = 0;
    // Call i whole, for a backend that binds through its driver.
    virtual Statement statementAt(qsizetype i) = 0;
};

} // namespace tavorin
