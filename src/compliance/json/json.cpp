#include "compliance/json/json.h"

namespace velmora {

Result<JsonValue> parse_json(std::string_view) { return Result<JsonValue>::fail("not yet available"); }
std::string unexpected_text(const JsonValue&) { return {}; }
std::string unexpected_float_text(double) { return {}; }
std::string unexpected_string_text(std::string_view) { return {}; }
void append_json_string(std::string&, std::string_view) {}
bool is_valid_utf8(std::string_view) { return false; }

}  // namespace velmora
