#include "platform/files.h"

namespace velmora::platform {

std::optional<WriteFailure> write_replacing(const std::filesystem::path& target,
                                            const std::filesystem::path& temporary, std::string_view bytes)
{
    return write_replacing(target, temporary, [bytes](const WritePiece& write) { return write(bytes); });
}

KeptAside keep_aside(const std::filesystem::path& file, int attempts,
                     const std::function<std::filesystem::path(int attempt)>& name_for)
{
    KeptAside kept;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        kept.destination = name_for(attempt);
        kept.error = rename_no_replace(file, kept.destination);
        if (!kept.error || kept.error != std::errc::file_exists) return kept;
    }
    return kept;
}

}  // namespace velmora::platform
