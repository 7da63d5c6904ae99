#pragma once

#include <QString>
#include <optional>

namespace tavorin {

// An error a member reports while its call still succeeds: a failed EstablishedConnection
// returns False and leaves the reason on its object, as the front-end's error object would
// hold it. The call machinery takes the note when the member returns and gives the object
// that number and text in place of "no error".
struct CallNote {
    int number = 0;
    QString description;
};

void noteCallError(int number, const QString& description);
// The note of the call that just returned, if any; taking it clears it.
std::optional<CallNote> takeCallNote();

} // namespace tavorin
