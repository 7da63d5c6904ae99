/*
 * Creates instances of the public classes behind a C table of function pointers. The constructor
 * points vtbl at one constant table, so a caller's create request lands in createInstanceEntry,
 * which turns the handle back into its ClassFactory, checks interface and thread, runs the
 * before-create hook and wraps the new QObject in a DispatchObject. A refusal or an exception
 * leaves as a return code, with a number and a text in the caller's buffers. ClassFactory::find
 * chooses the factory to ask.
 */
#include "automation/ClassFactory.h"

#include "automation/DispatchException.h"
#include "automation/DispatchObject.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Cuts the text to the buffer by bytes and ends it with a NUL: a 20-byte text in a buffer of 8
// gives 7 bytes and the NUL.
void copyError(const QString& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    const int n = static_cast<int>(std::min<qsizetype>(utf8.size(), size - 1));
    std::memcpy(buffer, utf8.constData(), static_cast<size_t>(n));
    buffer[n] = '\0';
}

void releaseFactoryEntry(TavorinClassFactory*) {
    // Class objects live as long as the module.
}

} // namespace

int createInstanceEntry(TavorinClassFactory* self, const char* interfaceId,
                        TavorinDispatch** object, int32_t* errorNumber, char* errorText,
                        int errorTextSize) {
    auto* factory = static_cast<ClassFactory*>(self);
    if (object == nullptr) {
        return TAVORIN_E_INVALIDARG;
    }
    *object = nullptr;
    if (!factory->acceptsInterface(interfaceId)) {
        if (errorNumber != nullptr) {
            *errorNumber = 430; // class does not support the interface
        }
        copyError(u"Class %1 does not support the interface %2"_s.arg(
                      factory->m_description.className, QString::fromUtf8(interfaceId)),
                  errorText, errorTextSize);
        return TAVORIN_E_INVALIDARG;
    }
    // Has to precede the hook and the constructor, which would otherwise run on the wrong thread.
    // Before an application object exists, any thread passes.
    if (!DispatchObject::onComponentThread()) {
        if (errorNumber != nullptr) {
            *errorNumber = DispatchException::WrongThread;
        }
        copyError(DispatchObject::wrongThreadText(), errorText, errorTextSize);
        return TAVORIN_E_WRONGTHREAD;
    }
    try {
        if (factory->m_beforeCreate) {
            factory->m_beforeCreate();
        }
        *object = new DispatchObject(factory->m_description.create());
        return TAVORIN_OK;
    } catch (...) {
        const ErrorInfo info = DispatchObject::translate(std::current_exception());
        if (errorNumber != nullptr) {
            *errorNumber = info.number;
        }
        copyError(info.description, errorText, errorTextSize);
        return TAVORIN_E_EXCEPTION;
    }
}

namespace {
// Filled by position, so the order must follow the fields of TavorinClassFactoryVtbl.
const TavorinClassFactoryVtbl factoryTable = {createInstanceEntry, releaseFactoryEntry};
}

ClassFactory::ClassFactory(ClassDescription description, BeforeCreate beforeCreate)
    : m_description(std::move(description)), m_beforeCreate(std::move(beforeCreate)) {
    vtbl = &factoryTable;
}

// A null or empty id asks for no particular interface and is accepted.
bool ClassFactory::acceptsInterface(const char* interfaceId) const {
    if (interfaceId == nullptr || *interfaceId == '\0') {
        return true;
    }
    const QString wanted = QString::fromUtf8(interfaceId);
    return wanted.compare(m_description.interfaceId, Qt::CaseInsensitive) == 0 ||
           wanted.compare(m_description.interfaceName, Qt::CaseInsensitive) == 0 ||
           wanted.compare(QLatin1String("IDispatch"), Qt::CaseInsensitive) == 0;
}

// The first match wins, and the result is borrowed from the list.
ClassFactory* ClassFactory::find(const QVector<ClassFactory*>& factories, const QString& classId) {
    for (ClassFactory* f : factories) {
        const ClassDescription& d = f->m_description;
        if (classId.compare(d.classId, Qt::CaseInsensitive) == 0 ||
            classId.compare(d.progId, Qt::CaseInsensitive) == 0 ||
            classId.compare(d.className, Qt::CaseInsensitive) == 0) {
            return f;
        }
    }
    return nullptr;
}

} // namespace tavorin
