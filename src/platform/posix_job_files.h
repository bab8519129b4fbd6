// The job side's system calls over POSIX (base/job_files.h).
#pragma once

#include <unistd.h>

#include "base/job_files.h"

namespace net {

// Holds no state between calls: descriptors go out through int references and stay the caller's to
// close with close(). Apart from standard_input(), the methods returning int answer 0 or a system
// error number, with results in the reference arguments.
class PosixJobFiles final : public JobFiles {
public:
    int open_root(const std::string& path, int& file) override;
    int open_directory(int dir_fd, const char* name, int& file) override;
    // Tries openat2 first; on ENOSYS or EPERM it walks the path name by name, closing each
    // intermediate directory but leaving root_fd open.
    int open_below(int root_fd, const std::string& path, int& file) override;
    int list(int dir_fd, std::vector<DirEntry>& entries) override;
    int status_at(int dir_fd, const char* name, bool follow, FileStatus& status) override;
    int open_file(int dir_fd, const char* name, bool follow, int& file) override;
    int status(int file, FileStatus& status) override;
    int read_at(int file, uint64_t offset, uint8_t* buf, size_t size, size_t& got) override;
    int where(int file, std::string& path) override;
    int close(int file) override;
    uint64_t raise_open_files() override;
    int path_status(const std::string& path, bool follow, FileStatus& status) override;
    int link_target(const std::string& path, std::string& target) override;
    int open_path(const std::string& path, int& file) override;
    int standard_input() override { return STDIN_FILENO; }
    int read(int file, uint8_t* buf, size_t size, size_t& got) override;
    int make_temporary(int& file) override;
    int create(const std::string& path, int& file) override;
    int write(int file, const uint8_t* buf, size_t size, size_t& stored) override;
    // The smaller of physical memory and the address-space limit, or 0 when neither is known.
    uint64_t memory() override;
    unsigned cpus() override;
};

}  // namespace net
