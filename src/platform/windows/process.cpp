#include "platform/process.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/os_error.h"
#include "platform/programs.h"
#include "platform/windows/wide.h"

namespace velmora::platform {

using windows::Handle;

namespace {

// One argument as the C runtime and CommandLineToArgvW split it again: quoted when it is
// empty or holds a space, tab or quote; a quote and the backslashes right before it (or
// before the closing quote) escaped with backslashes.
void append_argument(std::wstring& line, std::wstring_view argument)
{
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The program's own name comes first and is split by other rules (no escapes): it is only
// quoted, and a path cannot hold a quote.
std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    std::wstring line = L"\"" + program.native() + L"\"";
    for (const auto& argument : arguments) append_argument(line, windows::widen(argument));
    return line;
}

// A bare name is looked up on PATH before starting, so a missing program is told apart
// from one that fails later; a path is taken as it is.
Result<std::filesystem::path> resolve(const std::filesystem::path& program)
{
    if (program.has_parent_path() || program.is_absolute()) return Result<std::filesystem::path>::ok(program);
    if (auto found = find_on_path(display_path(program))) return Result<std::filesystem::path>::ok(*found);
    return Result<std::filesystem::path>::fail(os_error_text(windows::windows_error(ERROR_FILE_NOT_FOUND)));
}

// The null device for the standard handles: nothing is read from or shown of the program
// but its exit code. Inheritable, as the child must receive it; the list of handles given
// to the child names it alone, so no other inheritable handle of this process (a file the
// C runtime opened, say) goes with it.
Handle null_device()
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr));
}

// The attribute list that limits what the child inherits to `handles`.
class InheritedHandles {
public:
    explicit InheritedHandles(HANDLE handle) : handle_(handle)
    {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (size == 0 || !::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        initialised_ = true;
        if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_, sizeof handle_, nullptr,
                                         nullptr)) {
            return;
        }
        list_ = list;
    }
    ~InheritedHandles()
    {
        if (initialised_) ::DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()));
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    // None when the system could not make the list.
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    HANDLE handle_;
    std::vector<char> storage_;
    bool initialised_ = false;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct Started {
    Handle process;
    Handle thread;
};

Result<Started> start(const std::filesystem::path& program, const std::vector<std::string>& arguments, DWORD flags)
{
    auto path = resolve(program);
    if (!path) return Result<Started>::fail(path.error());
    std::wstring line = command_line(path.value(), arguments);
    const Handle null = null_device();
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    // Handles are inherited only through the list: without the null device or the list the
    // program inherits nothing at all, and its standard handles lead nowhere.
    std::optional<InheritedHandles> inherited;
    if (null) inherited.emplace(null.get());
    const bool inherit = inherited && inherited->get() != nullptr;
    if (inherit) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = startup.StartupInfo.hStdOutput = startup.StartupInfo.hStdError = null.get();
        startup.lpAttributeList = inherited->get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION info{};
    const std::wstring application = windows::system_path(path.value());
    if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
                          flags | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup.StartupInfo, &info)) {
        return Result<Started>::fail(os_error_text(windows::last_error(), display_path(path.value())));
    }
    return Result<Started>::ok({Handle(info.hProcess), Handle(info.hThread)});
}

}  // namespace

Result<ProcessEnd> run_and_wait(const std::filesystem::path& program,
                                const std::vector<std::string>& arguments,
                                std::chrono::milliseconds time_limit)
{
    using R = Result<ProcessEnd>;
    // The program and everything it starts run in one job; closing the job ends them all,
    // so a browser past its time limit leaves no helper processes behind.
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job) return R::fail(os_error_text(windows::last_error()));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return R::fail(os_error_text(windows::last_error()));
    }
    // Started suspended, so it cannot start anything before it is in the job.
    auto started = start(program, arguments, CREATE_SUSPENDED);
    if (!started) return R::fail(started.error());
    const HANDLE process = started.value().process.get();
    if (!::AssignProcessToJobObject(job.get(), process) || ::ResumeThread(started.value().thread.get()) == DWORD(-1)) {
        const auto error = windows::last_error();
        ::TerminateProcess(process, 1);
        return R::fail(os_error_text(error));
    }

    const auto deadline = std::chrono::steady_clock::now() + std::min(time_limit, std::chrono::milliseconds(std::chrono::hours(24 * 365)));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const DWORD wait = static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 0x7FFFFFFF));
        const DWORD result = ::WaitForSingleObject(process, wait);
        if (result == WAIT_OBJECT_0) break;
        if (result == WAIT_FAILED) {
            const auto error = windows::last_error();
            ::TerminateJobObject(job.get(), 1);
            return R::fail(os_error_text(error));
        }
        if (left.count() <= 0) {
            ::TerminateJobObject(job.get(), 1);
            ::WaitForSingleObject(process, INFINITE);
            DWORD code = 1;
            ::GetExitCodeProcess(process, &code);
            return R::ok({true, static_cast<int>(code)});
        }
    }
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return R::fail(os_error_text(windows::last_error()));
    return R::ok({false, static_cast<int>(code)});
}

MaybeError start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    // Its handles are closed at once: the program runs on its own and nothing waits for it.
    auto started = start(program, arguments, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP);
    if (!started) return started.error();
    return std::nullopt;
}

}  // namespace velmora::platform
