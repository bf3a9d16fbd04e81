#pragma once

// Exports of the operation side: the monitoring report of the newest checked operation
// and the linking kit (instructions and event schema) for linked software.

#include <filesystem>
#include <string>

#include "compliance/register/session.h"
#include "compliance/window/window.h"

namespace velmora {

// The linking instructions naming `inbox_folder`; no line feed after the last line.
std::string linking_instructions(const std::filesystem::path& inbox_folder);

// save_monitoring_report: writes the report of the newest EventRecord.
void export_monitoring_report(Window* window, const Session& session);

// prepare_linking: writes the instructions, then the event schema.
void export_linking_kit(Window* window, const Session& session);

}  // namespace velmora
