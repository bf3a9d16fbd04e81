#pragma once

// Read-only view of a set of guided-check answers, over either map type the code
// holds them in (the Session's unordered map, the Assessment's ordered map).
// A key without an entry counts as NO everywhere.

#include <cstddef>
#include <map>
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora {

class AnswersView {
public:
    AnswersView(const std::map<std::string, bool>& answers) : ordered_(&answers) {}
    AnswersView(const std::unordered_map<std::string, bool>& answers) : unordered_(&answers) {}

    // The recorded answer, or nothing when the key is unanswered.
    std::optional<bool> find(std::string_view key) const
    {
        const std::string k(key);
        if (ordered_) {
            const auto it = ordered_->find(k);
            if (it != ordered_->end()) return it->second;
        } else if (unordered_) {
            const auto it = unordered_->find(k);
            if (it != unordered_->end()) return it->second;
        }
        return std::nullopt;
    }

    // Answered YES; absent counts as NO.
    bool yes(std::string_view key) const { return find(key).value_or(false); }

    std::size_t size() const
    {
        return ordered_ ? ordered_->size() : unordered_ ? unordered_->size() : 0;
    }

private:
    const std::map<std::string, bool>* ordered_ = nullptr;
    const std::unordered_map<std::string, bool>* unordered_ = nullptr;
};

// At least one of the keys answered YES.
inline bool any_yes(AnswersView answers, std::span<const std::string_view> keys)
{
    return std::any_of(keys.begin(), keys.end(), [&](std::string_view key) { return answers.yes(key); });
}

}  // namespace velmora
