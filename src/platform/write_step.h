#pragma once

// The steps after the content of a whole-file write, each made through the tests' probe.

#include <system_error>

#include "platform/files.h"

namespace velmora::platform::detail {

// The probe's error for `step` when it gives one, else what `call` gives.
template <class Call>
std::error_code write_step(WriteStep step, Call&& call);

std::error_code probe_write_step(WriteStep step);

template <class Call>
std::error_code write_step(WriteStep step, Call&& call)
{
    if (const std::error_code probed = probe_write_step(step)) return probed;
    return call();
}

}  // namespace velmora::platform::detail
