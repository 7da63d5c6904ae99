#pragma once

#include <QString>

namespace tavorin {

// Has the billing database post the room charges due up to the first discharge notice of
// the admission, or up to now when there is none. Every call runs all three procedures.
void RunAutomaticRoomCharging(const QString& admissionNumber);

} // namespace tavorin
