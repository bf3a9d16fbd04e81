#pragma once

// What the inbox tests share: a data folder with the automatic check on, a fake window, and
// a hand in the inbox between the poll's own steps.

#include "compliance/operations/inbox/inbox.h"

#include <gtest/gtest.h>

#include <functional>

#include "compliance/register/register_json.h"
#include "platform/os_error.h"
#include "support/fake_window.h"
#include "support/sample_registers.h"
#include "support/sessions.h"
#include "support/system_differences.h"
#include "support/test_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using platform::display_path;
using testing::FakeWindow;
using testing::posix_system;
using testing::read_file;
using testing::TempDir;
using testing::u8path;
using testing::utf8_text;
using testing::write_file;

constexpr std::uint64_t now = 1785628800;

// Another program's hand in the inbox, played between the poll's own steps.
class RefusingMoves : public platform::FileOperations {
public:
    explicit RefusingMoves(std::string name) : name_(std::move(name)) {}
    std::error_code rename_no_replace(const platform::OpenFolder& from_folder, const fs::path& from,
                                      const platform::OpenFolder& to_folder, const fs::path& to) const override
    {
        if (from == name_) return testing::access_denied();
        return platform::FileOperations::rename_no_replace(from_folder, from, to_folder, to);
    }

private:
    std::string name_;
};

class InboxTest : public ::testing::Test {
protected:
    InboxTest()
    {
        fs::create_directories(processed());
        fs::create_directories(rejected());
        window.status_text_ = "prima";
    }

    fs::path inbox() const { return session.data_dir / "inbox"; }
    fs::path processed() const { return inbox() / "processed"; }
    fs::path rejected() const { return inbox() / "rejected"; }
    fs::path register_file() const { return session.data_dir / "state.json"; }
    fs::path claimed() const { return inbox() / "claimed" / std::to_string(now); }

    void poll() { poll_inbox(&window, session, now); }

    AppState saved_register() const { return testing::saved_register(session.data_dir); }

    std::vector<std::string> sources() const { return testing::source_files(session); }

    TempDir temp;
    FakeWindow window;
    Session session = testing::monitoring_session(temp / "data");
};

// A file last changed a minute ago, long done by its writer; links and other kinds of entry
// are left as they are.
inline void make_old(const fs::path& file)
{
    if (fs::is_regular_file(fs::symlink_status(file))) testing::date_a_minute_ago(file);
}

inline void write_old(const fs::path& file, std::string_view text)
{
    write_file(file, text);
    make_old(file);
}

}  // namespace
}  // namespace velmora
