// The system calls of network-check's input files, behind one interface:
// the replay's walk of a tree, opening and reading the job files, asking
// what they are and where they lead, and the process's limit of open
// files; and for the FILEs of the command line (each a job's network.inp,
// or a directory holding one), opening them by their names, standard
// input, the temporary copy of a FILE that cannot be read at an offset,
// and the picture's file written.  The program uses the POSIX one
// (platform/posix_job_files.h); tests put faults in between, so a full
// table of open files, a short read, a failed copy or a link out of the
// tree is met in-process.
//
// Every call answers 0 or the system's error number; a descriptor is an
// int, -1 for none.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net {

enum class FileKind { REGULAR, DIRECTORY, LINK, FIFO, CHAR_DEVICE, BLOCK_DEVICE, SOCKET, UNKNOWN };

struct FileStatus {
    FileKind kind = FileKind::UNKNOWN;
    uint64_t size = 0;
    // Which file it is: two names with the same pair name the same file.
    uint64_t device = 0;
    uint64_t inode = 0;
};

// An entry of a directory's listing; UNKNOWN where the file system does
// not say its kind.
struct DirEntry {
    std::string name;
    FileKind kind = FileKind::UNKNOWN;
};

class JobFiles {
public:
    virtual ~JobFiles() = default;

    // The directory at path (a link to one is followed).
    virtual int open_root(const std::string& path, int& file) = 0;
    // The directory name inside dir_fd, never through a link.
    virtual int open_directory(int dir_fd, const char* name, int& file) = 0;
    // The directory path (names joined by '/') below the directory
    // root_fd, through no link, not even for a moment.
    virtual int open_below(int root_fd, const std::string& path, int& file) = 0;
    // Every entry of the directory just opened as dir_fd but "." and "..",
    // in the order the file system gives them.
    virtual int list(int dir_fd, std::vector<DirEntry>& entries) = 0;
    // What name inside dir_fd is; follow: what a link there leads to.
    virtual int status_at(int dir_fd, const char* name, bool follow, FileStatus& status) = 0;
    // Opens name inside dir_fd for reading, without blocking on a FIFO;
    // follow: through a link there.
    virtual int open_file(int dir_fd, const char* name, bool follow, int& file) = 0;
    virtual int status(int file, FileStatus& status) = 0;
    // Reads up to size bytes at offset; got = 0 is the end of the file.
    virtual int read_at(int file, uint64_t offset, uint8_t* buf, size_t size, size_t& got) = 0;
    // The absolute path, without links, of the file open as file.
    virtual int where(int file, std::string& path) = 0;
    virtual int close(int file) = 0;
    // Raises the limit of open files to its hard limit; the limit it has then.
    virtual uint64_t raise_open_files() = 0;

    // The FILEs of the command line, named from the current directory.
    // What path is; follow: what a link there leads to.
    virtual int path_status(const std::string& path, bool follow, FileStatus& status) = 0;
    // What the symbolic link at path names (EINVAL: path is no link).
    virtual int link_target(const std::string& path, std::string& target) = 0;
    // Opens path for reading through any link, waiting for a FIFO's other
    // end as any reader of it does.
    virtual int open_path(const std::string& path, int& file) = 0;
    // The descriptor of standard input, which its readers never close.
    virtual int standard_input() = 0;
    // Reads up to size bytes from where the last read ended, as a pipe is
    // read; got = 0 is the end.
    virtual int read(int file, uint8_t* buf, size_t size, size_t& got) = 0;
    // A new temporary file open for reading and writing, gone once closed.
    virtual int make_temporary(int& file) = 0;
    // Creates path for writing, or empties it.
    virtual int create(const std::string& path, int& file) = 0;
    // Writes up to size bytes after those written before; stored says how
    // many reached the file (fewer with 0 returned is a short write).
    virtual int write(int file, const uint8_t* buf, size_t size, size_t& stored) = 0;
    // The memory the process may have: the machine's physical memory, or
    // the process's limit of address space where that is lower; 0 when
    // neither is known.
    virtual uint64_t memory() = 0;
    // The CPUs the process may run on (its affinity mask); at least 1.
    virtual unsigned cpus() = 0;
};

// Errors that tell of the program's own shortage of descriptors or memory,
// not of the file it was opening or reading.
inline bool is_shortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == EAGAIN;
}

}  // namespace net
