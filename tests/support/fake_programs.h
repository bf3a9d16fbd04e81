#pragma once

// Small shell scripts that stand in for outside programs (browser, file manager, URL
// handler), on POSIX systems; the fake program of support/fake_program.h runs everywhere.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/fake_program.h"
#include "support/test_files.h"

namespace velmora::testing {

// An executable /bin/sh script at `path` with `body` after the first line.
inline void write_script(const std::filesystem::path& path, std::string_view body)
{
    write_file(path, "#!/bin/sh\n" + std::string(body));
    ::chmod(path.c_str(), 0755);
}

// A program left running on its own (file manager, URL handler) that records each call,
// its arguments one per line, in a file of its own inside `calls`.
inline void write_opener(const std::filesystem::path& path, const std::filesystem::path& calls)
{
    std::filesystem::create_directories(calls);
    const std::string base = "\"" + calls.string() + "/$$";
    write_script(path, "printf '%s\\n' \"$@\" > " + base + ".part\" && /bin/mv " + base + ".part\" " + base + ".call\"\n");
}

// The calls recorded so far, once there are `count` of them. The opener runs on its own,
// so this waits for it (giving up after a generous while; the caller then sees fewer).
inline std::vector<std::string> wait_for_calls(const std::filesystem::path& calls, std::size_t count)
{
    return wait_for_call_files(calls, count);
}

}  // namespace velmora::testing
