#include "check/replay_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace net::replay {

namespace {

constexpr std::string_view INPUT_NAME = "network.inp";

// A directory is opened only as itself: a symbolic link in its place fails.
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string child_path(const std::string& parent, std::string_view name) {
    if (parent == ".") return std::string(name);
    std::string path = parent;
    path += '/';
    path += name;
    return path;
}

bool is_dot_or_dot_dot(std::string_view name) { return name == "." || name == ".."; }

// Whether the entry is a directory itself, not a link to one.
bool is_directory(int dir_fd, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    struct stat status {};
    return fstatat(dir_fd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode);
}

// Reads the entries of the open directory dir_fd: whether it holds network.inp,
// and its subdirectories, sorted.  False with errno set when it cannot be
// read to its end.
bool read_entries(int dir_fd, bool& has_input, std::vector<std::string>& subdirs) {
    const int listing_fd = fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
    if (listing_fd < 0) return false;
    DIR* listing = fdopendir(listing_fd);
    if (!listing) {
        const int err = errno;
        (void)close(listing_fd);
        errno = err;
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == INPUT_NAME) has_input = true;
        if (!is_dot_or_dot_dot(name) && is_directory(dir_fd, *entry)) subdirs.emplace_back(name);
        errno = 0;
    }
    const int err = errno;
    (void)closedir(listing);
    errno = err;
    std::sort(subdirs.begin(), subdirs.end());
    return err == 0;
}

}  // namespace

Walker::~Walker() {
    while (!stack_.empty()) leave();
}

bool Walker::start(const std::string& root) {
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 && enter(fd, ".");
}

bool Walker::enter(int dir_fd, std::string path) {
    Level level;
    level.fd = dir_fd;
    level.path = std::move(path);
    if (!read_entries(dir_fd, level.job_pending, level.subdirs)) {
        const int err = errno;
        (void)close(dir_fd);
        errno = err;
        return false;
    }
    stack_.push_back(std::move(level));
    return true;
}

void Walker::leave() {
    (void)close(stack_.back().fd);
    stack_.pop_back();
}

bool Walker::next(Found& found) {
    while (!stack_.empty()) {
        Level& top = stack_.back();
        if (top.job_pending) {
            top.job_pending = false;
            found = Found{top.path, fcntl(top.fd, F_DUPFD_CLOEXEC, 0), {}};
            if (found.dir_fd < 0) found.why = std::strerror(errno);
            return true;
        }
        if (top.next == top.subdirs.size()) {
            leave();
            continue;
        }
        std::string path = child_path(top.path, top.subdirs[top.next]);
        const int fd = openat(top.fd, top.subdirs[top.next].c_str(), DIRECTORY_FLAGS);
        ++top.next;
        // top may move as the stack grows: nothing of it is used from here
        if (fd < 0 || !enter(fd, path)) {
            found = Found{std::move(path), -1, std::strerror(errno)};
            return true;
        }
    }
    return false;
}

}  // namespace net::replay
