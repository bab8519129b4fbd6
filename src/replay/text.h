// The texts of a replay: the hash that splits a tree into shards, and bytes
// escaped for a line of the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/escape.h"
#include "report/sentences.h"

namespace net::replay {

// FNV-1a of 64 bits (offset basis 14695981039346656037, prime
// 1099511628211) over the bytes.
uint64_t fnv1a_64(std::string_view bytes);

// The shard hash of a job's path: its FNV-1a of 64 bits, mixed by
// SplitMix64's finalizer so that every bit of the result depends on every
// bit of the path (FNV-1a's low bits depend only on the low bits of the
// bytes, so names that differ in a few bits would fall into a few shards
// only).  A job belongs to shard K of N when this hash, mod N, is K - 1.
uint64_t shard_hash(std::string_view path);

// The bytes on one line of the replay's blocks, escaped as every byte
// network-check shows (report/escape.h), the double quote that holds an
// excerpt among them.
inline std::string escape_bytes(std::string_view bytes) { return net::escape_bytes(bytes, '"'); }

// The place of a check as the stop message prints it ("0858").
using check::place_text;

}  // namespace net::replay
