#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Signing.h"
#include "support/Releases.h"
#include "service/UpdateKey.h"
#include "support/ClosedPort.h"
#include "support/LoggingTest.h"
#include "support/LoopbackServer.h"
#include "support/NotificationRecorder.h"
#include "support/RecordingServices.h"
#include "support/ScopedEnv.h"
#include "support/ScopedReceiveTimeout.h"
#include "ui/DlgUpdate.h"
#include "util/Log.h"
#include "util/FileLock.h"
#include "service/ReleaseTries.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kClientBytes = "the client's own executable";
const NotificationRecorder::Delivery kStartUp{NT_START_UP, ""};

// How the resource server answers the setup program's download.
// kCutHalfway: the setup program, cut off halfway through.
// kSlow: the setup program, 512 bytes every 100 ms (see trickleAfter).
enum class SetupAnswer { kProgram, kNotAProgram, kRefused, kCutShort, kCutHalfway, kSlow };

// How it answers for the release's manifest: as the operator signs the
// current one, or as one that replays an old release or got it wrong.
enum class ManifestAnswer {
    kCurrent,        // the setup served, as the check's version
    kOlderRelease,   // a release the operator signed before: 1.0.0.7
    kExpired,        // the current one, expired two days ago
    kOfOtherSetup,   // the current version, another setup program
    kMissing,        // 404
    kByAnotherKey,   // signed by another key
};

// The build's own keys, whose roots the client carries, when the tests have them.
const std::string kKeyFolder = VEXLIN_TEST_KEY_FOLDER;

// The update script, the setup program, its manifest and the key statement
// that names the manifest's key, as a test sets them, and what the server
// was asked for.
class UpdateServer {
public:
    UpdateServer() {
        m_server.server().Get("/VexlinUpdate.php", [this](const httplib::Request&,
                                                           httplib::Response& response) {
            const std::lock_guard lock(m_mutex);
            response.status = scriptStatus;
            response.set_content(scriptReply, "text/plain");
        });
        m_server.server().Get("/tavro/KobSetup.exe", [this](const httplib::Request& request,
                                                             httplib::Response& response) {
            const std::lock_guard lock(m_mutex);
            m_setupRequests.push_back(request.target);
            Answer(response);
        });
        m_server.server().Get("/tavro/KobSetup.release", [this](const httplib::Request& request,
                                                                  httplib::Response& response) {
            const std::lock_guard lock(m_mutex);
            m_manifestRequests.push_back(request.target);
            if (manifestAnswer == ManifestAnswer::kMissing) {
                response.status = 404;
                return;
            }
            response.set_content(Manifest(), "text/plain");
        });
        m_server.server().Get("/tavro/KobSetup.release.sig",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  const std::lock_guard lock(m_mutex);
                                  response.set_content(ManifestSignature(),
                                                       "application/octet-stream");
                              });
        m_server.server().Get("/tavro/KobSetup.name",
                              [](const httplib::Request&, httplib::Response& response) {
                                  response.set_content("KobSetup-t0ken42.exe", "text/plain");
                              });
        if (!kKeyFolder.empty()) ServeBuildKeyStatement(m_server, kKeyFolder);
    }

    std::string Url() const { return m_server.Url(""); }
    std::vector<std::string> SetupRequests() {
        const std::lock_guard lock(m_mutex);
        return m_setupRequests;
    }
    std::vector<std::string> ManifestRequests() {
        const std::lock_guard lock(m_mutex);
        return m_manifestRequests;
    }

    std::string scriptReply = "1.0.0.6";
    int scriptStatus = 200;
    SetupAnswer setupAnswer = SetupAnswer::kProgram;
    std::string setupProgram;
    ManifestAnswer manifestAnswer = ManifestAnswer::kCurrent;
    // The moment the manifests' expiries count from: one for the server's
    // life, so that a manifest and its signature, made apart, agree.
    const std::time_t manifestsMadeAt = std::time(nullptr);
    // The bytes of the setup program sent so far.
    std::atomic<std::size_t> sent = 0;
    // Slow answers still going: one the client left may still be sending.
    std::atomic<int> slowAnswers = 0;
    // Where a slow setup program slows to a trickle of 320 bytes a second.
    std::size_t trickleAfter = SIZE_MAX;

private:
    std::string SetupBytes() const {
        if (setupAnswer == SetupAnswer::kNotAProgram) return "\x7f" "ELF but nothing a loader takes";
        return setupProgram;
    }

    void Answer(httplib::Response& response) {
        switch (setupAnswer) {
            case SetupAnswer::kProgram:
            case SetupAnswer::kNotAProgram:
                Serve(response, SetupBytes().size());
                break;
            case SetupAnswer::kCutHalfway:
                Serve(response, SetupBytes().size() / 2);
                break;
            case SetupAnswer::kSlow:
                ServeSlowly(response);
                break;
            case SetupAnswer::kRefused:
                response.status = 404;
                break;
            case SetupAnswer::kCutShort:
                // Announces 100000 bytes, sends some, then drops the connection.
                response.set_content_provider(
                    100000, "application/octet-stream",
                    [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        if (offset > 0) return false;
                        const std::string half(50000, 'x');
                        return sink.write(half.data(), half.size());
                    });
                break;
        }
    }

    // The setup's bytes, as much of them as a Range asks for, counted;
    // those past `until` never go: the connection drops there.
    void Serve(httplib::Response& response, std::size_t until) {
        response.set_content_provider(
            SetupBytes().size(), "application/octet-stream",
            [this, bytes = SetupBytes(), until](std::size_t offset, std::size_t length,
                                                httplib::DataSink& sink) {
                const std::size_t end = std::min(offset + length, until);
                if (offset >= end) return false;
                sent += end - offset;
                return sink.write(bytes.data() + offset, end - offset) && end == offset + length;
            });
    }

    void ServeSlowly(httplib::Response& response) {
        ++slowAnswers;
        response.set_content_provider(
            SetupBytes().size(), "application/octet-stream",
            [this, bytes = SetupBytes()](std::size_t offset, std::size_t length,
                                         httplib::DataSink& sink) {
                const bool trickle = offset >= trickleAfter;
                std::this_thread::sleep_for(std::chrono::milliseconds(trickle ? 200 : 100));
                const std::size_t block = std::min<std::size_t>(trickle ? 64 : 512, length);
                if (!sink.write(bytes.data() + offset, block)) return false;
                sent += block;
                return true;
            },
            [this](bool) { --slowAnswers; });
    }

    std::string Manifest() const {
        const std::time_t now = manifestsMadeAt;
        constexpr std::time_t kDay = 24 * 60 * 60;
        switch (manifestAnswer) {
            case ManifestAnswer::kOlderRelease:
                return ManifestText("1.0.0.7", "an older setup", now + kDay);
            case ManifestAnswer::kExpired:
                return ManifestText(Release(), SetupBytes(), now - 2 * kDay);
            case ManifestAnswer::kOfOtherSetup:
                return ManifestText(Release(), SetupBytes() + "changed", now + kDay);
            default:
                return ManifestText(Release(), SetupBytes(), now + kDay);
        }
    }

    // The version the reply names, without what may trail it.
    std::string Release() const { return scriptReply.substr(0, scriptReply.find_first_of("\r\n ")); }

    std::string ManifestSignature() const {
        if (manifestAnswer != ManifestAnswer::kByAnotherKey) {
            return SignedBy(ReadFileBytes(kKeyFolder + "/update.pem"), Manifest());
        }
        signing::KeyPair other;
        std::string error;
        EXPECT_TRUE(signing::GenerateKeyPair(other, error)) << error;
        return SignedBy(other.privatePem, Manifest());
    }

    std::mutex m_mutex;
    std::vector<std::string> m_setupRequests;
    std::vector<std::string> m_manifestRequests;
    LoopbackServer m_server;
};

// The update dialog in a folder of its own, with a copy standing in for the
// client's executable. The setup program is downloaded beside it and really
// started.
class UpdateDialogTest : public LoggingTest {
protected:
    void SetUp() override {
        if (!UpdateRootKeys().empty() && kKeyFolder.empty()) {
            GTEST_SKIP() << "the client carries root keys whose private halves the tests lack";
        }
        LoggingTest::SetUp();
        // The stand-in setup writes down the environment it got, then says it ran.
        m_server.setupProgram = "#!/bin/sh\nenv > '" + Here("setup-env") + "'\necho started > '" +
                                Here("setup-ran") + "'\n";
        m_process.executable = Here("client");
        WriteFileBytes(m_process.executable, kClientBytes);
    }
    static std::string Here(const std::string& name) { return (fs::current_path() / name).string(); }
    static std::string SetupPath() { return Here("KobSetup.exe"); }
    static std::string InstallLockPath() { return Here("update.lock"); }
    std::string Backup() const { return m_process.executable + "1.0.0.6"; }

    // The value of `name` in the environment the setup program got, once it ran.
    static std::optional<std::string> SetupVariable(const std::string& name) {
        EXPECT_TRUE(WaitForFile(Here("setup-ran")));
        std::istringstream lines(ReadFileBytes(Here("setup-env")));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
        }
        return std::nullopt;
    }

    // Whether another copy of the client could take the install lock now.
    static bool InstallLockFree() {
        FileLock other;
        return other.TryLock(InstallLockPath());
    }

    // Shows the dialog and runs the loop until it went on to the login or
    // ended the process.
    void RunUpdate() {
        ASSERT_TRUE(m_dialog.Create(CDlgUpdate::IDD));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !m_starts.deliveries.empty() || !m_process.exitCodes.empty(); }, 30000));
    }

    // The login follows, with the client as it was.
    void ExpectLoginWithTheClientUntouched() {
        EXPECT_EQ(m_starts.deliveries, std::vector{kStartUp});
        EXPECT_EQ(ReadFileBytes(m_process.executable), kClientBytes);
        EXPECT_TRUE(m_process.started.empty());
        EXPECT_TRUE(m_process.exitCodes.empty());
    }

    UpdateServer m_server;
    ScopedEnv m_admin{"VEXLIN_ADMIN_HOST", m_server.Url().c_str()};
    ScopedEnv m_resources{"VEXLIN_RESOURCE_HOST", m_server.Url().c_str()};
    RecordingProcess m_process;
    NotificationRecorder m_starts{{NT_START_UP}};
    CDlgUpdate m_dialog;
};

TEST_F(UpdateDialogTest, ShowsItsPictureWithoutFrameAndChecksFromTheMessageLoop) {
    ASSERT_TRUE(m_dialog.Create(CDlgUpdate::IDD));
    CRect rect;
    m_dialog.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(636, 142));
    EXPECT_NE(m_dialog.GetExStyle() & WS_EX_LAYERED, 0u);
    EXPECT_EQ(m_dialog.GetStyle() & (WS_CAPTION | WS_SYSMENU), 0u);
    EXPECT_TRUE(m_dialog.IsWindowVisible());
    EXPECT_TRUE(m_starts.deliveries.empty());  // not checked yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_starts.deliveries.empty(); }, 30000));
    ExpectLoginWithTheClientUntouched();
}

// A picture that is never drawn does not hold the check back.
TEST_F(UpdateDialogTest, ADialogNeverDrawnChecksAllTheSame) {
    ASSERT_TRUE(m_dialog.Create(CDlgUpdate::IDD));
    m_dialog.ShowWindow(SW_HIDE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_starts.deliveries.empty(); }, 30000));
    ExpectLoginWithTheClientUntouched();
}

TEST_F(UpdateDialogTest, WithoutANewerVersionTheLoginFollows) {
    const struct {
        const char* reply;
        int status;
    } cases[] = {
        {"1.0.0.6", 200},   {"1.0.0.5", 200}, {"0.9", 200},
        {"", 200},          {"1.2.3.4.5", 200},
        {"<html><body><h1>500 Internal Server Error</h1></body></html>", 500},
        {"Not Found", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        m_server.scriptReply = c.reply;
        m_server.scriptStatus = c.status;
        m_starts.deliveries.clear();
        RunUpdate();
        ExpectLoginWithTheClientUntouched();
        EXPECT_TRUE(m_server.SetupRequests().empty());
        m_dialog.DestroyWindow();
    }
}

TEST_F(UpdateDialogTest, AnUnreachableUpdateScriptLeadsToTheLogin) {
    const std::string closed = ClosedPortUrl();
    ScopedEnv unreachable("VEXLIN_ADMIN_HOST", closed.c_str());
    RunUpdate();
    ExpectLoginWithTheClientUntouched();
}

TEST_F(UpdateDialogTest, ANewerVersionIsInstalledAndEndsTheProcess) {
    const struct {
        const char* reply;
        const char* download;
    } cases[] = {
        {"1.0.0.7", "/tavro/KobSetup.exe?version=1.0.0.7"},
        {"1.0.1", "/tavro/KobSetup.exe?version=1.0.1"},
        {"1.0.0.7\r\n", "/tavro/KobSetup.exe?version=1.0.0.7%0D%0A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        m_server.scriptReply = c.reply;
        RunUpdate();
        EXPECT_EQ(m_server.SetupRequests().back(), c.download);
        EXPECT_EQ(m_process.exitCodes, std::vector<UINT>{0});
        EXPECT_EQ(m_process.started, Lines{SetupPath()});
        EXPECT_TRUE(m_starts.deliveries.empty());
        // The client waits under its backup name; the setup program really ran.
        EXPECT_FALSE(fs::exists(m_process.executable));
        EXPECT_EQ(ReadFileBytes(Backup()), kClientBytes);
        EXPECT_NE(fs::status(SetupPath()).permissions() & fs::perms::owner_exec, fs::perms::none);
        EXPECT_TRUE(QTest::qWaitFor([] { return fs::exists(Here("setup-ran")); }, 5000));
        // The next round starts from the client under its own name.
        m_dialog.DestroyWindow();
        fs::rename(Backup(), m_process.executable);
        fs::remove(Here("setup-ran"));
        m_process.exitCodes.clear();
        m_process.started.clear();
    }
}

// The setup gets the environment the process started with, not what it set
// for itself since, and where the executable went.
TEST_F(UpdateDialogTest, TheSetupIsToldWhereTheExecutableWent) {
    const ScopedEnv setLater("VEXLIN_SET_AFTER_START", "the client's own");
    m_server.scriptReply = "1.0.0.7";
    RunUpdate();
    EXPECT_EQ(SetupVariable("VEXLIN_BACKUP"), Backup());
    EXPECT_EQ(SetupVariable("VEXLIN_EXECUTABLE"), m_process.executable);
    EXPECT_EQ(SetupVariable("PATH"), std::string(std::getenv("PATH")));
    EXPECT_EQ(SetupVariable("VEXLIN_SET_AFTER_START"), std::nullopt);
    EXPECT_EQ(SetupVariable("VEXLIN_INSTALL_LOCK_FD"), "3");
    // The name the operator gave this download carries its one-time token.
    if (!UpdateRootKeys().empty()) {
        EXPECT_EQ(SetupVariable("VEXLIN_SETUP_NAME"), "KobSetup-t0ken42.exe");
    }
    EXPECT_EQ(ReadFileBytes(Here("update.backup")), "client1.0.0.6\n");
}

// The setup program inherits the standard streams and the install lock, as
// descriptor 3, and nothing else, however many descriptors the client holds
// open.
TEST_F(UpdateDialogTest, TheSetupInheritsTheStandardStreamsAndTheInstallLockAlone) {
    const int leaked = open("/dev/null", O_RDONLY);  // no close-on-exec, as a library may leave it
    ASSERT_GT(leaked, 2);
    m_server.setupProgram = ReadFileBytes(LIST_DESCRIPTORS_PROGRAM);
    m_server.scriptReply = "1.0.0.7";
    RunUpdate();
    ASSERT_TRUE(WaitForFile(Here("descriptors")));
    close(leaked);
    std::string expected;
    for (int standard = 0; standard <= 2; ++standard) {
        if (fcntl(standard, F_GETFD) != -1) expected += std::to_string(standard) + "\n";
    }
    expected += "3 " + InstallLockPath() + "\n";
    std::string listed;
    std::istringstream lines(ReadFileBytes(Here("descriptors")));
    for (std::string line; std::getline(lines, line);) {
        // The standard streams by number: they are whatever the test got.
        listed += (line.starts_with("3 ") ? line : line.substr(0, line.find(' '))) + "\n";
    }
    EXPECT_EQ(listed, expected);
}

// One copy installs at a time: the one holding the lock beside the executable.
TEST_F(UpdateDialogTest, WhileAnotherCopyInstallsTheLoginFollows) {
    FileLock otherCopy;
    ASSERT_TRUE(otherCopy.TryLock(InstallLockPath()));
    m_server.scriptReply = "1.0.0.7";
    RunUpdate();
    EXPECT_EQ(LogLines(), Lines{"另一个进程正在升级，跳过本次升级。"});
    ExpectLoginWithTheClientUntouched();
    EXPECT_TRUE(m_server.SetupRequests().empty());
}

// A copy that installed has ended, and its setup has not yet put the
// executable back: this copy's executable no longer stands under the name it
// started with, and it leaves the install to that setup.
TEST_F(UpdateDialogTest, AnExecutableMovedSinceTheStartIsNotInstalledAgain) {
    m_process.startExecutable = Here("vexlin");
    m_process.executable = Here("vexlin1.0.0.6");
    WriteFileBytes(m_process.executable, kClientBytes);
    m_server.scriptReply = "1.0.0.7";
    RunUpdate();
    EXPECT_EQ(LogLines(), Lines{"另一个进程正在升级，跳过本次升级。"});
    ExpectLoginWithTheClientUntouched();
    EXPECT_TRUE(m_server.SetupRequests().empty());
    EXPECT_TRUE(InstallLockFree());
}

// The lock is held from the download until the installing copy ends, and
// let go on any failure before the login follows.
TEST_F(UpdateDialogTest, TheInstallLockIsHeldUntilTheEndAndFreedOnFailure) {
    m_server.scriptReply = "1.0.0.7";
    m_server.setupAnswer = SetupAnswer::kRefused;
    RunUpdate();
    EXPECT_EQ(m_starts.deliveries, std::vector{kStartUp});
    EXPECT_TRUE(InstallLockFree());
    m_dialog.DestroyWindow();

    m_server.setupAnswer = SetupAnswer::kNotAProgram;
    m_starts.deliveries.clear();
    RunUpdate();
    EXPECT_EQ(m_starts.deliveries, std::vector{kStartUp});
    EXPECT_TRUE(InstallLockFree());
    m_dialog.DestroyWindow();

    m_server.setupAnswer = SetupAnswer::kProgram;
    m_starts.deliveries.clear();
    RunUpdate();
    EXPECT_EQ(m_process.exitCodes, std::vector<UINT>{0});
    EXPECT_FALSE(InstallLockFree());
}

// Only the release the operator signed for the version the check named runs:
// a replayed older release, an expired one, one whose setup is not the one
// served, a missing or a forged manifest are refused, and the client goes on.
TEST_F(UpdateDialogTest, OnlyTheReleaseTheOperatorSignedForTheCheckRuns) {
    if (UpdateRootKeys().empty()) GTEST_SKIP() << "this build carries no root keys";
    const std::string target = Here("KobSetup.exe");
    const struct {
        ManifestAnswer answer;
        std::string log;
    } cases[] = {
        {ManifestAnswer::kOlderRelease, "升级清单校验失败：清单的版本1.0.0.7不是检查到的版本1.0.0.9"},
        {ManifestAnswer::kMissing, "升级清单不可用：HTTP 404"},
        {ManifestAnswer::kByAnotherKey, "升级清单校验失败：签名与清单不符"},
        {ManifestAnswer::kOfOtherSetup, "文件" + target + "校验失败：大小为" +
                                            std::to_string(m_server.setupProgram.size()) +
                                            "字节，应为" +
                                            std::to_string(m_server.setupProgram.size() + 7) +
                                            "字节"},
    };
    m_server.scriptReply = "1.0.0.9";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        m_server.manifestAnswer = c.answer;
        m_starts.deliveries.clear();
        InitLog();
        RunUpdate();
        ExpectLoginWithTheClientUntouched();
        EXPECT_EQ(LogLines(), Lines{c.log});
        EXPECT_EQ(m_server.ManifestRequests().back(), "/tavro/KobSetup.release?version=1.0.0.9");
        EXPECT_FALSE(fs::exists(SetupPath()));
        EXPECT_FALSE(fs::exists(SetupPath() + ".part"));
        EXPECT_TRUE(InstallLockFree());
        m_dialog.DestroyWindow();
    }
}

// An expired manifest counts a day past its expiry, for the player's clock.
TEST_F(UpdateDialogTest, AnExpiredReleaseIsRefused) {
    if (UpdateRootKeys().empty()) GTEST_SKIP() << "this build carries no root keys";
    m_server.scriptReply = "1.0.0.7";
    m_server.manifestAnswer = ManifestAnswer::kExpired;
    RunUpdate();
    ExpectLoginWithTheClientUntouched();
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_TRUE(LogLines()[0].starts_with("升级清单校验失败：清单已于")) << LogLines()[0];
    EXPECT_TRUE(m_server.SetupRequests().empty());
}

// A download cut halfway is taken up where it stopped at the next start, and
// the setup that runs is the whole one.
TEST_F(UpdateDialogTest, ACutDownloadResumesAtTheNextStart) {
    if (UpdateRootKeys().empty()) GTEST_SKIP() << "this build carries no root keys";
    m_server.setupProgram += "\n" + std::string(100000, '#') + "\n";
    const std::size_t size = m_server.setupProgram.size();
    m_server.scriptReply = "1.0.0.7";
    m_server.setupAnswer = SetupAnswer::kCutHalfway;
    RunUpdate();
    ExpectLoginWithTheClientUntouched();
    const std::size_t kept = fs::file_size(SetupPath() + ".part");
    EXPECT_EQ(kept, size / 2);
    m_dialog.DestroyWindow();

    m_server.setupAnswer = SetupAnswer::kProgram;
    m_server.sent = 0;
    m_starts.deliveries.clear();
    RunUpdate();
    EXPECT_EQ(m_server.sent, size - kept);
    EXPECT_EQ(m_process.exitCodes, std::vector<UINT>{0});
    EXPECT_EQ(ReadFileBytes(SetupPath()), m_server.setupProgram);
    EXPECT_FALSE(fs::exists(SetupPath() + ".part"));
}

TEST_F(UpdateDialogTest, AnExistingBackupIsReplaced) {
    WriteFileBytes(Backup(), "an older backup");
    m_server.scriptReply = "1.0.0.7";
    RunUpdate();
    EXPECT_EQ(ReadFileBytes(Backup()), kClientBytes);
    EXPECT_EQ(m_process.exitCodes, std::vector<UINT>{0});
    EXPECT_EQ(LogLines(), Lines{});
}

TEST_F(UpdateDialogTest, ABackupThatCannotBeDeletedGivesARandomName) {
    fs::create_directory(Backup());
    WriteFileBytes(fs::path(Backup()) / "kept", "in the way");
    m_server.scriptReply = "1.0.0.7";
    RunUpdate();
    EXPECT_EQ(LogLines(), Lines{"删除同名文件失败:" + Backup() + "，将使用随机名字。"});
    // The client under its name and a number below 10000.
    std::vector<fs::path> moved;
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
        const std::string name = entry.path().filename().string();
        const std::string suffix = name.substr(std::min(name.size(), std::string("client").size()));
        if (name.starts_with("client") && !suffix.empty() && suffix.size() <= 4 &&
            suffix.find_first_not_of("0123456789") == std::string::npos) {
            moved.push_back(entry.path());
        }
    }
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(ReadFileBytes(moved[0]), kClientBytes);
    EXPECT_EQ(SetupVariable("VEXLIN_BACKUP"), moved[0].string());
    EXPECT_EQ(ReadFileBytes(fs::path(Backup()) / "kept"), "in the way");
    EXPECT_EQ(m_process.exitCodes, std::vector<UINT>{0});
}

TEST_F(UpdateDialogTest, ASetupThatCannotStartGivesTheClientItsNameBack) {
    m_server.scriptReply = "1.0.0.7";
    m_server.setupAnswer = SetupAnswer::kNotAProgram;
    RunUpdate();
    EXPECT_EQ(LogLines(), Lines{"启动新进程失败[Error Code = 8]！" + m_process.executable});
    EXPECT_EQ(m_process.started, Lines{SetupPath()});
    EXPECT_EQ(m_starts.deliveries, std::vector{kStartUp});
    EXPECT_EQ(ReadFileBytes(m_process.executable), kClientBytes);
    EXPECT_FALSE(fs::exists(Backup()));
    EXPECT_TRUE(m_process.exitCodes.empty());
}

TEST_F(UpdateDialogTest, AClientThatCannotBeMovedLeadsToTheLogin) {
    m_process.executable = Here("gone");
    m_server.scriptReply = "1.0.0.7";
    RunUpdate();
    EXPECT_EQ(LogLines(), Lines{"重命名和启动新进程遭遇Exception[Error Code = 2]！"});
    EXPECT_EQ(m_starts.deliveries, std::vector{kStartUp});
    EXPECT_TRUE(m_process.started.empty());
    EXPECT_TRUE(m_process.exitCodes.empty());
}

TEST_F(UpdateDialogTest, AFailedDownloadLeadsToTheLogin) {
    m_server.scriptReply = "1.0.0.7";
    for (const SetupAnswer answer : {SetupAnswer::kRefused, SetupAnswer::kCutShort}) {
        SCOPED_TRACE(static_cast<int>(answer));
        m_server.setupAnswer = answer;
        m_starts.deliveries.clear();
        RunUpdate();
        ExpectLoginWithTheClientUntouched();
        EXPECT_FALSE(fs::exists(SetupPath()));
        m_dialog.DestroyWindow();
    }
}

TEST_F(UpdateDialogTest, AReplyTooLongForTheDownloadAddressIsNoUpdate) {
    m_server.scriptReply = "1.0.0.7" + std::string(200, ' ');
    RunUpdate();
    ExpectLoginWithTheClientUntouched();
    EXPECT_TRUE(m_server.SetupRequests().empty());
}

// A way to the client's folder that others could change takes no update: the
// login says so with the command that mends it, and once it is mended the
// player's "立即更新" checks again and installs.
TEST_F(UpdateDialogTest, AWayOthersCouldChangeIsToldAndCheckedAgainOnRequest) {
    if (UpdateRootKeys().empty()) GTEST_SKIP() << "a build without root keys checks no way";
    const ScopedEnv home("HOME", "/nonexistent");
    const std::string folder = fs::current_path().string();
    fs::permissions(folder, fs::perms::others_write, fs::perm_options::add);
    m_server.scriptReply = "1.0.0.7";
    RunUpdate();
    ASSERT_EQ(m_starts.deliveries.size(), 1u);
    EXPECT_EQ(m_starts.deliveries[0].text, "为安全未更新，请运行 chmod o-w " + folder);
    EXPECT_EQ(LogLines(),
              Lines{"客户端目录链不安全，不在此升级：" + folder + "（可被其他用户写入）"});
    EXPECT_TRUE(m_server.SetupRequests().empty());
    EXPECT_TRUE(m_process.started.empty());

    fs::permissions(folder, fs::perms::others_write, fs::perm_options::remove);
    m_starts.deliveries.clear();
    ASSERT_TRUE(m_dialog.CheckAgain());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_process.exitCodes.empty(); }, 30000));
    EXPECT_EQ(m_process.started.size(), 1u);
    EXPECT_TRUE(m_starts.deliveries.empty());
}

// A release whose setup ran and left the client as it was gets one more try;
// after that it is put off, and the login says so, until the player asks for
// it. Another setup of that version is tried at once.
TEST_F(UpdateDialogTest, ASetupThatDoesNotTakeIsTriedTwiceThenPutOff) {
    m_server.scriptReply = "1.0.0.7";
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        InitLog();
        m_starts.deliveries.clear();
        m_process.exitCodes.clear();
        RunUpdate();
        m_dialog.DestroyWindow();
        // The setup put the old client back, as a release that did not take.
        if (fs::exists(Backup())) fs::rename(Backup(), m_process.executable);
    }
    EXPECT_EQ(m_server.SetupRequests().size(), 2u);
    EXPECT_EQ(m_process.started.size(), 2u);
    const std::string putOff = "更新两次未成功，";
    ASSERT_EQ(m_starts.deliveries.size(), 1u);
    EXPECT_TRUE(m_starts.deliveries[0].text.starts_with(putOff)) << m_starts.deliveries[0].text;
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_TRUE(LogLines()[0].starts_with("版本1.0.0.7的安装程序已运行2次仍未升级，"))
        << LogLines()[0];
    EXPECT_TRUE(InstallLockFree());

    // The player asks for it from the login screen: tried once more.
    m_starts.deliveries.clear();
    ASSERT_TRUE(m_dialog.Create(CDlgUpdate::IDD));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_starts.deliveries.empty(); }, 30000));
    m_starts.deliveries.clear();
    ASSERT_TRUE(m_dialog.CheckAgain());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_process.exitCodes.empty(); }, 30000));
    EXPECT_EQ(m_process.started.size(), 3u);
    m_dialog.DestroyWindow();
    fs::rename(Backup(), m_process.executable);

    if (UpdateRootKeys().empty()) return;
    // Another setup of the same version is another release.
    m_server.setupProgram += "# rebuilt\n";
    m_process.exitCodes.clear();
    RunUpdate();
    EXPECT_EQ(m_process.started.size(), 4u);
    EXPECT_EQ(ReleaseTries(Here("")).Read()->tries, 1);
}

// The download shows its progress, and after a few seconds the player may
// leave it for the game: the login follows at once and says so, the lock goes
// once the file is closed, and what came is kept for the next start.
TEST_F(UpdateDialogTest, ThePlayerMayLeaveASlowDownloadForTheGame) {
    if (UpdateRootKeys().empty()) GTEST_SKIP() << "a kept download needs the signed size";
    m_server.setupProgram += std::string(200000, '#') + "\n";
    m_server.setupAnswer = SetupAnswer::kSlow;
    m_server.scriptReply = "1.0.0.7";
    ASSERT_TRUE(m_dialog.Create(CDlgUpdate::IDD));
    const CRect button = UpdateLaterButtonRect();
    const CPoint later((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    // The offer comes a few seconds after the first byte; a click before it does nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.sent > 0; }, 30000));
    m_dialog.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(later.x, later.y));
    EXPECT_TRUE(m_starts.deliveries.empty());
    // Clicked until the offer is there: a loaded machine's ticks come late.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            m_dialog.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(later.x, later.y));
            return !m_starts.deliveries.empty();
        },
        30000));
    ASSERT_EQ(m_starts.deliveries.size(), 1u);
    EXPECT_EQ(m_starts.deliveries[0].text, "已暂停更新，下次启动时继续下载。");
    ASSERT_TRUE(QTest::qWaitFor([] { return InstallLockFree(); }, 5000));
    EXPECT_EQ(ReadFileBytes(m_process.executable), kClientBytes);
    const std::size_t kept = fs::file_size(SetupPath() + ".part");
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(ReadFileBytes(SetupPath() + ".part"), m_server.setupProgram.substr(0, kept));
    const Lines log = LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("玩家选择稍后更新，已下载");
    }));
    m_dialog.DestroyWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.slowAnswers == 0; }, 5000));

    // The next start asks for the rest only.
    m_server.setupAnswer = SetupAnswer::kProgram;
    m_server.sent = 0;
    m_starts.deliveries.clear();
    RunUpdate();
    EXPECT_EQ(m_server.sent, m_server.setupProgram.size() - kept);
    EXPECT_EQ(m_process.exitCodes, std::vector<UINT>{0});
}

// A download that stalls ends at the login, which says so; the bytes stay.
TEST_F(UpdateDialogTest, AStalledDownloadLeadsToTheLoginAndSaysSo) {
    if (UpdateRootKeys().empty()) GTEST_SKIP() << "a kept download needs the signed size";
    const ScopedReceiveTimeout timeout(std::chrono::seconds(2));
    m_server.setupProgram += std::string(200000, '#') + "\n";
    m_server.setupAnswer = SetupAnswer::kSlow;  // 5 KiB a second, then a trickle
    m_server.scriptReply = "1.0.0.7";
    m_server.trickleAfter = 4096;
    RunUpdate();
    ASSERT_EQ(m_starts.deliveries.size(), 1u);
    EXPECT_EQ(m_starts.deliveries[0].text, "更新下载过慢，已暂停，下次启动时继续。");
    EXPECT_TRUE(InstallLockFree());
    EXPECT_GT(fs::file_size(SetupPath() + ".part"), 0u);
    EXPECT_TRUE(m_process.started.empty());
}

// A folder without room for the setup program downloads nothing and says so.
TEST_F(UpdateDialogTest, AFolderWithoutRoomForTheSetupPutsTheUpdateOff) {
    if (UpdateRootKeys().empty()) GTEST_SKIP() << "the setup's size comes with the signed manifest";
    if (geteuid() != 0) GTEST_SKIP() << "a small file system of the test's own needs root";
    const std::string small = Here("small");
    fs::create_directory(small);
    ASSERT_EQ(std::system(("mount -t tmpfs -o size=64k,mode=0700 tmpfs '" + small + "'").c_str()), 0);
    // Unmounted however the test ends, so that its folder can go.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> mounted(
        &small, [](const std::string* path) { std::system(("umount '" + *path + "'").c_str()); });
    m_process.executable = small + "/client";
    WriteFileBytes(m_process.executable, kClientBytes);
    m_server.setupProgram += std::string(200000, '#') + "\n";
    m_server.scriptReply = "1.0.0.7";
    RunUpdate();
    ASSERT_EQ(m_starts.deliveries.size(), 1u);
    const std::string& note = m_starts.deliveries[0].text;
    EXPECT_TRUE(note.starts_with("磁盘空间不足，无法下载更新（需要 19") && note.ends_with(" KB）。"))
        << note;
    EXPECT_TRUE(m_server.SetupRequests().empty());
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_TRUE(LogLines()[0].starts_with("程序目录" + small + "/只剩")) << LogLines()[0];
}

}  // namespace
