// The three line parsers.  Each cuts its line S down token by token; every
// converted number is range-checked right after its conversion, before the
// next token is split off.
#include "input/convert.h"
#include "run/run.h"

namespace net {

namespace {

int32_t integer_or_zero(TextView t) { return parse_integer(t.p, t.n).value_or(0); }

// The next token split off and converted in full: kept out of line, so that
// the common path below needs few registers.
[[gnu::noinline]] int32_t split_integer(TextView& S) {
    return integer_or_zero(split_first_blank(S));
}

// The number of the next token.  The common token, one to nine plain digits
// ended by a blank, is read in the same pass that finds the blank; any other
// goes through the first-blank split and the integer conversion.
int32_t next_integer(TextView& S) {
    const size_t limit = S.n < 10 ? S.n : 10;
    uint32_t v = 0;
    size_t i = 0;
    for (; i < limit; ++i) {
        const unsigned d = unsigned(uint8_t(S.p[i])) - '0';
        if (d > 9) break;
        v = v * 10 + d;
    }
    if (i - 1 < 9 && i < S.n && S.p[i] == ' ') {  // 1..9 digits, then the blank
        S.p += i + 1;
        S.n -= i + 1;
        return int32_t(v);
    }
    return split_integer(S);
}

// The next token as a number checked against its bounds.
int32_t checked_token(TextView& S, Bounds b, Site site) {
    const int32_t v = next_integer(S);
    range_check(v, b, site);
    return v;
}

// The second half of READLINIA: both records are allocated and written
// before either is linked, and each goes in front of its list.
void store_edge(Run& r, int16_t I, int16_t J, uint16_t W, uint64_t K) {
    const PL P = r.pool.allocate();
    if (P == NO_RECORD) fail(ERR_HEAP, Site::LINIA_ALLOC_OUT);
    put_line(r.pool[P], I, J, W, K, NO_RECORD);
    const PL P1 = r.pool.allocate();
    if (P1 == NO_RECORD) fail(ERR_HEAP, Site::LINIA_ALLOC_IN);
    put_line(r.pool[P1], I, J, W, K, NO_RECORD);

    index_check(I, Site::LINIA_A1);
    r.pool[P].NEXT = r.A1[I];
    r.A1[I] = P;
    index_check(J, Site::LINIA_B1);
    r.pool[P1].NEXT = r.B1[J];
    r.B1[J] = P1;
    r.TAILS[J][size_t(I) / 64] |= uint64_t{1} << (I % 64);
}

}  // namespace

void READFYRST(Run& r) {
    TextView S = view(r.S);
    r.N = int16_t(checked_token(S, INT16_BOUNDS, Site::FYRST_N));
    r.M = integer_or_zero(S);
}

void READLAST(Run& r) {
    TextView S = view(r.S);
    r.C = int16_t(checked_token(S, INT16_BOUNDS, Site::LAST_C));
    const int32_t d = integer_or_zero(S);
    range_check(d, INT16_BOUNDS, Site::LAST_D);
    r.D = int16_t(d);
}

void READLINIA(Run& r) {
    TextView S = view(r.S);
    const auto I = int16_t(checked_token(S, INT16_BOUNDS, Site::LINIA_I));
    remove_leading_blanks(S);
    const auto J = int16_t(checked_token(S, INT16_BOUNDS, Site::LINIA_J));
    remove_leading_blanks(S);
    const auto W = uint16_t(checked_token(S, UINT16_BOUNDS, Site::LINIA_W));
    // a failed conversion gives 0
    const uint64_t K = parse_real_image(S.p, S.n);
    store_edge(r, I, J, W, K == TEXT_FAILED ? 0 : K);
}

}  // namespace net
