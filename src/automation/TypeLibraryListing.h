#pragma once

#include "automation/ClassDescription.h"

#include <QString>
#include <QVector>

namespace tavorin {

// The reference of a type library as a front-end developer reads it (what a type library
// browser shows): each class with its ProgID and identifiers, its members in their
// published order with their kinds, types and argument names, and the error numbers a call
// can return. Markdown, so the same text is the printed listing and the document.
struct TypeLibraryInfo {
    QString name;
    QString id;
    QString version;
};

struct ErrorNumber {
    qint64 number;
    QString meaning;
};

QString typeLibraryListing(const TypeLibraryInfo& library, const QVector<ClassDescription>& classes,
                           const QVector<ErrorNumber>& errors);

// The automation name of a member's type ("String (VT_BSTR)"), as front-ends declare it.
QString automationTypeName(QMetaType type);

} // namespace tavorin
