// A platform held in memory, for whole runs made in-process: files are byte
// vectors, the console is a string, and any chosen operation can be made to
// fail with any chosen error.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run/platform.h"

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

class MemoryPlatform final : public Platform {
public:
    std::map<std::string, std::vector<uint8_t>> files;
    std::set<std::string> directories;
    std::string console;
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

    void put_file(const std::string& name, const std::string& bytes);
    bool has_file(const std::string& name) const { return files.count(name) != 0; }
    std::string file(const std::string& name) const;

    int open_read(const char* name, Handle& h) override;
    int create(const char* name, Handle& h) override;
    int read(Handle h, uint8_t* buf, size_t size, size_t& got) override;
    int write(Handle h, const uint8_t* buf, size_t size, size_t& stored) override;
    int close(Handle h) override;
    void console_put(char c) override { console.push_back(c); }
    bool break_requested() override { return break_flag_; }

    // Handles still open after a run: a run must leave none behind.
    int open_handles() const;

private:
    struct OpenFile {
        std::string name;
        size_t pos = 0;
        bool open = false;
    };

    // Counts the call; the error of a fault set for it, or -1 for none.
    const Fault* next_fault(Op op);
    int record(Op op, int error);
    OpenFile* handle(Handle h);

    std::vector<OpenFile> handles_;
    std::map<Op, int> calls_;
    bool break_flag_ = false;
};

// A memory platform seen through counts of the reads made, the bytes they
// handed out and the reads asked for another size than a piece: what a
// reader of the file consumed, for callers that need its position.
class CountingPlatform final : public Platform {
public:
    explicit CountingPlatform(MemoryPlatform& inner) : inner_(inner) {}

    int open_read(const char* name, Handle& h) override { return inner_.open_read(name, h); }
    int create(const char* name, Handle& h) override { return inner_.create(name, h); }
    int read(Handle h, uint8_t* buf, size_t size, size_t& got) override {
        const int err = inner_.read(h, buf, size, got);
        ++reads;
        bytes += got;
        if (size != PIECE) ++odd_reads;
        return err;
    }
    int write(Handle h, const uint8_t* buf, size_t size, size_t& stored) override {
        return inner_.write(h, buf, size, stored);
    }
    int close(Handle h) override { return inner_.close(h); }
    void console_put(char c) override { inner_.console_put(c); }
    bool break_requested() override { return inner_.break_requested(); }

    uint64_t reads = 0;
    uint64_t bytes = 0;
    uint64_t odd_reads = 0;

private:
    MemoryPlatform& inner_;
};

}  // namespace net
