#include "data/ServerClock.h"

namespace tavorin::data {

namespace {
std::function<QDateTime()>& clockFunction() {
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

void ServerClock::setClockFunction(std::function<QDateTime()> clock) {
    clockFunction() = std::move(clock);
}

QDateTime ServerClock::now() {
    const auto& clock = clockFunction();
    return clock ? clock() : QDateTime::currentDateTime();
}

} // namespace tavorin::data
