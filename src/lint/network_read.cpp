/*
 * Takes a fresh run through opening, reading, list cutting and marking in one fixed order; a Stop
 * thrown on the way turns the result into null.
 */
#include "lint/network_read.h"

#include "base/checks.h"
#include "base/stop.h"
#include "run/read_network.h"
#include "search/search.h"

namespace net::check {

namespace {

void read_and_mark_steps(Run& r, const char* input_name) {
    r.files.pending = r.files.os.open_read(input_name, r.files.input.h);
    r.files.input.open = r.files.pending == 0;
    io_check(r.files.pending, Site::OPEN_INPUT);
    read_network(r);
    Network& net = r.network;
    index_check(net.start, Site::START_IN_LIST_INDEX);
    // Emptied before the marking below, which therefore finds no edges into the start node.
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
        // Drops the partly built run, so callers never see half-read lists.
        run.reset();
    }
    return run;
}

}  // namespace net::check
