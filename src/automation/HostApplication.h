#pragma once

namespace tavorin {

// The component shows windows, so a host without a Qt application object gets one the
// first time an object is created. Unattended hosts, and hosts with no display to talk
// to, get the offscreen platform (unless QT_QPA_PLATFORM already names one).
class HostApplication {
public:
    static void ensure(bool unattended);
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
