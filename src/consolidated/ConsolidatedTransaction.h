#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace tavorin {

// Reads one column of the current row by name.
using ColumnReader = std::function<QVariant(const QString& column)>;

// The routing keys of one transaction row: the codes trimmed and upper-cased, the
// hemodialysis flag and the raw Lgrp kept as the database gave them.
struct ConsolidatedTransaction {
    QString revenueId;
    QString itemId;
    QString locationId;
    QVariant hemorequest;
    QString drCr;
    QString lgrp;
    QVariant rawLgrp;

    static ConsolidatedTransaction read(const ColumnReader& column);
};

} // namespace tavorin
