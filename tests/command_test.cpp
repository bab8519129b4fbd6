// network-check's whole command run in-process on file calls with faults
// planted: every FILE that cannot be opened, read or copied is answered
// with the file and the cause, its status and its JSON line, and the FILEs
// after it are checked as if it had not been there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "fault_job_files.h"
#include "platform/replace_file.h"
#include "platform/report_files.h"
#include "report/json.h"
#include "support.h"

namespace net::test {
namespace {

struct Told {
    int status = -1;
    std::string out;
    std::string err;
};

// A stream whose bytes the test reads once it is closed.
class Capture {
public:
    Capture() : stream_(open_memstream(&text_, &size_)) {}
    ~Capture() {
        if (stream_) (void)std::fclose(stream_);
        std::free(text_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::FILE* stream() const { return stream_; }
    std::string take() {
        (void)std::fclose(stream_);
        stream_ = nullptr;
        return std::string(text_, size_);
    }

private:
    char* text_ = nullptr;
    size_t size_ = 0;
    std::FILE* stream_;
};

Told run(FaultJobFiles& files, const std::vector<std::string>& args,
         const ReplaceCalls& replace = system_replace_calls()) {
    Capture out;
    Capture err;
    PosixReportFiles reports;
    const cli::System system{files, reports, replace, out.stream(), err.stream()};
    const std::vector<std::string_view> views(args.begin(), args.end());
    Told told;
    told.status = cli::network_check(views, system);
    told.out = out.take();
    told.err = err.take();
    return told;
}

Told run_clean(const std::vector<std::string>& args) {
    FaultJobFiles files;
    return run(files, args);
}

// Standard input as the read end of a pipe that holds `bytes` and whose
// writer has gone, as `network-check - < <(cat FILE)` gives it.
class PipedInput {
public:
    explicit PipedInput(const std::string& bytes) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        read_end_ = ends[0];
        // the bytes fit in the pipe, so the write cannot wait
        written_ = ::write(ends[1], bytes.data(), bytes.size()) == ssize_t(bytes.size());
        (void)::close(ends[1]);
    }
    ~PipedInput() {
        if (read_end_ >= 0) (void)::close(read_end_);
    }
    PipedInput(const PipedInput&) = delete;
    PipedInput& operator=(const PipedInput&) = delete;
    int fd() const { return written_ ? read_end_ : -1; }

private:
    int read_end_ = -1;
    bool written_ = false;
};

// The line of the JSON output that answers a FILE not read: its members.
struct UnreadLine {
    std::string file;
    std::string status;
    std::string error;
};

UnreadLine unread_line(const std::string& line) {
    Json value;
    if (!read_json(line, value)) return {"not JSON: " + line, "", ""};
    UnreadLine read;
    if (const Json* file = value.member("file")) read.file = file->text;
    if (const Json* status = value.member("status")) read.status = status->text;
    if (const Json* error = value.member("error")) read.error = error->text;
    return read;
}

// A FILE that cannot be read, and what the command tells of it.
struct Unreadable {
    const char* label;
    std::function<void(FaultJobFiles&)> plant;
    std::string file;  // a name in the scratch directory, or "-": a pipe holding TYPICAL
    std::string why;   // the cause, as the JSON line's "error" holds it
    int network;       // the status network would end with on it; 0: its copy failed
};

// The message on the FILE of the row, named `name`.
std::string message(const Unreadable& row, const std::string& name) {
    if (row.network == 0) return "network-check: cannot check '" + name + "': " + row.why + "\n";
    return "network-check: cannot read '" + name + "': " + row.why +
           " (as network.inp, network would end with status " + std::to_string(row.network) + ")\n";
}

// The nth call of a kind fails with error; reads hand out at most
// read_limit bytes (0: as asked).
std::function<void(FaultJobFiles&)> fails(JobCall call, int nth, int error, size_t read_limit = 0) {
    return [=](FaultJobFiles& f) {
        f.read_limit = read_limit;
        f.faults = {{call, nth, error}};
    };
}

const std::string COPY_FAILS = "its copy to a temporary file cannot be written: ";

const std::vector<Unreadable>& unreadable_files() {
    static const std::vector<Unreadable> rows = {
        {"no permission to open it", fails(JobCall::OPEN_PATH, 1, EACCES), "typical",
         "Permission denied", 5},
        {"not there", {}, "missing", "No such file or directory", 2},
        {"a link to nothing",
         {},
         "dangling",
         "a dangling symbolic link: its target 'gone' does not exist",
         2},
        {"a read failing midway", fails(JobCall::READ, 2, EIO, 16), "typical", "Input/output error",
         161},
        {"its status unknown", fails(JobCall::STATUS, 1, EIO), "typical", "Input/output error",
         161},
        {"a directory without network.inp", {}, "empty job", "Is a directory", 5},
        {"standard input whose copy finds the disk full", fails(JobCall::WRITE, 1, ENOSPC), "-",
         COPY_FAILS + "No space left on device", 0},
        {"standard input with no temporary file", fails(JobCall::TEMPORARY, 1, EMFILE), "-",
         COPY_FAILS + "Too many open files", 0},
        {"standard input whose read fails midway", fails(JobCall::READ_NEXT, 2, EIO, 16), "-",
         "Input/output error", 161},
    };
    return rows;
}

// The scratch directory of these tests: a typical file, one with a
// warning, a link to nothing and a directory without network.inp.
class CommandFiles : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(dir_.file("typical"), TYPICAL);
        write_file(dir_.file("warns"), crlf_lines({"3 2", "1 5 10 1", "5 3 20 1.25", "1 3"}));
        std::filesystem::create_symlink("gone", dir_.file("dangling"));
        std::filesystem::create_directory(dir_.file("empty job"));
    }
    std::string path(const std::string& file) const { return file == "-" ? file : dir_.file(file); }
    static std::string name(const std::string& path) { return path == "-" ? "<stdin>" : path; }
    // The command with args, the row's fault planted and standard input a
    // pipe holding TYPICAL; no descriptor may be left open.
    static Told run_planted(const Unreadable& row, const std::vector<std::string>& args) {
        PipedInput input(TYPICAL);
        FaultJobFiles files;
        if (row.plant) row.plant(files);
        files.standard_input_fd = input.fd();
        Told told = run(files, args);
        EXPECT_EQ(files.open_now(), 0) << "a descriptor left open";
        return told;
    }

    TempDir dir_;
};

// Each FILE not read is answered on standard error, and in JSON by its
// line; status 2, and the FILE after it is told exactly as alone.
TEST_F(CommandFiles, EachFileNotReadIsAnsweredAndTheNextGoesOn) {
    const std::string next = path("warns");
    const Told alone = run_clean({"--format", "json", next});
    ASSERT_EQ(alone.status, 1) << alone.err;
    // in text, the report of `next` as the second of two FILEs: the second
    // half of two same reports
    const Told twice = run_clean({next, next});
    const std::string second = twice.out.substr(twice.out.size() / 2);
    ASSERT_EQ(twice.out, second + second);
    for (const Unreadable& row : unreadable_files()) {
        SCOPED_TRACE(row.label);
        const std::string file = path(row.file);
        const Told json = run_planted(row, {"--format", "json", file, next});
        EXPECT_EQ(json.status, 2);
        EXPECT_EQ(json.err, message(row, name(file)));
        const size_t end = json.out.find('\n');
        ASSERT_NE(end, std::string::npos) << json.out;
        const UnreadLine line = unread_line(json.out.substr(0, end));
        EXPECT_EQ(line.file, name(file));
        EXPECT_EQ(line.status, "2");
        EXPECT_EQ(line.error, row.why);
        EXPECT_EQ(json.out.substr(end + 1), alone.out);
        const Told text = run_planted(row, {file, next});
        EXPECT_EQ(text.status, 2);
        EXPECT_EQ(text.err, json.err);
        EXPECT_EQ(text.out, second);
    }
}

// Reads that hand out a few bytes at a time, and copies that store a few,
// tell what whole reads tell: a regular FILE read at offsets, standard
// input as a regular file read as it is, and as a pipe copied first.
TEST_F(CommandFiles, ShortReadsAndWritesTellTheSame) {
    const std::string typical = path("typical");
    const std::vector<std::string> args = {"--format", "json", typical, "-", "--trace"};
    PipedInput whole_input(TYPICAL);
    FaultJobFiles whole_files;
    whole_files.standard_input_fd = whole_input.fd();
    const Told whole = run(whole_files, args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    struct Limits {
        size_t read;
        size_t write;
    };
    for (const Limits limits : {Limits{1, 0}, Limits{7, 3}, Limits{0, 1}}) {
        SCOPED_TRACE(std::to_string(limits.read) + " " + std::to_string(limits.write));
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(piped ? "a pipe" : "a regular file");
            PipedInput pipe(TYPICAL);
            FaultJobFiles files;
            files.read_limit = limits.read;
            files.write_limit = limits.write;
            const int regular = ::open(typical.c_str(), O_RDONLY | O_CLOEXEC);
            files.standard_input_fd = piped ? pipe.fd() : regular;
            const Told told = run(files, args);
            (void)::close(regular);
            EXPECT_EQ(told.status, 0) << told.err;
            EXPECT_EQ(told.out, whole.out);
            EXPECT_EQ(files.calls(JobCall::TEMPORARY), piped ? 1 : 0);
        }
    }
}

// --fix reads each FILE whole: one that cannot be opened or read is told,
// status 2, and the next is repaired as alone.
TEST_F(CommandFiles, FixTellsEachFileNotRead) {
    const std::vector<Unreadable> rows = {
        {"no permission to open it", fails(JobCall::OPEN_PATH, 1, EACCES), "typical",
         "Permission denied", 5},
        {"a read failing midway", fails(JobCall::READ_NEXT, 2, EIO, 16), "typical",
         "Input/output error", 161},
        {"a directory", {}, "empty job", "Is a directory", 5},
        {"standard input whose read fails", fails(JobCall::READ_NEXT, 1, EIO), "-",
         "Input/output error", 161},
    };
    const std::string next = path("warns");
    const Told alone = run_clean({"--fix", next});
    ASSERT_NE(alone.out, "");
    for (const Unreadable& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string file = path(row.file);
        // standard input is fixed alone
        const bool standard = file == "-";
        const Told told =
            run_planted(row, standard ? std::vector<std::string>{"--fix", file}
                                      : std::vector<std::string>{"--fix", file, next});
        EXPECT_EQ(told.status, 2);
        EXPECT_EQ(told.err, message(row, name(file)));
        EXPECT_EQ(told.out, standard ? "" : alone.out);
    }
}

// The picture's file: written whole through short writes; a file that
// cannot be made or written is told with its cause, status 2, the report
// written all the same.
TEST_F(CommandFiles, ThePicturesFile) {
    const std::string typical = path("typical");
    const std::string dot = dir_.file("typical.dot");
    const Told whole = run_clean({"--dot", "-", typical});
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(whole.out.rfind("digraph", 0), 0u) << whole.out;
    {
        FaultJobFiles files;
        files.write_limit = 5;
        const Told told = run(files, {"--dot", dot, typical});
        EXPECT_EQ(told.status, 0) << told.err;
        EXPECT_EQ(read_file(dot), whole.out);
        EXPECT_EQ(told.out, whole.err);  // the report, on standard error with --dot -
    }
    struct Row {
        const char* label;
        JobFault fault;
        std::string cause;
    };
    for (const Row& row :
         {Row{"not made", {JobCall::CREATE, 1, EACCES}, "Permission denied"},
          Row{"a full disk", {JobCall::WRITE, 1, ENOSPC}, "No space left on device"},
          Row{"a close finding the disk full",
              {JobCall::CLOSE, 1, ENOSPC},
              "No space left on device"}}) {
        SCOPED_TRACE(row.label);
        FaultJobFiles files;
        files.faults = {row.fault};
        const Told told = run(files, {"--dot", dot, typical});
        EXPECT_EQ(told.status, 2);
        EXPECT_EQ(told.err, "network-check: cannot write '" + dot + "': " + row.cause + "\n");
        EXPECT_EQ(told.out, whole.err);
        EXPECT_EQ(files.open_now(), 0) << "a descriptor left open";
    }
}

// The rename of --fix --in-place's first rewrite fails with EIO, every
// other call is the system's.
int renames = 0;
const ReplaceCalls& first_rename_fails() {
    static ReplaceCalls calls = [] {
        ReplaceCalls made = system_replace_calls();
        made.rename = [](const char* from, const char* onto) {
            if (++renames > 1) return system_replace_calls().rename(from, onto);
            errno = EIO;
            return -1;
        };
        return made;
    }();
    return calls;
}

// A rewrite that fails is told, status 2, the file left as it was; the
// next FILE is rewritten all the same.
TEST_F(CommandFiles, ARewriteThatFails) {
    const std::string bare = "3 2\n1 2 10 0.5\n2 3 20 1.25\n1 3\n";  // line feeds alone
    write_file(dir_.file("first"), bare);
    write_file(dir_.file("second"), bare);
    renames = 0;
    FaultJobFiles files;
    const Told told =
        run(files, {"--fix", "--in-place", path("first"), path("second")}, first_rename_fails());
    EXPECT_EQ(told.status, 2);
    EXPECT_EQ(told.err.rfind("network-check: ", 0), 0u) << told.err;
    EXPECT_NE(told.err.find(": Input/output error\n"), std::string::npos) << told.err;
    EXPECT_EQ(read_file(path("first")), bare);
    EXPECT_EQ(read_file(path("second")), TYPICAL);
    EXPECT_EQ(told.out.find(path("first")), std::string::npos) << told.out;
    EXPECT_EQ(told.out.rfind(path("second") + ": rewritten, 4 repairs\n", 0), 0u) << told.out;
}

// --resume goes on from a report of the same DIR named otherwise, and
// refuses the report of another DIR that holds the same jobs.
TEST_F(CommandFiles, ResumeKnowsItsDirByAnotherName) {
    for (const char* tree : {"jobs", "copy"}) {
        std::filesystem::create_directories(dir_.file(tree) + "/a");
        write_file(dir_.file(tree) + "/a/network.inp", TYPICAL);
        write_file(dir_.file(tree) + "/a/network.out", TYPICAL_OUT);
    }
    const std::string report = dir_.file("replay.report");
    const Told first = run_clean({"--replay", dir_.file("jobs"), "--report", report});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string written = read_file(report);
    const Told again =
        run_clean({"--replay", dir_.file("jobs") + "/./a/..", "--report", report, "--resume"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(report), written);
    const Told other = run_clean({"--replay", dir_.file("copy"), "--report", report, "--resume"});
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.err, "network-check: " + report + ":1: a report of DIR '" + dir_.file("jobs") +
                             "', not '" + dir_.file("copy") + "'\n");
    EXPECT_EQ(read_file(report), written);
}

// The hook of the FILEs (main's break key) is called once before they are
// checked or fixed, and not for a replay or a summary, which stop in ways
// of their own.
int hook_calls = 0;

TEST_F(CommandFiles, TheHookBeforeTheFiles) {
    std::filesystem::create_directories(dir_.file("jobs/a"));
    write_file(dir_.file("jobs/a/network.inp"), TYPICAL);
    write_file(dir_.file("jobs/a/network.out"), TYPICAL_OUT);
    const std::string report = dir_.file("replay.report");
    struct Row {
        const char* label;
        std::vector<std::string> args;
        int calls;
        int status;
    };
    const std::vector<Row> rows = {
        {"FILEs checked", {path("typical"), path("warns")}, 1, 1},
        {"FILEs fixed, a warning left", {"--fix", path("typical"), path("warns")}, 1, 3},
        {"a replay", {"--replay", dir_.file("jobs"), "--report", report}, 0, 0},
        {"a summary", {"--summary", report}, 0, 0},
        {"a usage error", {"--no-such-option"}, 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        hook_calls = 0;
        Capture out;
        Capture err;
        FaultJobFiles files;
        PosixReportFiles reports;
        const cli::System system{files,        reports,      system_replace_calls(),
                                 out.stream(), err.stream(), [] { ++hook_calls; }};
        const std::vector<std::string_view> views(row.args.begin(), row.args.end());
        EXPECT_EQ(cli::network_check(views, system), row.status);
        EXPECT_EQ(hook_calls, row.calls);
    }
}

}  // namespace
}  // namespace net::test
