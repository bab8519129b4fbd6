#include "replay/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "run/run.h"

namespace net::replay {

namespace {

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

Listed listed_as(const dirent& entry) {
    return entry.d_type == DT_REG ? Listed::REGULAR : Listed::UNKNOWN;
}

// Reads the entries of the open directory: what it tells of network.inp and
// network.out, and its subdirectories, sorted.  False with errno set when
// it cannot be read to its end.
bool read_entries(DIR* listing, Listing& files, std::vector<std::string>& subdirs) {
    files = Listing{Listed::ABSENT, Listed::ABSENT};
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == INPUT_NAME) files.input = listed_as(*entry);
        if (name == OUTPUT_NAME) files.output = listed_as(*entry);
        if (!is_dot_or_dot_dot(name) && is_directory(dirfd(listing), *entry))
            subdirs.emplace_back(name);
        errno = 0;
    }
    std::sort(subdirs.begin(), subdirs.end());
    return errno == 0;
}

}  // namespace

void release(Found& found) {
    if (found.owned) {
        (void)closedir(found.owned);
    } else if (found.dir_fd >= 0) {
        (void)close(found.dir_fd);
    }
    found.owned = nullptr;
    found.dir_fd = -1;
}

Walker::~Walker() {
    while (!stack_.empty()) leave();
}

bool Walker::start(const std::string& root) {
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Level level;
    if (fd < 0 || !list(fd, ".", level)) return false;
    stack_.push_back(std::move(level));
    return true;
}

bool Walker::list(int dir_fd, std::string path, Level& level) {
    level.listing = fdopendir(dir_fd);
    if (!level.listing) {
        const int err = errno;
        (void)close(dir_fd);
        errno = err;
        return false;
    }
    level.path = std::move(path);
    if (!read_entries(level.listing, level.files, level.subdirs)) {
        const int err = errno;
        (void)closedir(level.listing);
        errno = err;
        return false;
    }
    level.job_pending = level.files.input != Listed::ABSENT;
    return true;
}

void Walker::leave() {
    (void)closedir(stack_.back().listing);
    stack_.pop_back();
}

bool Walker::next(Found& found) {
    while (!stack_.empty()) {
        Level& top = stack_.back();
        if (top.job_pending) {
            top.job_pending = false;
            found = Found{
                top.path, fcntl(dirfd(top.listing), F_DUPFD_CLOEXEC, 0), {}, top.files, nullptr};
            if (found.dir_fd < 0) found.why = std::strerror(errno);
            return true;
        }
        if (top.next == top.subdirs.size()) {
            leave();
            continue;
        }
        std::string path = child_path(top.path, top.subdirs[top.next]);
        const int fd = openat(dirfd(top.listing), top.subdirs[top.next].c_str(), DIRECTORY_FLAGS);
        ++top.next;
        // top may move as the stack grows: nothing of it is used from here
        Level level;
        if (fd < 0 || !list(fd, path, level)) {
            found = Found{std::move(path), -1, std::strerror(errno), {}, nullptr};
            return true;
        }
        if (!level.subdirs.empty()) {
            stack_.push_back(std::move(level));
            continue;
        }
        // nothing below it: its listing goes with the job, or is let go
        if (!level.job_pending) {
            (void)closedir(level.listing);
            continue;
        }
        found = Found{std::move(level.path), dirfd(level.listing), {}, level.files, level.listing};
        return true;
    }
    return false;
}

}  // namespace net::replay
