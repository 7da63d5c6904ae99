#pragma once

#include "automation/ModuleAbi.h"
#include "values/ProcessHooks.h"

#include <QByteArray>
#include <QObject>
#include <exception>
#include <memory>

namespace tavorin {

// What a failed call leaves on its object: the classic error number and its text.
struct ErrorInfo {
    int number = 0;
    QString description;
};

// One object handed to a host: the public class's QObject behind the C dispatch table.
// It keeps the number and text of its last failed call, and no exception leaves it.
class DispatchObject : public TavorinDispatch {
public:
    // The number and text of an error raised by a member: hooks::errorTranslator() when
    // installed, else the runtime's own reading.
    static ErrorInfo translate(std::exception_ptr error);

    explicit DispatchObject(std::unique_ptr<QObject> object);
    ~DispatchObject();
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    int invoke(const char* member, int kind, const TavorinVariant* args, int argCount,
               TavorinVariant* result);
    int errorNumber() const { return m_errorNumber; }
    const char* errorDescription() const { return m_errorDescription.constData(); }
    QObject* object() const { return m_object.get(); }

    // The component's objects, windows and connection belong to the thread of its
    // application object; a host that calls the module straight from another thread is
    // turned away before it can touch them.
    static bool onComponentThread();
    static QString wrongThreadText();

    static DispatchObject* fromHandle(TavorinDispatch* handle);
    static int liveObjects();

private:
    void setError(int number, const QString& description);

    std::unique_ptr<QObject> m_object;
    int m_errorNumber = 0;
    QByteArray m_errorDescription;
};

} // namespace tavorin
