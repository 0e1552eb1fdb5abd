/*
 * Opens web pages in the desktop's browser behind ShellExecute. The free function lets through
 * only valid http and https addresses that name a host, and logs and refuses anything else.
 * Accepted addresses go to the installed service, or to DesktopShell when none is installed.
 */
#include <QDesktopServices>
#include <QUrl>

#include "framework/platform/Services.h"
#include "framework/platform/detail/ServiceSlot.h"
#include "util/Log.h"

namespace {

class DesktopShell final : public framework::IShellService {
public:
    BOOL ShellExecute(HWND, const std::string& operation, const std::string& file,
                      const std::string&, const std::string&, int) override {
        // Only the default verb or "open" is honoured; any other verb fails. Parameters, directory
        // and show command are ignored.
        if (!operation.empty() && operation != "open") return FALSE;
        const QUrl url(QString::fromStdString(file), QUrl::StrictMode);
        return QDesktopServices::openUrl(url) ? TRUE : FALSE;
    }
};

framework::ServiceSlot<framework::IShellService> g_slot;

// The system opens a file, or a link to a program, as readily as a page:
// whatever asks, only an address of the web reaches it.
bool IsWebAddress(const std::string& file) {
    const QUrl url(QString::fromStdString(file), QUrl::StrictMode);
    // A host is required, so "http:foo" is refused even though its scheme is http, because it
    // parses with an empty host.
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == "http" || url.scheme() == "https");
}

}  // namespace

void framework::SetService(IShellService* service) { g_slot.Install(service); }

BOOL ShellExecute(HWND hwnd, const std::string& operation, const std::string& file,
                  const std::string& parameters, const std::string& directory, int showCommand) {
    if (!IsWebAddress(file)) {
        WriteLog("拒绝用系统浏览器打开：%s（只打开 http 和 https 网址）", file);
        return FALSE;
    }
    // Get answers the installed service, or a DesktopShell when none is installed.
    return g_slot.Get<DesktopShell>().ShellExecute(hwnd, operation, file, parameters, directory,
                                                   showCommand);
}
