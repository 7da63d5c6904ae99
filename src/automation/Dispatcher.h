#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace tavorin {

// Call by name over Qt's meta-object system. A public class is a QObject whose
// Q_PROPERTY and Q_INVOKABLE members carry their public names; names match without
// regard to case, as automation clients expect. Arguments are coerced to the member's
// declared types by the classic rules (a numeric text reads as a number, a number
// outside a 16-bit member's range overflows, null fits no typed member).
class Dispatcher {
public:
    enum class Kind { Method = 1, PropertyGet = 2, PropertyPut = 4 };

    struct Member {
        QString name;
        bool isProperty = false;
        QMetaType type;                // the property's type or the method's result
        QVector<QMetaType> parameters; // a method's parameters
        QStringList parameterNames;    // and their names
        bool writable = false;         // a property that takes a put
    };

    // Throws DispatchException for the call machinery's failures; whatever the member
    // throws passes through unchanged.
    static QVariant invoke(QObject* object, const QString& name, Kind kind,
                           const QVariantList& arguments);

    // The class's own members (not QObject's), in the order of the class information
    // "TypeLibraryOrder" when present, otherwise properties then methods.
    static QVector<Member> members(const QMetaObject& metaObject);

    static QVariant coerce(const QVariant& value, QMetaType target, const QString& what);
};

} // namespace tavorin
