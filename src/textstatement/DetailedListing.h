#pragma once

#include "textstatement/StatementWorkspace.h"

#include <QString>
#include <QStringList>

namespace tavorin {

class LineStore;
class Progress;
struct StatementRequest;

// One line of a hospital banner: the text centred by its measured length in centreWidth,
// then blanks up to slot, the word and its value, made lineWidth wide. A hospital text too
// long for the banner gets no gap at all rather than a garbled line.
QString bannerLine(const QString& text, int measuredLength, int centreWidth, int slot,
                   const QString& word, const QString& value, int lineWidth);

// The three banner lines of every listing page header (120 wide).
QStringList HospitalBanner(const StatementRequest& request, qint16 pageNo);

// The listing line of one grid6 row.
QString detailLineText(const WorkTable& grid6, int row);

void WriteFirstPageHeader(StatementWorkspace& ws, const StatementRequest& request,
                          LineStore& lines);
void WriteContinuationHeader(StatementWorkspace& ws, const StatementRequest& request,
                             LineStore& lines);
void WritePageEnd(StatementWorkspace& ws, const StatementRequest& request, LineStore& lines);
void WriteDetailLine(const StatementWorkspace& ws, LineStore& lines, int row);
void WriteDetailedListing(StatementWorkspace& ws, const StatementRequest& request, LineStore& lines,
                          Progress& progress);

} // namespace tavorin
