#pragma once

// The manual check of one operation described on the operation check form.

#include <cstdint>
#include <string_view>

#include "compliance/register/session.h"
#include "compliance/window/window.h"

namespace velmora {

// "PUOI PROCEDERE" for CONSENTITO, "NON PROCEDERE" for BLOCCARE, "CONTROLLA PRIMA" otherwise.
std::string_view verdict_label(std::string_view verdict);

// get_operation_result: refuses a form without a system name, with a name longer than
// system_name_limit characters or without an action box,
// otherwise evaluates the operation, records it, saves the register and shows the verdict.
// `window` is null when the window is gone; `now` is the time of the record.
void check_operation(Window* window, Session& session);
void check_operation(Window* window, Session& session, std::uint64_t now);

}  // namespace velmora
