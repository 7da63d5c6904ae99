#include "values/CallNote.h"

namespace tavorin {

namespace {

// Calls run on the component's one thread, one at a time.
std::optional<CallNote>& pending() {
    static std::optional<CallNote> note;
    return note;
}

} // namespace

void noteCallError(int number, const QString& description) {
    pending() = CallNote{number, description};
}

std::optional<CallNote> takeCallNote() {
    std::optional<CallNote> note;
    note.swap(pending());
    return note;
}

} // namespace tavorin
