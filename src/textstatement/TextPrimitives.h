#pragma once

#include "values/ComponentError.h"

#include <QString>

// Fixed-width text primitives of the statement layout. Widths count characters (QChar),
// never bytes: a name with Ñ is as wide as its letters. A width of 0 or below gives an
// empty text (cutting) or the text unchanged (padding); only an amount the figures
// cannot show raises an error.
namespace tavorin {

QString LeftJustify(const QString& text, int width);
QString RightJustify(const QString& text, int width);
QString CutToWidth(const QString& text, int width);
QString FillRight(const QString& text, const QString& fill, int width);
QString FillLeft(const QString& text, const QString& fill, int width);
QString RepeatText(const QString& text, int count);
QString CenterText(const QString& text, const QString& fill, int width, bool fillRight);
// Throws amountNotPrintable for a numeric text written with an exponent.
QString NormalizeAmountText(const QString& text);
// trimBlanks(NormalizeAmountText(text)), the same text for every input, with a short way
// for the plain decimals a work table holds ("-1234.5").
QString trimmedAmountText(const QString& text);
// The error of an amount that the statement's figures cannot show exactly.
ComponentError amountNotPrintable(const QString& amount);
QString BlankIfZero(const QString& text);
QString FormatParenNegative(const QString& text);
QString DoctorPart(const QString& text);
QString blankText(int count);

// Half of a value rounded to the nearest integer, halves to the even neighbour, as the
// headers centre their texts.
int halfToEven(int value);

} // namespace tavorin
