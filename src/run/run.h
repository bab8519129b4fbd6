// One run of the program: the main block, and the state of a run as one
// object made of named parts, so a run can be made in-process, again and
// again, on any platform.  Each stage is handed only the parts it works on.
//
// The program's routines and tables are also known by short old names,
// which appear in older notes about it.  This table is the one place that
// maps them to the code's names:
//
//   old name       here                              what it is
//   OTVORI         open_files                        opens network.inp, creates network.out
//   READFYRST      read_first_line                   parses N and M from line 1
//   READLINIA      read_edge_line + store_edge       parses an edge line and stores it
//   READLAST       read_last_line                    parses C and D from the last line
//   VHODIASHTIV    mark_nodes_reaching_end           marks the nodes that reach D
//   NAPRED         search_routes                     the depth-first label-correcting search
//   F, G           Files::input, Files::output       the input and output files
//   S              Run::line                         the line just read
//   N, M           Network::node_count, edge_line_count
//   C, D           Network::start, Network::end      the start and end nodes
//   I              node / i                          a node number, a loop counter
//   A1, B1         EdgeStore::out_head, in_head      the heads of each node's lists
//   T1             Reach::reaches_end                whether a node reaches D
//   P1, Q1, K1     Labels::predecessor, bottleneck, product   a node's label
//   SS, BR         Route::node, Route::length        the rebuilt route
//   LINE, PL       EdgeRecord, RecordRef             an edge record, a reference to one
//   LINE.A .B .Q .K .NEXT   tail, head, capacity, coefficient, next
//   Real           Real                              the 6-byte real type
//   TEK            cursor                            the record being looked at
//   PP, QQ, KK     expanding, offered_bottleneck, offered_product   the candidate label
#pragma once

#include <cstdint>

#include "base/allocate.h"
#include "base/platform.h"
#include "base/sites.h"
#include "base/stop.h"
#include "input/edge_store.h"
#include "input/line.h"
#include "input/reader.h"
#include "output/out_file.h"
#include "output/writer.h"
#include "search/search.h"

namespace net {

// The program's two files, in the directory it runs in.
constexpr char INPUT_NAME[] = "network.inp";
constexpr char OUTPUT_NAME[] = "network.out";

// The two files and the pending file result: the code of the last failed
// file operation, 0 when none failed.  Only the I/O checks read it.
struct Files {
    explicit Files(Platform& platform);
    ~Files();
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    Platform& os;
    InFile input;    // INPUT_NAME
    OutFile output;  // OUTPUT_NAME
    int pending = 0;
};

// The network as read: the counts of line 1, the start and end nodes of the
// last line, and the edges.
struct Network {
    int16_t node_count = 0;
    int32_t edge_line_count = 0;
    int16_t start = 0;
    int16_t end = 0;
    EdgeStore edges;
};

struct Run {
    explicit Run(Platform& platform) : files(platform) {}

    Files files;
    LineText line{};
    Network network;
    Reach reach;
    Labels labels;
    Progress progress;
    Route route;
};

// How a run ended: the exit status (0..255), and for a stop with a message
// the place of the check that failed.  A run its platform cut at the end of
// a budget has no status of its own: `out_of_budget`, status 0, no message.
struct RunResult {
    int status;
    bool message;
    Site site;
    bool out_of_budget = false;
};

// The whole program: runs the main block and the stop path on the given
// platform.  Never exits the process.
RunResult run_program(Platform& os);

// Told of each new label of the search, and handed the run as it ends,
// while it is still whole, with how it ended: a normal end (status 0), the
// status and place of the check that stopped it (before a break request is
// seen), the break key, or the end of the platform's budget.  The observer
// may take the run and keep it past the end of run_program, its state as
// the run left it; the platform must then outlive it.
class RunObserver : public SearchObserver {
public:
    virtual void finished(Owned<Run>& run, const Stop& ending) = 0;
    // Whether it is told of the labels at all: one that is not (it only
    // reads the run as it ends) lets the search run as an unobserved one.
    virtual bool watches_search() const { return true; }
};

// The whole program, telling `observer`.
RunResult run_program(Platform& os, RunObserver& observer);

}  // namespace net
