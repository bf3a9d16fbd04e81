#include "compliance/operations/inbox/record.h"

#include <iterator>
#include <string>

#include "compliance/operations/operation_rules.h"
#include "compliance/register/register_file.h"
#include "compliance/unicode_text.h"
#include "compliance/window/view_refresh.h"

namespace velmora::inbox_detail {

AppendedRecords::AppendedRecords(std::vector<EventRecord>& events, const std::vector<InboxFile>& files)
    : events_(events), before_(events.size())
{
    std::size_t adding = 0;
    for (const InboxFile& file : files) {
        if (!file.reason && !file.recorded) adding += file.operations.size();
    }
    // trim_events, keeping what it drops. The records it would drop go first, when they are
    // all older ones: the rest then fit where they are, with no larger copy of the register's
    // records made for a moment.
    if (before_ + adding > max_events && before_ + adding - max_events <= before_) {
        drop_oldest(before_ + adding - max_events);
    }
    events.reserve(events.size() + adding);
    for (const InboxFile& file : files) {
        if (file.reason || file.recorded) continue;
        for (const EventInput& input : file.operations) {
            events.push_back(make_event_record(file.second, file.source_file, input, evaluate_operation(input)));
        }
    }
    if (events.size() > max_events) drop_oldest(events.size() - max_events);
}

void AppendedRecords::take_back()
{
    events_.erase(events_.end() - static_cast<std::ptrdiff_t>(count()), events_.end());
    events_.insert(events_.begin(), std::make_move_iterator(trimmed_.begin()), std::make_move_iterator(trimmed_.end()));
    trimmed_.clear();
}

void AppendedRecords::drop_oldest(std::size_t count)
{
    const auto cut = events_.begin() + static_cast<std::ptrdiff_t>(count);
    trimmed_.assign(std::make_move_iterator(events_.begin()), std::make_move_iterator(cut));
    events_.erase(events_.begin(), cut);
}

std::optional<std::size_t> record_inbox_files(Window& window, Session& session, const InboxBatch& batch,
                                              std::size_t refused, std::uint64_t now)
{
    // The records are saved before any file is archived, and a claimed file whose records are
    // in the register is archived without being read again: a kill anywhere in between leaves
    // each operation recorded once.
    AppendedRecords appended(session.state.events, batch.files);
    const std::size_t accepted = appended.count();
    if (accepted > 0 || refused > 0) {
        // The poll made the data folders as it began.
        if (MaybeError failure = save_state_in_made_folders(session)) {
            // The files stay claimed and are recorded by the next poll; kept in memory as
            // well, they would be recorded twice.
            appended.take_back();
            session.state.settings.monitoring = false;
            window.set_status_text("Controllo automatico fermato: " + one_line(*failure));
            refresh_view(window, session, now);
            return std::nullopt;
        }
    }
    return accepted;
}

}  // namespace velmora::inbox_detail
