// The walk of a replay: depth-first through a tree of directories, in path
// order (each directory before what it holds, its entries sorted byte by
// byte), yielding each job directory (one that holds an entry named
// network.inp) and each directory that cannot be read.  It keeps only the
// stack of the directories it is inside, each with the names of its
// subdirectories still to visit, so the tree may be as large as it likes.
// It follows no symbolic link, so it cannot loop.
#pragma once

#include <dirent.h>

#include <string>
#include <vector>

#include "replay/job.h"

namespace net::replay {

// A place the walk stops at: a job directory, open as dir_fd, or a
// directory that could not be read (dir_fd -1, why says what failed).  The
// taker lets the directory go with release().
struct Found {
    std::string path;  // relative to the root; "." for the root itself
    int dir_fd = -1;
    std::string why;
    Listing listing;       // what the directory's listing told of its two files
    DIR* owned = nullptr;  // the listing dir_fd belongs to, if it was handed on
};

// Closes the directory of a place the walk stopped at.
void release(Found& found);

class Walker {
public:
    Walker() = default;
    ~Walker();
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    // Starts at the directory root; false with errno set when it cannot be
    // opened and read.
    bool start(const std::string& root);

    // The next job directory or unreadable directory; false at the end.
    bool next(Found& found);

private:
    struct Level {
        DIR* listing = nullptr;  // kept open for its descriptor
        std::string path;
        Listing files;
        bool job_pending = false;          // holds network.inp, not yet yielded
        std::vector<std::string> subdirs;  // sorted
        size_t next = 0;
    };

    // Lists the directory open as dir_fd into level; false with errno set
    // when it cannot be listed (dir_fd is closed then).
    static bool list(int dir_fd, std::string path, Level& level);
    void leave();

    std::vector<Level> stack_;
};

}  // namespace net::replay
