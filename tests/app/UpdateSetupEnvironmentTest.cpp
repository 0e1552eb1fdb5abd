#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "ClientEnvironment.h"
#include "service/UpdateKey.h"
#include "support/LoggingTest.h"
#include "support/LoopbackServer.h"
#include "support/Releases.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kKeyFolder = VEXLIN_TEST_KEY_FOLDER;

// Writes down the environment it got next to the executable, puts the backup
// back and starts no client.
const std::string kSetup =
    "#!/bin/sh\n"
    "env > \"${VEXLIN_EXECUTABLE%/*}/setup-env.tmp\"\n"
    "mv -- \"$VEXLIN_BACKUP\" \"$VEXLIN_EXECUTABLE\"\n"
    "mv -- \"${VEXLIN_EXECUTABLE%/*}/setup-env.tmp\" \"${VEXLIN_EXECUTABLE%/*}/setup-env\"\n";

struct Case {
    const char* name;
    // What the operator answers for the download's name; none: the address fails.
    std::optional<std::string> served;
    // What the setup gets when the client carries a key; none: no such variable.
    std::optional<std::string> expected;
};

class UpdateSetupEnvironment : public testing::TestWithParam<Case> {};

// A VEXLIN_SETUP_NAME the client itself was started with (left by a setup
// before it) never reaches the setup: only the name the operator gave this
// download does.
TEST_P(UpdateSetupEnvironment, TheSetupGetsOnlyTheNameOfThisDownload) {
    if (!UpdateRootKeys().empty() && kKeyFolder.empty()) {
        GTEST_SKIP() << "the client carries root keys whose private halves the tests lack";
    }
    const Case& c = GetParam();
    LoopbackServer server;
    PublishRelease(server, "1.0.0.7", kSetup, kKeyFolder);
    if (c.served) {
        server.server().Get("/tavro/KobSetup.name",
                            [&c](const httplib::Request&, httplib::Response& response) {
                                response.set_content(*c.served, "text/plain");
                            });
    }
    TempDir bin;
    TempDir folder;
    const fs::path executable = bin.path() / "vexlin";
    fs::copy_file(VEXLIN_EXECUTABLE, executable);

    QProcessEnvironment environment = ClientEnvironment(server);
    environment.insert("VEXLIN_SETUP_NAME", "KobSetup-stale9.exe");
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setWorkingDirectory(QString::fromStdString(folder.path().string()));
    client.start(QString::fromStdString(executable.string()), {});
    ASSERT_TRUE(client.waitForStarted());
    const fs::path written = bin.path() / "setup-env";
    const bool ran = QTest::qWaitFor([&] { return fs::exists(written); }, 60000);
    if (client.state() != QProcess::NotRunning) {
        client.kill();
        client.waitForFinished();
    }
    ASSERT_TRUE(ran) << ReadFileBytes(folder.path() / "Vexlin.log");

    std::optional<std::string> got;
    std::istringstream lines(ReadFileBytes(written));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("VEXLIN_SETUP_NAME=")) got = line.substr(line.find('=') + 1);
    }
    EXPECT_EQ(got, UpdateRootKeys().empty() ? std::nullopt : c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, UpdateSetupEnvironment,
    testing::Values(Case{"Served", "KobSetup-fresh1.exe", "KobSetup-fresh1.exe"},
                    Case{"AddressFails", std::nullopt, std::nullopt},
                    Case{"NotAName", "../other", std::nullopt}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
