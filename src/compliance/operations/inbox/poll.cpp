#include "compliance/operations/inbox/poll.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compliance/operations/inbox/archive.h"
#include "compliance/operations/inbox/claim_folders.h"
#include "compliance/operations/inbox/record.h"
#include "compliance/operations/inbox/rejected.h"
#include "compliance/register/register_file.h"
#include "compliance/unicode_text.h"
#include "compliance/window/view_refresh.h"

namespace velmora {

namespace {

// Switches the automatic check off for good: the user must switch it on again.
void stop_automatic_check(Window& window, Session& session, const std::string& message, std::uint64_t now)
{
    session.state.settings.monitoring = false;
    (void)save_state(session);  // the stop itself is the news
    // The message may name an inbox file: one line in the status strip.
    window.set_status_text(unsaved_news(session, "Controllo automatico fermato: " + one_line(message)));
    refresh_view(window, session, now);
}

std::size_t refused_files(const InboxBatch& batch)
{
    std::size_t refused = 0;
    for (const InboxFile& file : batch.files) refused += file.reason ? 1 : 0;
    return refused;
}

std::string poll_status(std::size_t accepted, std::size_t rejected)
{
    if (rejected == 0) return std::to_string(accepted) + " operazioni verificate dalla cartella inbox.";
    if (accepted == 0) return std::to_string(rejected) + " file rifiutati: controlla il motivo qui sotto.";
    return std::to_string(accepted) + " operazioni verificate; " + std::to_string(rejected) + " file rifiutati.";
}

// Files whose names this system cannot use stay in the inbox: each is named once.
std::string left_in_inbox_text(Session& session, const InboxBatch& batch)
{
    // The names not shown yet, joined with ", ".
    const auto not_shown = [&](const std::vector<std::string>& names) {
        std::string joined;
        for (const std::string& name : names) {
            if (!session.inbox.names_shown.insert(name).second) continue;
            joined += (joined.empty() ? "" : ", ") + one_line(name);
        }
        return joined;
    };
    std::string left = not_shown(batch.left_in_inbox);
    if (!left.empty()) left = "File lasciati nella cartella inbox, con un nome non valido su questo sistema: " + left + ".";
    // Entries of "claimed" that the application did not make stay, never followed: each named
    // once too (their "claimed/" keeps them apart from the inbox's own names).
    const std::string refused = not_shown(batch.refused_in_claims);
    if (!refused.empty()) {
        left += (left.empty() ? "" : " ") +
                std::string("Elementi lasciati nella cartella inbox, non creati da Velmora EU: ") + refused + ".";
    }
    return left;
}

// Files that another program holds (Windows) wait, in the inbox or claimed: every status the
// poll sets says so while any do.
std::string held_note(std::size_t held)
{
    return std::to_string(held) + " file in attesa: un altro programma li tiene aperti.";
}

std::string with_held_note(Session& session, std::string news, std::size_t held)
{
    session.inbox.held_said = held;
    if (held == 0) return news;
    return news + (news.empty() ? "" : " ") + held_note(held);
}

// A poll with nothing else to say when the number of files that wait changed: the note the
// status line still shows is brought up to date, or taken out once none waits; a line without
// it (another action's news since) gets the note alone. False when the line stays as it is.
bool update_held_note(Window& window, Session& session, std::size_t held)
{
    std::string line = window.status_text();
    const std::size_t said = std::exchange(session.inbox.held_said, held);
    const std::string old_note = said > 0 ? held_note(said) : std::string();
    const std::size_t at = old_note.empty() ? std::string::npos : line.rfind(old_note);
    if (at != std::string::npos) {
        line.erase(at, old_note.size());
        if (held > 0) {
            line.insert(at, held_note(held));
        } else if (at > 0 && line[at - 1] == ' ') {
            line.erase(at - 1, 1);  // the space that joined it to the news before it
        }
    } else if (held > 0) {
        line = unsaved_news(session, held_note(held));
    } else {
        return false;
    }
    window.set_status_text(line);
    return true;
}

// What the poll did, in the status line and the rejected-files text.
void report_poll(Window& window, Session& session, const InboxBatch& batch, std::size_t accepted, std::size_t refused,
                 const InboxArchive& archived, std::int64_t rejected_before, std::uint64_t now)
{
    const bool saved = accepted > 0 || refused > 0;
    const std::size_t held = batch.held.names.size() + batch.held_in_claims + archived.held;
    if (archived.rejected > 0) {
        inbox_detail::update_rejected_summary(session, batch.folders->rejected, archived, rejected_before);
    }
    // Refused files that went away by themselves before their move are not counted.
    std::string news = accepted > 0 || archived.rejected > 0 ? poll_status(accepted, archived.rejected) : std::string();
    if (const std::string left = left_in_inbox_text(session, batch); !left.empty()) {
        news += (news.empty() ? "" : " ") + left;
    }
    bool shown = false;
    if (!news.empty()) {
        news = with_held_note(session, std::move(news), held);
        window.set_status_text(saved ? saved_news(session, std::move(news)) : unsaved_news(session, std::move(news)));
        shown = true;
    } else if (held != session.inbox.held_said) {
        shown = update_held_note(window, session, held);
    }
    if (shown || saved) refresh_view(window, session, now);
}

}  // namespace

void poll_inbox(Window* window, Session& session) { poll_inbox(window, session, now_unix_seconds()); }

void poll_inbox(Window* window, Session& session, std::uint64_t now, const platform::FileOperations& files,
                const PollLimits& limits)
{
    if (window == nullptr || !session.state.settings.monitoring) return;
    MaybeError failure = ensure_data_folders(session.data_dir);
    std::shared_ptr<const inbox_detail::InboxFolders> folders;
    if (!failure) {
        auto opened = inbox_detail::open_inbox_folders(session.data_dir, true);
        if (opened) {
            folders = std::move(opened).value();
            failure = inbox_detail::exchanged_since(*folders, session.inbox.folders);
        } else {
            failure = opened.error();
        }
    }
    if (failure) {
        stop_automatic_check(*window, session, *failure, now);
        return;
    }
    // The next poll's are these again, or new ones.
    session.inbox.folders = folders->identities;
    const InboxBatch batch = take_inbox_files(folders, now, session.state.events, files, limits, session.inbox.held);
    // Nothing is recorded yet: what was claimed is read again by the next poll, in the folders
    // the names lead to then, which that poll looks at first.
    if (MaybeError stopped = batch.failure ? batch.failure : inbox_detail::replaced_meanwhile(*folders, files)) {
        stop_automatic_check(*window, session, *stopped, now);
        return;
    }
    session.inbox.held = batch.held;
    const std::size_t refused = refused_files(batch);
    const std::optional<std::size_t> accepted = inbox_detail::record_inbox_files(*window, session, batch, refused, now);
    if (!accepted) return;
    // Looked at only when a file may go there.
    const std::int64_t rejected_before =
        refused > 0 ? inbox_detail::folder_changed(folders->rejected) : 0;
    const InboxArchive archived = archive_inbox_files(session.data_dir, batch, now, files);
    if (archived.failure) {
        // The records are saved: the files still claimed are archived by a later poll.
        stop_automatic_check(*window, session, *archived.failure, now);
        return;
    }
    report_poll(*window, session, batch, *accepted, refused, archived, rejected_before, now);
}

void toggle_automatic_check(Window* window, Session& session)
{
    if (window == nullptr) return;
    bool& monitoring = session.state.settings.monitoring;
    monitoring = !monitoring;
    if (MaybeError failure = save_state(session)) {
        window->set_status_text("ERRORE: " + *failure);
    } else if (monitoring) {
        window->set_status_text(saved_news(
            session, "Controllo automatico attivato: Velmora EU ora aspetta file dai progetti collegati."));
    } else {
        window->set_status_text(saved_news(session, "Controllo automatico disattivato."));
    }
    refresh_view(*window, session);
}

}  // namespace velmora
