/*
 * These tests drive member calls by name on DispatchTestObject, first through Dispatcher and then
 * through DispatchObject, and check the conversion between QVariant and the C struct
 * TavorinVariant. Dispatcher takes a target, a name, a kind and a list of values, and reports a
 * refusal by throwing DispatchException with a code and a number. DispatchObject owns its target
 * and gives the same outcome as a return code plus a stored last error. The table-driven tests
 * build a new target for each row, so no row sees a value left by another.
 */
#include "DispatchTestObject.h"

#include "automation/DispatchException.h"
#include "automation/DispatchObject.h"
#include "automation/Dispatcher.h"
#include "automation/VariantConversion.h"

#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

using tavorin::Dispatcher;
using tavorin::DispatchException;
using tavorin::DispatchObject;
using namespace tavorin;

namespace {

// A refused value leaves here as a DispatchException, which the refusal test catches; the coercion
// test lets it escape and so fail.
QVariant put(QObject& o, const char* name, const QVariant& v) {
    return Dispatcher::invoke(&o, QString::fromLatin1(name), Dispatcher::Kind::PropertyPut, {v});
}

QVariant get(QObject& o, const char* name) {
    return Dispatcher::invoke(&o, QString::fromLatin1(name), Dispatcher::Kind::PropertyGet, {});
}

// A value put through a property comes back as the property's own type.
struct CoercionCase {
    // The property name goes through fromLatin1, so it has to stay plain Latin-1.
    const char* property;
    QVariant given;
    QVariant expected;
};

TEST(Dispatcher, PutCoercesToThePropertyType) {
    // The less obvious rows: halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4;
    // true becomes -1 as a number, while any of -1, "2" and "True" reads as true; spaces around a
    // number in text are ignored; and an empty variant turns into the property type's own empty
    // value, "" or 0.
    const CoercionCase cases[] = {
        {"Text", QVariant(u"Juan"_s), QVariant(u"Juan"_s)},
        {"Text", QVariant::fromValue<qint32>(42), QVariant(u"42"_s)},
        {"Text", QVariant(1.5), QVariant(u"1.5"_s)},
        {"Text", QVariant(true), QVariant(u"True"_s)},
        {"Text", QVariant(), QVariant(QString())},
        {"Flag", QVariant(true), QVariant(true)},
        {"Flag", QVariant::fromValue<qint16>(-1), QVariant(true)},
        {"Flag", QVariant::fromValue<qint32>(0), QVariant(false)},
        {"Flag", QVariant(u"True"_s), QVariant(true)},
        {"Flag", QVariant(u"false"_s), QVariant(false)},
        {"Flag", QVariant(u"2"_s), QVariant(true)},
        {"Small", QVariant::fromValue<qint16>(-2), QVariant::fromValue<qint16>(-2)},
        {"Small", QVariant::fromValue<qint32>(32767), QVariant::fromValue<qint16>(32767)},
        {"Small", QVariant(2.5), QVariant::fromValue<qint16>(2)},
        {"Small", QVariant(3.5), QVariant::fromValue<qint16>(4)},
        {"Small", QVariant(u" 4 "_s), QVariant::fromValue<qint16>(4)},
        {"Small", QVariant(true), QVariant::fromValue<qint16>(-1)},
        {"Small", QVariant(), QVariant::fromValue<qint16>(0)},
        {"Whole", QVariant(u"-70000"_s), QVariant::fromValue<qint32>(-70000)},
        {"Amount", QVariant(1234.56), QVariant(1234.56)},
        {"Amount", QVariant::fromValue<qint16>(7), QVariant(7.0)},
        {"Amount", QVariant(u"1500.25"_s), QVariant(1500.25)},
    };
    for (const CoercionCase& c : cases) {
        DispatchTestObject o;
        put(o, c.property, c.given);
        const QVariant back = get(o, c.property);
        // The types are compared on their own because QVariant equality converts between numeric
        // types: a qint32 2 equals a qint16 2, so the value check alone would miss a wrong width.
        EXPECT_EQ(back.metaType(), c.expected.metaType())
            << c.property << " " << c.given.toString().toStdString();
        EXPECT_EQ(back, c.expected) << c.property << " given " << c.given.toString().toStdString();
    }
}

struct RefusalCase {
    const char* property;
    QVariant given;
    // The code is the broad class of failure and the number tells the cause within it, so both are
    // checked.
    int code;
    int number;
};

TEST(Dispatcher, PutRefusesWhatThePropertyCannotTake) {
    // One code covers three causes here: 6 for a number out of range, 13 for text that can't be
    // read as the type, 94 for null. The range rows sit just past the limits: 32768 is one above
    // the largest qint16, and -32768.6 rounds to -32769, one below the smallest. Null is refused
    // even by Text, which accepts an empty variant.
    const RefusalCase cases[] = {
        {"Small", QVariant::fromValue<qint32>(32768), TAVORIN_E_TYPEMISMATCH, 6},
        {"Small", QVariant(-32768.6), TAVORIN_E_TYPEMISMATCH, 6},
        {"Small", QVariant(u"four"_s), TAVORIN_E_TYPEMISMATCH, 13},
        {"Flag", QVariant(u"maybe"_s), TAVORIN_E_TYPEMISMATCH, 13},
        {"Amount", QVariant(u""_s), TAVORIN_E_TYPEMISMATCH, 13},
        {"Text", nullVariant(), TAVORIN_E_TYPEMISMATCH, 94},
        {"Amount", nullVariant(), TAVORIN_E_TYPEMISMATCH, 94},
        {"NoSuchProperty", QVariant(1), TAVORIN_E_UNKNOWNNAME, 438},
    };
    for (const RefusalCase& c : cases) {
        DispatchTestObject o;
        // 9 differs from the default of 0, so a refused put to Small that still wrote something,
        // even a zero, would show in the check after the call.
        o.setSmall(9);
        try {
            put(o, c.property, c.given);
            // ADD_FAILURE doesn't end the test, so the remaining rows still run when one value is
            // wrongly accepted.
            ADD_FAILURE() << c.property << " took " << c.given.toString().toStdString();
        } catch (const DispatchException& e) {
            EXPECT_EQ(e.code(), c.code) << c.property;
            EXPECT_EQ(e.number(), c.number) << c.property;
            EXPECT_FALSE(e.description().isEmpty());
        }
        EXPECT_EQ(o.Small(), 9) << "a refused value leaves the property as it was";
    }
}

TEST(Dispatcher, MethodsAreFoundByNameWithoutRegardToCase) {
    DispatchTestObject o;
    // The count is passed as the double 3.0 and has to be coerced to the qint16 parameter, as a
    // property value would be; "ab" three times gives "ababab".
    const QVariant r = Dispatcher::invoke(&o, u"tWiCe"_s, Dispatcher::Kind::Method,
                                          {QVariant(u"ab"_s), QVariant(3.0)});
    EXPECT_EQ(r, QVariant(u"ababab"_s));
    // Late-bound clients read a property with a method call of no arguments.
    o.setText(u"x"_s);
    EXPECT_EQ(Dispatcher::invoke(&o, u"text"_s, Dispatcher::Kind::Method, {}), QVariant(u"x"_s));
}

TEST(Dispatcher, CallMachineryFailuresCarryTheirCodes) {
    struct Case {
        const char* member;
        Dispatcher::Kind kind;
        QVariantList args;
        int code;
        int number;
    };
    // The kind takes part in the lookup: Twice exists, but asked for as a property it is an
    // unknown name and not a bad count. deleteLater and objectName are real members of QObject,
    // yet they are unknown too, so a caller can't reach what the target inherits from Qt. The last
    // row has the right count but "x" can't become a qint16.
    const Case cases[] = {
        {"Twice", Dispatcher::Kind::Method, {QVariant(u"a"_s)}, TAVORIN_E_BADPARAMCOUNT, 450},
        {"Text", Dispatcher::Kind::PropertyPut, {}, TAVORIN_E_BADPARAMCOUNT, 450},
        {"Text", Dispatcher::Kind::PropertyGet, {QVariant(1)}, TAVORIN_E_BADPARAMCOUNT, 450},
        {"Twice", Dispatcher::Kind::PropertyGet, {}, TAVORIN_E_UNKNOWNNAME, 438},
        {"deleteLater", Dispatcher::Kind::Method, {}, TAVORIN_E_UNKNOWNNAME, 438},
        {"objectName", Dispatcher::Kind::PropertyGet, {}, TAVORIN_E_UNKNOWNNAME, 438},
        {"Twice",
         Dispatcher::Kind::Method,
         {QVariant(u"a"_s), QVariant(u"x"_s)},
         TAVORIN_E_TYPEMISMATCH,
         13},
    };
    for (const Case& c : cases) {
        DispatchTestObject o;
        try {
            Dispatcher::invoke(&o, QString::fromLatin1(c.member), c.kind, c.args);
            ADD_FAILURE() << c.member << " succeeded";
        } catch (const DispatchException& e) {
            EXPECT_EQ(e.code(), c.code) << c.member;
            EXPECT_EQ(e.number(), c.number) << c.member;
            // The text has to name the member, in whatever case, except for number 13, where the
            // failure concerns an argument's value.
            EXPECT_TRUE(
                e.description().contains(QString::fromLatin1(c.member), Qt::CaseInsensitive) ||
                c.number == 13)
                << e.description().toStdString();
        }
    }
}

TEST(Dispatcher, MembersComeInTheirPublishedOrderWithTheirTypes) {
    // The expected order is the one in the class's TypeLibraryOrder entry. Qt's meta-object keeps
    // properties and methods in separate lists, so it can't by itself put Twice between Text and
    // Flag. Index 3 is therefore Small and index 1 is Twice.
    const auto members = Dispatcher::members(DispatchTestObject::staticMetaObject);
    QStringList names;
    for (const auto& m : members) {
        names << m.name;
    }
    EXPECT_EQ(names.join(QLatin1Char(',')), u"Text,Twice,Flag,Small,Whole,Amount,Fail"_s);
    EXPECT_EQ(members[3].type, QMetaType::fromType<qint16>());
    EXPECT_FALSE(members[1].isProperty);
    ASSERT_EQ(members[1].parameters.size(), 2);
    EXPECT_EQ(members[1].parameters[1], QMetaType::fromType<qint16>());
}

TEST(VariantConversion, EveryKindRoundTrips) {
    TavorinVariant text{};
    text.type = TAVORIN_VT_BSTR;
    // The variant's text pointer is not const, hence a writable array. It is local storage, so
    // this variant is not passed to clearTavorinVariant.
    char name[] = "NIÑO, JOSÉ";
    text.value.text = name;
    const QVariant fromText = toQVariant(text);
    EXPECT_EQ(fromText.toString(), QString::fromUtf8("NIÑO, JOSÉ"));

    // The integers are the limits of their types, so a narrower step on the way would change them.
    // Empty and null are separate rows because they must not collapse into each other, and one
    // date lies before the automation epoch.
    const QVariant values[] = {
        QVariant(),
        nullVariant(),
        QVariant(true),
        QVariant(false),
        QVariant::fromValue<qint16>(-32768),
        QVariant::fromValue<qint32>(2147483647),
        QVariant(-0.125),
        QVariant(QDateTime(QDate(2026, 12, 22), QTime(18, 30, 15))),
        QVariant(QDateTime(QDate(1899, 12, 29), QTime(6, 0))),
        QVariant(QString::fromUtf8("Ñ")),
    };
    for (const QVariant& v : values) {
        TavorinVariant c{};
        toTavorinVariant(v, &c);
        const QVariant back = toQVariant(c);
        EXPECT_EQ(back.metaType(), v.metaType()) << v.toString().toStdString();
        EXPECT_EQ(back, v) << v.toString().toStdString();
        // Clearing comes after the comparison and must leave the struct marked empty, ready for
        // another use.
        clearTavorinVariant(&c);
        EXPECT_EQ(c.type, TAVORIN_VT_EMPTY);
    }
}

TEST(VariantConversion, DatesUseTheAutomationEpoch) {
    EXPECT_DOUBLE_EQ(toAutomationDate(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_DOUBLE_EQ(toAutomationDate(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
    // Before the epoch the whole part counts days back, but the fraction still counts forward from
    // midnight: one day back is -1, and 06:00 is a quarter day, giving -1.25. Read as a plain
    // offset, that number would mean 18:00 on the 28th.
    EXPECT_DOUBLE_EQ(toAutomationDate(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    TavorinVariant bad{};
    bad.type = 99;
    EXPECT_THROW(toQVariant(bad), DispatchException);
}

TEST(DispatchObject, AFailingMemberReturnsItsErrorAndTheObjectGoesOn) {
    DispatchObject object(std::make_unique<DispatchTestObject>());
    TavorinVariant result{};
    // Fail throws a plain std::runtime_error, not a DispatchException. It must not cross this
    // call: it becomes a return code, the number 51 and the exception's own text.
    EXPECT_EQ(object.invoke("Fail", TAVORIN_INVOKE_METHOD, nullptr, 0, &result),
              TAVORIN_E_EXCEPTION);
    EXPECT_EQ(object.errorNumber(), 51);
    EXPECT_STREQ(object.errorDescription(), "the member failed");
    EXPECT_EQ(result.type, TAVORIN_VT_EMPTY);

    TavorinVariant arg{};
    arg.type = TAVORIN_VT_I2;
    arg.value.i2 = 5;
    // A put has no value to return, so the result pointer may be null.
    EXPECT_EQ(object.invoke("Small", TAVORIN_INVOKE_PROPERTYPUT, &arg, 1, nullptr), TAVORIN_OK);
    EXPECT_EQ(object.errorNumber(), 0) << "a successful call clears the last error";
    EXPECT_STREQ(object.errorDescription(), "");
    // Apart from the kind, 3, this is the call that just succeeded, so the refusal is due to the
    // kind alone. Misuse like this, or a null name, gives a return code and not an exception.
    EXPECT_EQ(object.invoke("Small", 3, &arg, 1, nullptr), TAVORIN_E_INVALIDARG);
    EXPECT_EQ(object.invoke(nullptr, TAVORIN_INVOKE_METHOD, nullptr, 0, nullptr),
              TAVORIN_E_INVALIDARG);
}

} // namespace
