#include "platform/instance_lock.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include "platform/os_error.h"

namespace velmora::platform {

namespace {

// FNV-1a over the bytes from a given start; two starts give a 128-bit name, so two folders
// sharing a lock by chance is out of the question.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash)
{
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string folder_key(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::weakly_canonical(folder, ec);
    if (ec) absolute = std::filesystem::absolute(folder, ec).lexically_normal();
    std::string text = absolute.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    char key[64];
    std::snprintf(key, sizeof key, "velmora-eu/%016llx%016llx",
                  static_cast<unsigned long long>(fnv1a(text, 0xcbf29ce484222325ull)),
                  static_cast<unsigned long long>(fnv1a(text, 0x84222325cbf29ce4ull)));
    return key;
}

}  // namespace

InstanceLock InstanceLock::acquire(const std::filesystem::path& folder)
{
    InstanceLock lock;
    // A socket bound in the abstract namespace: it lives outside every folder, and the
    // system frees the name when the last descriptor closes, also after a kill.
    // Close-on-exec: a browser or file manager started later must not inherit the lock and
    // keep the folder locked after this process has ended.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        lock.error_ = os_error_text(errno);
        return lock;
    }
    const std::string key = folder_key(folder);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace.
    std::memcpy(address.sun_path + 1, key.data(), key.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + key.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EADDRINUSE) {
            lock.state_ = State::busy;
        } else {
            lock.error_ = os_error_text(error);
        }
        return lock;
    }
    lock.fd_ = fd;
    lock.state_ = State::held;
    return lock;
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace velmora::platform
