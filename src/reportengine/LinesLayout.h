#pragma once

#include "reportengine/Document.h"
#include "reportengine/ReportDefinition.h"
#include "reportengine/ReportTable.h"

namespace tavorin {

class Report;

// Lays a lines body out into pages: the rows of its table, read with the report's
// parameter values and put in order, each printed as one line of a monospaced font sized
// so that every line fits across and every page's lines fit down.
class LinesLayout {
public:
    LinesLayout(Report& report, Document& document);
    // Reads the lines into the document; its pages are placed by place(), which measures
    // the body's font when the template leaves its size to be fitted.
    void readLines();
    void place();

private:
    QVariantList tableArguments() const;
    ReportTable::Rows readRows();
    void checkStoredLines(const ReportTable::Rows& rows) const;
    // The rows in the order the body prints them; empty when that is the order read.
    QVector<qsizetype> printingOrder(const ReportTable::Rows& rows) const;
    double fontSizeFor(qsizetype first, qsizetype last) const;
    // The first line of each page and, last, the count of lines.
    QVector<int> pageStarts() const;
    QVector<int> partStarts(const QVector<int>& starts) const;
    void fontOfPage(int page, int font);
    void placeLines(Page& out, int first, int last, int font) const;
    void placeMarginTexts(Page& out, int page, int pages);

    Report& m_report;
    Document& m_document;
    const ReportDefinition& m_definition;
    const LinesBodyDefinition& m_body;
    const PageDefinition& m_page;
    int m_tableIndex;
    const TableDefinition& m_table;
    double m_across;
    double m_pitch;
    QVector<int> m_pageFonts;
};

} // namespace tavorin
