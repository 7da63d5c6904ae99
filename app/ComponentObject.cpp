/*
 * Wraps the host library's C functions in a C++ class that owns one component object and turns
 * failure codes into HostError. Property writes, property reads and method calls share one path:
 * invoke packs the QVariant arguments into TavorinVariants, makes the call and converts the result
 * back. Registration and run settings are static, so they work without an object.
 */
#include "ComponentObject.h"

#include "HostError.h"

#include <QByteArray>
#include <QDateTime>
#include <vector>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// A null object asks for the error of a call that had no object, such as a failed creation. The
// text goes in last, so a "%1" inside it is not taken for a placeholder.
QString errorText(const TavorinObject* object) {
    return u"error %1: %2"_s.arg(TavorinErrorNumber(object))
        .arg(QString::fromUtf8(TavorinErrorDescription(object)));
}

// Copies text out, so the result stays valid after the variant is cleared. A date stays a raw
// double, null text becomes an empty string, and an unlisted type gives an invalid QVariant,
// unlike the nullptr value of a null.
QVariant fromVariant(const TavorinVariant& v) {
    switch (v.type) {
    case TAVORIN_VT_NULL:
        return QVariant::fromValue(nullptr);
    case TAVORIN_VT_I2:
        return QVariant::fromValue<qint16>(v.value.i2);
    case TAVORIN_VT_I4:
        return QVariant::fromValue<qint32>(v.value.i4);
    case TAVORIN_VT_R8:
    case TAVORIN_VT_DATE:
        return QVariant(v.value.r8);
    case TAVORIN_VT_BSTR:
        return QVariant(QString::fromUtf8(v.value.text != nullptr ? v.value.text : ""));
    case TAVORIN_VT_BOOL:
        return QVariant(v.value.boolValue != 0);
    default:
        return {};
    }
}

} // namespace

ComponentObject::ComponentObject(const char* progId) : m_progId(QString::fromUtf8(progId)) {
    int rc = TavorinCreateObject(progId, &m_object);
    // Only these two codes lead to a registration and one second try; another failure goes
    // straight to the throw below.
    if (rc == TAVORIN_E_NOTREGISTERED || rc == TAVORIN_E_MODULE) {
        // The program is the component's own front-end: it registers the module that
        // was installed beside it when the registry does not know it yet.
        registerModule();
        rc = TavorinCreateObject(progId, &m_object);
    }
    if (rc != TAVORIN_OK) {
        throw HostError(u"cannot create %1: %2"_s.arg(m_progId, errorText(nullptr)));
    }
}

ComponentObject::~ComponentObject() {
    TavorinRelease(m_object);
}

void ComponentObject::registerModule() {
    if (TavorinRegisterServer(nullptr) != TAVORIN_OK) {
        throw HostError(
            u"registration failed: %1"_s.arg(QString::fromUtf8(TavorinErrorDescription(nullptr))));
    }
}

void ComponentObject::unregisterModule() {
    if (TavorinUnregisterServer(nullptr) != TAVORIN_OK) {
        throw HostError(u"unregistration failed: %1"_s.arg(
            QString::fromUtf8(TavorinErrorDescription(nullptr))));
    }
}

void ComponentObject::setRunSetting(const RunSetting& setting, const QString& value) {
    if (TavorinSetRunSetting(setting.name, value.toUtf8().constData()) != TAVORIN_OK) {
        throw HostError(u"the component does not take the run setting %1"_s.arg(
            QString::fromLatin1(setting.name)));
    }
}

QString ComponentObject::runSetting(const RunSetting& setting) {
    const char* const name = setting.name;
    std::vector<char> buffer(256);
    int length = TavorinGetRunSetting(name, buffer.data(), static_cast<int>(buffer.size()));
    if (length < 0) {
        return {};
    }
    // The length leaves out the terminator: 255 bytes fit the first buffer, while 256 need a
    // second call with 257.
    if (length >= static_cast<int>(buffer.size())) {
        buffer.resize(static_cast<size_t>(length) + 1);
        length = TavorinGetRunSetting(name, buffer.data(), static_cast<int>(buffer.size()));
        if (length < 0) {
            return {};
        }
    }
    return QString::fromUtf8(buffer.data(), length);
}

QVariant ComponentObject::invoke(const char* member, int kind, const QVariantList& arguments) {
    // The texts must outlive the call; the variants point into them.
    std::vector<QByteArray> texts;
    // One slot per argument is the most that can be needed, so push_back never reallocates while
    // variants point at earlier texts.
    texts.reserve(static_cast<size_t>(arguments.size()));
    std::vector<TavorinVariant> args(static_cast<size_t>(arguments.size()));
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QVariant& a = arguments[i];
        TavorinVariant& v = args[static_cast<size_t>(i)];
        switch (a.metaType().id()) {
        case QMetaType::Bool:
            v.type = TAVORIN_VT_BOOL;
            // Automation's true is -1, all bits set, not 1.
            v.value.boolValue = a.toBool() ? -1 : 0;
            break;
        case QMetaType::Short:
            v.type = TAVORIN_VT_I2;
            v.value.i2 = static_cast<int16_t>(a.toInt());
            break;
        case QMetaType::Int:
            v.type = TAVORIN_VT_I4;
            v.value.i4 = a.toInt();
            break;
        case QMetaType::Double:
            v.type = TAVORIN_VT_R8;
            v.value.r8 = a.toDouble();
            break;
        // Other types travel in their string form: a qlonglong 5 is sent as the text "5".
        default:
            texts.push_back(a.toString().toUtf8());
            v.type = TAVORIN_VT_BSTR;
            v.value.text = texts.back().data();
            break;
        }
    }
    TavorinVariant result{};
    const int rc =
        TavorinInvoke(m_object, member, kind, args.data(), static_cast<int>(args.size()), &result);
    // The message names the class by what follows the ProgID's last dot: prjTavorin.clsSOA gives
    // "clsSOA.ShowSOA failed with".
    if (rc != TAVORIN_OK) {
        throw HostError(u"%1.%2 failed with %3"_s.arg(m_progId.section(QLatin1Char('.'), -1),
                                                      QString::fromUtf8(member),
                                                      errorText(m_object)));
    }
    // Convert first, then clear: a text result is still read through the variant's pointer.
    const QVariant value = fromVariant(result);
    TavorinVariantClear(&result);
    return value;
}

void ComponentObject::put(const char* property, const QVariant& value) {
    invoke(property, TAVORIN_INVOKE_PROPERTYPUT, {value});
}

QVariant ComponentObject::get(const char* property) {
    return invoke(property, TAVORIN_INVOKE_PROPERTYGET, {});
}

QVariant ComponentObject::call(const char* method, const QVariantList& arguments) {
    return invoke(method, TAVORIN_INVOKE_METHOD, arguments);
}

} // namespace tavorin
