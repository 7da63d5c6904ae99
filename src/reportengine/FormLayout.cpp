/*
 * Turns a form definition into page items and outline entries, in points from the paper's top left
 * corner. layOut() opens the page and its outline entry, then place() walks the form's items in
 * order and converts each one. An embedded form gets a FormLayout of its own that writes to the
 * same page and Document with a larger offset, so fonts and outline are shared at every depth.
 * Field values are read from the parameters of the report each layout was built for.
 */
#include "reportengine/FormLayout.h"

#include "reportengine/Report.h"
#include "values/Values.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// A date mask also shows the date that leads a longer text ("2026-12-14 (14:54:15)"), so an
// admission text and a discharge text read alike whatever form the database gave the date.
QString formatField(const QVariant& value, const QString& mask) {
    const QString text = formatWithMask(value, mask);
    // Text that the mask changed is finished; only text it left as it was, and longer than a
    // ten-character date, goes on to have its start tried alone.
    if (mask != QLatin1String("mm/dd/yyyy") || text != textOfValue(value) || text.size() <= 10) {
        return text;
    }
    // If the mask leaves the first ten characters unchanged too, they are no date and the whole
    // text stays; otherwise only they are replaced and the rest follows as it was.
    const QString date = formatWithMask(text.left(10), mask);
    return date == text.left(10) ? text : date + text.mid(10);
}

// The ends keep the template's order, so a rule may run upwards; place() therefore takes the
// smaller y as its top.
PageItem ruleItem(const FormItemDefinition& item, QPointF offset) {
    PageItem out;
    out.kind = PageItem::Kind::Rule;
    out.rule = QLineF(QPointF(item.x, item.y) + offset, QPointF(item.x2, item.y2) + offset);
    out.lineWidth = item.lineWidth;
    return out;
}

PageItem boxItem(const FormItemDefinition& item, QPointF offset) {
    PageItem out;
    out.kind = PageItem::Kind::Box;
    out.rect = QRectF(QPointF(item.x, item.y) + offset, QSizeF(item.width, item.height));
    out.lineWidth = item.lineWidth;
    out.fill = item.fill;
    return out;
}

} // namespace

// Report and document are held by reference, and m_form points into the report's definition, so
// both must outlive the layout.
FormLayout::FormLayout(Report& report, Document& document)
    : m_report(report), m_document(document), m_form(report.definition().form) {}

void FormLayout::layOut() {
    const ReportDefinition& definition = m_report.definition();
    // The page has to be there before place() runs, which takes the outline's page number from the
    // count of pages.
    m_document.pages.push_back(Page{});
    m_document.outline.push_back(OutlineEntry{!m_report.reportTitle().isEmpty()
                                                  ? m_report.reportTitle()
                                              : !definition.title.isEmpty() ? definition.title
                                                                            : definition.name,
                                              0, 0.0, 0});
    place(m_document.pages.last(), QPointF(0, 0));
    m_report.placeMarginTexts(m_document.pages.last(), m_form.marginTexts, m_form.fontFamily,
                              m_document, 0, 1);
}

void FormLayout::place(Page& page, QPointF offset) {
    // A section has no place of its own: it begins where the next thing drawn is.
    QVector<qsizetype> placeless;
    // Nothing in this loop may add a page: page refers into the document's vector, which could
    // move its elements when it grows.
    for (const FormItemDefinition& item : m_form.items) {
        if (item.kind == FormItemDefinition::Kind::Section) {
            // Kept as an index, since the outline grows while sections wait. A section with
            // nothing after it keeps the form's own top, offset.y().
            placeless.push_back(m_document.outline.size());
            m_document.outline.push_back(OutlineEntry{
                item.text, static_cast<int>(m_document.pages.size() - 1), offset.y(), 1});
            continue;
        }
        const double top =
            offset.y() +
            (item.kind == FormItemDefinition::Kind::Rule ? std::min(item.y, item.y2) : item.y);
        // Sections in a row share one place: with an offset of 50, two of them before a rule from
        // y 120 to y 100 both get 150.
        for (const qsizetype entry : placeless) {
            m_document.outline[entry].y = top;
        }
        placeless.clear();
        switch (item.kind) {
        case FormItemDefinition::Kind::Section:
            break;
        case FormItemDefinition::Kind::Embed:
            embed(item, page, offset);
            break;
        case FormItemDefinition::Kind::Rule:
            page.items.push_back(ruleItem(item, offset));
            break;
        case FormItemDefinition::Kind::Box:
            page.items.push_back(boxItem(item, offset));
            break;
        case FormItemDefinition::Kind::Text:
        case FormItemDefinition::Kind::Field: {
            const QString text =
                item.kind == FormItemDefinition::Kind::Text ? item.text : fieldText(item);
            if (!text.isEmpty()) {
                page.items.push_back(textItem(item, text, offset));
            }
            break;
        }
        }
    }
}

void FormLayout::embed(const FormItemDefinition& item, Page& page, QPointF offset) {
    Report& sub = m_report.openSubreport(item.subreport);
    if (sub.definition().bodyKind != ReportDefinition::BodyKind::Form) {
        m_report.fail(item.line,
                      u"only a form subreport can be embedded: \"%1\""_s.arg(item.subreport));
    }
    // The slip is named in the outline as the clerk knows it, by its title.
    m_document.outline.push_back(
        OutlineEntry{sub.reportTitle().isEmpty() ? sub.name() : sub.reportTitle(),
                     static_cast<int>(m_document.pages.size() - 1), offset.y() + item.y, 1});
    // Offsets add up through nested forms: a form at (20, 30) inside one placed at (50, 100) has
    // its own origin at (70, 130).
    FormLayout(sub, m_document).place(page, offset + QPointF(item.x, item.y));
}

PageItem FormLayout::textItem(const FormItemDefinition& item, const QString& text, QPointF offset) {
    PageItem out;
    out.kind = PageItem::Kind::Text;
    out.text = text;
    out.font = m_document.fontIndex(
        FontSpec{item.fontFamily.isEmpty() ? m_form.fontFamily : item.fontFamily,
                 item.fontSize > 0 ? item.fontSize : m_form.fontSize, item.bold, item.italic});
    const double size = m_document.fonts[out.font].size;
    // A frame without a size grows to the right, one line high.
    const double width =
        item.width > 0 ? item.width : m_document.pageSize.width() - item.x - offset.x();
    // At 9 points a line is 12.6 high, so a frame wraps only when it is higher than 18.9.
    const double line = size * 1.4;
    const double height = item.height > 0 ? item.height : line;
    out.rect = QRectF(QPointF(item.x, item.y) + offset, QSizeF(width, height));
    // Only a frame higher than one line wraps; a one-line frame keeps its text on its line,
    // so a long value never writes over the line below.
    int align = Qt::AlignVCenter | (height > line * 1.5 ? Qt::TextWordWrap : 0);
    if (item.align == QLatin1String("right")) {
        align |= Qt::AlignRight;
    } else if (item.align == QLatin1String("center")) {
        align |= Qt::AlignHCenter;
    } else {
        align |= Qt::AlignLeft;
    }
    out.align = align;
    return out;
}

// A single parameter without a value gives an empty text, for which place() adds no item; a sum
// counts such a parameter as 0.
QString FormLayout::fieldText(const FormItemDefinition& item) const {
    const ReportDefinition& definition = m_report.definition();
    QString text;
    if (!item.sum.isEmpty()) {
        double total = 0.0;
        // Taken by copy because the leading minus is cut off before the lookup: "A" and "-B"
        // holding 120 and 20 give 100.
        for (QString name : item.sum) {
            const bool subtract = name.startsWith(QLatin1Char('-'));
            if (subtract) {
                name.remove(0, 1);
            }
            const QVariant value = m_report.parameterValue(definition.parameterIndex(name));
            const double amount = value.isValid() ? ToAmount(value) : 0.0;
            total += subtract ? -amount : amount;
        }
        text = item.format.isEmpty() ? textOfValue(total) : formatWithMask(total, item.format);
    } else {
        const QVariant value = m_report.parameterValue(definition.parameterIndex(item.parameter));
        if (!value.isValid()) {
            return {};
        }
        text = item.format.isEmpty() ? textOfValue(value) : formatField(value, item.format);
    }
    // Leaves out the prefix and suffix too, so no label or unit stands on the page without its
    // value.
    if (text.isEmpty()) {
        return text;
    }
    return item.prefix + text + item.suffix;
}

} // namespace tavorin
