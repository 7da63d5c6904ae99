/*
 * Builds the whole reference as one Markdown text, in the order in which the classes, their
 * members and the errors are supplied. typeLibraryListing() writes the headings and table heads,
 * takes each class's members from Dispatcher::members() and lets memberRow() format them.
 * memberRow() in turn names types through automationTypeName(). Everything is returned as text;
 * nothing is written or kept.
 */
#include "automation/TypeLibraryListing.h"

#include "automation/Dispatcher.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace tavorin {

// An empty name stands for no type at all, which memberRow() shows as "none" for a method's
// result. Date and date-time share one name because automation has a single date type. A type
// outside the list appears under its Qt name.
QString automationTypeName(QMetaType type) {
    switch (type.id()) {
    case QMetaType::UnknownType:
    case QMetaType::Void:
        return {};
    case QMetaType::QString:
        return u"String (VT_BSTR)"_s;
    case QMetaType::Bool:
        return u"Boolean (VT_BOOL)"_s;
    case QMetaType::Short:
        return u"Integer (VT_I2)"_s;
    case QMetaType::Int:
        return u"Long (VT_I4)"_s;
    case QMetaType::Double:
        return u"Double (VT_R8)"_s;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return u"Date (VT_DATE)"_s;
    case QMetaType::QVariant:
        return u"Variant"_s;
    default:
        return QString::fromLatin1(type.name());
    }
}

namespace {

// Each row fills the four columns of the table head in typeLibraryListing(), so a change to one
// needs the other. A property leaves the arguments column empty. A method Find that takes an Int
// named id and returns a Bool lists Boolean (VT_BOOL) as its type and id Long (VT_I4) as its
// argument.
QString memberRow(const Dispatcher::Member& m) {
    if (m.isProperty) {
        return u"| `%1` | property (%2) | %3 | |\n"_s.arg(
            m.name, m.writable ? u"get, put"_s : u"get"_s, automationTypeName(m.type));
    }
    QStringList arguments;
    for (qsizetype i = 0; i < m.parameters.size(); ++i) {
        // value() yields an empty name when there are fewer names than parameters, so the type is
        // still listed.
        arguments << u"`%1` %2"_s.arg(m.parameterNames.value(i),
                                      automationTypeName(m.parameters[i]));
    }
    const QString result = automationTypeName(m.type);
    return u"| `%1` | method | %2 | %3 |\n"_s.arg(m.name, result.isEmpty() ? u"none"_s : result,
                                                  arguments.join(u", "_s));
}

} // namespace

QString typeLibraryListing(const TypeLibraryInfo& library, const QVector<ClassDescription>& classes,
                           const QVector<ErrorNumber>& errors) {
    QString text;
    text += u"# %1 %2: the component's reference\n\n"_s.arg(library.name, library.version);
    text +=
        u"Printed by `tavorin describe` from the component module itself (docs/COMPONENT.md is "
        u"that output). Type library `%1` %2.\n\n"
        u"A front-end creates a class by its ProgID (`TavorinCreateObject`) and calls a member "
        u"by name (`TavorinInvoke`, prjTavorin.h) with the arguments in the order shown: a "
        u"method with `TAVORIN_INVOKE_METHOD`, a property with `TAVORIN_INVOKE_PROPERTYGET` or "
        u"`TAVORIN_INVOKE_PROPERTYPUT` (the new value as the one argument). Names match without "
        u"regard to case; an argument of another type is converted by the classic rules.\n"_s.arg(
            library.name, library.id);
    for (const ClassDescription& c : classes) {
        // The leading line break makes the blank line that ends the table before it; without it
        // Markdown could read on in that table.
        text += u"\n## %1\n\n"_s.arg(c.className);
        text += u"ProgID `%1`, class id `%2`, interface `%3` `%4`.\n\n"_s.arg(
            c.progId, c.classId, c.interfaceName, c.interfaceId);
        text += u"| member | kind | type | arguments |\n|---|---|---|---|\n"_s;
        // A class without a meta object keeps its heading, identifiers and an empty table.
        if (c.metaObject != nullptr) {
            for (const Dispatcher::Member& m : Dispatcher::members(*c.metaObject)) {
                text += memberRow(m);
            }
        }
    }
    text += u"\n## Error numbers\n\n"
            u"After a failed call, `TavorinErrorNumber` and "
            u"`TavorinErrorDescription` give one of these with its text. A "
            u"database or report error keeps its driver's or engine's text.\n\n"
            u"| number | meaning |\n|---|---|\n"_s;
    for (const ErrorNumber& e : errors) {
        // The meaning goes in last, so a percent sign and digit inside it are not taken for a
        // placeholder.
        text += u"| %1 | %2 |\n"_s.arg(e.number).arg(e.meaning);
    }
    return text;
}

} // namespace tavorin
