#pragma once

// The fake outside program (support/fake_program.cpp), installed under any name with the
// steps it is to take, and the processes it reports.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace velmora::testing {

#ifdef _WIN32
inline constexpr std::string_view program_suffix = ".exe";
#else
inline constexpr std::string_view program_suffix = "";
#endif

// The folder of the running test program, where the fake program is built.
inline std::filesystem::path test_program_folder()
{
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    buffer.resize(::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
    return std::filesystem::path(buffer).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

// `name` as a program file of this system ("name.exe" on Windows).
inline std::filesystem::path program_file(const std::filesystem::path& folder, std::string_view name)
{
    return folder / u8path(std::string(name) + std::string(program_suffix));
}

// Installs the fake program as the file `program` (its name exactly as given), taking `steps`
// (see fake_program.cpp).
inline std::filesystem::path install_fake_program_as(const std::filesystem::path& program, std::string_view steps = "")
{
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(test_program_folder() / ("velmora-fake-program" + std::string(program_suffix)), program,
                               std::filesystem::copy_options::overwrite_existing);
    auto steps_file = program;
    steps_file.replace_extension(".steps");
    write_file(steps_file, steps);
    return program;
}

// Installs the fake program as `name` in `folder` ("name.exe" on Windows), taking `steps`.
inline std::filesystem::path install_fake_program(const std::filesystem::path& folder, std::string_view name,
                                                  std::string_view steps = "")
{
    return install_fake_program_as(program_file(folder, name), steps);
}

// Makes the system's own programs (file manager, URL handler) come from `folder`: on Windows
// they are taken from the Windows folder, which SystemRoot names; elsewhere from PATH.
inline void use_system_programs_in(ScopedEnv& env, const std::filesystem::path& folder)
{
    const auto text = folder.u8string();
    const std::string utf8(text.begin(), text.end());
    env.set("PATH", utf8).set("SystemRoot", utf8);
}

// Where the system program that a command names (a full path on Windows, a bare name
// elsewhere) lies once use_system_programs_in has pointed the system at `folder`.
inline std::filesystem::path system_program_in(const std::filesystem::path& folder, const std::filesystem::path& program)
{
    if (program.is_absolute()) return program;
    return folder / program;
}

// A path as a line of a steps file.
inline std::string step_path(const std::filesystem::path& path) { return utf8_text(path); }

// The text of `file`, which a program writes elsewhere and renames into place, once it can be
// read there; empty after a generous wait. Its name alone is not enough: on a loaded machine
// wine has shown the name before a read of it gave the text.
inline std::string wait_for_file(const std::filesystem::path& file)
{
    for (int attempt = 0; attempt < 3000; ++attempt) {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::string text(std::istreambuf_iterator<char>(in), {});
            if (!text.empty()) return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// The calls recorded so far in `calls` ("{pid}.call" files), once there are `count` of them.
inline std::vector<std::string> wait_for_call_files(const std::filesystem::path& calls, std::size_t count)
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

// Whether the process `id` is still running (a zombie counts as ended).
inline bool process_running(unsigned long id)
{
#ifdef _WIN32
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return false;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
#else
    if (::kill(static_cast<pid_t>(id), 0) != 0) return errno != ESRCH;
    const std::string stat = read_file("/proc/" + std::to_string(id) + "/stat");
    const auto close = stat.rfind(')');
    return !(close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0);
#endif
}

inline bool ends_within_a_while(unsigned long id)
{
    for (int i = 0; i < 1000 && process_running(id); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !process_running(id);
}

inline void end_process(unsigned long id)
{
#ifdef _WIN32
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
    if (process != nullptr) {
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
    }
#else
    ::kill(static_cast<pid_t>(id), SIGKILL);
#endif
}

}  // namespace velmora::testing
