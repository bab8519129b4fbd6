// A FILE of the command line opened as the check reads it, through the
// system calls of base/job_files.h: a directory standing for the job's
// network.inp in it, standard input, and anything that cannot be read at
// an offset (a pipe, a terminal, a device) copied first to a temporary
// file, so that the check reads every FILE a window at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/job_files.h"

namespace net::cli {

// The FILE that is standard input, and its name in what is told.
constexpr char STANDARD_INPUT[] = "-";
constexpr char STANDARD_INPUT_NAME[] = "<stdin>";

// The name a FILE goes by in what is told.
std::string told_name(const std::string& path);

// A FILE that is a directory stands for the job's network.inp in it; a
// directory without one is the FILE itself, which cannot be read.
std::string input_path(JobFiles& files, const std::string& path);

// Why the FILE path cannot be read for the reason err: the system's words,
// but for a symbolic link whose target is missing, which the system
// reports as the link missing.
std::string why_unreadable(JobFiles& files, const std::string& path, int err);

// Why a FILE could not be opened: the system's error number, and whether
// it was the temporary copy that could not be written.
struct OpenError {
    int error = 0;
    bool in_copy = false;
};

// A FILE open to be read at any offset; what this opened, it closes.
class InputFile {
public:
    explicit InputFile(JobFiles& files) : files_(files) {}
    ~InputFile() { release(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens path (STANDARD_INPUT: standard input), copying it first when it
    // is not a regular file.
    OpenError open(const std::string& path);
    int file() const { return file_; }
    uint64_t size() const { return size_; }

private:
    void release();

    JobFiles& files_;
    int file_ = -1;
    bool owned_ = false;  // opened here, so closed here: never standard input
    uint64_t size_ = 0;
};

// The whole FILE path (STANDARD_INPUT: the rest of standard input) into
// bytes; the system's error number of what failed, 0 when it is read.
int read_whole(JobFiles& files, const std::string& path, std::vector<uint8_t>& bytes);

// All of size bytes written to file; the system's error number when they
// cannot be (ENOSPC for a write that stores nothing).
int write_all(JobFiles& files, int file, const uint8_t* bytes, size_t size);

}  // namespace net::cli
