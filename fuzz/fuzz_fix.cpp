// network-check --fix on arbitrary bytes: the whole input is the file.
//
// Checked: the repair changes no byte but blanks, tabs, line ends and
// byte-order marks (what is left of the text without them is the same);
// fixing the fixed text changes nothing and makes no repair; the diff,
// applied as patch applies it, gives the fixed text; a file with no finding
// comes back byte for byte; every repair names a place of the file and
// replaces the bytes it says; with no repair, both runs end the same way,
// and the status says what was done.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fault_platform.h"
#include "fix/diff.h"
#include "fix/fix.h"
#include "fix/repair.h"
#include "fix_model.h"
#include "fuzz_common.h"
#include "run/run.h"

namespace net::fuzz {
namespace {

// A prediction run of a few thousand expansions: enough for most inputs to
// end, and no input a slow one.
constexpr uint64_t RUN_BUDGET = 1 << 16;

// The place of each repair, as an editor counts lines, holds the bytes it
// says it replaced.
void check_places(std::string_view file, const fix::Repaired& fixed) {
    size_t line_start = 0;
    int line = 1;
    size_t i = 0;
    for (const fix::Repair& r : fixed.repairs) {
        FUZZ_CHECK(r.line >= line);
        for (; line < r.line; ++line) {
            while (i < file.size() && file[i] != '\r' && file[i] != '\n') ++i;
            FUZZ_CHECK(i < file.size());
            i += file.substr(i, 2) == "\r\n" ? 2 : 1;
            line_start = i;
        }
        const size_t at = line_start + size_t(r.column - 1);
        FUZZ_CHECK(file.substr(at, r.before.size()) == r.before);
        FUZZ_CHECK(r.before != r.after);
    }
}

}  // namespace
}  // namespace net::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace net;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    check::AnswerOptions options;
    options.run_budget.expansions = fuzz::RUN_BUDGET;
    const fix::Checked checked = fix::fix_file(file, options);
    const fix::Repaired& fixed = checked.repaired;
    FUZZ_CHECK(test::numbers_only(fixed.text) == test::numbers_only(file));
    fuzz::check_places(file, fixed);
    const fix::Repaired again = fix::repair(fixed.text);
    FUZZ_CHECK(again.text == fixed.text);
    FUZZ_CHECK(again.repairs.empty());
    const std::string diff = fix::unified_diff("f", file, fixed.text);
    FUZZ_CHECK(diff.empty() == fixed.repairs.empty());
    FUZZ_CHECK(test::apply_diff(file, diff) == fixed.text);
    if (checked.before.findings.empty()) FUZZ_CHECK(fixed.text == file);
    if (fixed.repairs.empty()) {
        FUZZ_CHECK(fixed.text == file);
        FUZZ_CHECK(checked.before.summary.outcome == check::Outcome::NOT_DECIDED ||
                   fix::same_outcome(checked.before.summary, checked.after.summary));
    }
    const int status = fix::fix_status(checked);
    // a note (a negative coefficient) is no finding a repair must answer
    const auto& after = checked.after.findings;
    const bool remain = std::any_of(after.begin(), after.end(), [](const check::Finding& f) {
        return f.severity != check::Severity::NOTE;
    });
    FUZZ_CHECK(status == (remain                  ? fix::FINDINGS_REMAIN
                          : fixed.repairs.empty() ? fix::NOTHING_TO_REPAIR
                                                  : fix::REPAIRED));
    return 0;
}
