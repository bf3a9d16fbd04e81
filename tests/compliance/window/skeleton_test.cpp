/*
 * Checks FakeWindow's defaults, that a second on_navigate handler replaces the first, and that
 * link_address gives an https address for a known key and an empty one otherwise.
 */
#include <gtest/gtest.h>

#include "compliance/exports/links.h"
#include "compliance/register/records.h"
#include "support/fake_window.h"

namespace velmora {

TEST(Skeleton, FakeWindowStartsAtDefaultsAndReplacesHandlers)
{
    testing::FakeWindow window;
    EXPECT_EQ(window.question_total(), 40);
    EXPECT_EQ(window.selected_role(), "Da definire");
    int calls = 0;
    window.on_navigate([&](std::int32_t) { calls += 1; });
    window.on_navigate([&](std::int32_t page) { calls += 10 * page; });
    window.invoke_navigate(2);
    window.invoke_quit();  // no handler: nothing happens
    // 20 is 10 times page 2 from the second handler alone; if the first handler had been kept, the
    // total would be 21.
    EXPECT_EQ(calls, 20);
    EXPECT_EQ(link_address("checker").substr(0, 8), "https://");
    EXPECT_TRUE(link_address("nope").empty());
}

}  // namespace velmora
