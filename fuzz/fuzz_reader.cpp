// The line read over the memory platform on arbitrary bytes.  Byte 0 sets
// the most bytes one platform read hands out (1..128) in its low 7 bits;
// when its top bit is set, byte 1 makes one read fail (which read, which
// error).  The rest is the file.
//
// Checked: every line equals the one the byte-by-byte model reads (so it is
// at most 255 characters and holds no carriage return and no byte 26); the
// bytes taken from the file are exactly the model's; once the end is
// reached every further line is empty and nothing more is read; the file is
// read in pieces of 128 bytes asked for, exactly as many reads as reach the
// end or the end-of-text mark.  A failed read sets the pending result,
// which then stays, and the lines read as if the file ended where the
// failed read began; no read is made after it.  A second reader over a
// copy of the same platform takes every line in steps only
// (read_line_in_steps): after each line the two agree on the text, the
// pending result, the end, the bytes read but not taken, and the reads made.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fault_platform.h"
#include "fuzz_common.h"
#include "input/reader.h"
#include "predict/counting_platform.h"

namespace net::fuzz {
namespace {

std::string text(const LineText& S) { return std::string(S.s, S.len); }

// The same file on a platform of its own, read by the steps alone.
struct StepReader {
    FaultPlatform mem;
    CountingPlatform os{mem};
    InFile F;
    int pending = 0;
    LineText S;

    StepReader(const FaultPlatform& model, const std::string& file) {
        mem.put_file("network.inp", file);
        mem.read_limit = model.read_limit;
        mem.faults = model.faults;
        F.os = &os;
        FUZZ_CHECK(os.open_read("network.inp", F.handle) == 0);
        F.open = true;
    }

    // The next line in steps, held against what read_line just gave.
    void agree(const InFile& fast, int fast_pending, const LineText& line,
               const CountingPlatform& fast_os) {
        read_line_in_steps(F, pending, S);
        FUZZ_CHECK(text(S) == text(line));
        FUZZ_CHECK(pending == fast_pending);
        FUZZ_CHECK(F.ended == fast.ended);
        FUZZ_CHECK(F.filled - F.pos == fast.filled - fast.pos);
        FUZZ_CHECK(os.reads == fast_os.reads);
        FUZZ_CHECK(os.bytes == fast_os.bytes);
    }
};

}  // namespace
}  // namespace net::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace net;
    using namespace net::fuzz;
    if (size == 0) return 0;
    const size_t limit = read_limit_from(data[0]);
    const bool faulty = (data[0] & 0x80u) && size >= 2;
    const size_t skip = faulty ? 2 : 1;
    const uint8_t* file = data + skip;
    const size_t file_size = size - skip;
    // the failing read (counted from 1) and its error: read fault, not
    // ready, access denied
    constexpr int READ_ERRORS[] = {161, 152, 5};
    const size_t nth = faulty ? 1 + data[1] % 32 : 0;
    const int error = faulty ? READ_ERRORS[(data[1] / 32) % 3] : 0;

    // The reads a whole pass makes: every read brings the piece size until
    // the end, then one read finds the end; or, with an end-of-text mark,
    // the reads up to the one that brings the mark.
    const size_t piece = limit < PIECE ? limit : PIECE;
    size_t mark = file_size;
    for (size_t i = 0; i < file_size; ++i) {
        if (file[i] == END_OF_TEXT) {
            mark = i;
            break;
        }
    }
    const size_t reads_needed =
        mark < file_size ? mark / piece + 1 : (file_size + piece - 1) / piece + 1;
    const bool fault_hit = faulty && nth <= reads_needed;
    // with the fault the file seems to end where the failing read began
    const size_t seen = fault_hit ? std::min(file_size, (nth - 1) * piece) : file_size;

    const std::string bytes(reinterpret_cast<const char*>(file), file_size);
    FaultPlatform mem;
    mem.put_file("network.inp", bytes);
    mem.read_limit = limit;
    if (faulty) mem.faults.push_back(Fault{Op::READ, int(nth), error, 0});
    CountingPlatform os(mem);
    StepReader steps(mem, bytes);

    InFile F;
    F.os = &os;
    FUZZ_CHECK(os.open_read("network.inp", F.handle) == 0);
    F.open = true;
    int pending = 0;
    LineText S;
    LineModel model(file, seen);

    // each line before the end takes at least one byte
    size_t lines = 0;
    while (!model.at_end()) {
        FUZZ_CHECK(++lines <= file_size + 1);
        read_line(F, pending, S);
        steps.agree(F, pending, S, os);
        FUZZ_CHECK(pending == 0 || pending == error);
        FUZZ_CHECK(S.len <= LINE_CAPACITY);
        FUZZ_CHECK(text(S) == model.next());
        FUZZ_CHECK(os.bytes - (F.filled - F.pos) == model.taken());
    }
    for (int i = 0; i < 3; ++i) {
        read_line(F, pending, S);
        steps.agree(F, pending, S, os);
        FUZZ_CHECK(S.len == 0);
    }
    FUZZ_CHECK(pending == (fault_hit ? error : 0));
    FUZZ_CHECK(os.bytes - (F.filled - F.pos) == model.taken());
    FUZZ_CHECK(model.taken() <= seen);
    FUZZ_CHECK(os.bytes == (fault_hit ? seen : std::min(file_size, (mark / piece + 1) * piece)));
    FUZZ_CHECK(os.reads == (fault_hit ? nth : reads_needed));
    FUZZ_CHECK(os.odd_reads == 0);  // the file is always read in whole pieces
    FUZZ_CHECK(os.close(F.handle) == 0);
    FUZZ_CHECK(mem.open_handles() == 0);
    return 0;
}
