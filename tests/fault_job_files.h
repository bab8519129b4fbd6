// network-check's file calls over the real file system with faults
// planted: a chosen call fails with a chosen error from its nth time on
// (for a count of times, or for good), reads hand out and writes store
// fewer bytes than asked, standard input is a descriptor the test chose,
// and the descriptors open at once are counted.  Test-side only.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "platform/posix_job_files.h"

namespace net {

// READ is a read at an offset, READ_NEXT one from where the last ended.
enum class JobCall {
    OPEN_DIRECTORY,
    LIST,
    OPEN_FILE,
    READ,
    WHERE,
    OPEN_PATH,
    STATUS,
    READ_NEXT,
    TEMPORARY,
    CREATE,
    WRITE,
    CLOSE  // fails after the descriptor is let go, as the system's does
};

struct JobFault {
    JobCall call;
    int nth;  // counted from 1, over every thread
    int error;
    int times = 1;  // calls that fail from the nth on; 0: every one after it
};

class FaultJobFiles final : public JobFiles {
public:
    std::vector<JobFault> faults;
    size_t read_limit = 0;   // the most bytes one read hands out; 0: as asked
    size_t write_limit = 0;  // the most bytes one write stores; 0: as asked
    int standard_input_fd = -1;
    uint64_t open_files_limit = 1024;
    uint64_t memory_bytes = uint64_t{16} << 30;  // the machine's memory, as the replay is told
    unsigned cpu_count = 4;                      // the CPUs it may run on
    // Called before every read, with the descriptor read: a test may hold
    // a job there.
    std::function<void(int fd)> before_read;

    int open_root(const std::string& path, int& fd) override;
    int open_directory(int dir_fd, const char* name, int& fd) override;
    int open_below(int root_fd, const std::string& path, int& fd) override;
    int list(int dir_fd, std::vector<DirEntry>& entries) override;
    int status_at(int dir_fd, const char* name, bool follow, FileStatus& status) override {
        return real_.status_at(dir_fd, name, follow, status);
    }
    int open_file(int dir_fd, const char* name, bool follow, int& fd) override;
    int status(int fd, FileStatus& status) override;
    int read_at(int fd, uint64_t offset, uint8_t* buf, size_t size, size_t& got) override;
    int where(int fd, std::string& path) override;
    int close(int fd) override;
    uint64_t raise_open_files() override { return open_files_limit; }
    int path_status(const std::string& path, bool follow, FileStatus& status) override {
        return real_.path_status(path, follow, status);
    }
    int link_target(const std::string& path, std::string& target) override {
        return real_.link_target(path, target);
    }
    int open_path(const std::string& path, int& fd) override;
    int standard_input() override { return standard_input_fd; }
    int read(int fd, uint8_t* buf, size_t size, size_t& got) override;
    int make_temporary(int& fd) override;
    int create(const std::string& path, int& fd) override;
    int write(int fd, const uint8_t* buf, size_t size, size_t& stored) override;
    uint64_t memory() override { return memory_bytes; }
    unsigned cpus() override { return cpu_count; }

    // Calls of one kind made so far, and descriptors open now and at most.
    int calls(JobCall call);
    // Opens of files of this name that did not fail.
    int opens_of(const std::string& name);
    std::string where_of(int fd) {
        std::string path;
        return real_.where(fd, path) == 0 ? path : std::string();
    }
    int open_now() const { return open_now_; }
    int most_open() const { return most_open_; }

private:
    // The planted error of this call, 0 for none.
    int fault(JobCall call);
    void opened();

    PosixJobFiles real_;
    std::mutex mutex_;
    std::map<JobCall, int> counts_;
    std::map<std::string, int> opens_;
    std::atomic<int> open_now_{0};
    std::atomic<int> most_open_{0};
};

}  // namespace net
