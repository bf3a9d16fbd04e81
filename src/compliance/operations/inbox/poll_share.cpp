/*
 * Judges when one poll has used its share: operations against a fixed cap, and leftover claims and
 * new files each against a file count or, past a minimum of files, elapsed time.
 */
#include "compliance/operations/inbox/poll_share.h"

#include <algorithm>

namespace velmora::inbox_detail {

bool PollShare::take_operations(std::size_t count)
{
    if (operations_ + count > limits_.operations) return false;
    operations_ += count;
    return true;
}

bool PollShare::leftovers_spent(std::size_t visited) const
{
    const bool halved = new_files_waiting_;
    // With one file allowed, half rounds to zero, so max keeps one: max(1, 1/2) = 1.
    const std::size_t files_share = halved ? std::max<std::size_t>(1, limits_.files / 2) : limits_.files;
    const auto time_share = halved ? limits_.file_work / 2 : limits_.file_work;
    return files_taken_ >= files_share || recorded_taken_ >= recorded_claims_per_share ||
           (visited >= limits_.files_at_least && elapsed() >= time_share);
}

bool PollShare::new_files_spent() const
{
    // Newly held files are counted apart, so only the last clause limits them, at twice the time.
    const std::size_t counted = new_files_seen_ - held_found_;
    return files_taken_ >= limits_.files || counted >= limits_.files ||
           (counted >= limits_.files_at_least && elapsed() >= limits_.file_work) ||
           (held_found_ >= limits_.held_found_at_least && elapsed() >= 2 * limits_.file_work);
}

}  // namespace velmora::inbox_detail
