// The platform over POSIX: files in the current directory, standard output,
// and the break key as SIGINT.  When standard error is a terminal, a person
// is taken to be watching: a long search shows its progress there, and a
// second break key stops the run at once.  Otherwise nothing of this shows.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>

#include "base/allocate.h"
#include "base/platform.h"
#include "platform/run_watch.h"

namespace net {

// Host errors become the program's error numbers through one table.
int program_error(int host_errno, bool writing);

class PosixPlatform final : public Platform {
public:
    PosixPlatform();
    ~PosixPlatform() override;

    int open_read(const char* name, Handle& handle) override;
    int create(const char* name, Handle& handle) override;
    int read(Handle handle, uint8_t* buf, size_t size, size_t& got) override;
    int write(Handle handle, const uint8_t* buf, size_t size, size_t& stored) override;
    int close(Handle handle) override;
    void console_put(char c) override;
    bool break_requested() override;
    // The monotonic clock.
    int64_t now_ns() override;
    // On a terminal: the progress line, and the stop at once on a second
    // break key.  Without one: nothing at all.
    void progress(const Progress& p) override;

    // SIGINT sets the break flag (and, the second time, the request to stop
    // at once) and nothing else; SIGPIPE is ignored so the exit status is
    // always the program's own.  The handlers that were there before come
    // back with restore_signals().
    static void install_signals();
    static void restore_signals();

private:
    RunWatch watch_;  // on standard error, when it is a terminal

    // The input's pieces are served from a larger read-ahead of the same
    // file: the program sees the same bytes in the same order, and saves a
    // system call per 128 bytes.
    struct ReadAhead;
    Owned<ReadAhead> ahead_;
};

}  // namespace net
