// Micro-benchmarks of the 6-byte real next to IEEE double, in one run:
//   text to real against std::from_chars, on fixed texts and on a mixed set;
//   real multiply (full and short form) and comparison against double;
//   fixed-point text (12, 6) against snprintf("%12.6f");
//   the search's inner step: the expanding node's product times an edge
//   coefficient, then the smaller capacity times that product compared with
//   the head's current value, on Real, on its images (exact keys, and
//   approximate keys with the exact ones for close values) and on double.
//
// Every loop walks arrays of varied inputs (fixed seed) and passes every
// result through benchmark::DoNotOptimize, so nothing is folded away and no
// branch sees one pattern only.  "per_op" is the time of one operation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "input/convert.h"
#include "real/approx.h"
#include "real/order.h"
#include "real/real.h"

namespace {

using net::Real;

constexpr size_t COUNT = 1024;  // inputs per array; one batch walks all of them

// The value of a Real as a double (exact: 40 significant bits fit in 53).
double to_double(Real x) {
    const net::RealParts p = net::unpack(x);
    if (p.exp == 0) return 0.0;
    const double m = std::ldexp(double(p.sig), p.exp - 168);
    return p.sign ? -m : m;
}

Real must(std::optional<Real> r) { return r ? *r : net::REAL_ZERO; }

Real parse(const std::string& s) { return must(net::parse_real(s.data(), s.size())); }

double parse_double(const std::string& s) {
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return d;
}

// A six-decimal coefficient in (0, 1], as the edge lines hold them.
std::string coefficient_text(std::mt19937_64& rng) {
    const unsigned u = unsigned(rng() % 1000000) + 1;
    if (u == 1000000) return "1.000000";
    char buf[16];
    std::snprintf(buf, sizeof buf, "0.%06u", u);
    return buf;
}

// Texts shaped like the four fixed ones, with random digits.
std::string mixed_text(std::mt19937_64& rng) {
    char buf[32];
    switch (rng() % 4) {
        case 0: std::snprintf(buf, sizeof buf, "0.%u", unsigned(rng() % 9) + 1); break;
        case 1: std::snprintf(buf, sizeof buf, "0.%06u", unsigned(rng() % 1000000)); break;
        case 2:
            std::snprintf(buf, sizeof buf, "%02u.%013llu", unsigned(rng() % 90) + 10,
                          (unsigned long long)(rng() % 10000000000000ull));
            break;
        default:
            std::snprintf(buf, sizeof buf, "-%u.%uE%u", unsigned(rng() % 9) + 1,
                          unsigned(rng() % 10), unsigned(rng() % 4));
            break;
    }
    return buf;
}

// Everything the loops read, Real and double side by side.
struct Data {
    std::vector<std::string> mixed;
    std::array<Real, COUNT> coef, prod, full_a, full_b, cap_real, cur, value;
    std::array<double, COUNT> dcoef, dprod, dfull_a, dfull_b, dcap, dcur, dvalue;
    std::array<uint16_t, COUNT> q1, q;

    Data() {
        std::mt19937_64 rng(20240611);
        for (size_t i = 0; i < COUNT; ++i) {
            mixed.push_back(mixed_text(rng));
            const std::string c = coefficient_text(rng);
            coef[i] = parse(c);
            dcoef[i] = parse_double(c);
            // a label's product: one to four coefficients multiplied together
            prod[i] = parse(coefficient_text(rng));
            for (unsigned n = unsigned(rng() % 4); n > 0; --n) {
                prod[i] = must(net::real_mul(prod[i], parse(coefficient_text(rng))));
            }
            dprod[i] = to_double(prod[i]);
            q1[i] = uint16_t(rng());
            q[i] = uint16_t(rng());
            cap_real[i] = net::int_to_real(q[i]);
            dcap[i] = q[i];
            // the head's current value: some other capacity times some other product
            const Real other_cap = net::int_to_real(int32_t(rng() % 65536));
            cur[i] = must(net::real_mul(other_cap, prod[rng() % (i + 1)]));
            dcur[i] = to_double(cur[i]);
            value[i] = must(net::real_mul(cap_real[i], prod[i]));
            dvalue[i] = to_double(value[i]);
        }
        // full-form factors: both significands with non-zero low 24 bits
        for (size_t i = 0; i < COUNT; ++i) {
            full_a[i] = full_factor(coef[i]);
            full_b[i] = full_factor(prod[(i * 7 + 3) % COUNT]);
            dfull_a[i] = to_double(full_a[i]);
            dfull_b[i] = to_double(full_b[i]);
        }
    }

    static Real full_factor(Real x) {
        if ((net::unpack(x).sig & 0xFFFFFFu) != 0) return x;
        x.b[1] |= 1;  // one unit in the last place: the full form is taken
        return x;
    }
};

const Data& data() {
    static const Data d;
    return d;
}

// Runs op(i) for every input of the arrays in each iteration and reports
// the time of one op.
template <class Op>
void batch(benchmark::State& state, Op op) {
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i) op(i);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(COUNT));
    state.counters["per_op"] =
        benchmark::Counter(double(state.iterations()) * double(COUNT),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- text to real -------------------------------------------------------

// Text to real as the edge-line parser calls it: the image of the value.
// (The std::optional<Real> form adds a copy of seven single bytes, which a
// caller that spills it to memory pays for with a stalled load.)
void BM_parse_real(benchmark::State& state, const char* text) {
    const std::string s = text;
    for (auto _ : state) {
        const char* p = s.data();
        benchmark::DoNotOptimize(p);
        const uint64_t r = net::parse_real_image(p, s.size());
        benchmark::DoNotOptimize(r);
    }
}

void BM_from_chars(benchmark::State& state, const char* text) {
    const std::string s = text;
    for (auto _ : state) {
        const char* p = s.data();
        benchmark::DoNotOptimize(p);
        double d = 0;
        auto r = std::from_chars(p, p + s.size(), d);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(d);
    }
}

BENCHMARK_CAPTURE(BM_parse_real, "0.5", "0.5");
BENCHMARK_CAPTURE(BM_from_chars, "0.5", "0.5");
BENCHMARK_CAPTURE(BM_parse_real, "0.123456", "0.123456");
BENCHMARK_CAPTURE(BM_from_chars, "0.123456", "0.123456");
BENCHMARK_CAPTURE(BM_parse_real, "12.3456789012345", "12.3456789012345");
BENCHMARK_CAPTURE(BM_from_chars, "12.3456789012345", "12.3456789012345");
BENCHMARK_CAPTURE(BM_parse_real, "-2.5E3", "-2.5E3");
BENCHMARK_CAPTURE(BM_from_chars, "-2.5E3", "-2.5E3");

void BM_parse_real_mixed(benchmark::State& state) {
    const Data& d = data();
    batch(state, [&](size_t i) {
        const uint64_t r = net::parse_real_image(d.mixed[i].data(), d.mixed[i].size());
        benchmark::DoNotOptimize(r);
    });
}
BENCHMARK(BM_parse_real_mixed);

void BM_from_chars_mixed(benchmark::State& state) {
    const Data& d = data();
    batch(state, [&](size_t i) {
        double v = 0;
        auto r = std::from_chars(d.mixed[i].data(), d.mixed[i].data() + d.mixed[i].size(), v);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(v);
    });
}
BENCHMARK(BM_from_chars_mixed);

// ---- multiply and compare ------------------------------------------------

void BM_real_mul_full(benchmark::State& state) {
    const Data& d = data();
    batch(state, [&](size_t i) {
        auto r = net::real_mul(d.full_a[i], d.full_b[i]);
        benchmark::DoNotOptimize(r);
    });
}
BENCHMARK(BM_real_mul_full);

void BM_real_mul_short(benchmark::State& state) {
    const Data& d = data();
    batch(state, [&](size_t i) {
        auto r = net::real_mul(d.cap_real[i], d.prod[i]);
        benchmark::DoNotOptimize(r);
    });
}
BENCHMARK(BM_real_mul_short);

void BM_double_mul(benchmark::State& state) {
    const Data& d = data();
    batch(state, [&](size_t i) {
        double r = d.dfull_a[i] * d.dfull_b[i];
        benchmark::DoNotOptimize(r);
    });
}
BENCHMARK(BM_double_mul);

void BM_real_cmp(benchmark::State& state) {
    const Data& d = data();
    batch(state, [&](size_t i) {
        int r = net::real_cmp(d.value[i], d.cur[i]);
        benchmark::DoNotOptimize(r);
    });
}
BENCHMARK(BM_real_cmp);

void BM_double_cmp(benchmark::State& state) {
    const Data& d = data();
    batch(state, [&](size_t i) {
        int r = (d.dvalue[i] > d.dcur[i]) - (d.dvalue[i] < d.dcur[i]);
        benchmark::DoNotOptimize(r);
    });
}
BENCHMARK(BM_double_cmp);

// ---- fixed-point text ----------------------------------------------------

void BM_real_to_fixed(benchmark::State& state) {
    const Data& d = data();
    char buf[net::LINE_CAPACITY + 1];
    batch(state, [&](size_t i) {
        size_t n = net::real_to_fixed(d.value[i], 12, 6, buf);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    });
}
BENCHMARK(BM_real_to_fixed);

void BM_snprintf_fixed(benchmark::State& state) {
    const Data& d = data();
    char buf[64];
    batch(state, [&](size_t i) {
        int n = std::snprintf(buf, sizeof buf, "%12.6f", d.dvalue[i]);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    });
}
BENCHMARK(BM_snprintf_fixed);

// ---- the search's inner step ---------------------------------------------

// Through the public operations: offered_k := product times coefficient, then
// int_to_real(offered_q) times offered_k compared with the current value; an overflow
// would stop the run, so it is tested like the search tests it.
void BM_inner_step_real(benchmark::State& state) {
    const Data& d = data();
    int64_t overflows = 0;
    batch(state, [&](size_t i) {
        const uint16_t offered_q = std::min(d.q1[i], d.q[i]);
        const auto offered_k = net::real_mul(d.prod[i], d.coef[i]);
        if (!offered_k) {
            ++overflows;
            return;
        }
        const auto cand = net::real_mul(net::int_to_real(offered_q), *offered_k);
        if (!cand) {
            ++overflows;
            return;
        }
        bool better = net::real_cmp(*cand, d.cur[i]) > 0;
        benchmark::DoNotOptimize(better);
        benchmark::DoNotOptimize(offered_k);
    });
    benchmark::DoNotOptimize(overflows);
}
BENCHMARK(BM_inner_step_real);

// The same step as the search makes it: on 48-bit images, the candidate's
// value as an order key compared with the head's kept key.
void BM_inner_step_image(benchmark::State& state) {
    const Data& d = data();
    std::array<uint64_t, COUNT> prod, coef;
    std::array<int64_t, COUNT> cur;
    for (size_t i = 0; i < COUNT; ++i) {
        prod[i] = net::bits48(d.prod[i]);
        coef[i] = net::bits48(d.coef[i]);
        cur[i] = net::order_key(net::bits48(d.cur[i]));
    }
    int64_t overflows = 0;
    batch(state, [&](size_t i) {
        const uint16_t offered_q = std::min(d.q1[i], d.q[i]);
        const uint64_t offered_k = net::mul_image(prod[i], coef[i]);
        if (offered_k == net::IMAGE_OVERFLOW) {
            ++overflows;
            return;
        }
        const int64_t cand = net::capacity_mul_key(offered_q, offered_k);
        if (cand == net::KEY_OVERFLOW) {
            ++overflows;
            return;
        }
        bool better = cand > cur[i];
        benchmark::DoNotOptimize(better);
        benchmark::DoNotOptimize(offered_k);
    });
    benchmark::DoNotOptimize(overflows);
}
BENCHMARK(BM_inner_step_image);

// The same step with the value's approximate key (real/approx.h) compared
// with the head's kept one, the exact keys formed only when the two are
// close, as the search makes it.
void BM_inner_step_approx(benchmark::State& state) {
    const Data& d = data();
    std::array<uint64_t, COUNT> prod, coef, cur_prod;
    std::array<int64_t, COUNT> cur;
    std::array<uint16_t, COUNT> cur_q;
    for (size_t i = 0; i < COUNT; ++i) {
        prod[i] = net::bits48(d.prod[i]);
        coef[i] = net::bits48(d.coef[i]);
        // the head's label: its value is d.cur[i], formed from these two
        cur_q[i] = uint16_t(d.q[(i * 5 + 1) % COUNT] | 1);
        cur_prod[i] = net::bits48(d.prod[(i * 11 + 7) % COUNT]);
        cur[i] = net::approximable(cur_prod[i])
                     ? net::approx_value_key(cur_q[i], cur_prod[i])
                     : net::exact_approx_key(net::capacity_mul_key(cur_q[i], cur_prod[i]));
    }
    int64_t overflows = 0;
    batch(state, [&](size_t i) {
        const uint16_t offered_q = std::min(d.q1[i], d.q[i]);
        const uint64_t offered_k = net::mul_image(prod[i], coef[i]);
        if (offered_k == net::IMAGE_OVERFLOW) {
            ++overflows;
            return;
        }
        int64_t cand = 0;
        if (net::approximable(offered_k)) {
            cand = net::approx_value_key(offered_q, offered_k);
        } else {
            const int64_t key = net::capacity_mul_key(offered_q, offered_k);
            if (key == net::KEY_OVERFLOW) {
                ++overflows;
                return;
            }
            cand = net::exact_approx_key(key);
        }
        const net::Closeness c = net::approx_compare(cand, cur[i]);
        const bool better = c == net::Closeness::CLOSE
                                ? net::capacity_mul_key(offered_q, offered_k) >
                                      net::capacity_mul_key(cur_q[i], cur_prod[i])
                                : c == net::Closeness::ABOVE;
        benchmark::DoNotOptimize(better);
        benchmark::DoNotOptimize(offered_k);
    });
    benchmark::DoNotOptimize(overflows);
}
BENCHMARK(BM_inner_step_approx);

void BM_inner_step_double(benchmark::State& state) {
    const Data& d = data();
    batch(state, [&](size_t i) {
        const uint16_t offered_q = std::min(d.q1[i], d.q[i]);
        const double offered_k = d.dprod[i] * d.dcoef[i];
        const double cand = double(offered_q) * offered_k;
        bool better = cand > d.dcur[i];
        benchmark::DoNotOptimize(better);
        benchmark::DoNotOptimize(offered_k);
    });
}
BENCHMARK(BM_inner_step_double);

}  // namespace
