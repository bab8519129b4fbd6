/*
 * Each file operation takes the next number of its own kind, then looks for a fault planted on
 * that number. A planted error is returned with the real file untouched, except in close; other
 * calls go through to it. The counts are never reset, so numbers run on across files.
 */
#include "report_fault_files.h"

#include <algorithm>

namespace net::test {

const ReportFault* FaultReportFiles::next_fault(ReportOp op) {
    // Counted before the search, so a failed call uses up its number: a retry of APPEND 3 is
    // APPEND 4.
    const int nth = ++calls_[op];
    for (const ReportFault& fault : faults)
        if (fault.op == op && fault.nth == nth) return &fault;
    return nullptr;
}

int FaultReportFiles::open(const char* path, bool writable, int& file, ReportKind& kind) {
    if (const ReportFault* fault = next_fault(ReportOp::OPEN)) return fault->error;
    return real_.open(path, writable, file, kind);
}

int FaultReportFiles::lock(int file) {
    if (const ReportFault* fault = next_fault(ReportOp::LOCK)) return fault->error;
    return real_.lock(file);
}

int FaultReportFiles::read_at(int file, uint64_t offset, char* buf, size_t size, size_t& got) {
    got = 0;
    if (const ReportFault* fault = next_fault(ReportOp::READ)) return fault->error;
    return real_.read_at(file, offset, buf, size, got);
}

int FaultReportFiles::append(int file, const char* buf, size_t size, size_t& stored) {
    stored = 0;
    const ReportFault* fault = next_fault(ReportOp::APPEND);
    if (fault && fault->error != 0) return fault->error;
    // With 9 planted, a 50-byte write passes on 9 bytes; the min keeps a larger figure from
    // reading past buf.
    return real_.append(file, buf, fault ? std::min(size, fault->stored) : size, stored);
}

int FaultReportFiles::sync(int file) {
    if (const ReportFault* fault = next_fault(ReportOp::SYNC)) return fault->error;
    const int error = real_.sync(file);
    if (error == 0) ++syncs;
    return error;
}

int FaultReportFiles::truncate(int file, uint64_t size) {
    if (const ReportFault* fault = next_fault(ReportOp::TRUNCATE)) return fault->error;
    return real_.truncate(file, size);
}

int FaultReportFiles::close(int file) {
    const ReportFault* fault = next_fault(ReportOp::CLOSE);
    const int error = real_.close(file);  // the file is let go whatever is planted
    return fault ? fault->error : error;
}

// One atomic addition gives the new value: from 0, a step of 2 reads 2, then 4.
int64_t FaultReportFiles::now_ns() { return now_ += clock_step_ns.load(); }

}  // namespace net::test
