#pragma once

#include "textstatement/StatementWorkspace.h"

namespace tavorin {

class Progress;
class StatementOutput;

// Builds the text statement of the request in context() into the line store and hands it
// to the output: the whole run of one statement window request. An error ends it at that
// step; the user's lines are then the last set a report was given (the previous request's,
// or the listing this one printed).
void BuildTextStatement(StatementWorkspace& ws, Progress& progress, StatementOutput& output);

// PageNo, PageLines, TotalLines and DetailCount to 0, PageLength to 72.
void ResetPageState(PageState& pageState);

} // namespace tavorin
