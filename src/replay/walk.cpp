/*
 * Walks a directory tree depth first with a stack of open levels instead of recursion. start()
 * opens and lists the root; each call of next() then goes on until it has a job, an unreadable
 * directory, a shortage or the end. A directory's job comes before those below it and
 * subdirectories go in sorted order, so a root with a, a/c and b is visited as ".", "a", "a/c",
 * "b".
 */
#include "replay/walk.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "run/run.h"

namespace net::replay {

namespace {

std::string child_path(const std::string& parent, std::string_view name) {
    // Paths below the root carry no "./" in front: the root's child is "a".
    if (parent == ".") return std::string(name);
    std::string path = parent;
    path += '/';
    path += name;
    return path;
}

// Whether the entry is a directory itself, not a link to one.
bool is_directory(JobFiles& files, int dir_fd, const DirEntry& entry) {
    // Some file systems list names without their kind; only then is a status call spent on the
    // entry.
    if (entry.kind != FileKind::UNKNOWN) return entry.kind == FileKind::DIRECTORY;
    FileStatus status;
    return files.status_at(dir_fd, entry.name.c_str(), false, status) == 0 &&
           status.kind == FileKind::DIRECTORY;
}

Listed listed_as(const DirEntry& entry) {
    // Anything but a regular file is listed as UNKNOWN, not ABSENT, so an input that is a link
    // still makes the directory a job.
    return entry.kind == FileKind::REGULAR ? Listed::REGULAR : Listed::UNKNOWN;
}

}  // namespace

Walker::~Walker() {
    while (!stack_.empty()) leave();
    if (root_fd_ >= 0) (void)files_.close(root_fd_);
}

int Walker::start(const std::string& root) {
    int fd = -1;
    if (const int err = files_.open_root(root, fd)) return err;
    // Stored before the listing, so the destructor closes it if that fails.
    root_fd_ = fd;
    Level level;
    level.path.assign(1, '.');  // the root itself
    if (const int err = list(fd, level)) return err;
    // Keeps leave() from closing the root, which the destructor closes once.
    level.fd = -1;  // the root's descriptor is root_fd_
    stack_.push_back(std::move(level));
    return 0;
}

int Walker::list(int dir, Level& level) {
    std::vector<DirEntry> entries;
    // On failure dir stays open and is the caller's to close.
    if (const int err = files_.list(dir, entries)) return err;
    level.files = Listing{Listed::ABSENT, Listed::ABSENT};
    for (const DirEntry& entry : entries) {
        if (entry.name == INPUT_NAME) level.files.input = listed_as(entry);
        if (entry.name == OUTPUT_NAME) level.files.output = listed_as(entry);
        if (is_directory(files_, dir, entry)) level.subdirs.push_back(entry.name);
    }
    // Listing order depends on the file system. Sorting by bytes makes the walk repeatable and
    // gives the order that reports are checked against.
    std::sort(level.subdirs.begin(), level.subdirs.end());
    level.job_pending = level.files.input != Listed::ABSENT;
    level.fd = dir;
    return 0;
}

void Walker::leave() {
    if (stack_.back().fd >= 0) (void)files_.close(stack_.back().fd);
    stack_.pop_back();
}

Step Walker::next(Found& found, int& error) {
    while (!stack_.empty()) {
        Level& top = stack_.back();
        if (top.job_pending) {
            top.job_pending = false;
            found = Found{top.path, {}, top.files};
            return Step::FOUND;
        }
        if (top.next == top.subdirs.size()) {
            leave();
            continue;
        }
        const int top_fd = top.fd >= 0 ? top.fd : root_fd_;
        std::string path = child_path(top.path, top.subdirs[top.next]);
        int fd = -1;
        int err = files_.open_directory(top_fd, top.subdirs[top.next].c_str(), fd);
        Level level;
        level.path = path;
        // Closed before a shortage is returned too, so the retry opens the directory afresh.
        if (err == 0 && (err = list(fd, level)) != 0) (void)files_.close(fd);
        if (is_shortage(err)) {
            // the same directory is tried again on the next step
            error = err;
            return Step::SHORTAGE;
        }
        ++top.next;
        // top may move as the stack grows: nothing of it is used from here
        if (err != 0) {
            // An unreadable directory is handed out with its error text, and the walk goes on with
            // the next one.
            found = Found{std::move(path), std::strerror(err), {}};
            return Step::FOUND;
        }
        // A level with subdirectories goes on the stack with its job still pending; the next round
        // hands that out first.
        if (!level.subdirs.empty()) {
            stack_.push_back(std::move(level));
            continue;
        }
        // nothing below it: the job, if it is one, opens it again itself
        (void)files_.close(level.fd);
        if (level.job_pending) {
            found = Found{std::move(level.path), {}, level.files};
            return Step::FOUND;
        }
    }
    return Step::END;
}

}  // namespace net::replay
