#include "platform/posix_job_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef SYS_openat2
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

namespace net {

namespace {

constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int FILE_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// A FILE of the command line is read as any reader reads it: a FIFO waits
// for its writer.
constexpr int PATH_FLAGS = O_RDONLY | O_NOCTTY | O_CLOEXEC;
constexpr int CREATE_FLAGS = O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC;
constexpr mode_t CREATE_MODE = 0666;  // less the process's umask
constexpr mode_t TEMPORARY_MODE = 0600;

int answer(int result) { return result == 0 ? 0 : errno; }

FileKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::REGULAR;
    if (S_ISDIR(mode)) return FileKind::DIRECTORY;
    if (S_ISLNK(mode)) return FileKind::LINK;
    if (S_ISFIFO(mode)) return FileKind::FIFO;
    if (S_ISCHR(mode)) return FileKind::CHAR_DEVICE;
    if (S_ISBLK(mode)) return FileKind::BLOCK_DEVICE;
    if (S_ISSOCK(mode)) return FileKind::SOCKET;
    return FileKind::UNKNOWN;
}

FileKind kind_of_entry(unsigned char type) {
    switch (type) {
        case DT_REG: return FileKind::REGULAR;
        case DT_DIR: return FileKind::DIRECTORY;
        case DT_LNK: return FileKind::LINK;
        case DT_FIFO: return FileKind::FIFO;
        case DT_CHR: return FileKind::CHAR_DEVICE;
        case DT_BLK: return FileKind::BLOCK_DEVICE;
        case DT_SOCK: return FileKind::SOCKET;
        default: return FileKind::UNKNOWN;
    }
}

FileStatus status_of(const struct stat& info) {
    return FileStatus{kind_of_mode(info.st_mode), uint64_t(info.st_size), uint64_t(info.st_dev),
                      uint64_t(info.st_ino)};
}

// The bytes a read or a write moved, into count: the call made again while
// a signal breaks it; the system's error number of a call that fails.
template <typename Call>
int counted(size_t& count, Call call) {
    count = 0;
    for (;;) {
        const ssize_t n = call();
        if (n >= 0) {
            count = size_t(n);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

bool is_dot_or_dot_dot(std::string_view name) { return name == "." || name == ".."; }

#ifdef SYS_getdents64
// The bytes of a directory's listing asked for at once.
constexpr size_t LISTING_BUFFER = size_t{32} * 1024;

// The head of an entry as the kernel lays it out; the name follows it.
struct Entry64 {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};
#endif

}  // namespace

int PosixJobFiles::open_root(const std::string& path, int& file) {
    file = ::open(path.c_str(), DIRECTORY_FLAGS);
    return file < 0 ? errno : 0;
}

int PosixJobFiles::open_directory(int dir_fd, const char* name, int& file) {
    file = ::openat(dir_fd, name, DIRECTORY_FLAGS | O_NOFOLLOW);
    return file < 0 ? errno : 0;
}

int PosixJobFiles::open_below(int root_fd, const std::string& path, int& file) {
#ifdef SYS_openat2
    // one call where the kernel has it: no link anywhere on the way
    struct open_how how {};
    how.flags = DIRECTORY_FLAGS;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    const long opened = ::syscall(SYS_openat2, root_fd, path.c_str(), &how, sizeof how);
    if (opened >= 0) {
        file = int(opened);
        return 0;
    }
    if (errno != ENOSYS && errno != EPERM) return errno;
#endif
    // else one name at a time, none of them a link
    int parent = root_fd;
    size_t begin = 0;
    for (;;) {
        const size_t slash = std::min(path.find('/', begin), path.size());
        const std::string name = path.substr(begin, slash - begin);
        const int err = open_directory(parent, name.c_str(), file);
        if (parent != root_fd) (void)::close(parent);
        if (err != 0) return err;
        if (slash == path.size()) return 0;
        parent = file;
        begin = slash + 1;
    }
}

#ifdef SYS_getdents64
// The entries straight from the kernel, a buffer at a time: no descriptor
// of the listing's own.
int PosixJobFiles::list(int dir_fd, std::vector<DirEntry>& entries) {
    alignas(8) char buffer[LISTING_BUFFER];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, dir_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        for (long place = 0; place < got;) {
            Entry64 header;
            std::memcpy(&header, buffer + place, sizeof header);
            const char* name = buffer + place + offsetof(Entry64, name);
            if (!is_dot_or_dot_dot(name))
                entries.push_back(DirEntry{name, kind_of_entry(header.type)});
            place += header.length;
        }
    }
}
#else
int PosixJobFiles::list(int dir_fd, std::vector<DirEntry>& entries) {
    // the listing reads through a descriptor of its own, so dir_fd stays
    // the caller's
    const int own = ::openat(dir_fd, ".", DIRECTORY_FLAGS);
    if (own < 0) return errno;
    DIR* listing = ::fdopendir(own);
    if (!listing) {
        const int err = errno;
        (void)::close(own);
        return err;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (!is_dot_or_dot_dot(entry->d_name))
            entries.push_back(DirEntry{entry->d_name, kind_of_entry(entry->d_type)});
        errno = 0;
    }
    const int err = errno;
    (void)::closedir(listing);
    return err;
}
#endif

int PosixJobFiles::status_at(int dir_fd, const char* name, bool follow, FileStatus& status) {
    struct stat info {};
    const int err = answer(::fstatat(dir_fd, name, &info, follow ? 0 : AT_SYMLINK_NOFOLLOW));
    if (err == 0) status = status_of(info);
    return err;
}

int PosixJobFiles::open_file(int dir_fd, const char* name, bool follow, int& file) {
    file = ::openat(dir_fd, name, FILE_FLAGS | (follow ? 0 : O_NOFOLLOW));
    return file < 0 ? errno : 0;
}

int PosixJobFiles::status(int file, FileStatus& status) {
    struct stat info {};
    const int err = answer(::fstat(file, &info));
    if (err == 0) status = status_of(info);
    return err;
}

int PosixJobFiles::read_at(int file, uint64_t offset, uint8_t* buf, size_t size, size_t& got) {
    got = 0;
    if (offset > uint64_t(LLONG_MAX)) return EOVERFLOW;
    return counted(got, [&] { return ::pread(file, buf, size, off_t(offset)); });
}

int PosixJobFiles::where(int file, std::string& path) {
    // the kernel's name of the open file: the file itself, whatever link
    // led to it, so nothing can change it between the look and the read
    const std::string link = "/proc/self/fd/" + std::to_string(file);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n < 0) return errno;
    if (size_t(n) == sizeof target) return ENAMETOOLONG;
    path.assign(target, size_t(n));
    return 0;
}

int PosixJobFiles::close(int file) { return answer(::close(file)); }

uint64_t PosixJobFiles::raise_open_files() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur != limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : uint64_t(limit.rlim_cur);
}

int PosixJobFiles::path_status(const std::string& path, bool follow, FileStatus& status) {
    struct stat info {};
    const int err = answer(follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info));
    if (err == 0) status = status_of(info);
    return err;
}

int PosixJobFiles::link_target(const std::string& path, std::string& target) {
    char named[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), named, sizeof named);
    if (n < 0) return errno;
    if (size_t(n) == sizeof named) return ENAMETOOLONG;
    target.assign(named, size_t(n));
    return 0;
}

int PosixJobFiles::open_path(const std::string& path, int& file) {
    do {
        file = ::open(path.c_str(), PATH_FLAGS);
    } while (file < 0 && errno == EINTR);  // a FIFO's wait broken by a signal
    return file < 0 ? errno : 0;
}

int PosixJobFiles::read(int file, uint8_t* buf, size_t size, size_t& got) {
    return counted(got, [&] { return ::read(file, buf, size); });
}

// Unnamed from the start where the file system can, else named for the
// moment between its creation and its removal.
int PosixJobFiles::make_temporary(int& file) {
#ifdef O_TMPFILE
    file = ::open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, TEMPORARY_MODE);
    if (file >= 0) return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#endif
    char name[] = P_tmpdir "/network-check-XXXXXX";
    file = ::mkostemp(name, O_CLOEXEC);
    if (file < 0) return errno;
    if (::unlink(name) == 0) return 0;
    const int err = errno;  // a copy left under a name would outlive the run
    (void)::close(file);
    return err;
}

int PosixJobFiles::create(const std::string& path, int& file) {
    file = ::open(path.c_str(), CREATE_FLAGS, CREATE_MODE);
    return file < 0 ? errno : 0;
}

int PosixJobFiles::write(int file, const uint8_t* buf, size_t size, size_t& stored) {
    return counted(stored, [&] { return ::write(file, buf, size); });
}

uint64_t PosixJobFiles::memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    uint64_t memory = pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : 0;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        (memory == 0 || uint64_t(limit.rlim_cur) < memory))
        memory = uint64_t(limit.rlim_cur);
    return memory;
}

unsigned PosixJobFiles::cpus() {
#ifdef CPU_COUNT
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(unsigned(CPU_COUNT(&set)), 1u);
        // more CPUs than the set has room for: what the machine has
#endif
    return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace net
