#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Manifest.h"
#include "SignTool.h"
#include "service/KeySerialRecord.h"
#include "service/Signature.h"
#include "service/SignedRelease.h"
#include "support/LoggingTest.h"
#include "support/LoopbackServer.h"
#include "util/Log.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const std::string kSetup = "#!/bin/sh\necho release 1.0.0.7\n";

// The commands of docs/operators.md "Update keys" (tests/signing/key-chain.sh), run
// step by step in the operator's folder; its web folder served as /tavro/ to
// a client, new or built before the key statements, whose folder is the
// test's own.
class KeyChainCommandsTest : public LoggingTest {
protected:
    void SetUp() override {
        LoggingTest::SetUp();
        WriteFileBytes(Operator("KobSetup.exe"), kSetup);
        ASSERT_EQ(RunSign({"keygen", Operator("today.pem"), Operator("today.pub")}).exitCode, 0);
        m_server.server().Get(
            "/tavro/(.+)", [this](const httplib::Request& request, httplib::Response& response) {
                const std::lock_guard lock(m_mutex);
                const fs::path file = m_web / request.matches[1].str();
                if (!fs::exists(file)) {
                    response.status = 404;
                    return;
                }
                response.set_content(ReadFileBytes(file), "application/octet-stream");
            });
    }

    void Run(const std::string& step) {
        const fs::path tool = fs::path(kSignProgram).parent_path();
        const ChildResult run =
            RunToEnd({"/usr/bin/env", "PATH=" + tool.string() + ":/usr/bin:/bin", "bash",
                      KEY_CHAIN_SCRIPT, step},
                     m_operator.path());
        ASSERT_EQ(run.exitCode, 0) << step << ": " << run.err;
    }

    std::string Operator(const std::string& name) const { return m_operator.File(name); }

    // Serves `folder` (in the operator's) as /tavro/.
    void Serve(const std::string& folder) {
        const std::lock_guard lock(m_mutex);
        m_web = Operator(folder);
    }

    // Keeps a copy of what the web folder serves now, for a thief to serve again.
    void KeepCopy(const std::string& name) {
        fs::create_directory(Operator(name));
        for (const char* file :
             {"KobSetup.keys", "KobSetup.keys.sig", "KobSetup.release", "KobSetup.release.sig"}) {
            fs::copy_file(Operator("web/tavro/") + file, Operator(name + "/") + file);
        }
    }

    std::string Url(const char* file) const {
        return m_server.Url("/tavro/") + file + "?version=1.0.0.7";
    }

    // The release a client built with the roots takes now, with the statement
    // it shipped with the first.
    bool NewClientTakes() {
        InitLog();
        const auto release = FetchSignedRelease(
            ReadFileBytes(Operator("roots/roots.pem")), 1, fs::current_path().string() + "/",
            Url("KobSetup.keys"), Url("KobSetup.release"), "1.0.0.7");
        return release && release->sha256 == signing::Sha256Hex(kSetup);
    }

    // The release a client built before the key statements takes now, as it
    // checks it: the old pair, against the one key it carries.
    bool OldClientTakes() {
        InitLog();
        const auto release =
            FetchUpdateManifest(Url("KobSetup.manifest"),
                                Ed25519PublicKeys(ReadFileBytes(Operator("today.pub"))), "1.0.0.7");
        return release && release->sha256 == signing::Sha256Hex(kSetup);
    }

    TempDir m_operator;
    std::mutex m_mutex;
    fs::path m_web;
    LoopbackServer m_server;
};

// The first release with key statements, then a rotation and a revocation,
// each as its commands make it: clients of both kinds take each release; a
// new one refuses the releases of a key its newest statement no longer
// names, and the statements before it.
TEST_F(KeyChainCommandsTest, ARotationAndARevocationNeedNoNewClient) {
    Run("start");
    EXPECT_EQ(Listing(Operator("roots")),
              (Lines{"root-1.pem", "root-2.pem", "root-3.pem", "roots.pem"}));
    Run("release");
    Serve("web/tavro");
    EXPECT_TRUE(NewClientTakes());
    EXPECT_TRUE(OldClientTakes());
    EXPECT_EQ(LogLines(), Lines{});
    KeepCopy("by-update-1");

    Run("rotate");
    EXPECT_TRUE(NewClientTakes());
    EXPECT_TRUE(OldClientTakes());
    EXPECT_EQ(KeySerialRecord(fs::current_path().string() + "/").Highest(), 2);
    KeepCopy("by-update-2");
    // The release update-1 signed, with the newest statement: refused.
    fs::copy_file(Operator("web/tavro/KobSetup.keys"), Operator("by-update-1/KobSetup.keys"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(Operator("web/tavro/KobSetup.keys.sig"),
                  Operator("by-update-1/KobSetup.keys.sig"), fs::copy_options::overwrite_existing);
    Serve("by-update-1");
    EXPECT_FALSE(NewClientTakes());
    EXPECT_EQ(LogLines(), Lines{"升级清单校验失败：签名与清单不符"});

    Run("revoke");
    Serve("web/tavro");
    EXPECT_TRUE(NewClientTakes());
    EXPECT_TRUE(OldClientTakes());
    // Whoever has update-2.pem serves its fresh release with the statement
    // that named it: that statement is older than the newest seen.
    ASSERT_EQ(RunSign({"manifest", Operator("update-2.pem"), Operator("KobSetup.exe"), "1.0.0.7",
                       "2036-12-20T12:00:00Z", Operator("by-update-2/KobSetup.release")})
                  .exitCode,
              0);
    Serve("by-update-2");
    EXPECT_FALSE(NewClientTakes());
    EXPECT_EQ(LogLines(), Lines{"密钥声明校验失败：序号2低于已见过的序号3"});
    // With the newest statement, the signature does not count.
    for (const char* file : {"KobSetup.keys", "KobSetup.keys.sig"}) {
        fs::copy_file(Operator("web/tavro/") + file, Operator("by-update-2/") + file,
                      fs::copy_options::overwrite_existing);
    }
    EXPECT_FALSE(NewClientTakes());
    EXPECT_EQ(LogLines(), Lines{"升级清单校验失败：签名与清单不符"});
}

}  // namespace
