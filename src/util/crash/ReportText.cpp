/*
 * Builds the parts shared by every crash and hang report with fixed buffers and SignalSafeText, so
 * a signal handler can write them. RefreshReportTimeZone and NoteReportLogPath run beforehand,
 * outside any handler, and fill the globals that CreateReportWithHead later only reads: the UTC
 * offset for the times, and the log line. CreateReportWithHead takes a numbered name from
 * CreateNextReport and writes the head, and WriteStack then adds one described line per frame.
 */
#include "util/crash/ReportText.h"

#include <limits.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

#include "util/crash/ReportFolder.h"
#include "util/crash/SymbolNames.h"
#include "util/Log.h"
#include "util/Version.h"

namespace {

// Stays 0 until RefreshReportTimeZone first runs, so reports written before that carry times with
// offset 0.
std::atomic<long> g_utcOffset{0};
// "日志：/folder/Vexlin.log（下次启动后为 Vexlin.log.1）\n", written once
// before any report.
char g_logLine[PATH_MAX + 128];

}  // namespace

void RefreshReportTimeZone() { g_utcOffset = LocalUtcOffset(); }

void NoteReportLogPath() {
    char folder[PATH_MAX];
    // On failure g_logLine stays as it was (empty before any success), and report heads then carry
    // no log line.
    if (getcwd(folder, sizeof folder) == nullptr) return;
    SignalSafeText line(g_logLine);
    line.Add("日志：").Add(folder).Add("/").Add(kLogName);
    line.Add("（下次启动后为 ").Add(kPreviousLogName).Add("）\n").CString();
}

std::uintptr_t InterruptedPc(void* context) {
    const auto& machine = static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(machine.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(machine.pc);
#else
    (void)machine;
    return 0;
#endif
}

void AddRegisters(SignalSafeText& text, void* context) {
    const auto& machine = static_cast<const ucontext_t*>(context)->uc_mcontext;
    text.Add("寄存器：");
#if defined(__x86_64__)
    text.Add("RIP ").AddHex(static_cast<std::uint64_t>(machine.gregs[REG_RIP]), 16);
    text.Add(" RSP ").AddHex(static_cast<std::uint64_t>(machine.gregs[REG_RSP]), 16);
    text.Add(" RBP ").AddHex(static_cast<std::uint64_t>(machine.gregs[REG_RBP]), 16);
#elif defined(__aarch64__)
    text.Add("PC ").AddHex(machine.pc, 16).Add(" SP ").AddHex(machine.sp, 16);
    text.Add(" FP ").AddHex(machine.regs[29], 16);
#else
    (void)machine;
    text.Add("不明");
#endif
    text.Add("\n");
}

int CreateReportWithHead(int folder, std::string_view kind, std::string_view title,
                         SignalSafeText& name, pid_t process) {
    // One reading of the clock serves both the name and the head, so the two never show different
    // seconds.
    const std::time_t now = std::time(nullptr);
    char restBuffer[48];
    SignalSafeText rest(restBuffer);
    rest.AddNameTime(now, g_utcOffset).Add("-");
    rest.AddDecimal(static_cast<std::uint64_t>(process)).Add(".txt");
    const int fd = CreateNextReport(folder, kind, rest.View(), name);
    // With no file there is no head to write; the caller gets -1 and `name` may already hold the
    // attempted name.
    if (fd < 0) return -1;
    char buffer[256];
    SignalSafeText head(buffer);
    head.Add("潮汐 ").Add(kClientVersion).Add(" ").Add(title).Add("\n");
    head.Add("时间：").AddTime(now, g_utcOffset).Add("\n");
    head.Add("进程：").AddDecimal(static_cast<std::uint64_t>(process)).Add("\n");
    WriteAll(fd, head.View());
    WriteAll(fd, g_logLine);
    return fd;
}

void WriteStack(int fd, std::span<void* const> frames, std::uintptr_t pc) {
    std::size_t first = 0;
    // Example: frames [handler, trampoline, pc, caller] gives first = 2, so the two handler frames
    // are dropped.
    while (pc != 0 && first < frames.size() && reinterpret_cast<std::uintptr_t>(frames[first]) != pc) {
        ++first;
    }
    // The unwinder did not pass the signal's frame: the stack as it has it,
    // after the place of the signal.
    const bool pcFound = first < frames.size();
    if (!pcFound) first = 0;
    char buffer[512];
    SignalSafeText line(buffer);
    int number = 0;
    const auto writeFrame = [&](std::uintptr_t address, bool returnAddress) {
        line.Clear();
        // Two spaces after a one-digit number keep the addresses in one column up to #99.
        line.Add("#").AddDecimal(static_cast<std::uint64_t>(number)).Add(number < 10 ? "  " : " ");
        line.AddHex(address, 16).Add(" ");
        DescribeAddress(address, returnAddress, line);
        WriteAll(fd, line.Add("\n").View());
        ++number;
    };
    WriteAll(fd, "调用栈：\n");
    if (pc != 0 && !pcFound) writeFrame(pc, false);
    for (std::size_t i = first; i < frames.size(); ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        // Only the interrupted instruction itself is described as an exact address, every other
        // frame as a return address.
        writeFrame(address, address != pc);
    }
}
