#include "run/run.h"

#include <memory>
#include <new>

namespace net {

void fail(int status, Site site) { throw Stop{status, true, site}; }

namespace {

constexpr char INPUT_NAME[] = "network.inp";
constexpr char OUTPUT_NAME[] = "network.out";

void empty_lists(Run& r, int32_t I) {
    index_check(I, Site::MAIN_EMPTY_A1);
    r.A1[I] = NO_RECORD;
    r.B1[I] = NO_RECORD;
}

void start_label(Run& r, int32_t I) {
    index_check(I, Site::MAIN_LABEL_P1);
    r.P1[I] = NO_PREDECESSOR;
    r.Q1[I] = START_BOTTLENECK;
    r.K1[I] = START_PRODUCT;
}

// The thirteen steps of a run.  Every failure leaves through a Stop.
void main_block(Run& r) {
    OTVORI(r);

    read_line(r.F, r.pending, r.S);
    io_check(r.pending, Site::MAIN_READ_FIRST);
    READFYRST(r);

    // each loop bound is read once, and the 32-bit counter never wraps
    for (int32_t I = 1, n = r.N; I <= n; ++I) empty_lists(r, I);

    for (int64_t I = 1, m = r.M; I <= m; ++I) {
        read_line(r.F, r.pending, r.S);
        io_check(r.pending, Site::MAIN_READ_EDGE);
        READLINIA(r);
    }

    read_line(r.F, r.pending, r.S);
    io_check(r.pending, Site::MAIN_READ_LAST);
    READLAST(r);

    index_check(r.C, Site::MAIN_CUT_B1);
    r.B1[r.C] = NO_RECORD;

    for (int32_t I = 1, n = r.N; I <= n; ++I) {
        index_check(I, Site::MAIN_CLEAR_T1);
        r.T1[I] = false;
    }

    VHODIASHTIV(r, r.D);

    index_check(r.C, Site::MAIN_TEST_T1);
    if (!r.T1[r.C]) {
        write_not_reachable(r);
        return;
    }

    index_check(r.D, Site::MAIN_CUT_A1);
    r.A1[r.D] = NO_RECORD;

    for (int32_t I = 1, n = r.N; I <= n; ++I) start_label(r, I);

    NAPRED(r, r.C);

    write_route(r);
}

void put_message(Platform& os, int status, Site site) {
    char msg[] = "Runtime error 000 at 0000:0000.\r\n";
    const unsigned code = unsigned(status) & 0xFFu;
    msg[14] = char('0' + code / 100);
    msg[15] = char('0' + code / 10 % 10);
    msg[16] = char('0' + code % 10);
    static const char hex[] = "0123456789ABCDEF";
    const unsigned offset = unsigned(site);
    for (int i = 0; i < 4; ++i) msg[26 + i] = hex[(offset >> (12 - 4 * i)) & 0xFu];
    for (const char* p = msg; *p; ++p) os.console_put(*p);
}

}  // namespace

Run::Run(Platform& platform) : os(platform) {
    F.os = &platform;
    G.os = &platform;
    for (int i = 0; i <= MAX_NODES; ++i) {
        A1[i] = NO_RECORD;
        B1[i] = NO_RECORD;
        T1[i] = false;
        P1[i] = NO_PREDECESSOR;
        Q1[i] = START_BOTTLENECK;
        K1[i] = START_PRODUCT;
        SS[i] = 0;
    }
}

// The files still open are let go as the process end would let them go:
// closed, and whatever waits in G's buffer is dropped, never written.
Run::~Run() {
    if (F.open) os.close(F.h);
    if (G.open) os.close(G.h);
}

void OTVORI(Run& r) {
    r.pending = r.os.open_read(INPUT_NAME, r.F.h);
    r.F.open = r.pending == 0;
    io_check(r.pending, Site::OTVORI_OPEN_F);
    r.pending = r.os.create(OUTPUT_NAME, r.G.h);
    r.G.open = r.pending == 0;
    io_check(r.pending, Site::OTVORI_CREATE_G);
}

RunResult run_program(Platform& os) {
    Stop outcome{0, false, Site::MAIN_STACK};
    std::unique_ptr<Run> run(new (std::nothrow) Run(os));
    if (!run) {
        outcome = Stop{ERR_HEAP, true, Site::MAIN_STACK};
    } else {
        try {
            main_block(*run);
        } catch (const Stop& stop) {
            outcome = stop;
        }
    }
    run.reset();

    // The stop path.  Closing the console output is where a break request
    // is seen: it ends the run with 255 and no message, whatever came before.
    int status = outcome.status;
    bool message = outcome.has_place;
    if (os.break_requested()) {
        status = STATUS_BREAK;
        message = false;
    }
    if (message) put_message(os, status, outcome.site);
    return RunResult{status & 0xFF, message, outcome.site};
}

int run_network(Platform& os) { return run_program(os).status; }

}  // namespace net
