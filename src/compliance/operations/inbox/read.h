#pragma once

// Reading a claimed inbox file: its operations, the reason it is refused, or that its writer
// is not done with it yet. Below the claims, which take what is read into the poll's batch.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compliance/register/records.h"
#include "compliance/result.h"
#include "platform/safe_files.h"

namespace velmora {

// Files larger than this are rejected unread.
inline constexpr std::uintmax_t inbox_file_size_limit = 2u * 1024u * 1024u;
// A file holding more operations than this is rejected whole, so one file cannot
// silently push the register's older records out.
inline constexpr std::size_t inbox_file_operation_limit = 1000;

// The operations of one inbox file's text: an array gives its elements, any other value
// itself. The error is the full reason ("JSON non valido: ...", "evento non valido: ...").
Result<std::vector<EventInput>> read_inbox_operations(std::string_view text);

// A file whose text ends before its JSON does and that changed less than this long ago is
// still being written: it stays in the inbox for a later poll.
inline constexpr std::chrono::seconds still_being_written_for{2};

namespace inbox_detail {

// Why a claimed file was not read this time, though it is there.
enum class Unfinished { no, being_written, held_by_another_program };

// A claimed file, lying at `file` in `folder`, read through `files`: its operations or the
// reason it is refused; nothing when it is gone or not to be read yet (`unfinished` says why).
// Messages name the file where it was in the inbox, `inbox` joined with `name`.
std::optional<Result<std::vector<EventInput>>> read_inbox_file(const platform::OpenFolder& folder,
                                                               const std::filesystem::path& file,
                                                               const std::filesystem::path& inbox,
                                                               const std::filesystem::path& name,
                                                               const platform::FileOperations& files,
                                                               Unfinished& unfinished);

}  // namespace inbox_detail
}  // namespace velmora
