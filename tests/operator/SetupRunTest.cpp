#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunningOperator.h"
#include "service/LoginToken.h"
#include "support/TempDir.h"
#include "util/PrivateProfile.h"

namespace fs = std::filesystem;

namespace {

// What the stand-in client writes when none of the update's settings
// reached it and it holds no descriptor 3.
constexpr char kNothingPassedOn[] = "||||fd3 closed\n";

// What the client does with the setup.ini line: its token, exchanged.
std::string ExchangeIniToken(httplib::Client& client, const fs::path& ini) {
    const std::string value =
        GetPrivateProfileString("Setup", "Auth_CreateBy", "", 256, ini.string());
    return GetBody(client, "/LoginGetAuthStr.php?s=" + AutoLoginToken(value));
}

void MakeExecutable(const fs::path& path, const std::string& script) {
    WriteFileBytes(path, script);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// A folder laid out as the client leaves it for the setup: its executable
// moved aside, the setup beside it, started from another folder (the
// client's current one). Both paths have spaces. The setup gets what the
// client gives it: a name for this download, and the install lock.
class SetupRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_exeDir);
        fs::create_directories(m_workDir);
        MakeExecutable(m_exeDir / "KobSetup.exe",
                       GetBody(m_client, "/tavro/KobSetup.exe?version=1.0.0.7"));
        m_setupName = GetBody(m_client, "/tavro/KobSetup.name?version=1.0.0.7");
    }

    // A stand-in for the client, its name in a comment: once started, it
    // leaves the update's settings it was given, if any, and whether it holds
    // a descriptor 3 in the file "environment", and its current folder in
    // the file "started" beside itself.
    void PlaceStandIn(const std::string& name) {
        MakeExecutable(
            m_exeDir / name,
            "#!/bin/sh\n# " + name +
                "\nhere=$(dirname \"$0\")\n"
                "if { true >&3; } 2>/dev/null; then fd3=open; else fd3=closed; fi\n"
                "echo \"${VEXLIN_BACKUP-}|${VEXLIN_EXECUTABLE-}|${VEXLIN_SETUP_NAME-}|"
                "${VEXLIN_INSTALL_LOCK_FD-}|fd3 $fd3\" > \"$here/environment\"\n"
                "pwd > \"$here/starting\" && mv \"$here/starting\" \"$here/started\"\n");
    }

    // Runs the setup as the client starts it, and never with the update's
    // settings of the environment the tests run in: its backup and its
    // executable named (names beside the setup) when they are given, the
    // name m_setupName and the lock descriptor m_lockFd when they are set,
    // and the install lock, on update.lock beside the executable, held on
    // descriptor 3 by the setup alone.
    ChildResult RunSetup(const std::string& backup = {}, const std::string& executable = {}) {
        std::vector<std::string> argv{"/usr/bin/env",      "-u", "VEXLIN_BACKUP",
                                      "-u",                "VEXLIN_EXECUTABLE",
                                      "-u",                "VEXLIN_SETUP_NAME",
                                      "-u",                "VEXLIN_INSTALL_LOCK_FD"};
        if (!backup.empty()) argv.push_back("VEXLIN_BACKUP=" + (m_exeDir / backup).string());
        if (!executable.empty()) {
            argv.push_back("VEXLIN_EXECUTABLE=" + (m_exeDir / executable).string());
        }
        if (m_setupName) argv.push_back("VEXLIN_SETUP_NAME=" + *m_setupName);
        if (m_lockFd) argv.push_back("VEXLIN_INSTALL_LOCK_FD=" + *m_lockFd);
        argv.insert(argv.end(), m_environment.begin(), m_environment.end());
        argv.push_back((m_exeDir / "KobSetup.exe").string());

        const int lock = TakeInstallLock();
        ChildProcess setup(argv, m_workDir, {{lock, 3}});
        close(lock);
        const int exitCode = setup.Wait();
        return {exitCode, setup.Out(), setup.Err()};
    }

    // An open descriptor holding the install lock, numbered above any a
    // child is given, so that giving it makes a copy.
    int TakeInstallLock() const {
        const int opened = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const int lock = fcntl(opened, F_DUPFD_CLOEXEC, 10);
        close(opened);
        if (lock < 0 || flock(lock, LOCK_EX) != 0) ADD_FAILURE() << "cannot lock " << LockPath();
        return lock;
    }

    // True when nothing holds the install lock.
    bool InstallLockFree() const {
        const int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);
        return free;
    }

    fs::path LockPath() const { return m_exeDir / "update.lock"; }

    TempDir m_dir;
    const fs::path m_exeDir = m_dir.path() / "Tide wake" / "client bin";
    const fs::path m_workDir = m_dir.path() / "Tide wake" / "work dir";
    RunningOperator m_server;
    httplib::Client m_client = m_server.Client();
    std::optional<std::string> m_setupName;
    std::optional<std::string> m_lockFd = "3";
    std::vector<std::string> m_environment;  // more NAME=VALUE for the setup
};

TEST_F(SetupRunTest, RestoresTheClientLeavesItsTokenAndStartsIt) {
    PlaceStandIn("vexlin client1.0.0.6");
    WriteFileBytes(m_exeDir / "update.backup", "vexlin client1.0.0.6\n");
    WriteFileBytes(m_workDir / "setup.ini",
                   "[Window]\nLeft=10\n[Setup]\nAuth_CreateBy=KobSetup-old.exe\nSound=on\n");

    const ChildResult run = RunSetup();

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(m_exeDir / "vexlin client"));
    EXPECT_FALSE(fs::exists(m_exeDir / "vexlin client1.0.0.6"));
    EXPECT_FALSE(fs::exists(m_exeDir / "update.backup"));
    ASSERT_TRUE(WaitForFile(m_exeDir / "started"));
    EXPECT_EQ(ReadFileBytes(m_exeDir / "started"), m_workDir.string() + "\n");
    // Nothing of the update reaches the client, the install lock least of all.
    EXPECT_EQ(ReadFileBytes(m_exeDir / "environment"), kNothingPassedOn);
    EXPECT_TRUE(InstallLockFree());
    const std::string ini = ReadFileBytes(m_workDir / "setup.ini");
    EXPECT_EQ(ini, "[Window]\nLeft=10\n[Setup]\nAuth_CreateBy=" + *m_setupName + "\nSound=on\n");
    // The token works once, as the client's automatic login uses it.
    EXPECT_EQ(ExchangeIniToken(m_client, m_workDir / "setup.ini").rfind("Success:http://", 0), 0u);
    EXPECT_EQ(ExchangeIniToken(m_client, m_workDir / "setup.ini"), "Failed");
}

TEST_F(SetupRunTest, WritesANewSetupIniWhenThereIsNone) {
    PlaceStandIn("client1.0.0.6");
    ASSERT_EQ(RunSetup().exitCode, 0);
    ASSERT_TRUE(WaitForFile(m_exeDir / "started"));
    EXPECT_EQ(ReadFileBytes(m_workDir / "setup.ini"),
              "[Setup]\nAuth_CreateBy=" + *m_setupName + "\n");
}

// While it puts the executable back and writes setup.ini, the setup holds
// the install lock, and the programs it runs for that do not get it; the
// client it starts then finds the lock free.
TEST_F(SetupRunTest, HoldsTheInstallLockUntilTheClientIsBackAndPassesItToNothing) {
    const fs::path bin = m_dir.path() / "bin";
    const fs::path moves = m_dir.path() / "moves";
    fs::create_directories(bin);
    MakeExecutable(bin / "mv",
                   "#!/bin/sh\n"
                   "if { true >&3; } 2>/dev/null; then fd3=open; else fd3=closed; fi\n"
                   "if flock -n '" + LockPath().string() +
                       "' true; then lock=free; else lock=held; fi\n"
                   "echo \"$lock fd3 $fd3\" >> '" + moves.string() + "'\n"
                   "exec /bin/mv \"$@\"\n");
    m_environment.push_back("PATH=" + bin.string() + ":" + std::getenv("PATH"));
    PlaceStandIn("client1.0.0.6");

    ASSERT_EQ(RunSetup().exitCode, 0);

    ASSERT_TRUE(WaitForFile(m_exeDir / "started"));
    // The executable's move and setup.ini's, then the stand-in's own.
    EXPECT_EQ(ReadFileBytes(moves), "held fd3 closed\nheld fd3 closed\nfree fd3 closed\n");
}

struct NameCase {
    const char* name;
    std::optional<std::string> setupName;
    bool known;  // a name the operator gives: its line is written
};

class SetupNameTest : public SetupRunTest, public ::testing::WithParamInterface<NameCase> {};

// Only a name of the operator's form becomes the setup.ini line; without
// one, setup.ini is left as it is. The client starts in any case.
TEST_P(SetupNameTest, WritesOnlyANameOfTheOperatorsForm) {
    const NameCase& c = GetParam();
    m_setupName = c.setupName;
    PlaceStandIn("client1.0.0.6");
    const std::string ini = "[Setup]\nAuth_CreateBy=KobSetup-old.exe\n";
    WriteFileBytes(m_workDir / "setup.ini", ini);

    const ChildResult run = RunSetup();

    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(WaitForFile(m_exeDir / "started"));
    EXPECT_EQ(ReadFileBytes(m_exeDir / "environment"), kNothingPassedOn);
    if (c.known) {
        EXPECT_EQ(ReadFileBytes(m_workDir / "setup.ini"),
                  "[Setup]\nAuth_CreateBy=" + *c.setupName + "\n");
        EXPECT_EQ(run.err, "");
        return;
    }
    EXPECT_EQ(ReadFileBytes(m_workDir / "setup.ini"), ini);
    // A name given and refused is said; none given is no fault.
    EXPECT_EQ(run.err.find("KobSetup: VEXLIN_SETUP_NAME="), c.setupName ? 0u : std::string::npos)
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupNameTest,
    ::testing::Values(NameCase{"LettersAndDigits", "KobSetup-ABCdef0123.exe", true},
                      NameCase{"NoName", std::nullopt, false}, NameCase{"Empty", "", false},
                      NameCase{"NoToken", "KobSetup-.exe", false},
                      NameCase{"OtherName", "Setup-0123abcd.exe", false},
                      NameCase{"OtherEnding", "KobSetup-0123abcd.sh", false},
                      NameCase{"Folders", "KobSetup-../../0123.exe", false},
                      NameCase{"TwoLines", "KobSetup-01.exe\nAuth_CreateBy=KobSetup-23.exe", false},
                      NameCase{"Escape", "KobSetup-01\\n23.exe", false},
                      NameCase{"Spaces", "KobSetup-01 23.exe", false}),
    [](const auto& info) { return info.param.name; });

struct LockCase {
    const char* name;
    std::optional<std::string> lockFd;
    std::string passedOn;  // what the stand-in finds
    bool said;             // the setup says it cannot close it
};

class SetupLockTest : public SetupRunTest, public ::testing::WithParamInterface<LockCase> {};

// A lock descriptor the setup cannot close is said and left; the update
// goes on all the same.
TEST_P(SetupLockTest, GoesOnWhateverTheLockDescriptor) {
    const LockCase& c = GetParam();
    m_lockFd = c.lockFd;
    PlaceStandIn("client1.0.0.6");

    const ChildResult run = RunSetup();

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(m_exeDir / "client"));
    ASSERT_TRUE(WaitForFile(m_exeDir / "started"));
    EXPECT_EQ(ReadFileBytes(m_exeDir / "environment"), c.passedOn);
    EXPECT_NE(ReadFileBytes(m_workDir / "setup.ini").find(*m_setupName), std::string::npos);
    EXPECT_EQ(run.err.find("KobSetup: VEXLIN_INSTALL_LOCK_FD="), c.said ? 0u : std::string::npos)
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupLockTest,
    ::testing::Values(LockCase{"Three", "3", kNothingPassedOn, false},
                      // named by none: the descriptor is no lock of the setup's
                      LockCase{"None", std::nullopt, "||||fd3 open\n", false},
                      LockCase{"Empty", "", "||||fd3 open\n", false},
                      LockCase{"NotANumber", "3; rm -rf x", "||||fd3 open\n", true},
                      LockCase{"TwoDigits", "13", "||||fd3 open\n", true},
                      LockCase{"StandardError", "2", "||||fd3 open\n", true}),
    [](const auto& info) { return info.param.name; });

struct RestoreCase {
    const char* name;
    std::vector<std::string> standIns;  // placed beside the setup, in this order
    std::vector<std::string> folders;   // made beside the setup
    std::string backup;                 // the names the client gives; "" none
    std::string executable;
    std::string restored;  // the stand-in that must come back as "client"
};

class SetupRestoreTest : public SetupRunTest, public ::testing::WithParamInterface<RestoreCase> {};

// The backup the client names, whatever its suffix, when it names both;
// otherwise the newest file named with the version.
TEST_P(SetupRestoreTest, PutsTheRightFileBackAndStartsIt) {
    const RestoreCase& c = GetParam();
    for (const std::string& name : c.standIns) PlaceStandIn(name);
    for (const std::string& name : c.folders) fs::create_directories(m_exeDir / name / "inside");
    const std::string restoredBytes = ReadFileBytes(m_exeDir / c.restored);

    const ChildResult run = RunSetup(c.backup, c.executable);

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(m_exeDir / "client"), restoredBytes);
    EXPECT_FALSE(fs::exists(m_exeDir / c.restored));
    for (const std::string& name : c.standIns) {
        if (name != c.restored) {
            EXPECT_TRUE(fs::is_regular_file(m_exeDir / name)) << name;
        }
    }
    for (const std::string& name : c.folders) {
        EXPECT_TRUE(fs::is_directory(m_exeDir / name / "inside")) << name;
    }
    ASSERT_TRUE(WaitForFile(m_exeDir / "started"));
    EXPECT_EQ(ReadFileBytes(m_exeDir / "started"), m_workDir.string() + "\n");
    EXPECT_EQ(ReadFileBytes(m_exeDir / "environment"), kNothingPassedOn);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupRestoreTest,
                         ::testing::Values(
                             // named by the client
                             RestoreCase{"NamedWhileTheVersionNameIsAFolder",
                                         {"client83920417"},
                                         {"client1.0.0.6"},
                                         "client83920417",
                                         "client",
                                         "client83920417"},
                             RestoreCase{"NamedBeforeAFileWithTheVersion",
                                         {"client83920417", "client1.0.0.6"},
                                         {},
                                         "client83920417",
                                         "client",
                                         "client83920417"},
                             // not named, or only half: by the version
                             RestoreCase{
                                 "ByTheVersion", {"client1.0.0.6"}, {}, "", "", "client1.0.0.6"},
                             RestoreCase{"ByTheVersionPastAFolder",
                                         {"client1.0.0.6"},
                                         {"other1.0.0.6"},
                                         "",
                                         "",
                                         "client1.0.0.6"},
                             RestoreCase{"ByTheVersionWithTheBackupAloneNamed",
                                         {"client83920417", "client1.0.0.6"},
                                         {},
                                         "client83920417",
                                         "",
                                         "client1.0.0.6"}),
                         [](const auto& info) { return info.param.name; });

struct RefusalCase {
    const char* name;
    std::vector<std::string> standIns;  // placed beside the setup
    std::string backup = {};            // the names the client gives; "" none
    std::string executable = {};
};

class SetupRefusalTest : public SetupRunTest, public ::testing::WithParamInterface<RefusalCase> {};

// Nothing to restore, or a file already under the name: nothing is moved,
// written, removed or started. A backup the client names that is not there
// is no cue to look for another.
TEST_P(SetupRefusalTest, ChangesNothing) {
    const RefusalCase& c = GetParam();
    for (const std::string& name : c.standIns) PlaceStandIn(name);
    WriteFileBytes(m_exeDir / "update.backup", "client4711\n");

    const ChildResult run = RunSetup(c.backup, c.executable);

    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("KobSetup: "), std::string::npos);
    for (const std::string& name : c.standIns) EXPECT_TRUE(fs::exists(m_exeDir / name));
    EXPECT_FALSE(fs::exists(m_workDir / "setup.ini"));
    EXPECT_FALSE(fs::exists(m_exeDir / "started"));
    EXPECT_EQ(ReadFileBytes(m_exeDir / "update.backup"), "client4711\n");
    EXPECT_TRUE(InstallLockFree());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupRefusalTest,
    ::testing::Values(
        RefusalCase{"NothingMovedAside", {"client"}},
        RefusalCase{"NameTaken", {"client", "client1.0.0.6"}},
        RefusalCase{"NamedBackupMissing", {"client1.0.0.6"}, "client4711", "client"},
        RefusalCase{"NamedBackupIsAFolder", {"client1.0.0.6"}, ".", "client"},
        RefusalCase{"NamedExecutableTaken", {"client", "client4711"}, "client4711", "client"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
