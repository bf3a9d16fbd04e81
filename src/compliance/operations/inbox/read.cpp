#include "compliance/operations/inbox/read.h"

#include <optional>
#include <utility>

#include "compliance/operations/inbox/names.h"
#include "compliance/operations/operation_rules.h"
#include "compliance/register/json/json.h"
#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "compliance/unicode_text.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/safe_files.h"

namespace velmora {

namespace fs = std::filesystem;

Result<std::vector<EventInput>> read_inbox_operations(std::string_view text)
{
    using Operations = Result<std::vector<EventInput>>;
    // The limit is counted while the text is read, so an oversized array is never built.
    OperationsReading read = read_operations(text, inbox_file_operation_limit);
    if (read.json_error) return Operations::fail("JSON non valido: " + *read.json_error);
    if (read.count > inbox_file_operation_limit) {
        return Operations::fail("troppe operazioni nel file: " + std::to_string(read.count) + " (al massimo " +
                                std::to_string(inbox_file_operation_limit) + ")");
    }
    if (read.operation_error) return Operations::fail("evento non valido: " + *read.operation_error);
    return Operations::ok(std::move(read.operations));
}

namespace inbox_detail {
namespace {

// The reader's texts for a text that ends before its value does.
constexpr std::string_view json_ended_early = "JSON non valido: EOF while parsing";
// Its text for one that is not UTF-8, which it looks at before anything else.
const std::string json_not_utf8 = "JSON non valido: " + std::string(invalid_utf8_text);

// The text ends inside a UTF-8 sequence that is whole so far: the rest may still come.
bool cut_inside_a_character(std::string_view bytes)
{
    std::size_t i = bytes.size();
    std::size_t continuation = 0;
    while (i > 0 && continuation < 3 && (static_cast<unsigned char>(bytes[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    if (i == 0) return false;
    const auto lead = static_cast<unsigned char>(bytes[i - 1]);
    const std::size_t needed = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : 0;
    return continuation < needed && is_valid_utf8(bytes.substr(0, i - 1));
}

// A text that ends before its JSON does, changed a moment ago: its writer may not be done.
// The file is looked at again only here, for such a text: a writer holding it open may have
// changed it since the read. A time later than now (a writer with a wrong clock) is no moment
// ago, or such a file would wait until that date; less than the wait ahead still counts, as
// file systems that keep coarse times round them up.
bool still_being_written(const platform::OpenFolder& folder, const fs::path& file, const platform::BoundedRead& read,
                         bool json_ended_early)
{
    if (!json_ended_early && !cut_inside_a_character(read.bytes)) return false;
    using Clock = std::chrono::system_clock;
    // Now is taken after each look, so that a change made before it is never later than now.
    const auto recent = [](Clock::time_point time) {
        const auto now = Clock::now();
        return time > now - still_being_written_for && time <= now + still_being_written_for;
    };
    if (recent(read.modified)) return true;
    const auto modified = platform::modified_nanoseconds(folder, file.filename());
    return modified && recent(Clock::time_point(std::chrono::duration_cast<Clock::duration>(
                           std::chrono::nanoseconds(*modified))));
}

}  // namespace

std::optional<Result<std::vector<EventInput>>> read_inbox_file(const platform::OpenFolder& folder, const fs::path& file,
                                                               const fs::path& inbox,
                                                               const fs::path& name,
                                                               const platform::FileOperations& files, Unfinished& unfinished)
{
    using Operations = Result<std::vector<EventInput>>;
    unfinished = Unfinished::no;
    platform::BoundedRead read = files.read_regular_file(folder, file.filename(), inbox_file_size_limit);
    const auto inbox_path = [&] { return inbox / name; };
    switch (read.status) {
    case platform::ReadStatus::failed:
        if (gone(read.error)) return std::nullopt;
        // Still open for writing (a writer that shares deletion lets its file be claimed) or
        // opened by another program since its claim: read again by a later poll.
        if (platform::held_by_another_program(read.error)) {
            unfinished = Unfinished::held_by_another_program;
            return std::nullopt;
        }
        return Operations::fail(unreadable(inbox_path(), platform::os_error_text(read.error)));
    case platform::ReadStatus::not_regular:
        return Operations::fail(unreadable(inbox_path(), "non è un file regolare"));
    case platform::ReadStatus::too_large:
        return Operations::fail(unreadable(inbox_path(), "file troppo grande (più di " + std::to_string(inbox_file_size_limit / (1024 * 1024)) + " MiB)"));
    case platform::ReadStatus::ok:
        break;
    }
    auto operations = read_inbox_operations(read.bytes);
    if (!operations) {
        if (still_being_written(folder, file, read, operations.error().starts_with(json_ended_early))) {
            unfinished = Unfinished::being_written;
            return std::nullopt;
        }
        // A text that is not UTF-8 is unreadable, not faulty JSON.
        if (operations.error() == json_not_utf8) {
            return Operations::fail(unreadable(inbox_path(), invalid_utf8_text));
        }
        return operations;
    }
    for (const EventInput& input : operations.value()) {
        if (auto refusal = system_name_refusal(input.system)) return Operations::fail(std::move(*refusal));
    }
    return operations;
}

}  // namespace inbox_detail
}  // namespace velmora
