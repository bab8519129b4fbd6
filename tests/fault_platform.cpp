/*
 * Counts each file call by kind, looks for a planted fault with that count, and logs the outcome.
 * A faulted open, create or read never reaches the memory platform, while a write or close always
 * does. Logging comes last, so the break flag rises only once the operation is done.
 */
#include "fault_platform.h"

#include <algorithm>

namespace net {

const char* op_name(Op op) {
    switch (op) {
        case Op::OPEN_READ: return "open_read";
        case Op::CREATE: return "create";
        case Op::READ: return "read";
        case Op::WRITE: return "write";
        case Op::CLOSE: return "close";
    }
    return "?";
}

const Fault* FaultPlatform::next_fault(Op op) {
    // Faulted calls count too; a kind not yet in the map starts at 0, so its first call is 1.
    const int n = ++calls_[op];
    for (const Fault& f : faults) {
        // With duplicate entries for one call, the first in the list wins.
        if (f.op == op && f.nth == n) return &f;
    }
    return nullptr;
}

int FaultPlatform::record(Op op, int error) {
    log.push_back(Event{op, error});
    // With break_after 3, the third logged operation raises the flag, whether it failed or not.
    if (break_after > 0 && int(log.size()) >= break_after) break_flag_ = true;
    return error;
}

int FaultPlatform::open_read(const char* name, Handle& handle) {
    if (const Fault* f = next_fault(Op::OPEN_READ)) return record(Op::OPEN_READ, f->error);
    return record(Op::OPEN_READ, MemoryPlatform::open_read(name, handle));
}

int FaultPlatform::create(const char* name, Handle& handle) {
    if (const Fault* f = next_fault(Op::CREATE)) return record(Op::CREATE, f->error);
    return record(Op::CREATE, MemoryPlatform::create(name, handle));
}

int FaultPlatform::read(Handle handle, uint8_t* buf, size_t size, size_t& got) {
    // A faulted read returns early, so the count must already be zero.
    got = 0;
    if (const Fault* f = next_fault(Op::READ)) return record(Op::READ, f->error);
    return record(Op::READ, MemoryPlatform::read(handle, buf, std::min(size, read_limit), got));
}

// A faulty write stores what the fault lets through, then answers with the
// fault's error (0 for a short write that reports success).
int FaultPlatform::write(Handle handle, const uint8_t* buf, size_t size, size_t& stored) {
    const Fault* f = next_fault(Op::WRITE);
    const int err =
        MemoryPlatform::write(handle, buf, f ? std::min(f->stored, size) : size, stored);
    // The memory platform's own error outranks the planted one.
    return record(Op::WRITE, err != 0 || !f ? err : f->error);
}

// A failed close still lets the handle go.
int FaultPlatform::close(Handle handle) {
    const Fault* f = next_fault(Op::CLOSE);
    const int err = MemoryPlatform::close(handle);
    return record(Op::CLOSE, err != 0 || !f ? err : f->error);
}

}  // namespace net
