/*
 * Reads the time through a process-wide hook that starts as the local clock and is never deleted.
 */
#include "data/ServerClock.h"

#include "values/ProcessHooks.h"

namespace tavorin {

QDateTime ServerClock::now() {
    return hooks::serverClock()();
}

} // namespace tavorin

namespace tavorin::hooks {

Hook<QDateTime()>& serverClock() {
    static auto* hook = new Hook<QDateTime()>([] { return QDateTime::currentDateTime(); });
    return *hook;
}

} // namespace tavorin::hooks
