#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/os_error.h"
#include "platform/programs.h"

extern char** environ;

namespace velmora::platform {

namespace {

// The argument vector of execve: the program, its arguments, a null pointer.
class ArgumentVector {
public:
    ArgumentVector(const std::filesystem::path& program, const std::vector<std::string>& arguments)
    {
        storage_.push_back(program.string());
        storage_.insert(storage_.end(), arguments.begin(), arguments.end());
        for (auto& s : storage_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() { return pointers_.data(); }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

// A bare name is looked up on PATH before starting, so a missing program is told apart
// from one that fails later; a path with a slash is taken as it is.
Result<std::filesystem::path> resolve(const std::filesystem::path& program)
{
    const std::string name = program.string();
    if (name.find('/') != std::string::npos) return Result<std::filesystem::path>::ok(program);
    if (auto found = find_on_path(name)) return Result<std::filesystem::path>::ok(*found);
    return Result<std::filesystem::path>::fail(os_error_text(ENOENT));
}

int exit_code_of(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

pid_t wait_for(pid_t pid, int* status, int options)
{
    pid_t r;
    do {
        r = ::waitpid(pid, status, options);
    } while (r == -1 && errno == EINTR);
    return r;
}

}  // namespace

Result<ProcessEnd> run_and_wait(const std::filesystem::path& program,
                                const std::vector<std::string>& arguments,
                                std::chrono::milliseconds time_limit)
{
    using R = Result<ProcessEnd>;
    auto path = resolve(program);
    if (!path) return R::fail(path.error());
    ArgumentVector argv(path.value(), arguments);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Nothing is read from or shown of the program but its exit code.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Its own process group, so that the program and every helper process it starts
    // can be ended together when the time limit passes.
    sigset_t no_signals;
    sigset_t default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.value().c_str(), &actions, &attributes, argv.get(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return R::fail(os_error_text(spawned));

    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    int status = 0;
    while (true) {
        const pid_t r = wait_for(pid, &status, WNOHANG);
        if (r == pid) return R::ok({false, exit_code_of(status)});
        if (r == -1) {
            const int error = errno;
            ::kill(-pid, SIGKILL);
            return R::fail(os_error_text(error));
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                                 std::chrono::milliseconds(20)));
    }
    ::kill(-pid, SIGKILL);
    wait_for(pid, &status, 0);
    return R::ok({true, exit_code_of(status)});
}

MaybeError start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    auto path = resolve(program);
    if (!path) return path.error();
    ArgumentVector argv(path.value(), arguments);
    const std::string file = path.value().string();

    // The program is started by a short-lived intermediate process, so it is adopted by
    // init and never becomes our zombie. A close-on-exec pipe carries the errno of a
    // failed start back; a successful exec closes it empty. Between fork and exec only
    // async-signal-safe calls are made.
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return os_error_text(errno);
    const pid_t middle = ::fork();
    if (middle == -1) {
        const int error = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return os_error_text(error);
    }
    if (middle == 0) {
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction default_action {};
            default_action.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &default_action, nullptr);
            const int null_fd = ::open("/dev/null", O_RDWR);
            if (null_fd >= 0) {
                ::dup2(null_fd, STDIN_FILENO);
                ::dup2(null_fd, STDOUT_FILENO);
                ::dup2(null_fd, STDERR_FILENO);
                if (null_fd > STDERR_FILENO) ::close(null_fd);
            }
            ::execve(file.c_str(), argv.get(), environ);
        }
        const int error = errno;
        if (child == -1 || child == 0) {
            [[maybe_unused]] auto written = ::write(pipe_fds[1], &error, sizeof error);
        }
        ::_exit(child == 0 ? 127 : 0);
    }
    ::close(pipe_fds[1]);
    int middle_status = 0;
    wait_for(middle, &middle_status, 0);
    int child_error = 0;
    ssize_t got;
    do {
        got = ::read(pipe_fds[0], &child_error, sizeof child_error);
    } while (got == -1 && errno == EINTR);
    ::close(pipe_fds[0]);
    if (got == static_cast<ssize_t>(sizeof child_error)) return os_error_text(child_error);
    return std::nullopt;
}

}  // namespace velmora::platform
