/*
 * Keeps files as byte vectors in a map and serves the platform's file calls from them. Opening or
 * creating a name appends an entry to the handle table, and its index is the handle that later
 * calls look up. An entry holds the file's name, not its bytes, so each read or write works on the
 * map's current contents. Closed entries stay in the table, so a handle number is never given out
 * twice.
 */
#include "platform/memory.h"

#include <algorithm>

namespace net {

void MemoryPlatform::put_file(const std::string& name, const std::string& bytes) {
    files[name] = std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string MemoryPlatform::file(const std::string& name) const {
    const auto it = files.find(name);
    if (it == files.end()) return std::string();
    return std::string(it->second.begin(), it->second.end());
}

// The pointer goes into handles_, so it must not be kept across an open or create, whose push_back
// may move the entries.
MemoryPlatform::OpenFile* MemoryPlatform::open_file(Handle handle) {
    if (handle < 0 || size_t(handle) >= handles_.size() || !handles_[size_t(handle)].open)
        return nullptr;
    return &handles_[size_t(handle)];
}

int MemoryPlatform::open_handles() const {
    return int(std::count_if(handles_.begin(), handles_.end(),
                             [](const OpenFile& entry) { return entry.open; }));
}

int MemoryPlatform::open_read(const char* name, Handle& handle) {
    if (directories.count(name)) return ERR_ACCESS_DENIED;
    if (!files.count(name)) return ERR_FILE_NOT_FOUND;
    handle = Handle(handles_.size());
    handles_.push_back(OpenFile{name, 0, true});
    return 0;
}

int MemoryPlatform::create(const char* name, Handle& handle) {
    if (directories.count(name)) return ERR_ACCESS_DENIED;
    files[name].clear();
    handle = Handle(handles_.size());
    handles_.push_back(OpenFile{name, 0, true});
    return 0;
}

int MemoryPlatform::read(Handle handle, uint8_t* buf, size_t size, size_t& got) {
    got = 0;
    OpenFile* entry = open_file(handle);
    if (!entry) return ERR_INVALID_HANDLE;
    const std::vector<uint8_t>& data = files[entry->name];
    // With 10 bytes, position 8 and size 4, got is 2; the next read returns 0 with got at 0, the
    // end of the file.
    const size_t avail = data.size() > entry->pos ? data.size() - entry->pos : 0;
    got = std::min(size, avail);
    std::copy_n(data.begin() + std::ptrdiff_t(entry->pos), got, buf);
    entry->pos += got;
    return 0;
}

int MemoryPlatform::write(Handle handle, const uint8_t* buf, size_t size, size_t& stored) {
    stored = 0;
    OpenFile* entry = open_file(handle);
    if (!entry) return ERR_INVALID_HANDLE;
    std::vector<uint8_t>& data = files[entry->name];
    data.insert(data.end(), buf, buf + size);
    stored = size;
    return 0;
}

int MemoryPlatform::close(Handle handle) {
    OpenFile* entry = open_file(handle);
    if (!entry) return ERR_INVALID_HANDLE;
    entry->open = false;
    return 0;
}

}  // namespace net
