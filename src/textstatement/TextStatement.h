#pragma once

#include "textstatement/StatementWorkspace.h"

#include <functional>

namespace tavorin {

class Progress;
class ReportOutput;
struct StatementRequest;

// Builds the text statement of the request into a line store of its own and hands it to
// the output: the whole run of one statement window request. An error ends it at that
// step; the user's lines are then the last set a report was given (the previous request's,
// or the listing this one printed).
void BuildTextStatement(const StatementRequest& request, StatementWorkspace& ws, Progress& progress,
                        ReportOutput& output);

// A text statement build as the windows run it; BuildTextStatement is the real one, a test
// gives a window another.
using TextStatementBuild =
    std::function<void(const StatementRequest& request, StatementWorkspace& ws, Progress& progress,
                       ReportOutput& output)>;

// PageNo, PageLines, TotalLines and DetailCount to 0, PageLength to 72.
void ResetPageState(PageState& pageState);

} // namespace tavorin
