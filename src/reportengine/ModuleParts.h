#pragma once

#include <QString>

namespace tavorin {

// The factory a part of the module exports, from the part's file beside the core, loaded
// for the life of the process: what the part made (an application object, a face) may
// outlive any one request. `what` names the part in the ComponentError raised when the
// file or its factory cannot be loaded.
void* modulePartFactory(const char* file, const char* symbol, const QString& what);

} // namespace tavorin
