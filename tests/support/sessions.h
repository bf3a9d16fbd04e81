#pragma once

// Sessions over a data folder, the polls of their inbox and the register they save there,
// for the tests of the inbox and of the operations.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compliance/operations/inbox/inbox.h"
#include "compliance/register/register_json.h"
#include "compliance/register/session.h"
#include "support/fake_window.h"
#include "support/test_files.h"

namespace velmora::testing {

// A session over the data folder `data_dir`, with the automatic check of the inbox switched on.
inline Session monitoring_session(const std::filesystem::path& data_dir)
{
    Session session;
    session.data_dir = data_dir;
    session.state.settings.monitoring = true;
    return session;
}

// Start-up's archive of the claims the register holds recorded, slice after slice to the end.
inline void archive_recorded_claims(const std::filesystem::path& data_dir, const std::vector<EventRecord>& events,
                                    std::uint64_t now)
{
    std::optional<std::uint64_t> from = 0;
    while (from) from = velmora::archive_recorded_claims(data_dir, events, now, *from, PollLimits{});
}

// Polls the session's inbox at `from`, then `step` seconds apart, until nothing waits there
// (three polls at most); a failed test when a poll switches the check off.
inline void poll_until_empty(FakeWindow& window, Session& session, std::uint64_t from, std::uint64_t step = 1)
{
    for (std::uint64_t poll = 0; poll < 3 && files_waiting(session.data_dir) > 0; ++poll) {
        poll_inbox(&window, session, from + step * poll);
        ASSERT_TRUE(session.state.settings.monitoring) << window.status_text_;
    }
}

// The register saved in `data_dir`: a failed test, and an empty register, when it cannot be read.
inline AppState saved_register(const std::filesystem::path& data_dir)
{
    auto state = read_state(read_file(data_dir / "state.json"));
    EXPECT_TRUE(state.has_value()) << (state ? "" : state.error());
    return state ? state.value() : AppState{};
}

// The inbox files the session's operations were read from, one an operation, in their order.
inline std::vector<std::string> source_files(const Session& session)
{
    std::vector<std::string> names;
    for (const EventRecord& e : session.state.events) names.push_back(e.sourceFile);
    return names;
}

}  // namespace velmora::testing
