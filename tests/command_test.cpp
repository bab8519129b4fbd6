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
    std::string file;  // a name in the scratch directory, or "-"
    bool piped;        // standard input is a pipe holding TYPICAL
    std::string why;   // the cause, as the JSON line's "error" holds it
    std::string told;  // the message, with NAME for the FILE's name
};

std::string with_name(std::string text, const std::string& name) {
    return text.replace(text.find("NAME"), 4, name);
}

const std::vector<Unreadable>& unreadable_files() {
    static const std::vector<Unreadable> rows = {
        {"no permission to open it",
         [](FaultJobFiles& f) {
             f.faults = {{JobCall::OPEN_PATH, 1, EACCES}};
         },
         "typical", false, "Permission denied",
         "network-check: cannot read 'NAME': Permission denied (as network.inp, network would "
         "end with status 5)\n"},
        {"not there",
         {},
         "missing",
         false,
         "No such file or directory",
         "network-check: cannot read 'NAME': No such file or directory (as network.inp, "
         "network would end with status 2)\n"},
        {"a link to nothing",
         {},
         "dangling",
         false,
         "a dangling symbolic link: its target 'gone' does not exist",
         "network-check: cannot read 'NAME': a dangling symbolic link: its target 'gone' does "
         "not exist (as network.inp, network would end with status 2)\n"},
        {"a read failing midway",
         [](FaultJobFiles& f) {
             f.read_limit = 16;
             f.faults = {{JobCall::READ, 2, EIO}};
         },
         "typical", false, "Input/output error",
         "network-check: cannot read 'NAME': Input/output error (as network.inp, network would "
         "end with status 161)\n"},
        {"its status unknown",
         [](FaultJobFiles& f) {
             f.faults = {{JobCall::STATUS, 1, EIO}};
         },
         "typical", false, "Input/output error",
         "network-check: cannot read 'NAME': Input/output error (as network.inp, network would "
         "end with status 161)\n"},
        {"a directory without network.inp",
         {},
         "empty job",
         false,
         "Is a directory",
         "network-check: cannot read 'NAME': Is a directory (as network.inp, network would end "
         "with status 5)\n"},
        {"standard input whose copy finds the disk full",
         [](FaultJobFiles& f) {
             f.faults = {{JobCall::WRITE, 1, ENOSPC}};
         },
         "-", true, "its copy to a temporary file cannot be written: No space left on device",
         "network-check: cannot check 'NAME': its copy to a temporary file cannot be written: "
         "No space left on device\n"},
        {"standard input with no temporary file",
         [](FaultJobFiles& f) {
             f.faults = {{JobCall::TEMPORARY, 1, EMFILE}};
         },
         "-", true, "its copy to a temporary file cannot be written: Too many open files",
         "network-check: cannot check 'NAME': its copy to a temporary file cannot be written: "
         "Too many open files\n"},
        {"standard input whose read fails midway",
         [](FaultJobFiles& f) {
             f.read_limit = 16;
             f.faults = {{JobCall::READ_NEXT, 2, EIO}};
         },
         "-", true, "Input/output error",
         "network-check: cannot read 'NAME': Input/output error (as network.inp, network would "
         "end with status 161)\n"},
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

    TempDir dir_;
};

// Each FILE not read is answered on standard error and by its JSON line,
// status 2, and the FILE after it is told exactly as alone.
TEST_F(CommandFiles, EachFileNotReadIsAnsweredAndTheNextGoesOn) {
    const std::string next = path("warns");
    const Told alone = run_clean({"--format", "json", next});
    ASSERT_EQ(alone.status, 1) << alone.err;
    for (const Unreadable& row : unreadable_files()) {
        SCOPED_TRACE(row.label);
        PipedInput input(TYPICAL);
        FaultJobFiles files;
        if (row.plant) row.plant(files);
        if (row.piped) files.standard_input_fd = input.fd();
        const std::string file = path(row.file);
        const Told told = run(files, {"--format", "json", file, next});
        EXPECT_EQ(told.status, 2);
        EXPECT_EQ(told.err, with_name(row.told, name(file)));
        const size_t end = told.out.find('\n');
        ASSERT_NE(end, std::string::npos) << told.out;
        const UnreadLine line = unread_line(told.out.substr(0, end));
        EXPECT_EQ(line.file, name(file));
        EXPECT_EQ(line.status, "2");
        EXPECT_EQ(line.error, row.why);
        EXPECT_EQ(told.out.substr(end + 1), alone.out);
        EXPECT_EQ(files.open_now(), 0) << "a descriptor left open";
    }
}

// The same FILEs in text: the same message and status, nothing on
// standard output for them.
TEST_F(CommandFiles, EachFileNotReadInText) {
    const std::string next = path("warns");
    // the report of `next` as the second of two FILEs: the second half of
    // the two same reports
    const Told twice = run_clean({next, next});
    const std::string second = twice.out.substr(twice.out.size() / 2);
    ASSERT_EQ(twice.out, second + second);
    for (const Unreadable& row : unreadable_files()) {
        SCOPED_TRACE(row.label);
        PipedInput input(TYPICAL);
        FaultJobFiles files;
        if (row.plant) row.plant(files);
        if (row.piped) files.standard_input_fd = input.fd();
        const std::string file = path(row.file);
        const Told told = run(files, {file, next});
        EXPECT_EQ(told.status, 2);
        EXPECT_EQ(told.err, with_name(row.told, name(file)));
        EXPECT_EQ(told.out, second);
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
    struct Row {
        const char* label;
        std::function<void(FaultJobFiles&)> plant;
        std::string file;
        std::string told;
    };
    const std::vector<Row> rows = {
        {"no permission to open it",
         [](FaultJobFiles& f) {
             f.faults = {{JobCall::OPEN_PATH, 1, EACCES}};
         },
         "typical",
         "network-check: cannot read 'NAME': Permission denied (as network.inp, network would "
         "end with status 5)\n"},
        {"a read failing midway",
         [](FaultJobFiles& f) {
             f.read_limit = 16;
             f.faults = {{JobCall::READ_NEXT, 2, EIO}};
         },
         "typical",
         "network-check: cannot read 'NAME': Input/output error (as network.inp, network would "
         "end with status 161)\n"},
        {"a directory",
         {},
         "empty job",
         "network-check: cannot read 'NAME': Is a directory (as network.inp, network would end "
         "with status 5)\n"},
        {"standard input whose read fails",
         [](FaultJobFiles& f) {
             f.faults = {{JobCall::READ_NEXT, 1, EIO}};
         },
         "-",
         "network-check: cannot read 'NAME': Input/output error (as network.inp, network would "
         "end with status 161)\n"},
    };
    const std::string next = path("warns");
    const Told alone = run_clean({"--fix", next});
    ASSERT_NE(alone.out, "");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        PipedInput input(TYPICAL);
        FaultJobFiles files;
        if (row.plant) row.plant(files);
        files.standard_input_fd = input.fd();
        const std::string file = path(row.file);
        // standard input is fixed alone
        const bool standard = file == "-";
        const Told told = run(files, standard ? std::vector<std::string>{"--fix", file}
                                              : std::vector<std::string>{"--fix", file, next});
        EXPECT_EQ(told.status, 2);
        EXPECT_EQ(told.err, with_name(row.told, name(file)));
        EXPECT_EQ(told.out, standard ? "" : alone.out);
        EXPECT_EQ(files.open_now(), 0) << "a descriptor left open";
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
          Row{"a full disk", {JobCall::WRITE, 1, ENOSPC}, "No space left on device"}}) {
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

}  // namespace
}  // namespace net::test
