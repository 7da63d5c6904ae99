#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>

// A report laid out into pages: what every output (PDF, printer, viewer) paints. All
// coordinates are points from the paper's top left corner.
namespace tavorin {

struct FontSpec {
    QString family;
    double size = 9.0; // points
    bool bold = false;
    bool italic = false;
};

struct PageItem {
    enum class Kind { Line, Text, Rule, Box };
    Kind kind = Kind::Text;
    QPointF baseline; // Line: where its first character starts
    QRectF rect;      // Text: the frame it is aligned in; Box: the box
    QLineF rule;      // Rule
    QString text;
    int font = 0;           // index into Document::fonts
    int align = 0;          // Qt::Alignment flags of a Text
    double lineWidth = 0.5; // Rule, Box
    bool fill = false;      // Box
};

struct Page {
    QVector<PageItem> items;
};

struct OutlineEntry {
    QString title;
    int page = 0;   // from 0
    double y = 0.0; // points from the page's top: where on the page the entry begins
    int level = 0;
};

struct Document {
    QString title;
    QString subject;
    QSizeF pageSize{612.0, 792.0}; // as laid out (landscape already turned)
    bool landscape = false;
    QVector<FontSpec> fonts;
    QVector<Page> pages;
    QVector<OutlineEntry> outline;
    bool hasLines = false;
    QStringList lines;     // a lines body's rows, exactly as read
    int linesPerPage = 72; // the stored pages of those rows, as a text printer breaks them

    // The index of the font in fonts, added when it is not there yet.
    int fontIndex(const FontSpec& spec) {
        for (int i = 0; i < fonts.size(); ++i) {
            const FontSpec& f = fonts[i];
            if (f.family == spec.family && f.size == spec.size && f.bold == spec.bold &&
                f.italic == spec.italic) {
                return i;
            }
        }
        fonts.push_back(spec);
        return static_cast<int>(fonts.size() - 1);
    }
};

} // namespace tavorin
