/*
 * Settles which file holds each key of a second and whether the register records it, keeping both
 * answers per second.
 */
#include "compliance/operations/inbox/second_keys.h"

#include <utility>

#include "compliance/operations/inbox/names.h"

namespace velmora::inbox_detail {

SecondKeys::Holder SecondKeys::hold(std::uint64_t second, const std::string& key, const std::filesystem::path& file)
{
    // The first file to ask keeps the key; that same file asking again is still answered as
    // holder.
    const auto [held, taken] = held_[second].try_emplace(key, file);
    if (!taken && held->second != file) return Holder::other;
    return recorded(second, key) ? Holder::recorded : Holder::file;
}

bool SecondKeys::recorded(std::uint64_t second, const std::string& key)
{
    auto at = recorded_.find(second);
    // A second's keys are gathered from every event once, on the first ask for that second.
    if (at == recorded_.end()) {
        std::unordered_set<std::string> keys;
        for (const EventRecord& e : events_) {
            if (e.occurredAt == second) keys.insert(claim_key(e.sourceFile));
        }
        at = recorded_.emplace(second, std::move(keys)).first;
    }
    return at->second.contains(key);
}

}  // namespace velmora::inbox_detail
