#include "service/SelfUpdate.h"

#include <fmt/printf.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <regex>

#include "service/OperatorHosts.h"
#include "service/UrlFetch.h"
#include "util/Log.h"
#include "util/Paths.h"
#include "util/ProcessStart.h"
#include "util/Text.h"
#include "util/UtcTime.h"
#include "util/Version.h"

namespace {

// Beside the executable: held by the copy that installs, from before the
// download until it ends, and then by its setup program until that ends.
constexpr char kInstallLock[] = "update.lock";
// The download address's buffer holds 511 UTF-16 units.
constexpr std::size_t kMaxSetupAddress = 511;

}  // namespace

std::string SelfUpdate::Folder() {
    const std::string exePath = ProcessService().ExecutablePath();
    return exePath.substr(0, exePath.find_last_of('/') + 1);
}

bool SelfUpdate::Lock() {
    if (!m_publicKey.empty() && !FolderIsPrivate()) return false;
    const std::string lockPath = Folder() + kInstallLock;
    if (!m_lock.TryLock(lockPath) && errno != EWOULDBLOCK) {
        WriteLog("打开升级锁文件%s失败！错误码：%d", lockPath, errno);
        return false;
    }
    // Another copy installs now, or has installed and ended before its setup
    // put the executable back under this copy's name: this one leaves it be.
    IProcessService& process = ProcessService();
    if (!m_lock.IsHeld() || process.ExecutablePath() != process.StartExecutablePath()) {
        m_lock.Release();
        WriteLog("另一个进程正在升级，跳过本次升级。");
        return false;
    }
    return true;
}

bool SelfUpdate::FolderIsPrivate() {
    const std::string folder = Folder();
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        WriteLog("无法读取程序目录%s！错误码：%d", folder, errno);
        return false;
    }
    if (info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    WriteLog("程序目录%s可被其他用户写入，不在此升级。", folder);
    return false;
}

std::string SelfUpdate::ResourceAddress(const std::string& file,
                                        const std::string& version) const {
    return ResourceHost() + "/tavro/" + file + "?version=" + EscapeUrlBytes(version);
}

std::string SelfUpdate::SetupAddress(const std::string& version) const {
    const std::string address = ResourceAddress(kSetupFileName, version);
    return Utf16Length(address) <= kMaxSetupAddress ? address : std::string();
}

std::optional<SetupDownload> SelfUpdate::Prepare(const std::string& version, bool playerAsked) {
    m_version = version;
    m_putOffNote.clear();
    std::string address = SetupAddress(version);
    if (address.empty()) return std::nullopt;
    std::optional<UpdateManifest> release = UpdateManifest{};
    if (!m_publicKey.empty()) {
        release = FetchUpdateManifest(ResourceAddress("KobSetup.manifest", version), m_publicKey,
                                      version);
    }
    if (!release || !MayTry(*release, playerAsked) || !HasRoomFor(*release)) return std::nullopt;
    m_sha256 = release->sha256;
    return SetupDownload{.address = std::move(address),
                         .folder = Folder(),
                         .fileName = kSetupFileName,
                         .size = release->size,
                         .sha256 = release->sha256,
                         .resume = !release->sha256.empty()};
}

bool SelfUpdate::MayTry(const UpdateManifest& release, bool playerAsked) {
    const ReleaseTries tries(Folder());
    const std::optional<std::time_t> until =
        tries.PutOffUntil(m_version, release.sha256, std::time(nullptr));
    if (!until) return true;
    const std::optional<ReleaseTries::Record> record = tries.Read();
    const int times = record ? record->tries : ReleaseTries::kTriesBeforeCoolOff;
    if (playerAsked) {
        WriteLog("版本%s的安装程序已运行%d次仍未升级，玩家要求立即再试。", m_version, times);
        return true;
    }
    WriteLog("版本%s的安装程序已运行%d次仍未升级，%s前不再下载。", m_version, times,
             UtcTimeText(*until));
    m_putOffNote = "更新两次未成功，" + LocalTimeText(*until) + " 后再试。";
    return false;
}

bool SelfUpdate::HasRoomFor(const UpdateManifest& release) {
    struct statvfs disk {};
    if (release.size <= 0 || statvfs(Folder().c_str(), &disk) != 0) return true;
    const auto free =
        static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize);
    if (free >= release.size) return true;
    WriteLog("程序目录%s只剩%d字节，放不下%d字节的安装程序，暂缓升级。", Folder(), free,
             release.size);
    m_putOffNote = "磁盘空间不足，无法下载更新（需要 " + ByteCountText(release.size) + "）。";
    return false;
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
    const std::string exePath = ProcessService().ExecutablePath();
    const std::string backupPath = BackupPath(exePath);
    // Asked of the operator before anything moves: a slow answer then keeps
    // the executable under its name.
    const std::vector<std::string> environment = SetupEnvironment(exePath, backupPath);
    const std::string record = Folder() + kBackupRecord;
    if (!ReplaceFileWhole(record, FileNameFromPath(backupPath) + "\n")) {
        WriteLog("写入升级备份记录%s失败！错误码：%d", record, errno);
        return Failure::kRename;
    }
    if (!MoveFileNoReplace(exePath, backupPath)) {
        const int error = errno;
        unlink(record.c_str());
        errno = error;
        return Failure::kRename;
    }
    const std::string setupPath = Folder() + kSetupFileName;
    // The download arrives as a plain file; a program needs its execute bits.
    MakeExecutable(setupPath);
    // Written before the start: a setup that ends this process's copy, or
    // cannot start at all, still counts as a try.
    if (!ReleaseTries(Folder()).Started(m_version, m_sha256, std::time(nullptr))) {
        WriteLog("写入升级记录%s失败！错误码：%d", Folder() + ReleaseTries::kFileName, errno);
    }
    if (ProcessService().StartProgram(setupPath, environment, m_lock.Descriptor())) {
        ProcessService().EndProcess(0);
        return Failure::kNone;
    }
    WriteLog("启动新进程失败[Error Code = %d]！%s", errno, exePath);
    if (!MoveFileNoReplace(backupPath, exePath)) return Failure::kRename;
    unlink(record.c_str());
    return Failure::kSetupNotStarted;
}

std::string SelfUpdate::BackupPath(const std::string& exePath) {
    const std::string backupPath = exePath + kClientVersion;
    if (!PathExists(backupPath) || unlink(backupPath.c_str()) == 0) return backupPath;
    WriteLog("删除同名文件失败:%s，将使用随机名字。", backupPath);
    return fmt::sprintf("%s%d", exePath, std::rand() % 10000);
}

std::vector<std::string> SelfUpdate::SetupEnvironment(const std::string& exePath,
                                                      const std::string& backupPath) const {
    // The setup finds the executable by these, whatever name it was moved
    // to, and holds the install lock until it ends.
    std::vector<std::pair<std::string, std::string>> variables = {
        {"VEXLIN_BACKUP", backupPath},
        {"VEXLIN_EXECUTABLE", exePath},
    };
    if (m_lock.IsHeld()) {
        variables.emplace_back("VEXLIN_INSTALL_LOCK_FD", std::to_string(kInstallLockDescriptor));
    }
    if (const std::string name = SetupName(); !name.empty()) {
        variables.emplace_back("VEXLIN_SETUP_NAME", name);
    }
    return StartEnvironmentWith(variables);
}

std::string SelfUpdate::SetupName() const {
    if (m_publicKey.empty()) return {};
    ReplyBuffer reply;
    if (!GetURLRet(ResourceAddress("KobSetup.name", m_version).c_str(), reply)) return {};
    static const std::regex kName("KobSetup-[A-Za-z0-9]{1,64}\\.exe");
    const std::string name = reply.data();
    return std::regex_match(name, kName) ? name : std::string();
}
