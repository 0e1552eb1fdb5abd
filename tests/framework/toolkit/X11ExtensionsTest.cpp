#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/toolkit/Toolkit.h"

namespace {

// The test's X server, Xvfb, offers GLX in software and no direct rendering:
// asked as the client asks before the toolkit starts, it says so, and the
// client draws in software on it.
TEST(X11ServerExtensions, XvfbOffersNoDirectRendering) {
    const std::vector<std::string> offered = framework::X11ServerExtensions();
    const auto offers = [&](const char* name) {
        return std::find(offered.begin(), offered.end(), name) != offered.end();
    };
    EXPECT_TRUE(offers("RENDER"));
    EXPECT_FALSE(offers("DRI3"));
    EXPECT_FALSE(offers("DRI2"));
}

}  // namespace
