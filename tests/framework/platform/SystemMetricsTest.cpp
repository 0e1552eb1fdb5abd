/*
 * Checks GetSystemMetrics against the primary screen's geometry and work area as the toolkit
 * reports them, fixed frame sizes, and zero for an index it does not know.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "framework/platform/Platform.h"

namespace {

TEST(SystemMetrics, FollowThePrimaryScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        int index;
        int value;
    } cases[] = {
        {"screen width", SM_CXSCREEN, screen.width()},
        {"screen height", SM_CYSCREEN, screen.height()},
        {"frame width", SM_CXFRAME, 4},
        {"frame height", SM_CYFRAME, 4},
        // A maximised window reaches one frame past the work area on each side.
        {"maximised width", SM_CXMAXIMIZED, work.width() + 8},
        {"maximised height", SM_CYMAXIMIZED, work.height() + 8},
        {"unknown index", 999, 0},
    };
    // Each metric is checked on its own and tagged with its name, so one wrong value does not hide
    // the rest.
    for (const auto& c : cases) EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.name;
}

}  // namespace
