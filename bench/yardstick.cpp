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
// How it is built: the plain, well-tuned way to write this search, so that
// it measures what a careful port on double costs, no more and no less.
// - The whole file is mapped at once and its pages read in by the mapping
//   (MAP_POPULATE); when the text fills its last page exactly, so that no
//   zero byte follows it, it is read into a buffer of one byte more instead.
//   The parsers stop at any byte that is not part of their number, and the
//   zero byte after the text is such a byte.
// - Integers are parsed by hand, the coefficient by std::from_chars.
// - The edge lines are kept in input order in three parallel arrays while
//   the file is parsed (tail; head and capacity in one word; coefficient);
//   once the file is read, the out-lists and in-lists are laid out per node
//   in rows, filled from the last edge line to the first, so every row holds
//   its edges in the order the search walks them.  The in-rows keep only the
//   tails: marking needs nothing else.
// - Arrays of MAPPED_FROM bytes or more come from anonymous mappings with a
//   hint for huge pages where the system has them (fewer page faults); the
//   smaller ones from malloc.
// - Every node has a threshold next to its label: the value of the label
//   (bottleneck times product, formed once when the label is set), -infinity
//   while a marked node has no label yet (any candidate wins) and +infinity
//   for an unmarked node and for the start node (nothing wins), so the inner
//   step is one comparison.
// - Marking and search are recursive functions, one call per node marked or
//   expanded; the search counts its nesting in one global depth.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int MAX_NODES = 1000;
constexpr int ROWS = MAX_NODES + 2;  // row v is [from[v], from[v + 1])
constexpr int DEPTH_LIMIT = 709;     // nested expansions; the next one stops the run
constexpr int ROUTE_LIMIT = 1000;    // a route of this many nodes stops the run
constexpr long MAX_CAPACITY = 65535;
constexpr long MAX_EDGES = std::numeric_limits<uint32_t>::max() - 1;
constexpr uint16_t START_BOTTLENECK = 65535;
constexpr int STATUS_RANGE = 201;
constexpr int STATUS_STACK = 202;
constexpr int STATUS_NO_INPUT = 2;
constexpr int STATUS_NO_OUTPUT = 5;
constexpr int STATUS_READ = 161;
constexpr int STATUS_WRITE = 101;
constexpr int STATUS_MEMORY = 203;
constexpr size_t HUGE_PAGE = size_t{2} << 20;
constexpr size_t MAPPED_FROM = size_t{8} << 20;
constexpr int HEAD_BITS = 16;  // an edge word: head in the low bits, capacity above
constexpr uint32_t HEAD_MASK = (uint32_t{1} << HEAD_BITS) - 1;
constexpr double INF = std::numeric_limits<double>::infinity();

struct Figures {
    long long expansions = 0;
    int max_depth = 0;
};

// The network once read: per node a row of out-edges (edge word and
// coefficient in parallel arrays) and a row of in-edges (tails only).
struct Network {
    uint32_t out_from[ROWS];
    uint32_t* out_edge = nullptr;  // head | capacity << HEAD_BITS
    double* out_k = nullptr;
    uint32_t in_from[ROWS];
    uint16_t* in_tail = nullptr;
    int start = 0;
    int end = 0;
};

// The labels and thresholds of the search, one array each.
struct Labels {
    double threshold[MAX_NODES + 1];
    double K[MAX_NODES + 1];
    uint16_t Q[MAX_NODES + 1];
    int16_t P[MAX_NODES + 1];
    uint32_t out_to[MAX_NODES + 1];  // the end of the node's out-row as searched
    bool marked[MAX_NODES + 1];
};

Network net;
Labels lab;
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

// ---- memory -------------------------------------------------------------------

size_t mapped_size(size_t bytes) { return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }

template <class T>
T* allocate(size_t count) {
    const size_t bytes = std::max<size_t>(count * sizeof(T), 1);
    void* q = nullptr;
    if (bytes < MAPPED_FROM) {
        q = std::malloc(bytes);
        if (q == nullptr) stop(STATUS_MEMORY);
    } else {
        q = mmap(nullptr, mapped_size(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                 -1, 0);
        if (q == MAP_FAILED) stop(STATUS_MEMORY);
#ifdef MADV_HUGEPAGE
        madvise(q, mapped_size(bytes), MADV_HUGEPAGE);
#endif
    }
    return static_cast<T*>(q);
}

template <class T>
void release(T* q, size_t count) {
    const size_t bytes = std::max<size_t>(count * sizeof(T), 1);
    if (bytes < MAPPED_FROM) {
        std::free(q);
    } else {
        munmap(q, mapped_size(bytes));
    }
}

// ---- the text -----------------------------------------------------------------

// network.inp as one block of text [begin, end), a zero byte after it.
class Text {
public:
    explicit Text(int fd) {
        struct stat st {};
        if (fstat(fd, &st) != 0) stop(STATUS_READ);
        size_ = size_t(st.st_size);
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        if (size_ % page != 0) map(fd);  // the rest of the last page reads as zeros
        if (begin_ == nullptr) read_all(fd);
    }
    ~Text() { close(); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    const char* begin() const { return begin_; }
    const char* end() const { return end_; }

    // Gives the text back; nothing may read it afterwards.
    void close() {
        if (begin_ == nullptr) return;
        if (mapped_) {
            munmap(begin_, size_);
        } else {
            release(begin_, size_ + 1);
        }
        begin_ = end_ = nullptr;
    }

private:
    void map(int fd) {
        void* q = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (q == MAP_FAILED) return;
        begin_ = static_cast<char*>(q);
        end_ = begin_ + size_;
        mapped_ = true;
    }

    void read_all(int fd) {
        begin_ = allocate<char>(size_ + 1);
        size_t got = 0;
        while (got < size_) {
            const ssize_t r = read(fd, begin_ + got, size_ - got);
            if (r < 0) stop(STATUS_READ);
            if (r == 0) break;
            got += size_t(r);
        }
        begin_[got] = '\0';
        end_ = begin_ + got;
    }

    size_t size_ = 0;
    char* begin_ = nullptr;
    char* end_ = nullptr;
    bool mapped_ = false;
};

// ---- parsing ------------------------------------------------------------------

bool is_digit(char c) { return unsigned(c - '0') < 10u; }

const char* skip_blanks(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

// An integer; digits beyond what fits are no concern of well-formed input
// (unsigned arithmetic keeps them defined).  Inline: it is the inner loop of
// the reading, called four times per edge line.
inline long read_int(const char*& p) {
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

uint32_t read_capacity(const char*& p) {
    const long v = read_int(p);
    if (v < 0 || v > MAX_CAPACITY) stop(STATUS_RANGE);
    return uint32_t(v);
}

// A coefficient; text that reads as no number counts as 0.
double read_coefficient(const char*& p, const char* end) {
    p = skip_blanks(p);
    if (*p == '+') ++p;  // std::from_chars takes no plus sign
    double v = 0.0;
    const auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc()) return 0.0;
    p = r.ptr;
    return v;
}

const char* next_line(const char* p, const char* end) {
    while (p != end && *p != '\n') ++p;
    return p == end ? end : p + 1;
}

// A line of two numbers; a missing line reads as zeros.
const char* read_pair(const char* p, const char* end, long& a, long& b) {
    if (p == end) {
        a = b = 0;
        return p;
    }
    a = read_int(p);
    b = read_int(p);
    return next_line(p, end);
}

// ---- the network --------------------------------------------------------------

// The edge lines in input order, as parsed.
struct EdgeLines {
    explicit EdgeLines(size_t m)
        : count(m),
          tail(allocate<uint16_t>(m)),
          edge(allocate<uint32_t>(m)),
          k(allocate<double>(m)) {}
    ~EdgeLines() {
        release(tail, count);
        release(edge, count);
        release(k, count);
    }
    EdgeLines(const EdgeLines&) = delete;
    EdgeLines& operator=(const EdgeLines&) = delete;

    size_t count;
    uint16_t* tail;
    uint32_t* edge;
    double* k;
    uint32_t out_degree[ROWS] = {};
    uint32_t in_degree[ROWS] = {};
};

const char* read_edges(const char* p, const char* end, EdgeLines& lines) {
    for (size_t e = 0; e < lines.count; ++e) {
        if (p == end) stop(STATUS_RANGE);  // a missing edge line: its node 0
        const int tail = read_node(p);
        const int head = read_node(p);
        const uint32_t cap = read_capacity(p);
        lines.k[e] = read_coefficient(p, end);
        lines.tail[e] = uint16_t(tail);
        lines.edge[e] = uint32_t(head) | cap << HEAD_BITS;
        ++lines.out_degree[tail];
        ++lines.in_degree[head];
        p = next_line(p, end);
    }
    return p;
}

// Row starts from the row lengths; from[v] is then the first free place.
void start_rows(const uint32_t* degree, uint32_t* from) {
    from[0] = 0;
    for (int v = 0; v + 1 < ROWS; ++v) from[v + 1] = from[v] + degree[v];
}

// The rows, filled from the last edge line to the first.
void lay_out(const EdgeLines& lines) {
    const size_t m = lines.count;
    net.out_edge = allocate<uint32_t>(m);
    net.out_k = allocate<double>(m);
    net.in_tail = allocate<uint16_t>(m);
    start_rows(lines.out_degree, net.out_from);
    start_rows(lines.in_degree, net.in_from);
    uint32_t out_free[ROWS];
    uint32_t in_free[ROWS];
    std::memcpy(out_free, net.out_from, sizeof out_free);
    std::memcpy(in_free, net.in_from, sizeof in_free);
    for (size_t e = m; e-- > 0;) {
        const uint16_t tail = lines.tail[e];
        const uint32_t edge = lines.edge[e];
        const uint32_t o = out_free[tail]++;
        net.out_edge[o] = edge;
        net.out_k[o] = lines.k[e];
        net.in_tail[in_free[edge & HEAD_MASK]++] = tail;
    }
}

void read_network(int fd) {
    Text text(fd);
    const char* const end = text.end();
    long n = 0;
    long m = 0;
    const char* p = read_pair(text.begin(), end, n, m);
    EdgeLines lines(size_t(std::clamp<long>(m, 0, MAX_EDGES)));
    p = read_edges(p, end, lines);
    long c = 0;
    long d = 0;
    read_pair(p, end, c, d);
    if (c < 1 || c > MAX_NODES || d < 1 || d > MAX_NODES) stop(STATUS_RANGE);
    net.start = int(c);
    net.end = int(d);
    text.close();  // its pages go before the rows take their place
    lay_out(lines);
}

// ---- marking and search -------------------------------------------------------

// Marks v and the nodes that reach it; the start node's in-list is not walked.
void mark(int v) {
    lab.marked[v] = true;
    if (v == net.start) return;
    for (uint32_t e = net.in_from[v], to = net.in_from[v + 1]; e < to; ++e) {
        const int tail = net.in_tail[e];
        if (!lab.marked[tail]) mark(tail);
    }
}

void prepare_labels() {
    for (int v = 0; v <= MAX_NODES; ++v) {
        lab.threshold[v] = lab.marked[v] ? -INF : INF;
        lab.K[v] = 1.0;
        lab.Q[v] = START_BOTTLENECK;
        lab.P[v] = -1;
        lab.out_to[v] = net.out_from[v + 1];
    }
    lab.threshold[net.start] = INF;               // the start node keeps its label
    lab.out_to[net.end] = net.out_from[net.end];  // nothing is searched beyond the end node
}

int depth = 0;  // expansions under way

// Expands node i: every head its label improves is relabelled and expanded
// at once.
void expand(int i) {
    if (++depth > DEPTH_LIMIT) {
        report_figures();
        stop(STATUS_STACK);
    }
    ++figures.expansions;
    figures.max_depth = std::max(figures.max_depth, depth);
    for (uint32_t e = net.out_from[i], to = lab.out_to[i]; e < to; ++e) {
        const uint32_t edge = net.out_edge[e];
        const int v = int(edge & HEAD_MASK);
        const uint16_t qq = std::min(lab.Q[i], uint16_t(edge >> HEAD_BITS));
        const double kk = lab.K[i] * net.out_k[e];
        const double cand = double(qq) * kk;
        if (!(cand > lab.threshold[v])) continue;
        lab.threshold[v] = cand;
        lab.K[v] = kk;
        lab.Q[v] = qq;
        lab.P[v] = int16_t(i);
        expand(v);
    }
    --depth;
}

void search() { expand(net.start); }

// ---- output -------------------------------------------------------------------

constexpr size_t VALUE_TEXT = 512;  // the largest double with six decimals and the count
constexpr size_t OUT_CAPACITY = VALUE_TEXT + size_t{ROUTE_LIMIT} * 5;

size_t format_route(char* out) {
    int16_t route[ROUTE_LIMIT];
    int count = 0;
    for (int v = net.end; v != -1; v = lab.P[v]) {
        if (count == ROUTE_LIMIT - 1) stop(STATUS_RANGE);
        route[count++] = int16_t(v);
    }
    const double value = double(lab.Q[net.end]) * lab.K[net.end];
    size_t len = size_t(std::snprintf(out, VALUE_TEXT, "%.6f %d\r\n", value, count));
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
    mark(net.end);
    char text[OUT_CAPACITY];
    size_t len = 0;
    if (!lab.marked[net.start]) {
        len = size_t(std::snprintf(text, sizeof text, "0 0\r\n"));
    } else {
        prepare_labels();
        search();
        len = format_route(text);
    }
    put(out, text, len);
    report_figures();
    return 0;
}
