// The main window out of full screen: where it goes on screens of several sizes, and the
// real window leaving full screen on a small offscreen screen.

#include "app/window_geometry.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "app/qt_window.h"
#include "support/test_files.h"

namespace velmora::app {
namespace {

struct Case {
    const char* name;
    QRect available;
    QMargins frame;
    QRect current;
    QRect expected;
};

const QSize minimum(900, 650);
const QMargins title_bar(1, 20, 1, 5);

TEST(RestoredGeometry, KeepsTheWindowAndItsFrameInsideTheAvailableArea)
{
    const Case cases[] = {
        {"fits: stays where it is", {0, 0, 1920, 1080}, title_bar, {300, 200, 1120, 760}, {300, 200, 1120, 760}},
        {"too tall for 1366x768: shorter, title bar on the screen", {0, 0, 1366, 768}, title_bar,
         {123, 4, 1120, 760}, {123, 20, 1120, 743}},
        {"below a top panel", {0, 30, 1366, 738}, title_bar, {123, 4, 1120, 760}, {123, 50, 1120, 713}},
        {"past the right edge: moved back", {0, 0, 1280, 1024}, title_bar, {400, 100, 1120, 760},
         {159, 100, 1120, 760}},
        {"1280x720: shorter", {0, 0, 1280, 720}, title_bar, {80, 0, 1120, 760}, {80, 20, 1120, 695}},
        {"screen of the minimum size: the content whole, the frame off the edge", {0, 0, 900, 650}, title_bar,
         {-110, -55, 1120, 760}, {0, 0, 900, 650}},
        {"a few pixels more than the minimum go to the title bar", {0, 0, 904, 660}, title_bar,
         {0, 0, 1120, 760}, {1, 10, 902, 650}},
        {"smaller than the minimum: its top left on the screen", {0, 0, 800, 600}, title_bar, {50, 50, 1120, 760},
         {0, 0, 900, 650}},
        {"no frame known yet", {0, 0, 1366, 768}, {}, {123, 4, 1120, 760}, {123, 4, 1120, 760}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(restored_geometry(c.available, c.frame, c.current, minimum), c.expected) << c.name;
    }
}

// The application's window, full screen on an offscreen screen of the given size (the
// platform draws a 2 px frame and keeps it on the screen), then restored as a window
// manager would, until `settled` holds for its inner geometry and the screen's area.
struct Restored {
    QRect available;
    QRect frame;
    QRect inner;
};

Restored restored_window_on(QSize screen_size, const std::function<bool(const Restored&)>& settled)
{
    testing::TempDir temp;
    testing::write_file(temp / "screen.json",
                        "{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": " +
                            std::to_string(screen_size.width()) + ", \"height\": " +
                            std::to_string(screen_size.height()) + ", \"logicalDpi\": 96}]}");
    static char name[] = "window_geometry_test";
    static char platform_option[] = "-platform";
    std::string platform = "offscreen:configfile=" + (temp / "screen.json").string();
    char* argv[] = {name, platform_option, platform.data(), nullptr};
    int argc = 3;
    QGuiApplication application(argc, argv);

    Restored out;
    auto created = create_main_window();
    if (!created) return out;
    const std::shared_ptr<QtWindow> window = created.value();
    QQuickWindow* quick = main_window_get_window(*window);
    if (show_window(*window)) return out;
    if (!QTest::qWaitFor([&] { return quick->geometry() == quick->screen()->geometry(); }, 5000)) return out;
    quick->showNormal();
    const auto now = [&] { return Restored{quick->screen()->availableGeometry(), quick->frameGeometry(), quick->geometry()}; };
    (void)QTest::qWaitFor([&] { return settled(now()); }, 5000);
    QTest::qWait(300);  // the second look, once the frame is surely known, leaves it so
    return now();
}

TEST(RestoredWindow, FitsTheAvailableAreaOfASmallScreen)
{
    const Restored r = restored_window_on({1280, 720}, [](const Restored& r) { return r.available.contains(r.frame); });
    EXPECT_TRUE(r.available.contains(r.frame)) << r.frame.x() << "," << r.frame.y() << " " << r.frame.width() << "x"
                                               << r.frame.height();
    EXPECT_EQ(r.inner.width(), 1120);
    EXPECT_EQ(r.frame.height(), 720);
}

TEST(RestoredWindow, NeverGoesBelowItsMinimum)
{
    const Restored r = restored_window_on({900, 650}, [](const Restored& r) { return r.inner.size() == QSize(900, 650); });
    EXPECT_EQ(r.inner.size(), QSize(900, 650));
    EXPECT_TRUE(r.available.intersects(r.inner));
}

}  // namespace
}  // namespace velmora::app
