#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <utility>
#include <vector>

#include "framework/base/WinConst.h"
#include "framework/platform/Platform.h"
#include "support/LoggingTest.h"
#include "support/RecordingServices.h"

namespace {

// Stands for the system browser: while it exists, the desktop hands it the
// addresses of `schemes` it is asked to open.
class Browser : public QObject {
    Q_OBJECT

public:
    explicit Browser(std::vector<QString> schemes = {"https"}) : m_schemes(std::move(schemes)) {
        for (const QString& scheme : m_schemes) QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~Browser() override {
        for (const QString& scheme : m_schemes) QDesktopServices::unsetUrlHandler(scheme);
    }

    std::vector<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened.push_back(url); }

private:
    std::vector<QString> m_schemes;
};

// The portal, forum and payment links, as the client writes them: the query
// values go in unchanged.
const char* const kAddresses[] = {
    "https://www.example.com",
    "https://bbs.example.com/forum-1050-1051-1.html",
    "https://pay.example.com/order.html?gkey=qv&skey=a+b/中文",
};

TEST(RealShell, OpensAnAddressInTheBrowser) {
    for (const char* address : kAddresses) {
        SCOPED_TRACE(address);
        Browser browser;
        EXPECT_EQ(ShellExecute(nullptr, "open", address, "", "", SW_SHOWMAXIMIZED), TRUE);
        ASSERT_EQ(browser.opened.size(), 1u);
        EXPECT_EQ(browser.opened[0], QUrl(QString::fromUtf8(address)));
    }
}

TEST(RealShell, TheEmptyOperationOpensToo) {
    Browser browser;
    EXPECT_EQ(ShellExecute(nullptr, "", kAddresses[0], "", "", SW_SHOW), TRUE);
    EXPECT_EQ(browser.opened.size(), 1u);
}

TEST(RealShell, RefusesOtherOperations) {
    Browser browser;
    EXPECT_EQ(ShellExecute(nullptr, "print", kAddresses[0], "", "", SW_SHOW), FALSE);
    EXPECT_TRUE(browser.opened.empty());
}

// What a server's reply may name instead of a page: a file of the player's
// (a desktop entry runs a program), a bare path or name the desktop would
// take for a file, another scheme. None reaches the desktop, whoever asks.
using ShellRefusal = LoggingTest;

TEST_F(ShellRefusal, NothingButAWebAddressReachesTheDesktop) {
    const char* const refused[] = {"file:///home/player/evil.desktop", "/home/player/evil.desktop",
                                   "evil.desktop", "javascript:alert(1)", "smb://host/share",
                                   "https://", ""};
    Browser browser({"file", "https", "http", "javascript", "smb"});
    RecordingShell shell;
    std::vector<std::string> lines;
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        EXPECT_EQ(ShellExecute(nullptr, "open", address, "", "", SW_SHOWMAXIMIZED), FALSE);
        lines.push_back(std::string("拒绝用系统浏览器打开：") + address +
                        "（只打开 http 和 https 网址）");
    }
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_EQ(LogLines(), lines);
}

TEST(RecordingShell, WritesDownTheCallAndAnswersTrue) {
    RecordingShell shell;
    EXPECT_EQ(ShellExecute(nullptr, "open", kAddresses[1], "", "", SW_SHOWMAXIMIZED), TRUE);
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].hwnd, nullptr);
    EXPECT_EQ(shell.calls[0].operation, "open");
    EXPECT_EQ(shell.calls[0].file, kAddresses[1]);
    EXPECT_EQ(shell.calls[0].parameters, "");
    EXPECT_EQ(shell.calls[0].directory, "");
    EXPECT_EQ(shell.calls[0].showCommand, SW_SHOWMAXIMIZED);
}

}  // namespace

#include "ShellTest.moc"
