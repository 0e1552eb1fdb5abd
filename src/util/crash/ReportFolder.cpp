#include "util/crash/ReportFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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
// A report's number has at least so many digits, so that a listing by name
// shows the reports in the order they were written; no more than so many.
constexpr int kNumberWidth = 6;
constexpr std::size_t kNumberMostDigits = 18;
// The file whose lock gives the reports their numbers one at a time, and
// how long a report waits for it.
constexpr char kNumberingLock[] = "numbering.lock";
constexpr int kLockTries = 100;
constexpr struct timespec kLockRetry { 0, 10'000'000 };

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

// The part of a report's name after its kind: "000042-20261213-221100-4711.txt",
// or "20261213-221100-4711.txt" for one written before reports were numbered.
std::string_view AfterKind(std::string_view name) { return name.substr(name.find('-') + 1); }

// The number in a report's name; 0 for one written before reports were
// numbered, whose name has a field less.
std::uint64_t ReportNumber(std::string_view name) {
    const std::string_view rest = AfterKind(name);
    const std::string_view digits = rest.substr(0, rest.find('-'));
    if (std::count(rest.begin(), rest.end(), '-') != 3 || digits.size() > kNumberMostDigits) {
        return 0;
    }
    std::uint64_t number = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') return 0;
        number = number * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    return number;
}

// Whether report `a` was written before report `b`: by their numbers, and
// between reports written before the numbers by the times in their names,
// the best those tell.
bool WrittenBefore(std::string_view a, std::string_view b) {
    const std::uint64_t numberA = ReportNumber(a);
    const std::uint64_t numberB = ReportNumber(b);
    if (numberA != numberB) return numberA < numberB;
    const int byTime = AfterKind(a).compare(AfterKind(b));
    return byTime != 0 ? byTime < 0 : a < b;
}

struct WeighedReport {
    char name[kNameMax];
    bool unannounced;
};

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

// Creates `name` in `folder`, 0600, never over an existing file; -1 when it
// cannot.
int CreateReport(int folder, const char* name) {
    const int fd =
        openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) fchmod(fd, 0600);
    return fd;
}

std::uint64_t HighestNumber(int folder) {
    std::uint64_t highest = 0;
    EachName(folder, [&](std::string_view name) {
        if (IsReportName(name)) highest = std::max(highest, ReportNumber(name));
    });
    return highest;
}

// The folder's numbering, taken while this lives: a lock on a file of the
// folder, held for a few system calls at a time. One that is held longer
// (its holder stopped, or struck by a signal as it held it) is passed by
// after a while rather than waited for: two reports may then share a number.
class NumberingLock {
public:
    explicit NumberingLock(int folder)
        : m_fd(openat(folder, kNumberingLock, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        for (int tries = 1; m_fd >= 0 && tries < kLockTries; ++tries) {
            if (fcntl(m_fd, F_OFD_SETLK, &whole) == 0) return;
            nanosleep(&kLockRetry, nullptr);
        }
    }
    ~NumberingLock() {
        if (m_fd >= 0) close(m_fd);
    }
    NumberingLock(const NumberingLock&) = delete;
    NumberingLock& operator=(const NumberingLock&) = delete;

private:
    int m_fd;
};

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

int CreateNextReport(int folder, std::string_view kind, std::string_view rest,
                     SignalSafeText& name) {
    const NumberingLock numbering(folder);
    name.Add(kind).Add("-").AddDecimal(HighestNumber(folder) + 1, kNumberWidth).Add("-").Add(rest);
    return CreateReport(folder, name.CString());
}

void MarkUnannounced(int folder, const char* name) {
    char mark[kNameMax];
    const int fd = CreateReport(folder, WithEnd(name, kReportEnd, kMarkEnd, mark));
    if (fd >= 0) close(fd);
}

void PruneReports(int folder) {
    // On the stack: a crash and the watchdog may prune at the same time.
    WeighedReport weighed[kReportsWeighed];
    int count = 0;
    EachName(folder, [&](std::string_view name) {
        if (count == kReportsWeighed || !IsReportName(name)) return;
        WeighedReport& report = weighed[count];
        SignalSafeText(report.name).Add(name).CString();
        char mark[kNameMax];
        report.unannounced = Exists(folder, WithEnd(report.name, kReportEnd, kMarkEnd, mark));
        // Insertion, written last first.
        for (int at = count++; at > 0 && WrittenBefore(weighed[at - 1].name, weighed[at].name);
             --at) {
            std::swap(weighed[at - 1], weighed[at]);
        }
    });
    // Those written first go first, until kReportsKept are left or only
    // unannounced ones.
    for (int i = count - 1, left = count; i >= 0 && left > kReportsKept; --i) {
        if (weighed[i].unannounced) continue;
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
    std::sort(reports.begin(), reports.end(), WrittenBefore);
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
