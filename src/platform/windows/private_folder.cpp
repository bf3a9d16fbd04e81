#include "platform/windows/private_folder.h"

#include <aclapi.h>

#include <vector>

#include "platform/files.h"
#include "platform/windows/wide.h"

namespace velmora::platform {

namespace windows {

namespace {

// A security identifier in a buffer of its own.
using Sid = std::vector<unsigned char>;

PSID sid_of(const Sid& sid) { return const_cast<unsigned char*>(sid.data()); }

Sid well_known(WELL_KNOWN_SID_TYPE type)
{
    DWORD size = SECURITY_MAX_SID_SIZE;
    Sid sid(size);
    if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
}

// The user this process runs as (its token's user).
std::error_code process_user(Sid& user)
{
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return last_error();
    const Handle token(raw);
    DWORD size = 0;
    (void)::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return last_error();
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return last_error();
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    user.assign(bytes, bytes + ::GetLengthSid(sid));
    return {};
}

// Makes `folder` owned by `user`, with an access list of its own (nothing taken from the
// folder above) that gives full access to `user`, SYSTEM and the Administrators, and passes
// it on to everything made inside.
DWORD create_private(const std::wstring& folder, const Sid& user)
{
    const Sid system = well_known(WinLocalSystemSid);
    const Sid administrators = well_known(WinBuiltinAdministratorsSid);
    if (system.empty() || administrators.empty()) return ::GetLastError();
    const Sid* const allowed[] = {&user, &system, &administrators};
    DWORD size = sizeof(ACL);
    for (const Sid* sid : allowed) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + static_cast<DWORD>(sid->size());
    std::vector<DWORD> list((size + sizeof(DWORD) - 1) / sizeof(DWORD));  // aligned as an ACL must be
    auto* acl = reinterpret_cast<ACL*>(list.data());
    if (!::InitializeAcl(acl, size, ACL_REVISION)) return ::GetLastError();
    for (const Sid* sid : allowed) {
        if (!::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                     sid_of(*sid))) {
            return ::GetLastError();
        }
    }
    SECURITY_DESCRIPTOR descriptor{};
    if (!::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorOwner(&descriptor, sid_of(user), FALSE) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return ::GetLastError();
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    return ::CreateDirectoryW(folder.c_str(), &attributes) ? DWORD{0} : ::GetLastError();
}

}  // namespace

std::error_code private_folder_verdict(PSECURITY_DESCRIPTOR descriptor, PSID user)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr ||
        !::EqualSid(owner, user)) {
        return std::make_error_code(std::errc::permission_denied);
    }
    const auto others = std::make_error_code(std::errc::operation_not_permitted);
    BOOL present = FALSE;
    PACL acl = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present || acl == nullptr) {
        return others;
    }
    const Sid trusted[] = {well_known(WinLocalSystemSid), well_known(WinBuiltinAdministratorsSid),
                           well_known(WinCreatorOwnerSid)};
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(acl, i, &entry)) return others;
        switch (static_cast<const ACE_HEADER*>(entry)->AceType) {
        case ACCESS_DENIED_ACE_TYPE:
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
            continue;
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
            // The two share their layout up to the SID.
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            if (allowed->Mask == 0) continue;
            const PSID sid = &allowed->SidStart;
            if (::EqualSid(sid, user)) continue;
            bool known = false;
            for (const Sid& one : trusted) known = known || (!one.empty() && ::EqualSid(sid, sid_of(one)));
            if (known) continue;
            return others;
        }
        default:
            return others;
        }
    }
    return {};
}

}  // namespace windows

// Made with an access list for the user alone when missing. When there, it is looked at
// through a handle of its own, so that owner, access list and kind are all of one folder.
std::error_code make_private_folder(const std::filesystem::path& folder)
{
    windows::Sid user;
    if (const std::error_code error = windows::process_user(user)) return error;
    const std::wstring name = windows::system_path(folder);
    const DWORD made = windows::create_private(name, user);
    if (made != 0 && made != ERROR_ALREADY_EXISTS) return windows::windows_error(made);

    const windows::Handle handle(::CreateFileW(name.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                               nullptr));
    if (!handle) {
        const DWORD error = ::GetLastError();
        // Its owner may always read its access list (and, listing the folder above, its
        // attributes): a folder this user may not open so is another user's.
        if (error == ERROR_ACCESS_DENIED) return std::make_error_code(std::errc::permission_denied);
        return windows::windows_error(error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info)) return windows::last_error();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::make_error_code(std::errc::not_a_directory);

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD read = ::GetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         nullptr, nullptr, &descriptor);
    if (read != ERROR_SUCCESS) return windows::windows_error(read);
    const std::error_code verdict = windows::private_folder_verdict(descriptor, windows::sid_of(user));
    ::LocalFree(descriptor);
    return verdict;
}

}  // namespace velmora::platform
