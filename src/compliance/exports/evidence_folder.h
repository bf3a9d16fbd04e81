#pragma once

// The evidence folder of the last saved check: report copy, checklist of proofs and a
// folder for the user's documents.

#include <filesystem>
#include <string>

#include "compliance/register/records.h"
#include "compliance/result.h"
#include "compliance/register/session.h"
#include "compliance/window/window.h"

namespace velmora {

// The folder name of a check: its identifier with every character other than A-Z, a-z,
// 0-9 and "-" replaced by "_"; an identifier that gives no usable name gets one of its own.
std::string evidence_folder_name(const Assessment& assessment);

// Export root / "Velmora EU" / "Fascicoli" / folder name.
std::filesystem::path evidence_folder_for(const Assessment& assessment);

// The text of "checklist-prove.txt".
std::string evidence_checklist(const Assessment& assessment);

// Shows a folder in the file manager without waiting; the system's error text on failure.
MaybeError open_in_explorer(const std::filesystem::path& folder);

// Handlers of make_evidence_folder (changes the Session) and show_evidence_folder;
// they do nothing when `window` is null.
void create_evidence_folder(Window* window, Session& session);
void open_evidence_folder(Window* window, const Session& session);

}  // namespace velmora
