// A whole run in-process on the memory platform, with the fuzz input as
// "network.inp".
//
// Input layout: byte 0 is a control byte.  Its low 7 bits set the most
// bytes one read hands out (1..128).  When its top bit is set, bytes 1 and
// 2 describe one injected file fault (which operation, which call, which
// error); the rest of the input is the file.
//
// Checked after every run: the status is one the run can end with; the
// console holds nothing after a normal end and exactly one well-formed
// run-time error message otherwise; after a normal end "network.out" holds
// "0 0" exactly when the file's edges give no route from C to D, and
// otherwise a value line and a route line from C to D along edges of the
// file, every node once; after a stop without a fault it is empty; no
// handle is left open and the input is unchanged.  Every input is run a
// second time without the fault: with another read size the outcome must be
// the same; with the fault, a stop that the fault caused leaves a beginning
// of the fault-free output, and any other outcome is the fault-free one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/stop.h"
#include "fault_platform.h"
#include "fuzz_common.h"
#include "run/run.h"

namespace net::fuzz {
namespace {

struct Setup {
    size_t read_limit = PIECE;
    bool faulty = false;
    Fault fault{Op::READ, 0, 0, 0};
    std::string file;
};

// Error numbers a fault can carry: file not found, access denied, invalid
// handle, two device failures, and 0 (a write that stores only part).
constexpr int FAULT_ERRORS[] = {2, 5, 6, 152, 162, 0};
constexpr size_t FAULT_KINDS = sizeof(FAULT_ERRORS) / sizeof(FAULT_ERRORS[0]);

Setup decode(const uint8_t* data, size_t size) {
    Setup s;
    if (size == 0) return s;
    s.read_limit = read_limit_from(data[0]);
    size_t skip = 1;
    if ((data[0] & 0x80u) && size >= 3) {
        s.faulty = true;
        s.fault.op = Op(data[1] % 5);
        s.fault.nth = 1 + (data[1] / 5) % 8;
        s.fault.error = FAULT_ERRORS[(data[2] & 0x7Fu) % FAULT_KINDS];
        s.fault.stored = data[2] & 0x7Fu;
        // a stored count means something to a write alone
        if (s.fault.error == 0) s.fault.op = Op::WRITE;
        skip = 3;
    }
    s.file.assign(reinterpret_cast<const char*>(data) + skip, size - skip);
    return s;
}

struct Outcome {
    RunResult result;
    std::string console;
    bool out_exists;
    std::string out;
};

Outcome run_once(const std::string& file, size_t read_limit, const Fault* fault) {
    FaultPlatform os;
    os.put_file("network.inp", file);
    os.read_limit = read_limit;
    if (fault) os.faults.push_back(*fault);
    Outcome o{run_program(os), os.console, os.has_file("network.out"), os.file("network.out")};
    FUZZ_CHECK(os.open_handles() == 0);
    FUZZ_CHECK(os.file("network.inp") == file);  // the input is never changed
    return o;
}

bool is_digits(const std::string& s) {
    if (s.empty()) return false;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Decimal without sign or leading zeros, at least 1.
bool is_positive_decimal(const std::string& s) { return is_digits(s) && s[0] != '0'; }

// "Runtime error DDD at 0000:XXXX." and CR LF, DDD the status and XXXX the
// place of the check that failed.
void check_message(const Outcome& o) {
    static const char hex[] = "0123456789ABCDEF";
    std::string expected = "Runtime error ";
    const int st = o.result.status;
    expected += char('0' + st / 100);
    expected += char('0' + st / 10 % 10);
    expected += char('0' + st % 10);
    expected += " at 0000:";
    const unsigned place = unsigned(o.result.site);
    for (int i = 0; i < 4; ++i) expected += hex[(place >> (12 - 4 * i)) & 0xFu];
    expected += ".\r\n";
    FUZZ_CHECK(o.console == expected);
}

// The value text: an optional "-", an integer part without leading zeros
// (a single "0" below 1), a point and six decimals; past the eleventh
// significant digit every digit is 0.
void check_value_text(const std::string& v) {
    const size_t start = (!v.empty() && v[0] == '-') ? 1 : 0;
    const size_t point = v.find('.');
    FUZZ_CHECK(point != std::string::npos && point > start);
    const std::string whole = v.substr(start, point - start);
    const std::string frac = v.substr(point + 1);
    FUZZ_CHECK(is_digits(whole) && is_digits(frac));
    FUZZ_CHECK(frac.size() == 6);
    FUZZ_CHECK(whole == "0" || whole[0] != '0');
    FUZZ_CHECK(whole.size() <= 39);
    const std::string digits = whole + frac;
    const size_t first = digits.find_first_not_of('0');
    if (first != std::string::npos && digits.size() - first > 11) {
        FUZZ_CHECK(digits.find_first_not_of('0', first + 11) == std::string::npos);
    }
}

// Whether D can be reached from C along the edges (C reaches itself).
bool reaches(const Network& net) {
    std::vector<std::vector<int32_t>> out(1001);
    for (const auto& [a, b] : net.edges) out[size_t(a)].push_back(b);
    std::vector<bool> seen(1001, false);
    std::vector<int32_t> work{net.C};
    seen[size_t(net.C)] = true;
    while (!work.empty()) {
        const int32_t v = work.back();
        work.pop_back();
        if (v == net.D) return true;
        for (const int32_t w : out[size_t(v)]) {
            if (!seen[size_t(w)]) {
                seen[size_t(w)] = true;
                work.push_back(w);
            }
        }
    }
    return false;
}

// After a normal end: "0 0" and CR LF when no route leads from C to D, or
// else the value line and the route line from C to D along edges of the
// file, every node once, the file ending with a blank.
void check_result_file(const std::string& file, const Outcome& o) {
    FUZZ_CHECK(o.out_exists);
    const Network net = read_network(file);
    const int32_t C = net.C;
    const int32_t D = net.D;
    FUZZ_CHECK(C >= 1 && C <= 1000 && D >= 1 && D <= 1000);
    const bool reachable = reaches(net);
    if (o.out == "0 0\r\n") {
        FUZZ_CHECK(!reachable);
        return;
    }
    FUZZ_CHECK(reachable);
    const size_t eol = o.out.find("\r\n");
    FUZZ_CHECK(eol != std::string::npos);
    const std::string value_line = o.out.substr(0, eol);
    const size_t blank = value_line.find(' ');
    FUZZ_CHECK(blank != std::string::npos);
    const std::string value = value_line.substr(0, blank);
    const std::string count = value_line.substr(blank + 1);
    check_value_text(value);
    FUZZ_CHECK(is_positive_decimal(count) && count.size() <= 3);

    std::string route = o.out.substr(eol + 2);
    FUZZ_CHECK(!route.empty() && route.back() == ' ');
    std::vector<int32_t> nodes;
    std::set<int32_t> seen;
    while (!route.empty()) {
        const std::string node = first_token(route);
        FUZZ_CHECK(is_positive_decimal(node) && node.size() <= 4);
        const int32_t v = std::stoi(node);
        FUZZ_CHECK(v <= 1000);
        FUZZ_CHECK(seen.insert(v).second);
        nodes.push_back(v);
    }
    FUZZ_CHECK(nodes.size() == size_t(std::stoi(count)));
    FUZZ_CHECK(nodes.front() == C && nodes.back() == D);
    for (size_t i = 1; i < nodes.size(); ++i) {
        FUZZ_CHECK(net.edges.count({nodes[i - 1], nodes[i]}) == 1);
    }
    if (C == D) FUZZ_CHECK(o.out == "65535.000000 1\r\n" + std::to_string(C) + " ");
}

bool legal_status(int status, const Setup& s) {
    switch (status) {
        case 0:
        case ERR_RANGE:
        case ERR_STACK:
        case ERR_HEAP:
        case ERR_REAL_OVERFLOW: return true;
        default: break;
    }
    if (!s.faulty) return false;
    if (s.fault.error != 0) return status == s.fault.error;
    return status == ERR_SHORT_WRITE;
}

void check(const Setup& s, const Outcome& o) {
    const int st = o.result.status;
    FUZZ_CHECK(legal_status(st, s));
    if (st == 0) {
        FUZZ_CHECK(!o.result.message && o.console.empty());
        check_result_file(s.file, o);
        return;
    }
    FUZZ_CHECK(o.result.message);
    check_message(o);
    // without a fault every stop comes before the first byte reaches the file
    if (!s.faulty) FUZZ_CHECK(o.out_exists && o.out.empty());
}

}  // namespace
}  // namespace net::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace net::fuzz;
    const Setup s = decode(data, size);
    const Outcome o = run_once(s.file, s.read_limit, s.faulty ? &s.fault : nullptr);
    check(s, o);

    // once more without the fault; without one, with another read size
    // (short reads are read on until the piece is used up)
    const size_t limit = s.faulty ? s.read_limit : (s.read_limit != net::PIECE ? net::PIECE : 1);
    const Outcome ref = run_once(s.file, limit, nullptr);
    const bool fault_stop =
        s.faulty && o.result.status != 0 &&
        o.result.status == (s.fault.error != 0 ? s.fault.error : net::ERR_SHORT_WRITE);
    if (fault_stop) {
        // the fault came while the result was written, or before
        FUZZ_CHECK(ref.out.compare(0, o.out.size(), o.out) == 0);
    } else {
        FUZZ_CHECK(ref.result.status == o.result.status);
        FUZZ_CHECK(ref.result.message == o.result.message);
        FUZZ_CHECK(ref.console == o.console);
        FUZZ_CHECK(ref.out == o.out);
    }
    return 0;
}
