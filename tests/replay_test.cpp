// network-check --replay: its texts (the shard hash, the escapes, JSON
// strings), the comparison and the verdict of one job directory in-process,
// and the built command on a generated tree of a few hundred jobs with
// planted differences, link loops, FIFOs and an unreadable directory: every
// planted difference found and nothing else, in path order whatever the
// number of runs at a time, three shards adding up to the whole, one valid
// JSON line per job in the report, a progress line only on a terminal.
//
// The command obeys file modes even when the tests run as root, so that a
// directory or file of mode 000 is as unreadable to it as to anyone else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fault_job_files.h"
#include "platform/report_files.h"
#include "platform/stop_signals.h"
#include "replay/job.h"
#include "replay/replay.h"
#include "replay/text.h"
#include "report/json.h"
#include "report_fault_files.h"
#include "support.h"

namespace net::test {
namespace {

namespace fs = std::filesystem;
using replay::Difference;
using replay::JobResult;
using replay::Verdict;

// a node number 0 used as an index: the run stops and leaves network.out empty
const std::string STOPS = crlf_lines({"3 1", "0 2 5 1", "1 2"});

// ---------------------------------------------------------------------------
// The texts.

TEST(ReplayText, ShardHashIsFnv1a64Mixed) {
    // the published test vectors of FNV-1a, 64 bits, and their mix by
    // SplitMix64's finalizer
    struct Vector {
        const char* bytes;
        uint64_t fnv;
        uint64_t shard;
    };
    for (const Vector& v : {Vector{"", 0xcbf29ce484222325ULL, 0xf52a15e9a9b5e89bULL},
                            Vector{"a", 0xaf63dc4c8601ec8cULL, 0x02c0bdbf481420f8ULL},
                            Vector{"foobar", 0x85944171f73967e8ULL, 0x404da9e3b74078c2ULL}}) {
        // The byte hash and the mixed hash are checked one by one, so a failure tells whether the
        // first step or the mixing after it changed. Reports of earlier shards fit together only
        // while both stay the same.
        EXPECT_EQ(replay::fnv1a_64(v.bytes), v.fnv) << '"' << v.bytes << '"';
        EXPECT_EQ(replay::shard_hash(v.bytes), v.shard) << '"' << v.bytes << '"';
    }
}

// Names that differ in a few bits of a few characters spread over the
// shards: the largest shard within a bound of the mean.
TEST(ReplayText, ShardsSplitEvenly) {
    // These are 3^4 = 81 names whose last four characters are '0', '4' or '8', codes 0x30, 0x34
    // and 0x38, which share their two lowest bits. The low bits of plain FNV-1a depend only on the
    // low bits of the bytes, so without the mixing all 81 names would fall into one shard of 2 or
    // of 4.
    std::vector<std::string> digits_048;
    for (const char a : {'0', '4', '8'})
        for (const char b : {'0', '4', '8'})
            for (const char c : {'0', '4', '8'})
                for (const char d : {'0', '4', '8'})
                    digits_048.push_back({'r', 'u', 'n', '-', a, b, c, d});
    std::vector<std::string> numbered;
    for (int i = 0; i < 10000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "job-%05d", i);
        numbered.emplace_back(name);
    }
    std::vector<std::string> random_names;
    // A fixed seed gives the same names on every run, so the bound either holds always or fails
    // always. std::mt19937 is specified to the bit, and the names are drawn with % rather than
    // with a standard distribution, whose results may differ between libraries.
    std::mt19937 rng(20261225);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789-_./";
    for (int i = 0; i < 10000; ++i) {
        // Lengths run from 4 to 20, since rng() % 17 is 0 to 16. The spaces are placeholders that
        // the next loop overwrites.
        std::string name(4 + rng() % 17, ' ');
        for (char& c : name) c = alphabet[rng() % alphabet.size()];
        random_names.push_back(name);
    }
    struct Case {
        const char* label;
        // A reference, not a copy: the three lists above have to outlive the cases, and do, being
        // locals of the same test.
        const std::vector<std::string>& names;
        std::vector<uint64_t> parts;
        double bound;  // of the largest shard over the mean
    };
    const std::vector<Case> cases = {
        {"run-0000 .. run-8888 of the digits 0, 4, 8", digits_048, {2, 4}, 1.5},
        {"run-0000 .. run-8888 of the digits 0, 4, 8", digits_048, {8}, 2.0},
        {"job-00000 .. job-09999", numbered, {2, 3, 8, 16, 64}, 1.3},
        {"10000 random names", random_names, {2, 3, 8, 16, 64}, 1.3},
    };
    for (const Case& c : cases) {
        for (const uint64_t parts : c.parts) {
            SCOPED_TRACE(std::string(c.label) + ", N = " + std::to_string(parts));
            std::vector<size_t> count(parts, 0);
            // The same rule the command is held to for --shard: the hash modulo the number of
            // parts gives the shard, counted here from 0.
            for (const std::string& name : c.names) ++count[replay::shard_hash(name) % parts];
            const double mean = double(c.names.size()) / double(parts);
            // With 81 names in 2 parts the mean is 40.5 and the bound 1.5 allows at most 60 names
            // in a shard. With 10000 names in 64 parts the mean is 156.25 and the bound 1.3 allows
            // 203. Small lists scatter more, hence their wider bounds.
            EXPECT_LE(double(*std::max_element(count.begin(), count.end())), c.bound* mean);
        }
    }
}

// ---------------------------------------------------------------------------
// The comparison.

TEST(ReplayCompare, FirstDifferenceAndTheTextsAroundIt) {
    // A repeating alphabet makes neighbouring bytes differ, so an excerpt that starts one byte off
    // cannot compare equal to the wanted one.
    const std::string hundred = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += char('a' + i % 26);
        return s;
    }();
    std::string changed_at_60 = hundred;
    // Byte 60 is far enough from both ends for the excerpt to be cut on each side: it starts at 60
    // - 16 = 44 and takes 40 bytes, 16 before the difference and 24 from it on, up to byte 83.
    changed_at_60[60] = '#';
    struct Case {
        const char* label;
        std::string stored;
        std::string replayed;
        // Tells a run that left no network.out from one that left an empty one. The replayed text
        // is empty in both cases, yet only the missing file differs from an empty stored text.
        bool absent;
        bool differs;
        uint64_t offset;
        uint64_t start;
        std::string stored_excerpt;
        std::string replayed_excerpt;
    };
    // When one text is the beginning of the other, the offset is the length of the shorter:
    // "abcdef" against "abc" differs at 3. Near the start the excerpt begins at 0, as there are no
    // 16 bytes to go back.
    const std::vector<Case> cases = {
        {"the same", TYPICAL_OUT, TYPICAL_OUT, false, false, 0, 0, "", ""},
        {"both empty", "", "", false, false, 0, 0, "", ""},
        {"a byte near the start", "abcdef", "abXdef", false, true, 2, 0, "abcdef", "abXdef"},
        {"a byte far in: 16 before, 24 after", hundred, changed_at_60, false, true, 60, 44,
         hundred.substr(44, 40), changed_at_60.substr(44, 40)},
        {"the run's output cut short", "abcdef", "abc", false, true, 3, 0, "abcdef", "abc"},
        {"the run's output longer", "abc", "abcdef", false, true, 3, 0, "abc", "abcdef"},
        {"stored empty", "", "0 0\r\n", false, true, 0, 0, "", "0 0\r\n"},
        {"no network.out from the run", "abc", "", true, true, 0, 0, "abc", ""},
        {"no network.out against an empty one", "", "", true, true, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Difference d;
        ASSERT_EQ(replay::first_difference(c.stored, c.replayed, c.absent, d), c.differs);
        // The fields of the difference are looked at only when there is one; for equal texts the
        // test asks nothing of them.
        if (!c.differs) continue;
        EXPECT_EQ(d.offset, c.offset);
        EXPECT_EQ(d.excerpt_start, c.start);
        EXPECT_EQ(d.stored_excerpt, c.stored_excerpt);
        EXPECT_EQ(d.replayed_excerpt, c.replayed_excerpt);
        EXPECT_EQ(d.stored_size, c.stored.size());
        EXPECT_EQ(d.replayed_present, !c.absent);
        EXPECT_EQ(d.replayed_size, c.absent ? 0 : c.replayed.size());
    }
}

// ---------------------------------------------------------------------------
// One job directory, in-process.

void make_fifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }

// The target is stored as given and resolved later from the directory that holds the link, so
// "fifo" names a neighbour of the link and "nowhere" makes a dangling one. A failed assertion here
// leaves only this helper; the calling test runs on.
void make_link(const std::string& target, const std::string& path) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

// The job at path of the tree at root, replayed in-process through files.
JobResult replay_in_tree(const std::string& root, const std::string& path, JobFiles& files,
                         bool follow_links = false) {
    replay::JobPlace place{files, host_clock(), -1, {}, follow_links};
    EXPECT_EQ(files.open_root(root, place.root_fd), 0);
    EXPECT_EQ(files.where(place.root_fd, place.root_path), 0);
    JobResult result = replay::replay_job(place, path);
    EXPECT_EQ(files.close(place.root_fd), 0);
    return result;
}

JobResult replay_in_tree(const std::string& root, const std::string& path,
                         bool follow_links = false) {
    PosixJobFiles files;
    return replay_in_tree(root, path, files, follow_links);
}

TEST(ReplayJob, VerdictOfOneDirectory) {
    struct Case {
        const char* label;
        std::function<void(const std::string& dir)> setup;
        Verdict verdict;
        std::string reason;  // a part of it
        uint64_t offset;
    };
    const auto job = [](const std::string& input, const std::string& output) {
        return [input, output](const std::string& dir) {
            write_file(dir + "/network.inp", input);
            write_file(dir + "/network.out", output);
        };
    };
    const auto then = [](const std::function<void(const std::string&)>& first,
                         const std::function<void(const std::string&)>& second) {
        return [first, second](const std::string& dir) {
            first(dir);
            second(dir);
        };
    };
    const auto remove_then = [](const char* name,
                                const std::function<void(const std::string&)>& make) {
        return [name, make](const std::string& dir) {
            fs::remove(dir + "/" + name);
            make(dir);
        };
    };
    const std::vector<Case> cases = {
        {"matched", job(TYPICAL, TYPICAL_OUT), Verdict::MATCHED, "", 0},
        {"a stop leaves network.out empty, as stored", job(STOPS, ""), Verdict::MATCHED, "", 0},
        {"a digit changed", job(TYPICAL, "6.250000 3\r\n1 2 4 "), Verdict::DIFFERED, "", 16},
        {"stored from another input", job(STOPS, TYPICAL_OUT), Verdict::DIFFERED, "", 0},
        {"without network.out", remove_then("network.out", [](const std::string&) {}),
         Verdict::WITHOUT_OUTPUT, "", 0},
        {"network.out a directory",
         remove_then("network.out",
                     [](const std::string& d) { fs::create_directory(d + "/network.out"); }),
         Verdict::UNREADABLE, "network.out: not a regular file (a directory)", 0},
        {"network.out a dangling link",
         remove_then("network.out",
                     [](const std::string& d) { make_link("nowhere", d + "/network.out"); }),
         Verdict::UNREADABLE, "network.out: No such file", 0},
        {"network.inp a FIFO",
         remove_then("network.inp", [](const std::string& d) { make_fifo(d + "/network.inp"); }),
         Verdict::UNREADABLE, "network.inp: not a regular file (a FIFO)", 0},
        {"network.inp a link to a FIFO",
         remove_then("network.inp",
                     [](const std::string& d) {
                         make_fifo(d + "/fifo");
                         make_link("fifo", d + "/network.inp");
                     }),
         Verdict::UNREADABLE, "network.inp: not a regular file (a FIFO)", 0},
        {"network.inp a link to a device",
         remove_then("network.inp",
                     [](const std::string& d) { make_link("/dev/null", d + "/network.inp"); }),
         Verdict::UNREADABLE, "network.inp: not a regular file (a character device)", 0},
        {"network.inp a directory",
         remove_then("network.inp",
                     [](const std::string& d) { fs::create_directory(d + "/network.inp"); }),
         Verdict::UNREADABLE, "network.inp: not a regular file (a directory)", 0},
        {"network.inp a dangling link",
         remove_then("network.inp",
                     [](const std::string& d) { make_link("nowhere", d + "/network.inp"); }),
         Verdict::UNREADABLE, "network.inp: No such file", 0},
        {"network.inp a link to a regular file",
         remove_then("network.inp",
                     [](const std::string& d) {
                         write_file(d + "/elsewhere", TYPICAL);
                         make_link("elsewhere", d + "/network.inp");
                     }),
         Verdict::MATCHED, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tree;
        const std::string dir = tree.file("job");
        fs::create_directory(dir);
        then(job(TYPICAL, TYPICAL_OUT), c.setup)(dir);
        const JobResult result = replay_in_tree(tree.path(), "job");
        EXPECT_EQ(result.path, "job");
        EXPECT_EQ(result.shortage, 0);
        EXPECT_EQ(int(result.verdict), int(c.verdict));
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        if (c.verdict == Verdict::DIFFERED) {
            EXPECT_EQ(result.difference.offset, c.offset);
        }
    }
}

// A job file that is a link: followed while it stays in the tree, refused
// when it leads out of it, unless links may go anywhere.
TEST(ReplayJob, LinksStayInsideTheTree) {
    struct Case {
        const char* label;
        const char* target;  // of network.inp, from the job's directory
        bool follow_links;
        Verdict verdict;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"to a file beside the job", "../shared.inp", false, Verdict::MATCHED, ""},
        {"to a file out of the tree", "../../outside/network.inp", false, Verdict::UNREADABLE,
         "network.inp: a link out of DIR"},
        {"through a link inside to a file out", "../hop", false, Verdict::UNREADABLE,
         "network.inp: a link out of DIR"},
        {"out of the tree, with --follow-links", "../../outside/network.inp", true,
         Verdict::MATCHED, ""},
        {"to a tree whose name begins with the tree's", "../../tree2/network.inp", false,
         Verdict::UNREADABLE, "network.inp: a link out of DIR"},
        {"to the tree's own name, out and back in", "../../tree/shared.inp", false,
         Verdict::MATCHED, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir top;
        const std::string root = top.file("tree");
        fs::create_directories(root + "/job");
        fs::create_directories(top.file("outside"));
        write_file(top.file("outside/network.inp"), TYPICAL);
        fs::create_directories(top.file("tree2"));
        write_file(top.file("tree2/network.inp"), TYPICAL);
        write_file(root + "/shared.inp", TYPICAL);
        make_link("../outside/network.inp", root + "/hop");
        make_link(c.target, root + "/job/network.inp");
        write_file(root + "/job/network.out", TYPICAL_OUT);
        const JobResult result = replay_in_tree(root, "job", c.follow_links);
        EXPECT_EQ(int(result.verdict), int(c.verdict));
        EXPECT_EQ(result.reason, c.reason);
    }
}

// A stored network.out is read no further than the largest one the program
// writes and one byte more; its size is still the file's own.
TEST(ReplayJob, AStoredOutputLongerThanAnyIsReadOnlyInPart) {
    TempDir tree;
    fs::create_directory(tree.file("job"));
    write_file(tree.file("job/network.inp"), TYPICAL);
    const std::string stored = TYPICAL_OUT + std::string(100000, '7');
    write_file(tree.file("job/network.out"), stored);
    FaultJobFiles files;
    const JobResult result = replay_in_tree(tree.path(), "job", files);
    EXPECT_EQ(int(result.verdict), int(Verdict::DIFFERED));
    EXPECT_EQ(result.difference.offset, TYPICAL_OUT.size());
    EXPECT_EQ(result.difference.stored_size, stored.size());
    EXPECT_EQ(result.difference.stored_excerpt, stored.substr(2, 40));
    EXPECT_EQ(files.open_now(), 0);
    // the read of network.out asked for 5049 bytes at most: at most two
    // reads of it (the second finding its end) and those of network.inp
    EXPECT_LE(files.calls(JobCall::READ), 4);
    EXPECT_EQ(replay::LARGEST_OUTPUT, 5048u);
}

// The system's answers, planted: a shortage of descriptors or memory is no
// verdict; a read that fails otherwise makes the job unreadable with the
// system's words; short reads change nothing.
TEST(ReplayJob, FaultsOfTheSystem) {
    struct Case {
        const char* label;
        std::vector<JobFault> faults;
        size_t read_limit;
        int shortage;
        Verdict verdict;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"reads of one byte", {}, 1, 0, Verdict::MATCHED, ""},
        {"the directory's open: EMFILE",
         {{JobCall::OPEN_DIRECTORY, 1, EMFILE}},
         0,
         EMFILE,
         Verdict::UNREADABLE,
         ""},
        {"network.inp's open: ENFILE",
         {{JobCall::OPEN_FILE, 1, ENFILE}},
         0,
         ENFILE,
         Verdict::UNREADABLE,
         ""},
        {"network.out's open: EMFILE",
         {{JobCall::OPEN_FILE, 2, EMFILE}},
         0,
         EMFILE,
         Verdict::UNREADABLE,
         ""},
        {"network.out's read: ENOMEM",
         {{JobCall::READ, 1, ENOMEM}},
         0,
         ENOMEM,
         Verdict::UNREADABLE,
         ""},
        {"network.inp's read: EAGAIN",
         {{JobCall::READ, 3, EAGAIN}},
         0,
         EAGAIN,
         Verdict::UNREADABLE,
         ""},
        {"network.inp's read: EIO",
         {{JobCall::READ, 3, EIO}},
         0,
         0,
         Verdict::UNREADABLE,
         "network.inp: Input/output error"},
        {"network.out's open: EACCES",
         {{JobCall::OPEN_FILE, 2, EACCES}},
         0,
         0,
         Verdict::UNREADABLE,
         "network.out: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tree;
        fs::create_directory(tree.file("job"));
        write_file(tree.file("job/network.inp"), TYPICAL);
        write_file(tree.file("job/network.out"), TYPICAL_OUT);
        FaultJobFiles files;
        files.faults = c.faults;
        files.read_limit = c.read_limit;
        const JobResult result = replay_in_tree(tree.path(), "job", files);
        EXPECT_EQ(result.shortage, c.shortage);
        if (c.shortage == 0) {
            EXPECT_EQ(int(result.verdict), int(c.verdict));
            EXPECT_EQ(result.reason, c.reason);
        } else {
            EXPECT_NE(result.shortage_what.find("job"), std::string::npos);
        }
        EXPECT_EQ(files.open_now(), 0);
    }
}

// A failed allocation while a job is replayed is the replay's shortage of
// memory, never the job's verdict, and leaves no descriptor open.
TEST(ReplayJob, AFailedAllocationIsAShortage) {
    for (const int nth_read : {1, 2, 3}) {
        SCOPED_TRACE("at read " + std::to_string(nth_read));
        TempDir tree;
        fs::create_directory(tree.file("job"));
        write_file(tree.file("job/network.inp"), TYPICAL);
        write_file(tree.file("job/network.out"), TYPICAL_OUT);
        FaultJobFiles files;
        int reads = 0;
        files.before_read = [&](int) {
            if (++reads == nth_read) throw std::bad_alloc();
        };
        const JobResult result = replay_in_tree(tree.path(), "job", files);
        EXPECT_EQ(result.shortage, ENOMEM);
        EXPECT_EQ(result.shortage_what, "replay job");
        EXPECT_EQ(files.open_now(), 0);
    }
}

// ---------------------------------------------------------------------------
// Whole replays in-process, through planted system calls.

// A tree of `count` matching jobs 0000, 0001, ... at root.
void make_small_tree(const std::string& root, int count) {
    for (int i = 0; i < count; ++i) {
        char name[16];
        (void)std::snprintf(name, sizeof name, "/%04d", i);
        fs::create_directories(root + name);
        write_file(root + name + "/network.inp", TYPICAL);
        write_file(root + name + "/network.out", TYPICAL_OUT);
    }
}

struct InProcessReplay {
    int status = -1;
    std::string out;
    std::string err;
};

// The replay's two streams, read back as text at any time.
class Streams {
public:
    Streams() = default;
    ~Streams() {
        std::fclose(out);
        std::fclose(err);
    }
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;

    // What the replay has written so far, with its status.
    InProcessReplay seen(int status) { return {status, text(out), text(err)}; }

    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();

private:
    static std::string text(std::FILE* stream) {
        std::fflush(stream);
        std::string text;
        char buf[4096];
        ssize_t n = 0;
        for (off_t at = 0; (n = pread(fileno(stream), buf, sizeof buf, at)) > 0; at += n)
            text.append(buf, size_t(n));
        return text;
    }
};

// The replay in-process on files, its report and clock on report_files, and
// asked to stop by requests.
InProcessReplay replay_in_process(const replay::Options& options, JobFiles& files,
                                  ReportFiles& report_files, StopRequests& requests) {
    Streams streams;
    const int status =
        replay::replay(options, streams.out, streams.err, files, report_files, requests);
    return streams.seen(status);
}

InProcessReplay replay_in_process(const replay::Options& options, JobFiles& files) {
    PosixReportFiles report_files;
    StopSignals signals;
    return replay_in_process(options, files, report_files, signals);
}

// Descriptors or memory that run short for a while are waited out with
// fewer jobs at once: the same output as a replay without the shortage.
// A shortage that never passes stops the replay with 2, naming the call
// and the limit, after the jobs done before it.
TEST(ReplayShortage, WaitedOutOrNamed) {
    TempDir tree;
    make_small_tree(tree.path(), 60);
    replay::Options options;
    options.dir = tree.path();
    options.jobs = 4;
    options.shortage_pause = std::chrono::milliseconds(1);
    struct Case {
        const char* label;
        std::vector<JobFault> faults;
        int status;
        std::string out;  // the end of it
        std::string err;
    };
    const std::vector<Case> cases = {
        {"none",
         {},
         0,
         "60 matched, 0 differed, 0 without network.out, 0 unreadable, 0 not decided\n",
         ""},
        {"EMFILE on 30 opens of files",
         {{JobCall::OPEN_FILE, 10, EMFILE, 30}},
         0,
         "60 matched, 0 differed, 0 without network.out, 0 unreadable, 0 not decided\n",
         ""},
        {"ENOMEM on 20 reads, EAGAIN on 5 opens of directories",
         {{JobCall::READ, 40, ENOMEM, 20}, {JobCall::OPEN_DIRECTORY, 7, EAGAIN, 5}},
         0,
         "60 matched, 0 differed, 0 without network.out, 0 unreadable, 0 not decided\n",
         ""},
        {"ENFILE in the walk's listing for a while",
         {{JobCall::LIST, 20, ENFILE, 8}},
         0,
         "60 matched, 0 differed, 0 without network.out, 0 unreadable, 0 not decided\n",
         ""},
        {"EMFILE for good from the 51st open of a file",
         {{JobCall::OPEN_FILE, 51, EMFILE, 0}},
         2,
         "",
         "/network.inp: Too many open files (the limit of open files is 64)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FaultJobFiles files;
        files.faults = c.faults;
        files.open_files_limit = 64;
        const InProcessReplay r = replay_in_process(options, files);
        EXPECT_EQ(r.status, c.status);
        ASSERT_GE(r.out.size(), c.out.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - c.out.size()), c.out);
        // the jobs done before it are printed, in order, and said to be all
        if (c.status == 2) {
            EXPECT_NE(r.out.find(" matched, "), std::string::npos) << r.out;
            // 50 opens of files are 25 jobs at most, in path order
            const size_t at = r.out.find(", interrupted after ");
            ASSERT_NE(at, std::string::npos) << r.out;
            EXPECT_LE(std::stoi(r.out.substr(at + 20)), 25) << r.out;
        }
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.err.rfind("network-check: cannot open ", 0), 0u) << r.err;
            ASSERT_GE(r.err.size(), c.err.size()) << r.err;
            EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err);
        }
        EXPECT_EQ(r.out.find("unreadable: "), std::string::npos) << r.out;
        EXPECT_EQ(files.open_now(), 0);
    }
}

// While the first job is held, the others run on far past a few per worker,
// and the results waiting behind it never take more places than the window
// has bytes for.
TEST(ReplayWindow, RunsAheadOfASlowJobWithinItsBytes) {
    TempDir tree;
    constexpr int JOBS = 700;
    make_small_tree(tree.path(), JOBS);
    constexpr size_t SLOT = sizeof(std::optional<JobResult>);
    constexpr size_t PLACES = 400;
    replay::Options options;
    options.dir = tree.path();
    options.jobs = 3;
    options.window_bytes = PLACES * SLOT;
    FaultJobFiles files;
    std::atomic<bool> held{false};
    std::atomic<int> opened_while_held{0};
    const auto jobs_opened = [&files] { return files.opens_of("network.inp"); };
    files.before_read = [&](int fd) {
        if (files.where_of(fd).find("/0000/") == std::string::npos || held.exchange(true)) return;
        // until the others have run far ahead, and then a while longer, so
        // a window too wide shows; a window too narrow never lets them, and
        // the hold ends at last so the test ends
        const auto now = std::chrono::steady_clock::now();
        const auto at_least = now + std::chrono::seconds(1);
        const auto at_most = now + std::chrono::seconds(30);
        while ((jobs_opened() < 200 || std::chrono::steady_clock::now() < at_least) &&
               std::chrono::steady_clock::now() < at_most) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        opened_while_held = jobs_opened();
    };
    const InProcessReplay r = replay_in_process(options, files);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GE(opened_while_held, 200);
    // the places given out: the held job's, those behind it, and the one
    // each worker may have opened before taking its place's turn
    EXPECT_LE(opened_while_held, int(PLACES) + int(options.jobs));
    EXPECT_EQ(jobs_opened(), JOBS);
}

// ---------------------------------------------------------------------------
// The report's lines read by network-check's one JSON reader (report/json.h):
// strict about the grammar, and giving a string's bytes back (a lone
// surrogate U+DC80..U+DCFF standing for the byte it is U+DC00 above).  The
// schema's validator (tests/schema/validate.py) reads every line a test
// writes with Python's own JSON decoder.

TEST(ReplayReportReader, AcceptsJsonAndRejectsWhatIsNot) {
    struct Case {
        const char* label;
        std::string line;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"a report line", R"({"path":"a/b","outcome":"differed","offset":14})", true},
        {"null offset, blanks", R"( { "path" : "a" , "offset" : null } )", true},
        {"escapes", R"({"p":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\udcff"})", true},
        {"raw UTF-8", "{\"p\":\"\xc3\xa9\"}", true},
        {"unquoted key", R"({path:"a"})", false},
        {"raw control character", "{\"p\":\"a\nb\"}", false},
        {"raw stray byte", "{\"p\":\"\xff\"}", false},
        {"raw overlong form", "{\"p\":\"\xc0\x80\"}", false},
        {"bad escape", R"({"p":"\x41"})", false},
        {"lone high surrogate", R"({"p":"\ud800"})", false},
        {"lone low surrogate of no byte", R"({"p":"\udc7f"})", false},
        {"raw surrogate in UTF-8", "{\"p\":\"\xed\xb3\xbf\"}", false},
        {"objects nested too deep", R"({"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{}}}}}}}}})", false},
        {"number with a leading zero", R"({"o":014})", false},
        {"duplicate key", R"({"p":"a","p":"b"})", false},
        {"trailing text", R"({"p":"a"} x)", false},
        {"missing brace", R"({"p":"a")", false},
        {"a nested object", R"({"stop":{"status":201,"place":"0858"}})", true},
        {"a nested object cut short", R"({"stop":{"status":201})", false},
    };
    for (const Case& c : cases) {
        Json value;
        EXPECT_EQ(read_json(c.line, value) && value.kind == Json::OBJECT, c.valid) << c.label;
    }
}

// What a string's escapes and raw UTF-8 give back, byte for byte: a byte
// that is not UTF-8 comes back from the lone surrogate it was written as.
TEST(ReplayReportReader, GivesAStringsBytesBack) {
    struct Case {
        const char* label;
        std::string line;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"lone surrogates of bytes", R"({"p":"a\udcff\udc80b"})", std::string("a\xff\x80") + "b"},
        {"a pair", R"({"p":"\ud83d\ude00"})", "\xf0\x9f\x98\x80"},
        {"raw UTF-8 kept", "{\"p\":\"\xe2\x82\xac\"}", "\xe2\x82\xac"},
        {"short escapes", R"({"p":"\"\\\/\b\f\n\r\t"})", "\"\\/\b\f\n\r\t"},
        {"the writer's own",
         [] {
             std::string line = "{\"p\":";
             put_json_string(line, "d/\xfe\x01\"");
             return line + "}";
         }(),
         "d/\xfe\x01\""},
    };
    for (const Case& c : cases) {
        Json value;
        ASSERT_TRUE(read_json(c.line, value)) << c.label;
        const Json* p = value.member("p");
        ASSERT_TRUE(p && p->kind == Json::STRING) << c.label;
        EXPECT_EQ(p->text, c.bytes) << c.label;
    }
}

// ---------------------------------------------------------------------------
// The built command.

constexpr std::chrono::seconds COMMAND_DEADLINE{60};

struct BoundedRun {
    // The exit status, or 128 plus the signal number when a signal ended the command, as a shell
    // reports it. It is -1 after a timeout.
    int status = -1;
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Waits for pid at most the deadline; a command still running then is
// killed, and timed_out says so.
int wait_within(pid_t pid, bool& timed_out) {
    const auto deadline = std::chrono::steady_clock::now() + COMMAND_DEADLINE;
    int wait_status = 0;
    // With WNOHANG waitpid returns 0 while the child is still running, so the loop polls every 5
    // ms and can notice the deadline, which a blocking wait could not.
    while (waitpid(pid, &wait_status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            timed_out = true;
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends soon. It collects the child,
            // which would otherwise stay behind as a zombie.
            waitpid(pid, &wait_status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A command killed by SIGKILL, number 9, gives 137.
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

BoundedRun run_check(const std::vector<std::string>& args,
                     const std::function<void()>& child_setup = obey_file_modes) {
    // The output goes to files instead of pipes, so nobody has to read while the command runs and
    // it cannot block on a full pipe. The files are read before the scratch directory goes out of
    // scope at the end of this function.
    TempDir scratch;
    const std::string out_path = scratch.file("stdout");
    const std::string err_path = scratch.file("stderr");
    BoundedRun r;
    const pid_t pid = spawn(scratch.path(), NETWORK_CHECK_BINARY, "network-check", args, out_path,
                            err_path, child_setup);
    r.status = wait_within(pid, r.timed_out);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

// A file the command may write whoever it runs as.
std::string writable_file(const TempDir& dir, const std::string& name) {
    write_file(dir.file(name), "");
    // The mode is set explicitly because the umask takes bits away when a file is created. The
    // directory gets 0755, which lets another user reach the file but not create a new one beside
    // it; a test in which the command has to create its report opens the directory further.
    chmod(dir.file(name).c_str(), 0666);
    chmod(dir.path().c_str(), 0755);
    return dir.file(name);
}

// What the replay must say of a job: its report outcome and offset (the
// number, or null).
struct Expected {
    std::string outcome;
    // Kept as text because it is either a number or the word null. It is compared with the number
    // as it is written in the report.
    std::string offset = "null";
    bool operator==(const Expected&) const = default;
};

// operator[] gives 0 for an outcome that no job has. The command's own line goes on with ", 0 not
// decided", so this text is compared as the beginning of that line, or with a sum put together in
// the same form.
std::string summary_of(const std::map<std::string, Expected>& jobs) {
    std::map<std::string, int> count;
    for (const auto& [path, expected] : jobs) ++count[expected.outcome];
    return std::to_string(count["matched"]) + " matched, " + std::to_string(count["differed"]) +
           " differed, " + std::to_string(count["without-network.out"]) + " without network.out, " +
           std::to_string(count["unreadable"]) + " unreadable";
}

// Every report the tests read, checked against the report's JSON Schema
// when the test program ends.
std::vector<std::string>& reports_to_validate() {
    // Made on the first call and shared by all tests of the program. read_report() adds to it and
    // ReportSchemaCheck reads it once at the end.
    static std::vector<std::string> texts;
    return texts;
}

// GoogleTest calls TearDown() after the last test, when all reports have been collected. One run
// of the validator over all of them saves starting Python for every report.
class ReportSchemaCheck : public ::testing::Environment {
public:
    void TearDown() override {
        // With a test filter that reads no report there is nothing to check, and Python is not
        // needed.
        if (reports_to_validate().empty()) return;
        TempDir dir;
        std::string all;
        for (const std::string& text : reports_to_validate()) all += text;
        write_file(dir.file("reports.jsonl"), all);
        // The single quotes keep paths with blanks in one piece. 2>&1 matters because popen hands
        // over only standard output, and the validator's complaints are wanted in the failure
        // message.
        const std::string command = std::string("python3 '") + NETWORK_SOURCE_DIR +
                                    "/tests/schema/validate.py' '" + NETWORK_SOURCE_DIR +
                                    "/doc/schema/replay-report.schema.json' '" +
                                    dir.file("reports.jsonl") + "' 2>&1";
        std::string said;
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buf[4096];
        // Read up to the end before pclose(), so that a validator with much to say is not stuck on
        // a full pipe while being waited for.
        for (size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;) said.append(buf, got);
        const int status = pclose(pipe);
        // The status is 0 only after a normal exit with 0. A shell that finds no python3 ends with
        // another status, so a missing interpreter fails the check too.
        EXPECT_EQ(status, 0) << "the report lines do not all follow the schema:\n" << said;
    }
};

// The variable exists only so that the call runs during static initialization, before the tests
// start. GoogleTest takes ownership of the object and deletes it.
const auto* const report_schema_check = ::testing::AddGlobalTestEnvironment(new ReportSchemaCheck);

constexpr std::string_view SCHEMA_MEMBER = R"({"schema":"network-check-replay-report/2.1",)";

// The report read back: path to outcome, in the order of its lines.  The
// first line names the run, each job line has a path, an outcome and an
// offset (and a reason when unreadable), and an end line counts the jobs.
struct Report {
    // In the order of the lines. The map beside it sorts by path as a plain string, so only this
    // vector can show whether the command kept the order of its walk.
    std::vector<std::string> order;
    std::map<std::string, Expected> jobs;
    bool ended = false;
};

// The counts an end line after the report's jobs holds, as its text.
std::string end_counts(const Report& report) {
    std::string text;
    for (const char* outcome :
         {"matched", "differed", "without-network.out", "unreadable", "not-decided"}) {
        size_t n = 0;
        for (const auto& [path, job] : report.jobs) n += job.outcome == outcome;
        text += std::string(",\"") + outcome + "\":" + std::to_string(n);
    }
    return text;
}

Report read_report(const std::string& text) {
    reports_to_validate().push_back(text);
    Report report;
    std::istringstream lines(text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        EXPECT_FALSE(report.ended) << "a line after the end: " << line;
        EXPECT_EQ(line.rfind(SCHEMA_MEMBER, 0), 0u) << line;
        const bool header = first;
        first = false;
        if (header) {
            EXPECT_NE(line.find(R"(,"dir":)"), std::string::npos) << line;
            continue;
        }
        if (line.find(R"(,"end":{"jobs":)") != std::string::npos) {
            EXPECT_EQ(line.substr(0, line.find(R"(},"sum":)")),
                      std::string(SCHEMA_MEMBER) + R"("end":{"jobs":)" +
                          std::to_string(report.order.size()) + end_counts(report))
                << line;
            report.ended = true;
            continue;
        }
        Json json;
        EXPECT_TRUE(read_json(line, json)) << line;
        const Json* path = json.member("path");
        const Json* outcome = json.member("outcome");
        const Json* offset = json.member("offset");
        if (!path || !outcome || !offset) {
            ADD_FAILURE() << "a job line without its path, outcome and offset: " << line;
            continue;
        }
        EXPECT_EQ(path->kind, Json::STRING) << line;
        EXPECT_EQ(outcome->kind, Json::STRING) << line;
        const bool differed = outcome->text == "differed";
        EXPECT_EQ(offset->kind, differed ? Json::NUMBER : Json::LITERAL) << line;
        EXPECT_EQ(json.member("reason") != nullptr, outcome->text == "unreadable") << line;
        EXPECT_TRUE(report.jobs.emplace(path->text, Expected{outcome->text, offset->text}).second)
            << "twice: " << line;
        report.order.push_back(path->text);
    }
    return report;
}

// The order of the walk: each directory before what it holds, entries
// sorted byte by byte, which is the order of the paths' lists of names.
std::vector<std::string> path_order(const std::map<std::string, Expected>& jobs) {
    // Whole path strings would sort wrongly, because '-' comes before '/': "g03/nest/a-b" would
    // precede "g03/nest/a/b/c". As lists of names, "a" sorts before "a-b" and so does everything
    // inside it, which is how a walk by directory meets them.
    std::vector<std::vector<std::string>> split;
    for (const auto& [path, expected] : jobs) {
        std::vector<std::string> names;
        // The root job becomes an empty list, which sorts before every other; it is turned back
        // into "." below.
        if (path != ".") {
            std::istringstream parts(path);
            std::string name;
            while (std::getline(parts, name, '/')) names.push_back(name);
        }
        split.push_back(names);
    }
    // std::string compares its characters as unsigned bytes, so a name with 0xff sorts after those
    // in plain ASCII, whether char is signed or not.
    std::sort(split.begin(), split.end());
    std::vector<std::string> order;
    for (const auto& names : split) {
        std::string path;
        for (const std::string& name : names) path += (path.empty() ? "" : "/") + name;
        order.push_back(names.empty() ? "." : path);
    }
    return order;
}

// A small random network; one in eight stops with 201 (a node number 0),
// which leaves network.out empty.
std::string random_input(std::mt19937& rng) {
    static const char* const COEFFICIENTS[] = {"0.5", "1", "1.25", "2", "0.75", "3.5", "1E1"};
    // From 2 to 8 nodes and from 1 to 10 edges, small enough for the few hundred runs that
    // building the tree takes.
    const int nodes = 2 + int(rng() % 7);
    const int edges = 1 + int(rng() % 10);
    const bool stops = rng() % 8 == 0;
    std::string s = std::to_string(nodes) + " " + std::to_string(edges) + "\r\n";
    for (int e = 0; e < edges; ++e) {
        // In a network that is to stop, only the last edge gets the tail 0; the edges before it
        // are ordinary.
        const int tail = stops && e == edges - 1 ? 0 : 1 + int(rng() % unsigned(nodes));
        const int head = 1 + int(rng() % unsigned(nodes));
        s += std::to_string(tail) + " " + std::to_string(head) + " " + std::to_string(rng() % 100) +
             " " + COEFFICIENTS[rng() % 7] + "\r\n";
    }
    return s + "1 " + std::to_string(nodes) + "\r\n";
}

// The program on the disk writes the stored network.out.
void run_network_in(const std::string& dir) {
    const Exit e = wait_exit(spawn(dir, network_binary(), "network", {}, "/dev/null", "/dev/null"));
    // Asks only that the program ended by itself and not how: a stop with status 201 is a proper
    // outcome, and its empty network.out is what gets stored.
    ASSERT_TRUE(e.exited) << dir;
}

// What is done to a job directory after its run, and what the replay must
// then say of it; stored is its network.out.
struct Plant {
    const char* label;
    // Changes the directory and returns what the replay has to say afterwards. Keeping both in one
    // function means a new plant cannot be added without its expectation.
    std::function<Expected(const std::string& dir, const std::string& stored)> apply;
};

Expected differs_at(size_t offset) { return Expected{"differed", std::to_string(offset)}; }

const std::vector<Plant>& plants() {
    static const std::vector<Plant> all = {
        {"a byte changed",
         [](const std::string& dir, const std::string& stored) {
             // An empty file has no byte to change, and the random networks that stop leave one. A
             // byte is written instead, which differs at offset 0.
             if (stored.empty()) {
                 write_file(dir + "/network.out", "x");
                 return differs_at(0);
             }
             std::string changed = stored;
             // Flipping the lowest bit always gives another byte, and the length stays the same.
             // With 18 stored bytes the difference is at byte 9.
             changed[stored.size() / 2] ^= 1;
             write_file(dir + "/network.out", changed);
             return differs_at(stored.size() / 2);
         }},
        {"one byte more",
         [](const std::string& dir, const std::string& stored) {
             write_file(dir + "/network.out", stored + " ");
             // The replayed text ends where the extra byte stands, so the offset is the old
             // length. That holds for an empty stored file too, with offset 0.
             return differs_at(stored.size());
         }},
        {"the last byte cut",
         [](const std::string& dir, const std::string& stored) {
             if (stored.empty()) {
                 write_file(dir + "/network.out", "\r\n");
                 return differs_at(0);
             }
             write_file(dir + "/network.out", stored.substr(0, stored.size() - 1));
             // The stored text is now a beginning of the replayed one: of 18 bytes 17 are left,
             // and the two part at offset 17.
             return differs_at(stored.size() - 1);
         }},
        {"network.out removed",
         [](const std::string& dir, const std::string&) {
             fs::remove(dir + "/network.out");
             return Expected{"without-network.out"};
         }},
        {"network.out a directory",
         [](const std::string& dir, const std::string&) {
             fs::remove(dir + "/network.out");
             fs::create_directory(dir + "/network.out");
             return Expected{"unreadable"};
         }},
        {"network.out of mode 000",
         [](const std::string& dir, const std::string&) {
             // This makes the file unreadable only to a process that obeys file modes, which is
             // what the default child setup of run_check() provides, even under root.
             chmod((dir + "/network.out").c_str(), 0);
             return Expected{"unreadable"};
         }},
        {"network.inp a FIFO",
         [](const std::string& dir, const std::string&) {
             fs::remove(dir + "/network.inp");
             make_fifo(dir + "/network.inp");
             return Expected{"unreadable"};
         }},
        {"network.inp of mode 000",
         [](const std::string& dir, const std::string&) {
             chmod((dir + "/network.inp").c_str(), 0);
             return Expected{"unreadable"};
         }},
    };
    return all;
}

// A stored job: network.inp, and network.out from the program on the disk.
std::string make_job(const std::string& dir, const std::string& input) {
    fs::create_directories(dir);
    write_file(dir + "/network.inp", input);
    run_network_in(dir);
    // Returned so that a plant can work out the offset of its change from the length of the text.
    return read_file(dir + "/network.out");
}

// The lines of a file, each with its line end; a last line without one is
// returned too.
std::vector<std::string> file_lines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = read_file(path);
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find('\n', from);
        // The line feed stays with its line, so joining the lines gives the file back byte for
        // byte; the resume tests build their torn reports that way. "a\nb" gives "a\n" and "b".
        const size_t to = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(from, to - from));
        from = to;
    }
    return lines;
}

// The last line of a text.
std::string last_line(const std::string& text) {
    // One final line feed is not counted, otherwise the last line would be empty. For "a\nb\n" the
    // end is 3, the line feed before it is at 1, and "b" is returned. A text without an inner line
    // feed is returned whole, and an empty one stays empty.
    const size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
    const size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(begin == std::string::npos || end == 0 ? 0 : begin + 1,
                       end - (begin == std::string::npos || end == 0 ? 0 : begin + 1));
}

// A job whose run makes 2^(steps+1) - 1 expansions, with the network.out it
// gives stored beside it (unless `stored` says otherwise).
void make_doubling_job(const std::string& dir, int steps, const std::string* stored = nullptr) {
    fs::create_directories(dir);
    write_file(dir + "/network.inp", doubling_input(steps));
    // The output is computed instead of being run for, so even a job too long to finish can be set
    // up at once. With 19 steps a replay makes 2^20 - 1 = 1048575 expansions, and with 31 steps
    // 2^32 - 1.
    write_file(dir + "/network.out", stored ? *stored : doubling_output(steps));
}

// A tree of a few hundred jobs, the root one among them, in groups and
// nested deeper, every ninth one with a planted fault (each kind of plant
// in turn), and beside them what must not count: links back up the tree
// and out of it, a directory of mode 000 holding jobs, and a directory
// with a network.out but no network.inp.
class JobTree {
public:
    static constexpr int GROUPS = 12;
    static constexpr int JOBS_PER_GROUP = 25;
    static constexpr int PLANT_EVERY = 9;

    JobTree() {
        chmod(root_.path().c_str(), 0755);
        // The fixed seed keeps the tree the same from run to run, so a failure can be repeated.
        std::mt19937 rng(20240611);
        add_job(".", TYPICAL);
        int index = 0;
        for (int g = 0; g < GROUPS; ++g) {
            // The index runs on through the groups, from 0 to 299, so the plants are spread over
            // all of them instead of falling on the same job of every group.
            for (int j = 0; j < JOBS_PER_GROUP; ++j, ++index) {
                char name[32];
                std::snprintf(name, sizeof name, "g%02d/j%03d", g, j);
                add_job(name, random_input(rng), index);
            }
        }
        // This job and the next are a pair for the order of the walk: the path with a/b/c has to
        // come before a-b, although a plain comparison of the strings says otherwise.
        add_job("g03/nest/a/b/c", random_input(rng));
        add_job("g03/nest/a-b", random_input(rng));
        // A quote, a backslash, a line feed and a byte that is no UTF-8. The name has to survive
        // the report's JSON and must not break a block of the output into two lines.
        add_job("odd \" \\ \n \xff name", random_input(rng));
        add_links_and_locks();
    }
    ~JobTree() {
        // back to a mode that lets the tree be removed by anyone
        chmod(locked_.c_str(), 0755);
    }

    const std::string& root() const { return root_.path(); }
    const std::map<std::string, Expected>& expected() const { return expected_; }

private:
    void add_job(const std::string& path, const std::string& input, int index = -1) {
        const std::string dir = path == "." ? root() : root() + "/" + path;
        const std::string stored = make_job(dir, input);
        Expected e{"matched"};
        // Indexes 4, 13, 22 and so on get a plant, taken in turn by index / 9. Jobs added without
        // an index have -1, and -1 % 9 is -1 in C++, never 4, so they stay as they were made.
        if (index % PLANT_EVERY == PLANT_EVERY / 2) {
            const Plant& plant = plants()[size_t(index / PLANT_EVERY) % plants().size()];
            e = plant.apply(dir, stored);
        }
        expected_[path] = e;
    }

    // Runs last in the constructor, because it puts links into group directories that have to
    // exist already and borrows the files of a finished job.
    void add_links_and_locks() {
        // Resolved from g01, this link leads to the root of the tree. A walk that followed it
        // would come back to g01/loop again and again.
        make_link("..", root() + "/g01/loop");
        make_link(root(), root() + "/g02/root");
        // open to anyone, so a walk that followed the link would count its job
        chmod(outside_.path().c_str(), 0755);
        make_job(outside_.path() + "/job", TYPICAL);
        make_link(outside_.path(), root() + "/g04/outside");
        // a job whose network.inp is a link to a regular file is a job like any
        add_job("g06/linked", TYPICAL);
        fs::remove(root() + "/g06/linked/network.inp");
        // Resolved from g06/linked, so it leads to g06/j000/network.inp. That job has index 150,
        // and 150 % 9 is 6, so it carries no plant. If the group sizes or PLANT_EVERY change, this
        // has to be looked at again, as the linked job is expected to match.
        make_link("../j000/network.inp", root() + "/g06/linked/network.inp");
        write_file(root() + "/g06/linked/network.out", read_file(root() + "/g06/j000/network.out"));
        // a link to a FIFO in place of network.inp
        add_job("g08/fifo-link", TYPICAL);
        fs::remove(root() + "/g08/fifo-link/network.inp");
        make_fifo(root() + "/g08/fifo-link/fifo");
        make_link("fifo", root() + "/g08/fifo-link/network.inp");
        // add_job() has put the job down as matched; its network.inp was replaced afterwards, so
        // the entry is overwritten here.
        expected_["g08/fifo-link"] = Expected{"unreadable"};
        // no network.inp: no job
        fs::create_directories(root() + "/g07/no-input");
        write_file(root() + "/g07/no-input/network.out", TYPICAL_OUT);
        // the locked directory counts once, as unreadable, whatever it holds
        for (const char* job : {"/a", "/b", "/c/d"}) make_job(locked_ + job, TYPICAL);
        // Only after the jobs inside have been made, since a directory of mode 000 lets an
        // ordinary user create nothing in it. None of those jobs is expected, only the directory
        // itself.
        chmod(locked_.c_str(), 0);
        expected_["g05/locked"] = Expected{"unreadable"};
    }

    TempDir root_;
    TempDir outside_;
    // Built from root_, so it has to stay declared below it: members are initialized in the order
    // of their declaration. The destructor's body resets the mode before the members are
    // destroyed.
    std::string locked_ = root_.path() + "/g05/locked";
    std::map<std::string, Expected> expected_;
};

class ReplayTree : public ::testing::Test {
protected:
    // One tree serves all tests of the suite, as building it runs the program several hundred
    // times. The tests get it as const and write their reports into directories of their own.
    static void SetUpTestSuite() { tree_ = new JobTree(); }
    static void TearDownTestSuite() {
        delete tree_;
        tree_ = nullptr;
    }
    static const JobTree& tree() { return *tree_; }

    // The replay of the tree with these more arguments, its report read back.
    static BoundedRun replay_with(const std::vector<std::string>& more, Report& report) {
        // The report lies outside the tree, in a new directory for each call, so replays do not
        // see each other's files and the tree stays unchanged.
        TempDir work;
        const std::string report_path = writable_file(work, "report.jsonl");
        std::vector<std::string> args = {"--replay", tree().root(), "--report", report_path};
        args.insert(args.end(), more.begin(), more.end());
        BoundedRun r = run_check(args);
        // a replay that loops writes without end: its report is not read
        if (!r.timed_out) report = read_report(read_file(report_path));
        return r;
    }

private:
    static JobTree* tree_;
};

JobTree* ReplayTree::tree_ = nullptr;

// The lines of the output that begin a block: "PATH: ...", in order, and
// the summary line.
std::vector<std::string> block_heads(const std::string& out) {
    std::vector<std::string> heads;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // The other lines of a block are indented, so a line that begins with anything but a blank
        // starts a block or is the summary. This depends on the command escaping line feeds in
        // names, or the odd name would add a head.
        if (!line.empty() && line[0] != ' ') heads.push_back(line);
    }
    return heads;
}

TEST_F(ReplayTree, FindsEveryPlantedDifferenceAndNothingElse) {
    ASSERT_GE(tree().expected().size(), 300u);
    Report report;
    const BoundedRun r = replay_with({"--jobs", "4"}, report);
    ASSERT_FALSE(r.timed_out) << "the replay hangs or loops";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "") << "no progress line when standard error is no terminal";
    EXPECT_EQ(report.jobs, tree().expected());
    EXPECT_EQ(report.order, path_order(tree().expected()));

    // one block per job that did not match, in path order, then the summary
    std::vector<std::string> want;
    for (const std::string& path : path_order(tree().expected())) {
        const Expected& e = tree().expected().at(path);
        // The output shows names escaped while the expectations hold raw bytes, so the name is
        // passed through the same function before it is compared.
        const std::string name = replay::escape_bytes(path);
        if (e.outcome == "differed") want.push_back(name + ": differs at byte " + e.offset + " (");
        if (e.outcome == "without-network.out") want.push_back(name + ": without network.out");
        if (e.outcome == "unreadable") want.push_back(name + ": unreadable: ");
    }
    // Like the other entries, a beginning and not a whole line: the sizes, the reasons and the
    // count of jobs not decided are left open. The equal number of heads, asserted below, is what
    // rules out extra blocks.
    want.push_back(summary_of(tree().expected()));
    const std::vector<std::string> heads = block_heads(r.out);
    ASSERT_EQ(heads.size(), want.size()) << r.out;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(heads[i].rfind(want[i], 0), 0u) << heads[i] << "\nwanted: " << want[i];
    EXPECT_NE(r.out.find("g05/locked: unreadable: directory: Permission denied"),
              std::string::npos);
}

TEST_F(ReplayTree, SameOutputWhateverTheRunsAtATime) {
    Report one_report;
    // One run at a time finishes the jobs in the order of the walk, so it is the measure. With
    // more at a time jobs may finish in another order, which must show neither in the output nor
    // in the report.
    const BoundedRun one = replay_with({"--jobs", "1"}, one_report);
    for (const char* jobs : {"3", "16"}) {
        Report report;
        const BoundedRun many = replay_with({"--jobs", jobs}, report);
        EXPECT_EQ(many.status, one.status) << jobs;
        EXPECT_EQ(many.out, one.out) << jobs;
        EXPECT_EQ(report.order, one_report.order) << jobs;
    }
    Report report;
    const BoundedRun by_cpus = replay_with({}, report);
    EXPECT_EQ(by_cpus.out, one.out);
}

TEST_F(ReplayTree, ThreeShardsAddUpToTheWhole) {
    constexpr uint64_t SHARDS = 3;
    std::map<std::string, Expected> together;
    std::vector<int> counts(4, 0);
    for (uint64_t k = 1; k <= SHARDS; ++k) {
        SCOPED_TRACE("shard " + std::to_string(k));
        Report report;
        const BoundedRun r =
            replay_with({"--shard", std::to_string(k) + "/" + std::to_string(SHARDS)}, report);
        ASSERT_FALSE(r.timed_out);
        EXPECT_FALSE(report.jobs.empty()) << "a shard of a few hundred jobs is not empty";
        for (const auto& [path, outcome] : report.jobs) {
            // Shards are numbered from 1 on the command line and from 0 by the remainder, so shard
            // 1/3 holds the paths whose hash leaves 0.
            EXPECT_EQ(replay::shard_hash(path) % SHARDS, k - 1) << path;
            // Each path may turn up in one shard only. Together with the comparison after the
            // loop, which finds none missing, this makes the shards an exact split of the tree.
            EXPECT_TRUE(together.emplace(path, outcome).second) << "in two shards: " << path;
        }
        // the summary lines add up
        int matched = 0, differed = 0, without = 0, unreadable = 0;
        const std::vector<std::string> heads = block_heads(r.out);
        ASSERT_FALSE(heads.empty());
        // The result 4 means that all four counts were read. The format ends there, so the rest of
        // the summary line is not looked at.
        ASSERT_EQ(std::sscanf(heads.back().c_str(),
                              "%d matched, %d differed, %d without network.out, %d unreadable",
                              &matched, &differed, &without, &unreadable),
                  4)
            << heads.back();
        counts[0] += matched;
        counts[1] += differed;
        counts[2] += without;
        counts[3] += unreadable;
    }
    EXPECT_EQ(together, tree().expected());
    const std::string sum = std::to_string(counts[0]) + " matched, " + std::to_string(counts[1]) +
                            " differed, " + std::to_string(counts[2]) + " without network.out, " +
                            std::to_string(counts[3]) + " unreadable";
    EXPECT_EQ(sum, summary_of(tree().expected()));
}

// The whole report's first lines, with a torn piece of the next one, or no
// report at all: going on from any of them ends in the whole report and
// the whole summary, with blocks for the jobs run now only.
TEST_F(ReplayTree, GoingOnFromAnyStartOfTheReportEndsAsOneRun) {
    TempDir work;
    const std::string whole_path = writable_file(work, "whole.jsonl");
    const BoundedRun whole =
        run_check({"--replay", tree().root(), "--jobs", "3", "--report", whole_path});
    const std::string whole_text = read_file(whole_path);
    const std::vector<std::string> lines = file_lines(whole_path);
    const Report read = read_report(whole_text);
    ASSERT_TRUE(read.ended);
    const size_t jobs = read.order.size();
    struct Case {
        const char* label;
        size_t kept;   // whole lines
        size_t torn;   // bytes of the next line
        bool present;  // the report exists
    };
    // With 307 jobs the report has 309 lines. "half the jobs" then keeps 1 + 153 = 154 whole
    // lines, the header and 153 jobs, and 30 bytes of the next.
    const std::vector<Case> cases = {
        {"no report yet", 0, 0, false},
        {"an empty report", 0, 0, true},
        {"a torn first line", 0, 25, true},
        {"the first line only", 1, 0, true},
        {"one job", 2, 0, true},
        {"half the jobs, the next line torn", 1 + jobs / 2, 30, true},
        {"all but the last job, the next line torn after its brace", jobs, 1, true},
        {"every job but no end line", 1 + jobs, 0, true},
        {"every job, the end line torn", 1 + jobs, 12, true},
        {"the whole report", 2 + jobs, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string report = writable_file(work, "part.jsonl");
        std::string start;
        for (size_t i = 0; i < c.kept; ++i) start += lines[i];
        // When everything is kept there is no next line, and indexing it would read past the end
        // of the vector.
        if (c.kept < lines.size()) start += lines[c.kept].substr(0, c.torn);
        write_file(report, start);
        if (!c.present) {
            fs::remove(report);
            chmod(work.path().c_str(), 0777);  // so the command may make it
        }
        const BoundedRun r =
            run_check({"--replay", tree().root(), "--jobs", "3", "--resume", report});
        // The status is the whole run's even when few jobs are left to run or none, so the
        // differences among the jobs taken from the report have to count.
        EXPECT_EQ(r.status, whole.status);
        EXPECT_EQ(read_file(report), whole_text);
        // One kept line is the header, so it is taken off the count; min() takes off the end line
        // too. 154 lines give 153 jobs, the whole report gives 307, and no line or a torn header
        // gives 0. The torn line does not count, so its job is run again.
        const size_t taken = std::min(c.kept == 0 ? 0 : c.kept - 1, jobs);
        const std::vector<std::string> heads = block_heads(r.out);
        ASSERT_GE(heads.size(), 2u);
        EXPECT_EQ(heads.front(), std::to_string(taken) + " jobs taken from the report " + report);
        EXPECT_EQ(heads.back(), last_line(whole.out));
        // the blocks of the jobs run now, as the whole run printed them
        std::set<std::string> run_now;
        for (size_t i = taken; i < jobs; ++i) run_now.insert(replay::escape_bytes(read.order[i]));
        std::vector<std::string> want;
        const std::vector<std::string> whole_heads = block_heads(whole.out);
        for (size_t i = 0; i + 1 < whole_heads.size(); ++i) {
            // A head is matched to its job by the escaped name, the part before the first ": ".
            // That suffices here, because no name in the tree contains those two characters in a
            // row.
            if (run_now.count(whole_heads[i].substr(0, whole_heads[i].find(": "))))
                want.push_back(whole_heads[i]);
        }
        // The first head is the line about the jobs taken and the last is the summary; the blocks
        // between have to be exactly those of the jobs run now.
        EXPECT_EQ(std::vector<std::string>(heads.begin() + 1, heads.end() - 1), want);
    }
}

// A report of another run, or not a report, is refused before anything
// runs, naming its first bad line, and is left as it was.
TEST_F(ReplayTree, GoingOnRefusesAReportOfAnotherRun) {
    TempDir work;
    const std::string whole_path = writable_file(work, "whole.jsonl");
    run_check({"--replay", tree().root(), "--report", whole_path});
    const std::vector<std::string> lines = file_lines(whole_path);
    ASSERT_GE(lines.size(), 6u);
    // lines of the first version, which have no checksum
    const std::string schema = R"({"schema":"network-check-replay-report/1.0",)";
    const auto header = [&](const std::string& dir, const std::string& shard,
                            const std::string& budget) {
        return schema + R"("dir":")" + dir + R"(","shard":)" + shard + R"(,"budget":)" + budget +
               "}\n";
    };
    const std::string one = R"({"part":1,"parts":1})";
    const std::string budget = R"({"expansions":268435456,"seconds":null})";
    const std::string root = tree().root();
    std::string all_jobs;  // the whole report but its end line
    for (size_t i = 0; i + 1 < lines.size(); ++i) all_jobs += lines[i];
    // a whole end line, checksum and all, that counts the one job as another outcome
    replay::Tally miscounted;
    const bool matched = lines[1].find(R"("outcome":"matched")") != std::string::npos;
    ++miscounted.count[size_t(matched ? replay::Verdict::NOT_DECIDED : replay::Verdict::MATCHED)];
    const std::string wrong_end = replay::end_line(miscounted);
    std::string damaged = lines[1];
    damaged.replace(damaged.find(R"("outcome":")"), 11, R"("outcome":"x)");
    struct Case {
        const char* label;
        std::string text;
        std::string words;                   // FILE:LINE: and these
        std::vector<std::string> more = {};  // the run's options besides --replay and --resume
    };
    const std::vector<Case> cases = {
        {"not JSON", "path,outcome\n", ":1: not a JSON object"},
        {"another kind of JSON lines", "{\"file\":\"a.inp\"}\n",
         ":1: not a line of a replay report"},
        {"another schema",
         R"({"schema":"network-check-explanation/1.0","file":"a"})"
         "\n",
         ":1: not a line of a replay report (schema 'network-check-explanation/1.0')"},
        {"another major version",
         R"({"schema":"network-check-replay-report/3.0","dir":"x"})"
         "\n",
         ":1: a report of schema version 3.0, not 1.x or 2.x"},
        {"text without a line end", "important data, no line end",
         ":1: not a replay report: no whole first line"},
        {"a line longer than any report's", std::string(70000, 'x') + "\n",
         ":1: a line longer than 65536 bytes"},
        {"bytes without a line end, more than any line holds", std::string(200000, 'x'),
         ":1: a line longer than 65536 bytes"},
        {"a line damaged", lines[0] + damaged,
         ":2: a line damaged: its checksum does not match its content"},
        {"a job line removed", lines[0] + lines[2], ":2: the report lacks job '"},
        {"a job line added that DIR does not hold",
         all_jobs + schema +
             R"("path":"~gone","outcome":"matched","offset":null})"
             "\n",
         std::string(":")
             .append(std::to_string(lines.size()))
             .append(": job '~gone' is not under DIR")},
        {"an ended report of a DIR that has grown",
         lines[0] + schema +
             R"("end":{"jobs":0}})"
             "\n",
         ":2: the report ended, yet DIR holds job '"},
        {"a first line edited to name another shard",
         header(root, R"({"part":1,"parts":2})", budget) + lines[1] + lines[2] + lines[3] +
             lines[4],
         " is not of shard 1/2",
         {"--shard", "1/2"}},
        {"another DIR", header(root + "/g01", one, budget),
         ":1: a report of DIR '" + root + "/g01', not '" + root + "'"},
        {"another shard", header(root, R"({"part":2,"parts":3})", budget),
         ":1: a report of shard 2/3, not 1/1"},
        {"another budget",
         header(root, one, R"({"expansions":1000,"seconds":null})"),
         ":1: a report of the budget 1000 expansions, time limit none, not 268435456 "
         "expansions, time limit none",
         {"--budget", "268435456"}},
        {"another time limit",
         header(root, one, R"({"expansions":268435456,"seconds":2.5})"),
         ":1: a report of the budget 268435456 expansions, time limit 2.5 s",
         {"--budget", "268435456"}},
        {"a memory bound of 0",
         header(root, one, R"({"expansions":268435456,"seconds":null,"memory":0})"),
         ":1: a memory bound that is not a count of bytes from 1"},
        {"a memory bound other than the one given",
         header(root, one, R"({"expansions":268435456,"seconds":null,"memory":5000000})"),
         ":1: a report of the memory bound of 5000000 bytes a job, not 6000000",
         {"--job-memory", "6000000"}},
        {"a job first", lines[1], ":1: the first line does not name the run"},
        {"a bad line in the middle", lines[0] + lines[1] + "{\n" + lines[2],
         ":3: not a JSON object"},
        {"jobs out of order", lines[0] + lines[2] + lines[1], ":3: job '"},
        {"a job twice", lines[0] + lines[1] + lines[1], ":3: job '"},
        {"an unknown outcome",
         lines[0] + schema +
             R"("path":"a","outcome":"lost","offset":null})"
             "\n",
         ":2: an unknown outcome 'lost'"},
        {"a line after the end",
         lines[0] + schema +
             R"("end":{"jobs":0}})"
             "\n" +
             lines[1],
         ":3: a line after the end line"},
        {"an end that miscounts",
         lines[0] + lines[1] + schema +
             R"("end":{"jobs":7}})"
             "\n",
         ":3: an end line of 7 jobs after 1"},
        {"an end whose counts are not those of its jobs", lines[0] + lines[1] + wrong_end,
         ":3: an end line whose counts are not those of the jobs before it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string report = writable_file(work, "other.jsonl");
        write_file(report, c.text);
        std::vector<std::string> args = {"--replay", root, "--resume", report};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const BoundedRun r = run_check(args);
        EXPECT_EQ(r.status, 2);
        // the walk's check prints the count taken, and runs nothing
        EXPECT_EQ(r.out.find("matched"), std::string::npos) << r.out;
        if (c.words[0] == ':') {
            EXPECT_EQ(r.err.rfind("network-check: " + report + c.words, 0), 0u) << r.err;
        } else {
            EXPECT_EQ(r.err.rfind("network-check: " + report + ":", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        }
        EXPECT_EQ(read_file(report), c.text) << "left as it was";
    }
}

// The summary of the shards' reports is the whole run's summary line and
// exit status; reports that are not the whole of one run are refused.
TEST_F(ReplayTree, OneSummaryFromTheShardsReports) {
    TempDir work;
    chmod(work.path().c_str(), 0777);
    const BoundedRun whole = run_check({"--replay", tree().root()});
    std::vector<std::string> parts;
    for (int k = 1; k <= 3; ++k) {
        parts.push_back(work.file("part-" + std::to_string(k) + ".jsonl"));
        run_check({"--replay", tree().root(), "--shard", std::to_string(k) + "/3", "--report",
                   parts.back()});
        read_report(read_file(parts.back()));
    }
    const std::string other = work.file("other.jsonl");
    run_check({"--replay", tree().root(), "--shard", "1/2", "--report", other});
    // a part whose run was stopped before its end: no end line
    const std::string stopped = work.file("stopped.jsonl");
    const std::vector<std::string> lines = file_lines(parts[1]);
    std::string start;
    for (size_t i = 0; i + 3 < lines.size(); ++i) start += lines[i];
    write_file(stopped, start);
    write_file(work.file("plain"), TYPICAL);

    const BoundedRun all = run_check({"--summary", parts[0], parts[1], parts[2]});
    EXPECT_EQ(all.status, whole.status);
    EXPECT_EQ(all.out, whole.out.substr(whole.out.rfind('\n', whole.out.size() - 2) + 1));
    EXPECT_EQ(all.err, "");

    struct Case {
        const char* label;
        std::vector<std::string> reports;
        std::string words;  // of the message
        bool summary;       // the summary line of what is there is printed
    };
    const std::vector<Case> cases = {
        {"a part missing", {parts[0], parts[2]}, "not the whole run: no report of part 2/3", true},
        {"the last part missing",
         {parts[0], parts[1]},
         "not the whole run: no report of part 3/3",
         true},
        {"a part stopped",
         {parts[0], stopped, parts[2]},
         "stopped.jsonl was stopped before its end",
         true},
        {"a part twice", {parts[0], parts[1], parts[1], parts[2]}, "part 2/3 a second time", false},
        {"a part of another split", {parts[0], other}, "shard 1/2 of another split", false},
        {"not a report", {parts[0], work.file("plain")}, ":1: not a JSON object", false},
        {"no such file", {parts[0], work.file("none")}, "cannot read", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const BoundedRun r = run_check([&] {
            std::vector<std::string> args = {"--summary"};
            args.insert(args.end(), c.reports.begin(), c.reports.end());
            return args;
        }());
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        EXPECT_EQ(r.out.empty(), !c.summary) << r.out;
    }
}

// Under a limit of 64 open files, hard and soft, 64 runs at a time give the
// report a replay without the limit gives: the shortage is the program's,
// waited out with fewer jobs at once, never a job's verdict.
TEST(ReplayCommand, ALowLimitOfOpenFilesChangesNothing) {
    // the sanitizers prove an object's type before a virtual call by writing
    // through a pipe of their own, which a process out of descriptors cannot
    // open: they would blame the call
    if (UNDER_ASAN) GTEST_SKIP() << "the sanitizers need descriptors this test takes away";
    TempDir tree;
    make_small_tree(tree.path(), 400);
    write_file(tree.file("0007/network.out"), "0 0\r\n");
    TempDir work;
    const std::string free_report = writable_file(work, "free.jsonl");
    const std::string low_report = writable_file(work, "low.jsonl");
    const BoundedRun free_run =
        run_check({"--replay", tree.path(), "--jobs", "64", "--report", free_report});
    const BoundedRun low_run =
        run_check({"--replay", tree.path(), "--jobs", "64", "--report", low_report}, [] {
            obey_file_modes();
            const struct rlimit limit = {64, 64};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
        });
    EXPECT_EQ(free_run.status, 1) << free_run.err;
    EXPECT_EQ(low_run.status, free_run.status) << low_run.err;
    EXPECT_EQ(low_run.out, free_run.out);
    EXPECT_EQ(low_run.err, "");
    EXPECT_EQ(read_file(low_report), read_file(free_report));
    EXPECT_NE(free_run.out.find("399 matched, 1 differed"), std::string::npos) << free_run.out;
}

// The example of the man page, word for word.
TEST(ReplayCommand, BlocksAndSummaryAsTheManualShowsThem) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    std::string chain = "12 11\r\n";
    for (int i = 1; i < 12; ++i)
        chain += std::to_string(i) + " " + std::to_string(i + 1) + " 50 1\r\n";
    chain += "1 12\r\n";
    make_job(dir.path() + "/2024/0001", TYPICAL);
    // The output is "50.000000 12" and its line end, 14 bytes, then the numbers 1 to 12, each with
    // a blank: 9 * 2 + 3 * 3 = 27 bytes, 41 in all.
    make_job(dir.path() + "/2024/0002", chain);
    make_job(dir.path() + "/2024/0003", TYPICAL);
    make_job(dir.path() + "/2024/0004", TYPICAL);
    write_file(dir.path() + "/2024/0001/network.out", "6.250000 3\r\n1 2 4 ");
    const std::string long_out = read_file(dir.path() + "/2024/0002/network.out");
    // Byte 26 is the 7 of the path, at 14 + 6 * 2, and becomes a 9. The excerpt begins 16 bytes
    // earlier at byte 10, hence the dots before "12".
    write_file(dir.path() + "/2024/0002/network.out",
               long_out.substr(0, 26) + "9" + long_out.substr(27));
    fs::remove(dir.path() + "/2024/0003/network.out");
    const BoundedRun r = run_check({"--replay", dir.path()});
    EXPECT_EQ(r.status, 1);
    // The caret stands under the character that differs as it is printed: \r\n takes four columns
    // in the escaped text, though it is two bytes.
    EXPECT_EQ(r.out, "2024/0001: differs at byte 16 (stored 18 bytes, replayed 18 bytes)\n"
                     "    stored:   \"6.250000 3\\r\\n1 2 4 \"\n"
                     "    replayed: \"6.250000 3\\r\\n1 2 3 \"\n"
                     "                                 ^\n"
                     "2024/0002: differs at byte 26 (stored 41 bytes, replayed 41 bytes)\n"
                     "    stored:   ...\"12\\r\\n1 2 3 4 5 6 9 8 9 10 11 12 \"\n"
                     "    replayed: ...\"12\\r\\n1 2 3 4 5 6 7 8 9 10 11 12 \"\n"
                     "                                    ^\n"
                     "2024/0003: without network.out\n"
                     "1 matched, 2 differed, 1 without network.out, 0 unreadable, 0 not decided\n");
}

// The report and the blocks of the README's and the man page's example: a
// stop, the reason for an unreadable job and the bound of one not decided.
TEST(ReplayCommand, ReportLinesAsTheManualShowsThem) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string d = dir.path() + "/2024";
    make_job(d + "/0001", TYPICAL);
    write_file(d + "/0001/network.out", "6.250000 3\r\n1 2 4 ");
    make_job(d + "/0002", STOPS);
    make_job(d + "/0003", STOPS);
    write_file(d + "/0003/network.out", TYPICAL_OUT);
    fs::create_directories(d + "/0004");
    make_fifo(d + "/0004/network.inp");
    make_doubling_job(d + "/0005", 21);
    TempDir work;
    const std::string report = writable_file(work, "replay.jsonl");
    const BoundedRun r =
        run_check({"--replay", d, "--budget", "1000000", "--job-memory", "1G", "--report", report});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "0001: differs at byte 16 (stored 18 bytes, replayed 18 bytes)\n"
                     "    stored:   \"6.250000 3\\r\\n1 2 4 \"\n"
                     "    replayed: \"6.250000 3\\r\\n1 2 3 \"\n"
                     "                                 ^\n"
                     "0003: differs at byte 0 (stored 18 bytes, replayed 0 bytes)\n"
                     "    stored:   \"6.250000 3\\r\\n1 2 3 \"\n"
                     "    replayed: the run stopped with 201 at 075D, leaving network.out empty\n"
                     "0004: unreadable: network.inp: not a regular file (a FIFO)\n"
                     "0005: not decided: the search made 1048576 expansions, the budget of 1000000 "
                     "(--budget), and the run would take longer\n"
                     "1 matched, 2 differed, 0 without network.out, 1 unreadable, 1 not decided\n");
    const std::string schema = R"({"schema":"network-check-replay-report/2.1",)";
    std::string want =
        schema + R"("dir":")" + d + R"(",)" +
        R"("shard":{"part":1,"parts":1},"budget":{"expansions":1000000,"seconds":null,"memory":1073741824}})"
        "\n";
    for (
        const char* job :
        {R"j("path":"0001","outcome":"differed","offset":16,"expansions":3})j",
         R"j("path":"0002","outcome":"matched","offset":null,"expansions":0,"stop":{"status":201,"place":"075D"}})j",
         R"j("path":"0003","outcome":"differed","offset":0,"expansions":0,"stop":{"status":201,"place":"075D"}})j",
         R"j("path":"0004","outcome":"unreadable","offset":null,"reason":"network.inp: not a regular file (a FIFO)"})j",
         R"j("path":"0005","outcome":"not-decided","offset":null,"expansions":1048576,"bound":"budget"})j",
         R"j("end":{"jobs":5,"matched":1,"differed":2,"without-network.out":0,"unreadable":1,"not-decided":1}})j"})
        want += schema + job + "\n";
    const std::string text = read_file(report);
    EXPECT_EQ(without_sums(text), want);
    read_report(text);
}

// The status tells a difference from a job that could not be compared,
// and a tree without any job from a shard that is empty.
TEST(ReplayCommand, ExitStatus) {
    struct Case {
        const char* label;
        std::function<void(const std::string& dir)> tree;
        int status;
        std::string summary;
        std::vector<std::string> more = {};  // options besides --replay DIR
        std::string err = "";
    };
    const auto with_b = [](const std::function<void(const std::string&)>& b) {
        return [b](const std::string& d) {
            make_job(d + "/a", TYPICAL);
            fs::create_directory(d + "/b");
            b(d + "/b");
        };
    };
    const auto without_output = [](const std::string& b) {
        write_file(b + "/network.inp", TYPICAL);
    };
    const auto differing = [](const std::string& b) {
        make_job(b, TYPICAL);
        write_file(b + "/network.out", "6.250000 3\r\n1 2 4 ");
    };
    const std::string diff_block = "b: differs at byte 16 (stored 18 bytes, replayed 18 bytes)\n"
                                   "    stored:   \"6.250000 3\\r\\n1 2 4 \"\n"
                                   "    replayed: \"6.250000 3\\r\\n1 2 3 \"\n"
                                   "                                 ^\n";
    const std::vector<Case> cases = {
        {"every job matched",
         [](const std::string& d) {
             for (const char* job : {"/a", "/b", "/b/c"}) make_job(d + job, TYPICAL);
         },
         0, "3 matched, 0 differed, 0 without network.out, 0 unreadable, 0 not decided\n"},
        {"no job at all",
         [](const std::string&) {},
         2,
         "0 matched, 0 differed, 0 without network.out, 0 unreadable, 0 not decided\n",
         {},
         "no job under '"},
        {"an empty shard of a tree that has jobs",
         [](const std::string& d) { make_job(d + "/a", TYPICAL); },
         0,
         "0 matched, 0 differed, 0 without network.out, 0 unreadable, 0 not decided\n",
         // "a" falls into shard 1 of 2
         {"--shard", "2/2"}},
        {"one differed", with_b(differing), 1,
         diff_block +
             "1 matched, 1 differed, 0 without network.out, 0 unreadable, 0 not decided\n"},
        {"one without network.out", with_b(without_output), 4,
         "b: without network.out\n1 matched, 0 differed, 1 without network.out, 0 unreadable, 0 "
         "not decided\n"},
        {"one unreadable directory", with_b([](const std::string& b) { chmod(b.c_str(), 0); }), 4,
         "b: unreadable: directory: Permission denied\n"
         "1 matched, 0 differed, 0 without network.out, 1 unreadable, 0 not decided\n"},
        {"one not decided",
         with_b([](const std::string& b) { make_doubling_job(b, 21); }),
         4,
         "b: not decided: the search made 1048576 expansions, the budget of 1000000 (--budget), "
         "and the run would take longer\n"
         "1 matched, 0 differed, 0 without network.out, 0 unreadable, 1 not decided\n",
         {"--budget", "1000000"}},
        {"a difference tells more than a job not compared",
         [&](const std::string& d) {
             fs::create_directory(d + "/b");
             differing(d + "/b");
             fs::create_directory(d + "/c");
             without_output(d + "/c");
         },
         1,
         diff_block +
             "c: without network.out\n"
             "0 matched, 1 differed, 1 without network.out, 0 unreadable, 0 not decided\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        chmod(dir.path().c_str(), 0755);
        c.tree(dir.path());
        std::vector<std::string> args = {"--replay", dir.path()};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const BoundedRun r = run_check(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.summary);
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        chmod((dir.path() + "/b").c_str(), 0755);
    }
}

// With --format json the totals are data: no blocks, one object on
// standard output with the counts and the exit status, for a replay, one
// gone on from, and the summary of its shards, whole or not.
TEST(ReplayCommand, TotalsAsOneJsonObject) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string tree = dir.file("tree");
    for (const char* job : {"/a", "/b", "/c", "/d"}) make_job(tree + job, TYPICAL);
    write_file(tree + "/b/network.out", "6.250000 3\r\n1 2 4 ");
    fs::remove(tree + "/c/network.out");
    const std::string counts =
        R"("summary":{"jobs":4,"matched":2,"differed":1,"without-network.out":1,)"
        R"("unreadable":0,"not-decided":0},"status":1,)";
    const std::string schema = R"({"schema":"network-check-replay-report/2.1",)";
    const BoundedRun r = run_check({"--replay", tree, "--format", "json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(schema + counts + R"("not_whole":null,"seconds":)", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
    std::string all = r.out;

    const std::string report = dir.file("r.jsonl");
    run_check({"--replay", tree, "--report", report});
    const std::vector<std::string> lines = file_lines(report);
    write_file(report, lines[0] + lines[1]);
    const BoundedRun resumed =
        run_check({"--replay", tree, "--resume", report, "--format", "json"});
    EXPECT_EQ(resumed.status, 1);
    EXPECT_EQ(resumed.out.rfind(schema + counts, 0), 0u)
        << "no line of jobs taken: " << resumed.out;
    all += resumed.out;

    std::vector<std::string> parts;
    for (const char* k : {"1", "2"}) {
        parts.push_back(dir.file(std::string("part-") + k + ".jsonl"));
        run_check({"--replay", tree, "--shard", std::string(k) + "/2", "--report", parts.back()});
    }
    const BoundedRun whole = run_check({"--summary", parts[0], parts[1], "--format", "json"});
    EXPECT_EQ(whole.status, 1);
    EXPECT_EQ(whole.out, schema + counts +
                             R"("not_whole":null,"seconds":null})"
                             "\n");
    const BoundedRun half = run_check({"--summary", "--format", "json", parts[0]});
    EXPECT_EQ(half.status, 2);
    EXPECT_NE(half.out.find(R"("status":2,"not_whole":"no report of part 2/2","seconds":null})"),
              std::string::npos)
        << half.out;
    all += whole.out + half.out;
    EXPECT_EQ(schema_faults("replay-report.schema.json", all), "");
}

TEST(ReplayCommand, UsageErrorsAndTroubleExitWithTwo) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    make_job(dir.path() + "/a", TYPICAL);
    write_file(dir.file("plain"), TYPICAL);
    fs::create_directory(dir.file("locked"));
    chmod(dir.file("locked").c_str(), 0);
    make_fifo(dir.file("fifo"));
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::string words;
        bool usage;
    };
    const std::string d = dir.path();
    const std::vector<Case> cases = {
        {"no directory after --replay", {"--replay"}, "option '--replay' needs a value", true},
        {"empty directory name",
         {"--replay", ""},
         "option '--replay' takes a directory, not ''",
         true},
        {"--jobs 0",
         {"--replay", d, "--jobs", "0"},
         "option '--jobs' takes a count from 1 to 256, not '0'",
         true},
        {"--shard K above N",
         {"--replay", d, "--shard", "4/3"},
         "option '--shard' takes K/N, with 1 <= K <= N <= 1000000, not '4/3'",
         true},
        {"--jobs without --replay",
         {"--jobs", "3"},
         "option '--jobs' goes only with --replay",
         true},
        {"an option of the FILEs",
         {"--replay", d, "--trace", "--dot", "x.dot"},
         "option '--trace' does not go with --replay",
         true},
        {"--replay and a FILE", {"--replay", d, "plain"}, "--replay takes no FILE", true},
        {"--resume of another report than --report's",
         {"--replay", d, "--report", d + "/r", "--resume", d + "/s"},
         "option '--resume' takes the report named before, '" + d + "/r', not '" + d + "/s'",
         true},
        {"--resume without --replay",
         {"--resume", d + "/r"},
         "option '--resume' goes only with --replay",
         true},
        {"--summary without reports",
         {"--summary"},
         "--summary takes the REPORT files to add up",
         true},
        {"--summary with --replay",
         {"--summary", "--replay", d},
         "option '--summary' does not go with --replay",
         true},
        {"--replay's options with --summary",
         {"--summary", "--jobs", "3", "r.jsonl"},
         "option '--jobs' does not go with --summary",
         true},
        {"a report to go on from that is a directory",
         {"--replay", d, "--resume", d + "/locked"},
         "cannot write '" + d + "/locked': Is a directory",
         false},
        {"a report to go on from that is a FIFO",
         {"--replay", d, "--resume", d + "/fifo"},
         "cannot write '" + d + "/fifo': not a regular file",
         false},
        {"a report that is a FIFO",
         {"--replay", d, "--report", d + "/fifo"},
         "cannot write '" + d + "/fifo': not a regular file",
         false},
        {"a report that is a device",
         {"--replay", d, "--report", "/dev/full"},
         "cannot write '/dev/full': not a regular file",
         false},
        {"a report to go on from that is a device",
         {"--replay", d, "--resume", "/dev/full"},
         "cannot write '/dev/full': not a regular file",
         false},
        {"a DIR that does not exist", {"--replay", d + "/none"}, "cannot read directory", false},
        {"a DIR that is a file", {"--replay", d + "/plain"}, "cannot read directory", false},
        {"a DIR that cannot be read", {"--replay", d + "/locked"}, "cannot read directory", false},
        {"a report that cannot be written",
         {"--replay", d, "--report", d + "/none/report"},
         "cannot write",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const BoundedRun r = run_check(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("network-check: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        // a usage error is one line and where to read more
        if (c.usage) {
            EXPECT_EQ(r.err, "network-check: " + c.words + "\nTry 'network-check --help'.\n");
        }
        EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
    }
    chmod(dir.file("locked").c_str(), 0755);
}

// Results that cannot be written are trouble, named with their cause.
TEST(ReplayCommand, ResultsThatCannotBeWritten) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    make_job(dir.path() + "/a", TYPICAL);
    const BoundedRun r = run_check({"--replay", dir.path()}, [] {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, 1) < 0) _exit(125);
        close(full);
        obey_file_modes();
    });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "network-check: cannot write the results to standard output: " +
                         std::string(std::strerror(ENOSPC)) + "\n");
}

// The progress line goes to standard error when it is a terminal, and is
// erased before the results and at the end.
TEST(ReplayCommand, ProgressLineOnATerminal) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    for (const char* job : {"/a", "/b", "/c"}) make_job(dir.path() + job, TYPICAL);
    fs::remove(dir.path() + "/b/network.out");
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    const BoundedRun r = run_check({"--replay", dir.path()}, [side] {
        const int fd = open(side.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(125);
        close(fd);
        obey_file_modes();
    });
    // what the command wrote to the terminal, until its side is closed
    std::string seen;
    char buf[4096];
    for (ssize_t got; (got = read(terminal, buf, sizeof buf)) > 0;) seen.append(buf, size_t(got));
    close(terminal);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "b: without network.out\n"
                     "2 matched, 0 differed, 1 without network.out, 0 unreadable, 0 not decided\n");
    // at 80 columns the jobs so far (of all, once the walk that counts them
    // has ended) and the time taken
    EXPECT_TRUE(seen.find("\rnetwork-check: 1/3 jobs: 1 matched, 0 differed, 0.") !=
                    std::string::npos ||
                seen.find("\rnetwork-check: 1 job: 1 matched, 0 differed, 0.") != std::string::npos)
        << replay::escape_bytes(seen);
    // erased at the end
    EXPECT_TRUE(seen.size() >= 4 && seen.compare(seen.size() - 4, 4, "\r\033[K") == 0)
        << replay::escape_bytes(seen);
}

// ---------------------------------------------------------------------------
// Stop requests: SIGINT and SIGTERM end the replay early with every finished
// job printed and reported, a second request ends it at once.

// The replay started in the background, its output going to files.
class Background {
public:
    explicit Background(const std::vector<std::string>& args,
                        const std::function<void()>& child_setup = obey_file_modes)
        : pid_(spawn(scratch_.path(), NETWORK_CHECK_BINARY, "network-check", args,
                     scratch_.file("stdout"), scratch_.file("stderr"), child_setup)) {}
    ~Background() {
        // Reached with the command still running when an assertion leaves the test early. It is
        // killed and collected, so no replay goes on in a tree that is being removed.
        if (!done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would signal and wait for the same process a second time.
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    void signal(int number) { ASSERT_EQ(kill(pid_, number), 0); }
    // Waits until the condition holds, while the command runs; false when
    // it ended first or the deadline passed.
    bool wait_for(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + COMMAND_DEADLINE;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            // A child can be waited for only once, so its status is kept for end(). The condition
            // is then asked a last time, since the command may have written its last lines after
            // the previous look.
            if (waitpid(pid_, &raw_status_, WNOHANG) == pid_) {
                done_ = true;
                return condition();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    BoundedRun end() {
        BoundedRun r;
        if (done_) {
            r.status =
                WIFEXITED(raw_status_) ? WEXITSTATUS(raw_status_) : 128 + WTERMSIG(raw_status_);
        } else {
            r.status = wait_within(pid_, r.timed_out);
        }
        // Keeps the destructor from sending SIGKILL to a number that the system may have given to
        // another process by then.
        done_ = true;
        r.out = read_file(scratch_.file("stdout"));
        r.err = read_file(scratch_.file("stderr"));
        return r;
    }

private:
    // Declared before pid_, whose initializer already uses the paths in this directory; the other
    // order would use it before it exists.
    TempDir scratch_;
    pid_t pid_;
    bool done_ = false;
    int raw_status_ = 0;
};

// Requests to stop made by the test, each at the time it names.  A request
// to stop at once ends no process: end_now unwinds to the press, which
// says with what status the process would have ended, and the replay goes
// on to its own end.
class PressedRequests final : public StopRequests {
public:
    void listen(Callback on_request) override { heard_.emplace(std::move(on_request)); }
    void ignore() override { heard_.reset(); }
    void end_soon(int) override {}
    [[noreturn]] void end_now(int status) override { throw EndedAtOnce{status}; }

    // A request by signal at at_ns; the status the process would end with
    // when this one stops it at once.
    std::optional<int> press(int signal, int64_t at_ns) {
        try {
            heard_->hear(signal, at_ns);
        } catch (const EndedAtOnce& ended) {
            return ended.status;
        }
        return std::nullopt;
    }

private:
    struct EndedAtOnce {
        int status;
    };
    std::optional<RequestsHeard> heard_;
};

// Whether fd, as the job files see it, is the network.inp of the job dir.
bool input_of(FaultJobFiles& files, int fd, const std::string& job) {
    const std::string path = files.where_of(fd);
    const std::string tail = "/" + job + "/network.inp";
    return path.size() > tail.size() &&
           path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ReplayStop, AStopRequestEndsTheReplayWithEveryFinishedJobKept) {
    constexpr int JOBS = 60;
    TempDir dir;
    const std::string wrong = "1.000000 2\r\n1 2 ";
    for (int i = 0; i < JOBS; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/j%03d", i);
        // every tenth differs, so that blocks are printed before the stop
        make_doubling_job(dir.path() + name, 12, i % 10 == 1 ? &wrong : nullptr);
    }
    TempDir work;
    replay::Options options;
    options.dir = dir.path();
    options.jobs = 2;
    options.report = work.file("whole.jsonl");
    FaultJobFiles files;
    const InProcessReplay whole = replay_in_process(options, files);
    ASSERT_EQ(whole.status, 1);
    const std::vector<std::string> whole_lines = file_lines(options.report);
    ASSERT_EQ(read_report(read_file(options.report)).order.size(), size_t(JOBS));

    struct Case {
        int signal;
        int status;
    };
    for (const Case& c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
        SCOPED_TRACE(strsignal(c.signal));
        options.report = work.file(std::string("part") + std::to_string(c.signal) + ".jsonl");
        FaultJobFiles stopped;
        PressedRequests requests;
        std::atomic<bool> pressed{false};
        int opened_then = 0;  // inputs opened when the request came
        // while the 25th job starts, once every job before it has started
        // too: a job taken but not started when the request comes is let
        // go, and the finished ones after it with it, and on a loaded
        // machine the other worker may sit on such a job for a long time
        stopped.before_read = [&](int fd) {
            if (input_of(stopped, fd, "j024") && !pressed.exchange(true)) {
                for (int waited = 0; stopped.opens_of("network.inp") < 25 && waited < 10000;
                     ++waited)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                opened_then = stopped.opens_of("network.inp");
                EXPECT_FALSE(requests.press(c.signal, 0));
            }
        };
        PosixReportFiles report_files;
        const InProcessReplay r = replay_in_process(options, stopped, report_files, requests);
        ASSERT_TRUE(pressed);
        EXPECT_EQ(r.status, c.status);
        const std::vector<std::string> lines = file_lines(options.report);
        const Report read = read_report(read_file(options.report));
        EXPECT_FALSE(read.ended);
        const size_t jobs = read.order.size();
        // every job started, the 25 first among them; none after those
        // started, each of which has opened its input or is about to
        EXPECT_GE(jobs, 25u);
        EXPECT_LE(jobs, size_t(opened_then) + 1);
        // the report is the start of the whole one, in whole lines
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], whole_lines[i]) << i;
        const size_t differed = (jobs + 8) / 10;
        EXPECT_EQ(last_line(r.out),
                  std::to_string(jobs - differed) + " matched, " + std::to_string(differed) +
                      " differed, 0 without network.out, 0 unreadable, 0 not decided, "
                      "interrupted after " +
                      std::to_string(jobs) + " jobs");
        // a block for each of those that differed, and nothing else
        EXPECT_EQ(block_heads(r.out).size(), differed + 1) << r.out;
        // and the one line of the command that goes on
        EXPECT_EQ(r.err.rfind("network-check: to go on: network-check --replay ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(" --resume "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;

        // going on from the report ends as the uninterrupted run did
        replay::Options rest_options = options;
        rest_options.resume = true;
        const InProcessReplay rest = replay_in_process(rest_options, files);
        EXPECT_EQ(rest.status, whole.status);
        EXPECT_EQ(read_file(options.report), read_file(work.file("whole.jsonl")));
        EXPECT_EQ(last_line(rest.out), last_line(whole.out));
        EXPECT_EQ(rest.out.substr(0, rest.out.find('\n')),
                  std::to_string(jobs) + " jobs taken from the report " + options.report);
    }
}

// Killed, the replay leaves whole lines but maybe the last; going on from
// them ends as one uninterrupted run.
TEST(ReplayStop, AKilledReplayGoesOnFromItsReport) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    for (int i = 0; i < 100; ++i)
        make_doubling_job(dir.path() + "/j" + std::to_string(100 + i), 19);
    TempDir work;
    const std::string whole_path = writable_file(work, "whole.jsonl");
    // one memory bound for both, whatever the runs at a time
    const BoundedRun whole =
        run_check({"--replay", dir.path(), "--job-memory", "1G", "--report", whole_path});
    ASSERT_EQ(whole.status, 0);
    const std::string report = writable_file(work, "part.jsonl");
    Background run(
        {"--replay", dir.path(), "--jobs", "2", "--job-memory", "1G", "--report", report});
    ASSERT_TRUE(run.wait_for([&] { return file_lines(report).size() >= 12; }));
    run.signal(SIGKILL);
    EXPECT_EQ(run.end().status, 128 + SIGKILL);
    const std::string left = read_file(report);
    ASSERT_LT(left.size(), read_file(whole_path).size());
    EXPECT_EQ(left, read_file(whole_path).substr(0, left.size()));
    const BoundedRun rest = run_check({"--replay", dir.path(), "--resume", report});
    EXPECT_EQ(rest.status, 0);
    EXPECT_EQ(read_file(report), read_file(whole_path));
    EXPECT_EQ(last_line(rest.out), last_line(whole.out));
}

// On a terminal the stop erases the progress line, as the end does.
TEST(ReplayStop, AStopErasesTheProgressLine) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    for (int i = 0; i < 100; ++i)
        make_doubling_job(dir.path() + "/j" + std::to_string(100 + i), 19);
    TempDir work;
    const std::string report = writable_file(work, "report.jsonl");
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    Background run({"--replay", dir.path(), "--jobs", "1", "--report", report}, [side] {
        const int fd = open(side.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(125);
        close(fd);
        obey_file_modes();
    });
    ASSERT_TRUE(run.wait_for([&] { return file_lines(report).size() >= 12; }));
    run.signal(SIGINT);
    const BoundedRun r = run.end();
    std::string seen;
    char buf[4096];
    for (ssize_t got; (got = read(terminal, buf, sizeof buf)) > 0;) seen.append(buf, size_t(got));
    close(terminal);
    EXPECT_EQ(r.status, 130);
    EXPECT_NE(last_line(r.out).find(", interrupted after "), std::string::npos) << r.out;
    EXPECT_NE(seen.find("\rnetwork-check: "), std::string::npos) << replay::escape_bytes(seen);
    // the line erased, then the command that goes on, on a line of its own
    const size_t erased = seen.rfind("\r\033[K");
    ASSERT_NE(erased, std::string::npos) << replay::escape_bytes(seen);
    EXPECT_EQ(seen.substr(erased + 4, 39), "network-check: to go on: network-check ")
        << replay::escape_bytes(seen);
    EXPECT_EQ(seen.find('\n'), seen.size() - 1) << replay::escape_bytes(seen);
}

// A second request at least half a second after the first ends the replay
// at once, even while a long job runs, with the status of the first; one
// sooner is taken as the same.  The requests come while the long job
// starts, at the times each case names; the job's time limit is on the
// replay's clock, which moves on 20 s at each reading.
TEST(ReplayStop, ASecondRequestEndsItAtOnce) {
    TempDir dir;
    // a search of 2^32 expansions: the job runs until its time limit
    make_doubling_job(dir.path() + "/a", 31);
    make_doubling_job(dir.path() + "/b", 4);
    struct Press {
        int signal;
        int64_t at_ns;
    };
    struct Case {
        const char* label;
        std::vector<Press> presses;
        std::optional<int> at_once;  // the status it ends with then
    };
    const std::vector<Case> cases = {
        {"twice, 0.6 s apart", {{SIGINT, 0}, {SIGINT, 600'000'000}}, 130},
        {"twice, exactly the gap apart", {{SIGINT, 7}, {SIGINT, 500'000'007}}, 130},
        {"three times, 0.3 s apart: the third is 0.6 s after the first",
         {{SIGINT, 0}, {SIGINT, 300'000'000}, {SIGINT, 600'000'000}},
         130},
        {"SIGTERM, then SIGINT: the status of the first",
         {{SIGTERM, 0}, {SIGINT, 600'000'000}},
         143},
        {"twice, 0.3 s apart: one request", {{SIGINT, 0}, {SIGINT, 300'000'000}}, std::nullopt},
        {"twice, a nanosecond short of the gap: one request",
         {{SIGINT, 0}, {SIGINT, 499'999'999}},
         std::nullopt},
    };
    TempDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        replay::Options options;
        options.dir = dir.path();
        options.jobs = 1;
        options.budget = {8589934592, 60};
        options.budget_given = true;
        options.report = work.file("report.jsonl");
        fs::remove(options.report);
        FaultJobFiles files;
        FaultReportFiles clock;
        clock.clock_step_ns = 20'000'000'000;
        PressedRequests requests;
        Streams streams;
        std::optional<InProcessReplay> ended;  // what a stop at once leaves
        std::string report_then;
        std::atomic<bool> pressed{false};
        files.before_read = [&](int fd) {
            if (!input_of(files, fd, "a") || pressed.exchange(true)) return;
            for (const Press& press : c.presses) {
                if (const std::optional<int> status = requests.press(press.signal, press.at_ns)) {
                    ended = streams.seen(*status);
                    report_then = read_file(options.report);
                }
            }
        };
        const int status =
            replay::replay(options, streams.out, streams.err, files, clock, requests);
        ASSERT_TRUE(pressed);
        EXPECT_EQ(status, c.presses.front().signal == SIGINT ? 130 : 143);
        ASSERT_EQ(ended.has_value(), c.at_once.has_value());
        if (ended) {
            // no summary says the long job ended
            EXPECT_EQ(ended->status, *c.at_once);
            EXPECT_EQ(ended->out, "0 matched, 0 differed, 0 without network.out, 0 unreadable, "
                                  "0 not decided, interrupted after 0 jobs\n");
            EXPECT_EQ(ended->err.rfind("network-check: to go on: network-check --replay ", 0), 0u)
                << ended->err;
            EXPECT_NE(ended->err.find(" --budget 8589934592 --time-limit 60 --resume "),
                      std::string::npos)
                << ended->err;
            EXPECT_TRUE(read_report(report_then).order.empty());
        } else {
            // the long job ran to its time limit and is printed; the next one
            // never started.  Its run read the clock once as it began, then
            // at each report of the search: 60 s at 20 s a reading is the
            // third report.
            const Report read = read_report(read_file(options.report));
            const std::string out = streams.seen(status).out;
            EXPECT_EQ(out.rfind("a: not decided: the search made " +
                                    std::to_string(3 * uint64_t(PROGRESS_EVERY)) +
                                    " expansions within the time limit of 60 s",
                                0),
                      0u)
                << out;
            EXPECT_EQ(last_line(out), "0 matched, 0 differed, 0 without network.out, "
                                      "0 unreadable, 1 not decided, interrupted after 1 jobs");
            EXPECT_EQ(read.order, std::vector<std::string>{"a"});
            EXPECT_EQ(read.jobs.at("a").outcome, "not-decided");
        }
    }
}

// The same through the built command, its signals and its clock: SIGTERM,
// then SIGINT 0.6 s later, end it at once with the status of the first.
TEST(ReplayStop, ASecondSignalEndsTheCommandAtOnce) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    // a search of 2^32 expansions: the job runs until its time limit, the
    // same wall time on any machine however loaded
    make_doubling_job(dir.path() + "/a", 31);
    make_doubling_job(dir.path() + "/b", 4);
    TempDir work;
    const std::string report = writable_file(work, "report.jsonl");
    Background run({"--replay", dir.path(), "--jobs", "1", "--budget", "8589934592", "--time-limit",
                    "60", "--report", report});
    // long enough for the first job to have started
    std::this_thread::sleep_for(std::chrono::seconds(1));
    run.signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    run.signal(SIGINT);
    const auto last = std::chrono::steady_clock::now();
    const BoundedRun r = run.end();
    // far sooner than the long job would end (ThreadSanitizer alone pauses
    // a second at the exit)
    EXPECT_LT(std::chrono::steady_clock::now() - last, std::chrono::seconds(10));
    EXPECT_EQ(r.status, 143);
    EXPECT_EQ(r.out, "0 matched, 0 differed, 0 without network.out, 0 unreadable, 0 not "
                     "decided, interrupted after 0 jobs\n");
    EXPECT_NE(r.err.find(" --budget 8589934592 --time-limit 60 --resume "), std::string::npos)
        << r.err;
    EXPECT_TRUE(read_report(read_file(report)).order.empty());
}

}  // namespace
}  // namespace net::test
