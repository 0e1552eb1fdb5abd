// The memory a set of processes holds, each physical page counted once,
// however many of the processes map it and whatever other programs on the
// machine map it too: unlike a sum of PSS, it does not move with what else
// runs. Reads each process's resident mappings (/proc/PID/smaps) and their
// pages' frames (/proc/PID/pagemap, which names frames to root only).
// Prints "ALL ANON FILE SHMEM" in KiB: all the pages, then those of
// anonymous mappings (heap, stacks), of files, and of shared memory
// (/dev/shm, memfd, System V). Exits 1 when the frames cannot be read.
// Usage: bench_tree_pages PID...
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

enum Kind { kAnon, kFile, kShmem };

Kind KindOf(const std::string& path) {
    if (path.empty() || path[0] == '[') return kAnon;
    if (path.rfind("/dev/shm/", 0) == 0 || path.rfind("/memfd:", 0) == 0 ||
        path.rfind("/SYSV", 0) == 0)
        return kShmem;
    return kFile;
}

constexpr std::uint64_t kPageSize = 4096;
constexpr std::uint64_t kPresent = 1ULL << 63;
constexpr std::uint64_t kFrameMask = (1ULL << 55) - 1;

class PageCounter {
public:
    // Counts the pages of [start, end) that `pagemap` shows present; false
    // when a present page names no frame (the caller may not read them).
    bool Count(int pagemap, std::uint64_t start, std::uint64_t end, Kind kind) {
        std::vector<std::uint64_t> entries(4096);
        for (std::uint64_t page = start / kPageSize; page < end / kPageSize;) {
            const std::uint64_t count =
                std::min<std::uint64_t>(entries.size(), end / kPageSize - page);
            const ssize_t got = pread(pagemap, entries.data(), count * sizeof(std::uint64_t),
                                      static_cast<off_t>(page * sizeof(std::uint64_t)));
            if (got <= 0) return true;  // the mapping went away
            const std::size_t read = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
            for (std::size_t i = 0; i < read; ++i) {
                if ((entries[i] & kPresent) == 0) continue;
                const std::uint64_t frame = entries[i] & kFrameMask;
                if (frame == 0) return false;
                if (m_seen.insert(frame).second) ++m_pages[kind];
            }
            page += read;
        }
        return true;
    }
    std::uint64_t KiB(Kind kind) const { return m_pages[kind] * kPageSize / 1024; }

private:
    std::unordered_set<std::uint64_t> m_seen;
    std::uint64_t m_pages[3] = {};
};

// Counts the resident mappings of one process; false when its frames cannot
// be read. A process that has ended counts nothing.
bool CountProcess(const std::string& pid, PageCounter& counter) {
    std::ifstream smaps("/proc/" + pid + "/smaps");
    const int pagemap = open(("/proc/" + pid + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (!smaps || pagemap < 0) {
        if (pagemap >= 0) close(pagemap);
        return true;
    }
    bool readable = true;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    Kind kind = kAnon;
    for (std::string line; readable && std::getline(smaps, line);) {
        std::uint64_t rss = 0;
        if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64, &start, &end) == 2) {
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode, path;
            fields >> range >> perms >> offset >> device >> inode;
            std::getline(fields >> std::ws, path);
            kind = KindOf(path);
        } else if (std::sscanf(line.c_str(), "Rss: %" SCNu64, &rss) == 1 && rss > 0) {
            readable = counter.Count(pagemap, start, end, kind);
        }
    }
    close(pagemap);
    return readable;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tree_pages PID...\n");
        return 2;
    }
    PageCounter counter;
    for (int i = 1; i < argc; ++i) {
        if (!CountProcess(argv[i], counter)) {
            std::fprintf(stderr, "bench_tree_pages: the page frames are root's to read\n");
            return 1;
        }
    }
    std::printf("%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 "\n",
                counter.KiB(kAnon) + counter.KiB(kFile) + counter.KiB(kShmem), counter.KiB(kAnon),
                counter.KiB(kFile), counter.KiB(kShmem));
    return 0;
}
