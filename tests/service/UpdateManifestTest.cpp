/*
 * Tests of reading, accepting and fetching signed update manifests. ParseUpdateManifest is checked
 * on fixed text alone. AcceptUpdateManifest gets text built by ManifestText and signed with a key
 * pair made for each test, so each case varies one thing: the key, the bytes, the version or the
 * time passed in. FetchUpdateManifest runs against a loopback server whose signature route serves
 * a stale signature for a set number of requests.
 */
#include "service/UpdateManifest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <string>
#include <vector>

#include "Signing.h"
#include "service/Signature.h"
#include "support/LoggingTest.h"
#include "support/LoopbackServer.h"
#include "support/Releases.h"

namespace {

const std::string kSetup = "#!/bin/sh\necho the setup\n";
constexpr std::time_t kNow = 1800000000;  // 2027-01-15T08:00:00Z
constexpr std::time_t kWeek = 7 * 24 * 60 * 60;
// ParseUpdateManifest takes no time, so this expiry, earlier than kNow, still parses.
constexpr char kManifest[] =
    "vexlin-update-manifest 1\n"
    "version 1.0.0.7\n"
    "size 52341\n"
    "sha256 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\n"
    "expires 2026-12-20T12:00:00Z\n";

TEST(ParseUpdateManifest, ReadsEachLine) {
    std::string reason;
    const auto manifest = ParseUpdateManifest(kManifest, reason);
    ASSERT_TRUE(manifest) << reason;
    EXPECT_EQ(manifest->version, "1.0.0.7");
    EXPECT_EQ(manifest->size, 52341);
    EXPECT_EQ(manifest->sha256, "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    EXPECT_EQ(manifest->expires, 1797768000);  // 2026-12-20T12:00:00Z
}

// Anything but the five lines, each as written, is no manifest.
TEST(ParseUpdateManifest, RefusesEveryOtherText) {
    const std::string good = kManifest;
    // Swaps the first occurrence of `from` in the good text, so each case below differs from it in
    // one place.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // One rule broken per case: the final newline, an extra line, the format number, a carriage
    // return, a negative, suffixed, overflowing or empty size, uppercase or short hex, a malformed
    // or impossible date, and two lines swapped.
    const std::string cases[] = {
        "",
        good.substr(0, good.size() - 1),  // no last line end
        good + "extra 1\n",
        replaced("vexlin-update-manifest 1", "vexlin-update-manifest 2"),
        replaced("\nsize", "\r\nsize"),
        replaced("size 52341", "size -5"),
        replaced("size 52341", "size 52341x"),
        replaced("size 52341", "size 99999999999999999999"),
        replaced("size 52341", "size "),
        replaced("sha256 9f", "sha256 9F"),
        replaced("sha256 9f", "sha256 9"),
        replaced("2026-12-20T12:00:00Z", "2026-12-20 12:00:00Z"),
        replaced("2026-12-20T12:00:00Z", "2026-12-20T12:00:00"),
        replaced("2026-12-20T12:00:00Z", "2026-04-31T12:00:00Z"),
        replaced("version 1.0.0.7\nsize 52341", "size 52341\nversion 1.0.0.7"),
    };
    for (const std::string& text : cases) {
        std::string reason;
        EXPECT_FALSE(ParseUpdateManifest(text, reason)) << text;
        // Every kind of bad text gets the same reason, so the reason does not tell which line
        // failed.
        EXPECT_EQ(reason, "清单格式错误") << text;
    }
}

// The operator's signed release, checked against the version the update
// check returned and the time.
class AcceptUpdateManifestTest : public ::testing::Test {
protected:
    AcceptUpdateManifestTest() {
        std::string error;
        EXPECT_TRUE(signing::GenerateKeyPair(m_keys, error)) << error;
    }

    // Signs the text with the test's own private key, so only the manifest's content, the checked
    // version or the time can lead to a refusal.
    std::optional<UpdateManifest> Accept(const std::string& text, const std::string& checked,
                                         std::time_t now = kNow) {
        return AcceptUpdateManifest(Ed25519PublicKeys(m_keys.publicPem), text,
                                    SignedBy(m_keys.privatePem, text), checked, now, m_reason);
    }

    signing::KeyPair m_keys;
    std::string m_reason;
};

TEST_F(AcceptUpdateManifestTest, TakesTheReleaseTheCheckNamed) {
    // The checked version's trailing CRLF does not stop it matching the manifest's 1.0.0.7.
    const auto manifest = Accept(ManifestText("1.0.0.7", kSetup, kNow + kWeek), "1.0.0.7\r\n");
    ASSERT_TRUE(manifest) << m_reason;
    EXPECT_EQ(manifest->size, static_cast<std::int64_t>(kSetup.size()));
    EXPECT_EQ(manifest->sha256, Sha256Hex(kSetup));
}

TEST_F(AcceptUpdateManifestTest, RefusesWhatTheOperatorDidNotSignForThisCheck) {
    const std::string manifest = ManifestText("1.0.0.7", kSetup, kNow + kWeek);
    signing::KeyPair other;
    std::string error;
    ASSERT_TRUE(signing::GenerateKeyPair(other, error)) << error;
    std::string changed = manifest;
    changed[changed.find("1.0.0.7")] = '2';
    const struct {
        const char* name;
        std::string signature;
        std::string text;
    } cases[] = {
        {"another key", SignedBy(other.privatePem, manifest), manifest},
        {"other bytes", SignedBy(m_keys.privatePem, manifest), changed},
        {"cut short", SignedBy(m_keys.privatePem, manifest).substr(0, 63), manifest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(AcceptUpdateManifest(Ed25519PublicKeys(m_keys.publicPem), c.text,
                                          c.signature, "1.0.0.7", kNow, m_reason));
    }
    // m_reason holds only the last case's reason: the length check on a signature cut to 63 bytes.
    EXPECT_EQ(m_reason, "签名长度为63字节，应为64字节");
    // Run again for its reason: the changed bytes would also fail the version check, yet the
    // reason is the signature's, so the signature is judged first.
    EXPECT_FALSE(AcceptUpdateManifest(Ed25519PublicKeys(m_keys.publicPem), changed,
                                      SignedBy(m_keys.privatePem, manifest), "1.0.0.7", kNow,
                                      m_reason));
    EXPECT_EQ(m_reason, "签名与清单不符");
}

TEST_F(AcceptUpdateManifestTest, RefusesAnotherOrAnOlderVersion) {
    const struct {
        const char* manifestVersion;
        const char* checked;
        const char* reason;
    } cases[] = {
        {"1.0.0.7", "1.0.0.9", "清单的版本1.0.0.7不是检查到的版本1.0.0.9"},
        {"1.0.0.8", "1.0.0.7", "清单的版本1.0.0.8不是检查到的版本1.0.0.7"},
        {"1.0.0.6", "1.0.0.6", "清单的版本1.0.0.6不比当前版本1.0.0.6新"},
        {"1.0.0.5", "1.0.0.5", "清单的版本1.0.0.5不比当前版本1.0.0.6新"},
        {"x", "1.0.0.7", "清单的版本x不是检查到的版本1.0.0.7"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Accept(ManifestText(c.manifestVersion, kSetup, kNow + kWeek), c.checked));
        EXPECT_EQ(m_reason, c.reason);
    }
}

// A player's clock may be a day off: an expired manifest counts a day more.
TEST_F(AcceptUpdateManifestTest, AnExpiredManifestCountsForTheClocksToleranceOnly) {
    // Expires exactly at kNow, so acceptance ends at kNow plus kManifestClockTolerance, that
    // second included.
    const std::string manifest = ManifestText("1.0.0.7", kSetup, kNow);
    EXPECT_TRUE(Accept(manifest, "1.0.0.7", kNow + kManifestClockTolerance));
    EXPECT_FALSE(Accept(manifest, "1.0.0.7", kNow + kManifestClockTolerance + 1));
    EXPECT_EQ(m_reason, "清单已于2027-01-15T08:00:00Z过期");
}

TEST_F(AcceptUpdateManifestTest, RefusesAnEmptyOrAnOversizedSetup) {
    std::string oversized = ManifestText("1.0.0.7", kSetup, kNow + kWeek);
    // kSetup is 25 bytes, so the two digits after "size " become kMaxSetupSize + 1.
    oversized.replace(oversized.find("size ") + 5, std::to_string(kSetup.size()).size(),
                      std::to_string(kMaxSetupSize + 1));
    EXPECT_FALSE(Accept(oversized, "1.0.0.7"));
    EXPECT_EQ(m_reason, "清单中的大小1073741825字节不可接受");
    // An empty setup gives size 0, refused at the low end as the oversized one is at the high.
    EXPECT_FALSE(Accept(ManifestText("1.0.0.7", "", kNow + kWeek), "1.0.0.7"));
    EXPECT_EQ(m_reason, "清单中的大小0字节不可接受");
}

// A manifest read while the operator publishes the next release: the
// server hands out the new manifest with the old one's signature for the
// first `mismatched` requests of the pair, then the new pair.
class FetchUpdateManifestTest : public LoggingTest {
protected:
    FetchUpdateManifestTest() {
        std::string error;
        EXPECT_TRUE(signing::GenerateKeyPair(m_keys, error)) << error;
        // Both manifests expire an hour after the real current time, since this fetch passes no
        // time of its own.
        const std::time_t expires = std::time(nullptr) + 3600;
        const std::string old = ManifestText("1.0.0.7", "the old setup", expires);
        const std::string current = ManifestText("1.0.0.7", kSetup, expires);
        m_server.server().Get("/KobSetup.manifest", [=, this](const auto&, auto& response) {
            response.set_content(current, "text/plain");
            ++m_manifestFetches;
        });
        m_server.server().Get("/KobSetup.manifest.sig", [=, this](const auto&, auto& response) {
            // The first m_mismatched signature requests get the old text's signature; with
            // m_mismatched 1, request 0 is stale (0 < 1) and request 1 is current (1 < 1 fails).
            const bool stale = m_signatureFetches++ < m_mismatched;
            response.set_content(SignedBy(m_keys.privatePem, stale ? old : current),
                                 "application/octet-stream");
        });
    }

    std::optional<UpdateManifest> FetchAcrossAPublish(int mismatched) {
        m_mismatched = mismatched;
        m_manifestFetches = 0;
        m_signatureFetches = 0;
        return FetchUpdateManifest(m_server.Url("/KobSetup.manifest"),
                                   Ed25519PublicKeys(m_keys.publicPem), "1.0.0.7");
    }

    signing::KeyPair m_keys;
    std::atomic<int> m_mismatched = 0;
    std::atomic<int> m_manifestFetches = 0;
    std::atomic<int> m_signatureFetches = 0;
    LoopbackServer m_server;
};

// A pair that does not match is fetched again, once: the second, matching,
// pair is taken; one that never matches is refused as it was.
TEST_F(FetchUpdateManifestTest, APairThatDoesNotMatchIsFetchedAgainOnce) {
    // With 100 stale signatures both tries fail and the fetch stops at two, so there is exactly
    // one retry; with 0 the first pair matches and no second request is made.
    const struct {
        int mismatched;
        bool accepted;
        int fetches;
    } cases[] = {{0, true, 1}, {1, true, 2}, {100, false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mismatched);
        const std::optional<UpdateManifest> manifest = FetchAcrossAPublish(c.mismatched);
        EXPECT_EQ(manifest.has_value(), c.accepted);
        if (manifest) {
            EXPECT_EQ(manifest->sha256, Sha256Hex(kSetup));
        }
        EXPECT_EQ(m_manifestFetches, c.fetches);
        EXPECT_EQ(m_signatureFetches, c.fetches);
    }
    // Only the case of 100 logs a failure; a mismatch that the second fetch mends logs nothing.
    EXPECT_EQ(LogLines(), std::vector<std::string>{"升级清单校验失败：签名与清单不符"});
}

}  // namespace
