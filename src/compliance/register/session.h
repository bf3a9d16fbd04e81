#pragma once

// The working record of one run, shared by every handler and the inbox timer.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compliance/operations/inbox/poll_memory.h"
#include "compliance/register/records.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/safe_files.h"

namespace velmora {

// What this copy last read or wrote as its register: a save replaces that file only, and
// merges any other it finds there (see save_state).
struct RegisterSeen {
    // Nothing looked at yet (a session not made by start-up's load): the first save replaces
    // whatever stands at "state.json", unchecked.
    bool known = false;
    // The file read or written; none when there was none.
    std::optional<platform::FileIdentity> file;
    // The digest of its bytes (bytes_digest), where the system gives the file no number to
    // know it by: its content tells it then.
    std::uint64_t content = 0;
    // Its settings, which tell what this copy changed since.
    std::optional<Settings> settings;
    // Registers this copy took out of "state.json" whose records are not in it yet (a save
    // that could not finish its merge): the next save merges them, then removes them.
    std::vector<std::filesystem::path> held;
    // What the last save adds to its caller's status line: records of another copy or program
    // merged, a file set aside. Empty when there is nothing to say.
    std::string news;
};

// The register in memory holds what its file on disk does not: the last save failed.
struct UnsavedRegister {
    // The message of that save.
    std::string why;
    // The finished check of current_report is among what is not saved.
    bool finished_check = false;
};

struct Session {
    std::filesystem::path data_dir;
    // The one-copy lock of data_dir, asked before every save whether the folder on disk is still
    // the one held. None where no lock is taken (tests of a single copy).
    std::shared_ptr<platform::InstanceLock> folder_lock;
    AppState state = default_state();
    std::string current_report;
    std::string rejected_summary;
    // The lines behind rejected_summary with the reason files' times (nanoseconds), newest
    // first, and the time of the last change of the rejected folder they were seen at: a poll
    // that finds the folder as it left it adds its own reason files to them instead of looking
    // at every reason file again.
    struct RejectedLines {
        bool known = false;
        std::int64_t folder_changed = 0;
        std::vector<std::pair<std::int64_t, std::string>> newest;
    } rejected_lines;
    std::optional<std::filesystem::path> evidence_folder_path;
    std::unordered_map<std::string, bool> current_answers;
    std::size_t current_question = 0;
    bool correction_mode = false;
    // The register file on disk is not the one this run read (it could not be read, or was not
    // looked at): the first save moves it aside instead of replacing it.
    bool keep_register_aside = false;
    RegisterSeen register_seen;
    // Set by a save that fails, cleared by one that succeeds (see save_state): the statuses
    // go on saying it meanwhile (unsaved_news).
    std::optional<UnsavedRegister> unsaved;
    // The automatic check's, between its polls.
    InboxMemory inbox;
};

}  // namespace velmora
