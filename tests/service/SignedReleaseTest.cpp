#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "service/KeySerialRecord.h"
#include "service/SignedRelease.h"
#include "service/UpdateKey.h"
#include "support/LoggingTest.h"
#include "support/LoopbackServer.h"
#include "support/Releases.h"
#include "util/Log.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr std::time_t kDay = 24 * 60 * 60;
const std::string kSetup = "#!/bin/sh\necho the setup\n";

// An operator's resource host whose statement and release a test sets, as
// they would stand on its server at one moment, and the client's folder.
class SignedReleaseTest : public LoggingTest {
protected:
    SignedReleaseTest() {
        m_server.server().Get(
            R"(/tavro/KobSetup\.(keys|release|manifest)(\.sig)?)",
            [this](const httplib::Request& request, httplib::Response& response) {
                const std::lock_guard lock(m_mutex);
                m_requests.push_back(request.path);
                if (request.path == "/tavro/KobSetup.keys.sig" && m_staleSignatures > 0) {
                    --m_staleSignatures;
                    response.set_content(m_staleKeysSignatures, "application/octet-stream");
                    return;
                }
                const auto file = m_files.find(request.path);
                if (file == m_files.end()) {
                    response.status = 404;
                    return;
                }
                response.set_content(file->second, "application/octet-stream");
            });
    }

    // The statement of `serial` naming `keys`, issued at `issued` for half a
    // year, signed by the first two roots.
    void PublishStatement(std::int64_t serial, const std::vector<signing::KeyPair>& keys,
                          std::time_t issued = std::time(nullptr)) {
        std::vector<std::string> pems;
        for (const signing::KeyPair& key : keys) pems.push_back(key.publicPem);
        const std::string text = KeyStatementText(serial, issued, issued + 182 * kDay, pems);
        Put("keys", text, SignedByEach(m_keys.RootsSigning({0, 1}), text));
    }

    // The release 1.0.0.7 of kSetup, signed with `key`, at `name`.
    void PublishRelease(const signing::KeyPair& key, const std::string& name = "release") {
        const std::string text = ManifestText("1.0.0.7", kSetup, std::time(nullptr) + 7 * kDay);
        Put(name, text, SignedBy(key.privatePem, text));
    }

    void Put(const std::string& name, const std::string& text, const std::string& signature) {
        const std::lock_guard lock(m_mutex);
        m_files["/tavro/KobSetup." + name] = text;
        m_files["/tavro/KobSetup." + name + ".sig"] = signature;
    }

    // What a copy in the test's folder takes, shipped with the statement of
    // `shippedSerial`; the log's lines since the last time.
    std::optional<UpdateManifest> Take(std::int64_t shippedSerial = 1) {
        InitLog();
        return FetchSignedRelease(m_keys.RootsPem(), shippedSerial, Folder(),
                                  m_server.Url("/tavro/KobSetup.keys?version=1.0.0.7"),
                                  m_server.Url("/tavro/KobSetup.release?version=1.0.0.7"),
                                  "1.0.0.7");
    }

    static std::string Folder() { return fs::current_path().string() + "/"; }

    // What the server answers at `path` now.
    std::string Served(const std::string& path) {
        const std::lock_guard lock(m_mutex);
        return m_files[path];
    }

    std::vector<std::string> Requests() {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

    OperatorKeys m_keys;
    // Update keys beside m_keys.update: the next ones, and a thief's.
    std::vector<signing::KeyPair> m_next = FreshKeyPairs(2);
    std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    std::vector<std::string> m_requests;
    // The statement's signatures are these, of the statement before, for
    // this many requests more: they were read while the operator published.
    int m_staleSignatures = 0;
    std::string m_staleKeysSignatures;
    LoopbackServer m_server;
};

// A new update key replaces the old: once the statement moves on, releases
// the old key signs are refused and those of the new one taken, with no new
// client.
TEST_F(SignedReleaseTest, ARotationTakesTheNewKeyAndDropsTheOld) {
    PublishStatement(1, {m_keys.update});
    PublishRelease(m_keys.update);
    const auto first = Take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sha256, Sha256Hex(kSetup));
    EXPECT_EQ(LogLines(), Lines{});

    // For a while both keys sign, then the new one alone.
    PublishStatement(2, {m_keys.update, m_next[0]});
    EXPECT_TRUE(Take());
    PublishRelease(m_next[0]);
    EXPECT_TRUE(Take());
    PublishStatement(3, {m_next[0]});
    EXPECT_TRUE(Take());
    EXPECT_EQ(LogLines(), Lines{});
    PublishRelease(m_keys.update);
    EXPECT_FALSE(Take());
    EXPECT_EQ(LogLines(), Lines{"升级清单校验失败：签名与清单不符"});
    EXPECT_EQ(KeySerialRecord(Folder()).Highest(), 3);
}

// A leaked update key is revoked by a statement that no longer names it: the
// thief's fresh release is refused, and so is the statement before, which
// the thief may serve with it.
TEST_F(SignedReleaseTest, ARevokedKeysFreshReleaseIsRefused) {
    const signing::KeyPair& leaked = m_keys.update;
    const signing::KeyPair& replacement = m_next[0];
    PublishStatement(4, {leaked});
    PublishRelease(leaked);
    ASSERT_TRUE(Take());
    PublishStatement(5, {replacement});
    PublishRelease(replacement);
    ASSERT_TRUE(Take());

    PublishRelease(leaked);
    EXPECT_FALSE(Take());
    EXPECT_EQ(LogLines(), Lines{"升级清单校验失败：签名与清单不符"});
    PublishStatement(4, {leaked});
    EXPECT_FALSE(Take());
    EXPECT_EQ(LogLines(), Lines{"密钥声明校验失败：序号4低于已见过的序号5"});
    EXPECT_EQ(KeySerialRecord(Folder()).Highest(), 5);
}

// A fresh copy has seen no statement: the one it shipped with is its floor.
TEST_F(SignedReleaseTest, AStatementOlderThanTheShippedOneIsRefused) {
    PublishStatement(2, {m_keys.update});
    PublishRelease(m_keys.update);
    EXPECT_FALSE(Take(3));
    EXPECT_EQ(LogLines(), Lines{"密钥声明校验失败：序号2低于已见过的序号3"});
    EXPECT_TRUE(Take(2));
    EXPECT_FALSE(fs::exists(KeySerialRecord::kFileName + std::string(".tmp")));
}

TEST_F(SignedReleaseTest, AnExpiredStatementIsRefused) {
    const std::time_t now = std::time(nullptr);
    PublishStatement(1, {m_keys.update}, now - 184 * kDay);
    PublishRelease(m_keys.update);
    EXPECT_FALSE(Take());
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_TRUE(LogLines()[0].starts_with("密钥声明校验失败：声明已于")) << LogLines()[0];
    EXPECT_NE(LogLines()[0].find("过期（本机时间"), std::string::npos) << LogLines()[0];
    EXPECT_EQ(KeySerialRecord(Folder()).Highest(), 0);
}

// The player's clock is a month behind: the operator's fresh statement was
// issued in its future. The update goes on; the log says the clock is wrong.
TEST_F(SignedReleaseTest, AClockFarBehindIsLoggedAndTheUpdateGoesOn) {
    const std::time_t issued = std::time(nullptr) + 30 * kDay;
    PublishStatement(1, {m_keys.update}, issued);
    PublishRelease(m_keys.update);
    EXPECT_TRUE(Take());
    const Lines lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("密钥声明第1号签发于")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("：本机时钟可能慢了，仍按此声明检查升级。")) << lines[0];
}

// A new client reads its own addresses alone, and the old pair (the same
// manifest signed with the key old clients carry) counts for nothing there.
TEST_F(SignedReleaseTest, ANewClientRefusesTheOldPair) {
    const signing::KeyPair& oldKey = m_next[1];
    PublishStatement(1, {m_keys.update});
    PublishRelease(m_keys.update);
    PublishRelease(oldKey, "manifest");
    ASSERT_TRUE(Take());
    EXPECT_EQ(Requests(), (Lines{"/tavro/KobSetup.keys", "/tavro/KobSetup.keys.sig",
                                 "/tavro/KobSetup.release", "/tavro/KobSetup.release.sig"}));
    PublishRelease(oldKey, "release");
    EXPECT_FALSE(Take());
    EXPECT_EQ(LogLines(), Lines{"升级清单校验失败：签名与清单不符"});
}

// A statement and signatures read across a publish do not match: fetched
// again, once, before they count.
TEST_F(SignedReleaseTest, AStatementReadWhileItIsPublishedIsFetchedAgainOnce) {
    PublishStatement(1, {m_keys.update});
    PublishRelease(m_keys.update);
    const std::string before = Served("/tavro/KobSetup.keys.sig");
    PublishStatement(2, {m_keys.update});
    const struct {
        int stale;
        bool taken;
    } cases[] = {{1, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stale);
        {
            const std::lock_guard lock(m_mutex);
            m_staleSignatures = c.stale;
            m_staleKeysSignatures = before;
            m_requests.clear();
        }
        EXPECT_EQ(Take().has_value(), c.taken);
        const Lines requests = Requests();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), "/tavro/KobSetup.keys"), 2);
    }
    EXPECT_EQ(LogLines(), Lines{"密钥声明校验失败：只有0个根密钥的有效签名，需要2个"});
}

// Without a statement that counts, the manifest is not even asked for.
TEST_F(SignedReleaseTest, WithoutAStatementNoReleaseIsAskedFor) {
    PublishRelease(m_keys.update);
    EXPECT_FALSE(Take());
    EXPECT_EQ(LogLines(), Lines{"密钥声明不可用：HTTP 404"});
    PublishStatement(1, {m_keys.update});
    Put("keys", "vexlin-update-keys 1\n", SignedByEach(m_keys.RootsSigning({0, 1}), "other"));
    EXPECT_FALSE(Take());
    EXPECT_EQ(LogLines(), Lines{"密钥声明校验失败：只有0个根密钥的有效签名，需要2个"});
    for (const std::string& request : Requests()) {
        EXPECT_FALSE(request.starts_with("/tavro/KobSetup.release")) << request;
    }
}

// The record of the serial cannot be written: the log says so, the release
// is taken all the same.
TEST_F(SignedReleaseTest, ARecordThatCannotBeWrittenIsLogged) {
    fs::create_directory(KeySerialRecord::kFileName + std::string(".tmp"));
    PublishStatement(1, {m_keys.update});
    PublishRelease(m_keys.update);
    EXPECT_TRUE(Take());
    EXPECT_EQ(LogLines(),
              Lines{"写入密钥声明序号记录" + Folder() + "update.keyserial失败！错误码：21"});
}

// The build's own statement, signed by its own roots, is the floor it ships.
TEST(ShippedKeySerialTest, IsTheSerialOfTheBuildsOwnStatement) {
    if (UpdateRootKeys().empty()) GTEST_SKIP() << "this build carries no root keys";
    EXPECT_EQ(ShippedKeySerial(), 1);
}

}  // namespace
