/*
 * Each function here gives a fixed answer: serialize_state gives an empty text, the three readers
 * fail with one message, and event_input_key gives -1 whatever the key.
 */
#include "compliance/register_json.h"

namespace velmora {

std::string serialize_state(const AppState&) { return {}; }
Result<AppState> read_state(std::string_view) { return Result<AppState>::fail("not yet available"); }
Result<EventInput> read_event_input(const JsonValue&) { return Result<EventInput>::fail("not yet available"); }
Result<std::vector<EventInput>> read_operations(const JsonValue&)
{
    return Result<std::vector<EventInput>>::fail("not yet available");
}
int event_input_key(std::string_view) { return -1; }

}  // namespace velmora
