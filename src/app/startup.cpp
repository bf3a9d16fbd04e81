#include "app/startup.h"

#include <utility>

#include "compliance/inbox.h"
#include "compliance/register_json.h"
#include "platform/os_error.h"

namespace velmora::app {

namespace fs = std::filesystem;

LoadedState load_state(const fs::path& data_dir)
{
    LoadedState loaded;
    RegisterLoad load;
    if (auto folder_error = ensure_data_folders(data_dir)) {
        load = register_not_read(data_dir);
        loaded.warning = std::move(folder_error);
    } else {
        load = load_register(data_dir);
        if (load.which == RegisterLoadCase::unreadable) loaded.warning = load.detail;
    }
    loaded.state = std::move(load.state);
    loaded.which = load.which;
    return loaded;
}

std::string startup_status_text(const std::optional<std::string>& warning)
{
    return warning ? "ATTENZIONE: " + *warning : std::string();
}

Result<Startup> start_session(const fs::path& data_dir)
{
    // The first attempt only decides the start-up message; load_state tries again and that
    // attempt decides whether the register file is read.
    std::optional<std::string> folder_error = ensure_data_folders(data_dir);

    // Two copies on one data folder would each save their own register over the other's.
    platform::InstanceLock lock = platform::InstanceLock::acquire(data_dir / instance_lock_file_name);
    if (lock.state() == platform::InstanceLock::State::busy) {
        return Result<Startup>::fail("Velmora EU è già aperto con la cartella dati " + platform::display_path(data_dir) +
                                     ": chiudi l'altra finestra di Velmora EU e riprova.");
    }

    LoadedState loaded = load_state(data_dir);
    loaded.state.version = 3;
    loaded.state.settings.monitoring = false;

    auto session = std::make_shared<Session>();
    session->data_dir = data_dir;
    session->state = std::move(loaded.state);
    session->rejected_summary = format_rejected_files(list_rejected_files(data_dir));

    Startup startup;
    startup.state_at_start = session->state;
    startup.session = std::move(session);
    startup.warning = folder_error ? std::move(folder_error) : std::move(loaded.warning);
    startup.lock = std::move(lock);
    return Result<Startup>::ok(std::move(startup));
}

MaybeError save_at_exit(const Session& session, const AppState& state_at_start)
{
    if (session.state == state_at_start) return std::nullopt;
    // Every successful save wrote exactly this text, so an equal file is the last save of
    // the register as it stands now.
    const std::string text = serialize_state(session.state);
    auto on_disk = read_text_file(register_path(session.data_dir));
    if (on_disk && on_disk.value() == text) return std::nullopt;
    return save_state(session.data_dir, session.state);
}

}  // namespace velmora::app
