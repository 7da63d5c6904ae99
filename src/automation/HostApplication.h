#pragma once

#include <QString>
#include <functional>

namespace tavorin {

// The component shows windows, so a host without a Qt application object gets one the
// first time an object is created. Unattended hosts get the offscreen platform (unless
// QT_QPA_PLATFORM names another). Every other host gets the display it names (Wayland,
// X), asked first whether it answers, with the offscreen platform as the last resort:
// Qt ends a process whose platform cannot be opened, and the component never ends its
// host. A host left offscreen that way works on unattended, and windowless() says why
// it has no windows to show. An unattended host's application is a plain QCoreApplication
// (it shows no window, and a text statement paints nothing), replaced by a QGuiApplication
// the first time a report is painted (ensurePainting()).
//
// The QApplication itself is made by the module's windows part, so the widgets are loaded
// only when a host may see windows: ensure() is handed the part's way of making one.
class HostApplication {
public:
    // Makes the application object that shows widgets; argc and argv live as long as it.
    using WidgetApplicationMaker = void (*)(int& argc, char** argv);
    // Makes the application object that paints (the paint part's QGuiApplication).
    using PaintingApplicationMaker = std::function<void(int& argc, char** argv)>;
    // An unattended run gets a plain QCoreApplication.
    static void ensure(bool unattended, WidgetApplicationMaker makeWidgetApplication);
    // Replaces the plain application ensure() made by one that paints, with the same
    // arguments; a host's own application, or one that paints already, stays.
    static void ensurePainting(const PaintingApplicationMaker& makePaintingApplication);
    // Why the windows of the application that ensure() made cannot be put before anyone
    // (no display, one that cannot be opened, offscreen for an unattended run); empty when
    // they can, or when the application is the host's own.
    static QString windowless();
    // Qt's windowing wants a private runtime folder and warns on every start without one
    // (a service account, a cron job, a container): make the one it would fall back to,
    // quietly, before the application object is made.
    static void ensureRuntimeDirectory();
    // True when ensure() made the application (not the host).
    static bool createdByModule();
    // Runs the module's own closing step (hooks::beforeShutdown(): it releases the shared
    // connection), then deletes
    // the application ensure() made, so the component's windows and connection go while Qt
    // is whole. A later object starts again.
    static void shutdown();
    // Makes sure shutdown() runs at process exit before the statics created so far are
    // destroyed; called again after each object, so it stays ahead of the windows'.
    static void scheduleShutdownAtExit();
};

} // namespace tavorin
