#pragma once

#include <QString>

// The statement line store: every finished line of the text statement goes to the billing
// database's per-user line table, in printing order. The report templates then print one
// user's lines ordered by line number.
namespace tavorin {

// The highest line number the store's 16-bit line number can hold.
constexpr int MaxSoaLineNumber = 32767;

// Numbers the line (LineCounter + 1 after counting it) and stores it for context().UserId.
// A line beyond the highest line number raises overflow (6) before anything is stored.
void WriteSoaLine(const QString& text);
// Stores one line with every apostrophe made a grave accent: the line table has never held
// an apostrophe, and the printed statements show the accent ("PATIENT`S").
void AddSoaLine(const QString& text, qint16 lineNumber, const QString& userId);
// Counter to 0, then deletes every stored line of context().UserId.
void ResetSoaLines();
void DeleteSoaLines(const QString& userId);

// Lines written since the last ResetSoaLines, for the whole life of the component.
qint16 LineCounter();

} // namespace tavorin
