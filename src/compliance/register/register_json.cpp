/*
 * Turns the register (AppState) into indented JSON text and reads it back, and reads inbox files
 * of operations. Writer fills a string through a raw cursor and grows it as needed; it either
 * builds the whole text (serialize_state) or hands what it has to a sink once a record ends
 * (serialize_state_in_buffers, serialize_state_in_pieces). On reading, RegisterReader pulls typed
 * values straight from a json_reader::Reader, guided by RecordShape tables that give each record's
 * keys and a per-field reader; read_state turns any JsonReadError into a failed Result.
 * read_operations reads one operation or an array of them, keeps operation faults while a JSON
 * fault anywhere takes precedence, and returns no operations when anything fails.
 */
#include "compliance/register/register_json.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "compliance/register/json/json_reader.h"

namespace velmora {

namespace {

// ---------------------------------------------------------------- written form

class Writer {
public:
    // The text is written straight into `out` through a cursor, with one room check per item.
    // Without a sink the whole text builds up in `out`; with one, what is written is handed over
    // and the cursor goes back to the start whenever a record ends with at least `piece` bytes.
    explicit Writer(std::string& out, const RegisterBufferSink* sink = nullptr, std::size_t piece = 0)
        : out_(out), sink_(sink), piece_(piece)
    {
        // All the room the buffer has is used; it is sized to it only once, as the size stays.
        if (out_.size() < out_.capacity()) out_.resize(out_.capacity());
        // base_ is the start of the current piece, cursor_ the next byte to write, and end_ one
        // past the usable room. All three are set again together wherever out_'s storage may have
        // moved.
        base_ = out_.data();
        cursor_ = base_;
        end_ = base_ + out_.size();
    }

    // Leaves `out` holding the text written, when there is no sink.
    void finish() { out_.resize(written()); }

    // Only called after a whole record, so a piece handed to the sink ends between records. For
    // example, with piece 65536 the records build up until at least 65536 bytes are written, and
    // then all of them go out at once; with piece 0 each record goes out alone.
    void record_done()
    {
        if (sink_ != nullptr && written() >= piece_) hand_over();
    }
    // Also called once at the end, by serialize_state_in_buffers, to hand over the tail. Once
    // refused, later calls only reset the cursor: writing goes on into the buffer, but nothing
    // more reaches the sink.
    void hand_over()
    {
        // After a refused piece the rest is dropped: the caller reports the failure.
        if (sink_ != nullptr && !refused_ && written() != 0) refused_ = !(*sink_)(out_, written());
        // The sink may have taken the buffer and left another in its place.
        if (out_.size() < out_.capacity()) out_.resize(out_.capacity());
        base_ = out_.data();
        cursor_ = base_;
        end_ = base_ + out_.size();
    }
    bool refused() const { return refused_; }

    // The depth sets the indentation of the contents; first_ keeps a comma from going before the
    // first item.
    void begin(char bracket)
    {
        room(1);
        *cursor_++ = bracket;
        ++depth_;
        first_ = true;
    }
    // The depth drops before the line break, so the bracket lines up with its opener. An empty {}
    // or [] leaves first_ set and gets no line break; afterwards first_ is cleared so the next
    // sibling gets its comma.
    void end(char bracket)
    {
        --depth_;
        if (!first_) line_break(false);
        room(1);
        *cursor_++ = bracket;
        first_ = false;
    }
    // Unlike field, the name goes through string() and is escaped, because answer keys are free
    // text.
    void key(std::string_view name)
    {
        item();
        string(name);
        put(": ");
    }
    // A name of our own records: plain ASCII, nothing to escape.
    void field(std::string_view name)
    {
        item();
        // The room is the name plus two quotes, the colon and the space.
        room(name.size() + 4);
        *cursor_++ = '"';
        std::memcpy(cursor_, name.data(), name.size());
        cursor_ += name.size();
        std::memcpy(cursor_, "\": ", 3);
        cursor_ += 3;
    }
    void item()
    {
        // A comma goes only before items after the first of their container.
        line_break(!first_);
        first_ = false;
    }
    void string(std::string_view value)
    {
        // Room is taken for the longest escaped form of value.size() bytes, so put_json_string
        // needs no checks of its own and returns the new cursor.
        room(json_string_room(value.size()));
        cursor_ = put_json_string(cursor_, value);
    }
    void flag(bool value) { put(value ? std::string_view("true") : std::string_view("false")); }
    // An empty OptionalFlag is written as null.
    void optional_flag(const OptionalFlag& value) { put(value ? (*value ? "true" : "false") : "null"); }
    void count(std::uint64_t value)
    {
        // 18446744073709551615 has 20 digits, so to_chars always has enough room here.
        room(20);  // the digits of 2^64 - 1
        cursor_ = std::to_chars(cursor_, end_, value).ptr;
    }

    void string_member(std::string_view name, std::string_view value)
    {
        field(name);
        string(value);
    }
    void flag_member(std::string_view name, bool value)
    {
        field(name);
        flag(value);
    }
    void count_member(std::string_view name, std::uint64_t value)
    {
        field(name);
        count(value);
    }

private:
    std::size_t written() const { return static_cast<std::size_t>(cursor_ - base_); }
    void room(std::size_t bytes)
    {
        // Grows only when the span left before end_ is smaller than the request.
        if (static_cast<std::size_t>(end_ - cursor_) < bytes) grow(bytes);
    }
    void grow(std::size_t bytes)
    {
        const std::size_t used = written();
        // The size at least doubles, is never under 4096, and always fits the request. For
        // example, 3000 bytes used, size 3000 and 20 needed give max(3020, 6000, 4096) = 6000. The
        // three pointers are rebuilt because resize may move the data.
        out_.resize(std::max({used + bytes, out_.size() * 2, std::size_t{4096}}));
        base_ = out_.data();
        cursor_ = base_ + used;
        end_ = base_ + out_.size();
    }
    void put(std::string_view bytes)
    {
        room(bytes.size());
        std::memcpy(cursor_, bytes.data(), bytes.size());
        cursor_ += bytes.size();
    }
    // An optional comma, the line feed and the indentation: the register has hundreds of
    // thousands of lines, and its records are shallow, so sixteen bytes are copied whole and
    // only those that belong are kept.
    void line_break(bool comma)
    {
        // Without a comma the copy starts one byte later, at the line feed. Past the 16 bytes
        // copied there is still the rest of the literal, so reading is always within it.
        static constexpr char breaks[] = ",\n                ";  // a comma, a line feed, 16 spaces
        const std::size_t indent = static_cast<std::size_t>(depth_) * 2;
        const std::size_t length = indent + (comma ? 2 : 1);
        // This holds up to depth 7. For example, depth 3 with a comma has indent 6 and length 8:
        // sixteen bytes are copied, the cursor moves 8, and the extra spaces are overwritten by
        // what follows.
        if (indent + 2 <= 16) {
            room(16);
            std::memcpy(cursor_, breaks + (comma ? 0 : 1), 16);
            cursor_ += length;
            return;
        }
        // Deeper levels write the comma, the line feed and the spaces one by one.
        room(length);
        if (comma) *cursor_++ = ',';
        *cursor_++ = '\n';
        std::memset(cursor_, ' ', indent);
        cursor_ += indent;
    }

    // Until finish(), the size of out_ is the room available and not the length of the text.
    std::string& out_;
    char* base_ = nullptr;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
    // A null sink means the whole text stays in out_.
    const RegisterBufferSink* sink_;
    std::size_t piece_;
    bool refused_ = false;
    // Each level indents two spaces.
    int depth_ = 0;
    bool first_ = true;
};

void write_input(Writer& w, const EventInput& input)
{
    w.begin('{');
    w.string_member("system", input.system);
    // The names and their order match event_input_keys entries 1 to 6 and input_flag's cases.
    const std::pair<const char*, const OptionalFlag*> flags[] = {
        {"affectsPerson", &input.affectsPerson}, {"humanOversight", &input.humanOversight},
        {"aiInteraction", &input.aiInteraction}, {"disclosure", &input.disclosure},
        {"publicAiContent", &input.publicAiContent}, {"labelled", &input.labelled},
    };
    for (const auto& [name, flag] : flags) {
        w.field(name);
        w.optional_flag(*flag);
    }
    w.end('}');
}

void write_assessment(Writer& w, const Assessment& a)
{
    w.begin('{');
    // Fields are written in assessment_shape's table order, which is the order the array form of a
    // record is read in.
    w.string_member("assessmentId", a.assessmentId);
    w.string_member("subjectName", a.subjectName);
    w.string_member("projectName", a.projectName);
    w.string_member("role", a.role);
    w.string_member("compiler", a.compiler);
    w.string_member("responsible", a.responsible);
    w.string_member("participants", a.participants);
    w.string_member("approver", a.approver);
    w.count_member("createdAt", a.createdAt);
    w.string_member("appVersion", a.appVersion);
    w.string_member("regulationVersion", a.regulationVersion);
    w.string_member("classification", a.classification);
    w.flag_member("operationalYes", a.operationalYes);
    w.count_member("evidenceCoverage", a.evidenceCoverage);
    w.field("answers");
    w.begin('{');
    // Answers come out in the map's own iteration order; each question goes through key() and is
    // escaped.
    for (const auto& [question, yes] : a.answers) {
        w.key(question);
        w.flag(yes);
    }
    w.end('}');
    w.string_member("report", a.report);
    w.end('}');
}

void write_event(Writer& w, const EventRecord& e)
{
    w.begin('{');
    // Fields follow event_record_shape's table order.
    w.count_member("occurredAt", e.occurredAt);
    w.string_member("sourceFile", e.sourceFile);
    w.field("input");
    write_input(w, e.input);
    w.string_member("verdict", e.verdict);
    w.flag_member("operationalYes", e.operationalYes);
    w.string_member("severity", e.severity);
    w.field("reasons");
    w.begin('[');
    for (const auto& reason : e.reasons) {
        w.item();
        w.string(reason);
    }
    w.end(']');
    w.string_member("report", e.report);
    w.end('}');
}

// ---------------------------------------------------------------- reading

using json_reader::JsonReadError;
using json_reader::NumberKind;
using json_reader::Reader;

// Declared ahead because RecordShape's read_field pointer takes a RegisterReader.
class RegisterReader;

// A record's key table: a key's index is the field number passed to read_field, and read_record
// tracks seen fields in a 32-bit set, so a shape holds at most 32 keys. `expected` names the
// record in type errors, and deny_unknown refuses keys not in the table.
template <class Record>
struct RecordShape {
    std::string_view expected;  // "struct Settings"
    std::vector<std::string_view> keys;
    bool deny_unknown;
    void (*read_field)(RegisterReader&, Record&, std::size_t);

    int find(std::string_view key) const
    {
        // A linear search: the tables hold at most 16 keys.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == key) return static_cast<int>(i);
        }
        return -1;
    }
};

// Index 0 is the system text; indices 1 to 6 are the flags that input_flag maps.
constexpr std::array<std::string_view, 7> event_input_keys = {
    "system", "affectsPerson", "humanOversight", "aiInteraction", "disclosure", "publicAiContent", "labelled",
};

std::string unknown_input_field(std::string_view key)
{
    // For example, key "x" gives "unknown field `x`, expected one of `system`, `affectsPerson`, …
    // `labelled`", listing all seven keys.
    std::string text = "unknown field `" + std::string(key) + "`, expected one of ";
    for (std::size_t i = 0; i < event_input_keys.size(); ++i) {
        if (i > 0) text += ", ";
        text += "`" + std::string(event_input_keys[i]) + "`";
    }
    return text;
}

OptionalFlag* input_flag(EventInput& input, std::size_t field)
{
    // Field 0 (system) and any index past 6 give nullptr; the callers pass only 1 to 6 here.
    switch (field) {
    case 1: return &input.affectsPerson;
    case 2: return &input.humanOversight;
    case 3: return &input.aiInteraction;
    case 4: return &input.disclosure;
    case 5: return &input.publicAiContent;
    case 6: return &input.labelled;
    default: return nullptr;
    }
}

// Reads typed values straight from the text, so every error is placed where the reader stands.
class RegisterReader {
public:
    explicit RegisterReader(Reader& reader, const TextLeftBehind* left_behind = nullptr)
        : r(reader), left_behind_(left_behind)
    {
    }

    // The opening quote is checked and eaten here; parse_string reads the rest. out is cleared
    // first, because parse_string writes into it.
    void read_string(std::string& out)
    {
        const int c = first_byte();
        if (c != '"') invalid_type("a string");
        r.eat();
        out.clear();
        r.parse_string(out);
    }

    void read_flag(bool& out)
    {
        const int c = first_byte();
        // The first letter picks the word; parse_ident then requires the rest of "true" or
        // "false".
        if (c != 't' && c != 'f') invalid_type("a boolean");
        r.eat();
        r.parse_ident(c == 't' ? "rue" : "alse");
        out = c == 't';
    }

    void read_optional_flag(OptionalFlag& out)
    {
        // null empties the flag; anything else must be a boolean.
        if (r.parse_whitespace() == 'n') {
            r.eat();
            r.parse_ident("ull");
            out.reset();
            return;
        }
        bool value = false;
        read_flag(value);
        out = value;
    }

    // Counts (u64) and small numbers (u8).
    std::uint64_t read_unsigned(std::uint64_t max, std::string_view expected)
    {
        // A leading minus is eaten and the number is parsed as negative. For example, -1 or 300
        // read as "u8" is an integer out of range and gives "invalid value: …", while 1.5 gives
        // "invalid type: …"; both name `expected`.
        const int c = first_byte();
        if (c != '-' && (c < '0' || c > '9')) invalid_type(expected);
        if (c == '-') r.eat();
        const json_reader::Number n = r.parse_number(c != '-');
        if (n.kind == NumberKind::unsigned_integer && n.unsigned_value <= max) return n.unsigned_value;
        // Any integer literal is a value out of range; only a fraction or exponent is another type.
        const bool integer = n.kind != NumberKind::floating;
        fail_here((integer ? "invalid value: " : "invalid type: ") + json_reader::unexpected_number_text(n) +
                  ", expected " + std::string(expected));
    }

    template <class T, class ReadElement>
    void read_list(std::vector<T>& out, ReadElement read_element)
    {
        // Elements are appended: out is not cleared first. Each one starts default-constructed.
        const int c = first_byte();
        if (c != '[') invalid_type("a sequence");
        r.enter();
        r.eat();
        bool first = true;
        while (r.has_next_element(first)) {
            T element{};
            read_element(element);
            out.push_back(std::move(element));
            // Every 4 MiB (4194304 bytes) of text past the last report, the reader forgets what
            // lies before its index and left_behind_ is told the new index, so a caller can let go
            // of text already read.
            if (left_behind_ != nullptr && r.index() - left_behind_at_ >= left_behind_stretch) {
                r.forget_before(r.index());
                left_behind_at_ = r.index();
                (*left_behind_)(left_behind_at_);
            }
        }
        r.leave();
        r.end_seq();
    }

    void read_answers(Answers& out)
    {
        const int c = first_byte();
        if (c != '{') invalid_type("a map");
        r.enter();
        r.eat();
        bool first = true;
        while (r.has_next_key(first)) {
            std::string key;
            r.parse_string(key);
            r.parse_object_colon();
            bool yes = false;
            read_flag(yes);
            // The insertion keeps the later value of a repeated question.
            out.insert_or_assign(std::move(key), yes);  // a repeated key: the later value counts
        }
        r.leave();
        r.end_map();
    }

    // Fields not given take the defaults of the record's own type.
    template <class Record>
    void read_record(Record& out, const RecordShape<Record>& shape)
    {
        // The record starts from its type's defaults, so in the array form missing trailing fields
        // keep them.
        out = Record{};
        const int c = first_byte();
        if (c == '[') {
            r.enter();
            r.eat();
            bool first = true;
            for (std::size_t i = 0; i < shape.keys.size(); ++i) {
                // Fields are read by position; a shorter array stops early.
                if (!r.has_next_element(first)) break;
                shape.read_field(*this, out, i);
            }
            r.leave();
            r.end_seq();  // a value beyond the last field: "trailing characters"
            return;
        }
        if (c != '{') invalid_type(shape.expected);
        r.enter();
        r.eat();
        // Bits are indexed by field number; a second key for the same field is refused as a
        // duplicate.
        std::bitset<32> seen;
        bool first = true;
        try {
            while (r.has_next_key(first)) {
                std::string key;
                r.parse_string(key);
                const int field = shape.find(key);
                if (field < 0) {
                    // Only event_input_shape sets deny_unknown; other records skip the value of an
                    // unknown key.
                    if (shape.deny_unknown) throw JsonReadError{unknown_input_field(key)};
                    r.parse_object_colon();
                    r.skip_value();
                    continue;
                }
                if (seen[static_cast<std::size_t>(field)]) throw JsonReadError{"duplicate field `" + key + "`"};
                seen[static_cast<std::size_t>(field)] = true;
                r.parse_object_colon();
                shape.read_field(*this, out, static_cast<std::size_t>(field));
            }
        } catch (JsonReadError& error) {
            // A fault of the record itself is placed where closing the object leaves the reader.
            if (!error.positioned) {
                r.skip_close('}');
                r.place(error);
            }
            throw;
        }
        r.leave();
        r.end_map();
    }

private:
    int first_byte()
    {
        const int c = r.parse_whitespace();
        // Running out of text where a value should start is an error placed at the end.
        if (c == json_reader::end_of_text) throw r.peek_error("EOF while parsing a value");
        return c;
    }

    [[noreturn]] void fail_here(std::string description)
    {
        JsonReadError error{std::move(description)};
        // The error is placed at the reader's current position.
        r.place(error);
        throw error;
    }

    // The reader takes the value that does not fit before it names it.
    [[noreturn]] void invalid_type(std::string_view expected)
    {
        std::string found;
        const int c = r.peek_or_null();
        // Scalars are eaten so the error sits after the offending value; a sequence or map is only
        // named, not skipped. A byte that can start no value gives "expected value" instead.
        switch (c) {
        case 'n':
            r.eat();
            r.parse_ident("ull");
            found = "null";
            break;
        case 't':
        case 'f':
            r.eat();
            r.parse_ident(c == 't' ? "rue" : "alse");
            found = c == 't' ? "boolean `true`" : "boolean `false`";
            break;
        case '"': {
            r.eat();
            std::string value;
            r.parse_string(value);
            found = unexpected_string_text(value);
            break;
        }
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default: {
            if (c != '-' && (c < '0' || c > '9')) throw r.peek_error("expected value");
            if (c == '-') r.eat();
            found = json_reader::unexpected_number_text(r.parse_number(c != '-'));
        }
        }
        fail_here("invalid type: " + found + ", expected " + std::string(expected));
    }

    // How far the reader goes between two calls of `left_behind_`.
    static constexpr std::size_t left_behind_stretch = std::size_t{4} << 20;

    Reader& r;
    const TextLeftBehind* left_behind_;
    // The reader index at the last report; 0 before any.
    std::size_t left_behind_at_ = 0;
};

// The records, field by field in table order.

void read_event_input_field(RegisterReader& in, EventInput& input, std::size_t field)
{
    // Field 0 is the system text; fields 1 to 6 go to input_flag.
    if (field == 0) {
        in.read_string(input.system);
    } else {
        in.read_optional_flag(*input_flag(input, field));
    }
}

// The only shape with deny_unknown set, so an unknown key in an operation's input fails the whole
// register.
const RecordShape<EventInput> event_input_shape{
    "struct EventInput",
    {event_input_keys.begin(), event_input_keys.end()},
    true,
    read_event_input_field,
};

// The two settings are read in either form; unknown keys are skipped.
const RecordShape<Settings> settings_shape{
    "struct Settings",
    {"monitoring", "activeModule"},
    false,
    [](RegisterReader& in, Settings& s, std::size_t field) {
        if (field == 0) in.read_flag(s.monitoring);
        else in.read_string(s.activeModule);
    },
};

const RecordShape<Project> project_shape{
    "struct Project",
    {"name", "createdAt"},
    false,
    [](RegisterReader& in, Project& p, std::size_t field) {
        if (field == 0) in.read_string(p.name);
        else p.createdAt = in.read_unsigned(UINT64_MAX, "u64");
    },
};

const RecordShape<Assessment> assessment_shape{
    "struct Assessment",
    {"assessmentId", "subjectName", "projectName", "role", "compiler", "responsible", "participants", "approver",
     "createdAt", "appVersion", "regulationVersion", "classification", "operationalYes", "evidenceCoverage",
     "answers", "report"},
    false,
    [](RegisterReader& in, Assessment& a, std::size_t field) {
        std::string* const texts[] = {&a.assessmentId, &a.subjectName, &a.projectName, &a.role,
                                      &a.compiler, &a.responsible, &a.participants, &a.approver};
        switch (field) {
        case 8: a.createdAt = in.read_unsigned(UINT64_MAX, "u64"); break;
        case 9: in.read_string(a.appVersion); break;
        case 10: in.read_string(a.regulationVersion); break;
        case 11: in.read_string(a.classification); break;
        case 12: in.read_flag(a.operationalYes); break;
        // read_unsigned has already kept the value at or under 255, so the cast keeps it.
        case 13: a.evidenceCoverage = static_cast<std::uint8_t>(in.read_unsigned(UINT8_MAX, "u8")); break;
        case 14: in.read_answers(a.answers); break;
        case 15: in.read_string(a.report); break;
        // Fields 0 to 7 are the eight texts listed in `texts`, in table order.
        default: in.read_string(*texts[field]);
        }
    },
};

const RecordShape<EventRecord> event_record_shape{
    "struct EventRecord",
    {"occurredAt", "sourceFile", "input", "verdict", "operationalYes", "severity", "reasons", "report"},
    false,
    [](RegisterReader& in, EventRecord& e, std::size_t field) {
        switch (field) {
        case 0: e.occurredAt = in.read_unsigned(UINT64_MAX, "u64"); break;
        case 1: in.read_string(e.sourceFile); break;
        case 2: in.read_record(e.input, event_input_shape); break;
        case 3: in.read_string(e.verdict); break;
        case 4: in.read_flag(e.operationalYes); break;
        case 5: in.read_string(e.severity); break;
        case 6: in.read_list(e.reasons, [&](std::string& reason) { in.read_string(reason); }); break;
        default: in.read_string(e.report);
        }
    },
};

void read_settings(RegisterReader& in, Settings& s) { in.read_record(s, settings_shape); }
void read_projects(RegisterReader& in, std::vector<Project>& list)
{
    in.read_list(list, [&](Project& p) { in.read_record(p, project_shape); });
}
void read_assessments(RegisterReader& in, std::vector<Assessment>& list)
{
    in.read_list(list, [&](Assessment& a) { in.read_record(a, assessment_shape); });
}
void read_events(RegisterReader& in, std::vector<EventRecord>& list)
{
    in.read_list(list, [&](EventRecord& e) { in.read_record(e, event_record_shape); });
}

const RecordShape<AppState> app_state_shape{
    "struct AppState",
    {"version", "settings", "projects", "assessments", "events"},
    false,
    [](RegisterReader& in, AppState& s, std::size_t field) {
        switch (field) {
        // Values above 255 fail as "invalid value …, expected u8".
        case 0: s.version = static_cast<std::uint8_t>(in.read_unsigned(UINT8_MAX, "u8")); break;
        case 1: read_settings(in, s.settings); break;
        case 2: read_projects(in, s.projects); break;
        case 3: read_assessments(in, s.assessments); break;
        default: read_events(in, s.events);
        }
    },
};

// ---------------------------------------------------------------- the inbox road
//
// The text is read once, from start to end. A fault of an operation is kept, not thrown, while the
// reader goes on: a fault of the JSON anywhere in the text comes before it. Values are kept only
// as far as a field needs them, so a file costs little more memory than its own text.

using json_reader::Keep;

// Unlike RegisterReader, this works on a value already parsed and returns the fault text instead
// of throwing, so the caller can keep reading.
MaybeError read_input_field(EventInput& input, std::size_t field, JsonValue& value)
{
    if (field == 0) {
        if (value.kind != JsonKind::string) return "invalid type: " + unexpected_text(value) + ", expected a string";
        input.system = std::move(value.text);
        return std::nullopt;
    }
    OptionalFlag& flag = *input_flag(input, field);
    if (value.kind == JsonKind::null) {
        flag.reset();
    } else if (value.kind == JsonKind::boolean) {
        flag = value.boolean;
    } else {
        return "invalid type: " + unexpected_text(value) + ", expected a boolean";
    }
    return std::nullopt;
}

// A key may come more than once: each field is checked at the place of its first key, with the
// value of its last, and an unknown key at its own place; the first fault in that order counts.
MaybeError read_operation_object(Reader& r, EventInput& input)
{
    // A trace: {"labelled": 5, "zz": 1, "system": "a"} gives labelled first at 0, the unknown key
    // at 1 and system at 2. Sorted by first place, labelled is checked and its fault, "expected a
    // boolean", is returned. Had labelled been true, system (2 > 1) would stop the loop and the
    // unknown field would be reported.
    constexpr std::size_t nowhere = SIZE_MAX;
    struct Field {
        std::size_t first = nowhere;
        JsonValue last;
    };
    std::array<Field, event_input_keys.size()> fields;
    std::size_t unknown_at = nowhere;
    std::string unknown_key;

    r.enter();
    r.eat();
    bool first = true;
    // `place` counts every key, known or not, so places are unique and only the unused fields
    // share SIZE_MAX.
    for (std::size_t place = 0; r.has_next_key(first); ++place) {
        std::string key;
        r.parse_string(key);
        r.parse_object_colon();
        const int field = event_input_key(key);
        if (field < 0) {
            if (unknown_at == nowhere) {
                unknown_at = place;
                unknown_key = std::move(key);
            }
            r.skip_value();
            continue;
        }
        Field& f = fields[static_cast<std::size_t>(field)];
        if (f.first == nowhere) f.first = place;
        // Each repeat of a key replaces the value kept, while the first place stays.
        f.last = r.parse_value(Keep::scalar);
    }
    r.leave();
    r.end_map();

    std::array<std::size_t, event_input_keys.size()> order;
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Fields never given sort last, at SIZE_MAX, and stop the loop.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return fields[a].first < fields[b].first; });
    for (const std::size_t field : order) {
        if (fields[field].first == nowhere || fields[field].first > unknown_at) break;
        if (auto fault = read_input_field(input, field, fields[field].last)) return fault;
    }
    if (unknown_at != nowhere) return unknown_input_field(unknown_key);
    return std::nullopt;
}

MaybeError read_operation_array(Reader& r, EventInput& input)
{
    // Fields go by position; after the first fault the remaining elements are only skipped.
    MaybeError fault;
    std::size_t length = 0;
    r.enter();
    r.eat();
    bool first = true;
    for (; r.has_next_element(first); ++length) {
        if (length < event_input_keys.size() && !fault) {
            JsonValue value = r.parse_value(Keep::scalar);
            fault = read_input_field(input, length, value);
        } else {
            r.skip_value();
        }
    }
    r.leave();
    r.end_seq();
    // A length fault is reported only when no field fault came first. For example, nine valid
    // elements give "invalid length 9, expected fewer elements in array".
    if (!fault && length > event_input_keys.size()) {
        fault = "invalid length " + std::to_string(length) + ", expected fewer elements in array";
    }
    return fault;
}

MaybeError read_operation(Reader& r, EventInput& input)
{
    const int c = r.parse_whitespace();
    if (c == '{') return read_operation_object(r, input);
    if (c == '[') return read_operation_array(r, input);
    // Any other value is parsed to name it in the type error.
    const JsonValue value = r.parse_value(Keep::scalar);
    return "invalid type: " + unexpected_text(value) + ", expected struct EventInput";
}

}  // namespace

namespace {

void write_state(Writer& w, const AppState& state)
{
    w.begin('{');
    // The version and settings stay in the first piece, since record_done is called only after
    // each project, assessment and event.
    w.count_member("version", state.version);
    w.key("settings");
    w.begin('{');
    w.flag_member("monitoring", state.settings.monitoring);
    w.string_member("activeModule", state.settings.activeModule);
    w.end('}');
    w.key("projects");
    w.begin('[');
    for (const auto& p : state.projects) {
        w.item();
        w.begin('{');
        w.string_member("name", p.name);
        w.count_member("createdAt", p.createdAt);
        w.end('}');
        w.record_done();
    }
    w.end(']');
    w.key("assessments");
    w.begin('[');
    for (const auto& a : state.assessments) {
        w.item();
        write_assessment(w, a);
        w.record_done();
    }
    w.end(']');
    w.key("events");
    w.begin('[');
    for (const auto& e : state.events) {
        w.item();
        write_event(w, e);
        w.record_done();
    }
    w.end(']');
    w.end('}');
}

}  // namespace

// Used when the whole text is wanted in one string; the estimate below is only a reserve, and
// Writer grows past it when needed.
std::string serialize_state(const AppState& state)
{
    std::string text;
    // Room for the whole text up front: one allocation for a register of any size.
    std::size_t room = 1024 + state.projects.size() * 128;
    for (const auto& p : state.projects) room += p.name.size();
    for (const auto& a : state.assessments) {
        room += 1024 + a.answers.size() * 24 + a.report.size() + a.regulationVersion.size() + a.projectName.size();
        for (const auto& [question, yes] : a.answers) room += question.size();
    }
    for (const auto& e : state.events) {
        room += 640 + e.report.size() + e.sourceFile.size() + e.input.system.size();
        for (const auto& reason : e.reasons) room += reason.size() + 16;
    }
    text.reserve(room + room / 16);  // escapes grow a text a little
    Writer w(text);
    write_state(w, state);
    w.finish();
    return text;
}

// Adapts a text sink: each buffer handed over is seen as its first `length` bytes.
bool serialize_state_in_pieces(const AppState& state, std::string& buffer, std::size_t piece,
                               const RegisterTextSink& sink)
{
    return serialize_state_in_buffers(state, buffer, piece, [&sink](std::string& full, std::size_t length) {
        return sink(std::string_view(full.data(), length));
    });
}

bool serialize_state_in_buffers(const AppState& state, std::string& buffer, std::size_t piece,
                                const RegisterBufferSink& sink)
{
    // The buffer is reused for every piece unless the sink puts another in its place.
    Writer w(buffer, &sink, piece);
    write_state(w, state);
    // Hands over the tail after the last record. The result is false when the sink refused any
    // piece.
    w.hand_over();
    return !w.refused();
}

Result<AppState> read_state(std::string_view text) { return read_state(text, nullptr); }

Result<AppState> read_state(std::string_view text, const TextLeftBehind& left_behind)
{
    // Text that is not UTF-8 fails before any parsing.
    if (!is_valid_utf8(text)) return Result<AppState>::fail(std::string(invalid_utf8_text));
    Reader reader(text);
    // A key a record passes over holds well-formed JSON of any kind.
    reader.accept_any_number_passed_over();
    // An empty left_behind function is passed on as a null pointer, so no reports are made.
    RegisterReader in(reader, left_behind ? &left_behind : nullptr);
    try {
        AppState state;
        in.read_record(state, app_state_shape);
        // Called after the top record is read, so what follows that record also goes through the
        // reader's end check.
        reader.end();
        return Result<AppState>::ok(std::move(state));
    } catch (const JsonReadError& error) {
        return Result<AppState>::fail(error.text());
    }
}

int event_input_key(std::string_view key)
{
    // The index in event_input_keys, or -1 for an unknown key.
    for (std::size_t i = 0; i < event_input_keys.size(); ++i) {
        if (event_input_keys[i] == key) return static_cast<int>(i);
    }
    return -1;
}

OperationsReading read_operations(std::string_view text, std::size_t limit)
{
    // The text is either one operation or an array of them.
    OperationsReading reading;
    if (!is_valid_utf8(text)) {
        reading.json_error = std::string(invalid_utf8_text);
        return reading;
    }
    Reader r(text);
    // The input is pushed even when it has a fault; every failure empties the list at the end.
    const auto read_one = [&] {
        EventInput input;
        reading.operation_error = read_operation(r, input);
        reading.operations.push_back(std::move(input));
    };
    try {
        if (r.parse_whitespace() == '[') {
            r.enter();
            r.eat();
            bool first = true;
            while (r.has_next_element(first)) {
                // Past the limit or a fault the file is refused: the rest is only checked as JSON.
                if (++reading.count > limit || reading.operation_error) {
                    r.skip_value();
                } else {
                    read_one();
                }
            }
            r.leave();
            r.end_seq();
        } else {
            reading.count = 1;
            read_one();
        }
        r.end();
    } catch (const JsonReadError& error) {
        reading.json_error = error.text();
        // A JSON fault replaces any operation fault, since the whole text is not valid JSON.
        reading.operation_error.reset();
    }
    if (reading.json_error || reading.operation_error || reading.count > limit) reading.operations.clear();
    return reading;
}

}  // namespace velmora
