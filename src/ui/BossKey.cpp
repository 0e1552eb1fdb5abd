#include "ui/BossKey.h"

#include <string>

#include "framework/platform/Platform.h"
#include "framework/windows/WinApp.h"
#include "util/PrivateProfile.h"

namespace {

constexpr char kSection[] = "Config";
constexpr char kKey[] = "HotKey";
constexpr std::size_t kValueUnits = 128;

HWND MainWindow() {
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : nullptr;
}

}  // namespace

// "QZConfig.ini" beside the executable, named as it always was.
std::string BossKeySettingsFile() {
    const std::string executable = GetModuleFileName();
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
    return RegisterHotKey(MainWindow(), BOSS_HOTKEY_ID, value >> 16, value & 0xFFFF) != FALSE;
}

void UnregisterBossKey() { UnregisterHotKey(MainWindow(), BOSS_HOTKEY_ID); }
