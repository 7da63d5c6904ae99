#pragma once

#include <QString>

namespace tavorin {

// How the name search compares names: a clerk types "IBANEZ" or "ibañez" for "IBAÑEZ", so
// the accented Latin letters of the names a Philippine hospital keeps (Ñ, É, Ü, ...) count
// as their plain letter and the letters A to Z as capitals. The caller folds the text it
// passes and the admission search folds the name and the text again with the same table,
// in SQL (nameFoldSql), so both sides agree on every backend.
QString foldName(const QString& text);

// The SQL that folds the expression as foldName does: on PostgreSQL translate() with the
// table (no extension such as unaccent needed), then upper(); on SQLite the function
// tavorin_fold, foldName itself, which the embedded data layer registers on its connection.
QString nameFoldSql(const QString& expression, bool postgres);

} // namespace tavorin
