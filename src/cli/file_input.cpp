#include "cli/file_input.h"

#include <cerrno>
#include <cstring>

#include "report/escape.h"
#include "run/run.h"

namespace net::cli {

namespace {

// The bytes read or copied with one call.
constexpr size_t READ_PIECE = 65536;

// The rest of the file `from` appended to bytes.
int read_rest(JobFiles& files, int from, std::vector<uint8_t>& bytes) {
    for (;;) {
        const size_t held = bytes.size();
        bytes.resize(held + READ_PIECE);
        size_t got = 0;
        const int err = files.read(from, bytes.data() + held, READ_PIECE, got);
        bytes.resize(held + got);
        if (err != 0 || got == 0) return err;
    }
}

// The rest of the file `from` copied to a new temporary file, open as copy
// (-1 when it could not be made) for the caller to close.
OpenError spool(JobFiles& files, int from, int& copy) {
    if (const int err = files.make_temporary(copy); err != 0) {
        copy = -1;
        return {err, true};
    }
    std::vector<uint8_t> piece(READ_PIECE);
    for (;;) {
        size_t got = 0;
        if (const int err = files.read(from, piece.data(), piece.size(), got); err != 0)
            return {err, false};
        if (got == 0) return {};
        if (const int err = write_all(files, copy, piece.data(), got); err != 0) return {err, true};
    }
}

}  // namespace

std::string told_name(const std::string& path) {
    return path == STANDARD_INPUT ? STANDARD_INPUT_NAME : path;
}

std::string input_path(JobFiles& files, const std::string& path) {
    FileStatus status;
    if (path == STANDARD_INPUT || files.path_status(path, true, status) != 0 ||
        status.kind != FileKind::DIRECTORY)
        return path;
    std::string job = path + (path.back() == '/' ? "" : "/") + INPUT_NAME;
    return files.path_status(job, false, status) == 0 ? job : path;
}

std::string why_unreadable(JobFiles& files, const std::string& path, int err) {
    std::string target;
    if (err != ENOENT || files.link_target(path, target) != 0) return std::strerror(err);
    return "a dangling symbolic link: its target '" + escape_bytes(target, '\'') +
           "' does not exist";
}

void InputFile::release() {
    if (owned_) (void)files_.close(file_);  // read only: nothing is lost at the close
    owned_ = false;
    file_ = -1;
}

OpenError InputFile::open(const std::string& path) {
    release();
    if (path == STANDARD_INPUT) {
        file_ = files_.standard_input();
    } else if (const int err = files_.open_path(path, file_); err != 0) {
        file_ = -1;
        return {err, false};
    } else {
        owned_ = true;
    }
    FileStatus status;
    if (const int err = files_.status(file_, status); err != 0) return {err, false};
    if (status.kind != FileKind::REGULAR) {
        int copy = -1;
        const OpenError copied = spool(files_, file_, copy);
        release();  // the FILE itself is read no more
        file_ = copy;
        owned_ = copy >= 0;
        if (copied.error != 0) return copied;
        if (const int err = files_.status(file_, status); err != 0) return {err, false};
    }
    size_ = status.size;
    return {};
}

int read_whole(JobFiles& files, const std::string& path, std::vector<uint8_t>& bytes) {
    const bool standard = path == STANDARD_INPUT;
    int file = files.standard_input();
    if (!standard)
        if (const int err = files.open_path(path, file); err != 0) return err;
    FileStatus status;
    if (files.status(file, status) == 0 && status.kind == FileKind::REGULAR)
        bytes.reserve(size_t(status.size) + 1);
    const int err = read_rest(files, file, bytes);
    if (!standard) (void)files.close(file);  // read only: nothing is lost at the close
    return err;
}

int write_all(JobFiles& files, int file, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        size_t stored = 0;
        const int err = files.write(file, bytes, size, stored);
        // a write that stores nothing is a disk with no room left
        if (err != 0 || stored == 0) return err != 0 ? err : ENOSPC;
        bytes += stored;
        size -= stored;
    }
    return 0;
}

}  // namespace net::cli
