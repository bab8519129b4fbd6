// The report's file: opened as a regular file only, with the one writer's
// lock held for the run, read back in lines of a bounded length, and
// written in whole lines only.  A write that fails or stores less than its
// line cuts the file back to its last whole line, and no line is written
// after it, so the report is always the start of the run's report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/report_files.h"

namespace net::replay {

// The longest report line read back: a job's path and reason, escaped,
// with room to spare.  A longer line is no line of a report.
constexpr size_t MAX_REPORT_LINE = 65536;

// A report's line is written to the disk at least this often, so a machine
// that loses its power loses at most the last second of the report.
constexpr int64_t REPORT_SYNC_INTERVAL_NS = 1'000'000'000;

// Opens the report at path, writable and locked, or for reading only.
// false with why ("cannot write 'R': ...", "cannot read 'R': ...") when
// it cannot be, is not a regular file, or another run holds its lock.  A
// file system without locks is a warning, and the report is opened.
// absent: for reading only, nothing is there (file is -1).
struct OpenedReport {
    int file = -1;
    bool absent = false;
    std::string warning;  // empty, or why the report could not be locked
};
bool open_report_file(ReportFiles& files, const std::string& path, bool writable,
                      OpenedReport& opened, std::string& why);

// The lines of an open report from an offset on, each without its line
// end.  A last line without its line end is torn.
class ReportLineReader {
public:
    ReportLineReader(ReportFiles& files, int file, uint64_t from = 0)
        : files_(files), file_(file), at_(from), read_to_(from) {}

    enum Got { LINE, TORN, TOO_LONG, END, ERROR };
    // The next line into line; ERROR with error set when it cannot be read.
    Got next(std::string& line);
    // The offset after the last line handed out.
    uint64_t offset() const { return at_; }
    int error() const { return error_; }

private:
    bool fill();

    ReportFiles& files_;
    int file_;
    uint64_t at_;         // of the first byte not handed out
    uint64_t read_to_;    // of the byte after those in buffer_
    std::string buffer_;  // the bytes from at_ to read_to_
    bool end_ = false;
    int error_ = 0;
};

// Appends whole lines to an open report.
class ReportWriter {
public:
    // whole: the size of the report's whole lines, all it keeps of what is
    // there, cut to at the first line written.
    ReportWriter(ReportFiles& files, int file, uint64_t whole)
        : files_(files), file_(file), whole_(whole), cut_due_(true) {}

    // Appends the line (with its line end); false once a write has failed,
    // the report then cut back to its last whole line.
    bool put(std::string_view line);
    // The report synced and closed; false when a write or this failed.
    bool close();
    // The error that ended the writing, 0 while none has.
    int error() const { return error_; }

private:
    bool write_whole(std::string_view line);
    void fail(int error);

    ReportFiles& files_;
    int file_;
    uint64_t whole_;
    bool cut_due_;
    int error_ = 0;
    int64_t sync_due_ = 0;
};

}  // namespace net::replay
