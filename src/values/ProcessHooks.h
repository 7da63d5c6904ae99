#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace tavorin {

// A process-wide point where a module's own behaviour can be replaced: the module calls
// the hook, and the code above it that wires the component together, or a unit test,
// installs another function there. Installing an empty function puts the default back.
template <typename Signature> class Hook;

template <typename R, typename... Args> class Hook<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    explicit Hook(Function fallback = {}) : m_fallback(std::move(fallback)) {}

    void install(Function function) { m_installed = std::move(function); }
    bool isInstalled() const { return static_cast<bool>(m_installed); }

    // The installed function, else the default; a hook with neither does nothing.
    R operator()(Args... args) const {
        const Function& function = m_installed ? m_installed : m_fallback;
        if constexpr (std::is_void_v<R>) {
            if (function) {
                function(std::forward<Args>(args)...);
            }
        } else {
            return function(std::forward<Args>(args)...);
        }
    }

private:
    Function m_installed;
    Function m_fallback;
};

struct ErrorInfo;
struct Document;
class PaintPart;

// Every hook of the component. Each is defined by the module that calls it (named first),
// lives until the process ends (the runtime's closing step runs from an exit handler) and
// is installed by the module named after "installed by".
namespace hooks {

// automation: turns an error raised by a member into its number and text. Default: the
// runtime's own errors and std::exception. Installed by the component module, which knows
// the component's error type.
Hook<ErrorInfo(std::exception_ptr)>& errorTranslator();
// automation: runs before every call. Default: nothing. Installed by the component module,
// which opens its windowing again there after a host closed it.
Hook<void()>& beforeCall();
// automation: the module's own closing step, before the runtime deletes the application
// object. Default: nothing. Installed by the component module (it releases the shared
// connection).
Hook<void()>& beforeShutdown();

// data: the embedded database's "now" (its SQL function tavorin_now()). Default: this
// process's clock. Installed by the statement context with the clock the Clock setting pins.
Hook<QDateTime()>& serverClock();
// data: runs before every open, execute and recordset open; `call` names the call (made
// only when asked). An exception thrown there fails the call, which never reaches the
// database. Default: nothing. Installed by the tests' fault switch (failNthDatabaseCall).
Hook<void(const std::function<QString()>& call)>& databaseCall();

// reportengine: a print job in place of the CUPS printer. None by default. Installed by the
// window tests, which count jobs without a printer.
Hook<void(const Document& document, const QString& jobName)>& printJob();

// reportengine: makes the application object one that paints (a QGuiApplication, made by
// the part) before the paint part paints. Default: nothing (a host's own application is the
// host's). Installed by the component module, which replaces its own plain application.
Hook<void(PaintPart& part)>& paintingApplication();

// reportengine: a finished PDF's bytes as they go to their file, signed where the office
// signs its statements; `reason` says what the PDF is. Default: the bytes unchanged.
// Installed by the statement context, which reads the signing certificate's settings.
Hook<QByteArray(const QByteArray& pdf, const QString& reason)>& pdfSigning();

// context: shows the connection-failure notice (unless the run is unattended). None by
// default: the notice goes to standard error. Installed by the windows with a message box.
Hook<void(const QString& text, const QString& title)>& notification();

// windows: why no window can be put before anyone now (no display, one that cannot be
// opened); empty when one can. Default: empty. Installed by the component module from the
// application it made for a host without one.
Hook<QString()>& windowless();

// windows: draws the progress of a statement built without its window: (minimum, maximum,
// value) as the value moves, (0, 0, -1) once the build has ended. Default: nothing. Installed
// by the component module with the terminal's bar when standard error is a terminal.
Hook<void(int minimum, int maximum, int value)>& unattendedProgress();

} // namespace hooks

} // namespace tavorin
