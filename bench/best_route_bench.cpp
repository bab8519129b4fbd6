// The best-route part's own time and memory on each file named: the whole
// program runs in memory on the file, and as it ends, with the network read,
// the best route is decided; only that step is timed.  One line per file:
//   FILE nodes edge-lines how labels routes seconds peak-growth-KB gap
// "how" is acyclic, unit, search or not; labels and routes are the steps of
// the windowed pass and of the search; the peak growth is how much the
// process's peak resident memory rose during the step; the gap, where the
// search ran out of its budget, is (bound - best) / bound, the bound being
// the value no simple route is worth more than and best the value of the
// best route found (0 for none), and "-" elsewhere.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bestroute/best_route.h"
#include "bestroute/route_bounds.h"
#include "predict/budget.h"
#include "real/order.h"
#include "report/answer_options.h"

namespace {

using net::check::Decided;

long peak_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

const char* how_word(Decided how) {
    switch (how) {
        case Decided::ACYCLIC: return "acyclic";
        case Decided::UNIT_COEFFICIENTS: return "unit";
        case Decided::SEARCH: return "search";
        case Decided::NOT: break;
    }
    return "not";
}

class Timed final : public net::RunObserver {
public:
    explicit Timed(uint64_t budget) : budget_(budget) {}
    void relabel(int16_t, net::RecordRef, int, uint16_t, uint64_t) override {}
    void finished(net::Owned<net::Run>& owned, const net::Stop&) override {
        const net::Run& run = *owned;
        nodes = run.network.node_count;
        lines = run.network.edge_line_count;
        const long before = peak_kb();
        const auto t0 = std::chrono::steady_clock::now();
        best = net::check::find_best_route(run, budget_);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        growth = peak_kb() - before;
    }
    net::check::BestRoute best;
    int nodes = 0;
    int lines = 0;
    double seconds = 0;
    long growth = 0;

private:
    uint64_t budget_;
};

std::string gap_text(const net::check::BestRoute& best) {
    if (!best.upper_bound || *best.upper_bound <= 0) return "-";
    const uint64_t value = best.found ? best.value : 0;
    const double found = net::order_key(value) < 0 ? -net::check::image_magnitude_of(value)
                                                   : net::check::image_magnitude_of(value);
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", (*best.upper_bound - found) / *best.upper_bound);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t budget = net::check::DEFAULT_ROUTE_BUDGET;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--route-budget") {
        budget = std::stoull(argv[2]);
        first = 3;
    }
    for (int i = first; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        net::predict::BudgetPlatform os(net::predict::Budget{UINT64_MAX, 0}, false);
        os.files["network.inp"] = std::move(bytes);
        Timed timed(budget);
        net::run_program(os, timed);
        std::printf("%s %d %d %s %llu %llu %.4f %ld %s\n", argv[i], timed.nodes, timed.lines,
                    how_word(timed.best.how), (unsigned long long)timed.best.labels_extended,
                    (unsigned long long)timed.best.routes_extended, timed.seconds, timed.growth,
                    gap_text(timed.best).c_str());
    }
    return 0;
}
