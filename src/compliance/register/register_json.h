#pragma once

// The register as JSON text: the written form and the reading rules of the six records.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "compliance/register/json/json.h"
#include "compliance/register/records.h"
#include "compliance/result.h"

namespace velmora {

// The register text: two-space indentation, every key in record order, no newline at the end.
std::string serialize_state(const AppState& state);

// Takes one piece of the register text; false stops the writing.
using RegisterTextSink = std::function<bool(std::string_view)>;

// The same text handed over in pieces of about `piece` bytes (whole records, so a piece may be
// larger), built in `buffer`, which keeps its room (and meaningless bytes) from one call to the
// next. False when the sink refused a piece; nothing more is handed over after that.
bool serialize_state_in_pieces(const AppState& state, std::string& buffer, std::size_t piece,
                               const RegisterTextSink& sink);

// The same, handing over the buffer itself with the length of its piece: the sink may swap
// it for another buffer (of any room) and keep the piece while the text goes on in the other.
using RegisterBufferSink = std::function<bool(std::string& buffer, std::size_t length)>;
bool serialize_state_in_buffers(const AppState& state, std::string& buffer, std::size_t piece,
                                const RegisterBufferSink& sink);

// The register held in a whole register text, or the reader's error
// ("{description} at line {L} column {C}"). Never a partial register.
Result<AppState> read_state(std::string_view text);

// Told, between records and every few megabytes, that the reader will not look at the text
// before the given offset again, so that its memory can be let go while the records are built.
using TextLeftBehind = std::function<void(std::size_t offset)>;
Result<AppState> read_state(std::string_view text, const TextLeftBehind& left_behind);

// The operations of a whole inbox file's text: a top-level array gives its elements, any other
// value is one operation. The text must be one JSON value before anything else counts. Only the
// first `limit` operations are read; the others are checked as JSON and counted. A key given twice
// in one operation counts with its last value, faults carry no position, and an array form with
// more than seven values is "invalid length {n}, expected fewer elements in array".
struct OperationsReading {
    std::vector<EventInput> operations;  // all of them, when no error is set and count <= limit
    std::size_t count = 0;               // how many operations the text holds (without a json_error)
    MaybeError json_error;               // the text is not one JSON value: the reader's error
    MaybeError operation_error;          // the first faulty operation (within the limit)
};
OperationsReading read_operations(std::string_view text, std::size_t limit);

// Maps a key of an EventInput to its field: 0 system, 1 affectsPerson, ... 6 labelled;
// -1 for any other key.
int event_input_key(std::string_view key);

}  // namespace velmora
