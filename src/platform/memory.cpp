#include "platform/memory.h"

#include <algorithm>

namespace net {

namespace {
constexpr int FILE_NOT_FOUND = 2;
constexpr int ACCESS_DENIED = 5;
constexpr int INVALID_HANDLE = 6;
}  // namespace

void MemoryPlatform::put_file(const std::string& name, const std::string& bytes) {
    files[name] = std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string MemoryPlatform::file(const std::string& name) const {
    const auto it = files.find(name);
    if (it == files.end()) return std::string();
    return std::string(it->second.begin(), it->second.end());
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
    if (directories.count(name)) return ACCESS_DENIED;
    if (!files.count(name)) return FILE_NOT_FOUND;
    h = Handle(handles_.size());
    handles_.push_back(OpenFile{name, 0, true});
    return 0;
}

int MemoryPlatform::create(const char* name, Handle& h) {
    if (directories.count(name)) return ACCESS_DENIED;
    files[name].clear();
    h = Handle(handles_.size());
    handles_.push_back(OpenFile{name, 0, true});
    return 0;
}

int MemoryPlatform::read(Handle h, uint8_t* buf, size_t size, size_t& got) {
    got = 0;
    OpenFile* of = handle(h);
    if (!of) return INVALID_HANDLE;
    const std::vector<uint8_t>& data = files[of->name];
    const size_t avail = data.size() > of->pos ? data.size() - of->pos : 0;
    got = std::min(size, avail);
    std::copy_n(data.begin() + std::ptrdiff_t(of->pos), got, buf);
    of->pos += got;
    return 0;
}

int MemoryPlatform::write(Handle h, const uint8_t* buf, size_t size, size_t& stored) {
    stored = 0;
    OpenFile* of = handle(h);
    if (!of) return INVALID_HANDLE;
    std::vector<uint8_t>& data = files[of->name];
    data.insert(data.end(), buf, buf + size);
    stored = size;
    return 0;
}

int MemoryPlatform::close(Handle h) {
    OpenFile* of = handle(h);
    if (!of) return INVALID_HANDLE;
    of->open = false;
    return 0;
}

}  // namespace net
