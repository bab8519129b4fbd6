// The search against the tests' model of a run (search_model.h): on
// generated networks of every kind where the fast paths could go wrong,
// both must leave the same labels (predecessor, bottleneck, product bits)
// on every node, or stop with the same status at the same place.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory.h"
#include "real_reference.h"
#include "search/search.h"
#include "search_model.h"
#include "support.h"

namespace net::test {
namespace {

// One and a half million networks in all (over a million of them
// searched), fewer under the sanitizers.
constexpr long NETWORKS = SANITIZED ? 40'000 : 1'500'000;

uint64_t image_of(unsigned sign, int exp, uint64_t sig) {
    return bits48(make_real(sign, exp, sig));
}

unsigned random_sign(Rng& g) { return unsigned(g() & 1); }

// How the coefficients and capacities of one kind of network are drawn.
struct Kind {
    const char* label;
    uint64_t (*coefficient)(Rng&);
    uint16_t (*capacity)(Rng&);
};

uint64_t random_fraction(Rng& g) { return g() & (TOP_BIT - 1); }

// 1, or a few units of the last place above or below it: products creep
// up or down by a unit or two, so values tie or nearly tie.
uint64_t near_one(Rng& g) {
    switch (g() % 4) {
        case 0: return image_of(0, 129, TOP_BIT);
        case 1: return image_of(0, 129, TOP_BIT + uint64_t(uniform(g, 1, 4)));
        case 2: return image_of(0, 128, SIG_LIMIT - uint64_t(uniform(g, 1, 4)));
        default: return image_of(g() % 8 == 0, 129, TOP_BIT | (g() & 0xFFFF));
    }
}

// Either sign, values around 1.
uint64_t signed_mixed(Rng& g) {
    return image_of(random_sign(g), uniform(g, 127, 130), TOP_BIT | random_fraction(g));
}

// Significands with their low 24 bits clear (the short form of the
// multiply), some of them with more zeros, mixed with long ones.
uint64_t short_ones(Rng& g) {
    const uint64_t sig = TOP_BIT | random_fraction(g);
    switch (g() % 3) {
        case 0: return image_of(random_sign(g), uniform(g, 128, 130), sig & ~uint64_t(0xFFFFFF));
        case 1:
            return image_of(0, uniform(g, 128, 130),
                            sig & ~((uint64_t{1} << uniform(g, 24, 39)) - 1));
        default: return image_of(0, uniform(g, 128, 130), sig);
    }
}

// Factors of about 2^63 (1E19) and about 1: products reach 2^127 within a
// few steps, values of 65535 times them still sooner.
uint64_t near_overflow(Rng& g) {
    switch (g() % 3) {
        case 0: return image_of(0, 129 + uniform(g, 60, 64), TOP_BIT | random_fraction(g));
        case 1: return image_of(0, 129 + uniform(g, 100, 126), TOP_BIT | random_fraction(g));
        default: return image_of(0, 129, TOP_BIT | (random_fraction(g) & 0xFF));
    }
}

// Factors of about 2^-63 (1E-19): products sink towards 2^-128 and vanish.
uint64_t near_underflow(Rng& g) {
    switch (g() % 3) {
        case 0:
            return image_of(random_sign(g), 129 - uniform(g, 60, 64), TOP_BIT | random_fraction(g));
        case 1: return image_of(0, uniform(g, 1, 10), TOP_BIT | random_fraction(g));
        default: return image_of(0, 129, TOP_BIT | random_fraction(g));
    }
}

// Coefficients slightly above 1: long cycles of growth nest deep, to the
// depth limit or to the overflow.
uint64_t growth(Rng& g) {
    return image_of(0, 129, TOP_BIT | (random_fraction(g) >> uniform(g, 4, 30)));
}

// A few values only, zero among them: ties everywhere.
uint64_t few_values(Rng& g) {
    static const uint64_t values[] = {0,
                                      image_of(0, 129, TOP_BIT),
                                      image_of(0, 128, TOP_BIT),
                                      image_of(0, 130, TOP_BIT),
                                      image_of(1, 129, TOP_BIT),
                                      image_of(0, 129, TOP_BIT | (TOP_BIT >> 1))};
    return values[g() % 6];
}

uint16_t any_capacity(Rng& g) {
    switch (g() % 4) {
        case 0: return uint16_t(uniform(g, 0, 3));
        case 1: return uint16_t(65535 - uniform(g, 0, 2));
        default: return uint16_t(g());
    }
}

uint16_t few_capacities(Rng& g) {
    static const uint16_t values[] = {0, 1, 10, 20, 255, 256, 65535};
    return values[g() % 7];
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> k = {
        {"coefficients near 1", near_one, any_capacity},
        {"coefficients near 1, few capacities", near_one, few_capacities},
        {"either sign", signed_mixed, any_capacity},
        {"short coefficients", short_ones, few_capacities},
        {"products near overflow", near_overflow, any_capacity},
        {"products near underflow", near_underflow, any_capacity},
        {"slow growth around cycles", growth, few_capacities},
        {"few values", few_values, few_capacities},
    };
    return k;
}

// One generated network with its start and end.
struct Generated {
    std::vector<EdgeLine> lines;
    int16_t start;
    int16_t end;
};

Generated generate(Rng& g, const Kind& kind) {
    Generated net;
    const int nodes = uniform(g, 2, 12);
    const int edges = uniform(g, 1, 36);
    for (int i = 0; i < edges; ++i) {
        net.lines.push_back(EdgeLine{int16_t(uniform(g, 1, nodes)), int16_t(uniform(g, 1, nodes)),
                                     kind.capacity(g), kind.coefficient(g)});
    }
    net.start = int16_t(uniform(g, 1, nodes));
    net.end = int16_t(uniform(g, 1, nodes));
    return net;
}

// What one search left: its stop, if any, and every node's label.
struct Stopped {
    int status;
    Site site;
};
struct Result {
    std::optional<Stopped> stop;
    std::unique_ptr<Labels> labels = std::make_unique<Labels>();
};

template <class Search>
Result run_search(const EdgeStore& store, const Reach& reach, int16_t start, Search search) {
    Result r;
    try {
        search(store, reach, start, *r.labels);
    } catch (const Stop& s) {
        r.stop = Stopped{s.status, s.site};
    }
    return r;
}

// What the model's search left on the network: its stop in the search, if
// any (not one in forming the value or the route after it), and otherwise
// its labels on the network's nodes.  A search that stops leaves every
// label as it was, as the program's does.
Result model_search(const Generated& net) {
    model::Network network;
    network.start = net.start;
    network.end = net.end;
    network.node_count = std::max(net.start, net.end);
    for (const EdgeLine& e : net.lines) {
        network.edges.push_back({e.tail, e.head, e.capacity, "", from_bits48(e.coefficient)});
        network.node_count = std::max({network.node_count, e.tail, e.head});
    }
    model::Model searched(network);
    searched.run();
    Result r;
    if (searched.stop && !model::after_the_search(*searched.stop)) {
        r.stop = Stopped{searched.stop->status, searched.stop->site};
        return r;
    }
    for (int16_t v = 1; v <= network.node_count; ++v) {
        r.labels->predecessor[v] = searched.predecessor[size_t(v)];
        r.labels->bottleneck[v] = searched.bottleneck[size_t(v)];
        r.labels->product[v] = searched.product[size_t(v)];
    }
    return r;
}

// Empty when both searches agree; otherwise what differs.
std::string compare(const Result& fast, const Result& other) {
    if (fast.stop.has_value() != other.stop.has_value()) return "one search stopped, the other not";
    if (fast.stop &&
        (fast.stop->status != other.stop->status || fast.stop->site != other.stop->site))
        return "stops " + std::to_string(fast.stop->status) + " at " +
               std::to_string(unsigned(fast.stop->site)) + " and " +
               std::to_string(other.stop->status) + " at " +
               std::to_string(unsigned(other.stop->site));
    for (int v = 1; v <= MAX_NODES; ++v) {
        if (fast.labels->predecessor[v] != other.labels->predecessor[v] ||
            fast.labels->bottleneck[v] != other.labels->bottleneck[v] ||
            !same_bytes(fast.labels->product[v], other.labels->product[v]))
            return "label of node " + std::to_string(v);
    }
    return "";
}

std::string listing(const Generated& net) {
    std::string s;
    for (const EdgeLine& e : net.lines) {
        s += std::to_string(e.tail) + " " + std::to_string(e.head) + " " +
             std::to_string(e.capacity) + " " + hex(from_bits48(e.coefficient)) + "\n";
    }
    return s + "start " + std::to_string(net.start) + " end " + std::to_string(net.end) + "\n";
}

// Counts of what the runs of one kind came to.
struct Tally {
    long searched = 0, unreachable = 0, depth_stops = 0;
    long product_stops = 0, candidate_stops = 0, current_stops = 0;
    std::string failure;
};

// Runs networks first .. first + count - 1 of a kind, seeded by number, so
// any one can be made again alone.
Tally run_kind(const Kind& kind, long first, long count) {
    Tally t;
    for (long i = first; i < first + count && t.failure.empty(); ++i) {
        Rng g(0x5EA4C4ull * uint64_t(i + 1));
        const Generated net = generate(g, kind);
        auto store = std::make_unique<EdgeStore>();
        for (const EdgeLine& e : net.lines) store_edge(*store, e);
        // the main block's steps around the search
        store->in_head[net.start] = NO_RECORD;
        auto reach = std::make_unique<Reach>();
        mark_nodes_reaching_end(*store, net.end, *reach);
        if (!reach->reaches_end[net.start]) {
            ++t.unreachable;
            continue;
        }
        store->out_head[net.end] = NO_RECORD;
        const Result fast =
            run_search(*store, *reach, net.start,
                       [](const EdgeStore& es, const Reach& rs, int16_t from, Labels& labels) {
                           Progress progress;
                           MemoryPlatform quiet;
                           search_routes(es, rs, from, labels, progress, quiet);
                       });
        const Result modelled = model_search(net);
        const std::string diff = compare(fast, modelled);
        if (!diff.empty()) {
            t.failure = std::string(kind.label) + ", network " + std::to_string(i) + ": " + diff +
                        "\n" + listing(net);
        }
        ++t.searched;
        if (fast.stop && fast.stop->status == ERR_STACK) ++t.depth_stops;
        if (!fast.stop) continue;
        t.product_stops += fast.stop->site == Site::SEARCH_PRODUCT_OVERFLOW ? 1 : 0;
        t.candidate_stops += fast.stop->site == Site::SEARCH_CANDIDATE_OVERFLOW ? 1 : 0;
        t.current_stops += fast.stop->site == Site::SEARCH_CURRENT_OVERFLOW ? 1 : 0;
    }
    return t;
}

TEST(FastSearch, AgreesWithTheModelOnGeneratedNetworks) {
    const long per_kind = NETWORKS / long(kinds().size());
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    long searched = 0, total = 0;
    long stops_seen[4] = {};  // 202, and 205 at each of its three places
    for (const Kind& kind : kinds()) {
        std::vector<Tally> tallies(threads);
        std::vector<std::thread> workers;
        const long share = per_kind / threads + 1;
        for (unsigned w = 0; w < threads; ++w) {
            const long first = long(w) * share;
            const long count = std::min(share, per_kind - first);
            workers.emplace_back(
                [&, w, first, count] { tallies[w] = run_kind(kind, first, count); });
        }
        for (std::thread& w : workers) w.join();
        Tally sum;
        for (const Tally& t : tallies) {
            if (!t.failure.empty()) ADD_FAILURE() << t.failure;
            sum.searched += t.searched;
            sum.unreachable += t.unreachable;
            sum.depth_stops += t.depth_stops;
            sum.product_stops += t.product_stops;
            sum.candidate_stops += t.candidate_stops;
            sum.current_stops += t.current_stops;
        }
        std::printf(
            "%-38s %ld networks, %ld unreachable, %ld searched; stops: 202 %ld, 205 at the product "
            "%ld, the candidate %ld, the present value %ld\n",
            kind.label, per_kind, sum.unreachable, sum.searched, sum.depth_stops, sum.product_stops,
            sum.candidate_stops, sum.current_stops);
        stops_seen[0] += sum.depth_stops;
        stops_seen[1] += sum.product_stops;
        stops_seen[2] += sum.candidate_stops;
        stops_seen[3] += sum.current_stops;
        EXPECT_GT(sum.searched, per_kind / 2) << kind.label;
        searched += sum.searched;
        total += per_kind;
    }
    std::printf("%ld networks, %ld searched by both the program and the model\n", total, searched);
    for (const long seen : stops_seen) EXPECT_GT(seen, 0) << "every stop of the search occurs";
}

// An observer told of every new label, keeping the last of each node's as
// the search keeps them for an observer that wants only those; or one that
// wants only those, handed them at the end.
class LastOnes : public SearchObserver {
public:
    explicit LastOnes(bool each) : each_(each) {}
    void relabel(int16_t node, RecordRef record, int, uint16_t, uint64_t) override {
        EXPECT_TRUE(each_) << "told of a label while it asked for the last ones only";
        kept.record[node] = record;
        kept.number[node] = ++kept.given;
    }
    bool each_label() const override { return each_; }
    void last_labels(const LastLabels& last) override {
        handed = true;
        kept = last;
    }

    LastLabels kept;
    bool handed = false;

private:
    bool each_;
};

// Empty when the last new labels the search kept are those an observer
// told of every label kept; otherwise where they differ.
std::string differing_last_labels(const LastOnes& kept, const LastOnes& told) {
    if (kept.kept.given != told.kept.given) return "the count of new labels";
    for (int v = 0; v <= MAX_NODES; ++v) {
        if (kept.kept.number[v] != told.kept.number[v] ||
            (told.kept.number[v] != 0 && kept.kept.record[v] != told.kept.record[v]))
            return "the last new label of node " + std::to_string(v);
    }
    return "";
}

// Edge lines between two nodes no search of a generated network meets,
// enough that the records of the lines after them lie past the pool's
// first chunk.
std::vector<EdgeLine> past_first_chunk() {
    constexpr int16_t AWAY = MAX_NODES - 1;
    const EdgeLine filler{AWAY, AWAY + 1, 1, bits48(START_PRODUCT)};
    return std::vector<EdgeLine>(RecordPool::CHUNK_RECORDS / 2 + 1, filler);
}

// The last new labels kept by the search are the last ones an observer told
// of every label sees, on the generated networks of every kind, in a pool
// of one chunk and in one of more (where the search reads its records
// through the chunks); a search that stops hands over none, and both
// searches stop alike.
TEST(FastSearch, LastLabelsKeptAreTheLastOnesTold) {
    struct Pool {
        const char* label;
        std::vector<EdgeLine> first;  // stored before the network's lines
        long per_kind;
    };
    const Pool pools[] = {{"one chunk", {}, SANITIZED ? 500 : 5'000},
                          {"past the first chunk", past_first_chunk(), SANITIZED ? 5 : 50}};
    for (const Pool& pool : pools) {
        for (const Kind& kind : kinds()) {
            for (long i = 0; i < pool.per_kind; ++i) {
                SCOPED_TRACE(std::string(pool.label) + ", " + kind.label + ", network " +
                             std::to_string(i));
                Rng g(0x1A57ull * uint64_t(i + 1));
                const Generated net = generate(g, kind);
                auto store = std::make_unique<EdgeStore>();
                for (const EdgeLine& e : pool.first) store_edge(*store, e);
                for (const EdgeLine& e : net.lines) store_edge(*store, e);
                ASSERT_EQ(store->pool.flat(), pool.first.empty());
                auto reach = std::make_unique<Reach>();
                mark_nodes_reaching_end(*store, net.end, *reach);
                if (!reach->reaches_end[net.start]) continue;
                auto told = std::make_unique<LastOnes>(true);
                auto kept = std::make_unique<LastOnes>(false);
                Result results[2];
                LastOnes* observers[2] = {told.get(), kept.get()};
                for (int k = 0; k < 2; ++k) {
                    results[k] = run_search(
                        *store, *reach, net.start,
                        [&](const EdgeStore& es, const Reach& rs, int16_t from, Labels& labels) {
                            Progress progress;
                            MemoryPlatform quiet;
                            search_routes(es, rs, from, labels, progress, quiet, *observers[k]);
                        });
                }
                ASSERT_EQ(compare(results[1], results[0]), "");
                ASSERT_EQ(kept->handed, !results[1].stop.has_value());
                if (results[1].stop) continue;
                ASSERT_EQ(differing_last_labels(*kept, *told), "");
            }
        }
    }
}

// The same on a search that pauses for reports (a doubling input of 21
// steps makes three): the count and the labels go on across the pauses.
TEST(FastSearch, LastLabelsKeptAcrossThePausesForAReport) {
    const int steps = 21;
    const DoublingSearch d = doubling_search(steps);
    LastOnes told(true);
    LastOnes kept(false);
    for (LastOnes* observer : {&told, &kept}) {
        auto labels = std::make_unique<Labels>();
        Progress progress;
        MemoryPlatform quiet;
        search_routes(*d.store, *d.reach, d.start, *labels, progress, quiet, *observer);
        ASSERT_EQ(progress.expansions, doubling_expansions(steps));
    }
    ASSERT_TRUE(kept.handed);
    EXPECT_EQ(kept.kept.given, doubling_expansions(steps) - 1);
    EXPECT_EQ(differing_last_labels(kept, told), "");
}

}  // namespace
}  // namespace net::test
