// The run-time checks and the one way out of a run.  A failed check throws a
// Stop, which unwinds to the program's entry point; nothing in between
// catches it, and nothing on the way writes out the output buffer.
#pragma once

#include <cstdint>

namespace net {

// Every check site has its own place, the offset printed in the run-time
// error message.  The values are fixed here, not taken from any address, so
// the same failure gives the same message in every run and every build.
enum class Site : uint16_t {
    // main block
    MAIN_STACK = 0x0008,
    MAIN_READ_FIRST = 0x0031,
    MAIN_EMPTY_A1 = 0x0052,
    MAIN_EMPTY_B1 = 0x0067,
    MAIN_READ_EDGE = 0x0091,
    MAIN_READ_LAST = 0x00B6,
    MAIN_CUT_B1 = 0x00CD,
    MAIN_CLEAR_T1 = 0x00E9,
    MAIN_TEST_T1 = 0x0104,
    MAIN_CUT_A1 = 0x0124,
    MAIN_LABEL_P1 = 0x0140,
    MAIN_LABEL_Q1 = 0x0155,
    MAIN_LABEL_K1 = 0x016F,
    // result writer
    NONE_WRITE = 0x019A,
    NONE_CLOSE_F = 0x01AE,
    NONE_CLOSE_G = 0x01BF,
    VALUE_Q1 = 0x01D6,
    VALUE_K1 = 0x01EB,
    VALUE_MUL = 0x01F4,
    ROUTE_SS_FIRST = 0x024A,
    ROUTE_SS_TEST = 0x0263,
    ROUTE_SS_PREV = 0x0281,
    ROUTE_P1 = 0x028C,
    ROUTE_SS_STORE = 0x0295,
    VALUE_WRITE = 0x02FD,
    ROUTE_SS_WRITE = 0x0322,
    ROUTE_WRITE = 0x0358,
    ROUTE_CLOSE_F = 0x0370,
    ROUTE_CLOSE_G = 0x0381,
    // OTVORI
    OTVORI_STACK = 0x03A0,
    OTVORI_OPEN_F = 0x03C5,
    OTVORI_CREATE_G = 0x03EC,
    // READFYRST
    FYRST_STACK = 0x0400,
    FYRST_N = 0x0437,
    // READLAST
    LAST_STACK = 0x04A0,
    LAST_C = 0x04D7,
    LAST_D = 0x0512,
    // READLINIA
    LINIA_STACK = 0x0560,
    LINIA_I = 0x0597,
    LINIA_J = 0x05F4,
    LINIA_W = 0x0651,
    LINIA_ALLOC_OUT = 0x06A3,
    LINIA_ALLOC_IN = 0x0700,
    LINIA_A1 = 0x075D,
    LINIA_B1 = 0x07C6,
    // VHODIASHTIV
    MARK_STACK = 0x0840,
    MARK_T1 = 0x0858,
    MARK_B1 = 0x0871,
    MARK_T1_TAIL = 0x08A2,
    // NAPRED
    SEARCH_STACK = 0x08F0,
    SEARCH_A1 = 0x0908,
    SEARCH_T1_HEAD = 0x0941,
    SEARCH_LABEL_I = 0x0968,
    SEARCH_KK_MUL = 0x0993,
    SEARCH_P1_HEAD = 0x09C0,
    SEARCH_CAND_MUL = 0x09F6,
    SEARCH_CUR_MUL = 0x0A2B,
};

// A stop: the exit status and, for a failure, the place of its check.
struct Stop {
    int status;
    bool has_place;
    Site site;
};

// Run-time error numbers of the program's own checks.
constexpr int ERR_RANGE = 201;
constexpr int ERR_STACK = 202;
constexpr int ERR_HEAP = 203;
constexpr int ERR_REAL_OVERFLOW = 205;
constexpr int ERR_SHORT_WRITE = 101;
constexpr int STATUS_BREAK = 255;

// Out of line and cold, so that a check costs its hot path one compare.
[[noreturn, gnu::cold, gnu::noinline]] void fail(int status, Site site);

// The three bound pairs of the range check, both ends inclusive.
struct Bounds {
    int32_t low;
    int32_t high;
};
constexpr Bounds INT16_BOUNDS{-32768, 32767};
constexpr Bounds UINT16_BOUNDS{0, 65535};
constexpr Bounds NODE_BOUNDS{1, 1000};

inline void range_check(int32_t value, Bounds b, Site site) {
    if (value < b.low || value > b.high) [[unlikely]]
        fail(ERR_RANGE, site);
}

// An index into a per-node table: the table size, not the node count.
inline void index_check(int32_t node, Site site) { range_check(node, NODE_BOUNDS, site); }

// The I/O check: the pending file result, 0 when the last file statement
// went well.
inline void io_check(int pending, Site site) {
    if (pending != 0) [[unlikely]]
        fail(pending, site);
}

// Nested expansions of the search and nested steps of the marking the fixed
// stack has room for; entering one more stops with 202.  The other routines
// run at a fixed depth of one, far inside the stack.
constexpr int SEARCH_DEPTH_LIMIT = 709;
constexpr int MARK_DEPTH_LIMIT = 1300;

inline void stack_check(int depth, int limit, Site site) {
    if (depth > limit) [[unlikely]]
        fail(ERR_STACK, site);
}

}  // namespace net
