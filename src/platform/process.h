#pragma once

// Starting other programs: always with an argument list, never through a shell.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "compliance/result.h"

namespace velmora::platform {

struct ProcessEnd {
    // True when the time limit passed and the program (with its process group) was ended.
    bool timed_out = false;
    // The program's exit code; 128 + the signal number when a signal ended it.
    int exit_code = 0;
};

// Starts `program` with `arguments` (input and output on /dev/null) and waits for it, at
// most `time_limit`. A program name without a slash is looked up on PATH. Fails with the
// system's error text ("{} (os error {})") when it cannot be started or waited for.
Result<ProcessEnd> run_and_wait(const std::filesystem::path& program,
                                const std::vector<std::string>& arguments,
                                std::chrono::milliseconds time_limit);

// Starts `program` with `arguments` (input and output on /dev/null) and leaves it running
// on its own; nothing is left to reap. Fails with the system's error text when it cannot
// be started.
MaybeError start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace velmora::platform
