#include "util/crash/ExitWatcher.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "util/crash/ReportFolder.h"
#include "util/crash/ReportText.h"
#include "util/crash/SignalSafeText.h"

namespace {

constexpr char kClean = 'c';
constexpr char kReported = 'r';
// The signals by which the player, a terminal or the session ask to end.
constexpr int kEndAskedSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The field of /proc/PID/stat after the name that holds the exit status.
constexpr int kExitCodeField = 50;

int g_toWatcher = -1;

void Say(char word) {
    if (g_toWatcher >= 0) (void)!write(g_toWatcher, &word, 1);
}

// The player, the terminal or the session asked the client to end: no
// crash. The signal then ends it as the system would (the handler is reset
// as it runs; the signal waits until it returns).
void OnEndAsked(int signal) {
    Say(kClean);
    raise(signal);
}

// Unless the client handles them itself.
void HearEndAsked() {
    struct sigaction asked {};
    asked.sa_handler = OnEndAsked;
    asked.sa_flags = SA_RESETHAND;
    sigemptyset(&asked.sa_mask);
    for (const int signal : kEndAskedSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            (current.sa_flags & SA_SIGINFO) == 0) {
            sigaction(signal, &asked, nullptr);
        }
    }
}

// The wait status the ended client left, while it waits to be reaped; -1
// once it is gone, or when it cannot be read.
int EndedStatus(pid_t client) {
    const struct timespec step { 0, 10'000'000 };
    for (int tries = 0; tries < 50; ++tries) {
        std::ifstream file("/proc/" + std::to_string(client) + "/stat");
        std::string stat;
        if (!std::getline(file, stat)) return -1;
        // The name may hold anything but ends at the last ")".
        std::istringstream fields(stat.substr(stat.rfind(')') + 1));
        std::string state;
        fields >> state;
        if (state == "Z" || state == "X") {
            std::string field;
            for (int i = 2; i <= kExitCodeField; ++i) fields >> field;
            return fields ? std::stoi(field) : -1;
        }
        // Its threads are still ending.
        nanosleep(&step, nullptr);
    }
    return -1;
}

std::string EndText(int status) {
    if (status < 0) return "结束方式已无从得知";
    if ((status & 0x7f) != 0) {
        const int signal = status & 0x7f;
        const char* abbreviation = sigabbrev_np(signal);
        return "被信号 " + std::to_string(signal) + " SIG" + (abbreviation ? abbreviation : "?") +
               " 结束";
    }
    return "退出码 " + std::to_string((status >> 8) & 0xff);
}

void WriteEndReport(pid_t client, int status) {
    const int folder = OpenReportFolder();
    if (folder < 0) return;
    RefreshReportTimeZone();
    char nameBuffer[64];
    SignalSafeText name(nameBuffer);
    const int fd = CreateReportWithHead(folder, "crash", "崩溃报告", name, client);
    if (fd >= 0) {
        WriteAll(fd, "客户端结束时没有留下一句话：" + EndText(status) +
                         "。\n没有调用栈：这份报告由看守进程在客户端结束后写成。\n");
        close(fd);
        MarkUnannounced(folder, name.CString());
        PruneReports(folder);
    }
    close(folder);
}

// The watcher's life: `from` is its one descriptor besides /dev/null.
[[noreturn]] void Watch(int from, pid_t client) {
    prctl(PR_SET_NAME, "vexlin-watcher");
    // A terminal's or a session's signals end the client; the watcher
    // stays to hear how.
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) ::signal(signal, SIG_IGN);
    char word = 0;
    for (;;) {
        char got;
        const ssize_t read = ::read(from, &got, 1);
        if (read == 1) word = got;
        if (read == 0 || (read < 0 && errno != EINTR)) break;
    }
    if (word == 0) WriteEndReport(client, EndedStatus(client));
    _exit(0);
}

// Leaves the watcher `from` and /dev/null for its standard streams, nothing
// else the client had open (the install lock, the terminal, a test's pipes).
void KeepOnly(int& from) {
    from = fcntl(from, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (null >= 0) dup2(null, stream);
    }
    if (from > STDERR_FILENO + 1)
        close_range(STDERR_FILENO + 1, static_cast<unsigned>(from) - 1, 0);
    close_range(static_cast<unsigned>(from) + 1, ~0U, 0);
}

}  // namespace

void StartExitWatcher() {
    if (g_toWatcher >= 0) return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    NoteReportLogPath();
    const pid_t client = getpid();
    const pid_t watcher = fork();
    if (watcher == 0) {
        int from = ends[0];
        KeepOnly(from);
        Watch(from, client);
    }
    close(ends[0]);
    if (watcher < 0) {
        close(ends[1]);
        return;
    }
    g_toWatcher = ends[1];
    HearEndAsked();
}

void SayEndIsClean() { Say(kClean); }

void SayEndIsReported() { Say(kReported); }
