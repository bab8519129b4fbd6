// The reading of network.inp's lines into the run's network: lines 1 to
// M + 2 and the edge store, as the main block takes them.
#pragma once

#include <cstdint>

#include "base/checks.h"
#include "input/parse.h"
#include "input/reader.h"
#include "run/run.h"

namespace net {

// The next line of the input, its read checked at `site`.
inline void read_next_line(Run& r, Site site) {
    read_line(r.files.input, r.files.pending, r.line);
    io_check(r.files.pending, site);
}

// Lines 1 to M + 2 and the edge store.  Inlined, so that the program's own
// instance of the main block has no call for it.  Each loop bound is read
// once, and the 32-bit counters never wrap.
[[gnu::always_inline]] inline void read_network(Run& r) {
    Network& net = r.network;
    read_next_line(r, Site::FIRST_LINE_READ);
    FirstLine first{};
    read_first_line(r.line, first);
    net.node_count = first.node_count;
    net.edge_line_count = first.edge_line_count;

    // both lists of a node are emptied under the one index check
    for (int32_t i = 1, n = net.node_count; i <= n; ++i) {
        index_check(i, Site::PREPARE_LIST_INDEX);
        net.edges.out_head[i] = NO_RECORD;
        net.edges.in_head[i] = NO_RECORD;
    }

    for (int64_t i = 1, m = net.edge_line_count; i <= m; ++i) {
        read_next_line(r, Site::EDGE_LINE_READ);
        read_and_store_edge_line(r.line, net.edges);
    }

    read_next_line(r, Site::LAST_LINE_READ);
    LastLine last{};
    read_last_line(r.line, last);
    net.start = last.start;
    net.end = last.end;
}

}  // namespace net
