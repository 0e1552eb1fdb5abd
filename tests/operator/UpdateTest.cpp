#include <gtest/gtest.h>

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

class UpdateOfferTest : public ::testing::TestWithParam<OfferCase> {};

// Checking, and asking the setup's size, take nothing; one download takes the update.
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

TEST(SetupScriptTest, IsAShScriptWithAFreshOneTimeTokenForEachDownload) {
    RunningOperator server;
    httplib::Client client = server.Client();
    std::vector<std::string> tokens;
    for (int i = 0; i < 2; ++i) {
        const auto result = client.Get("/tavro/KobSetup.exe?version=1.0.0.7");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/octet-stream");
        EXPECT_EQ(result->body.rfind("#!/bin/sh\n", 0), 0u);
        EXPECT_NE(result->body.find("\nset -eu\n"), std::string::npos);
        EXPECT_EQ(result->body.find("{{"), std::string::npos);
        tokens.push_back(TokenIn(result->body));
        ASSERT_NE(tokens.back(), "");
    }
    EXPECT_NE(tokens[0], tokens[1]);
    // sh reads it without running it: no syntax error.
    const auto script = client.Get("/tavro/KobSetup.exe");
    TempDir dir;
    WriteFileBytes(dir.path() / "KobSetup.exe", script->body);
    EXPECT_EQ(RunToEnd({"/bin/sh", "-n", dir.File("KobSetup.exe")}).exitCode, 0);
}

// A folder laid out as the client leaves it for the setup: its executable
// moved aside with the version appended, the setup beside it, started from
// another folder (the client's current one). Both paths have spaces.
class SetupRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_exeDir);
        fs::create_directories(m_workDir);
        WriteFileBytes(m_exeDir / "KobSetup.exe",
                       Get(m_client, "/tavro/KobSetup.exe?version=1.0.0.7"));
        fs::permissions(m_exeDir / "KobSetup.exe", fs::perms::owner_all, fs::perm_options::add);
    }

    // A stand-in for the client: once started, it leaves its current folder
    // in the file "started" beside itself.
    void PlaceStandIn(const std::string& name) {
        WriteFileBytes(m_exeDir / name,
                       "#!/bin/sh\n"
                       "here=$(dirname \"$0\")\n"
                       "pwd > \"$here/starting\" && mv \"$here/starting\" \"$here/started\"\n");
        fs::permissions(m_exeDir / name, fs::perms::owner_all, fs::perm_options::add);
    }

    ChildResult RunSetup() { return RunToEnd({(m_exeDir / "KobSetup.exe").string()}, m_workDir); }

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

struct RefusalCase {
    const char* name;
    std::vector<std::string> standIns;  // placed beside the setup
};

class SetupRefusalTest : public SetupRunTest, public ::testing::WithParamInterface<RefusalCase> {};

// Nothing to restore, or a file already under the name: nothing is moved,
// written or started.
TEST_P(SetupRefusalTest, ChangesNothing) {
    for (const std::string& name : GetParam().standIns) PlaceStandIn(name);

    const ChildResult run = RunSetup();

    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("KobSetup: "), std::string::npos);
    for (const std::string& name : GetParam().standIns) EXPECT_TRUE(fs::exists(m_exeDir / name));
    EXPECT_FALSE(fs::exists(m_workDir / "setup.ini"));
    EXPECT_FALSE(fs::exists(m_exeDir / "started"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupRefusalTest,
                         ::testing::Values(RefusalCase{"NothingMovedAside", {"client"}},
                                           RefusalCase{"NameTaken", {"client", "client1.0.0.6"}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
