#include "platform/posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/clock.h"

namespace net {

namespace {

// The break keys of the process; SIGINT presses one.
BreakKeys break_keys;

// monotonic_ns is async-signal-safe: the handler reads the clock.
extern "C" void on_break(int) {
    const int saved_errno = errno;
    (void)break_keys.press(monotonic_ns());
    errno = saved_errno;
}

struct sigaction saved_int;
struct sigaction saved_pipe;
struct sigaction saved_xfsz;

constexpr size_t READ_AHEAD = size_t{1} << 16;

}  // namespace

struct PosixPlatform::ReadAhead {
    Handle h = -1;
    size_t pos = 0;
    size_t len = 0;
    uint8_t buf[READ_AHEAD];
};

int program_error(int host_errno, bool writing) {
    switch (host_errno) {
        case 0: return 0;
        case ENOENT: return ERR_FILE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return ERR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return ERR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY: return ERR_ACCESS_DENIED;
        case ENOMEM: return ERR_OUT_OF_MEMORY;
        case ENOSPC:
        case EFBIG:
        case EDQUOT: return ERR_SHORT_WRITE;  // the disk is full
        case EROFS: return ERR_WRITE_PROTECTED;
        case ENXIO:
        case ENODEV: return ERR_DRIVE_NOT_READY;
        case EIO: return writing ? ERR_WRITE_FAULT : ERR_READ_FAULT;
        default: return ERR_GENERAL_FAILURE;
    }
}

// Without memory for the read-ahead the input is read piece by piece,
// straight from the file: the same bytes, only more system calls.
PosixPlatform::PosixPlatform()
    : watch_("network", STDERR_FILENO, monotonic_ns(), break_keys), ahead_(try_make<ReadAhead>()) {}

PosixPlatform::~PosixPlatform() = default;

int PosixPlatform::open_read(const char* name, Handle& handle) {
    int fd;
    do {
        fd = ::open(name, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return program_error(errno, false);
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return program_error(EISDIR, false);
    }
    handle = fd;
    if (ahead_) {
        ahead_->h = fd;
        ahead_->pos = ahead_->len = 0;
    }
    return 0;
}

int PosixPlatform::create(const char* name, Handle& handle) {
    int fd;
    do {
        fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return program_error(errno, true);
    handle = fd;
    return 0;
}

int PosixPlatform::read(Handle handle, uint8_t* buf, size_t size, size_t& got) {
    got = 0;
    if (!ahead_ || ahead_->h != handle) {  // not the read-ahead file: straight through
        ssize_t n;
        do {
            n = ::read(handle, buf, size);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return program_error(errno, false);
        got = size_t(n);
        return 0;
    }
    ReadAhead& a = *ahead_;
    if (a.pos == a.len) {
        ssize_t n;
        do {
            n = ::read(handle, a.buf, READ_AHEAD);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return program_error(errno, false);
        a.pos = 0;
        a.len = size_t(n);
    }
    const size_t take = a.len - a.pos < size ? a.len - a.pos : size;
    std::memcpy(buf, a.buf + a.pos, take);
    a.pos += take;
    got = take;
    return 0;
}

int PosixPlatform::write(Handle handle, const uint8_t* buf, size_t size, size_t& stored) {
    stored = 0;
    while (stored < size) {
        const ssize_t n = ::write(handle, buf + stored, size - stored);
        if (n < 0) {
            if (errno == EINTR) continue;
            // a piece stored in part is a short write, whatever stopped it
            return stored > 0 ? ERR_SHORT_WRITE : program_error(errno, true);
        }
        if (n == 0) break;
        stored += size_t(n);
    }
    return 0;
}

int PosixPlatform::close(Handle handle) {
    if (ahead_ && ahead_->h == handle) ahead_->h = -1;
    // a close interrupted by a signal has still released the descriptor
    if (::close(handle) != 0 && errno != EINTR) return program_error(errno, true);
    return 0;
}

void PosixPlatform::console_put(char c) { watch_.console_put(STDOUT_FILENO, c); }

bool PosixPlatform::break_requested() { return break_keys.requested(); }

int64_t PosixPlatform::now_ns() { return monotonic_ns(); }

void PosixPlatform::progress(const Progress& p) { watch_.pause(p, *this); }

void PosixPlatform::install_signals() {
    catch_signal(SIGINT, on_break, saved_int);  // file operations go on after the break key
    catch_signal(SIGPIPE, SIG_IGN, saved_pipe);
    // a file-size limit then fails the write with EFBIG, which stops the run
    // with its own status, instead of killing the program
    catch_signal(SIGXFSZ, SIG_IGN, saved_xfsz);
}

void PosixPlatform::restore_signals() {
    restore_signal(SIGINT, saved_int);
    restore_signal(SIGPIPE, saved_pipe);
    restore_signal(SIGXFSZ, saved_xfsz);
}

}  // namespace net
