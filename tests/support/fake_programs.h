#pragma once

// Temporary folders, environment changes undone at the end of a test, and small shell
// scripts that stand in for outside programs (browser, file manager, URL handler).

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora::testing {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        // Give back write rights taken away by a test, so everything can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored)) ::chmod(it->path().c_str(), 0700);
        }
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets or unsets environment variables; the old values come back at the end of the scope.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (const auto& [name, old] : saved_) {
            if (old) ::setenv(name.c_str(), old->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

    ScopedEnv& set(const std::string& name, const std::string& value)
    {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
        return *this;
    }
    ScopedEnv& unset(const std::string& name)
    {
        remember(name);
        ::unsetenv(name.c_str());
        return *this;
    }

private:
    void remember(const std::string& name)
    {
        if (saved_.count(name)) return;
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An executable /bin/sh script at `path` with `body` after the first line.
inline void write_script(const std::filesystem::path& path, std::string_view body)
{
    write_file(path, "#!/bin/sh\n" + std::string(body));
    ::chmod(path.c_str(), 0755);
}

// A script that appends each of its arguments, one per line, to `log`, then runs `then`.
inline void write_recording_script(const std::filesystem::path& path, const std::filesystem::path& log,
                                   std::string_view then = "exit 0\n")
{
    write_script(path, "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() + "'; done\n" +
                           std::string(then));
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
    std::vector<std::string> found;
    for (int attempt = 0; attempt < 3000; ++attempt) {
        found.clear();
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(calls, ec)) {
            if (entry.path().extension() == ".call") found.push_back(read_file(entry.path()));
        }
        if (found.size() >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return found;
}

}  // namespace velmora::testing
