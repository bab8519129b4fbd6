// A platform seen through counts of the reads made, the bytes they handed
// out and the reads asked for another size than a piece: what a reader of
// the file consumed, for callers that need its position.
#pragma once

#include <cstdint>

#include "base/platform.h"

namespace net {

class CountingPlatform final : public Platform {
public:
    explicit CountingPlatform(Platform& inner) : inner_(inner) {}

    int open_read(const char* name, Handle& handle) override {
        return inner_.open_read(name, handle);
    }
    int create(const char* name, Handle& handle) override { return inner_.create(name, handle); }
    int read(Handle handle, uint8_t* buf, size_t size, size_t& got) override {
        const int err = inner_.read(handle, buf, size, got);
        ++reads;
        bytes += got;
        if (size != PIECE) ++odd_reads;
        return err;
    }
    int write(Handle handle, const uint8_t* buf, size_t size, size_t& stored) override {
        return inner_.write(handle, buf, size, stored);
    }
    int close(Handle handle) override { return inner_.close(handle); }
    void console_put(char c) override { inner_.console_put(c); }
    bool break_requested() override { return inner_.break_requested(); }
    int64_t now_ns() override { return inner_.now_ns(); }

    uint64_t reads = 0;
    uint64_t bytes = 0;
    uint64_t odd_reads = 0;

private:
    Platform& inner_;
};

}  // namespace net
