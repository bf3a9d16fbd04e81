/*
 * Turns register records and raw bytes into 64-bit digests through one running Digest, feeding
 * each record's fields in a fixed order. Every text is first folded into a single value by the
 * multi-lane string add and then mixed in like a number. Each list's count goes in before its
 * items and each text's length before its bytes, so moving content between neighbouring fields or
 * items changes what is fed.
 */
#include "compliance/register/record_digest.h"

#include <cstring>
#include <string>

namespace velmora {

namespace {

// Reads n bytes (at most 8) into a zeroed word, so the missing bytes of a short tail are zero.
std::uint64_t load(const char* p, std::size_t n)
{
    std::uint64_t v = 0;
    std::memcpy(&v, p, n);
    return v;
}

std::uint64_t rotate(std::uint64_t v, int bits) { return (v << bits) | (v >> (64 - bits)); }

// One lane step: the value is multiplied in, then the lane is rotated and multiplied, so the next
// step spreads each word's effect further.
std::uint64_t round(std::uint64_t lane, std::uint64_t value)
{
    lane += value * 0xc2b2ae3d27d4eb4full;
    return rotate(lane, 31) * 0x9e3779b185ebca87ull;
}

}  // namespace

void Digest::add(std::uint64_t value)
{
    // splitmix64 finaliser over the running value, so order and position count.
    std::uint64_t z = (hash_ ^ value) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    hash_ = z ^ (z >> 31);
}

void Digest::add(std::string_view text)
{
    // The length goes in first because a tail is zero-padded: without it "a" and "a\0" would feed
    // the same words.
    add(static_cast<std::uint64_t>(text.size()));
    const char* p = text.data();
    std::size_t left = text.size();
    // The text's own digest, then mixed into the running value like any number.
    std::uint64_t value = 0x27d4eb2f165667c5ull;
    if (left >= 32) {
        // A register is megabytes of text: four independent lanes keep the processor's
        // multipliers busy, where one chained hash waits on each step.
        std::uint64_t lanes[4] = {value, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull};
        for (; left >= 32; p += 32, left -= 32) {
            for (int lane = 0; lane < 4; ++lane) lanes[lane] = round(lanes[lane], load(p + 8 * lane, 8));
        }
        // The lanes are combined with different rotations, not symmetrically. A 40-byte text takes
        // one 32-byte block here, then one 8-byte round below and no tail.
        value = lanes[0] + rotate(lanes[1], 7) + rotate(lanes[2], 12) + rotate(lanes[3], 18);
    }
    for (; left >= 8; p += 8, left -= 8) value = round(value, load(p, 8));
    if (left > 0) value = round(value, load(p, left));
    add(value);
}

std::uint64_t record_digest(const Project& project)
{
    Digest d;
    d.add(std::string_view(project.name));
    d.add(project.createdAt);
    return d.value();
}

std::uint64_t record_digest(const Assessment& a)
{
    Digest d;
    for (const std::string* text : {&a.assessmentId, &a.subjectName, &a.projectName, &a.role, &a.compiler,
                                    &a.responsible, &a.participants, &a.approver, &a.appVersion,
                                    &a.regulationVersion, &a.classification, &a.report}) {
        d.add(std::string_view(*text));
    }
    d.add(a.createdAt);
    d.add(a.operationalYes);
    d.add(static_cast<std::uint64_t>(a.evidenceCoverage));
    // The answer count goes in first, then each key and answer in the map's sorted key order, so
    // equal maps feed the same sequence whatever order they were filled in.
    d.add(static_cast<std::uint64_t>(a.answers.size()));
    for (const auto& [key, yes] : a.answers) {
        d.add(std::string_view(key));
        d.add(yes);
    }
    return d.value();
}

std::uint64_t record_digest(const EventRecord& e)
{
    Digest d;
    d.add(e.occurredAt);
    d.add(std::string_view(e.sourceFile));
    d.add(std::string_view(e.input.system));
    for (const OptionalFlag* flag : {&e.input.affectsPerson, &e.input.humanOversight, &e.input.aiInteraction,
                                     &e.input.disclosure, &e.input.publicAiContent, &e.input.labelled}) {
        d.add(*flag);
    }
    d.add(std::string_view(e.verdict));
    d.add(e.operationalYes);
    d.add(std::string_view(e.severity));
    d.add(static_cast<std::uint64_t>(e.reasons.size()));
    for (const std::string& reason : e.reasons) d.add(std::string_view(reason));
    d.add(std::string_view(e.report));
    return d.value();
}

std::uint64_t bytes_digest(std::string_view bytes)
{
    Digest d;
    d.add(bytes);
    return d.value();
}

}  // namespace velmora
