#include "service/FolderChain.h"

#include <fcntl.h>
#include <fmt/printf.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "service/SplitString.h"

namespace {

constexpr int kHoldFlags = O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
// The most a database entry's text may take before it is given up.
constexpr std::size_t kMaxEntryText = 1 << 20;

// Looks `id` up with `lookUp` (getpwuid_r, getgrgid_r) into `entry`, whose
// strings live in `text`.
template <typename Entry, typename Id, typename LookUp>
bool Find(LookUp lookUp, Id id, Entry& entry, std::vector<char>& text) {
    for (text.resize(1024);; text.resize(text.size() * 2)) {
        Entry* found = nullptr;
        const int error = lookUp(id, &entry, text.data(), text.size(), &found);
        if (error != ERANGE || text.size() >= kMaxEntryText) return error == 0 && found != nullptr;
    }
}

std::optional<unsigned long> Number(std::string_view text) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Whether an account of the local account file other than `uid` has `gid`
// as its primary group ("name:password:uid:gid:..."); a file that cannot be
// read may hold one.
bool IsAnotherLocalAccountsGroup(gid_t gid, uid_t uid) {
    std::ifstream accounts("/etc/passwd");
    if (!accounts) return true;
    std::vector<std::string> fields;
    for (std::string line; std::getline(accounts, line);) {
        SplitString(line, ":", fields);
        if (fields.size() < 4) continue;
        if (Number(fields[3]) == gid && Number(fields[2]) != uid) return true;
    }
    return false;
}

// Whether `gid` is the private group of the user `uid` (see CheckFolderChain).
bool IsPrivateGroup(gid_t gid, uid_t uid) {
    if (gid != uid) return false;
    passwd account{};
    std::vector<char> accountText;
    if (!Find(getpwuid_r, uid, account, accountText) || account.pw_gid != gid) return false;
    group entry{};
    std::vector<char> groupText;
    if (!Find(getgrgid_r, gid, entry, groupText) ||
        std::strcmp(entry.gr_name, account.pw_name) != 0) {
        return false;
    }
    for (char** member = entry.gr_mem; *member != nullptr; ++member) {
        if (std::strcmp(*member, account.pw_name) != 0) return false;
    }
    return !IsAnotherLocalAccountsGroup(gid, uid);
}

// Judges the folders on the way for the user `uid`; the user's private group
// is looked up once, and only when a folder its group may write is met.
class WayJudge {
public:
    explicit WayJudge(uid_t uid) : m_uid(uid) {}

    // Why the folder `info` describes may not be on the way, into `chain`;
    // false when it may. `last`: the folder the walk ends at.
    bool Fault(const struct stat& info, bool last, FolderChain& chain) {
        if (info.st_uid != m_uid && info.st_uid != 0) {
            chain.reason = fmt::sprintf("属于其他用户（uid %d）", info.st_uid);
            chain.othersCanChange = true;
            return true;
        }
        mode_t writers = info.st_mode & (S_IWGRP | S_IWOTH);
        if ((writers & S_IWGRP) != 0 && IsOwnGroup(info.st_gid)) writers &= ~S_IWGRP;
        if (writers == 0 || (!last && (info.st_mode & S_ISVTX) != 0)) return false;
        chain.reason = "可被其他用户写入";
        chain.othersCanChange = true;
        chain.othersWrite = writers;
        return true;
    }

private:
    bool IsOwnGroup(gid_t gid) {
        if (gid != m_uid) return false;
        if (!m_lookedUp) m_private = IsPrivateGroup(gid, m_uid);
        m_lookedUp = true;
        return m_private;
    }

    const uid_t m_uid;
    bool m_lookedUp = false;
    bool m_private = false;
};

// Why a name on the way could not be opened as a folder.
std::string OpenFault(int error) {
    if (error == ENOTDIR || error == ELOOP) return "不是目录或是符号链接";
    return fmt::sprintf("无法打开，错误码：%d", error);
}

// `text` as one word of a shell command: as it is when none of its
// characters means anything to the shell, else in single quotes.
std::string ShellWord(const std::string& text) {
    constexpr std::string_view kPlain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-./+,:@%";
    if (!text.empty() && text.find_first_not_of(kPlain) == std::string::npos) return text;
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// `path` as the player types it: from "~" when it lies in `home`.
std::string ShellPath(const std::string& path, std::string home) {
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home.size() > 1 && home.front() == '/') {
        if (path == home) return "~";
        if (path.starts_with(home + "/")) return "~/" + ShellWord(path.substr(home.size() + 1));
    }
    return ShellWord(path);
}

}  // namespace

bool HeldFolder::IsSame(const HeldFolder& other) const {
    struct stat mine {};
    struct stat theirs {};
    return fstat(Descriptor(), &mine) == 0 && fstat(other.Descriptor(), &theirs) == 0 &&
           mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

FolderChain CheckFolderChain(const std::string& path, uid_t uid, bool mayBeMissing) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    FolderChain chain;
    WayJudge judge(uid);
    std::string reached = "/";
    HeldFolder folder(open("/", kHoldFlags));
    for (std::size_t step = 0;; ++step) {
        struct stat info {};
        const bool last = step == names.size();
        const bool opened = folder && fstat(folder.Descriptor(), &info) == 0;
        if (!opened) chain.reason = OpenFault(errno);
        if (!opened || judge.Fault(info, last, chain)) {
            chain.unsafeFolder = reached;
            return chain;
        }
        if (last) break;
        reached += (step == 0 ? "" : "/") + names[step];
        HeldFolder next(openat(folder.Descriptor(), names[step].c_str(), kHoldFlags));
        if (!next && errno == ENOENT && mayBeMissing) break;
        folder = std::move(next);
    }
    chain.folder = std::move(folder);
    return chain;
}

std::string MendCommand(const FolderChain& chain, const std::string& home) {
    if (chain.othersWrite == 0) return {};
    std::string who;
    if ((chain.othersWrite & S_IWGRP) != 0) who += 'g';
    if ((chain.othersWrite & S_IWOTH) != 0) who += 'o';
    return "chmod " + who + "-w " + ShellPath(chain.unsafeFolder, home);
}
