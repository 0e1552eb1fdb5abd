#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunningOperator.h"
#include "SignatureCheck.h"
#include "Signing.h"
#include "service/LoginToken.h"
#include "support/TempDir.h"
#include "util/PrivateProfile.h"

namespace fs = std::filesystem;

namespace {

const std::regex kTokenLine("\ntoken='([0-9a-f]{32})'\n");

std::string Get(httplib::Client& client, const std::string& target) {
    const auto result = client.Get(target.c_str());
    return result && result->status == 200 ? result->body : "(no answer)";
}

// The token a setup script carries, or "" when it has none.
std::string TokenIn(const std::string& script) {
    std::smatch match;
    return std::regex_search(script, match, kTokenLine) ? match[1].str() : "";
}

// What the client does with the setup.ini line: its token, exchanged.
std::string ExchangeIniToken(httplib::Client& client, const fs::path& ini) {
    const std::string value =
        GetPrivateProfileString("Setup", "Auth_CreateBy", "", 256, ini.string());
    return Get(client, "/LoginGetAuthStr.php?s=" + AutoLoginToken(value));
}

struct OfferCase {
    const char* name;
    std::optional<std::string> updateTo;
    std::string clientVersion;
    std::string beforeDownload;
    std::string afterDownload;
};

// A distant server: the check's answer comes no sooner than the delay.
TEST(UpdateCheckDelay, HoldsTheAnswerForTheGivenTime) {
    Options options;
    options.updateTo = "1.0.0.7";
    options.checkDelayMs = 300;
    RunningOperator server(options);
    httplib::Client client = server.Client();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get(client, "/VexlinUpdate.php"), "1.0.0.7");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

class UpdateOfferTest : public ::testing::TestWithParam<OfferCase> {};

// Checking, asking the setup's size and fetching its signature take nothing;
// one download takes the update.
TEST_P(UpdateOfferTest, OffersTheUpdateUntilTheSetupIsDownloaded) {
    const OfferCase& c = GetParam();
    Options options;
    options.updateTo = c.updateTo;
    options.clientVersion = c.clientVersion;
    RunningOperator server(options);
    httplib::Client client = server.Client();

    EXPECT_EQ(Get(client, "/VexlinUpdate.php"), c.beforeDownload);
    EXPECT_EQ(Get(client, "/VexlinUpdate.php"), c.beforeDownload);
    ASSERT_TRUE(client.Head("/tavro/KobSetup.exe?version=9"));
    EXPECT_EQ(Get(client, "/VexlinUpdate.php"), c.beforeDownload);
    EXPECT_EQ(Get(client, "/tavro/KobSetup.exe.sig?version=9").size(), signing::kSignatureSize);
    EXPECT_EQ(Get(client, "/VexlinUpdate.php"), c.beforeDownload);
    EXPECT_NE(TokenIn(Get(client, "/tavro/KobSetup.exe?version=" + c.beforeDownload)), "");
    EXPECT_EQ(Get(client, "/VexlinUpdate.php"), c.afterDownload);
    EXPECT_EQ(Get(client, "/VexlinUpdate.php"), c.afterDownload);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateOfferTest,
    ::testing::Values(OfferCase{"NoUpdate", std::nullopt, "1.0.0.6", "1.0.0.6", "1.0.0.6"},
                      OfferCase{"UpdateOnce", "1.0.0.7", "1.0.0.6", "1.0.0.7", "1.0.0.6"},
                      OfferCase{"OtherClientVersion", "2.0", "1.5", "2.0", "1.5"}),
    [](const auto& info) { return info.param.name; });

// One setup per run: every download is the same script with the same token,
// so that the one signature fits them all.
TEST(SetupScriptTest, IsOneShScriptWithOneOneTimeTokenForTheWholeRun) {
    RunningOperator server;
    httplib::Client client = server.Client();
    std::vector<std::string> bodies;
    for (const char* target : {"/tavro/KobSetup.exe?version=1.0.0.7", "/tavro/KobSetup.exe"}) {
        const auto result = client.Get(target);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/octet-stream");
        bodies.push_back(result->body);
    }
    EXPECT_EQ(bodies[0], bodies[1]);
    EXPECT_EQ(bodies[0].rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_NE(bodies[0].find("\nset -eu\n"), std::string::npos);
    EXPECT_EQ(bodies[0].find("{{"), std::string::npos);
    EXPECT_NE(TokenIn(bodies[0]), "");
    // sh reads it without running it: no syntax error.
    TempDir dir;
    WriteFileBytes(dir.path() / "KobSetup.exe", bodies[0]);
    EXPECT_EQ(RunToEnd({"/bin/sh", "-n", dir.File("KobSetup.exe")}).exitCode, 0);
}

// A run of the operator with a key pair of its own, made in a temporary folder.
class SignedSetupTest : public ::testing::Test {
protected:
    static Options WithKey(const TempDir& dir, signing::KeyPair& keys) {
        std::string error;
        if (!signing::GenerateKeyPair(keys, error) ||
            !signing::WriteKeyPair(keys, dir.File("private.pem"), dir.File("public.pem"), error)) {
            throw std::runtime_error(error);
        }
        Options options;
        options.updateTo = "1.0.0.7";
        options.signingKey = dir.File("private.pem");
        return options;
    }

    TempDir m_dir;
    signing::KeyPair m_keys;
    RunningOperator m_server{WithKey(m_dir, m_keys)};
    httplib::Client m_client = m_server.Client();
};

TEST_F(SignedSetupTest, SignatureOfTheSetupVerifiesWithTheKeyGiven) {
    const auto setup = m_client.Get("/tavro/KobSetup.exe?version=1.0.0.7");
    const auto signature = m_client.Get("/tavro/KobSetup.exe.sig?version=1.0.0.7");
    ASSERT_TRUE(setup);
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->status, 200);
    EXPECT_EQ(signature->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_EQ(signature->body.size(), signing::kSignatureSize);
    EXPECT_TRUE(VerifiesWith(m_keys.publicPem, setup->body, signature->body));
}

// Whatever came before, the setup is the same bytes and its signature fits
// them: before and after the offer is taken, in any order, HEAD or GET.
TEST_F(SignedSetupTest, ServesOneSetupAndOneSignatureForTheWholeRun) {
    const std::string signatureFirst = Get(m_client, "/tavro/KobSetup.exe.sig?version=1.0.0.7");
    const auto head = m_client.Head("/tavro/KobSetup.exe?version=1.0.0.7");
    const std::string first = Get(m_client, "/tavro/KobSetup.exe?version=1.0.0.7");
    ASSERT_EQ(Get(m_client, "/VexlinUpdate.php"), "1.0.0.6");
    const std::string second = Get(m_client, "/tavro/KobSetup.exe?version=1.0.0.7");
    const std::string signatureAfter = Get(m_client, "/tavro/KobSetup.exe.sig?version=1.0.0.7");

    ASSERT_TRUE(head);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(first.size()));
    EXPECT_EQ(head->body, "");
    EXPECT_EQ(second, first);
    EXPECT_EQ(signatureAfter, signatureFirst);
    EXPECT_TRUE(VerifiesWith(m_keys.publicPem, second, signatureAfter));
}

// Without --signing-key the operator signs with this build's own key.
TEST(SetupSignatureTest, DefaultsToTheBuildsKey) {
    RunningOperator server;
    httplib::Client client = server.Client();
    const std::string publicPem = ReadFileBytes(VEXLIN_BUILD_PUBLIC_KEY);
    ASSERT_NE(publicPem, "");
    EXPECT_TRUE(VerifiesWith(publicPem, Get(client, "/tavro/KobSetup.exe"),
                             Get(client, "/tavro/KobSetup.exe.sig")));
}

// A folder laid out as the client leaves it for the setup: its executable
// moved aside, the setup beside it, started from another folder (the
// client's current one). Both paths have spaces.
class SetupRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_exeDir);
        fs::create_directories(m_workDir);
        WriteFileBytes(m_exeDir / "KobSetup.exe",
                       Get(m_client, "/tavro/KobSetup.exe?version=1.0.0.7"));
        fs::permissions(m_exeDir / "KobSetup.exe", fs::perms::owner_all, fs::perm_options::add);
    }

    // A stand-in for the client, its name in a comment: once started, it
    // leaves the update's paths it was given, if any, in the file
    // "environment" and its current folder in the file "started" beside itself.
    void PlaceStandIn(const std::string& name) {
        const std::string script =
            "#!/bin/sh\n# " + name +
            "\nhere=$(dirname \"$0\")\n"
            "echo \"${VEXLIN_BACKUP-}${VEXLIN_EXECUTABLE-}\" > \"$here/environment\"\n"
            "pwd > \"$here/starting\" && mv \"$here/starting\" \"$here/started\"\n";
        WriteFileBytes(m_exeDir / name, script);
        fs::permissions(m_exeDir / name, fs::perms::owner_all, fs::perm_options::add);
    }

    // Runs the setup as the client starts it, naming its backup and its
    // executable (names beside the setup) when they are given, and never
    // with those of the environment the tests run in.
    ChildResult RunSetup(const std::string& backup = {}, const std::string& executable = {}) {
        std::vector<std::string> argv{"/usr/bin/env", "-u", "VEXLIN_BACKUP", "-u",
                                      "VEXLIN_EXECUTABLE"};
        if (!backup.empty()) argv.push_back("VEXLIN_BACKUP=" + (m_exeDir / backup).string());
        if (!executable.empty()) {
            argv.push_back("VEXLIN_EXECUTABLE=" + (m_exeDir / executable).string());
        }
        argv.push_back((m_exeDir / "KobSetup.exe").string());
        return RunToEnd(argv, m_workDir);
    }

    TempDir m_dir;
    const fs::path m_exeDir = m_dir.path() / "Tide wake" / "client bin";
    const fs::path m_workDir = m_dir.path() / "Tide wake" / "work dir";
    RunningOperator m_server;
    httplib::Client m_client = m_server.Client();
};

TEST_F(SetupRunTest, RestoresTheClientLeavesItsTokenAndStartsIt) {
    PlaceStandIn("vexlin client1.0.0.6");
    WriteFileBytes(m_workDir / "setup.ini",
                   "[Window]\nLeft=10\n[Setup]\nAuth_CreateBy=KobSetup-old.exe\nSound=on\n");

    const ChildResult run = RunSetup();

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(m_exeDir / "vexlin client"));
    EXPECT_FALSE(fs::exists(m_exeDir / "vexlin client1.0.0.6"));
    ASSERT_TRUE(WaitForFile(m_exeDir / "started"));
    EXPECT_EQ(ReadFileBytes(m_exeDir / "started"), m_workDir.string() + "\n");
    const std::string ini = ReadFileBytes(m_workDir / "setup.ini");
    EXPECT_NE(ini.find("[Window]\nLeft=10\n[Setup]\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Sound=on\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("KobSetup-old.exe"), std::string::npos) << ini;
    // The token works once, as the client's automatic login uses it.
    EXPECT_EQ(ExchangeIniToken(m_client, m_workDir / "setup.ini").rfind("Success:http://", 0), 0u);
    EXPECT_EQ(ExchangeIniToken(m_client, m_workDir / "setup.ini"), "Failed");
}

TEST_F(SetupRunTest, WritesANewSetupIniWhenThereIsNone) {
    PlaceStandIn("client1.0.0.6");
    ASSERT_EQ(RunSetup().exitCode, 0);
    ASSERT_TRUE(WaitForFile(m_exeDir / "started"));
    EXPECT_TRUE(
        std::regex_match(ReadFileBytes(m_workDir / "setup.ini"),
                         std::regex("\\[Setup\\]\nAuth_CreateBy=KobSetup-[0-9a-f]{32}\\.exe\n")));
}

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
    // The update's paths are not passed on to the client.
    EXPECT_EQ(ReadFileBytes(m_exeDir / "environment"), "\n");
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
// written or started. A backup the client names that is not there is no
// cue to look for another.
TEST_P(SetupRefusalTest, ChangesNothing) {
    const RefusalCase& c = GetParam();
    for (const std::string& name : c.standIns) PlaceStandIn(name);

    const ChildResult run = RunSetup(c.backup, c.executable);

    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("KobSetup: "), std::string::npos);
    for (const std::string& name : c.standIns) EXPECT_TRUE(fs::exists(m_exeDir / name));
    EXPECT_FALSE(fs::exists(m_workDir / "setup.ini"));
    EXPECT_FALSE(fs::exists(m_exeDir / "started"));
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
