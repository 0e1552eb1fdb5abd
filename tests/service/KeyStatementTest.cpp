#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "service/KeySerialRecord.h"
#include "service/KeyStatement.h"
#include "service/Signature.h"
#include "service/UpdateManifest.h"
#include "support/Releases.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::time_t kNow = 1800000000;  // 2027-01-15T08:00:00Z
constexpr std::time_t kDay = 24 * 60 * 60;
constexpr std::time_t kHalfYear = 182 * kDay;
constexpr char kKey[] = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr char kStatement[] =
    "vexlin-update-keys 1\n"
    "serial 12\n"
    "issued 2026-12-20T12:00:00Z\n"
    "expires 2027-06-20T12:00:00Z\n"
    "key d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a\n"
    "key 3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c\n";

TEST(ParseKeyStatement, ReadsEachLine) {
    std::string reason;
    const auto statement = ParseKeyStatement(kStatement, reason);
    ASSERT_TRUE(statement) << reason;
    EXPECT_EQ(statement->serial, 12);
    EXPECT_EQ(statement->issued, 1797768000);   // 2026-12-20T12:00:00Z
    EXPECT_EQ(statement->expires, 1813492800);  // 2027-06-20T12:00:00Z
    ASSERT_EQ(statement->keys.size(), 2u);
    EXPECT_EQ(statement->keys[0].size(), kPublicKeyBytes);
    EXPECT_EQ(statement->keys[0].substr(0, 3), "\xd7\x5a\x98");
    EXPECT_EQ(statement->keys[1].substr(29), "\xf4\x66\x0c");
}

// Anything but these lines, each as written, is no statement.
TEST(ParseKeyStatement, RefusesEveryOtherText) {
    const std::string good = kStatement;
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string key = std::string("key ") + kKey + "\n";
    std::string nineKeys = good.substr(0, good.find("key "));
    for (int i = 0; i < 9; ++i) {
        nineKeys += "key " + std::string(63, 'a') + std::to_string(i) + "\n";
    }
    const std::string cases[] = {
        "",
        good.substr(0, good.size() - 1),  // no last line end
        good + "comment the second rotation\n",
        good.substr(0, good.find("key ")),  // no key
        good + key,                         // a key named twice
        nineKeys,
        replaced("vexlin-update-keys 1", "vexlin-update-keys 2"),
        replaced("vexlin-update-keys 1", "vexlin-update-manifest 1"),
        replaced("\nserial", "\r\nserial"),
        replaced("serial 12", "serial 0"),
        replaced("serial 12", "serial 012"),
        replaced("serial 12", "serial -12"),
        replaced("serial 12", "serial 1234567890123456"),
        replaced("serial 12", "serial 12x"),
        replaced("issued 2026-12-20T12:00:00Z", "issued 2026-12-20"),
        replaced("expires 2027-06-20T12:00:00Z", "expires 2026-12-20T12:00:00Z"),
        replaced("key d7", "key D7"),
        replaced("key d7", "key 7"),
        replaced("key d7", "key  d7"),
        replaced("serial 12\nissued 2026-12-20T12:00:00Z",
                 "issued 2026-12-20T12:00:00Z\nserial 12"),
    };
    for (const std::string& text : cases) {
        std::string reason;
        EXPECT_FALSE(ParseKeyStatement(text, reason)) << text;
        EXPECT_EQ(reason, "声明格式错误") << text;
    }
}

// Three roots, of which two must sign.
class RootsTest : public ::testing::Test {
protected:
    std::vector<std::string> Roots() const { return Ed25519PublicKeys(m_keys.RootsPem()); }

    std::string Statement(std::int64_t serial, std::time_t issued, std::time_t expires) const {
        return KeyStatementText(serial, issued, expires, {m_keys.update.publicPem});
    }

    std::optional<KeyStatement> Accept(const std::string& text, std::int64_t lowest,
                                       std::time_t now) {
        return AcceptKeyStatement(Roots(), text, SignedByEach(m_keys.RootsSigning({0, 2}), text),
                                  lowest, now, m_reason);
    }

    OperatorKeys m_keys;
    std::string m_reason;
};

TEST_F(RootsTest, TwoOfTheThreeRootsMustSign) {
    const std::string text = Statement(1, kNow, kNow + kHalfYear);
    const std::string other = FreshKeyPairs(1)[0].privatePem;
    const std::string root0 = m_keys.roots[0].privatePem;
    const std::string root1 = m_keys.roots[1].privatePem;
    const std::string root2 = m_keys.roots[2].privatePem;
    const struct {
        const char* name;
        std::string signatures;
        const char* reason;  // null: signed
    } cases[] = {
        // enough roots, in any order
        {"the first two", SignedByEach({root0, root1}, text), nullptr},
        {"the last two, the other way round", SignedByEach({root2, root1}, text), nullptr},
        {"all three", SignedByEach({root1, root2, root0}, text), nullptr},
        {"two and another key", SignedByEach({root0, other, root2}, text), nullptr},
        // too few roots: a thief's one, or one root twice
        {"one and another key", SignedByEach({root1, other}, text),
         "只有1个根密钥的有效签名，需要2个"},
        {"one twice", SignedByEach({root2, root2}, text), "只有1个根密钥的有效签名，需要2个"},
        {"one twice and another key", SignedByEach({root0, other, root0}, text),
         "只有1个根密钥的有效签名，需要2个"},
        {"of other bytes", SignedByEach({root0, root1}, text + "key"),
         "只有0个根密钥的有效签名，需要2个"},
        // not two or three signatures
        {"one", SignedByEach({root0}, text), "签名长度为64字节，应为128或192字节"},
        {"four", SignedByEach({root0, root1, root2, other}, text),
         "签名长度为256字节，应为128或192字节"},
        {"cut short", SignedByEach({root0, root1}, text).substr(0, 100),
         "签名长度为100字节，应为128或192字节"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_EQ(SignedByRoots(Roots(), text, c.signatures, reason), c.reason == nullptr);
        EXPECT_EQ(reason, c.reason ? c.reason : "");
    }
}

// A statement older than the newest the client has seen names keys that may
// have been revoked since.
TEST_F(RootsTest, AStatementBelowTheLowestSerialIsRefused) {
    const std::string text = Statement(7, kNow, kNow + kHalfYear);
    EXPECT_TRUE(Accept(text, 7, kNow));
    EXPECT_TRUE(Accept(text, 0, kNow));
    EXPECT_FALSE(Accept(text, 8, kNow));
    EXPECT_EQ(m_reason, "序号7低于已见过的序号8");
}

// A player's clock may be a day off: an expired statement counts a day more.
// A clock further ahead finds it expired, and the log says what time the
// clock gave.
TEST_F(RootsTest, AnExpiredStatementCountsForTheClocksToleranceOnly) {
    const std::string text = Statement(1, kNow - kHalfYear, kNow);
    const auto statement = Accept(text, 1, kNow + kManifestClockTolerance);
    ASSERT_TRUE(statement) << m_reason;
    EXPECT_EQ(statement->keys, Ed25519PublicKeys(m_keys.update.publicPem));
    EXPECT_FALSE(Accept(text, 1, kNow + kManifestClockTolerance + 1));
    EXPECT_EQ(m_reason, "声明已于2027-01-15T08:00:00Z过期（本机时间2027-01-16T08:00:01Z）");
    EXPECT_FALSE(Accept(text, 1, kNow + 400 * kDay));
    EXPECT_EQ(m_reason, "声明已于2027-01-15T08:00:00Z过期（本机时间2028-02-19T08:00:00Z）");
}

// A clock far behind finds a fresh statement issued in its future: that is a
// wrong clock, not a wrong statement, and the statement counts.
TEST_F(RootsTest, AStatementIssuedInTheClocksFutureCounts) {
    const std::string text = Statement(1, kNow, kNow + kHalfYear);
    const struct {
        std::time_t now;
        bool clockBehind;
    } cases[] = {
        {kNow, false},
        {kNow - kManifestClockTolerance, false},
        {kNow - kManifestClockTolerance - 1, true},
        {kNow - 3 * 365 * kDay, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        const auto statement = Accept(text, 1, c.now);
        ASSERT_TRUE(statement) << m_reason;
        EXPECT_EQ(IssuedAfter(*statement, c.now), c.clockBehind);
    }
}

// The roots' word comes first: a statement they did not sign is refused for
// that, whatever it says.
TEST_F(RootsTest, AStatementTheRootsDidNotSignIsRefusedForThat) {
    const std::string text = "vexlin-update-keys 1\nserial x\n";
    EXPECT_FALSE(AcceptKeyStatement(Roots(), text, SignedByEach(m_keys.RootsSigning({1}), text), 0,
                                    kNow, m_reason));
    EXPECT_EQ(m_reason, "签名长度为64字节，应为128或192字节");
    EXPECT_FALSE(Accept(text, 0, kNow));
    EXPECT_EQ(m_reason, "声明格式错误");
}

class KeySerialRecordTest : public ::testing::Test {
protected:
    std::string Folder() const { return m_dir.path().string() + "/"; }
    std::string Path() const { return Folder() + KeySerialRecord::kFileName; }

    TempDir m_dir;
    KeySerialRecord m_record{Folder()};
};

// Only ever raised; written whole, readable by the player alone (the client
// runs with the umask 077).
TEST_F(KeySerialRecordTest, KeepsTheHighestSerial) {
    EXPECT_EQ(m_record.Highest(), 0);
    const mode_t before = umask(077);
    const bool raised = m_record.Raise(3);
    umask(before);
    ASSERT_TRUE(raised);
    EXPECT_EQ(ReadFileBytes(Path()), "serial=3\n");
    EXPECT_EQ(fs::status(Path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(m_record.Raise(2));
    EXPECT_EQ(m_record.Highest(), 3);
    EXPECT_TRUE(m_record.Raise(40));
    EXPECT_EQ(m_record.Highest(), 40);
    EXPECT_EQ(ReadFileBytes(Path()), "serial=40\n");
}

// A record that is not one counts as none: the floor the build ships with
// still holds.
TEST_F(KeySerialRecordTest, ARecordThatIsNotOneCountsAsNone) {
    for (const char* text :
         {"", "serial=\n", "serial=x\n", "serial=-4\n", "3\n", "serial=99999999999999999999\n"}) {
        WriteFileBytes(Path(), text);
        EXPECT_EQ(m_record.Highest(), 0) << text;
    }
}

}  // namespace
