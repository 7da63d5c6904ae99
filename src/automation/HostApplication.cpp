#include "automation/HostApplication.h"

#include "automation/TerminalProgress.h"
#include "values/ProcessHooks.h"
#include "values/SharedLibrary.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QStringList>
#include <QVariant>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {
bool created = false;
// The application ensure() made is a plain QCoreApplication (an unattended run that has
// painted nothing yet).
bool plain = false;
int scheduled = 0;
QString windowlessReason;

const QByteArray offscreen = QByteArrayLiteral("offscreen");

// Qt's fontconfig font database, destroyed with the application, releases fontconfig's
// current configuration, and asking for it loads it (every configuration file parsed)
// when no font was ever asked for: a run that drew no glyph would pay for the fonts at
// its end. An empty configuration made current first is what is released instead. What
// had been loaded is released by the exchange all the same, and the next application
// loads the configuration again, as it would have. Nothing is done when fontconfig is not
// in the process.
void releaseFontConfigurationCheaply() {
    void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!fontconfig) {
        return;
    }
    using Create = void* (*)();
    using SetCurrent = int (*)(void*);
    using Destroy = void (*)(void*);
    const auto create = reinterpret_cast<Create>(dlsym(fontconfig, "FcConfigCreate"));
    const auto setCurrent = reinterpret_cast<SetCurrent>(dlsym(fontconfig, "FcConfigSetCurrent"));
    const auto destroy = reinterpret_cast<Destroy>(dlsym(fontconfig, "FcConfigDestroy"));
    if (create && setCurrent && destroy) {
        if (void* empty = create()) {
            // Made current, it holds a reference of its own; the one from its making goes.
            setCurrent(empty);
            destroy(empty);
        }
    }
    dlclose(fontconfig);
}

// Why the X display cannot be opened, empty when it answers. The connection is made and
// closed again as Qt's X platform would make it (the same display name, the same
// authorization), so a display that answers here answers Qt too.
QString xDisplayProblem() {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        return u"no X display is named (DISPLAY is not set)"_s;
    }
    // The X client library is opened here, not linked: only an attended run on X asks, and
    // every other run (an unattended one above all) never maps it. Qt's X platform needs
    // the same library, so a display is no use without it; it is kept open for that
    // platform, if it comes.
    const SharedLibrary xcb("libxcb.so.1");
    xcb_connection_t* (*connect)(const char*, int*) = nullptr;
    int (*hasError)(xcb_connection_t*) = nullptr;
    void (*disconnect)(xcb_connection_t*) = nullptr;
    if (!xcb.isOpen() || !xcb.resolve(connect, "xcb_connect") ||
        !xcb.resolve(hasError, "xcb_connection_has_error") ||
        !xcb.resolve(disconnect, "xcb_disconnect")) {
        return u"the X display \"%1\" (DISPLAY) cannot be opened: the X client library "
               u"libxcb.so.1 cannot be loaded (%2)"_s.arg(QString::fromLocal8Bit(display),
                                                          xcb.why());
    }
    xcb_connection_t* connection = connect(display.constData(), nullptr);
    const int error = hasError(connection);
    disconnect(connection);
    QString why;
    switch (error) {
    case 0:
        return {};
    case XCB_CONN_ERROR:
        why = u"no X server answers there, or it refused this user (the "
              u"authorization in XAUTHORITY)"_s;
        break;
    case XCB_CONN_CLOSED_PARSE_ERR:
        why = u"that is no display name (HOST:NUMBER or :NUMBER)"_s;
        break;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        why = u"the X server has no such screen"_s;
        break;
    default:
        why = u"the connection failed (X client error %1)"_s.arg(error);
        break;
    }
    return u"the X display \"%1\" (DISPLAY) cannot be opened: %2"_s.arg(
        QString::fromLocal8Bit(display), why);
}

// Why the Wayland display cannot be opened, empty when its compositor's socket takes a
// connection.
QString waylandDisplayProblem() {
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) {
        return u"no Wayland display is named (WAYLAND_DISPLAY is not set)"_s;
    }
    const auto problem = [&](const QString& why) {
        return u"the Wayland display \"%1\" (WAYLAND_DISPLAY) cannot be opened: %2"_s.arg(
            QString::fromLocal8Bit(name), why);
    };
    QByteArray path = name;
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) {
            return problem(u"XDG_RUNTIME_DIR, the folder of its socket, is not set"_s);
        }
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path)) {
        return problem(u"the path of its socket is too long"_s);
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return problem(QString::fromLocal8Bit(std::strerror(errno)));
    }
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    return rc == 0 ? QString()
                   : problem(u"%1 (%2)"_s.arg(QString::fromLocal8Bit(path),
                                              QString::fromLocal8Bit(std::strerror(error))));
}

bool isX(const QByteArray& platform) {
    return platform == "xcb";
}

bool isWayland(const QByteArray& platform) {
    return platform.startsWith("wayland");
}

// The platforms Qt is to try, in order, always ending with the offscreen one; the first
// one wanted (before any was found wanting); and why the displays that were left out
// cannot be opened.
struct PlatformChoice {
    QByteArray platforms;
    QByteArray wanted;
    QStringList problems;
};

PlatformChoice choosePlatform(bool unattended) {
    PlatformChoice choice;
    QByteArrayList asked;
    const QByteArray named = qgetenv("QT_QPA_PLATFORM");
    if (!named.isEmpty()) {
        asked = named.split(';');
    } else if (unattended) {
        asked = {offscreen};
    } else {
        // As Qt itself would choose: Wayland when a compositor is named, then X.
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            asked << QByteArrayLiteral("wayland");
        }
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            asked << QByteArrayLiteral("xcb");
        }
        if (asked.isEmpty()) {
            choice.problems << u"no display is named (neither DISPLAY nor "
                               u"WAYLAND_DISPLAY is set)"_s;
        }
    }
    asked.removeAll(QByteArray());
    QByteArrayList kept;
    for (const QByteArray& entry : std::as_const(asked)) {
        // An entry may carry the plugin's arguments after a colon.
        const QByteArray platform = entry.split(':').front().trimmed().toLower();
        if (choice.wanted.isEmpty()) {
            choice.wanted = platform;
        }
        const QString problem = isX(platform)         ? xDisplayProblem()
                                : isWayland(platform) ? waylandDisplayProblem()
                                                      : QString();
        if (problem.isEmpty()) {
            kept << entry;
        } else if (!choice.problems.contains(problem)) {
            choice.problems << problem;
        }
    }
    if (!kept.contains(offscreen)) {
        kept << offscreen;
    }
    choice.platforms = kept.join(';');
    return choice;
}

// A host without a Qt application of its own gets one on the component's thread, on
// purpose: Qt's warning that it is not the main thread would reach the clerk on every run.
QtMessageHandler previousHandler = nullptr;
void withoutThreadWarning(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    if (type == QtWarningMsg &&
        message == QLatin1String("WARNING: QApplication was not created in the main() thread.")) {
        return;
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    } else {
        qt_message_output(type, context, message);
    }
}
} // namespace

void HostApplication::ensureRuntimeDirectory() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        return;
    }
    const QByteArray dir = QByteArray("/tmp/runtime-") + QByteArray::number(getuid());
    if (mkdir(dir.constData(), 0700) == 0 || errno == EEXIST) {
        struct stat info;
        // Only a folder of our own that nobody else can enter, as Qt itself demands.
        if (lstat(dir.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == getuid() && (info.st_mode & 0777) == 0700) {
            qputenv("XDG_RUNTIME_DIR", dir);
        }
    }
}

namespace {

// What ensure() chose, for the application that replaces a plain one.
bool madeUnattended = false;
PlatformChoice madeChoice;

// The arguments of the application ensure() made, which live as long as it: the platforms
// as its own -platform argument, which Qt reads before QT_QPA_PLATFORM, so the host's
// environment stays as it was, for its own children and for the next application after
// TavorinUninitialize.
QByteArray platforms;
char applicationName[] = "prjTavorin";
char platformOption[] = "-platform";
char* arguments[4];
int argumentCount;

void setArguments() {
    platforms = madeChoice.platforms;
    arguments[0] = applicationName;
    arguments[1] = platformOption;
    arguments[2] = platforms.data();
    arguments[3] = nullptr;
    argumentCount = 3;
}

// Makes the application with Qt's warning about the thread kept from the clerk.
template <typename Make> void makeApplication(Make make) {
    // Lives until the process ends: windows and timers of any later request need it.
    previousHandler = qInstallMessageHandler(withoutThreadWarning);
    struct RestoreHandler {
        ~RestoreHandler() { qInstallMessageHandler(previousHandler); }
    };
    const RestoreHandler restore;
    make();
}

// The platform the application's windowing opened; for a plain application, the one Qt
// will open once it paints: the first of the platforms that answered.
QByteArray platformOpened() {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && application->inherits("QGuiApplication")) {
        // Asked by name: the core does not link Qt's GUI library.
        return application->property("platformName").toString().toLatin1();
    }
    return madeChoice.platforms.split(';').front().split(':').front().trimmed().toLower();
}

void describeWindowless() {
    const bool unattended = madeUnattended;
    const PlatformChoice& choice = madeChoice;
    const bool fellBack = platformOpened() == offscreen && choice.wanted != offscreen;
    if (fellBack) {
        windowlessReason = choice.problems.isEmpty()
                               ? u"Qt could not open the display with its "
                                 u"platform %1"_s.arg(QString::fromLatin1(choice.wanted))
                               : choice.problems.join(u"; "_s);
    } else if (unattended && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        windowlessReason = u"the component's windowing was opened offscreen for an "
                           u"unattended run (the Unattended setting was on when "
                           u"its first object was made; after TavorinUninitialize "
                           u"the next object opens the display)"_s;
    } else if (unattended) {
        windowlessReason = u"the component's windowing was opened without windows "
                           u"for an unattended run (the Unattended setting was on "
                           u"when its first object was made; after "
                           u"TavorinUninitialize the next object opens the "
                           u"display)"_s;
    } else {
        // A display, or the platform the host named itself (offscreen for its own tests):
        // whoever chose it closes those windows.
        windowlessReason.clear();
    }
}

} // namespace

void HostApplication::ensure(bool unattended, WidgetApplicationMaker makeWidgetApplication) {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    ensureRuntimeDirectory();
    madeUnattended = unattended;
    madeChoice = choosePlatform(unattended);
    setArguments();
    // An unattended run shows no window, and most of its runs paint nothing either (a
    // text statement, its summary): it starts as a plain application, without Qt's GUI
    // library, and becomes one that paints when it first paints (ensurePainting()).
    if (unattended) {
        makeApplication([] { new QCoreApplication(argumentCount, arguments); });
    } else {
        makeApplication([&] { makeWidgetApplication(argumentCount, arguments); });
    }
    created = true;
    plain = unattended;
    describeWindowless();
}

void HostApplication::ensurePainting(const PaintingApplicationMaker& makePaintingApplication) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (!created || !plain || application == nullptr || application->inherits("QGuiApplication")) {
        return;
    }
    // Replaced on the same thread, as TavorinUninitialize and the next object replace it.
    // What the component keeps across it: its SQL sessions hold their own handles (Qt's
    // registry of connections is emptied with the application, the sessions are not
    // closed), the message handler is the host's, and the component starts no timer nor
    // socket notifier of its own; what was made the application's child (the terminal's
    // progress bar) is made again.
    delete application;
    setArguments();
    makeApplication([&] { makePaintingApplication(argumentCount, arguments); });
    plain = false;
    describeWindowless();
    TerminalProgress::installWhenOnTerminal();
}

QString HostApplication::windowless() {
    return created ? windowlessReason : QString();
}

bool HostApplication::createdByModule() {
    return created;
}

void HostApplication::shutdown() {
    hooks::beforeShutdown()();
    if (!created || QCoreApplication::instance() == nullptr) {
        return;
    }
    releaseFontConfigurationCheaply();
    delete QCoreApplication::instance();
    created = false;
    plain = false;
}

void HostApplication::scheduleShutdownAtExit() {
    // Exit handlers run in reverse order of registration, static destructors among them:
    // registering again puts the shutdown before everything that exists so far. A host
    // that creates and releases objects all day registers a bounded number of times.
    constexpr int MostRegistrations = 256;
    if (scheduled >= MostRegistrations) {
        return;
    }
    ++scheduled;
    std::atexit([] { HostApplication::shutdown(); });
}

} // namespace tavorin

namespace tavorin::hooks {

// Never destroyed: shutdown() runs from an exit handler.
Hook<void()>& beforeShutdown() {
    static auto* hook = new Hook<void()>();
    return *hook;
}

} // namespace tavorin::hooks
