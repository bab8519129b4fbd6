#include "replay/job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/memory.h"
#include "run/run.h"

namespace net::replay {

namespace {

enum class FileState { READ, MISSING, UNREADABLE };

struct FileRead {
    FileState state = FileState::UNREADABLE;
    std::vector<uint8_t> bytes;
    std::string why;
};

// The expansions a run's search made, read from the run as it ends.  It
// watches no label, so the search runs as an unobserved one.
class ExpansionCount final : public RunObserver {
public:
    void relabel(int16_t, RecordRef, int, uint16_t, uint64_t) override {}
    bool watches_search() const override { return false; }
    void finished(Owned<Run>& run, int, Site) override { expansions = run->progress.expansions; }

    uint64_t expansions = 0;
};

std::string_view view(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

FileRead unreadable(const std::string& why) { return FileRead{FileState::UNREADABLE, {}, why}; }

FileRead not_regular(mode_t mode) {
    return unreadable(std::string("not a regular file (") + kind_of(mode) + ")");
}

// The whole of an open regular file of about size_hint bytes: room for one
// byte more is made at once, so a file of that size is read in one read,
// whose short count is the end of the file.
bool read_to_end(int file_fd, size_t size_hint, std::vector<uint8_t>& bytes) {
    bytes.resize(size_hint + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const size_t room = bytes.size() - filled;
        const ssize_t got = read(file_fd, bytes.data() + filled, room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        filled += size_t(got);
        // a regular file reads short only at its end
        if (size_t(got) < room) break;
    }
    bytes.resize(filled);
    return true;
}

// Reads the open file when it is a regular one, and closes it.
FileRead read_open(int file_fd) {
    struct stat status {};
    FileRead file;
    if (fstat(file_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        file = unreadable("not a regular file");
    } else {
        const bool whole = read_to_end(file_fd, size_t(status.st_size), file.bytes);
        file.state = whole ? FileState::READ : FileState::UNREADABLE;
        if (!whole) file.why = std::strerror(errno);
    }
    (void)close(file_fd);  // read only: nothing is lost at the close
    return file;
}

constexpr int FILE_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Reads the file name of the directory when it is a regular file (a
// symbolic link to one is followed).  Unless the listing said it is a
// regular file, its type is asked before it is opened, so no FIFO or device
// is ever opened but in a race; then the open does not block, and the type
// is asked again of what was opened.
FileRead read_regular(int dir_fd, const char* name, Listed listed) {
    if (listed == Listed::ABSENT) return FileRead{FileState::MISSING, {}, {}};
    if (listed == Listed::REGULAR) {
        const int file_fd = openat(dir_fd, name, FILE_FLAGS | O_NOFOLLOW);
        if (file_fd >= 0) return read_open(file_fd);
        // changed since the listing: asked again from the start
    }
    struct stat status {};
    if (fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return FileRead{FileState::MISSING, {}, {}};
        return unreadable(std::strerror(errno));
    }
    if (fstatat(dir_fd, name, &status, 0) != 0) return unreadable(std::strerror(errno));
    if (!S_ISREG(status.st_mode)) return not_regular(status.st_mode);
    const int file_fd = openat(dir_fd, name, FILE_FLAGS);
    if (file_fd < 0) return unreadable(std::strerror(errno));
    return read_open(file_fd);
}

std::string excerpt(std::string_view bytes, uint64_t start) {
    if (start >= bytes.size()) return {};
    return std::string(bytes.substr(start, EXCERPT_BEFORE + EXCERPT_AFTER));
}

JobResult unreadable_job(std::string path, const char* name, const std::string& why) {
    JobResult result;
    result.path = std::move(path);
    result.verdict = Verdict::UNREADABLE;
    result.reason = std::string(name) + ": " + why;
    return result;
}

}  // namespace

bool first_difference(std::string_view stored, std::string_view replayed, bool absent,
                      Difference& difference) {
    uint64_t offset = 0;
    if (!absent) {
        const auto [in_stored, in_replayed] =
            std::mismatch(stored.begin(), stored.end(), replayed.begin(), replayed.end());
        if (in_stored == stored.end() && in_replayed == replayed.end()) return false;
        offset = uint64_t(in_stored - stored.begin());
    }
    difference.offset = offset;
    difference.stored_size = stored.size();
    difference.replayed_size = absent ? 0 : replayed.size();
    difference.replayed_present = !absent;
    difference.excerpt_start = offset - std::min<uint64_t>(offset, EXCERPT_BEFORE);
    difference.stored_excerpt = excerpt(stored, difference.excerpt_start);
    difference.replayed_excerpt =
        absent ? std::string() : excerpt(replayed, difference.excerpt_start);
    return true;
}

JobResult replay_job(int dir_fd, std::string path, Listing listing, predict::Budget budget) {
    FileRead input = read_regular(dir_fd, INPUT_NAME, listing.input);
    if (input.state != FileState::READ) {
        // the walk met an entry of this name, so it is there but not readable
        return unreadable_job(std::move(path), INPUT_NAME,
                              input.state == FileState::MISSING ? "no longer there" : input.why);
    }
    const FileRead stored = read_regular(dir_fd, OUTPUT_NAME, listing.output);
    JobResult result;
    result.path = std::move(path);
    if (stored.state == FileState::MISSING) {
        result.verdict = Verdict::WITHOUT_OUTPUT;
        return result;
    }
    if (stored.state == FileState::UNREADABLE)
        return unreadable_job(std::move(result.path), OUTPUT_NAME, stored.why);

    predict::BudgetPlatform os(budget, false);
    os.files[INPUT_NAME] = std::move(input.bytes);
    ExpansionCount count;
    const predict::Prediction run = predict::predict(os, count);  // only network.out is compared
    if (!run.decided) {
        result.verdict = Verdict::NOT_DECIDED;
        result.reached = run.reached;
        result.expansions = run.reached.expansions;
        result.by_time_limit = run.reached.expansions < budget.expansions;
        return result;
    }
    result.run = run.result;
    result.expansions = count.expansions;
    const auto output = os.files.find(OUTPUT_NAME);
    const bool absent = output == os.files.end();
    const std::string_view replayed = absent ? std::string_view() : view(output->second);
    result.verdict = first_difference(view(stored.bytes), replayed, absent, result.difference)
                         ? Verdict::DIFFERED
                         : Verdict::MATCHED;
    return result;
}

}  // namespace net::replay
