#include "service/SelfUpdate.h"

#include <fcntl.h>
#include <fmt/printf.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <regex>

#include "service/OperatorHosts.h"
#include "service/SignedRelease.h"
#include "service/UrlFetch.h"
#include "util/Log.h"
#include "util/FileDescriptor.h"
#include "util/Paths.h"
#include "util/ProcessStart.h"
#include "util/Sha256.h"
#include "util/Text.h"
#include "util/UtcTime.h"
#include "util/Version.h"

namespace {

// Beside the executable: held by the copy that installs, from before the
// download until it ends, and then by its setup program until that ends.
constexpr char kInstallLock[] = "update.lock";
// The download address's buffer holds 511 UTF-16 units.
constexpr std::size_t kMaxSetupAddress = 511;
// The install's line when a folder on the way to the client's fails its
// check: the folder, and why.
constexpr char kInstallRefusal[] = "客户端目录链不安全，拒绝安装：%s（%s）";
// The login's line when the update is refused for the way to the folder.
constexpr char kUnsafeNote[] = "为安全未更新";

// The login's line for a way that failed its check: the command that mends
// it, or else the folder at fault and why.
std::string UnsafeWayNote(const FolderChain& chain) {
    const char* home = std::getenv("HOME");
    const std::string mend = MendCommand(chain, home != nullptr ? home : "");
    if (!mend.empty()) return std::string(kUnsafeNote) + "，请运行 " + mend;
    return std::string(kUnsafeNote) + "：" + chain.unsafeFolder + " " + chain.reason;
}

}  // namespace

std::string SelfUpdate::Folder() {
    const std::string exePath = ProcessService().ExecutablePath();
    return exePath.substr(0, exePath.find_last_of('/') + 1);
}

bool SelfUpdate::Lock() {
    m_putOffNote.clear();
    if (!m_publicKey.empty()) {
        m_folder = CheckedFolder("客户端目录链不安全，不在此升级：%s（%s）");
        if (!m_folder) return false;
    }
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

void SelfUpdate::Unlock() {
    m_lock.Release();
    m_folder = {};
}

HeldFolder SelfUpdate::CheckedFolder(const char* refusal) {
    FolderChain chain = CheckFolderChain(Folder(), geteuid());
    if (!chain.folder) {
        WriteLog(refusal, chain.unsafeFolder, chain.reason);
        m_putOffNote = UnsafeWayNote(chain);
    }
    return std::move(chain.folder);
}

HeldFolder SelfUpdate::InstallFolder() {
    if (m_publicKey.empty()) {
        return HeldFolder(open(Folder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    HeldFolder folder = CheckedFolder(kInstallRefusal);
    // Another folder by the same path: the client's was moved since the lock.
    if (folder && m_folder && !folder.IsSame(m_folder)) {
        WriteLog(kInstallRefusal, Folder(), "已不是加锁时的目录");
        m_putOffNote = std::string(kUnsafeNote) + "：程序目录在下载时被换掉了";
        return {};
    }
    return folder;
}

bool SelfUpdate::IsSignedSetup(int setup) {
    struct stat info {};
    std::string hash;
    std::string reason;
    if (setup >= 0 && fstat(setup, &info) == 0 && !S_ISREG(info.st_mode)) {
        reason = "不是普通文件";
    } else if (m_sha256.empty()) {
        return true;
    } else if (setup < 0 || !Sha256OfDescriptor(setup, hash)) {
        reason = fmt::sprintf("无法读取，错误码：%d", errno);
    } else if (hash != m_sha256) {
        reason = "SHA-256不符";
    } else {
        return true;
    }
    WriteLog("文件%s校验失败：%s", Folder() + kSetupFileName, reason);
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
        release = FetchSignedRelease(m_publicKey, ShippedKeySerial(), Folder(),
                                     ResourceAddress("KobSetup.keys", version),
                                     ResourceAddress("KobSetup.release", version), version);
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
    // Asked of the operator before anything moves: a slow answer then keeps
    // the executable under its name, and the checks below come last.
    const std::string name = SetupName();
    const HeldFolder folder = InstallFolder();
    if (!folder) return m_publicKey.empty() ? Failure::kRename : Failure::kRefused;
    // The setup is read, and the executable moved, through the folder held:
    // whatever its path may lead to, these are the folder checked.
    // Opened without waiting: whatever stands in the setup's place (a FIFO)
    // is refused, not waited on.
    const FileDescriptor setup(openat(folder.Descriptor(), kSetupFileName,
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!IsSignedSetup(setup.Get())) return Failure::kRefused;
    const std::string exePath = ProcessService().ExecutablePath();
    const std::string backupPath = BackupPath(folder, exePath);
    const std::string exeName = FileNameFromPath(exePath);
    const std::string backupName = FileNameFromPath(backupPath);
    const std::string record = Folder() + kBackupRecord;
    if (!ReplaceFileWhole(record, backupName + "\n")) {
        WriteLog("写入升级备份记录%s失败！错误码：%d", record, errno);
        return Failure::kRename;
    }
    if (!MoveFileNoReplaceIn(folder.Descriptor(), exeName, backupName)) {
        const int error = errno;
        unlink(record.c_str());
        errno = error;
        return Failure::kRename;
    }
    // The download arrives as a plain file; a program needs its execute bits.
    if (setup.Get() >= 0) MakeExecutable(setup.Get());
    // Written before the start: a setup that ends this process's copy, or
    // cannot start at all, still counts as a try.
    if (!ReleaseTries(Folder()).Started(m_version, m_sha256, std::time(nullptr))) {
        WriteLog("写入升级记录%s失败！错误码：%d", Folder() + ReleaseTries::kFileName, errno);
    }
    // By its path: with no folder on the way that anyone else may write, the
    // path leads to the file hashed above.
    IProcessService& process = ProcessService();
    if (process.StartProgram(Folder() + kSetupFileName,
                             SetupEnvironment(exePath, backupPath, name), m_lock.Descriptor())) {
        process.EndProcess(0);
        return Failure::kNone;
    }
    WriteLog("启动新进程失败[Error Code = %d]！%s", errno, exePath);
    if (!MoveFileNoReplaceIn(folder.Descriptor(), backupName, exeName)) return Failure::kRename;
    unlink(record.c_str());
    return Failure::kSetupNotStarted;
}

std::string SelfUpdate::BackupPath(const HeldFolder& folder, const std::string& exePath) {
    const std::string backupPath = exePath + kClientVersion;
    const std::string name = FileNameFromPath(backupPath);
    if (unlinkat(folder.Descriptor(), name.c_str(), 0) == 0 || errno == ENOENT) return backupPath;
    WriteLog("删除同名文件失败:%s，将使用随机名字。", backupPath);
    return fmt::sprintf("%s%d", exePath, std::rand() % 10000);
}

std::vector<std::string> SelfUpdate::SetupEnvironment(const std::string& exePath,
                                                      const std::string& backupPath,
                                                      const std::string& name) const {
    // The setup finds the executable by these, whatever name it was moved
    // to, and holds the install lock until it ends.
    std::vector<std::pair<std::string, std::string>> variables = {
        {"VEXLIN_BACKUP", backupPath},
        {"VEXLIN_EXECUTABLE", exePath},
    };
    if (m_lock.IsHeld()) {
        variables.emplace_back("VEXLIN_INSTALL_LOCK_FD", std::to_string(kInstallLockDescriptor));
    }
    if (!name.empty()) {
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
