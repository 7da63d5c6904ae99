/*
 * Calls members of a QObject by name, using the tables moc generates for its class. invoke finds
 * the property or method, passes each argument through coerce to get exactly the declared type,
 * and calls qt_metacall with raw pointers to those values. coerce applies the classic conversion
 * rules with the help of textOf, numberOf and integerOf, and throws DispatchException for a value
 * that does not fit. members lists the same properties and methods for a description of the class,
 * in a published order if the class states one.
 */
#include "automation/Dispatcher.h"

#include "automation/DispatchException.h"
#include "automation/VariantConversion.h"
#include "values/Values.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QMetaProperty>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

QString typeName(QMetaType type) {
    return type.isValid() ? QString::fromLatin1(type.name()) : u"void"_s;
}

bool sameName(const QByteArray& memberName, const QString& wanted) {
    return QString::fromLatin1(memberName).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Starting at propertyOffset keeps to what the class itself declares, so QObject's own objectName
// cannot be reached by name. The index returned is absolute, as qt_metacall expects.
int findProperty(const QMetaObject& mo, const QString& name) {
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        if (sameName(mo.property(i).name(), name)) {
            return i;
        }
    }
    return -1;
}

// Inherited methods such as deleteLater are left out by the offset, signals and non-public methods
// by the tests. Several indexes can come back for one name: overloads, and the shorter entries moc
// adds for default arguments.
std::vector<int> findMethods(const QMetaObject& mo, const QString& name) {
    std::vector<int> found;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.access() == QMetaMethod::Public &&
            (m.methodType() == QMetaMethod::Method || m.methodType() == QMetaMethod::Slot) &&
            sameName(m.name(), name)) {
            found.push_back(i);
        }
    }
    return found;
}

// The text of a value as a text member receives it.
QString textOf(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? u"True"_s : u"False"_s;
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 becomes "0.3".
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A time of exactly midnight is taken as a plain date, so 5 March 2024 00:00 gives
        // "2024-03-05".
        return dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate)
                                        : dt.toString(DateTimeMask);
    }
    default:
        return value.toString();
    }
}

// A number as the numeric members see it; nullopt when the value has no numeric reading.
std::optional<double> numberOf(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        // True counts as -1, the classic automation value, so an integer member given True
        // receives -1.
        return value.toBool() ? -1.0 : 0.0;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return value.toDouble();
    case QMetaType::Double:
    case QMetaType::Float: {
        // NaN is no number at all: it would read as 0 through a cast, or as true.
        const double v = value.toDouble();
        return std::isnan(v) ? std::nullopt : std::optional<double>(v);
    }
    case QMetaType::QString: {
        bool ok = false;
        // The whole trimmed text must be a number: " 12.5 " reads as 12.5, while "12 pcs" has no
        // reading. Text for infinity or NaN is turned down too.
        const double v = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(v)) {
            return v;
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// The range is tested after rounding and before the cast, since casting a double that is out of
// range is undefined. With the default rounding mode 2.5 gives 2 and 3.5 gives 4; for a 16-bit
// target 32767.5 rounds to 32768 and overflows.
template <typename Int>
QVariant integerOf(const QVariant& value, QMetaType target, const QString& what) {
    const std::optional<double> number = numberOf(value);
    if (!number) {
        throw DispatchException::typeMismatch(
            u"%1 takes a %2, not \"%3\""_s.arg(what, typeName(target), textOf(value)));
    }
    // Halves go to the even neighbour, as the classic integer conversion does.
    const double rounded = std::nearbyint(*number);
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Int>::max())) {
        throw DispatchException::overflow(
            u"%1 does not fit a %2"_s.arg(textOf(value), typeName(target)));
    }
    return QVariant::fromValue(static_cast<Int>(rounded));
}

} // namespace

// Null and empty are different here: a null is refused, while an empty value becomes the target's
// default, such as 0, False or an empty text. A QVariant target is tested first because it takes
// every value unchanged, null included.
QVariant Dispatcher::coerce(const QVariant& value, QMetaType target, const QString& what) {
    if (target == QMetaType::fromType<QVariant>()) {
        return value;
    }
    if (isNullVariant(value)) {
        throw DispatchException::invalidUseOfNull(what);
    }
    const bool empty = !value.isValid();
    switch (target.id()) {
    case QMetaType::QString:
        return QVariant(empty ? QString() : textOf(value));
    case QMetaType::Bool: {
        if (empty) {
            return QVariant(false);
        }
        // Only the words true and false are special; other text must read as a number, so "0" is
        // False, "-1" is True and "yes" is a type mismatch.
        if (value.metaType().id() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                return QVariant(true);
            }
            if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                return QVariant(false);
            }
        }
        const std::optional<double> number = numberOf(value);
        if (!number) {
            throw DispatchException::typeMismatch(
                u"%1 takes a Boolean, not \"%2\""_s.arg(what, textOf(value)));
        }
        return QVariant(*number != 0.0);
    }
    case QMetaType::Short:
        return empty ? QVariant::fromValue<qint16>(0) : integerOf<qint16>(value, target, what);
    case QMetaType::Int:
        return empty ? QVariant::fromValue<qint32>(0) : integerOf<qint32>(value, target, what);
    case QMetaType::Double: {
        if (empty) {
            return QVariant(0.0);
        }
        // Only a Double target reads a date as a number. The integer targets go through numberOf,
        // which has no case for dates, and so end in a type mismatch.
        if (value.metaType().id() == QMetaType::QDateTime) {
            return QVariant(toAutomationDate(value.toDateTime()));
        }
        const std::optional<double> number = numberOf(value);
        if (!number) {
            throw DispatchException::typeMismatch(
                u"%1 takes a number, not \"%2\""_s.arg(what, textOf(value)));
        }
        return QVariant(*number);
    }
    default: {
        // A copy is needed because convert changes the variant in place.
        QVariant converted = value;
        if (empty) {
            return QVariant(target);
        }
        if (!converted.convert(target)) {
            throw DispatchException::typeMismatch(u"%1 takes a %2"_s.arg(what, typeName(target)));
        }
        return converted;
    }
    }
}

// The kind decides the path: a property read, a property write, or a method chosen by argument
// count. The property lookup comes first because a method call without arguments may turn out to
// be a read; with arguments, the same name is looked up among the methods only.
QVariant Dispatcher::invoke(QObject* object, const QString& name, Kind kind,
                            const QVariantList& arguments) {
    const QMetaObject& mo = *object->metaObject();
    const int argc = static_cast<int>(arguments.size());
    const int propertyIndex = findProperty(mo, name);

    // A property read through a method call with no arguments is what late-bound
    // clients send for "x = obj.Prop".
    if (kind == Kind::PropertyGet || (kind == Kind::Method && propertyIndex >= 0 && argc == 0)) {
        if (propertyIndex < 0) {
            throw DispatchException::unknownMember(name);
        }
        if (argc != 0) {
            throw DispatchException::wrongArgumentCount(name, argc);
        }
        const QMetaProperty property = mo.property(propertyIndex);
        // Built with the property's type beforehand, because the generated read code assigns
        // through argv[0] into a value that must already exist.
        QVariant value(property.metaType());
        int status = -1;
        void* argv[] = {value.data(), &value, &status};
        object->qt_metacall(QMetaObject::ReadProperty, propertyIndex, argv);
        return value;
    }

    if (kind == Kind::PropertyPut) {
        if (propertyIndex < 0) {
            throw DispatchException::unknownMember(name);
        }
        if (argc != 1) {
            throw DispatchException::wrongArgumentCount(name, argc);
        }
        const QMetaProperty property = mo.property(propertyIndex);
        // Converted before the write, so an unsuitable value throws while the property still holds
        // its old one.
        QVariant value =
            coerce(arguments.front(), property.metaType(), QString::fromLatin1(property.name()));
        int status = -1;
        int flags = 0;
        void* argv[] = {value.data(), &value, &status, &flags};
        object->qt_metacall(QMetaObject::WriteProperty, propertyIndex, argv);
        return {};
    }

    const std::vector<int> candidates = findMethods(mo, name);
    if (candidates.empty()) {
        throw DispatchException::unknownMember(name);
    }
    const QMetaMethod* chosen = nullptr;
    QMetaMethod method;
    for (int index : candidates) {
        method = mo.method(index);
        // Overloads are told apart by argument count alone; with two of equal count the one
        // declared first is taken. The break also leaves method holding the match, which the code
        // below relies on.
        if (method.parameterCount() == argc) {
            chosen = &method;
            break;
        }
    }
    if (chosen == nullptr) {
        throw DispatchException::wrongArgumentCount(name, argc);
    }

    // All arguments are converted before the call, so one bad argument means the member does not
    // run at all. The list must outlive the call, since argv points into its elements.
    QVariantList converted;
    converted.reserve(argc);
    for (int i = 0; i < argc; ++i) {
        const QString what = u"argument %1 (%2) of %3"_s.arg(i + 1).arg(
            QString::fromLatin1(method.parameterNames().value(i)),
            QString::fromLatin1(method.name()));
        converted.push_back(coerce(arguments[i], method.parameterMetaType(i), what));
    }
    const QMetaType returnType = method.returnMetaType();
    const bool hasResult = returnType.isValid() && returnType.id() != QMetaType::Void;
    // A void method yields an invalid QVariant, the runtime's empty value.
    QVariant result = hasResult ? QVariant(returnType) : QVariant();

    // Slot 0 is for the return value and argument i sits in slot i + 1, so two arguments need
    // three slots.
    std::vector<void*> argv(static_cast<size_t>(argc) + 1, nullptr);
    argv[0] = hasResult ? result.data() : nullptr;
    for (int i = 0; i < argc; ++i) {
        argv[static_cast<size_t>(i) + 1] = converted[i].data();
    }
    // Straight into the class's own dispatch, so an error the member raises unwinds
    // through our frames only.
    object->qt_metacall(QMetaObject::InvokeMetaMethod, method.methodIndex(), argv.data());
    return result;
}

// Applies the same offsets and method tests as findProperty and findMethods, so the list matches
// what invoke can find.
QVector<Dispatcher::Member> Dispatcher::members(const QMetaObject& mo) {
    QVector<Member> all;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        Member member{QString::fromLatin1(p.name()), true, p.metaType(), {}, {}, p.isWritable()};
        all.push_back(member);
    }
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.access() != QMetaMethod::Public ||
            (m.methodType() != QMetaMethod::Method && m.methodType() != QMetaMethod::Slot)) {
            continue;
        }
        Member member{QString::fromLatin1(m.name()), false, m.returnMetaType(), {}, {}, false};
        const QList<QByteArray> names = m.parameterNames();
        for (int p = 0; p < m.parameterCount(); ++p) {
            member.parameters.push_back(m.parameterMetaType(p));
            member.parameterNames.push_back(QString::fromLatin1(names.value(p)));
        }
        all.push_back(member);
    }
    const int info = mo.indexOfClassInfo("TypeLibraryOrder");
    // Without a stated order, properties come first and then methods, each in declaration order.
    if (info < 0) {
        return all;
    }
    QVector<Member> ordered;
    const QStringList order =
        QString::fromLatin1(mo.classInfo(info).value()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& rawName : order) {
        const QString wanted = rawName.trimmed();
        // The loop does not stop at the first match, so overloads of a listed name stay together.
        // Case counts here, unlike in invoke: "show" in the order would not find a member named
        // "Show".
        for (const Member& m : all) {
            if (m.name == wanted) {
                ordered.push_back(m);
            }
        }
    }
    // Anything the order leaves out still shows, after the published members.
    for (const Member& m : all) {
        bool listed = false;
        for (const Member& o : ordered) {
            listed = listed || (o.name == m.name && o.isProperty == m.isProperty);
        }
        if (!listed) {
            ordered.push_back(m);
        }
    }
    return ordered;
}

} // namespace tavorin
