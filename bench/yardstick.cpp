// yardstick: the search of `network` on IEEE double, tuned for speed, to time
// the program against in the same session on the same files.
//
// It reads network.inp and writes network.out in the current directory like
// the program: the first line "N M", M edge lines "tail head capacity
// coefficient", the last line "start end"; the nodes that reach the end node
// are marked by walking the in-lists backwards from it, the in-list of the
// start and the out-list of the end node emptied first; then the depth-first
// label-correcting search runs from the start over the marked nodes, each
// out-list walked from the last edge line to the first, a relabelled node
// expanded at once, at most 709 expansions deep (the 710th stops the run with
// status 202 and an empty network.out, as the program does).
//
// It is a yardstick, not a second program: it reads well-formed input only
// (numbers separated by blanks, CR LF or LF line ends), knows none of the
// program's error stops but 201 (a node number or capacity outside its
// field, a route of 1000 nodes or more) and 202, and prints the digits that
// double gives, which differ from the program's on some inputs.
//
// Standard error gets one line of search figures, also on a stop with 202:
//   expansions=<expansions that ran> max_depth=<deepest nesting reached>
//
// Where the time goes, and what keeps it short:
// - The file is read with read() in chunks of READ_CHUNK bytes into one
//   buffer that stays in the cache while it is parsed (no mapping of the
//   whole file): the text is never held in memory as a whole.
// - Every edge line becomes one 16-byte record, written in input order and
//   put in front of its tail's out-list by a link, so the records are
//   written once, in sequence, and an out-list is walked from the last line
//   to the first by following the links.  16 bytes per edge line is all the
//   memory that grows with the input.
// - The in-lists are kept as sets of tail nodes, one bit per node: marking
//   needs only which nodes lead into which, not the records.
// - A node's label and its threshold sit together: the threshold is the value
//   of its label (bottleneck times product, formed once when the label is
//   set), -infinity while a marked node has no label yet (any candidate
//   wins) and +infinity for an unmarked node and for the start node (nothing
//   wins), so the inner step is one comparison.
// - The search keeps its nesting on an explicit stack of at most 709 frames.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int MAX_NODES = 1000;
constexpr int DEPTH_LIMIT = 709;   // nested expansions; the next one stops the run
constexpr int ROUTE_LIMIT = 1000;  // a route of this many nodes stops the run
constexpr long MAX_CAPACITY = 65535;
constexpr uint16_t START_BOTTLENECK = 65535;
constexpr int STATUS_RANGE = 201;
constexpr int STATUS_STACK = 202;
constexpr int STATUS_NO_INPUT = 2;
constexpr int STATUS_NO_OUTPUT = 5;
constexpr int STATUS_READ = 161;
constexpr int STATUS_WRITE = 101;
constexpr int STATUS_MEMORY = 203;
constexpr size_t READ_CHUNK = size_t{256} << 10;   // stays in the core's cache while parsed
constexpr size_t LONGEST_LINE = size_t{64} << 10;  // room kept for a line cut by a chunk
constexpr size_t HUGE_PAGE = size_t{2} << 20;
constexpr size_t HUGE_FROM = size_t{8} << 20;
constexpr uint32_t NO_RECORD = std::numeric_limits<uint32_t>::max();
constexpr int TAIL_WORDS = (MAX_NODES + 1 + 63) / 64;
constexpr double INF = std::numeric_limits<double>::infinity();

// One edge line: its coefficient, the record read before it in the same
// out-list (the next one the search walks), its head and capacity.
struct Record {
    double k;
    uint32_t next;
    uint16_t head;
    uint16_t cap;
};
static_assert(sizeof(Record) == 16);

// A node as the search sees it: threshold (see above), label, out-list.
struct Node {
    double threshold;
    double K;
    uint32_t first;
    uint16_t Q;
    int16_t P;
};

using TailSet = std::array<uint64_t, TAIL_WORDS>;

struct Network {
    Record* rec = nullptr;
    uint32_t first[MAX_NODES + 1];
    TailSet tails[MAX_NODES + 1];  // tails[v]: the tails of v's in-list
    int start = 0;
    int end = 0;
};

struct Figures {
    long long expansions = 0;
    int max_depth = 0;
};

Network net;
Node node[MAX_NODES + 1];
Figures figures;

void put(int fd, const char* text, size_t len) {
    if (write(fd, text, len) != ssize_t(len)) _exit(STATUS_WRITE);
}

void report_figures() {
    char line[96];
    const int len = std::snprintf(line, sizeof line, "expansions=%lld max_depth=%d\n",
                                  figures.expansions, figures.max_depth);
    put(STDERR_FILENO, line, size_t(len));
}

[[noreturn]] void stop(int status) {
    char msg[48];
    const int len = std::snprintf(msg, sizeof msg, "Runtime error %03d at 0000:0000.\r\n", status);
    put(STDOUT_FILENO, msg, size_t(len));
    _exit(status);
}

// Anonymous memory; a large block gets a hint for huge pages where the
// system has them (fewer page faults while the records are written), a small
// one none (a huge page would only add to the resident memory).
template <class T>
T* allocate(size_t count) {
    const size_t bytes = std::max<size_t>(count * sizeof(T), 1);
    const bool huge = bytes >= HUGE_FROM;
    const size_t rounded = huge ? (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE : bytes;
    void* q = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (q == MAP_FAILED) stop(STATUS_MEMORY);
#ifdef MADV_HUGEPAGE
    if (huge) madvise(q, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(q);
}

// ---- reading ----------------------------------------------------------------

// The input in chunks.  [pos, limit) always ends just after a '\n', so a
// parse of whole lines needs no bounds check of its own; the cut line
// after limit is moved to the front before the next read.
class Input {
public:
    explicit Input(int fd) : fd_(fd), buf_(allocate<char>(CAPACITY + 1)) {}

    // The start of a whole line, or nullptr at the end of the file.
    const char* line(const char* p) {
        if (p != limit_) return p;
        refill(p);
        return pos_ == limit_ ? nullptr : pos_;
    }

    const char* limit() const { return limit_; }

private:
    static constexpr size_t CAPACITY = READ_CHUNK + LONGEST_LINE;

    void refill(const char* p) {
        const size_t kept = size_t(filled_ - p);
        std::memmove(buf_, p, kept);
        filled_ = buf_ + kept;
        while (!eof_ && size_t(filled_ - buf_) < READ_CHUNK) {
            const ssize_t got = read(fd_, filled_, size_t(buf_ + CAPACITY - filled_));
            if (got < 0) stop(STATUS_READ);
            eof_ = got == 0;
            filled_ += got;
        }
        pos_ = buf_;
        limit_ = last_line_end();
    }

    // Just after the last '\n' read; at the end of the file a last line
    // without one gets one.
    char* last_line_end() {
        if (eof_ && filled_ != buf_ && filled_[-1] != '\n') *filled_++ = '\n';
        for (char* q = filled_; q != buf_; --q) {
            if (q[-1] == '\n') return q;
        }
        if (filled_ == buf_ + CAPACITY) {
            std::fputs("yardstick: a line longer than its buffer\n", stderr);
            _exit(1);
        }
        return buf_;
    }

    int fd_;
    char* buf_;
    char* filled_ = buf_;
    char* pos_ = buf_;
    char* limit_ = buf_;
    bool eof_ = false;
};

bool is_digit(char c) { return unsigned(c - '0') < 10u; }

const char* skip_blanks(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

// An integer; digits beyond what fits are no concern of well-formed input
// (unsigned arithmetic keeps them defined).
long read_int(const char*& p) {
    p = skip_blanks(p);
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    unsigned long v = 0;
    while (is_digit(*p)) v = v * 10 + unsigned(*p++ - '0');
    return negative ? -long(v) : long(v);
}

int read_node(const char*& p) {
    const long v = read_int(p);
    if (v < 1 || v > MAX_NODES) stop(STATUS_RANGE);
    return int(v);
}

uint16_t read_capacity(const char*& p) {
    const long v = read_int(p);
    if (v < 0 || v > MAX_CAPACITY) stop(STATUS_RANGE);
    return uint16_t(v);
}

constexpr int EXACT_POWERS = 23;  // 10^0 .. 10^22 are exact doubles
constexpr uint64_t EXACT_INTEGERS = uint64_t{1} << 53;
constexpr int MAX_SHORT_DIGITS = 19;  // fit in 64 bits

constexpr std::array<double, EXACT_POWERS> powers_of_ten() {
    std::array<double, EXACT_POWERS> t{};
    double x = 1.0;
    for (double& v : t) {
        v = x;
        x *= 10.0;
    }
    return t;
}
constexpr std::array<double, EXACT_POWERS> POW10 = powers_of_ten();

// A coefficient.  Plain decimals of up to 15 or so digits are an exact
// integer over an exact power of ten, and one division rounds that to the
// nearest double, as std::from_chars would; anything else goes to
// std::from_chars.  Text that reads as no number counts as 0.
double read_coefficient(const char*& p, const char* limit) {
    p = skip_blanks(p);
    const char* text = p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint64_t m = 0;
    int digits = 0;
    int decimals = 0;
    for (; is_digit(*p); ++p, ++digits) m = m * 10 + unsigned(*p - '0');
    if (*p == '.') {
        for (++p; is_digit(*p); ++p, ++digits, ++decimals) m = m * 10 + unsigned(*p - '0');
    }
    const bool exponent = *p == 'e' || *p == 'E';
    if (digits > 0 && digits <= MAX_SHORT_DIGITS && m <= EXACT_INTEGERS &&
        decimals < EXACT_POWERS && !exponent) {
        const double v = double(m) / POW10[size_t(decimals)];
        return negative ? -v : v;
    }
    if (*text == '+') ++text;  // std::from_chars takes no plus sign
    double v = 0.0;
    const auto r = std::from_chars(text, limit, v);
    p = r.ec == std::errc() ? r.ptr : p;
    return r.ec == std::errc() ? v : 0.0;
}

const char* next_line(const char* p) {
    while (*p != '\n') ++p;
    return p + 1;
}

// One edge line, put in front of its tail's out-list and into its head's
// tail set.
const char* read_edge(const char* p, const char* limit, uint32_t e) {
    const int tail = read_node(p);
    const int head = read_node(p);
    const uint16_t cap = read_capacity(p);
    const double k = read_coefficient(p, limit);
    net.rec[e] = Record{k, net.first[tail], uint16_t(head), cap};
    net.first[tail] = e;
    net.tails[head][size_t(tail) / 64] |= uint64_t{1} << (tail % 64);
    return next_line(p);
}

// A line of two numbers; a missing line reads as zeros.
const char* read_pair(Input& in, const char* p, long& a, long& b) {
    const char* q = in.line(p);
    if (q == nullptr) {
        a = b = 0;
        return p;
    }
    a = read_int(q);
    b = read_int(q);
    return next_line(q);
}

void read_network(int fd) {
    Input in(fd);
    long n = 0;
    long m = 0;
    const char* p = read_pair(in, in.limit(), n, m);
    const uint32_t edges = uint32_t(std::clamp<long>(m, 0, NO_RECORD - 1));
    net.rec = allocate<Record>(edges);
    std::fill(std::begin(net.first), std::end(net.first), NO_RECORD);
    for (uint32_t e = 0; e < edges; ++e) {
        const char* line = in.line(p);
        if (line == nullptr) stop(STATUS_RANGE);  // a missing edge line: its node 0
        p = read_edge(line, in.limit(), e);
    }
    long c = 0;
    long d = 0;
    read_pair(in, p, c, d);
    if (c < 1 || c > MAX_NODES || d < 1 || d > MAX_NODES) stop(STATUS_RANGE);
    net.start = int(c);
    net.end = int(d);
}

// ---- marking and search ------------------------------------------------------

// The nodes that reach the end node; the start node's in-list is not walked.
TailSet mark() {
    TailSet marked{};
    int16_t work[MAX_NODES + 1];
    int open = 0;
    const auto add = [&](int v) {
        marked[size_t(v) / 64] |= uint64_t{1} << (v % 64);
        work[open++] = int16_t(v);
    };
    add(net.end);
    while (open > 0) {
        const int x = work[--open];
        if (x == net.start) continue;
        for (size_t w = 0; w < TAIL_WORDS; ++w) {
            for (uint64_t fresh = net.tails[x][w] & ~marked[w]; fresh != 0; fresh &= fresh - 1) {
                add(int(w * 64 + size_t(std::countr_zero(fresh))));
            }
        }
    }
    return marked;
}

bool is_marked(const TailSet& marked, int v) {
    return (marked[size_t(v) / 64] >> (v % 64) & 1) != 0;
}

void prepare_nodes(const TailSet& marked) {
    for (int v = 0; v <= MAX_NODES; ++v) {
        node[v] = Node{is_marked(marked, v) ? -INF : INF, 1.0, net.first[v], START_BOTTLENECK, -1};
    }
    node[net.start].threshold = INF;  // the start node keeps its label
    node[net.end].first = NO_RECORD;  // nothing is searched beyond the end node
}

// An expansion waiting for a nested one: its node and the record that led on.
struct Frame {
    uint32_t rec;
    int16_t node;
};

void search() {
    Frame frames[DEPTH_LIMIT];
    const Record* const rec = net.rec;
    int depth = 1;
    figures = Figures{1, 1};
    int16_t i = int16_t(net.start);
    uint32_t e = node[i].first;
    uint16_t qi = node[i].Q;
    double ki = node[i].K;
    for (;;) {
        while (e != NO_RECORD) {
            const Record& r = rec[e];
            const uint16_t qq = std::min(qi, r.cap);
            const double kk = ki * r.k;
            const double cand = double(qq) * kk;
            Node& n = node[r.head];
            if (!(cand > n.threshold)) {
                e = r.next;
                continue;
            }
            n = Node{cand, kk, n.first, qq, i};
            if (depth == DEPTH_LIMIT) {
                report_figures();
                stop(STATUS_STACK);
            }
            frames[depth++] = Frame{e, i};
            ++figures.expansions;
            figures.max_depth = std::max(figures.max_depth, depth);
            i = int16_t(r.head);
            e = n.first;
            qi = qq;
            ki = kk;
        }
        if (--depth == 0) return;
        // back in the caller: its label may have changed meanwhile
        i = frames[depth].node;
        e = rec[frames[depth].rec].next;
        qi = node[i].Q;
        ki = node[i].K;
    }
}

// ---- output -------------------------------------------------------------------

constexpr size_t VALUE_TEXT = 512;  // the largest double with six decimals and the count
constexpr size_t OUT_CAPACITY = VALUE_TEXT + size_t{ROUTE_LIMIT} * 5;

size_t format_route(char* out) {
    int16_t route[ROUTE_LIMIT];
    int count = 0;
    for (int v = net.end; v != -1; v = node[v].P) {
        if (count == ROUTE_LIMIT - 1) stop(STATUS_RANGE);
        route[count++] = int16_t(v);
    }
    const Node& d = node[net.end];
    size_t len = size_t(std::snprintf(out, VALUE_TEXT, "%.6f %d\r\n", double(d.Q) * d.K, count));
    for (int j = count - 1; j >= 0; --j) {
        len = size_t(std::to_chars(out + len, out + OUT_CAPACITY, route[j]).ptr - out);
        out[len++] = ' ';
    }
    return len;
}

}  // namespace

int main() {
    const int in = open("network.inp", O_RDONLY);
    if (in < 0) stop(STATUS_NO_INPUT);
    const int out = open("network.out", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) stop(STATUS_NO_OUTPUT);
    read_network(in);
    const TailSet marked = mark();
    char text[OUT_CAPACITY];
    size_t len = 0;
    if (!is_marked(marked, net.start)) {
        len = size_t(std::snprintf(text, sizeof text, "0 0\r\n"));
    } else {
        prepare_nodes(marked);
        search();
        len = format_route(text);
    }
    put(out, text, len);
    report_figures();
    return 0;
}
