#include "util/crash/ReportFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "util/Paths.h"
#include "util/crash/SignalSafeText.h"
#include "util/crash/SymbolNames.h"

namespace {

constexpr std::string_view kReportEnd = ".txt";
constexpr std::string_view kMarkEnd = ".new";
// Longer names are no report of the client's.
constexpr std::size_t kNameMax = 64;
// The reports one pruning weighs; any past them wait for the next.
constexpr int kReportsWeighed = 128;

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

bool IsReportName(std::string_view name) {
    return name.size() < kNameMax && (name.starts_with("crash-") || name.starts_with("hang-")) &&
           EndsWith(name, kReportEnd);
}

// `name` with its ending replaced by `end`, in `buffer`.
const char* WithEnd(std::string_view name, std::string_view from, std::string_view end,
                    std::span<char> buffer) {
    SignalSafeText text(buffer);
    text.Add(name.substr(0, name.size() - from.size())).Add(end);
    return text.CString();
}

struct WeighedReport {
    char name[kNameMax];
    bool kept;
};

// The time in a report's name, after its kind: "20261213-221100-4711.txt".
const char* NameTime(const char* name) { return std::strchr(name, '-') + 1; }

bool Older(const WeighedReport& a, const WeighedReport& b) {
    const int byTime = std::strcmp(NameTime(a.name), NameTime(b.name));
    return byTime != 0 ? byTime < 0 : std::strcmp(a.name, b.name) < 0;
}

bool Exists(int folder, const char* name) {
    struct stat status;
    return fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// Opens report `name` for reading when it is a regular file of at most
// kReportMostBytes, without waiting on whatever else is so named; -1 else.
int OpenReportToRead(int folder, const char* name) {
    const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kReportMostBytes) {
        close(fd);
        return -1;
    }
    return fd;
}

// Calls `visit` with each name in the folder, through the system call alone.
template <typename Visit>
void EachName(int folder, Visit visit) {
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    alignas(8) char entries[8192];
    for (;;) {
        const long read = syscall(SYS_getdents64, listing, entries, sizeof entries);
        if (read <= 0) break;
        for (long offset = 0; offset < read;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(entries + offset);
            visit(std::string_view(entry->d_name));
            offset += entry->d_reclen;
        }
    }
    close(listing);
}

}  // namespace

std::string ReportFolderPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/vexlin/crash";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/.local/state/vexlin/crash";
}

int OpenReportFolder() {
    const std::string path = ReportFolderPath();
    if (path.empty() || !EnsureDirectory(path, 0700)) return -1;
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folder < 0) return -1;
    // A folder left open to others by someone else is the player's alone now.
    fchmod(folder, 0700);
    return folder;
}

int CreateReport(int folder, const char* name) {
    const int fd =
        openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) fchmod(fd, 0600);
    return fd;
}

void MarkUnannounced(int folder, const char* name) {
    char mark[kNameMax];
    const int fd = CreateReport(folder, WithEnd(name, kReportEnd, kMarkEnd, mark));
    if (fd >= 0) close(fd);
}

void PruneReports(int folder, const char* keep) {
    // On the stack: a crash and the watchdog may prune at the same time.
    WeighedReport weighed[kReportsWeighed];
    int count = 0;
    EachName(folder, [&](std::string_view name) {
        if (count == kReportsWeighed || !IsReportName(name)) return;
        WeighedReport& report = weighed[count];
        SignalSafeText(report.name).Add(name).CString();
        char mark[kNameMax];
        report.kept = std::strcmp(report.name, keep) == 0 ||
                      Exists(folder, WithEnd(report.name, kReportEnd, kMarkEnd, mark));
        // Insertion, newest first.
        for (int at = count++; at > 0 && Older(weighed[at - 1], weighed[at]); --at) {
            std::swap(weighed[at - 1], weighed[at]);
        }
    });
    // The oldest go first, until kReportsKept are left or only kept ones.
    for (int i = count - 1, left = count; i >= 0 && left > kReportsKept; --i) {
        if (weighed[i].kept) continue;
        unlinkat(folder, weighed[i].name, 0);
        --left;
    }
}

std::vector<std::string> TakeUnannouncedReports(int folder) {
    std::vector<std::string> reports;
    EachName(folder, [&](std::string_view name) {
        if (name.size() >= kNameMax || !EndsWith(name, kMarkEnd)) return;
        char report[kNameMax];
        WithEnd(name, kMarkEnd, kReportEnd, report);
        if (unlinkat(folder, std::string(name).c_str(), 0) != 0 || !IsReportName(report)) return;
        const int fd = OpenReportToRead(folder, report);
        if (fd < 0) return;
        close(fd);
        reports.emplace_back(report);
    });
    std::sort(reports.begin(), reports.end());
    return reports;
}

void DemangleReport(int folder, const char* name) {
    const int in = OpenReportToRead(folder, name);
    if (in < 0) return;
    std::string text;
    char buffer[4096];
    for (ssize_t read; text.size() <= kReportMostBytes &&
                       (read = ::read(in, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(read));
    }
    close(in);
    // Grown since it was weighed: left as it is.
    if (text.size() > kReportMostBytes) return;
    const std::string named = DemangleNames(text);
    if (named == text) return;
    const std::string scratch = std::string(".") + name;
    unlinkat(folder, scratch.c_str(), 0);
    const int out = CreateReport(folder, scratch.c_str());
    if (out < 0) return;
    const bool written = WriteAll(out, named);
    close(out);
    // Replaced whole or not at all.
    if (!written || renameat(folder, scratch.c_str(), folder, name) != 0) {
        unlinkat(folder, scratch.c_str(), 0);
    }
}
