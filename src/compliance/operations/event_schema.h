#pragma once

// The JSON Schema of one inbox operation, exported with the linking kit and the register.

#include <string_view>

namespace velmora {

inline constexpr std::string_view event_schema_file_name = "velmora-eu-event-schema.json";

// Sixteen lines, no line feed after the last.
inline constexpr std::string_view event_schema_text =
    "{\n"
    "  \"$schema\": \"https://json-schema.org/draft/2020-12/schema\",\n"
    "  \"title\": \"Velmora EU event input\",\n"
    "  \"type\": \"object\",\n"
    "  \"additionalProperties\": false,\n"
    "  \"required\": [\"system\"],\n"
    "  \"properties\": {\n"
    "    \"system\": { \"type\": \"string\", \"minLength\": 1 },\n"
    "    \"affectsPerson\": { \"type\": \"boolean\" },\n"
    "    \"humanOversight\": { \"type\": \"boolean\" },\n"
    "    \"aiInteraction\": { \"type\": \"boolean\" },\n"
    "    \"disclosure\": { \"type\": \"boolean\" },\n"
    "    \"publicAiContent\": { \"type\": \"boolean\" },\n"
    "    \"labelled\": { \"type\": \"boolean\" }\n"
    "  }\n"
    "}";

}  // namespace velmora
