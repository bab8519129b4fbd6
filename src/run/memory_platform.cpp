/*
 * Serves file operations from byte vectors keyed by name, with failures injected on demand. Each
 * operation first counts itself and looks up a planned fault, then does its work, and leaves
 * through record, which logs the outcome and may raise the break flag. A handle is an index into a
 * table that only grows, so a closed handle's number is never given out again.
 */
#include "run/memory_platform.h"

#include <algorithm>

namespace net {

namespace {
constexpr int FILE_NOT_FOUND = 2;
constexpr int ACCESS_DENIED = 5;
constexpr int INVALID_HANDLE = 6;
}  // namespace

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

void MemoryPlatform::put_file(const std::string& name, const std::string& bytes) {
    files[name] = std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string MemoryPlatform::file(const std::string& name) const {
    const auto it = files.find(name);
    if (it == files.end()) return std::string();
    return std::string(it->second.begin(), it->second.end());
}

const Fault* MemoryPlatform::next_fault(Op op) {
    // A kind's count starts at 0 and rises before the lookup, so its first call matches nth 1;
    // calls that go on to fail count too.
    const int n = ++calls_[op];
    for (const Fault& f : faults) {
        if (f.op == op && f.nth == n) return &f;
    }
    return nullptr;
}

int MemoryPlatform::record(Op op, int error) {
    log.push_back(Event{op, error});
    // The flag is never lowered: with break_after 3 it rises as the third operation is logged,
    // whether that one failed or not.
    if (break_after > 0 && int(log.size()) >= break_after) break_flag_ = true;
    return error;
}

MemoryPlatform::OpenFile* MemoryPlatform::handle(Handle h) {
    if (h < 0 || size_t(h) >= handles_.size() || !handles_[size_t(h)].open) return nullptr;
    return &handles_[size_t(h)];
}

int MemoryPlatform::open_handles() const {
    return int(
        std::count_if(handles_.begin(), handles_.end(), [](const OpenFile& f) { return f.open; }));
}

int MemoryPlatform::open_read(const char* name, Handle& h) {
    if (const Fault* f = next_fault(Op::OPEN_READ)) return record(Op::OPEN_READ, f->error);
    if (directories.count(name)) return record(Op::OPEN_READ, ACCESS_DENIED);
    if (!files.count(name)) return record(Op::OPEN_READ, FILE_NOT_FOUND);
    h = Handle(handles_.size());
    handles_.push_back(OpenFile{name, 0, true});
    return record(Op::OPEN_READ, 0);
}

int MemoryPlatform::create(const char* name, Handle& h) {
    if (const Fault* f = next_fault(Op::CREATE)) return record(Op::CREATE, f->error);
    if (directories.count(name)) return record(Op::CREATE, ACCESS_DENIED);
    // Reached only once no error is left, so a failed create keeps the old contents.
    files[name].clear();
    h = Handle(handles_.size());
    handles_.push_back(OpenFile{name, 0, true});
    return record(Op::CREATE, 0);
}

int MemoryPlatform::read(Handle h, uint8_t* buf, size_t size, size_t& got) {
    got = 0;
    if (const Fault* f = next_fault(Op::READ)) return record(Op::READ, f->error);
    OpenFile* of = handle(h);
    if (!of) return record(Op::READ, INVALID_HANDLE);
    const std::vector<uint8_t>& data = files[of->name];
    const size_t avail = data.size() > of->pos ? data.size() - of->pos : 0;
    // With 10 bytes held, pos 8 and size 4, got is 2; the next read gets 0 with error 0, which is
    // the end of the file.
    got = std::min({size, avail, read_limit});
    std::copy_n(data.begin() + std::ptrdiff_t(of->pos), got, buf);
    of->pos += got;
    return record(Op::READ, 0);
}

int MemoryPlatform::write(Handle h, const uint8_t* buf, size_t size, size_t& stored) {
    stored = 0;
    const Fault* f = next_fault(Op::WRITE);
    // An invalid handle outranks a planned fault here, yet the call has already been counted.
    OpenFile* of = handle(h);
    if (!of) return record(Op::WRITE, INVALID_HANDLE);
    // A fault with error 0 and stored 3 on a 10-byte write keeps 3 bytes and answers 0, so only
    // `stored` shows the shortfall.
    const size_t keep = f ? std::min(f->stored, size) : size;
    std::vector<uint8_t>& data = files[of->name];
    data.insert(data.end(), buf, buf + keep);
    stored = keep;
    return record(Op::WRITE, f ? f->error : 0);
}

int MemoryPlatform::close(Handle h) {
    const Fault* f = next_fault(Op::CLOSE);
    OpenFile* of = handle(h);
    if (!of) return record(Op::CLOSE, INVALID_HANDLE);
    of->open = false;  // a failed close still lets the handle go
    return record(Op::CLOSE, f ? f->error : 0);
}

}  // namespace net
