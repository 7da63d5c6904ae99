#pragma once

#include "prjTavorin.h"

#include <QDateTime>
#include <QVariant>

// The C variant of the public interface and Qt's QVariant, both ways. Empty is an invalid
// QVariant, null a QVariant holding nullptr; 16-bit integers stay 16-bit so a member
// typed as one round-trips exactly.
namespace tavorin {

// Throws DispatchException (type mismatch) for an unknown variant type.
QVariant toQVariant(const TavorinVariant& variant);
// Fills out; a text is copied into memory that TavorinVariantClear frees.
void toTavorinVariant(const QVariant& value, TavorinVariant* out);
void clearTavorinVariant(TavorinVariant* variant);

QVariant nullVariant();
bool isNullVariant(const QVariant& value);

// The automation date: days since 1899-12-30, the fraction the time of day (taken as
// its absolute value before the epoch), local time.
double toAutomationDate(const QDateTime& value);
QDateTime fromAutomationDate(double value);

} // namespace tavorin
