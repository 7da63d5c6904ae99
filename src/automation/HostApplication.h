#pragma once

namespace tavorin::automation {

// The component shows windows, so a host without a Qt application object gets one the
// first time an object is created. Unattended hosts, and hosts with no display to talk
// to, get the offscreen platform (unless QT_QPA_PLATFORM already names one).
class HostApplication {
public:
    static void ensure(bool unattended);
    // True when ensure() made the application (not the host).
    static bool createdByModule();
};

} // namespace tavorin::automation
