#pragma once

#include "reportengine/Document.h"
#include "reportengine/ReportDefinition.h"

namespace tavorin {

class Report;

// Lays a form body out on one page: its texts, fields, rules and boxes where the template
// puts them, with the form subreports it embeds drawn in place.
class FormLayout {
public:
    FormLayout(Report& report, Document& document);
    // A page of its own, named in the outline by the report's title.
    void layOut();
    // The form's items on the page, moved by the offset.
    void place(Page& page, QPointF offset);

private:
    void embed(const FormItemDefinition& item, Page& page, QPointF offset);
    PageItem textItem(const FormItemDefinition& item, const QString& text, QPointF offset);
    QString fieldText(const FormItemDefinition& item) const;

    Report& m_report;
    Document& m_document;
    const FormBodyDefinition& m_form;
};

} // namespace tavorin
