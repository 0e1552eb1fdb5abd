/*
 * Keeps the boss key in a profile file beside the executable and binds it to the application's
 * main window under one fixed hot-key id. Registering always unregisters first, so that id holds
 * at most one combination at a time. The binding's state, which a desktop may report later, is
 * turned into a line for the dialog.
 */
#include "ui/BossKey.h"

#include <string>

#include "framework/platform/Platform.h"
#include "framework/windows/WinApp.h"
#include "util/PrivateProfile.h"

namespace {

constexpr char kSection[] = "Config";
constexpr char kKey[] = "HotKey";
constexpr std::size_t kValueUnits = 128;
// What the player binds in the desktop's settings where it cannot bind the key.
constexpr char kBossKeyCommand[] = "vexlin --boss-key";

// Null when there is no application object, or when it has no main window yet.
HWND MainWindow() {
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : nullptr;
}

}  // namespace

// "QZConfig.ini" beside the executable, named as it always was.
std::string BossKeySettingsFile() {
    const std::string executable = GetModuleFileName();
    // With no '/' in the path, rfind gives npos, npos + 1 wraps to 0, and the file name stands
    // alone.
    return executable.substr(0, executable.rfind('/') + 1) + "./QZConfig.ini";
}

std::uint32_t ReadBossKey() {
    return ParseBossKey(GetPrivateProfileString(kSection, kKey, "", kValueUnits, BossKeySettingsFile()));
}

bool SaveBossKey(std::uint32_t value) {
    const std::string text = value != 0 ? std::to_string(value) : std::string();
    return WritePrivateProfileString(kSection, kKey, text.c_str(), BossKeySettingsFile());
}

bool RegisterBossKey(std::uint32_t value) {
    UnregisterBossKey();
    // For example, (MOD_CONTROL << 16) | 'K' binds Ctrl together with the K key.
    return BindHotKey(MainWindow(), BOSS_HOTKEY_ID, value >> 16, value & 0xFFFF, "老板键") != FALSE;
}

std::string BossKeyBindingLine() {
    HOTKEYBINDING binding;
    if (!GetHotKeyBinding(MainWindow(), BOSS_HOTKEY_ID, &binding)) return {};
    switch (binding.state) {
        case HKB_PENDING:
            return "正在等待桌面绑定老板键…";
        case HKB_BOUND:
            return binding.trigger.empty() ? "桌面已绑定老板键" : "桌面快捷键：" + binding.trigger;
        case HKB_REFUSED:
            return "桌面未接受老板键，请绑定命令 " + std::string(kBossKeyCommand);
        case HKB_NO_ANSWER:
            return "桌面没有回应，请绑定命令 " + std::string(kBossKeyCommand);
        case HKB_UNAVAILABLE:
            return "桌面不提供全局快捷键，请绑定命令 " + std::string(kBossKeyCommand);
        case HKB_INTERRUPTED:
            return "桌面快捷键服务中断，请绑定命令 " + std::string(kBossKeyCommand);
        default:  // a key grab, as it always was
            return {};
    }
}

void UnregisterBossKey() { UnregisterHotKey(MainWindow(), BOSS_HOTKEY_ID); }
