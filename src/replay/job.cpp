#include "replay/job.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/stop.h"
#include "predict/foresight.h"
#include "replay/text.h"
#include "run/run.h"

namespace net::replay {

namespace {

enum class FileState { OPEN, MISSING, UNREADABLE, SHORTAGE };

// An open descriptor of a job, closed when it goes out of scope, on the
// way out of a failed allocation too.
struct Descriptor {
    JobFiles& files;
    int fd;
    Descriptor(JobFiles& owner, int open_fd) : files(owner), fd(open_fd) {}
    ~Descriptor() { (void)files.close(fd); }  // read only: nothing is lost at the close
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// A job file opened, or why it was not.
struct Opened {
    FileState state = FileState::UNREADABLE;
    int fd = -1;
    uint64_t size = 0;
    std::string why;
    int error = 0;  // for a shortage
};

// The expansions a run's search made, read from the run as it ends.  It
// watches no label, so the search runs as an unobserved one.
class ExpansionCount final : public RunObserver {
public:
    void relabel(int16_t, RecordRef, int, uint16_t, uint64_t) override {}
    bool watches_search() const override { return false; }
    void finished(Owned<Run>& run, const Stop&) override { expansions = run->progress.expansions; }

    uint64_t expansions = 0;
};

std::string_view view(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

const char* kind_text(FileKind kind) {
    switch (kind) {
        case FileKind::DIRECTORY: return "a directory";
        case FileKind::FIFO: return "a FIFO";
        case FileKind::CHAR_DEVICE: return "a character device";
        case FileKind::BLOCK_DEVICE: return "a block device";
        case FileKind::SOCKET: return "a socket";
        default: return "not a regular file";
    }
}

Opened unreadable(std::string why) {
    return Opened{FileState::UNREADABLE, -1, 0, std::move(why), 0};
}

// A failed call: the program's shortage, or the file's fault.
Opened failed(int error) {
    if (is_shortage(error)) return Opened{FileState::SHORTAGE, -1, 0, {}, error};
    return unreadable(std::strerror(error));
}

Opened not_regular(FileKind kind) {
    return unreadable(std::string("not a regular file (") + kind_text(kind) + ")");
}

// Whether path is root or lies below it; both absolute and without links.
bool inside(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

// The open file when it is a regular file, led to through a link only if
// that link stays inside the tree (or links may go anywhere); closed
// otherwise.  Where it lies is asked of the open file, so nothing can
// change between the look and the read.
Opened check_open(const JobPlace& place, int file, bool through_link) {
    JobFiles& files = place.files;
    FileStatus status;
    Opened opened{FileState::OPEN, file, 0, {}, 0};
    int err = files.status(file, status);
    std::string where;
    const bool check_where = through_link && !place.follow_links;
    if (err == 0 && status.kind != FileKind::REGULAR) {
        opened = not_regular(status.kind);
    } else if (err == 0 && check_where) {
        err = files.where(file, where);
        if (err == 0 && !inside(where, place.root_path)) opened = unreadable(LINK_OUT);
    }
    if (err != 0) opened = failed(err);
    if (opened.state == FileState::OPEN) {
        opened.size = status.size;
        return opened;
    }
    (void)files.close(file);  // read only: nothing is lost at the close
    return opened;
}

// Opens the file name of the directory when it is a regular file (a link
// to one is followed).  Unless the listing said it is a regular file, its
// type is asked before it is opened, so no FIFO or device is ever opened
// but in a race; then the open does not block, and the type is asked
// again of what was opened.
Opened open_regular(const JobPlace& place, int dir_fd, const char* name, Listed listed) {
    JobFiles& files = place.files;
    if (listed == Listed::ABSENT) return Opened{FileState::MISSING, -1, 0, {}, 0};
    int fd = -1;
    if (listed == Listed::REGULAR) {
        const int err = files.open_file(dir_fd, name, false, fd);
        if (err == 0) return check_open(place, fd, false);
        if (is_shortage(err)) return failed(err);
        // changed since the listing: asked again from the start
    }
    FileStatus status;
    if (const int err = files.status_at(dir_fd, name, false, status)) {
        if (err == ENOENT) return Opened{FileState::MISSING, -1, 0, {}, 0};
        return failed(err);
    }
    const bool link = status.kind == FileKind::LINK;
    if (link) {
        if (const int err = files.status_at(dir_fd, name, true, status)) return failed(err);
    }
    if (status.kind != FileKind::REGULAR) return not_regular(status.kind);
    if (const int err = files.open_file(dir_fd, name, link, fd)) return failed(err);
    return check_open(place, fd, link);
}

// The first `limit` bytes of the open file, or fewer at its end.
int read_start(JobFiles& files, int file, size_t limit, std::vector<uint8_t>& bytes) {
    bytes.resize(limit);
    size_t filled = 0;
    while (filled < limit) {
        size_t got = 0;
        if (const int err = files.read_at(file, filled, bytes.data() + filled, limit - filled, got))
            return err;
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return 0;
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

// verb: "open" or "read"; name: the file, or "" for the directory.
JobResult short_job(std::string path, const char* verb, const char* name, int error) {
    JobResult result;
    result.shortage = error;
    result.shortage_what = std::string(verb) + " " + (*name ? "" : "the directory ") +
                           escape_bytes(path) + (*name ? std::string("/") + name : "");
    result.path = std::move(path);
    return result;
}

// A read of network.inp that failed: the program's shortage, or the file's fault.
JobResult input_failed(std::string path, int error) {
    if (is_shortage(error)) return short_job(std::move(path), "read", INPUT_NAME, error);
    return unreadable_job(std::move(path), INPUT_NAME, std::strerror(error));
}

// The stored network.out compared with what the run of the network.inp
// opened as input leaves.
JobResult run_and_compare(const JobPlace& place, JobResult result, const Opened& input,
                          const std::vector<uint8_t>& stored, uint64_t stored_size,
                          predict::Budget budget) {
    if (place.job_memory > 0) {
        // the first line alone tells what the run may take
        std::vector<uint8_t> start;
        if (const int err = read_start(place.files, input.fd, predict::FIRST_LINE_BYTES, start))
            return input_failed(std::move(result.path), err);
        const uint64_t needed = job_memory(predict::claimed_edge_lines(view(start)), input.size);
        if (needed > place.job_memory) {
            result.verdict = Verdict::NOT_DECIDED;
            result.needed_memory = needed;
            return result;
        }
    }
    predict::BudgetPlatform os(budget, false, place.clock);
    os.read_input_from(place.files, input.fd, input.size);
    ExpansionCount count;
    const predict::Prediction run = predict::predict(os, count);  // only network.out is compared
    if (const int err = os.input_error()) return input_failed(std::move(result.path), err);
    if (run.decided && run.result.status == ERR_HEAP && run.result.message) {
        // within its bound the job's network fits: the memory was taken by
        // the other jobs or the replay itself
        return short_job(std::move(result.path), "run", INPUT_NAME, ENOMEM);
    }
    if (!run.decided) {
        result.verdict = Verdict::NOT_DECIDED;
        result.reached = run.reached;
        result.expansions = run.reached.expansions;
        result.by_time_limit = run.by_time_limit;
        return result;
    }
    result.run = run.result;
    result.expansions = count.expansions;
    const auto output = os.files.find(OUTPUT_NAME);
    const bool absent = output == os.files.end();
    const std::string_view replayed = absent ? std::string_view() : view(output->second);
    result.verdict = first_difference(view(stored), replayed, absent, result.difference)
                         ? Verdict::DIFFERED
                         : Verdict::MATCHED;
    result.difference.stored_size = stored_size;
    return result;
}

// The job in its open directory: network.inp opened, the stored
// network.out read, the directory let go, and the run made.
JobResult replay_in(const JobPlace& place, int dir_fd, std::string path, Listing listing,
                    predict::Budget budget) {
    const Opened input = open_regular(place, dir_fd, INPUT_NAME, listing.input);
    if (input.state == FileState::SHORTAGE)
        return short_job(std::move(path), "open", INPUT_NAME, input.error);
    if (input.state != FileState::OPEN) {
        // the walk met an entry of this name, so it is there but not readable
        return unreadable_job(std::move(path), INPUT_NAME,
                              input.state == FileState::MISSING ? "no longer there" : input.why);
    }
    const Descriptor input_fd{place.files, input.fd};
    JobResult result;
    result.path = std::move(path);
    std::vector<uint8_t> stored;
    const Opened output = open_regular(place, dir_fd, OUTPUT_NAME, listing.output);
    int err = 0;
    if (output.state == FileState::OPEN) {
        const Descriptor output_fd{place.files, output.fd};
        err = read_start(place.files, output.fd, LARGEST_OUTPUT + 1, stored);
    }
    if (output.state == FileState::OPEN && err == 0) {
        // a file longer than any network.out differs past what was read
        const uint64_t size = stored.size() > LARGEST_OUTPUT
                                  ? std::max<uint64_t>(output.size, stored.size())
                                  : stored.size();
        return run_and_compare(place, std::move(result), input, stored, size, budget);
    }
    if (output.state == FileState::MISSING) {
        result.verdict = Verdict::WITHOUT_OUTPUT;
        return result;
    }
    if (output.state == FileState::SHORTAGE || is_shortage(err)) {
        return short_job(std::move(result.path), err ? "read" : "open", OUTPUT_NAME,
                         err ? err : output.error);
    }
    return unreadable_job(std::move(result.path), OUTPUT_NAME,
                          err ? std::strerror(err) : output.why);
}

}  // namespace

uint64_t job_memory(int64_t claimed, uint64_t file_size) {
    return predict::run_memory(claimed, file_size) + JOB_OUTPUT_BYTES;
}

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

namespace {

JobResult replay_open(const JobPlace& place, std::string path, Listing listing,
                      predict::Budget budget) {
    int dir_fd = -1;
    if (const int err = place.files.open_below(place.root_fd, path, dir_fd)) {
        if (is_shortage(err)) return short_job(std::move(path), "open", "", err);
        JobResult result;
        result.path = std::move(path);
        result.reason = std::string("directory: ") + std::strerror(err);
        return result;
    }
    const Descriptor dir{place.files, dir_fd};
    return replay_in(place, dir_fd, std::move(path), listing, budget);
}

}  // namespace

JobResult replay_job(const JobPlace& place, std::string path, Listing listing,
                     predict::Budget budget) {
    JobResult result;
    try {
        result.path = path;
        return replay_open(place, std::move(path), listing, budget);
    } catch (const std::bad_alloc&) {
        // memory the replay could not have for a job says nothing of the
        // job; its descriptors were closed on the way out
        result.shortage = ENOMEM;
        result.shortage_what = "replay " + escape_bytes(result.path);
        return result;
    }
}

}  // namespace net::replay
