#include "service/FolderChain.h"

#include <fcntl.h>
#include <fmt/printf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace {

constexpr int kHoldFlags = O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

// Why the folder `info` describes may not be on the way for `uid`; empty
// when it may. `last`: the folder the walk ends at.
std::string Fault(const struct stat& info, uid_t uid, bool last) {
    if (info.st_uid != uid && info.st_uid != 0) {
        return fmt::sprintf("属于其他用户（uid %d）", info.st_uid);
    }
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && (last || (info.st_mode & S_ISVTX) == 0)) return "可被其他用户写入";
    return {};
}

// Why a name on the way could not be opened as a folder.
std::string OpenFault(int error) {
    if (error == ENOTDIR || error == ELOOP) return "不是目录或是符号链接";
    return fmt::sprintf("无法打开，错误码：%d", error);
}

}  // namespace

bool HeldFolder::IsSame(const HeldFolder& other) const {
    struct stat mine {};
    struct stat theirs {};
    return fstat(Descriptor(), &mine) == 0 && fstat(other.Descriptor(), &theirs) == 0 &&
           mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

FolderChain CheckFolderChain(const std::string& path, uid_t uid) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    FolderChain chain;
    std::string reached = "/";
    HeldFolder folder(open("/", kHoldFlags));
    for (std::size_t step = 0;; ++step) {
        struct stat info {};
        const bool last = step == names.size();
        chain.reason = folder && fstat(folder.Descriptor(), &info) == 0
                           ? Fault(info, uid, last)
                           : OpenFault(errno);
        if (!chain.reason.empty()) {
            chain.unsafeFolder = reached;
            return chain;
        }
        if (last) break;
        reached += (step == 0 ? "" : "/") + names[step];
        folder = HeldFolder(openat(folder.Descriptor(), names[step].c_str(), kHoldFlags));
    }
    chain.folder = std::move(folder);
    return chain;
}
