#pragma once

#include <gtest/gtest.h>

#include <QVariant>
#include <QWebEngineView>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "browser/EventSink.h"
#include "browser/WebBrowser2.h"
#include "notify/Observer.h"
#include "support/BrowserHosting.h"
#include "support/LoopbackServer.h"

// The game window's stand-in: hosts browsers and binds BeforeNavigate2 of
// child 100, cancelling every address that contains `cancelMarker`.
class HostWindow : public CWnd, public IEventSink {
public:
    BOOL CreateShown();
    const EventSinkMap* GetEventSinkMap() const override;

    // Swallows F5, as the game window takes it for its refresh.
    BOOL PreTranslateMessage(MSG* msg) override;

    std::string cancelMarker = "gamelogin";
    std::vector<std::string> navigations;
    std::vector<BrowserFrame> frames;
    std::vector<std::string> cancelled;
    int swallowedF5 = 0;

private:
    void OnBeforeNavigate2(BrowserFrame frame, const std::string& url, bool& cancel);
};

// Records the script object's notifications. What it saw last is readable
// from the loopback server's thread too, so a page can ask for it.
class RecordingObserver : public IObserver {
public:
    void OnNotify(INotification* notification) override;
    bool IsSame(IObserver* other) override { return other == this; }

    void Reset();
    std::vector<std::string> Names() const;
    std::vector<std::string> GsNames() const;
    bool AllOnUiThread() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_names;
    std::vector<std::string> m_gsNames;
    bool m_allOnUiThread = true;
};

// Subscribes the process's recording observer, emptied, to NT_GET_GSNAME and
// NT_GET_NEWMSG for the life of the object. The observer outlives every
// subscription: the center still asks cancelled entries whether they are
// the observer being removed.
class ObserverSubscription {
public:
    ObserverSubscription();
    ~ObserverSubscription();
    ObserverSubscription(const ObserverSubscription&) = delete;
    ObserverSubscription& operator=(const ObserverSubscription&) = delete;

    static RecordingObserver& Observer();
};

// A shown host window with a browser (child 100) made by CWebBrowser2::Create
// under the client's control-container manager, with the client's script
// object, and an observer of NT_GET_GSNAME and NT_GET_NEWMSG. The pages come
// from one loopback server shared by the suite:
//   /blank           an empty page
//   /observed        the last name the observer got (for a page's synchronous check)
//   /early           stores in window.early whether external.ismc read true while it parsed
//   /with-frame      holds an iframe of /early
//   /reports         tells its parent what it finds of window.external
//   /hears-frame?url= holds an iframe of that address; window.frameSaid holds
//                    what the frame told it
//   /sandboxed-caller a document of no site's origin (a sandbox) that reads
//                    ismc and calls getGsName; window.said holds what it got
//   /tall            a page far larger than the window
//   /dialogs         calls alert, confirm and prompt; window.answers holds what they gave
//   /slow-page       an HTML page that keeps coming for a minute
//                    (SlowPagesServed counts those begun)
//   /forged/img      images, frames and a page's own prompts that try to have
//   /forged/iframe   the name Mallory posted without the injected script;
//   /forged/prompt   window.answers holds what the prompts gave
// A second server with the same pages stands for another origin of the
// operator's.
class BrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    static LoopbackServer& Pages();
    static LoopbackServer& OtherOrigin();
    static RecordingObserver& Observer() { return ObserverSubscription::Observer(); }
    static std::string PageUrl(const std::string& path) { return Pages().Url(path); }
    static int SlowPagesServed();

    // Loads `url` and waits until it has finished; answers whether it loaded.
    static bool Load(CWebBrowser2& browser, const std::string& url);
    bool Load(const std::string& path) { return Load(m_browser, PageUrl(path)); }
    // Runs `script` in the page's main world and answers its value.
    static QVariant Run(CWebBrowser2& browser, const QString& script);
    QVariant Run(const QString& script) { return Run(m_browser, script); }
    // Waits until `done` holds; false if it never does.
    static bool WaitFor(const std::function<bool()>& done);
    // Clicks the page's top left corner until its script has set
    // window.pressed: a page takes input only once its first frame is drawn.
    bool ClickUntilHeard();

    ObserverSubscription m_subscription;
    HostWindow m_host;
    CWebBrowser2 m_browser;
};
