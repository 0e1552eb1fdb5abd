#include <QDesktopServices>
#include <QUrl>

#include "framework/platform/Services.h"
#include "framework/platform/detail/ServiceSlot.h"

namespace {

class DesktopShell final : public framework::IShellService {
public:
    BOOL ShellExecute(HWND, const std::string& operation, const std::string& file,
                      const std::string&, const std::string& directory, int) override {
        if (!operation.empty() && operation != "open") return FALSE;
        const QUrl url =
            QUrl::fromUserInput(QString::fromStdString(file), QString::fromStdString(directory));
        return url.isValid() && QDesktopServices::openUrl(url) ? TRUE : FALSE;
    }
};

framework::ServiceSlot<framework::IShellService> g_slot;

}  // namespace

void framework::SetService(IShellService* service) { g_slot.Install(service); }

BOOL ShellExecute(HWND hwnd, const std::string& operation, const std::string& file,
                  const std::string& parameters, const std::string& directory, int showCommand) {
    return g_slot.Get<DesktopShell>().ShellExecute(hwnd, operation, file, parameters, directory,
                                                   showCommand);
}
