#pragma once

#include <QString>

namespace tavorin {

// One room period as the consolidated report shows it: eight texts, in the report's order.
struct RoomPeriodSlot {
    QString FDate;
    QString FTime;
    QString TDate;
    QString TTime;
    QString Room;
    QString Rate;
    QString days;
    QString Amount;

    bool operator==(const RoomPeriodSlot&) const = default;
};

} // namespace tavorin
