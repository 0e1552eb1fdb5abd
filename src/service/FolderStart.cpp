#include "service/FolderStart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

// Whether `name` names an entry of the folder itself, not one further down.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

std::string UnsafeWayMessage(const FolderChain& chain) {
    const std::string fault = "游戏没有启动：" + chain.unsafeFolder + " " + chain.reason;
    if (!chain.othersCanChange) {
        return fault + "，游戏文件夹不能放在那里。请检查它，或换一个文件夹（设置 XDG_DATA_HOME）。";
    }
    const std::string mend = MendCommand(chain);
    return fault + "，别的用户可以借此换掉游戏程序。" +
           (mend.empty() ? "请把游戏放在只属于你自己的文件夹里（设置 XDG_DATA_HOME）。"
                         : "请在终端运行 " + mend + "，然后再启动游戏。");
}

FolderChain StartInFolder(const std::string& folder, const std::string& name,
                          char* const* arguments) {
    FolderChain chain = CheckFolderChain(folder, geteuid());
    if (!chain.folder) return chain;
    if (!IsPlainName(name)) {
        errno = EINVAL;
        return chain;
    }
    // O_PATH: whatever stands there is looked at, never opened for reading
    // (a FIFO would hold the start).
    const FileDescriptor file(
        openat(chain.folder.Descriptor(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!file || fstat(file.Get(), &info) != 0) return chain;
    if (!S_ISREG(info.st_mode)) {
        errno = EACCES;
        return chain;
    }
    execveat(file.Get(), "", arguments, environ, AT_EMPTY_PATH);
    // A script's interpreter reads it by the descriptor's name in /dev/fd,
    // which a descriptor closed on exec no longer has: it is left open.
    if (errno == ENOENT && fcntl(file.Get(), F_SETFD, 0) == 0) {
        execveat(file.Get(), "", arguments, environ, AT_EMPTY_PATH);
    }
    return chain;
}
