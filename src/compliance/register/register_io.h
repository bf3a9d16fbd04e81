#pragma once

// Steps of the register's files shared by the save (register_file.cpp) and the registers
// beside it (register_beside.cpp).

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "compliance/register/records.h"
#include "compliance/result.h"
#include "platform/files.h"

namespace velmora::register_io {

// A new name beside the register for one file of one save: "state.{16 hex digits}.tmp", so
// that no two saves, of this copy or of another, ever write one file.
std::filesystem::path new_temporary_name(const std::filesystem::path& data_dir);

// Hands the text of `state` to a whole-file write.
std::error_code produce_register(const AppState& state, const platform::WritePiece& write);

// The message for a failed write of `target` through `temporary`.
std::string write_failure_text(const platform::WriteFailure& failed, const std::filesystem::path& target,
                               const std::filesystem::path& temporary);

// A register file read for a merge.
struct FoundRegister {
    enum class Kind { missing, read, unreadable } kind = Kind::missing;
    AppState state;
    platform::FileIdentity identity;  // `read`: the file read
    std::uint64_t content = 0;        // `read`: bytes_digest of its bytes
    std::string error;                // `unreadable`: why
    bool held = false;                // another program holds it and did not let go in time
};
FoundRegister read_found_register(const std::filesystem::path& file);

// Moves `file`, a register that cannot be read, to "state.unreadable-{unix}.json" in the data
// folder (or "-{unix}-{n}.json"): where it went (empty when it was gone already), or the failure.
Result<std::filesystem::path> set_unreadable_aside(const std::filesystem::path& data_dir,
                                                   const std::filesystem::path& file);

}  // namespace velmora::register_io
