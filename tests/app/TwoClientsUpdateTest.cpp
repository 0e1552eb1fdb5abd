#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QProcess>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ClientEnvironment.h"
#include "support/Releases.h"
#include "service/UpdateKey.h"
#include "support/LoggingTest.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Rename = std::pair<std::string, std::string>;

// Empty when no key folder is configured; with root keys in the client, the test then skips.
const std::string kKeyFolder = VEXLIN_TEST_KEY_FOLDER;

// Puts the backup back as the operator's setup does, once, and starts no client.
const std::string kSetup =
    "#!/bin/sh\n"
    "sleep 0.2\n"
    "[ -e \"$VEXLIN_EXECUTABLE\" ] || mv -- \"$VEXLIN_BACKUP\" \"$VEXLIN_EXECUTABLE\"\n"
    "echo restored >> \"${VEXLIN_EXECUTABLE%/*}/setups\"\n";

// The renames in a folder, as (old name, new name), seen through inotify
// while the object lives.
class RenameWatch {
public:
    // Non-blocking, so the read after a poll never stalls the thread; the thread starts only after
    // the watch is in place.
    explicit RenameWatch(const fs::path& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO);
        m_thread = std::thread([this] { Watch(); });
    }
    // The thread sees the flag within one 50 ms poll; it is joined before the descriptor is closed
    // so it never reads a closed one.
    ~RenameWatch() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }

    // Answers a copy taken under the lock, since the watch thread keeps appending.
    std::vector<Rename> Renames() {
        const std::lock_guard lock(m_mutex);
        return m_renames;
    }

private:
    void Watch() {
        // The two halves of one rename carry the same cookie; a move into the folder with no
        // matching IN_MOVED_FROM gets "" as its old name.
        std::map<std::uint32_t, std::string> from;
        alignas(inotify_event) char buffer[4096];
        while (!m_stop) {
            pollfd ready{m_fd, POLLIN, 0};
            // The 50 ms timeout lets the loop recheck m_stop; timeouts and errors both just loop
            // again.
            if (poll(&ready, 1, 50) <= 0) continue;
            const ssize_t size = read(m_fd, buffer, sizeof buffer);
            // Events have variable length: the header plus len bytes of NUL-padded name, so a
            // 16-byte name field advances by sizeof(inotify_event) + 16.
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // len is 0 only for events on the watched folder itself.
                const std::string name = event->len > 0 ? event->name : "";
                if (event->mask & IN_MOVED_FROM) {
                    from[event->cookie] = name;
                } else if (event->mask & IN_MOVED_TO) {
                    const std::lock_guard lock(m_mutex);
                    m_renames.emplace_back(from[event->cookie], name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int m_fd;
    std::atomic<bool> m_stop = false;
    std::mutex m_mutex;
    std::vector<Rename> m_renames;
    std::thread m_thread;
};

// Two copies of one executable, started 50 ms apart while the operator offers
// an update to every check (as it does until the client has the new version).
// One installs at a time; the executable is never lost.
TEST(TwoClients, UpdatingAtOnceNeverLoseTheExecutable) {
    if (!UpdateRootKeys().empty() && kKeyFolder.empty()) {
        GTEST_SKIP() << "the client carries root keys whose private halves the tests lack";
    }
    LoopbackServer server;
    PublishRelease(server, "1.0.0.7", kSetup, kKeyFolder);
    TempDir bin;
    const fs::path executable = bin.path() / "vexlin";
    // The name the executable is renamed to while an install runs, per the allowed renames below.
    const fs::path backup = bin.path() / "vexlin1.0.0.6";
    fs::copy_file(VEXLIN_EXECUTABLE, executable);
    // Separate working folders keep each copy's Vexlin.log apart.
    TempDir folders[2];

    // Watching starts before any client, so no rename is missed.
    RenameWatch renames(bin.path());
    std::atomic<bool> sampling = true;
    std::atomic<int> lost = 0;
    std::thread sampler([&] {
        while (sampling) {
            // Counts each 2 ms sample in which neither name exists, even briefly.
            if (!fs::exists(executable) && !fs::exists(backup)) ++lost;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    QProcess clients[2];
    for (int i = 0; i < 2; ++i) {
        clients[i].setProcessEnvironment(ClientEnvironment(server));
        clients[i].setWorkingDirectory(QString::fromStdString(folders[i].path().string()));
        clients[i].start(QString::fromStdString(executable.string()), {});
        ASSERT_TRUE(clients[i].waitForStarted());
        // Only the first start is followed by the 50 ms gap.
        if (i == 0) QTest::qWait(50);
    }
    // Each copy either installed (ended with 0, its setup done) or left the
    // install to the other and went on to the login.
    const std::string skipped = ToCp936("另一个进程正在升级，跳过本次升级。");
    const auto settled = [&] {
        int installed = 0;
        for (int i = 0; i < 2; ++i) {
            // A copy that has exited counts as one that installed; its exit code is checked below.
            if (clients[i].state() == QProcess::NotRunning) {
                ++installed;
            } else if (ReadFileBytes(folders[i].path() / "Vexlin.log").find(skipped) ==
                       std::string::npos) {
                return false;
            }
        }
        const fs::path setups = bin.path() / "setups";
        const std::string done = fs::exists(setups) ? ReadFileBytes(setups) : "";
        // Each setup run appends "restored\n" (9 bytes), so one exited copy needs exactly 9 bytes
        // and two need 18; at least one copy must have installed.
        return installed > 0 && done.size() == installed * std::string("restored\n").size();
    };
    EXPECT_TRUE(QTest::qWaitFor(settled, 60000));
    // Sampling stops only once everything has settled, so it spans the whole install.
    sampling = false;
    sampler.join();
    for (QProcess& client : clients) {
        if (client.state() == QProcess::NotRunning) {
            // A copy that exited must have ended with 0.
            EXPECT_EQ(client.exitCode(), 0);
        } else {
            client.kill();
            client.waitForFinished();
        }
    }

    EXPECT_EQ(lost, 0) << "samples without the executable under either name";
    // The only renames allowed: executable to backup and back, a download's temporary names to
    // KobSetup.exe, and the .tmp state files to their final names.
    const std::set<Rename> allowed = {{"vexlin", "vexlin1.0.0.6"},
                                      {"KobSetup.exe.fdl", "KobSetup.exe"},
                                      {"KobSetup.exe.part", "KobSetup.exe"},
                                      {"update.backup.tmp", "update.backup"},
                                      {"update.tried.tmp", "update.tried"},
                                      {"update.keyserial.tmp", "update.keyserial"},
                                      {"vexlin1.0.0.6", "vexlin"}};
    for (const Rename& rename : renames.Renames()) {
        EXPECT_TRUE(allowed.contains(rename)) << rename.first << " -> " << rename.second;
    }
    // Must still be a regular file, not a link or a folder.
    EXPECT_TRUE(fs::is_regular_file(executable));
}

}  // namespace
