#pragma once

// What make_private_folder asks of a folder's owner and access list on Windows. Windows only.

#include <windows.h>

#include <system_error>

namespace velmora::platform::windows {

// Whether the folder that `descriptor` (its owner and access list) describes belongs to `user`
// alone: none when it does; std::errc::permission_denied when its owner is not `user` (or it
// names none); std::errc::operation_not_permitted when its access list lets another user in.
// Apart from `user`, an entry may give access to SYSTEM and the Administrators, who can take
// any folder of the user's anyway, and to CREATOR OWNER, which gives the creator of an entry
// inside access to that entry, and only someone already let in can create one. Every other
// entry that gives any access counts, an inherit-only one too (it gives its access to what
// is made inside), and so does CREATOR GROUP (the creator's group holds other users), an entry
// of a kind not read here, and no access list at all (everyone may do anything). Entries that
// deny access only take it away and are no matter.
std::error_code private_folder_verdict(PSECURITY_DESCRIPTOR descriptor, PSID user);

}  // namespace velmora::platform::windows
