#pragma once

// The step of a poll between reading and archiving: the operations read go into the register,
// which is saved before any file is archived.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "compliance/operations/inbox/claims.h"
#include "compliance/register/records.h"
#include "compliance/register/session.h"
#include "compliance/window/window.h"

namespace velmora::inbox_detail {

// The records a poll appends, each with its file's second, kept so that they can be taken back
// when the save fails and their files are read again by a later poll.
class AppendedRecords {
public:
    AppendedRecords(std::vector<EventRecord>& events, const std::vector<InboxFile>& files);

    std::size_t count() const { return events_.size() + trimmed_.size() - before_; }

    // As if they had never been appended.
    void take_back();

private:
    // At most one drop is made per poll: after the first the records fit.
    void drop_oldest(std::size_t count);

    std::vector<EventRecord>& events_;
    std::size_t before_;
    std::vector<EventRecord> trimmed_;
};

// Records the batch's operations and saves the register when there is anything to save (some
// operation recorded or some file refused). Gives how many operations were recorded; nothing
// when the save failed, the check stopped and the status line says why.
std::optional<std::size_t> record_inbox_files(Window& window, Session& session, const InboxBatch& batch,
                                              std::size_t refused, std::uint64_t now);

}  // namespace velmora::inbox_detail
