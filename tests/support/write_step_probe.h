#pragma once

// A probe on the steps after a whole-file write's content, installed for as long as it lives.

#include <utility>

#include "platform/files.h"

namespace velmora::testing {

class WriteStepProbe {
public:
    explicit WriteStepProbe(platform::WriteStepProbe probe) { platform::set_write_step_probe(std::move(probe)); }
    ~WriteStepProbe() { platform::set_write_step_probe(nullptr); }
    WriteStepProbe(const WriteStepProbe&) = delete;
    WriteStepProbe& operator=(const WriteStepProbe&) = delete;
};

}  // namespace velmora::testing
