#include "consolidated/ConsolidatedAggregation.h"

#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statement.h"
#include "patient/PatientLookups.h"
#include "values/ComponentError.h"
#include "values/Values.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

using T = ConsolidatedTotal;

// What a further test of a routing line looks at.
enum class Key { Location, Item, HemoRequest, DrCr, Lgrp, RawLgrpEmpty };

struct FurtherTest {
    Key key;
    std::vector<const char*> values; // unused by the two flag tests
    T total;
};

struct RoutingLine {
    std::vector<const char*> revenueCodes; // empty: any code no earlier line takes
    std::vector<FurtherTest> tests;        // tried in order, the first that holds wins
    std::optional<T> otherwise;            // none: the row is not counted
};

// The routing of every transaction to its total. Lines are tried in order and the first
// whose codes hold the revenue code decides, so a code listed twice counts where it is
// listed first.
const std::vector<RoutingLine> routingTable = {
    /* 1 */ {{"X1", "RA"}, {}, T::X1},
    /* 2 */
    {{"X2", "PH", "PC"},
     {{Key::Location, {"114"}, T::MISC},
      {Key::Location, {"93", "109", "110"}, T::X8},
      {Key::Location, {"113"}, T::Y5},
      {Key::Location, {"103"}, T::X4}},
     T::X2},
    /* 3 */
    {{"X3", "CS", "CC", "NS"},
     {{Key::HemoRequest, {}, T::X7},
      {Key::Location, {"22"}, T::MISC},
      {Key::Location, {"100"}, T::X4},
      {Key::Location, {"30", "26", "43"}, T::X8},
      {Key::Location, {"41"}, T::X7},
      {Key::Location, {"31"}, T::Y5},
      {Key::Location, {"36"}, T::X4}},
     T::X3},
    /* 4 */ {{"X4", "OR", "OS", "RM"}, {}, T::X4},
    /* 5 */ {{"X5"}, {}, T::X5},
    /* 6 */ {{"X6"}, {}, T::X6},
    /* 7 */ {{"X7", "DI", "KS"}, {}, T::X7},
    /* 8 */ {{"X8", "XR", "US", "CT"}, {}, T::X8},
    /* 9 */ {{"X9", "NU"}, {}, T::X9},
    /* 10 */ {{"Y1", "LB"}, {}, T::Y1},
    /* 11 */ {{"Y2", "PT"}, {}, T::Y2},
    /* 12 */ {{"Y3", "NE"}, {}, T::Y3},
    /* 13 */ {{"Y4", "EL", "HS"}, {}, T::Y4},
    /* 14 */ {{"Y5", "PA"}, {}, T::Y5},
    /* 15 */ {{"Y6", "PN"}, {}, T::Y6},
    /* 16 */
    {{"SS"},
     {{Key::Item, {"SS1", "S5", "S1"}, T::Z1},
      {Key::Item, {"SS2", "S8", "S9"}, T::Z2},
      {Key::Item, {"SS3", "S7", "S3"}, T::Z3},
      {Key::Item, {"SS4", "S6", "S2"}, T::Z4}},
     std::nullopt},
    /* 17 */ {{"Z1"}, {}, T::Z1},
    /* 18 */ {{"Z2"}, {}, T::Z2},
    /* 19 */ {{"Z3"}, {}, T::Z3},
    /* 20 */ {{"Z4"}, {}, T::Z4},
    /* 21 */ {{"Z5", "PY"}, {}, T::Z5},
    /* 22 */ {{"CP"}, {{Key::RawLgrpEmpty, {}, T::CP}}, T::Z5},
    /* 23 */ {{"Z6", "CD"}, {}, T::Z6},
    /* 24 */ {{"Z7", "PP"}, {}, T::Z7},
    /* 25 */ {{"Z8", "QF"}, {}, T::Z8},
    /* 26 */ {{"MD"}, {}, T::MD},
    /* 27 */
    {{},
     {{Key::Item, {"SS1"}, T::Z1},
      {Key::Item, {"SS2"}, T::Z2},
      {Key::Item, {"SS3"}, T::Z3},
      {Key::Item, {"SS4"}, T::Z4},
      {Key::DrCr, {"P"}, T::MD},
      {Key::Lgrp, {"D"}, T::Z6}},
     T::MISC},
};

// The table made ready for the walk: each code points at the first line that lists it,
// and the test values are texts, so a row costs one hash lookup and a few comparisons.
struct CompiledTest {
    Key key;
    QStringList values;
    T total;
};

struct CompiledLine {
    std::vector<CompiledTest> tests;
    std::optional<T> otherwise;
    bool uses(Key key) const {
        return std::any_of(tests.begin(), tests.end(),
                           [key](const CompiledTest& test) { return test.key == key; });
    }
};

struct CompiledRouting {
    std::vector<CompiledLine> lines;
    QHash<QString, std::size_t> lineOfCode;
    std::size_t otherCodes = 0;

    CompiledRouting() {
        for (const RoutingLine& line : routingTable) {
            CompiledLine compiled{{}, line.otherwise};
            for (const FurtherTest& test : line.tests) {
                QStringList values;
                for (const char* value : test.values) {
                    values.append(QString::fromLatin1(value));
                }
                compiled.tests.push_back({test.key, values, test.total});
            }
            const std::size_t index = lines.size();
            lines.push_back(std::move(compiled));
            if (line.revenueCodes.empty()) {
                otherCodes = index;
            }
            for (const char* code : line.revenueCodes) {
                const QString text = QString::fromLatin1(code);
                if (!lineOfCode.contains(text)) { // the first line that lists a code wins
                    lineOfCode.insert(text, index);
                }
            }
        }
    }
};

const CompiledRouting& routing() {
    static const CompiledRouting compiled;
    return compiled;
}

const CompiledLine& lineFor(const QString& revenueCode) {
    const CompiledRouting& table = routing();
    return table.lines[table.lineOfCode.value(revenueCode, table.otherCodes)];
}

std::optional<double> numberOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Short:
        return value.toDouble();
    default:
        return parseNumber(textOfValue(value));
    }
}

// The flag matches the number 1 only: a Boolean true counts as -1, and a null or a text
// that is no number never matches.
bool isHemodialysisRequest(const QVariant& flag) {
    if (flag.isNull() || flag.typeId() == QMetaType::Bool) {
        return false;
    }
    const std::optional<double> number = numberOf(flag);
    return number && *number == 1.0;
}

// What a line's further tests look at, for one transaction: the codes as keys, the two
// flags already decided. A key no test of the line reads may be left empty.
struct RoutingKeys {
    const QString* itemId;
    const QString* locationId;
    const QString* drCr;
    const QString* lgrp;
    bool hemodialysisRequest;
    bool rawLgrpEmpty;
};

// A raw Lgrp that is there but reads as no text (a null is not empty).
bool isEmptyGroup(const QVariant& rawLgrp) {
    return !rawLgrp.isNull() && textOfValue(rawLgrp).isEmpty();
}

bool holds(const CompiledTest& test, const RoutingKeys& row) {
    switch (test.key) {
    case Key::Location:
        return test.values.contains(*row.locationId);
    case Key::Item:
        return test.values.contains(*row.itemId);
    case Key::DrCr:
        return test.values.contains(*row.drCr);
    case Key::Lgrp:
        return test.values.contains(*row.lgrp);
    case Key::HemoRequest:
        return row.hemodialysisRequest;
    case Key::RawLgrpEmpty:
        return row.rawLgrpEmpty;
    }
    return false;
}

QString key(const QVariant& value) {
    return NormalizeKey(textOfValue(value));
}

template <typename Column> ConsolidatedTransaction readTransaction(Column&& column) {
    ConsolidatedTransaction row;
    row.revenueId = key(column(u"RevenueID"_s));
    row.itemId = key(column(u"ItemID"_s));
    row.locationId = key(column(u"LocationID"_s));
    row.hemorequest = column(u"hemorequest"_s);
    row.drCr = key(column(u"DrCr"_s));
    row.rawLgrp = column(u"Lgrp"_s);
    row.lgrp = key(row.rawLgrp);
    return row;
}

std::optional<T> routeOnLine(const CompiledLine& line, const RoutingKeys& row) {
    for (const CompiledTest& test : line.tests) {
        if (holds(test, row)) {
            return test.total;
        }
    }
    return line.otherwise;
}

// One column of the search as the walk reads it: its position is looked up by name when a
// row first reads it (every row has the same columns, and a column no line reads is never
// asked for), and what each of its values becomes is worked out once, however many rows
// repeat the value.
template <typename Made> class WalkColumn {
public:
    explicit WalkColumn(QString name) : m_name(std::move(name)) {}

    template <typename Make> const Made& at(const Recordset& rs, qsizetype row, Make make) {
        const ColumnRows& rows = rs.columnRows();
        if (m_position < 0) {
            m_position = rs.fieldIndex(m_name);
            m_made.assign(rows.values[std::size_t(m_position)].size(), std::nullopt);
        }
        const quint32 index = rows.cells[std::size_t(row * rows.columns.size() + m_position)];
        std::optional<Made>& made = m_made[index];
        if (!made) {
            made = make(rows.values[std::size_t(m_position)][index]);
        }
        return *made;
    }

private:
    QString m_name;
    int m_position = -1;
    std::vector<std::optional<Made>> m_made;
};

struct GroupValue {
    QString key;
    bool rawEmpty;
};

} // namespace

ConsolidatedTransaction ConsolidatedTransaction::read(const ColumnReader& column) {
    return readTransaction(column);
}

std::optional<ConsolidatedTotal> routeConsolidatedTransaction(const ConsolidatedTransaction& row) {
    return routeOnLine(lineFor(row.revenueId),
                       {&row.itemId, &row.locationId, &row.drCr, &row.lgrp,
                        isHemodialysisRequest(row.hemorequest), isEmptyGroup(row.rawLgrp)});
}

void SearchConsolidatedTransactions(const QString& admissionNumber,
                                    const QString& executivePackageId) {
    const QString opdNumber = FindMatchingOpdNumber(admissionNumber);
    const QString admission = NormalizeKey(admissionNumber);
    const bool matched = !opdNumber.isEmpty();
    QString procedure;
    // An empty text, never a null: a server binds a null string as NULL.
    QVariantList params{admission, matched ? opdNumber : u""_s};
    if (executivePackageId.isEmpty()) {
        procedure = matched ? u"sp_billing_search_for_patient_transactions_Corvane_"
                              u"Consolidated"_s
                            : u"sp_billing_search_for_patient_transactions_Corvane"_s;
    } else {
        procedure = matched ? u"sp_Billing_Search_ExecutivePatient_Transactions_Consolidated"_s
                            : u"sp_Billing_Search_ExecutivePatient_Transactions"_s;
        params.append(executivePackageId);
    }
    context().sharedRecordset().open(Statement::procedure(u"Billing"_s, procedure, params),
                                     context().sharedConnection());
}

double countedAmount(const QVariant& amount) {
    if (amount.isNull()) {
        throw ComponentError::invalidUseOfNull(u"Amount"_s);
    }
    if (amount.typeId() == QMetaType::Bool) {
        return amount.toBool() ? -1.0 : 0.0;
    }
    const std::optional<double> number = numberOf(amount);
    if (!number) {
        throw ComponentError::typeMismatch(
            u"Amount is not a number (\"%1\")"_s.arg(textOfValue(amount)));
    }
    return *number;
}

void aggregateConsolidatedTransactions(Recordset& rs, ConsolidatedTotals& totals) {
    // The walk counts rows in 16 bits: a longer ledger is refused before any total is
    // summed, so no statement shows part of it.
    const int rows = rs.recordCount();
    if (rows > 32767) {
        throw ComponentError::overflow(
            u"the admission has %1 transactions; the consolidated statement sums "
            u"at most 32,767"_s.arg(rows));
    }
    // The walk reads the revenue code first and then only the columns its line tests, each
    // value's key, flag or amount made once.
    WalkColumn<const CompiledLine*> revenue(u"RevenueID"_s);
    WalkColumn<QString> item(u"ItemID"_s);
    WalkColumn<QString> location(u"LocationID"_s);
    WalkColumn<bool> hemorequest(u"hemorequest"_s);
    WalkColumn<QString> drCr(u"DrCr"_s);
    WalkColumn<GroupValue> group(u"Lgrp"_s);
    WalkColumn<double> amount(u"Amount"_s);
    const auto keyOf = [](const QVariant& value) { return key(value); };
    static const QString none;
    for (int i = 1; i <= rows && !rs.eof(); ++i) {
        const qsizetype row = rs.position();
        const CompiledLine& line =
            *revenue.at(rs, row, [](const QVariant& value) { return &lineFor(key(value)); });
        RoutingKeys keys{&none, &none, &none, &none, false, false};
        if (line.uses(Key::Item)) {
            keys.itemId = &item.at(rs, row, keyOf);
        }
        if (line.uses(Key::Location)) {
            keys.locationId = &location.at(rs, row, keyOf);
        }
        if (line.uses(Key::HemoRequest)) {
            keys.hemodialysisRequest = hemorequest.at(rs, row, isHemodialysisRequest);
        }
        if (line.uses(Key::DrCr)) {
            keys.drCr = &drCr.at(rs, row, keyOf);
        }
        if (line.uses(Key::Lgrp) || line.uses(Key::RawLgrpEmpty)) {
            const GroupValue& value = group.at(rs, row, [](const QVariant& raw) {
                return GroupValue{key(raw), isEmptyGroup(raw)};
            });
            keys.lgrp = &value.key;
            keys.rawLgrpEmpty = value.rawEmpty;
        }
        if (const std::optional<ConsolidatedTotal> total = routeOnLine(line, keys)) {
            totals.add(*total, amount.at(rs, row, countedAmount));
        }
        rs.moveNext();
    }
}

void applyHospitalizationPlanAdjustment(const QString& admissionNumber,
                                        ConsolidatedTotals& totals) {
    if (!CheckHospitalizationPlan(admissionNumber)) {
        totals[ConsolidatedTotal::MD] = 0.0;
    }
}

void applyExecutivePackageAdjustment(const QString& executivePackageId,
                                     ConsolidatedTotals& totals) {
    Recordset rs;
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(Statement::executivePackageSum(executivePackageId), context().sharedConnection(),
            CursorType::Dynamic, LockType::ReadOnly);
    if (!rs.eof()) {
        // A sum over no rows comes back as a null: nothing to add.
        const QVariant amount = rs.field(u"Amount"_s);
        if (!amount.isNull()) {
            totals.add(ConsolidatedTotal::MISC, countedAmount(amount));
        }
    }
    rs.close();
}

} // namespace tavorin
