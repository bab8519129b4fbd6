// The memory platform with faults planted: any chosen operation fails with
// any chosen error, a write can store only part of its piece, reads can hand
// out fewer bytes than asked, the break key can be pressed after a number of
// operations, and every operation is logged.  Test-side only: the program
// itself never links this.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/memory.h"

namespace net {

enum class Op { OPEN_READ, CREATE, READ, WRITE, CLOSE };

const char* op_name(Op op);

// The nth call (counted from 1) of one kind of operation fails: with error
// when error is not 0; for a write with error 0, it stores only `stored`
// bytes and reports success, as a full disk does.
struct Fault {
    Op op;
    int nth;
    int error;
    size_t stored = 0;
};

class FaultPlatform final : public MemoryPlatform {
public:
    std::vector<Fault> faults;
    // Sets the break flag after this many operations (0 = never).
    int break_after = 0;
    // The most bytes one read hands out, to stand in for short reads.
    size_t read_limit = PIECE;

    // Every operation made, in order, with the error it answered.
    struct Event {
        Op op;
        int error;
    };
    std::vector<Event> log;

    int open_read(const char* name, Handle& handle) override;
    int create(const char* name, Handle& handle) override;
    int read(Handle handle, uint8_t* buf, size_t size, size_t& got) override;
    int write(Handle handle, const uint8_t* buf, size_t size, size_t& stored) override;
    int close(Handle handle) override;
    bool break_requested() override { return break_flag_; }

private:
    // Counts the call; the fault set for it, or nullptr for none.
    const Fault* next_fault(Op op);
    int record(Op op, int error);

    std::map<Op, int> calls_;
    bool break_flag_ = false;
};

}  // namespace net
