// The time the replay's report takes to write its lines, apart from the
// jobs it runs: COUNT job lines (default 1000000), a first line and an end
// line, each round timed, the best of ROUNDS (default 5) printed, with the
// FNV-1a of every byte written so that two builds can be shown to write the
// same lines:
//   report_lines_bench [COUNT [ROUNDS]]
//   lines 1000002 bytes N best-seconds S ns-per-line T fnv1a H
// The jobs are a fixed mix of every outcome: paths of plain ASCII, of UTF-8
// and of bytes that are not UTF-8; a reason with a quote and a tab; the
// stops of a run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "replay/report.h"

namespace {

using net::replay::JobResult;
using net::replay::Verdict;

// The jobs a round cycles through.
std::vector<JobResult> job_mix() {
    std::vector<JobResult> jobs;
    const char* const paths[] = {"d0001/j0042", "d0002/caf\xc3\xa9/j7", "d0003/\xff\xfe/j1",
                                 "d0004/a \"quoted\" name/j9"};
    for (const char* path : paths) {
        for (size_t v = 0; v < net::replay::VERDICT_COUNT; ++v) {
            JobResult r;
            r.path = path;
            r.verdict = Verdict(v);
            r.expansions = 123456789 + v;
            r.difference.offset = 17 * v;
            r.by_time_limit = v % 2 == 0;
            if (r.verdict == Verdict::UNREADABLE)
                r.reason = "network.inp: cannot open:\t\"denied\"";
            if (v == 1) r.run = net::RunResult{201, true, net::Site::EDGE_TAIL_INDEX};
            jobs.push_back(r);
        }
    }
    return jobs;
}

struct Round {
    double seconds = 0;
    size_t bytes = 0;
};

// The lines of one round, each handed to `take` as it is written.
template <typename Take>
void write_lines(const std::vector<JobResult>& jobs, size_t count, Take&& take) {
    net::replay::RunKey run;
    run.dir = "archive";
    run.budget.expansions = 1000000;
    net::replay::Tally tally;
    take(net::replay::header_line(run));
    for (size_t i = 0; i < count; ++i) {
        const JobResult& job = jobs[i % jobs.size()];
        take(net::replay::job_line(job));
        ++tally.count[size_t(job.verdict)];
    }
    take(net::replay::end_line(tally));
}

// A timed round keeps only the count of bytes; the hash is made apart.
Round one_round(const std::vector<JobResult>& jobs, size_t count) {
    Round round;
    const auto start = std::chrono::steady_clock::now();
    write_lines(jobs, count, [&round](const std::string& line) { round.bytes += line.size(); });
    round.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return round;
}

uint64_t hash_of_lines(const std::vector<JobResult>& jobs, size_t count) {
    constexpr uint64_t FNV_PRIME = 1099511628211ULL;
    uint64_t hash = 14695981039346656037ULL;
    write_lines(jobs, count, [&hash](const std::string& line) {
        for (const char c : line) hash = (hash ^ static_cast<unsigned char>(c)) * FNV_PRIME;
    });
    return hash;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::vector<JobResult> jobs = job_mix();
    Round best;
    for (int k = 0; k < std::max(rounds, 1); ++k) {
        const Round round = one_round(jobs, count);
        if (k == 0 || round.seconds < best.seconds) best = round;
    }
    std::printf("lines %zu bytes %zu best-seconds %.3f ns-per-line %.1f fnv1a %016llx\n", count + 2,
                best.bytes, best.seconds, best.seconds * 1e9 / double(count + 2),
                static_cast<unsigned long long>(hash_of_lines(jobs, count)));
    return 0;
}
