#include "platform/report_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/clock.h"

namespace net {

namespace {

// A new report is readable and writable by all, less the umask.
constexpr mode_t REPORT_MODE = 0666;

}  // namespace

int PosixReportFiles::open(const char* path, bool writable, int& file, ReportKind& kind) {
    // O_NONBLOCK: a FIFO with no other end answers at once instead of
    // waiting; on a regular file it changes nothing.  O_APPEND: every line
    // goes to the end, wherever the file was cut back to.
    const int flags = writable ? O_RDWR | O_CREAT | O_APPEND : O_RDONLY;
    file = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, REPORT_MODE);
    if (file < 0) {
        if (errno == ENOENT && !writable) {
            kind = ReportKind::ABSENT;
            return 0;
        }
        return errno;
    }
    struct stat status {};
    if (::fstat(file, &status) != 0) {
        const int err = errno;
        (void)::close(file);
        file = -1;
        return err;
    }
    kind = S_ISREG(status.st_mode) ? ReportKind::REGULAR : ReportKind::OTHER;
    if (kind == ReportKind::OTHER) {
        (void)::close(file);  // never read nor written: nothing is lost
        file = -1;
    }
    return 0;
}

int PosixReportFiles::lock(int file) {
    // flock, not fcntl: its lock belongs to the open file, so two opens of
    // one report conflict even within one process
    while (::flock(file, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

int PosixReportFiles::read_at(int file, uint64_t offset, char* buf, size_t size, size_t& got) {
    got = 0;
    if (offset > uint64_t(std::numeric_limits<off_t>::max())) return EOVERFLOW;
    const ssize_t n = ::pread(file, buf, size, off_t(offset));
    if (n < 0) return errno;
    got = size_t(n);
    return 0;
}

int PosixReportFiles::append(int file, const char* buf, size_t size, size_t& stored) {
    stored = 0;
    const ssize_t n = ::write(file, buf, size);
    if (n < 0) return errno;
    stored = size_t(n);
    return 0;
}

int PosixReportFiles::sync(int file) { return ::fdatasync(file) == 0 ? 0 : errno; }

int PosixReportFiles::truncate(int file, uint64_t size) {
    if (size > uint64_t(std::numeric_limits<off_t>::max())) return EOVERFLOW;
    return ::ftruncate(file, off_t(size)) == 0 ? 0 : errno;
}

int PosixReportFiles::close(int file) { return ::close(file) == 0 ? 0 : errno; }

int64_t PosixReportFiles::now_ns() { return monotonic_ns(); }

}  // namespace net
