#pragma once

// The register as JSON text: the written form and the reading rules of the six records.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "compliance/json/json.h"
#include "compliance/records.h"
#include "compliance/result.h"

namespace velmora {

// The register text: two-space indentation, every key in record order, no newline at the end.
std::string serialize_state(const AppState& state);

// Takes one piece of the register text; false stops the writing.
using RegisterTextSink = std::function<bool(std::string_view)>;

// The same text handed over in pieces of about `piece` bytes (whole records, so a piece may be
// larger), built in `buffer`, which keeps its room from one call to the next. False when the
// sink refused a piece; nothing more is handed over after that.
bool serialize_state_in_pieces(const AppState& state, std::string& buffer, std::size_t piece,
                               const RegisterTextSink& sink);

// The register held in a whole register text, or the reader's error
// ("{description} at line {L} column {C}"). Never a partial register.
Result<AppState> read_state(std::string_view text);

// The inbox road: one operation read from an already parsed value (object or array form).
// A key given twice counts with its last value, errors carry no position, and an array form
// with more than seven values is "invalid length {n}, expected fewer elements in array".
Result<EventInput> read_event_input(const JsonValue& value);

// The operations of a whole inbox file: a top-level array gives its elements, any other value is
// one operation. The first faulty operation fails the whole file.
Result<std::vector<EventInput>> read_operations(const JsonValue& whole_file);

// Maps a key of an EventInput to its field: 0 system, 1 affectsPerson, ... 6 labelled;
// -1 for any other key.
int event_input_key(std::string_view key);

}  // namespace velmora
