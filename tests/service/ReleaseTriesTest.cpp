#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "service/ReleaseTries.h"
#include "support/TempDir.h"
#include "util/UtcTime.h"

namespace {

namespace fs = std::filesystem;

constexpr std::time_t kNow = 1'800'000'000;
constexpr std::time_t kHour = 60 * 60;
const std::string kSetup(64, 'a');
const std::string kOtherSetup(64, 'b');

class ReleaseTriesTest : public ::testing::Test {
protected:
    std::string Folder() const { return m_dir.path().string() + "/"; }
    std::string RecordPath() const { return Folder() + ReleaseTries::kFileName; }

    TempDir m_dir;
    ReleaseTries m_tries{Folder()};
};

// A release that did not take gets a second try; after it, a day's rest from
// that try. Another version or another setup is no such release.
TEST_F(ReleaseTriesTest, ASecondFailedTryPutsTheReleaseOffForADay) {
    EXPECT_EQ(m_tries.PutOffUntil("1.0.0.7", kSetup, kNow), std::nullopt);
    ASSERT_TRUE(m_tries.Started("1.0.0.7", kSetup, kNow));
    EXPECT_EQ(m_tries.PutOffUntil("1.0.0.7", kSetup, kNow + 60), std::nullopt);
    ASSERT_TRUE(m_tries.Started("1.0.0.7", kSetup, kNow + 60));

    const std::time_t until = kNow + 60 + ReleaseTries::kCoolOff;
    EXPECT_EQ(m_tries.PutOffUntil("1.0.0.7", kSetup, kNow + 120), until);
    EXPECT_EQ(m_tries.PutOffUntil("1.0.0.7", kSetup, until - 1), until);
    EXPECT_EQ(m_tries.PutOffUntil("1.0.0.7", kSetup, until), std::nullopt);
    EXPECT_EQ(m_tries.PutOffUntil("1.0.0.8", kSetup, kNow + 120), std::nullopt);
    EXPECT_EQ(m_tries.PutOffUntil("1.0.0.7", kOtherSetup, kNow + 120), std::nullopt);

    // Tried again after the rest and still not taken: another day's rest.
    ASSERT_TRUE(m_tries.Started("1.0.0.7", kSetup, until));
    EXPECT_EQ(m_tries.PutOffUntil("1.0.0.7", kSetup, until + 1), until + ReleaseTries::kCoolOff);
    EXPECT_EQ(m_tries.Read()->tries, 3);
}

// Another release's try starts the count afresh.
TEST_F(ReleaseTriesTest, AnotherReleaseStartsCountingAgain) {
    ASSERT_TRUE(m_tries.Started("1.0.0.7", kSetup, kNow));
    ASSERT_TRUE(m_tries.Started("1.0.0.7", kSetup, kNow));
    ASSERT_TRUE(m_tries.Started("1.0.0.7", kOtherSetup, kNow));
    EXPECT_EQ(m_tries.Read()->tries, 1);
    EXPECT_EQ(m_tries.PutOffUntil("1.0.0.7", kOtherSetup, kNow), std::nullopt);
}

// A try dated after now comes from a clock that stepped back: it counts for
// nothing, and the next try starts the count afresh.
TEST_F(ReleaseTriesTest, ATryDatedInTheFutureCountsForNothing) {
    ASSERT_TRUE(m_tries.Started("1.0.0.7", kSetup, kNow + 10 * kHour));
    ASSERT_TRUE(m_tries.Started("1.0.0.7", kSetup, kNow + 10 * kHour));
    EXPECT_EQ(m_tries.PutOffUntil("1.0.0.7", kSetup, kNow), std::nullopt);
    ASSERT_TRUE(m_tries.Started("1.0.0.7", kSetup, kNow));
    EXPECT_EQ(m_tries.Read()->tries, 1);
}

// A check's reply with its line end is one release, kept on one line.
TEST_F(ReleaseTriesTest, AVersionWithALineEndStaysOneRelease) {
    ASSERT_TRUE(m_tries.Started("1.0.0.7\r\n", kSetup, kNow));
    ASSERT_TRUE(m_tries.Started("1.0.0.7\r\n", kSetup, kNow));
    EXPECT_EQ(m_tries.Read()->version, "1.0.0.7%0D%0A");
    EXPECT_NE(m_tries.PutOffUntil("1.0.0.7\r\n", kSetup, kNow), std::nullopt);
    EXPECT_EQ(m_tries.PutOffUntil("1.0.0.7", kSetup, kNow), std::nullopt);
}

// A record that is damaged or missing puts nothing off.
TEST_F(ReleaseTriesTest, ARecordThatCannotBeReadPutsNothingOff) {
    const std::string last = "last=" + UtcTimeText(kNow) + "\n";
    const std::string records[] = {
        "",
        "version=1.0.0.7\nsha256=" + kSetup + "\ntries=2\n",
        "version=1.0.0.7\nsha256=" + kSetup + "\ntries=0\n" + last,
        "version=1.0.0.7\nsha256=" + kSetup + "\ntries=two\n" + last,
        "version=1.0.0.7\nsha256=" + kSetup + "\ntries=2\nlast=2026-04-31T00:00:00Z\n",
        "sha256=" + kSetup + "\nversion=1.0.0.7\ntries=2\n" + last,
    };
    for (const std::string& record : records) {
        SCOPED_TRACE(record);
        WriteFileBytes(RecordPath(), record);
        EXPECT_EQ(m_tries.PutOffUntil("1.0.0.7", kSetup, kNow + 1), std::nullopt);
    }
    // The well-formed record, for contrast.
    WriteFileBytes(RecordPath(), "version=1.0.0.7\nsha256=" + kSetup + "\ntries=2\n" + last);
    EXPECT_NE(m_tries.PutOffUntil("1.0.0.7", kSetup, kNow + 1), std::nullopt);
}

}  // namespace
