#include "platform/posix_job_files.h"

#include <dirent.h>
#include <fcntl.h>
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
#include <cstring>
#include <string_view>

namespace net {

namespace {

constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int FILE_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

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
    return FileStatus{kind_of_mode(info.st_mode), uint64_t(info.st_size)};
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
    for (;;) {
        const ssize_t n = ::pread(file, buf, size, off_t(offset));
        if (n >= 0) {
            got = size_t(n);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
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

}  // namespace net
