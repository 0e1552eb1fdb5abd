#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <vector>

#include "framework/base/WinConst.h"
#include "framework/platform/Platform.h"
#include "support/RecordingServices.h"

namespace {

// Stands for the system browser: while it exists, the desktop hands it the
// https addresses it is asked to open.
class Browser : public QObject {
    Q_OBJECT

public:
    Browser() { QDesktopServices::setUrlHandler("https", this, "Open"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler("https"); }

    std::vector<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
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
