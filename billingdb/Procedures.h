#pragma once

#include "ProcedureDefinition.h"

namespace tavorin::billingdb {

// Every procedure the component calls, in the neutral SQL of SqlDialect.
const QVector<ProcedureDefinition>& billingProcedures();

} // namespace tavorin::billingdb
