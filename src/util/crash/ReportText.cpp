#include "util/crash/ReportText.h"

#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

#include "util/crash/ReportFolder.h"
#include "util/crash/SymbolIndex.h"
#include "util/Version.h"

namespace {

std::atomic<long> g_utcOffset{0};

}  // namespace

void RefreshReportTimeZone() { g_utcOffset = LocalUtcOffset(); }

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

int CreateReportWithHead(int folder, std::string_view kind, std::string_view title,
                         SignalSafeText& name) {
    const std::time_t now = std::time(nullptr);
    name.Add(kind).Add("-").AddNameTime(now, g_utcOffset).Add("-");
    name.AddDecimal(static_cast<std::uint64_t>(getpid())).Add(".txt");
    const int fd = CreateReport(folder, name.CString());
    if (fd < 0) return -1;
    char buffer[256];
    SignalSafeText head(buffer);
    head.Add("潮汐 ").Add(kClientVersion).Add(" ").Add(title).Add("\n");
    head.Add("时间：").AddTime(now, g_utcOffset).Add("\n");
    head.Add("进程：").AddDecimal(static_cast<std::uint64_t>(getpid())).Add("\n");
    WriteAll(fd, head.View());
    return fd;
}

void WriteStack(int fd, std::span<void* const> frames, std::uintptr_t pc) {
    std::size_t first = 0;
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
        writeFrame(address, address != pc);
    }
}
