// The report's files and the clock over POSIX, for network-check's replay.
#pragma once

#include "base/report_files.h"

namespace net {

class PosixReportFiles final : public ReportFiles {
public:
    int open(const char* path, bool writable, int& file, ReportKind& kind) override;
    int lock(int file) override;
    int read_at(int file, uint64_t offset, char* buf, size_t size, size_t& got) override;
    int append(int file, const char* buf, size_t size, size_t& stored) override;
    int sync(int file) override;
    int truncate(int file, uint64_t size) override;
    int close(int file) override;
    int64_t now_ns() override;
};

}  // namespace net
