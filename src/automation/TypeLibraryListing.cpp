/*
 * Builds the Markdown reference of a type library as one string. typeLibraryListing() writes the
 * title and introduction, then a section with a member table per class, then the error table. The
 * member rows come from the class's meta-object through Dispatcher::members(), so they follow what
 * Dispatcher reports and not a separate list. memberRow() formats a row and automationTypeName()
 * names the types in it.
 */
#include "automation/TypeLibraryListing.h"

#include "automation/Dispatcher.h"

#include <QStringList>

namespace tavorin {

QString automationTypeName(QMetaType type) {
    switch (type.id()) {
    // No type gives an empty name, which memberRow() shows as "none" for a method without a
    // result.
    case QMetaType::UnknownType:
    case QMetaType::Void:
        return {};
    case QMetaType::QString:
        return QStringLiteral("String (VT_BSTR)");
    case QMetaType::Bool:
        return QStringLiteral("Boolean (VT_BOOL)");
    case QMetaType::Short:
        return QStringLiteral("Integer (VT_I2)");
    case QMetaType::Int:
        return QStringLiteral("Long (VT_I4)");
    case QMetaType::Double:
        return QStringLiteral("Double (VT_R8)");
    // Both share one name because toTavorinVariant() sends a QDate and a QDateTime alike as
    // TAVORIN_VT_DATE.
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return QStringLiteral("Date (VT_DATE)");
    case QMetaType::QVariant:
        return QStringLiteral("Variant");
    default:
        // Types without an automation name here appear under their Qt or C++ name.
        return QString::fromLatin1(type.name());
    }
}

namespace {

// Gives one row with the four cells of the table heading in typeLibraryListing(); the two have to
// change together. A property leaves the arguments cell empty. A method Load taking an int named
// year and returning bool becomes "| `Load` | method | Boolean (VT_BOOL) | `year` Long (VT_I4) |".
QString memberRow(const Dispatcher::Member& m) {
    if (m.isProperty) {
        return QStringLiteral("| `%1` | property (%2) | %3 | |\n")
            .arg(m.name, m.writable ? QStringLiteral("get, put") : QStringLiteral("get"),
                 automationTypeName(m.type));
    }
    QStringList arguments;
    for (qsizetype i = 0; i < m.parameters.size(); ++i) {
        // value(i) gives an empty name when there are fewer names than parameters, where indexing
        // would run past the end of the list.
        arguments << QStringLiteral("`%1` %2").arg(m.parameterNames.value(i),
                                                   automationTypeName(m.parameters[i]));
    }
    const QString result = automationTypeName(m.type);
    return QStringLiteral("| `%1` | method | %2 | %3 |\n")
        .arg(m.name, result.isEmpty() ? QStringLiteral("none") : result,
             arguments.join(QStringLiteral(", ")));
}

} // namespace

QString typeLibraryListing(const TypeLibraryInfo& library, const QVector<ClassDescription>& classes,
                           const QVector<ErrorNumber>& errors) {
    QString text;
    text +=
        QStringLiteral("# %1 %2: the component's reference\n\n").arg(library.name, library.version);
    text +=
        QStringLiteral(
            "Printed by `tavorin describe` from the component module itself (docs/COMPONENT.md is "
            "that output). Type library `%1` %2.\n\n"
            "A front-end creates a class by its ProgID (`TavorinCreateObject`) and calls a member "
            "by name (`TavorinInvoke`, prjTavorin.h) with the arguments in the order shown: a "
            "method with `TAVORIN_INVOKE_METHOD`, a property with `TAVORIN_INVOKE_PROPERTYGET` or "
            "`TAVORIN_INVOKE_PROPERTYPUT` (the new value as the one argument). Names match without "
            "regard to case; an argument of another type is converted by the classic rules.\n")
            .arg(library.name, library.id);
    for (const ClassDescription& c : classes) {
        text += QStringLiteral("\n## %1\n\n").arg(c.className);
        text += QStringLiteral("ProgID `%1`, class id `%2`, interface `%3` `%4`.\n\n")
                    .arg(c.progId, c.classId, c.interfaceName, c.interfaceId);
        text += QStringLiteral("| member | kind | type | arguments |\n|---|---|---|---|\n");
        // A class without a meta-object still gets its heading, its identifiers and an empty
        // table.
        if (c.metaObject != nullptr) {
            for (const Dispatcher::Member& m : Dispatcher::members(*c.metaObject)) {
                text += memberRow(m);
            }
        }
    }
    text += QStringLiteral("\n## Error numbers\n\n"
                           "After a failed call, `TavorinErrorNumber` and "
                           "`TavorinErrorDescription` give one of these with its text. A "
                           "database or report error keeps its driver's or engine's text.\n\n"
                           "| number | meaning |\n|---|---|\n");
    for (const ErrorNumber& e : errors) {
        // The number is filled in first and holds only digits and perhaps a sign, so the second
        // arg() finds just its own marker. The meaning goes in last, so a percent sign in it stays
        // as it is.
        text += QStringLiteral("| %1 | %2 |\n").arg(e.number).arg(e.meaning);
    }
    return text;
}

} // namespace tavorin
