/*
 * Puts a QObject behind the C dispatch table and turns whatever happens in a call into a return
 * code plus a stored error number and text. The table's entries cast the handle back to
 * DispatchObject; invoke then checks its input and the thread, converts the arguments, lets
 * Dispatcher call the member and converts the value back. Errors pass through translate, which
 * ClassFactory also uses for failed creations. Two process-wide hooks let other code run before a
 * call and supply its own reading of exceptions.
 */
#include "automation/DispatchObject.h"

#include "automation/DispatchException.h"
#include "automation/Dispatcher.h"
#include "automation/HostApplication.h"
#include "automation/VariantConversion.h"
#include "values/CallNote.h"

#include <QCoreApplication>
#include <QThread>
#include <new>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// The classic number of an error that has none of its own.
constexpr int InternalError = 51;
constexpr int OutOfMemory = 7;

int& liveCount() {
    static int count = 0;
    return count;
}

int invokeEntry(TavorinDispatch* self, const char* member, int kind, const TavorinVariant* args,
                int argCount, TavorinVariant* result) {
    return DispatchObject::fromHandle(self)->invoke(member, kind, args, argCount, result);
}

int32_t errorNumberEntry(const TavorinDispatch* self) {
    return static_cast<const DispatchObject*>(self)->errorNumber();
}

const char* errorDescriptionEntry(const TavorinDispatch* self) {
    return static_cast<const DispatchObject*>(self)->errorDescription();
}

void releaseEntry(TavorinDispatch* self) {
    // A destructor that fails (a connection that will not close) must not take the
    // host down with it.
    try {
        // Deleted as a DispatchObject, not through the C handle type, so that its destructor runs,
        // lowers the live count and frees the QObject it owns.
        delete DispatchObject::fromHandle(self);
        HostApplication::scheduleShutdownAtExit();
    } catch (...) {
    }
}

const TavorinDispatchVtbl dispatchTable = {invokeEntry, errorNumberEntry, errorDescriptionEntry,
                                           releaseEntry};

} // namespace

// Without an application object no thread owns the component yet, so the answer is true; this lets
// the very first creation through.
bool DispatchObject::onComponentThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || app->thread() == QThread::currentThread();
}

QString DispatchObject::wrongThreadText() {
    return u"Automation error: the application called an interface that was "
           u"marshalled for a different thread (the component lives on the thread "
           u"of its application object)"_s;
}

// The exception_ptr keeps the exception alive, so it can be thrown a second time here when the
// installed translator itself throws. The catch order matters: DispatchException and bad_alloc
// both derive from std::exception and would lose their own numbers if that handler came first.
ErrorInfo DispatchObject::translate(std::exception_ptr error) {
    if (hooks::errorTranslator().isInstalled()) {
        try {
            return hooks::errorTranslator()(error);
        } catch (...) {
            // fall through to the plain reading below
        }
    }
    try {
        std::rethrow_exception(error);
    } catch (const DispatchException& e) {
        return {e.number(), e.description()};
    } catch (const std::bad_alloc&) {
        return {OutOfMemory, u"Out of memory"_s};
    } catch (const std::exception& e) {
        return {InternalError, QString::fromUtf8(e.what())};
    } catch (...) {
        return {InternalError, u"Internal error"_s};
    }
}

DispatchObject::DispatchObject(std::unique_ptr<QObject> object) : m_object(std::move(object)) {
    vtbl = &dispatchTable;
    ++liveCount();
}

DispatchObject::~DispatchObject() {
    --liveCount();
}

DispatchObject* DispatchObject::fromHandle(TavorinDispatch* handle) {
    return static_cast<DispatchObject*>(handle);
}

int DispatchObject::liveObjects() {
    return liveCount();
}

// The UTF-8 bytes are stored because errorDescription hands out a pointer into them; that pointer
// is good until the next setError or the object's end.
void DispatchObject::setError(int number, const QString& description) {
    m_errorNumber = number;
    m_errorDescription = description.toUtf8();
}

int DispatchObject::invoke(const char* member, int kind, const TavorinVariant* args, int argCount,
                           TavorinVariant* result) {
    // Emptied before the first check, so every failing return leaves a well-formed variant. The
    // old content is overwritten, not freed: a caller clears a result before using it again.
    if (result != nullptr) {
        result->type = TAVORIN_VT_EMPTY;
        result->value.r8 = 0;
    }
    if (member == nullptr || argCount < 0 || (argCount > 0 && args == nullptr)) {
        setError(DispatchException::TypeMismatch,
                 u"Invalid procedure call: no member name or no arguments"_s);
        return TAVORIN_E_INVALIDARG;
    }
    if (kind != TAVORIN_INVOKE_METHOD && kind != TAVORIN_INVOKE_PROPERTYGET &&
        kind != TAVORIN_INVOKE_PROPERTYPUT) {
        setError(5, u"Invalid procedure call: unknown invoke kind %1"_s.arg(kind));
        return TAVORIN_E_INVALIDARG;
    }
    if (!onComponentThread()) {
        setError(DispatchException::WrongThread, wrongThreadText());
        return TAVORIN_E_WRONGTHREAD;
    }
    (void)takeCallNote(); // what an earlier call left, were it not taken
    // The hook and the argument conversion run inside the try, so a failure in either is reported
    // like one raised by the member.
    try {
        hooks::beforeCall()();
        QVariantList arguments;
        arguments.reserve(argCount);
        for (int i = 0; i < argCount; ++i) {
            arguments.push_back(toQVariant(args[i]));
        }
        const QVariant value = Dispatcher::invoke(m_object.get(), QString::fromUtf8(member),
                                                  static_cast<Dispatcher::Kind>(kind), arguments);
        if (result != nullptr) {
            toTavorinVariant(value, result);
        }
        // A member can succeed and still leave a note: the call then returns TAVORIN_OK while the
        // error number and text carry the note's. Without a note both are reset.
        const std::optional<CallNote> note = takeCallNote();
        setError(note ? note->number : 0, note ? note->description : QString());
        return TAVORIN_OK;
    } catch (const DispatchException& e) {
        // Failures of the call machinery bring their own return code; errors from the member share
        // TAVORIN_E_EXCEPTION and differ by number.
        setError(e.number(), e.description());
        return e.code();
    } catch (...) {
        (void)takeCallNote();
        const ErrorInfo info = translate(std::current_exception());
        setError(info.number, info.description);
        return TAVORIN_E_EXCEPTION;
    }
}

} // namespace tavorin

namespace tavorin::hooks {

// Never destroyed: calls may come from exit handlers, after static destructors ran.
Hook<ErrorInfo(std::exception_ptr)>& errorTranslator() {
    static auto* hook = new Hook<ErrorInfo(std::exception_ptr)>();
    return *hook;
}

Hook<void()>& beforeCall() {
    static auto* hook = new Hook<void()>();
    return *hook;
}

} // namespace tavorin::hooks
