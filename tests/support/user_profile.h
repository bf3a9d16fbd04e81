#pragma once

// Handler tests that write into the user's folders: the user's profile, and so the export
// folder, lies in a temporary folder.

#include <filesystem>

#include <gtest/gtest.h>

#include "compliance/register/session.h"
#include "support/fake_window.h"
#include "support/test_files.h"

namespace velmora::testing {

class UserProfileTest : public ::testing::Test {
protected:
    UserProfileTest() { env.set("USERPROFILE", utf8_text(temp / "profile")); }

    // The folder the exports are written to.
    std::filesystem::path exports() const { return temp / "profile" / "Documents" / "Velmora EU"; }

    TempDir temp;
    ScopedEnv env;
    FakeWindow window;
    Session session;
};

}  // namespace velmora::testing
