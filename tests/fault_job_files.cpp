/*
 * Each call first asks whether a planted error is due, then passes to the real file system, so a
 * planted failure normally means the real call is never made. Closing is the exception, and
 * opening the root consults no plan at all. One mutex guards the call and name counts, while the
 * open descriptor counts are atomics. The mutex is released before any real call, so a slow one
 * does not hold up other threads.
 */
#include "fault_job_files.h"

#include <algorithm>

namespace net {

int FaultJobFiles::fault(JobCall call) {
    const std::lock_guard lock(mutex_);
    // Calls that are about to fail are counted too, so the number moves on past a fault.
    const int n = ++counts_[call];
    for (const JobFault& f : faults) {
        if (f.call != call || n < f.nth) continue;
        // With nth 3 and times 2, calls 3 and 4 fail and call 5 goes through. The first entry in
        // list order that matches decides.
        if (f.times == 0 || n < f.nth + f.times) return f.error;
    }
    return 0;
}

int FaultJobFiles::calls(JobCall call) {
    const std::lock_guard lock(mutex_);
    return counts_[call];
}

int FaultJobFiles::opens_of(const std::string& name) {
    const std::lock_guard lock(mutex_);
    // Looking up an unknown name inserts a zero, so even this query changes the map and needs the
    // lock.
    return opens_[name];
}

void FaultJobFiles::opened() {
    const int now = ++open_now_;
    int most = most_open_.load();
    // A failed exchange reloads most, so the loop ends once this thread's count is stored or
    // another has stored one at least as high.
    while (now > most && !most_open_.compare_exchange_weak(most, now)) {
    }
}

int FaultJobFiles::open_root(const std::string& path, int& fd) {
    const int err = real_.open_root(path, fd);
    if (err == 0) opened();
    return err;
}

int FaultJobFiles::open_directory(int dir_fd, const char* name, int& fd) {
    if (const int err = fault(JobCall::OPEN_DIRECTORY)) return err;
    const int err = real_.open_directory(dir_fd, name, fd);
    if (err == 0) opened();
    return err;
}

int FaultJobFiles::open_below(int root_fd, const std::string& path, int& fd) {
    // Shares its count with open_directory, so nth runs over both.
    if (const int err = fault(JobCall::OPEN_DIRECTORY)) return err;
    const int err = real_.open_below(root_fd, path, fd);
    if (err == 0) opened();
    return err;
}

int FaultJobFiles::list(int dir_fd, std::vector<DirEntry>& entries) {
    if (const int err = fault(JobCall::LIST)) return err;
    return real_.list(dir_fd, entries);
}

int FaultJobFiles::open_file(int dir_fd, const char* name, bool follow, int& fd) {
    if (const int err = fault(JobCall::OPEN_FILE)) return err;
    const int err = real_.open_file(dir_fd, name, follow, fd);
    if (err == 0) {
        opened();
        const std::lock_guard lock(mutex_);
        ++opens_[name];
    }
    return err;
}

int FaultJobFiles::read_at(int fd, uint64_t offset, uint8_t* buf, size_t size, size_t& got) {
    got = 0;
    // Runs with no lock held and before the read is counted, so a thread held here does not block
    // the others.
    if (before_read) before_read(fd);
    if (const int err = fault(JobCall::READ)) return err;
    return real_.read_at(fd, offset, buf, read_limit ? std::min(size, read_limit) : size, got);
}

int FaultJobFiles::status(int fd, FileStatus& status) {
    if (const int err = fault(JobCall::STATUS)) return err;
    return real_.status(fd, status);
}

int FaultJobFiles::open_path(const std::string& path, int& fd) {
    if (const int err = fault(JobCall::OPEN_PATH)) return err;
    const int err = real_.open_path(path, fd);
    if (err == 0) opened();
    return err;
}

int FaultJobFiles::read(int fd, uint8_t* buf, size_t size, size_t& got) {
    got = 0;
    if (const int err = fault(JobCall::READ_NEXT)) return err;
    return real_.read(fd, buf, read_limit ? std::min(size, read_limit) : size, got);
}

int FaultJobFiles::make_temporary(int& fd) {
    if (const int err = fault(JobCall::TEMPORARY)) return err;
    const int err = real_.make_temporary(fd);
    if (err == 0) opened();
    return err;
}

int FaultJobFiles::create(const std::string& path, int& fd) {
    if (const int err = fault(JobCall::CREATE)) return err;
    const int err = real_.create(path, fd);
    if (err == 0) opened();
    return err;
}

int FaultJobFiles::write(int fd, const uint8_t* buf, size_t size, size_t& stored) {
    // Zeroed first, so a planted error reports nothing stored.
    stored = 0;
    if (const int err = fault(JobCall::WRITE)) return err;
    return real_.write(fd, buf, write_limit ? std::min(size, write_limit) : size, stored);
}

int FaultJobFiles::where(int fd, std::string& path) {
    if (const int err = fault(JobCall::WHERE)) return err;
    return real_.where(fd, path);
}

int FaultJobFiles::close(int fd) {
    // Lowered before the real close, so an open that reuses the freed descriptor cannot push the
    // peak too high.
    --open_now_;
    const int err = fault(JobCall::CLOSE);
    // Made even when a fault is due, so no descriptor leaks; the planted error then outranks the
    // real result.
    const int closed = real_.close(fd);
    return err != 0 ? err : closed;
}

}  // namespace net
