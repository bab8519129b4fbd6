#include "run/run.h"

#include <memory>
#include <new>

#include "base/allocate.h"
#include "base/checks.h"
#include "run/read_network.h"

namespace net {

namespace {

// The input is opened first, so a missing input leaves network.out untouched.
// Inlined, like read_network (run/read_network.h), so that the program's own
// instance of the main block has no call for them.
[[gnu::always_inline]] inline void open_files(Files& files) {
    files.pending = files.os.open_read(INPUT_NAME, files.input.handle);
    files.input.open = files.pending == 0;
    io_check(files.pending, Site::OPEN_INPUT);
    files.pending = files.os.create(OUTPUT_NAME, files.output.handle);
    files.output.open = files.pending == 0;
    io_check(files.pending, Site::CREATE_OUTPUT);
}

// Closes the input, then the output, which writes out what its buffer holds.
void close_files(Files& files, Site close_in, Site close_out_site) {
    files.pending = files.os.close(files.input.handle);
    files.input.open = false;
    io_check(files.pending, close_in);
    close_out(files.output, files.pending);
    io_check(files.pending, close_out_site);
}

// A run whose end no one is handed.
struct NoObserver {
    static void finished(Owned<Run>&, const Stop&) {}
};

void search(Run& r, NoObserver&) {
    search_routes(r.network.edges, r.reach, r.network.start, r.labels, r.progress, r.files.os);
}
void search(Run& r, RunObserver& observer) {
    if (!observer.watches_search()) {
        search_routes(r.network.edges, r.reach, r.network.start, r.labels, r.progress, r.files.os);
        return;
    }
    search_routes(r.network.edges, r.reach, r.network.start, r.labels, r.progress, r.files.os,
                  observer);
}

// The thirteen steps of a run.  Every failure leaves through a Stop.
template <class Observer>
void main_block(Run& r, Observer& observer) {
    open_files(r.files);
    read_network(r);
    Network& net = r.network;

    index_check(net.start, Site::START_IN_LIST_INDEX);
    net.edges.in_head[net.start] = NO_RECORD;

    for (int32_t i = 1, n = net.node_count; i <= n; ++i) {
        index_check(i, Site::CLEAR_REACH_INDEX);
        r.reach.reaches_end[i] = false;
    }

    mark_nodes_reaching_end(net.edges, net.end, r.reach);

    index_check(net.start, Site::START_REACH_INDEX);
    if (!r.reach.reaches_end[net.start]) {
        write_not_reachable(r.files.output, r.files.pending);
        close_files(r.files, Site::NOT_REACHABLE_CLOSE_IN, Site::NOT_REACHABLE_CLOSE_OUT);
        return;
    }

    index_check(net.end, Site::END_OUT_LIST_INDEX);
    net.edges.out_head[net.end] = NO_RECORD;

    // the three tables of a label share the one index check
    for (int32_t i = 1, n = net.node_count; i <= n; ++i) {
        index_check(i, Site::START_LABEL_INDEX);
        r.labels.predecessor[i] = NO_PREDECESSOR;
        r.labels.bottleneck[i] = START_BOTTLENECK;
        r.labels.product[i] = START_PRODUCT;
    }

    search(r, observer);

    write_route(r.files.output, r.files.pending, r.labels, net.end, r.route);
    close_files(r.files, Site::ROUTE_CLOSE_IN, Site::ROUTE_CLOSE_OUT);
}

}  // namespace

Files::Files(Platform& platform) : os(platform) {
    input.os = &platform;
    output.os = &platform;
}

// The files still open are let go as the process end would let them go:
// closed, and whatever waits in the output's buffer is dropped, never
// written.
Files::~Files() {
    if (input.open) os.close(input.handle);
    if (output.open) os.close(output.handle);
}

namespace {

template <class Observer>
RunResult run_observed(Platform& os, Observer& observer) {
    Stop outcome{0, StopKind::NONE, Site::START_ALLOC};
    Owned<Run> run = try_make<Run>(os);
    if (!run) {
        outcome = Stop{ERR_HEAP, StopKind::CHECK, Site::START_ALLOC};
    } else {
        try {
            main_block(*run, observer);
        } catch (const Stop& stop) {
            outcome = stop;
        }
        observer.finished(run, outcome);
    }
    run.reset();
    // a run cut by its platform's budget never ended as the program ends
    if (outcome.kind == StopKind::BUDGET) return RunResult{0, false, Site{}, true};

    // The stop path.  Closing the console output is where a break request
    // is seen: it ends the run with 255 and no message, whatever came before.
    int status = outcome.status;
    bool message = outcome.kind == StopKind::CHECK;
    if (os.break_requested()) {
        status = STATUS_BREAK;
        message = false;
    }
    if (message) write_stop_message(os, status, outcome.site);
    return RunResult{status & 0xFF, message, outcome.site};
}

}  // namespace

RunResult run_program(Platform& os) {
    NoObserver none;
    return run_observed(os, none);
}

RunResult run_program(Platform& os, RunObserver& observer) { return run_observed(os, observer); }

}  // namespace net
