#include "predict/file_bytes.h"

namespace net::predict {

FileBytes::FileBytes(std::string_view held)
    : size_(held.size()),
      data_(reinterpret_cast<const uint8_t*>(held.data())),
      count_(held.size()) {}

FileBytes::FileBytes(JobFiles& files, int file, uint64_t size)
    : files_(&files), file_(file), size_(size) {}

// The window is put where offset is: the explainer looks forward from the
// line it reads, so a window serves many looks.
void FileBytes::refill(uint64_t offset) {
    count_ = 0;
    if (!files_ || offset >= size_) return;
    window_.resize(INPUT_WINDOW);
    base_ = offset;
    size_t got = 0;
    const int err = files_->read_at(file_, offset, window_.data(), window_.size(), got);
    if (err != 0 || got == 0) {
        // a failed read, or a file that has shrunk since: the bytes end here
        if (error_ == 0) error_ = err;
        size_ = offset;
        return;
    }
    data_ = window_.data();
    count_ = got;
}

}  // namespace net::predict
