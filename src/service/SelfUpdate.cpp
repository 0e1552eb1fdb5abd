#include "service/SelfUpdate.h"

#include <fmt/printf.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "util/Log.h"
#include "util/Paths.h"
#include "util/ProcessStart.h"
#include "util/Version.h"

namespace {

// Beside the executable: held by the copy that installs, from before the
// download until it ends.
constexpr char kInstallLock[] = "update.lock";

}  // namespace

std::string SelfUpdate::Folder() {
    const std::string exePath = m_process.ExecutablePath();
    return exePath.substr(0, exePath.find_last_of('/') + 1);
}

bool SelfUpdate::Lock() {
    const std::string lockPath = Folder() + kInstallLock;
    if (!m_lock.TryLock(lockPath) && errno != EWOULDBLOCK) {
        WriteLog("打开升级锁文件%s失败！错误码：%d", lockPath, errno);
        return false;
    }
    // Another copy installs now, or has installed and ended before its setup
    // put the executable back under this copy's name: this one leaves it be.
    if (!m_lock.IsHeld() || m_process.ExecutablePath() != m_process.StartExecutablePath()) {
        m_lock.Release();
        WriteLog("另一个进程正在升级，跳过本次升级。");
        return false;
    }
    return true;
}

bool SelfUpdate::Install() {
    Failure failure = Failure::kRename;
    try {
        failure = TryInstall();
    } catch (...) {
        // Whatever went wrong, the client goes on with its own version.
    }
    if (failure == Failure::kRename) {
        WriteLog("重命名和启动新进程遭遇Exception[Error Code = %d]！", errno);
    }
    return failure == Failure::kNone;
}

SelfUpdate::Failure SelfUpdate::TryInstall() {
    const std::string exePath = m_process.ExecutablePath();
    const std::string backupPath = BackupPath(exePath);
    if (!MoveFileNoReplace(exePath, backupPath)) return Failure::kRename;
    const std::string setupPath = Folder() + kSetupFileName;
    // The download arrives as a plain file; a program needs its execute bits.
    MakeExecutable(setupPath);
    // The setup finds the executable by these, whatever name it was moved to.
    const std::vector<std::string> environment =
        StartEnvironmentWith({{"VEXLIN_BACKUP", backupPath}, {"VEXLIN_EXECUTABLE", exePath}});
    if (m_process.StartProgram(setupPath, environment)) {
        m_process.EndProcess(0);
        return Failure::kNone;
    }
    WriteLog("启动新进程失败[Error Code = %d]！%s", errno, exePath);
    return MoveFileNoReplace(backupPath, exePath) ? Failure::kSetupNotStarted : Failure::kRename;
}

std::string SelfUpdate::BackupPath(const std::string& exePath) {
    const std::string backupPath = exePath + kClientVersion;
    if (!PathExists(backupPath) || unlink(backupPath.c_str()) == 0) return backupPath;
    WriteLog("删除同名文件失败:%s，将使用随机名字。", backupPath);
    return fmt::sprintf("%s%d", exePath, std::rand() % 10000);
}
