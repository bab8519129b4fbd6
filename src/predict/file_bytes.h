// The bytes of network.inp as the explainer looks at them around the line
// it reads: held in memory, or read from an open file through a window, so
// that looking costs the same memory whatever the size of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/job_files.h"

namespace net::predict {

// The bytes of network.inp read from a file at once: many pieces per
// system call, and a fixed cost whatever the file's size.
constexpr size_t INPUT_WINDOW = size_t{64} * 1024;

class FileBytes {
public:
    // Bytes held by the caller, who keeps them while these are looked at.
    explicit FileBytes(std::string_view held);
    // The file open as `file`, read through files; size: its size when it
    // was opened.  The file stays the caller's.
    FileBytes(JobFiles& files, int file, uint64_t size);

    // Where a read fails, the bytes end there, and the error is kept.
    uint64_t size() const { return size_; }
    // The byte at offset, below size(); 0 once a read has failed.
    uint8_t at(uint64_t offset) {
        if (offset - base_ >= count_) refill(offset);
        return offset - base_ < count_ ? data_[offset - base_] : 0;
    }
    // The system's error number of the first read that failed; 0 when none.
    int error() const { return error_; }

private:
    void refill(uint64_t offset);

    JobFiles* files_ = nullptr;
    int file_ = -1;
    uint64_t size_ = 0;
    std::vector<uint8_t> window_;
    const uint8_t* data_ = nullptr;  // the bytes at hand, from base_ on
    size_t count_ = 0;
    uint64_t base_ = 0;
    int error_ = 0;
};

}  // namespace net::predict
