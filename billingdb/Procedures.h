#pragma once

#include "ProcedureDefinition.h"

namespace tavorin {

// Every procedure the component calls, in the neutral SQL of SqlDialect.
const QVector<ProcedureDefinition>& billingProcedures();

} // namespace tavorin
