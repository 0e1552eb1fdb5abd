#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "framework/drawing/Image.h"
#include "service/UpdateCheck.h"
#include "skin/PremultiplyAlpha.h"
#include "support/LoopbackServer.h"
#include "support/NotificationRecorder.h"
#include "support/ScopedEnv.h"
#include "ui/DlgUpdate.h"

namespace {

constexpr UINT kUpdatePicture = 109;

// The whole screen as another program sees it: rows of blue, green, red,
// padding, as the 24-bit screen of the test's X server stores them.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    std::uint32_t Rgb(int x, int y) const {
        const std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return pixel[2] << 16 | pixel[1] << 8 | pixel[0];
    }
};

// Takes the screen over a connection of its own, so any thread may call it.
std::optional<Screen> GrabScreen() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    Screen shot{screen->width_in_pixels, screen->height_in_pixels, {}};
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                          screen->width_in_pixels, screen->height_in_pixels, ~0u),
            nullptr),
        &std::free);
    std::optional<Screen> result;
    if (image && xcb_get_image_data_length(image.get()) == shot.width * shot.height * 4) {
        const std::uint8_t* data = xcb_get_image_data(image.get());
        shot.pixels.assign(data, data + xcb_get_image_data_length(image.get()));
        result = std::move(shot);
    }
    xcb_disconnect(connection);
    return result;
}

// The share of the picture's opaque pixels that the screen shows at `origin`.
double ShareShown(const Screen& screen, CImage& picture, CPoint origin) {
    const auto* bits = static_cast<const std::uint8_t*>(picture.GetBits());
    int opaque = 0;
    int shown = 0;
    for (int y = 0; y < picture.GetHeight(); ++y) {
        for (int x = 0; x < picture.GetWidth(); ++x) {
            const std::uint8_t* pixel = bits + y * picture.GetPitch() + x * 4;
            if (pixel[3] != 255) continue;
            ++opaque;
            const std::uint32_t rgb = pixel[2] << 16 | pixel[1] << 8 | pixel[0];
            shown += screen.Rgb(origin.x + x, origin.y + y) == rgb ? 1 : 0;
        }
    }
    return opaque == 0 ? 0.0 : static_cast<double>(shown) / opaque;
}

// The version check goes out as the client starts, and the answer is there
// at once; the client acts on it only once its update picture is on the
// screen, which is what the player sees while the version is checked.
TEST(UpdatePicture, IsOnTheScreenWhenTheAnswerIsActedOn) {
    std::atomic<int> checks = 0;
    LoopbackServer server;
    server.server().Get("/VexlinUpdate.php",
                        [&](const httplib::Request&, httplib::Response& response) {
                            ++checks;
                            response.set_content("1.0.0.6", "text/plain");
                        });
    const ScopedEnv admin("VEXLIN_ADMIN_HOST", server.Url("").c_str());
    std::optional<Screen> whenActedOn;
    NotificationRecorder starts({NT_START_UP});
    starts.whileDelivered = [&] { whenActedOn = GrabScreen(); };

    StartUpdateCheck();
    std::atomic<bool> answered = false;
    WhenUpdateCheckAnswered([&] { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 10000));
    CDlgUpdate dialog;
    ASSERT_TRUE(dialog.Create(CDlgUpdate::IDD));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !starts.deliveries.empty(); }, 30000));

    EXPECT_EQ(checks, 1);
    ASSERT_TRUE(whenActedOn.has_value());
    CImage picture;
    ASSERT_TRUE(picture.LoadPicture(kUpdatePicture));
    PremultiplyAlpha(&picture);
    CRect rect;
    dialog.GetWindowRect(&rect);
    EXPECT_GT(ShareShown(*whenActedOn, picture, rect.TopLeft()), 0.99);
}

// While the check travels, the picture's message loop runs: other work of
// the loop goes on, and the answer is acted on once it comes.
TEST(UpdatePicture, TheMessageLoopRunsWhileTheCheckTravels) {
    std::promise<void> answer;
    const std::shared_future<void> answered = answer.get_future().share();
    LoopbackServer server;
    server.server().Get("/VexlinUpdate.php",
                        [answered](const httplib::Request&, httplib::Response& response) {
                            answered.wait_for(std::chrono::seconds(30));
                            response.set_content("1.0.0.6", "text/plain");
                        });
    const ScopedEnv admin("VEXLIN_ADMIN_HOST", server.Url("").c_str());
    std::atomic<bool> asked = false;
    server.server().set_pre_routing_handler([&asked](const httplib::Request&, httplib::Response&) {
        asked = true;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    NotificationRecorder starts({NT_START_UP});
    CDlgUpdate dialog;

    ASSERT_TRUE(dialog.Create(CDlgUpdate::IDD));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.load(); }, 10000));
    bool timerRan = false;
    QTimer::singleShot(100, [&] { timerRan = true; });
    const bool loopRan = QTest::qWaitFor([&] { return timerRan; }, 5000);
    const bool startedEarly = !starts.deliveries.empty();
    answer.set_value();
    EXPECT_TRUE(loopRan);
    EXPECT_FALSE(startedEarly);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !starts.deliveries.empty(); }, 30000));
}

}  // namespace
