// A platform held in memory, for whole runs made in-process: files are byte
// vectors and the console is a string.  There is no break key; nothing fails
// but what a real file system would refuse (a missing file, a directory).
// Its clock stands still unless its owner moves it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/platform.h"

namespace net {

class MemoryPlatform : public Platform {
public:
    std::map<std::string, std::vector<uint8_t>> files;
    std::set<std::string> directories;
    std::string console;
    int64_t clock_ns = 0;

    void put_file(const std::string& name, const std::string& bytes);
    bool has_file(const std::string& name) const { return files.count(name) != 0; }
    std::string file(const std::string& name) const;

    int open_read(const char* name, Handle& handle) override;
    int create(const char* name, Handle& handle) override;
    int read(Handle handle, uint8_t* buf, size_t size, size_t& got) override;
    int write(Handle handle, const uint8_t* buf, size_t size, size_t& stored) override;
    int close(Handle handle) override;
    void console_put(char c) override { console.push_back(c); }
    bool break_requested() override { return false; }
    int64_t now_ns() override { return clock_ns; }

    // Handles still open after a run: a run must leave none behind.
    int open_handles() const;

private:
    struct OpenFile {
        std::string name;
        size_t pos = 0;
        bool open = false;
    };

    OpenFile* open_file(Handle handle);

    std::vector<OpenFile> handles_;
};

}  // namespace net
