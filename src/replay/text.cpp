/*
 * Hashes a job's path to a number that depends on its bytes alone, so separate runs agree on its
 * shard.
 */
#include "replay/text.h"

namespace net::replay {

namespace {

constexpr uint64_t FNV_OFFSET_BASIS = 14695981039346656037ULL;
constexpr uint64_t FNV_PRIME = 1099511628211ULL;

// SplitMix64's finalizer: its shifts and multipliers.
constexpr int MIX_SHIFT_1 = 30;
constexpr int MIX_SHIFT_2 = 27;
constexpr int MIX_SHIFT_3 = 31;
constexpr uint64_t MIX_MULTIPLIER_1 = 0xbf58476d1ce4e5b9ULL;
constexpr uint64_t MIX_MULTIPLIER_2 = 0x94d049bb133111ebULL;

}  // namespace

uint64_t fnv1a_64(std::string_view bytes) {
    uint64_t hash = FNV_OFFSET_BASIS;
    for (const char c : bytes) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed, and
        // change the upper 56 bits too.
        hash ^= static_cast<unsigned char>(c);
        hash *= FNV_PRIME;
    }
    return hash;
}

uint64_t shard_hash(std::string_view path) {
    uint64_t hash = fnv1a_64(path);
    hash = (hash ^ (hash >> MIX_SHIFT_1)) * MIX_MULTIPLIER_1;
    hash = (hash ^ (hash >> MIX_SHIFT_2)) * MIX_MULTIPLIER_2;
    // Each mixing step can be undone, so two different FNV-1a values never become equal here.
    return hash ^ (hash >> MIX_SHIFT_3);
}

}  // namespace net::replay
