#pragma once

#include <QDateTime>

namespace tavorin {

// The embedded database has no server of its own: its "now" is this process's clock, read
// through hooks::serverClock(), where the component installs its clock (data sits below the
// settings that pin it). The SQL function tavorin_now() of every embedded connection reads
// it.
class ServerClock {
public:
    static QDateTime now();
};

} // namespace tavorin
