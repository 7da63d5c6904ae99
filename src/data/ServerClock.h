#pragma once

#include <QDateTime>
#include <functional>

namespace tavorin::data {

// The embedded database has no server of its own: its "now" is this process's clock. The
// component installs its clock here (data sits below the settings that pin it), and the
// SQL function tavorin_now() of every embedded connection reads it.
class ServerClock {
public:
    static void setClockFunction(std::function<QDateTime()> clock);
    static QDateTime now();
};

} // namespace tavorin::data
