#pragma once

#include "textstatement/StatementWorkspace.h"

namespace tavorin {

class Progress;
class StatementOutput;
struct StatementRequest;

// Builds the text statement of the request into a line store of its own and hands it to
// the output: the whole run of one statement window request. An error ends it at that
// step; the user's lines are then the last set a report was given (the previous request's,
// or the listing this one printed).
void BuildTextStatement(const StatementRequest& request, StatementWorkspace& ws, Progress& progress,
                        StatementOutput& output);

// PageNo, PageLines, TotalLines and DetailCount to 0, PageLength to 72.
void ResetPageState(PageState& pageState);

} // namespace tavorin
