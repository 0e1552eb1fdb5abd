// What a page asks of the player's machine beyond a page, answered by the
// real engine: each permission and full screen refused at once (the page
// hears so), a download cancelled, and what the client answers named in the
// log.
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "BrowserTest.h"
#include "support/BrowserInternals.h"
#include "support/EventLoopWait.h"
#include "support/LoggingTest.h"
#include "support/TempDir.h"
#include "util/Log.h"

namespace {

using Lines = std::vector<std::string>;

// A camera and a microphone the engine makes up, set before main starts
// the engine: without devices, a page's request fails before it is asked.
const bool g_fakeDevices = [] {
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --use-fake-device-for-media-stream", 1);
    return true;
}();

// A page that, once the player clicks, asks for each permission and full
// screen; window.results holds how each request ended, by name.
constexpr char kAsks[] =
    "<!DOCTYPE html><body style=\"margin:0;height:100vh\">"
    "<script>"
    "window.results = {};"
    "const settle = (name, promise) => promise.then("
    "    (value) => { window.results[name] = value === 'denied' ? 'refused' : 'granted'; },"
    "    (error) => { window.results[name] = 'refused ' + error.name; });"
    "document.body.onmousedown = () => {"
    "  window.pressed = true;"
    // First: a screen capture takes the press's activation.
    "  settle('fullscreen', document.documentElement.requestFullscreen());"
    "  settle('notifications', Notification.requestPermission());"
    "  settle('location', new Promise((ok, no) => navigator.geolocation.getCurrentPosition(ok, no)));"
    "  settle('microphone', navigator.mediaDevices.getUserMedia({ audio: true }));"
    "  settle('camera', navigator.mediaDevices.getUserMedia({ video: true }));"
    "  settle('screen', navigator.mediaDevices.getDisplayMedia({ video: true }));"
    "  settle('pointer', new Promise((ok, no) => {"
    "    document.onpointerlockchange = ok; document.onpointerlockerror = no;"
    "    document.body.requestPointerLock(); }));"
    "};"
    "</script></body>";

class PageDoorsTest : public BrowserTest {
protected:
    void SetUp() override {
        InitLog();
        BrowserTest::SetUp();
        m_browser.SetPageName("game");
    }

    Lines LogLines() const { return ReadLogLines(m_dir.path() / "Vexlin.log"); }
    bool Logged(const std::string& line) const {
        const Lines lines = LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TempDir m_dir;
    ScopedCurrentDir m_cwd{m_dir.path()};
};

// Each kind refused within a second of the asking, the page told so, and
// each the client answers named once in the log with the page and the
// origin that asked.
TEST_F(PageDoorsTest, EveryPermissionIsRefusedAtOnce) {
    Pages().server().Get("/asks", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kAsks, "text/html");
    });
    ASSERT_TRUE(Load("/asks"));
    ASSERT_TRUE(ClickUntilHeard());
    const char* const kinds[] = {"fullscreen", "notifications", "location", "microphone",
                                 "camera",     "screen",        "pointer"};
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return Run("Object.keys(window.results).length").toUInt() == std::size(kinds); },
        1000))
        << Run("JSON.stringify(window.results)").toString().toStdString();
    for (const char* kind : kinds) {
        const std::string result =
            Run(QString("window.results['%1']").arg(kind)).toString().toStdString();
        EXPECT_EQ(result.rfind("refused", 0), 0u) << kind << ": " << result;
    }
    const std::string origin = PageUrl("");
    // Full screen and the screen's capture the engine refuses itself,
    // without asking.
    for (const char* line : {"权限请求（通知）", "权限请求（位置）", "权限请求（麦克风）",
                             "权限请求（摄像头）", "权限请求（锁定鼠标指针）"}) {
        EXPECT_TRUE(Logged(std::string("页面拒绝了") + line + "：game，" + origin)) << line;
    }
}

// A download the page starts is cancelled: nothing lands on the machine.
TEST_F(PageDoorsTest, ADownloadIsCancelled) {
    Pages().server().Get("/file.exe", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"file.exe\"");
        response.set_content("MZ", "application/octet-stream");
    });
    std::vector<QWebEngineDownloadRequest::DownloadState> states;
    QObject::connect(ClientProfile(), &QWebEngineProfile::downloadRequested,
                     ClientProfile(), [&states](QWebEngineDownloadRequest* download) {
                         states.push_back(download->state());
                     });
    ASSERT_TRUE(Load("/blank"));
    Run(QString::fromStdString("location.href = '" + PageUrl("/file.exe") + "'"));
    const std::string line = "页面拒绝了下载文件：file.exe，" + PageUrl("");
    ASSERT_TRUE(WaitFor([&] { return Logged(line); })) << ::testing::PrintToString(LogLines());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], QWebEngineDownloadRequest::DownloadCancelled);
    EXPECT_EQ(ViewOf(m_browser)->page()->url().toString().toStdString(), PageUrl("/blank"));
}

}  // namespace
