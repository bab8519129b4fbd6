// The tests' model of a run: marking, search and route rebuild written as
// the plain recursive procedures they are, on the program's own real
// operations and nothing else of it.  The program's marking and its fast
// search are held to it label by label (tests/property_test.cpp,
// tests/search_fast_test.cpp), and whole runs byte by byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/limits.h"
#include "base/sites.h"
#include "real/real.h"
#include "search/search.h"

namespace net::test::model {

struct Edge {
    int16_t tail, head;
    uint16_t capacity;
    std::string coefficient_text;  // as the file writes it
    Real coefficient;
};

struct Network {
    int16_t node_count = 0;
    std::vector<Edge> edges;
    int16_t start = 0, end = 0;

    // The network as network.inp.
    std::string text() const {
        std::string s = std::to_string(node_count) + " " + std::to_string(edges.size()) + "\r\n";
        for (const Edge& e : edges) {
            s += std::to_string(e.tail) + " " + std::to_string(e.head) + " " +
                 std::to_string(e.capacity) + " " + e.coefficient_text + "\r\n";
        }
        return s + std::to_string(start) + " " + std::to_string(end) + "\r\n";
    }
};

struct ModelStop {
    int status;
    Site site;
};

// Where a stop of the model comes after the search: forming the value or
// rebuilding the route.
inline bool after_the_search(const ModelStop& s) {
    return s.site == Site::VALUE_OVERFLOW || s.site == Site::ROUTE_LENGTH;
}

constexpr int DEPTH_LIMIT = 709;
constexpr size_t ROUTE_LIMIT = 1000;
constexpr uint16_t NO_BOTTLENECK_YET = 65535;

// Marking, search and result of one run, from the rules, nodes
// 1..node_count only.
class Model {
public:
    explicit Model(const Network& net) : net_(net), size_(size_t(net.node_count) + 1) {
        out_.resize(size_);
        in_.resize(size_);
        reaches_end.assign(size_, false);
        predecessor.assign(size_, -1);
        bottleneck.assign(size_, NO_BOTTLENECK_YET);
        product.assign(size_, START_PRODUCT);
    }

    void run() {
        // each edge goes in front of the out-list of its tail and the in-list
        // of its head
        for (size_t e = 0; e < net_.edges.size(); ++e) {
            auto& out = out_[size_t(net_.edges[e].tail)];
            auto& in = in_[size_t(net_.edges[e].head)];
            out.insert(out.begin(), e);
            in.insert(in.begin(), e);
        }
        in_[size_t(net_.start)].clear();
        mark(net_.end);
        if (!reaches_end[size_t(net_.start)]) {
            out = "0 0\r\n";
            return;
        }
        out_[size_t(net_.end)].clear();
        searched = true;
        if (expand(net_.start, 1)) write_route();
    }

    std::vector<bool> reaches_end;
    std::vector<int16_t> predecessor;
    std::vector<uint16_t> bottleneck;
    std::vector<Real> product;
    bool searched = false;
    std::optional<ModelStop> stop;
    std::string out;

private:
    void mark(int16_t node) {
        reaches_end[size_t(node)] = true;
        for (size_t e : in_[size_t(node)]) {
            const int16_t tail = net_.edges[e].tail;
            if (!reaches_end[size_t(tail)]) mark(tail);
        }
    }

    // Each step below returns false once the run has stopped, with `stop`
    // set: the stop ends the run at once, as the program's does.
    bool stopped(int status, Site site) {
        stop = ModelStop{status, site};
        return false;
    }

    bool times(Real x, Real y, Site site, Real& product_out) {
        const std::optional<Real> p = real_mul(x, y);
        if (!p) return stopped(205, site);
        product_out = *p;
        return true;
    }

    bool expand(int16_t node, int depth) {
        if (depth > DEPTH_LIMIT) return stopped(202, Site::SEARCH_DEPTH);
        for (size_t e : out_[size_t(node)]) {
            const Edge& rec = net_.edges[e];
            const size_t v = size_t(rec.head);
            if (!reaches_end[v]) continue;
            const uint16_t offered_bottleneck = std::min(bottleneck[size_t(node)], rec.capacity);
            Real offered_product{};
            if (!times(product[size_t(node)], rec.coefficient, Site::SEARCH_PRODUCT_OVERFLOW,
                       offered_product))
                return false;
            if (rec.head == net_.start) continue;
            bool better = predecessor[v] == -1;
            if (!better) {
                Real candidate{}, present{};
                if (!times(int_to_real(offered_bottleneck), offered_product,
                           Site::SEARCH_CANDIDATE_OVERFLOW, candidate) ||
                    !times(int_to_real(bottleneck[v]), product[v], Site::SEARCH_CURRENT_OVERFLOW,
                           present))
                    return false;
                better = real_cmp(candidate, present) > 0;
            }
            if (better) {
                predecessor[v] = node;
                bottleneck[v] = offered_bottleneck;
                product[v] = offered_product;
                if (!expand(rec.head, depth + 1)) return false;
            }
        }
        return true;
    }

    void write_route() {
        const size_t end = size_t(net_.end);
        Real value;
        if (!times(int_to_real(bottleneck[end]), product[end], Site::VALUE_OVERFLOW, value)) return;
        std::vector<int16_t> route{net_.end};
        while (route.back() != -1) {
            if (route.size() == ROUTE_LIMIT) {
                stopped(201, Site::ROUTE_LENGTH);
                return;
            }
            route.push_back(predecessor[size_t(route.back())]);
        }
        char text[LINE_CAPACITY];
        const size_t n = real_to_fixed(value, 12, 6, text);
        std::string value_text(text, n);
        value_text.erase(0, value_text.find_first_not_of(' '));
        out = value_text + " " + std::to_string(route.size() - 1) + "\r\n";
        for (size_t i = route.size() - 1; i-- > 0;) out += std::to_string(route[i]) + " ";
    }

    const Network& net_;
    size_t size_;
    std::vector<std::vector<size_t>> out_, in_;
};

}  // namespace net::test::model
