#include "generate.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

namespace compare {

namespace {

// ---------------------------------------------------------------------------
// Random numbers: splitmix64, whose output depends on nothing but its state.

uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

class Rng {
public:
    Rng(uint64_t seed, uint64_t index) : state_(mix(mix(seed) + index)) {}

    uint64_t next() { return mix(state_ += 0x9E3779B97F4A7C15u); }

    // lo .. hi, both included (the small bias of the remainder is of no matter here)
    int64_t range(int64_t lo, int64_t hi) {
        return lo + int64_t(next() % (uint64_t(hi) - uint64_t(lo) + 1));
    }
    bool chance(int percent) { return range(1, 100) <= percent; }

    template <class T>
    T pick(std::initializer_list<T> from) {
        return from.begin()[range(0, int64_t(from.size()) - 1)];
    }

private:
    uint64_t state_;
};

using Lines = std::vector<std::string>;

constexpr int SMALL_MAX_NODES = 12;
constexpr int MAX_NODE = 1000;           // the largest node number a run accepts
constexpr int LINE_CUT = 255;            // a line longer than this is cut
constexpr int MAX_CAPACITY = 65535;      // the largest capacity
constexpr int REAL_EXPONENT_BITS = 127;  // products reach the overflow at 2^127

// Each shape's share of the indices, in thousandths.
constexpr std::array<std::pair<Shape, int>, SHAPE_COUNT> SHARES{{
    {Shape::SMALL, 260},
    {Shape::REAL_OVERFLOW, 90},
    {Shape::DEPTH, 40},
    {Shape::RELABEL, 50},
    {Shape::ROUTE_LENGTH, 30},
    {Shape::LONG_TEXT, 80},
    {Shape::NOISE, 260},
    {Shape::EMPTY, 15},
    {Shape::EXTRA_LINES, 60},
    {Shape::NO_INPUT, 40},
    {Shape::OUTPUT_DIRECTORY, 40},
    {Shape::INPUT_DIRECTORY, 35},
}};
constexpr int SHARE_TOTAL = 1000;

// ---------------------------------------------------------------------------
// Number texts

std::string digits(Rng& rng, int64_t n) {
    std::string s;
    for (int64_t i = 0; i < n; ++i) s += char('0' + rng.range(0, 9));
    return s;
}

std::string hex_text(uint32_t v, bool lower) {
    const char* hex = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), hex[v % 16]);
        v /= 16;
    } while (v != 0);
    return "$" + s;
}

// An integer field: plain decimal most of the time; now and then
// hexadecimal ($FFFFFFFF is -1), a plus sign or leading zeros.
std::string integer_text(Rng& rng, int64_t v) {
    const int64_t form = rng.range(1, 100);
    const bool fits = v >= INT32_MIN && v <= UINT32_MAX;
    if (form <= 8 && fits) return hex_text(uint32_t(v), rng.chance(30));
    if (form <= 11 && v >= 0) return "+" + std::to_string(v);
    if (form <= 14 && v >= 0) return std::string(size_t(rng.range(1, 3)), '0') + std::to_string(v);
    return std::to_string(v);
}

std::string exponent_text(Rng& rng, int64_t e) {
    const std::string letter = rng.chance(50) ? "E" : "e";
    const std::string sign = e < 0 ? "-" : (rng.chance(10) ? "+" : "");
    return letter + sign + std::to_string(e < 0 ? -e : e);
}

// A long run of digits, with a point somewhere in it or in front of it.
std::string long_digits(Rng& rng, int64_t n) {
    std::string s = digits(rng, n);
    const int64_t where = rng.range(0, 3);
    if (where == 1) s.insert(size_t(rng.range(1, n - 1)), ".");
    if (where == 2) s = "0." + s;
    return s;
}

// The coefficient forms: short decimals, points without digits on one side,
// exponents, long digit strings, integers and numbers near 1.
std::string unsigned_coefficient(Rng& rng) {
    switch (rng.range(0, 9)) {
        case 0:
        case 1:
        case 2:
            return std::string(rng.pick<std::string_view>(
                {"0.5", "1",   "1.25", "2",     "3E2",    "1e-5", ".5", "5.",   ".",   "0",
                 "0.1", "1.0", "10",   "0.001", "1.5e+3", ".25",  "7",  "0.75", "1E0", "0.999"}));
        case 3:
        case 4: return std::to_string(rng.range(0, 99)) + "." + digits(rng, rng.range(1, 8));
        case 5: return "." + digits(rng, rng.range(1, 6));
        case 6: {
            std::string m = digits(rng, rng.range(1, 3));
            if (rng.chance(50)) m += "." + digits(rng, rng.range(0, 3));
            return m + exponent_text(rng, rng.range(-8, 6));
        }
        case 7: return long_digits(rng, rng.range(20, 40));
        case 8: return std::to_string(rng.range(0, 1000));
        default:
            return std::string(rng.pick<std::string_view>({"1.0", "0.9", "1.00", "0.99"})) +
                   digits(rng, rng.range(1, 6));
    }
}

std::string coefficient_text(Rng& rng) {
    const std::string c = unsigned_coefficient(rng);
    if (rng.chance(12)) return "-" + c;
    if (rng.chance(3)) return "+" + c;
    return c;
}

// ---------------------------------------------------------------------------
// Exact and nearly exact decimal texts of powers of two

// The decimal digits of a number given as digits, multiplied by a small factor.
std::string times(const std::string& number, int factor) {
    std::string out;
    int carry = 0;
    for (auto it = number.rbegin(); it != number.rend(); ++it) {
        const int d = (*it - '0') * factor + carry;
        out.insert(out.begin(), char('0' + d % 10));
        carry = d / 10;
    }
    for (; carry != 0; carry /= 10) out.insert(out.begin(), char('0' + carry % 10));
    return out;
}

// 2^e as significant digits and the decimal exponent of the first one:
// 2^e for e >= 0, 5^-e / 10^-e otherwise.
std::pair<std::string, int> power_of_two(int e) {
    std::string d = "1";
    const int steps = e < 0 ? -e : e;
    for (int i = 0; i < steps; ++i) d = times(d, e < 0 ? 5 : 2);
    const int exp10 = e < 0 ? int(d.size()) - steps - 1 : int(d.size()) - 1;
    return {d, exp10};
}

constexpr int EXACT_DIGITS = 24;  // enough to name a power of two exactly
constexpr int NUDGE_DIGITS = 12;  // a change in the 12th digit stays inside the real's precision

// 2^e written in the exponent form, exact or moved by one unit of its twelfth
// significant digit (nudge -1 or +1), so the product lands just below or
// just above where it would be.
std::string power_of_two_text(Rng& rng, int e, int nudge) {
    auto [d, exp10] = power_of_two(e);
    if (nudge == 0) {
        if (d.size() > size_t(EXACT_DIGITS)) d.resize(size_t(EXACT_DIGITS));
    } else {
        d.resize(size_t(NUDGE_DIGITS), '0');
        const uint64_t unit = std::stoull(d);
        const std::string moved = std::to_string(nudge > 0 ? unit + 1 : unit - 1);
        if (moved.size() > d.size()) ++exp10;
        if (moved.size() < d.size()) --exp10;
        d = moved;
    }
    std::string text = d.substr(0, 1);
    if (d.size() > 1) text += "." + d.substr(1);
    return text + exponent_text(rng, exp10);
}

// ---------------------------------------------------------------------------
// Networks

struct Edge {
    int64_t tail, head, capacity;
    std::string coefficient;
};

struct Network {
    int64_t nodes = 0;
    std::vector<Edge> edges;
    int64_t start = 0, end = 0;
};

std::string edge_line(Rng& rng, const Edge& e) {
    return integer_text(rng, e.tail) + " " + integer_text(rng, e.head) + " " +
           integer_text(rng, e.capacity) + " " + e.coefficient;
}

Lines network_lines(Rng& rng, const Network& n) {
    Lines lines{integer_text(rng, n.nodes) + " " + integer_text(rng, int64_t(n.edges.size()))};
    for (const Edge& e : n.edges) lines.push_back(edge_line(rng, e));
    lines.push_back(integer_text(rng, n.start) + " " + integer_text(rng, n.end));
    return lines;
}

std::string crlf(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

int64_t small_capacity(Rng& rng) {
    const int64_t form = rng.range(1, 100);
    if (form <= 40) return rng.range(0, 100);
    if (form <= 60) return rng.range(0, MAX_CAPACITY);
    if (form <= 70) return MAX_CAPACITY;
    if (form <= 75) return 0;
    return rng.range(1, 20);
}

// A node of a small network: now and then one above N, which a run accepts.
int64_t small_node(Rng& rng, int64_t n) {
    return rng.chance(92) ? rng.range(1, n) : rng.range(n + 1, n + 3);
}

Network small_network(Rng& rng) {
    Network n;
    n.nodes = rng.range(1, SMALL_MAX_NODES);
    const int64_t m = rng.chance(5) ? 0 : rng.range(1, 3 * n.nodes);
    for (int64_t i = 0; i < m; ++i)
        n.edges.push_back({small_node(rng, n.nodes), small_node(rng, n.nodes), small_capacity(rng),
                           coefficient_text(rng)});
    n.start = small_node(rng, n.nodes);
    n.end = rng.chance(15) ? n.start : small_node(rng, n.nodes);
    return n;
}

// A straight route 1 -> 2 -> ... -> length with the given coefficients.
Network chain(int64_t length, const std::vector<std::string>& coefficients,
              const std::vector<int64_t>& capacities) {
    Network n;
    n.nodes = length;
    for (int64_t i = 1; i < length; ++i)
        n.edges.push_back({i, i + 1, capacities[size_t(i - 1)], coefficients[size_t(i - 1)]});
    n.start = 1;
    n.end = length;
    return n;
}

template <class T>
void shuffle(Rng& rng, std::vector<T>& v) {
    for (size_t i = v.size(); i > 1; --i)
        std::swap(v[i - 1], v[size_t(rng.range(0, int64_t(i) - 1))]);
}

// ---------------------------------------------------------------------------
// REAL_OVERFLOW

// Doublings (with a few other factors) along a chain of about 127 edges.
Network doubling_chain(Rng& rng) {
    const int64_t length = rng.range(118, 132);
    std::vector<std::string> k;
    std::vector<int64_t> q;
    const bool unit_capacity = rng.chance(50);
    for (int64_t i = 1; i < length; ++i) {
        k.emplace_back(rng.pick<std::string_view>({"2", "2", "2", "2", "4", "0.5", "1", "2.0"}));
        q.push_back(unit_capacity ? 1 : rng.range(1, MAX_CAPACITY));
    }
    return chain(length, k, q);
}

// A product of powers of two whose value (times a capacity 2^j) is 2^127,
// exactly or one unit of the twelfth digit off, with sometimes a parallel
// edge on the last step so that a candidate meets a present label.
Network power_product(Rng& rng) {
    const int j = int(rng.range(0, 15));
    const int64_t parts = rng.range(1, 3);
    const int total = REAL_EXPONENT_BITS - j + int(rng.range(-1, 1));
    std::vector<std::string> k;
    std::vector<int64_t> q;
    int left = total;
    for (int64_t p = 1; p <= parts; ++p) {
        const int e = p == parts ? left : int(rng.range(-20, left));
        left -= e;
        k.push_back(power_of_two_text(rng, e, p == parts ? int(rng.range(-1, 1)) : 0));
        q.push_back(MAX_CAPACITY);
    }
    q[size_t(rng.range(0, parts - 1))] = int64_t{1} << j;
    Network n = chain(parts + 1, k, q);
    if (rng.chance(50)) {
        Edge extra{parts, parts + 1, rng.range(1, MAX_CAPACITY), coefficient_text(rng)};
        n.edges.insert(rng.chance(50) ? n.edges.end() : n.edges.end() - 1, extra);
    }
    return n;
}

std::string big_coefficient(Rng& rng) {
    return std::to_string(rng.range(1, 9)) + "." + digits(rng, rng.range(0, 6)) +
           exponent_text(rng, rng.range(15, 38));
}

// A few nodes with big coefficients, parallel edges and cycles.
Network big_coefficients(Rng& rng) {
    Network n;
    n.nodes = rng.range(2, 5);
    const int64_t m = rng.range(1, 8);
    for (int64_t i = 0; i < m; ++i)
        n.edges.push_back({rng.range(1, n.nodes), rng.range(1, n.nodes), rng.range(1, MAX_CAPACITY),
                           rng.chance(60) ? big_coefficient(rng) : coefficient_text(rng)});
    n.start = 1;
    n.end = n.nodes;
    return n;
}

// Products near the smallest real, 2^-128.
Network tiny_product(Rng& rng) {
    const int64_t parts = rng.range(1, 4);
    std::vector<std::string> k;
    std::vector<int64_t> q;
    for (int64_t p = 0; p < parts; ++p) {
        k.push_back(rng.chance(50)
                        ? power_of_two_text(rng, int(rng.range(-128, -30)), int(rng.range(-1, 1)))
                        : std::to_string(rng.range(1, 9)) +
                              exponent_text(rng, rng.range(-39, -10)));
        q.push_back(rng.range(1, MAX_CAPACITY));
    }
    return chain(parts + 1, k, q);
}

Case real_overflow(Rng& rng) {
    Network n;
    switch (rng.range(0, 3)) {
        case 0: n = doubling_chain(rng); break;
        case 1: n = power_product(rng); break;
        case 2: n = big_coefficients(rng); break;
        default: n = tiny_product(rng); break;
    }
    return {Shape::REAL_OVERFLOW, InputEntry::FILE, OutputEntry::NONE, crlf(network_lines(rng, n))};
}

// ---------------------------------------------------------------------------
// DEPTH

// Node names for a chain: 1..length, or distinct numbers drawn from 1..1000.
std::vector<int64_t> chain_names(Rng& rng, int64_t length) {
    std::vector<int64_t> all;
    for (int64_t v = 1; v <= MAX_NODE; ++v) all.push_back(v);
    if (rng.chance(50)) {
        for (size_t i = 0; i < size_t(length); ++i)
            std::swap(all[i], all[size_t(rng.range(int64_t(i), MAX_NODE - 1))]);
    }
    all.resize(size_t(length));
    return all;
}

constexpr int PLAIN_CHAIN_PERCENT = 95;  // chain edges of coefficient 1

// A straight route of about 709 nodes (the deepest nesting a run allows),
// named and ordered at random, with a few shortcuts of lower capacity and
// edges back that never improve a label.
Case depth(Rng& rng) {
    const int64_t length = rng.range(700, 720);
    const std::vector<int64_t> name = chain_names(rng, length);
    Network n;
    n.nodes = rng.pick<int64_t>({length, MAX_NODE, *std::max_element(name.begin(), name.end())});
    const int64_t capacity = rng.range(1000, MAX_CAPACITY);
    for (int64_t i = 0; i + 1 < length; ++i) {
        const std::string k =
            rng.chance(PLAIN_CHAIN_PERCENT)
                ? "1"
                : std::string(rng.pick<std::string_view>({"0.5", "1.01", "0.999"}));
        n.edges.push_back({name[size_t(i)], name[size_t(i + 1)], capacity, k});
    }
    for (int64_t s = rng.range(0, 3); s > 0; --s) {
        const int64_t from = rng.range(0, length - 3);
        const int64_t to = rng.range(from + 2, length - 1);
        n.edges.push_back({name[size_t(from)], name[size_t(to)], rng.range(1, capacity - 1), "1"});
    }
    for (int64_t b = rng.range(0, 2); b > 0; --b) {
        const int64_t from = rng.range(1, length - 1);
        n.edges.push_back({name[size_t(from)], name[size_t(rng.range(0, from - 1))],
                           rng.range(1, capacity), "1"});
    }
    const int64_t order = rng.range(0, 2);
    if (order == 1) std::reverse(n.edges.begin(), n.edges.end());
    if (order == 2) shuffle(rng, n.edges);
    n.start = name[0];
    n.end = rng.chance(90) ? name[size_t(length - 1)] : name[size_t(rng.range(690, length - 1))];
    return {Shape::DEPTH, InputEntry::FILE, OutputEntry::NONE, crlf(network_lines(rng, n))};
}

// ---------------------------------------------------------------------------
// RELABEL

constexpr int64_t RELABEL_MAX_STEPS = 18;  // 2^18 relabels: a few milliseconds

// Two parallel edges per step, the better one usually first in the file (so
// tried second): node k is then relabelled 2^(k-1) times.
Case relabel(Rng& rng) {
    const int64_t steps = rng.range(2, RELABEL_MAX_STEPS);
    const int64_t form = rng.range(0, 2);
    Network n;
    n.nodes = steps + 1;
    for (int64_t i = 1; i <= steps; ++i) {
        Edge worse{i, i + 1, MAX_CAPACITY, "1"};
        Edge better = worse;
        if (form == 0) better.coefficient = "1." + std::string(size_t(rng.range(1, 6)), '0') + "1";
        if (form == 1) worse.capacity = MAX_CAPACITY - rng.range(1, 100);
        if (form == 2) {
            worse.coefficient = "0.5";
            better.coefficient = "0.5" + std::string(size_t(rng.range(0, 4)), '0') + "1";
        }
        if (rng.chance(5)) {
            n.edges.push_back(better);
            continue;
        }
        const bool better_first = rng.chance(85);
        n.edges.push_back(better_first ? better : worse);
        n.edges.push_back(better_first ? worse : better);
    }
    n.start = 1;
    n.end = steps + 1;
    return {Shape::RELABEL, InputEntry::FILE, OutputEntry::NONE, crlf(network_lines(rng, n))};
}

// ---------------------------------------------------------------------------
// ROUTE_LENGTH

// A route 1 -> 2 -> ... -> n whose labels are all set at a nesting depth of
// at most 3: the start has an edge of falling capacity to every node, and
// each chain edge beats the edge from the start.  n = 1000 is a route of
// 1000 nodes, which a run refuses.
Network hub_route(int64_t n) {
    Network net;
    net.nodes = n;
    net.edges.push_back({1, 2, 2 * (n - 1) + 1, "1"});
    for (int64_t k = 3; k <= n - 1; ++k) net.edges.push_back({1, k, 2 * (n + 1 - k), "1"});
    for (int64_t k = 3; k <= n; ++k) net.edges.push_back({k - 1, k, 2 * (n + 1 - k) + 1, "1"});
    net.start = 1;
    net.end = n;
    return net;
}

// Negative coefficients around a cycle: a label can come back to a node
// from behind, and the predecessors then loop.
Network negative_cycle(Rng& rng) {
    Network n;
    n.nodes = rng.range(4, 8);
    n.edges = {{1, 2, 10, "-1"}, {2, 4, 10, "1"}, {2, 3, 10, "-1"}, {3, 2, 10, "1"}};
    for (Edge& e : n.edges) {
        e.capacity = rng.range(1, 20);
        if (rng.chance(40))
            e.coefficient =
                rng.pick<std::string_view>({"-1", "-2", "-0.5", "1", "2", "0.5", "-1.5"});
    }
    for (int64_t x = rng.range(0, 3); x > 0; --x)
        n.edges.push_back({rng.range(1, n.nodes), rng.range(1, n.nodes), rng.range(1, 20),
                           rng.chance(50) ? "-1" : coefficient_text(rng)});
    shuffle(rng, n.edges);
    n.start = 1;
    n.end = 4;
    return n;
}

Case route_length(Rng& rng) {
    const Network n = rng.chance(60) ? hub_route(rng.pick<int64_t>({995, 998, 999, 999, 1000, 1000,
                                                                    1000, rng.range(990, 1000)}))
                                     : negative_cycle(rng);
    return {Shape::ROUTE_LENGTH, InputEntry::FILE, OutputEntry::NONE, crlf(network_lines(rng, n))};
}

// ---------------------------------------------------------------------------
// LONG_TEXT

// The fields of a line split at its blanks.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = line.find(' ', from)) != std::string::npos; from = at + 1)
        out.push_back(line.substr(from, at - from));
    out.push_back(line.substr(from));
    return out;
}

std::string join(const std::vector<std::string>& f, const std::string& blank) {
    std::string s;
    for (size_t i = 0; i < f.size(); ++i) s += (i ? blank : "") + f[i];
    return s;
}

// One field of one line made long: leading zeros, or a long digit string.
void lengthen_field(Rng& rng, Lines& lines) {
    std::string& line = lines[size_t(rng.range(0, int64_t(lines.size()) - 1))];
    std::vector<std::string> f = fields(line);
    std::string& field = f[size_t(rng.range(0, int64_t(f.size()) - 1))];
    const auto length = size_t(rng.range(20, 300));
    if (rng.chance(50)) {
        field = std::string(length, '0') + field;
    } else {
        field = std::string(rng.pick<std::string_view>({"1.", "0.", "", "3"})) +
                (rng.chance(50) ? std::string(length, rng.chance(50) ? '0' : '3') + "1"
                                : digits(rng, int64_t(length)));
    }
    line = join(f, " ");
}

// The blanks between the fields of one line widened so that the line ends
// near the cut at 255 characters or beyond it.
void pad_line(Rng& rng, Lines& lines) {
    std::string& line = lines[size_t(rng.range(0, int64_t(lines.size()) - 1))];
    std::vector<std::string> f = fields(line);
    if (f.size() < 2) return;
    const auto target =
        size_t(rng.chance(70) ? rng.range(LINE_CUT - 6, LINE_CUT + 6) : rng.range(256, 600));
    const size_t gap = size_t(rng.range(0, int64_t(f.size()) - 2));
    if (target > line.size()) f[gap] += std::string(target - line.size(), ' ');
    line = join(f, " ");
}

// Trailing zeros on the last field of one line (a coefficient keeps its
// value) so that its line end falls right around character 255.
void line_end_at_cut(Rng& rng, Lines& lines) {
    std::string& line = lines[size_t(rng.range(1, int64_t(lines.size()) - 1))];
    const auto target = size_t(rng.range(LINE_CUT - 2, LINE_CUT + 2));
    if (line.find('.') == std::string::npos) line += ".";
    if (target > line.size()) line += std::string(target - line.size(), '0');
}

// A file longer than the 64 KB a read takes: thousands of parallel edges
// with long coefficients, and now and then one line far longer than that.
std::string big_file(Rng& rng) {
    Lines lines;
    const int64_t m = rng.range(2500, 4500);
    lines.push_back("3 " + std::to_string(m + 1));
    for (int64_t i = 0; i < m; ++i)
        lines.push_back("1 2 " + std::to_string(rng.range(1, MAX_CAPACITY)) + " 0." +
                        digits(rng, rng.range(12, 30)));
    lines.push_back("2 3 " + std::to_string(rng.range(1, MAX_CAPACITY)) + " 1");
    lines.emplace_back("1 3");
    if (rng.chance(30)) {
        std::string& line = lines[size_t(rng.range(1, m))];
        line += std::string(size_t(rng.range(66000, 140000)), rng.chance(50) ? '7' : ' ');
    }
    return crlf(lines);
}

Case long_text(Rng& rng) {
    const int64_t form = rng.range(0, 9);
    if (form == 0) return {Shape::LONG_TEXT, InputEntry::FILE, OutputEntry::NONE, big_file(rng)};
    Lines lines = network_lines(rng, small_network(rng));
    if (form <= 4) lengthen_field(rng, lines);
    if (form >= 3 && form <= 7) pad_line(rng, lines);
    if (form >= 8 && lines.size() > 2) line_end_at_cut(rng, lines);
    return {Shape::LONG_TEXT, InputEntry::FILE, OutputEntry::NONE, crlf(lines)};
}

// ---------------------------------------------------------------------------
// NOISE

// Integer texts at and beyond the bounds of the fields.
std::string special_integer(Rng& rng) {
    return std::string(
        rng.pick<std::string_view>({"0",          "-1",          "1000",        "1001",
                                    "32767",      "32768",       "-32768",      "-32769",
                                    "65535",      "65536",       "-65536",      "2147483647",
                                    "2147483648", "-2147483648", "-2147483649", "4294967295",
                                    "4294967296", "99999999999", "$FFFF",       "$7FFF",
                                    "$8000",      "$FFFFFFFF",   "$100000000",  "$",
                                    "-$1",        "+0",          "-0",          "$3E8",
                                    "$3e9",       "13",          "12",          "1",
                                    "2"}));
}

// Integer texts just inside and just outside 16 bits, where the node numbers,
// N and the capacity are checked.
std::string sixteen_bit_edge(Rng& rng) {
    return std::string(
        rng.pick<std::string_view>({"32768", "-32769", "40000", "65536", "99999", "$8000",
                                    "$FFFF7FFF", "-32768", "32767", "$FFFF8000", "65535", "-1"}));
}

// Texts a number field may hold that do not read as the number they seem.
std::string odd_number(Rng& rng) {
    return std::string(rng.pick<std::string_view>({"0,5",
                                                   "1E64",
                                                   "1E-64",
                                                   "1E63",
                                                   "9E38",
                                                   "2E38",
                                                   "1e",
                                                   "e5",
                                                   "E",
                                                   "--1",
                                                   "1..2",
                                                   "$1F",
                                                   "0x10",
                                                   "inf",
                                                   "nan",
                                                   "1E+5",
                                                   "1.5.",
                                                   "+-1",
                                                   "1e$A",
                                                   "1e-$A",
                                                   "-",
                                                   "+",
                                                   "1 e5",
                                                   "3E-39",
                                                   "1.7014118346E38",
                                                   "0.0000000000000000000000000000000000000001",
                                                   "1 ",
                                                   "\t1",
                                                   "1\t"}));
}

// A line to spoil: the last line and the first one more often than their
// share, since each holds fields (N, the start, the end) no other line has.
size_t line_to_spoil(Rng& rng, const Lines& lines) {
    const int64_t which = rng.range(1, 100);
    if (which <= 30) return lines.size() - 1;
    if (which <= 50) return 0;
    return size_t(rng.range(0, int64_t(lines.size()) - 1));
}

void replace_field(Rng& rng, Lines& lines, const std::string& text) {
    std::string& line = lines[line_to_spoil(rng, lines)];
    std::vector<std::string> f = fields(line);
    f[size_t(rng.range(0, int64_t(f.size()) - 1))] = text;
    line = join(f, " ");
}

void replace_first_line_field(Lines& lines, size_t which, const std::string& text) {
    std::vector<std::string> f = fields(lines[0]);
    if (f.size() <= which) f.resize(which + 1);
    f[which] = text;
    lines[0] = join(f, " ");
}

// One change of the lines, as a person or a broken tool might make it.
void spoil_lines(Rng& rng, Lines& lines) {
    const size_t at = size_t(rng.range(0, int64_t(lines.size()) - 1));
    switch (rng.range(0, 12)) {
        case 0: replace_field(rng, lines, special_integer(rng)); break;
        case 12: replace_field(rng, lines, sixteen_bit_edge(rng)); break;
        case 1: replace_field(rng, lines, odd_number(rng)); break;
        case 2:  // M too large (fewer edge lines), negative or zero
            replace_first_line_field(
                lines, 1,
                rng.pick<std::string>({std::to_string(lines.size() - 2 + size_t(rng.range(1, 3))),
                                       "-1", "-5", "0", "-2147483648", "$FFFFFFFF"}));
            break;
        case 3:  // N out of its bounds, or 0
            replace_first_line_field(
                lines, 0,
                rng.pick<std::string>({"1001", "32767", "32768", "0", "-1", "1000", "65536",
                                       "4294967296", "-32769", "40000"}));
            break;
        case 4: lines.erase(lines.begin() + std::ptrdiff_t(at)); break;
        case 5: lines.insert(lines.begin() + std::ptrdiff_t(at), lines[at]); break;
        case 6:
            lines[at] = (rng.chance(50) ? " " : "") + lines[at] + (rng.chance(50) ? " " : "");
            break;
        case 7:
            lines[at] = join(fields(lines[at]), rng.pick<std::string>({"\t", "  ", " \t", "   "}));
            break;
        case 8: {  // a field dropped
            std::vector<std::string> f = fields(lines[at]);
            f.erase(f.begin() + std::ptrdiff_t(rng.range(0, int64_t(f.size()) - 1)));
            lines[at] = join(f, " ");
            break;
        }
        case 9: lines.insert(lines.begin() + std::ptrdiff_t(at), ""); break;
        case 10: lines[at].resize(size_t(rng.range(0, int64_t(lines[at].size())))); break;
        default:
            replace_field(rng, lines, std::to_string(rng.range(-3, SMALL_MAX_NODES + 3)));
            break;
    }
    if (lines.empty()) lines.emplace_back("");
}

// The lines joined with line ends that are mostly CR LF, or LF only, CR
// only, mixed, or with no line end after the last line.
std::string join_line_ends(Rng& rng, const Lines& lines) {
    const int64_t form = rng.range(1, 100);
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string end = "\r\n";
        if (form <= 8) end = "\n";
        if (form > 8 && form <= 16) end = "\r";
        if (form > 16 && form <= 24)
            end = rng.pick<std::string>({"\r\n", "\n", "\r", "\n\r", "\r\r\n"});
        if (form > 24 && form <= 32 && i + 1 == lines.size()) end = "";
        s += lines[i] + end;
    }
    return s;
}

// One change of the bytes: any byte replaced, put in or taken out; an
// end-of-text mark (26) or a tab put in.
void spoil_bytes(Rng& rng, std::string& s) {
    const auto at = size_t(rng.range(0, int64_t(s.size())));
    const char any = char(rng.range(0, 255));
    switch (rng.range(0, 4)) {
        case 0:
            if (at < s.size()) s[at] = any;
            break;
        case 1: s.insert(at, 1, any); break;
        case 2:
            if (at < s.size()) s.erase(at, 1);
            break;
        case 3: s.insert(at, 1, char(26)); break;
        default: s.insert(at, 1, '\t'); break;
    }
}

Case noise(Rng& rng) {
    Lines lines = rng.chance(10) ? Lines{"3 2", "1 2 10 0.5", "2 3 20 1.25", "1 3"}
                                 : network_lines(rng, small_network(rng));
    for (int64_t k = rng.range(1, 4); k > 0; --k) spoil_lines(rng, lines);
    std::string s = join_line_ends(rng, lines);
    if (rng.chance(40))
        for (int64_t k = rng.range(1, 3); k > 0; --k) spoil_bytes(rng, s);
    return {Shape::NOISE, InputEntry::FILE, OutputEntry::NONE, s};
}

// ---------------------------------------------------------------------------
// EMPTY, EXTRA_LINES and the entries around the files

Case empty(Rng& rng) {
    std::string s;
    if (rng.chance(30))
        s = rng.pick<std::string>({"\r\n", std::string(1, char(26)), " ", "\r", "\n"});
    return {Shape::EMPTY, InputEntry::FILE, OutputEntry::NONE, s};
}

// Lines after the last line, which a run never reads; or edge lines beyond
// M, the first of which is then read as the last line.
Case extra_lines(Rng& rng) {
    Network n = small_network(rng);
    Lines lines = network_lines(rng, n);
    if (rng.chance(30) && !n.edges.empty()) {
        replace_first_line_field(lines, 1,
                                 std::to_string(rng.range(0, int64_t(n.edges.size()) - 1)));
    } else {
        for (int64_t k = rng.range(1, 5); k > 0; --k)
            lines.push_back(
                rng.pick<std::string>({edge_line(rng, {1, 2, 99, "9"}), "40000 x",
                                       std::string(1, char(26)) + "junk", std::string(300, '9'),
                                       "1 1", "", digits(rng, 8), std::string("\x01\xff\x80", 3)}));
    }
    return {Shape::EXTRA_LINES, InputEntry::FILE, OutputEntry::NONE, join_line_ends(rng, lines)};
}

Case small(Rng& rng) {
    return {Shape::SMALL, InputEntry::FILE, OutputEntry::NONE,
            crlf(network_lines(rng, small_network(rng)))};
}

Case entries(Rng& rng, Shape shape) {
    Case c{shape, InputEntry::FILE, OutputEntry::NONE, ""};
    if (shape == Shape::OUTPUT_DIRECTORY) {
        c.output_entry = OutputEntry::DIRECTORY;
        c.input = crlf(network_lines(rng, small_network(rng)));
        return c;
    }
    c.input_entry = shape == Shape::NO_INPUT ? InputEntry::MISSING : InputEntry::DIRECTORY;
    c.output_entry = rng.chance(50) ? OutputEntry::STALE : OutputEntry::NONE;
    return c;
}

Shape shape_of(Rng& rng) {
    int64_t r = rng.range(0, SHARE_TOTAL - 1);
    for (const auto& [shape, share] : SHARES) {
        if (r < share) return shape;
        r -= share;
    }
    return Shape::SMALL;
}

constexpr int STALE_PERCENT = 5;  // an earlier network.out left where a run writes its own

}  // namespace

std::string_view shape_name(Shape s) {
    switch (s) {
        case Shape::SMALL: return "small";
        case Shape::REAL_OVERFLOW: return "overflow";
        case Shape::DEPTH: return "depth";
        case Shape::RELABEL: return "relabel";
        case Shape::ROUTE_LENGTH: return "route-length";
        case Shape::LONG_TEXT: return "long";
        case Shape::NOISE: return "noise";
        case Shape::EMPTY: return "empty";
        case Shape::EXTRA_LINES: return "extra-lines";
        case Shape::NO_INPUT: return "no-input";
        case Shape::OUTPUT_DIRECTORY: return "output-directory";
        case Shape::INPUT_DIRECTORY: return "input-directory";
    }
    return "?";
}

Case make_case(uint64_t seed, uint64_t index) {
    Rng rng(seed, index);
    const Shape shape = shape_of(rng);
    Case c;
    switch (shape) {
        case Shape::SMALL: c = small(rng); break;
        case Shape::REAL_OVERFLOW: c = real_overflow(rng); break;
        case Shape::DEPTH: c = depth(rng); break;
        case Shape::RELABEL: c = relabel(rng); break;
        case Shape::ROUTE_LENGTH: c = route_length(rng); break;
        case Shape::LONG_TEXT: c = long_text(rng); break;
        case Shape::NOISE: c = noise(rng); break;
        case Shape::EMPTY: c = empty(rng); break;
        case Shape::EXTRA_LINES: c = extra_lines(rng); break;
        case Shape::NO_INPUT:
        case Shape::OUTPUT_DIRECTORY:
        case Shape::INPUT_DIRECTORY: return entries(rng, shape);
    }
    if (rng.chance(STALE_PERCENT)) c.output_entry = OutputEntry::STALE;
    return c;
}

std::string setup_text(const Case& c) {
    std::string s;
    if (c.input_entry == InputEntry::MISSING) s = "no network.inp";
    if (c.input_entry == InputEntry::DIRECTORY) s = "network.inp a directory";
    const char* out = c.output_entry == OutputEntry::STALE       ? "network.out of an earlier run"
                      : c.output_entry == OutputEntry::DIRECTORY ? "network.out a directory"
                                                                 : "";
    if (*out != '\0') s += (s.empty() ? "" : ", ") + std::string(out);
    return s;
}

}  // namespace compare
