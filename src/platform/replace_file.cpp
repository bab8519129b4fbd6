/*
 * Rewrites a regular file by renaming a finished temporary over it. replace_file() resolves the
 * path, takes the target's status once, and hands that status to write_through_temporary() for the
 * optional backup and then for the target. Work on the temporary goes through the ReplaceCalls
 * table, while realpath and stat are called directly. Errors travel back as text, the empty text
 * meaning success.
 */
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace net {

namespace {

// The prefix of the temporary file's name, before six random characters.
constexpr char TEMPORARY_PREFIX[] = ".network-check-fix.";
constexpr int MODE_BITS = 07777;

// "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Reads errno, so it must run before another call can change it.
std::string failed(const std::string& what, const std::string& path) {
    return "cannot " + what + " '" + path + "': " + std::strerror(errno);
}

bool write_whole(const ReplaceCalls& calls, int file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = calls.write(file, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        // A write may take only part: of 10 bytes with 4 taken, the next round offers the last 6.
        bytes.remove_prefix(size_t(put));
    }
    return true;
}

// The directory's entries made durable: the rename is flushed with them.
// The file is whole either way, so a failure here is no failure of the
// replacement.
void sync_directory(const ReplaceCalls& calls, const std::string& dir) {
    const int fd = calls.open_directory(dir.c_str());
    if (fd < 0) return;
    (void)calls.sync(fd);
    (void)calls.close(fd);
}

int open_directory(const char* path) { return ::open(path, O_RDONLY | O_DIRECTORY); }

// The new contents of `target`, through a temporary file beside it that
// takes the mode and owner of `like`: the empty text, or what failed.
std::string write_through_temporary(const ReplaceCalls& calls, const std::string& target,
                                    std::string_view bytes, const struct stat& like) {
    const std::string dir = directory_of(target);
    // A rename cannot cross file systems, hence the target's own directory; the string is mutable
    // because the call fills in the X's.
    std::string temporary = dir + "/" + TEMPORARY_PREFIX + "XXXXXX";
    const int fd = calls.make_temporary(temporary.data());
    if (fd < 0) return failed("create a temporary file in", dir);
    std::string error;
    // Each step runs only if the ones before it succeeded. The owner is set only when it differs
    // from the process's effective ids, and the flush comes before the rename so the new name
    // never leads to unflushed contents.
    if (!write_whole(calls, fd, bytes)) {
        error = failed("write", temporary);
    } else if (calls.set_mode(fd, like.st_mode & MODE_BITS) != 0) {
        error = failed("set the mode of", temporary);
    } else if ((like.st_uid != ::geteuid() || like.st_gid != ::getegid()) &&
               calls.set_owner(fd, like.st_uid, like.st_gid) != 0) {
        error = failed("keep the owner on", temporary);
    } else if (calls.sync(fd) != 0) {
        error = failed("flush", temporary);
    }
    // The descriptor is closed on failure too, but the first error is the one reported.
    if (calls.close(fd) != 0 && error.empty()) error = failed("close", temporary);
    if (error.empty() && calls.rename(temporary.c_str(), target.c_str()) != 0)
        error = failed("rename a temporary file to", target);
    if (!error.empty()) {
        (void)calls.remove(temporary.c_str());
        return error;
    }
    sync_directory(calls, dir);
    return {};
}

}  // namespace

const ReplaceCalls& system_replace_calls() {
    static const ReplaceCalls calls = {::mkstemp, ::write,  ::fchmod, ::fchown,      ::fsync,
                                       ::close,   ::rename, ::unlink, open_directory};
    return calls;
}

Replaced replace_file(const std::string& path, std::string_view bytes, const std::string& backup,
                      std::string_view old_bytes, const ReplaceCalls& calls) {
    char resolved[PATH_MAX];
    // Without resolving, the rename would replace a symbolic link itself instead of the file it
    // leads to.
    if (::realpath(path.c_str(), resolved) == nullptr) return {false, failed("resolve", path)};
    const std::string target = resolved;
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) return {false, failed("stat", target)};
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return {false, "cannot rewrite '" + path + "': not a regular file"};
    }
    // The backup is complete before the target is touched, so a failure here leaves the target as
    // it was.
    if (!backup.empty()) {
        if (std::string error = write_through_temporary(calls, backup, old_bytes, status);
            !error.empty())
            return {false, error};
    }
    if (std::string error = write_through_temporary(calls, target, bytes, status); !error.empty())
        return {false, error};
    return {true, {}};
}

}  // namespace net
