// The report's files with faults planted: any chosen call of one kind
// fails with any chosen error, an append can store only part of its bytes,
// and the clock is the test's own.  Over the real files, so what a run
// leaves can be read back; every sync is counted.  Test-side only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/report_files.h"

namespace net::test {

enum class ReportOp { OPEN, LOCK, READ, APPEND, SYNC, TRUNCATE, CLOSE };

// The nth call (from 1) of op fails with error; an APPEND with error 0
// stores only `stored` bytes of what it is given and reports success.
struct ReportFault {
    ReportOp op;
    int nth;
    int error;
    size_t stored = 0;
};

class FaultReportFiles final : public ReportFiles {
public:
    std::vector<ReportFault> faults;
    // The clock moves on by this much at each reading of it (from any thread).
    std::atomic<int64_t> clock_step_ns = 0;
    // The syncs that reached the file.
    int syncs = 0;

    int open(const char* path, bool writable, int& file, ReportKind& kind) override;
    int lock(int file) override;
    int read_at(int file, uint64_t offset, char* buf, size_t size, size_t& got) override;
    int append(int file, const char* buf, size_t size, size_t& stored) override;
    int sync(int file) override;
    int truncate(int file, uint64_t size) override;
    int close(int file) override;
    int64_t now_ns() override;

private:
    // Counts the call; the fault planted for it, or nullptr.
    const ReportFault* next_fault(ReportOp op);

    PosixReportFiles real_;
    std::map<ReportOp, int> calls_;
    std::atomic<int64_t> now_ = 0;
};

}  // namespace net::test
