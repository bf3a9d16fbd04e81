#pragma once

// Starting other programs: always with an argument list, never through a shell.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace velmora::platform {

struct ProcessEnd {
    // True when the time limit passed and the program was ended with everything it started
    // (its process group on POSIX, its job on Windows).
    bool timed_out = false;
    // The program's exit code; on POSIX 128 + the signal number when a signal ended it.
    int exit_code = 0;
};

// Starts `program` with `arguments` (input and output on the null device) and waits for it,
// at most `time_limit`. A bare program name (no folder) is looked up with find_on_path. On
// Windows the arguments travel as one command line quoted so that the program splits them
// back unchanged. Fails with the system's error text ("{} (os error {})") when it cannot be
// started or waited for.
Result<ProcessEnd> run_and_wait(const std::filesystem::path& program,
                                const std::vector<std::string>& arguments,
                                std::chrono::milliseconds time_limit);

// Starts `program` with `arguments` (input and output on the null device) and leaves it running
// on its own; nothing is left to reap. Fails with the system's error text when it cannot
// be started.
MaybeError start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace velmora::platform
