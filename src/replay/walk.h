// The walk of a replay: depth-first through a tree of directories, in path
// order (each directory before what it holds, its entries sorted byte by
// byte), yielding each job directory (one that holds an entry named
// network.inp) and each directory that cannot be read.  It keeps only the
// stack of the directories it is inside, each with the names of its
// subdirectories still to visit, so the tree may be as large as it likes.
// It follows no symbolic link, so it cannot loop.  A job it yields holds
// no descriptor: the job opens its directory again by its path.
#pragma once

#include <string>
#include <vector>

#include "base/job_files.h"
#include "replay/job.h"

namespace net::replay {

// A place the walk stops at: a job directory, or a directory that could
// not be read (why says what failed).
struct Found {
    std::string path;  // relative to the root; "." for the root itself
    std::string why;   // empty for a job directory
    Listing listing;   // what the directory's listing told of its two files
};

// What a step of the walk came to.  SHORTAGE: a directory could not be
// opened or listed for want of descriptors or memory; the same step may be
// taken again once there are more.
enum class Step { FOUND, END, SHORTAGE };

class Walker {
public:
    explicit Walker(JobFiles& files) : files_(files) {}
    ~Walker();
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    // Starts at the directory root, whose descriptor stays open for the
    // jobs to be opened from; an error number when it cannot be opened
    // and read, 0 once it is.
    int start(const std::string& root);
    int root_fd() const { return root_fd_; }

    // The next job directory or unreadable directory; on SHORTAGE, error
    // is the system's error number.
    Step next(Found& found, int& error);

private:
    struct Level {
        int fd = -1;
        std::string path;
        Listing files;
        bool job_pending = false;          // holds network.inp, not yet yielded
        std::vector<std::string> subdirs;  // sorted
        size_t next = 0;
    };

    // Lists the directory open as dir into level; an error number when it
    // cannot be listed.
    int list(int dir, Level& level);
    void leave();

    JobFiles& files_;
    int root_fd_ = -1;
    std::vector<Level> stack_;
};

}  // namespace net::replay
