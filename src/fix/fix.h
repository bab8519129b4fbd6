// network-check --fix on one file: the repair, both texts checked as a run
// reads them and predicted, what remains that no repair answers, and what
// the repair changes in the run.
#pragma once

#include <string>
#include <string_view>

#include "check/check.h"
#include "fix/repair.h"

namespace net::fix {

// The exit statuses of --fix: nothing to repair; repaired (a diff printed
// or the file rewritten) and nothing left; findings left that no repair
// answers, repaired or not.  With several files, the highest.
constexpr int NOTHING_TO_REPAIR = 0;
constexpr int REPAIRED = 1;
constexpr int FINDINGS_REMAIN = 3;

struct Checked {
    Repaired repaired;
    check::Report before;  // of the file as it is
    check::Report after;   // of the repaired text: its findings are the ones that remain
};

// The file repaired and both texts checked.  `options` gives the prediction
// run's budget; no better route is searched for, no trace or picture made.
Checked fix_file(std::string_view bytes, const check::AnswerOptions& options);

int fix_status(const Checked& checked);

// The outcome of a run in a few words: "stops with 201 at 0000:075D (line
// 3)", "route of 4 nodes, value 12.500000".
std::string outcome_words(const check::Report& report);

// Whether the run of the repaired text ends as the run of the file does:
// the same status, the same stop and the same network.out.
bool same_outcome(const check::Summary& a, const check::Summary& b);

// What is told after the diff, each line naming the file as `shown`: the
// findings that remain, the count of edge lines the lines suggest when the
// first line's count disagrees with them, and one line on what the repair
// changes in the run.
std::string told_after(const Checked& checked, std::string_view shown);

}  // namespace net::fix
