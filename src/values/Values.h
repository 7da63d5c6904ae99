#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// The shared value functions: every key, amount and count of both statements passes
// through these, so their rules (trimming, the numeric test, rounding) are the bill's rules.
namespace tavorin {

// The text form of a date and time that the component stores, binds and shows: year first,
// to the second, without a zone.
inline constexpr QStringView DateTimeMask = u"yyyy-MM-dd HH:mm:ss";

// The text without leading and trailing blanks: the space character only, so tabs and
// other white space stay part of the text, as the billing front-end trims.
QString trimBlanks(const QString& text);

// The text with every control character (tab, line break, ...) and line or paragraph
// separator written as a blank: a text laid into a fixed-width line must take one column
// per character and stay on its line.
QString blankControlCharacters(const QString& text);

// Trims the blanks, then upper-cases.
QString NormalizeKey(const QString& text);
QString NormalizeKey(const QVariant& value);

// The numeric test shared by ToAmount, ToSmallInt and IsOutpatientNumber: optional blanks,
// a sign, a currency symbol, digits with thousands separators, one decimal point and an
// exponent. The empty text is not numeric. Returns the number when the text passes.
std::optional<double> parseNumber(const QString& text);
bool isNumeric(const QString& text);

// The text of a value, as a column or a work-table cell holds it: null gives an empty
// text, a number its general form (NumberText without the sign blank), a date, time or
// date-time its ISO text, a Boolean "True"/"False", a text itself.
QString textOfValue(const QVariant& value);

// A Boolean column as the billing databases hold it: a Boolean, a number (true when not
// zero) or a text ("True"/"False" in any case, or a number written out), blanks around it
// allowed. Null and anything else read as false.
bool flagValue(const QVariant& value);

// Number when the value's trimmed text is numeric, 0 otherwise. Null raises error 94.
double ToAmount(const QVariant& value);

// A value that must be a number, as a column assigned straight to a number field: null
// raises error 94 and a text that is no number error 13, both naming `what`. A Boolean
// counts as -1 or 0.
double requiredNumber(const QVariant& value, const QString& what);

// The numeric test, then rounding halves to even into -32,768..32,767 (error 6 outside).
// Not numeric gives 0. Null raises error 94.
qint16 ToSmallInt(const QVariant& value);

// "123B" (digit first, B last) or "T456" (T then a numeric rest). Case-sensitive, untrimmed.
bool IsOutpatientNumber(const QString& text);

// General number form: at most 15 significant digits, no grouping, no exponent for
// ordinary amounts, no zero before the point of a fraction, no trailing zeros, and a blank
// in place of the sign of zero and positive numbers. A text value comes back unchanged.
QString NumberText(const QVariant& value);

// The same digits without the sign blank: the "plain number text" of group sums.
QString plainNumberText(double value);

// Rounds to two decimals through the same decimal form the masks use (halves away
// from zero), and reads the result back.
double roundAmount(double value);

// Applies one of the layout's format masks. Number masks take a number or a text that
// reads as one (an empty text gives an empty result, any other text comes back
// unchanged); date masks take a date/time value or an ISO or mm/dd/yyyy text.
QString formatWithMask(const QVariant& value, const QString& mask);

// The lower-case hex SHA-256 of the text's UTF-8 bytes: the digest an archived statement is
// checked against.
QString contentDigestOf(const QString& text);

} // namespace tavorin
