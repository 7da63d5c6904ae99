#include "data/ServerClock.h"

#include "values/ProcessHooks.h"

namespace tavorin::data {

QDateTime ServerClock::now() {
    return hooks::serverClock()();
}

} // namespace tavorin::data

namespace tavorin::hooks {

Hook<QDateTime()>& serverClock() {
    static auto* hook = new Hook<QDateTime()>([] { return QDateTime::currentDateTime(); });
    return *hook;
}

} // namespace tavorin::hooks
