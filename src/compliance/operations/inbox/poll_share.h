#pragma once

// How much of its share one poll has used, so that it never holds the window for long.

#include <chrono>
#include <cstddef>

#include "compliance/register/register_file.h"

namespace velmora {

// How much one poll takes on, so that it never holds the window for long: the rest of the
// inbox waits for the next poll, in name order. At most `operations` operations are recorded
// per poll, so that the count a poll reports is what the register keeps.
struct PollLimits {
    std::size_t files = 1000;
    std::size_t operations = max_events;
    // Claiming and reading stop taking new files once this much time has gone by, after the
    // first `files_at_least` files.
    std::chrono::milliseconds file_work{40};
    std::size_t files_at_least = 16;
    // Looks that find a file held by another program (Windows) that the last polls did not
    // know of do not count among those files: they have a share of their own, as much time
    // again and at least this many looks, so that held files named before free ones never
    // keep a poll from them (such a look costs a few tenths of a millisecond: a thousand held
    // files are passed within eight polls however slow the machine).
    std::size_t held_found_at_least = 128;
};

namespace inbox_detail {

// Claimed files already recorded are only archived, which costs no time while they are taken
// but a move and a folder's removal each afterwards: at most this many go in one share.
inline constexpr std::size_t recorded_claims_per_share = 100;

// The files, operations and time one poll has taken so far, from its start.
class PollShare {
public:
    explicit PollShare(const PollLimits& limits) : started_(std::chrono::steady_clock::now()), limits_(limits) {}

    const PollLimits& limits() const { return limits_; }
    // The inbox holds `count` files as the poll begins.
    void note_new_files(std::size_t count) { new_files_waiting_ = count > 0; }
    // A new file is looked at: it counts whether it is claimed or left (a file its writer holds
    // costs its open on Windows, and there may be thousands).
    void look_at_new_file() { ++new_files_seen_; }
    // The file just looked at was found held by another program, which the last polls did not
    // know: its look counts in the held files' own share instead.
    void found_held() { ++held_found_; }
    // A file taken into the batch; `recorded` when it is archived only.
    void took_file(bool recorded)
    {
        ++files_taken_;
        if (recorded) ++recorded_taken_;
    }
    // Whether `count` operations fit; they are then counted.
    bool take_operations(std::size_t count);

    // Whether the share of files and time is used up for what interrupted polls left claimed
    // (`visited` claim folders so far), and for new files. While new files wait, the leftovers
    // take half the share at most, so that new files are taken at every poll however many
    // leftovers there are; each side takes `files_at_least` files whatever the time.
    bool leftovers_spent(std::size_t visited) const;
    bool new_files_spent() const;

private:
    std::chrono::steady_clock::duration elapsed() const { return std::chrono::steady_clock::now() - started_; }

    std::chrono::steady_clock::time_point started_;
    PollLimits limits_;
    bool new_files_waiting_ = false;  // the inbox held files when the poll began
    std::size_t new_files_seen_ = 0;  // inbox files looked at
    std::size_t held_found_ = 0;      // of them, held files not known before
    std::size_t files_taken_ = 0;
    std::size_t recorded_taken_ = 0;  // claimed files already recorded, archived only
    std::size_t operations_ = 0;
};

}  // namespace inbox_detail
}  // namespace velmora
