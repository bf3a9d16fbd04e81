#pragma once

// 64-bit digests of register records and of bytes: equal values give equal digests, and
// different ones different digests but for a chance of 1 in 2^64. Kept in memory only.

#include <cstdint>
#include <string_view>

#include "compliance/register/records.h"

namespace velmora {

// A running digest: each value added changes it, by its place as much as by its value.
class Digest {
public:
    void add(std::uint64_t value);
    void add(std::string_view text);
    void add(bool flag) { add(static_cast<std::uint64_t>(flag ? 1 : 0)); }
    void add(const OptionalFlag& flag) { add(static_cast<std::uint64_t>(flag ? (*flag ? 2 : 1) : 0)); }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0x243f6a8885a308d3ull;
};

// Every field of the record.
std::uint64_t record_digest(const Project& project);
std::uint64_t record_digest(const Assessment& assessment);
std::uint64_t record_digest(const EventRecord& event);

// The digest of a text as one value: what a register file held.
std::uint64_t bytes_digest(std::string_view bytes);

}  // namespace velmora
