#pragma once

// Reading a claimed inbox file: its operations, the reason it is refused, or that its writer
// is not done with it yet.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "compliance/operations/inbox/claims.h"
#include "compliance/register/records.h"
#include "compliance/result.h"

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

// Reads a file that lies claimed at `file` in the claim folder `folder`, named `name` in the
// inbox, whose records name `source` and carry `second`, into the poll's batch; a refused
// file's reason is written beside it. When the poll's share of operations leaves no room for
// it, it stays claimed and no further file fits.
void read_claimed(Claims& claims, const platform::OpenFolder& folder, std::filesystem::path file,
                  const std::filesystem::path& name, std::string source, std::uint64_t second);

}  // namespace inbox_detail
}  // namespace velmora
