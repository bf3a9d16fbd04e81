// The one stand-in for outside programs (browser, file explorer, URL handler) in the tests,
// built for the system under test. Copies of it are installed under the names the code looks
// for; each copy does what the steps file beside it says ("{name}.steps", one step a line):
//   args FILE     append each argument, one per line, to FILE
//   call FOLDER   write the arguments, one per line, to FOLDER/{pid}.call (appearing whole)
//   pid FILE      write its process id and a line feed to FILE (appearing whole)
//   pdf           write a small PDF to the path of its "--print-to-pdf=" argument
//   print TEXT    write TEXT (maybe nothing) to the path of its "--print-to-pdf=" argument
//   arg VALUE     put VALUE before its own arguments for a later "exec"
//   exec PROGRAM  become PROGRAM, given the "arg" values and then its own arguments (POSIX
//                 only, for the one test that wraps a real browser; elsewhere it ends with 127)
//   stderr FILE   send its standard error, and that of the program it becomes, to FILE
//                 (POSIX only, as "exec")
//   child FILE    start a copy of itself that writes its id to FILE and sleeps for a minute
//   sleep MS      sleep that many milliseconds
//   exit N        end with exit code N (without steps it ends with 0)
//   kill          end through a signal (POSIX) or by terminating itself (Windows, code 9)

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace {

fs::path from_utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string to_utf8(const fs::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32
std::vector<std::string> arguments_of(int, char**)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(to_utf8(fs::path(wide[i])));
    ::LocalFree(wide);
    return arguments;
}

fs::path own_path()
{
    std::wstring buffer(32768, L'\0');
    buffer.resize(::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
    return fs::path(buffer);
}

unsigned long own_id() { return ::GetCurrentProcessId(); }

void start_child(const fs::path& pid_file)
{
    std::wstring line = L"\"" + own_path().native() + L"\" --sleeping-child \"" + pid_file.native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(own_path().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
}

[[noreturn]] void end_abruptly() { ::TerminateProcess(::GetCurrentProcess(), 9); std::abort(); }

int become(const std::string&, const std::vector<std::string>&) { return 127; }

void send_errors_to(const fs::path&) {}
#else
std::vector<std::string> arguments_of(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

fs::path own_path() { return fs::read_symlink("/proc/self/exe"); }

unsigned long own_id() { return static_cast<unsigned long>(::getpid()); }

void start_child(const fs::path& pid_file)
{
    const std::string program = own_path().string();
    std::string flag = "--sleeping-child";
    std::string file = pid_file.string();
    char* argv[] = {const_cast<char*>(program.c_str()), flag.data(), file.data(), nullptr};
    pid_t pid = 0;
    ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
}

[[noreturn]] void end_abruptly() { ::raise(SIGKILL); std::abort(); }

int become(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    return 127;
}

void send_errors_to(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}
#endif

// The file appears whole or not at all, so a test that waits for it never reads half of it.
void write_whole(const fs::path& file, const std::string& text)
{
    fs::path part = file;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::rename(part, file);
}

std::string lines(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const auto& argument : arguments) text += argument + "\n";
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = arguments_of(argc, argv);
    if (arguments.size() == 2 && arguments[0] == "--sleeping-child") {
        write_whole(from_utf8(arguments[1]), std::to_string(own_id()) + "\n");
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }

    fs::path steps_file = own_path();
    steps_file.replace_extension(".steps");
    std::ifstream steps(steps_file, std::ios::binary);
    std::vector<std::string> passed_on;
    std::string line;
    while (std::getline(steps, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto space = line.find(' ');
        const std::string step = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (step == "args") {
            std::ofstream(from_utf8(value), std::ios::binary | std::ios::app) << lines(arguments);
        } else if (step == "call") {
            write_whole(from_utf8(value) / (std::to_string(own_id()) + ".call"), lines(arguments));
        } else if (step == "pid") {
            write_whole(from_utf8(value), std::to_string(own_id()) + "\n");
        } else if (step == "pdf" || step == "print") {
            const std::string flag = "--print-to-pdf=";
            const std::string text = step == "pdf" ? "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n" : value;
            for (const auto& argument : arguments) {
                if (argument.rfind(flag, 0) == 0) {
                    std::ofstream(from_utf8(argument.substr(flag.size())), std::ios::binary) << text;
                }
            }
        } else if (step == "arg") {
            passed_on.push_back(value);
        } else if (step == "stderr") {
            send_errors_to(from_utf8(value));
        } else if (step == "exec") {
            passed_on.insert(passed_on.end(), arguments.begin(), arguments.end());
            return become(value, passed_on);
        } else if (step == "child") {
            start_child(from_utf8(value));
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(value)));
        } else if (step == "exit") {
            return std::stoi(value);
        } else if (step == "kill") {
            end_abruptly();
        }
    }
    return 0;
}
