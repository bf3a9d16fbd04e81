#include "compliance/register_file.h"

namespace velmora {

std::filesystem::path data_folder() { return {}; }
MaybeError ensure_data_folders(const std::filesystem::path&) { return "not yet available"; }
std::filesystem::path register_path(const std::filesystem::path& data_dir) { return data_dir / "state.json"; }
MaybeError save_state(const std::filesystem::path&, const AppState&) { return "not yet available"; }
std::filesystem::path temporary_path(const std::filesystem::path& target)
{
    auto p = target;
    return p.replace_extension("tmp");
}
MaybeError write_atomic(const std::filesystem::path&, std::string_view) { return "not yet available"; }
std::uint64_t now_unix_seconds() { return 0; }
std::uint64_t unix_seconds_at(std::chrono::system_clock::time_point) { return 0; }
void trim_events(std::vector<EventRecord>&) {}
Result<std::string> read_text_file(const std::filesystem::path&) { return Result<std::string>::fail("not yet available"); }
RegisterLoad load_register(const std::filesystem::path&) { return {}; }
RegisterLoad register_not_read(const std::filesystem::path&) { return {}; }

}  // namespace velmora
