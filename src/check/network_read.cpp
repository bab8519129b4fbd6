/*
 * Replays the reading of a network as a run does it, through the input parsers and index checks,
 * and ends with the nodes that reach the end node marked; a failed check unwinds as a Stop and
 * leaves the caller an empty pointer.
 */
#include "check/network_read.h"

#include "base/checks.h"
#include "base/stop.h"
#include "input/parse.h"
#include "input/reader.h"
#include "search/search.h"

namespace net::check {

namespace {

void next_line(Run& r, Site site) {
    read_line(r.files.input, r.files.pending, r.line);
    io_check(r.files.pending, site);
}

void read_and_mark_steps(Run& r, const char* input_name) {
    r.files.pending = r.files.os.open_read(input_name, r.files.input.h);
    r.files.input.open = r.files.pending == 0;
    io_check(r.files.pending, Site::OPEN_INPUT);
    Network& net = r.network;
    next_line(r, Site::FIRST_LINE_READ);
    FirstLine first{};
    read_first_line(r.line, first);
    net.node_count = first.node_count;
    net.edge_line_count = first.edge_line_count;
    // The heads are emptied before an edge line is stored. A count of 0 or below prepares none.
    for (int32_t i = 1; i <= net.node_count; ++i) {
        index_check(i, Site::PREPARE_LIST_INDEX);
        net.edges.out_head[i] = NO_RECORD;
        net.edges.in_head[i] = NO_RECORD;
    }
    // The 64-bit counter can step past the largest 32-bit edge-line count without overflowing.
    for (int64_t i = 1; i <= net.edge_line_count; ++i) {
        next_line(r, Site::EDGE_LINE_READ);
        read_and_store_edge_line(r.line, net.edges);
    }
    next_line(r, Site::LAST_LINE_READ);
    LastLine last{};
    read_last_line(r.line, last);
    net.start = last.start;
    net.end = last.end;
    index_check(net.start, Site::START_IN_LIST_INDEX);
    // The order matters: the marking runs with the start node's in list already emptied and the
    // end node's out list still whole.
    net.edges.in_head[net.start] = NO_RECORD;
    mark_nodes_reaching_end(net.edges, net.end, r.reach);
    index_check(net.end, Site::END_OUT_LIST_INDEX);
    net.edges.out_head[net.end] = NO_RECORD;
}

}  // namespace

Owned<Run> read_and_mark(Platform& os, const char* input_name) {
    Owned<Run> run = try_make<Run>(os);
    if (!run) return run;
    try {
        read_and_mark_steps(*run, input_name);
    } catch (const Stop&) {
        // A partly read network is dropped whole, so a stop looks like a failed allocation to the
        // caller.
        run.reset();
    }
    return run;
}

}  // namespace net::check
