/*
 * Tests NotificationCenter, the process-wide registry that keeps, for each notification name, an
 * ordered list of observers and calls each one's OnNotify when a notification of that name is
 * posted. RecordingObserver logs its label into a journal shared by the fixture and can run a hook
 * during delivery, which lets tests remove, add or post while a dispatch is under way. Because the
 * center is shared by every test, each fixture subscribes under a fresh name from UniqueName.
 */
#include "notify/NotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Each test uses names of its own: the center is one per process.
std::string UniqueName() {
    // Counts up from 1 on each call, so no two calls in the process give the same name.
    static int counter = 0;
    return "NT_TEST_" + std::to_string(++counter);
}

// Records every delivery into a shared journal, and may act during one.
class RecordingObserver : public IObserver {
public:
    RecordingObserver(std::string label, std::vector<std::string>& journal)
        : m_label(std::move(label)), m_journal(journal) {}

    // The label is logged before the hook runs, so an observer that acts on the center still shows
    // up for this delivery.
    void OnNotify(INotification* notification) override {
        m_journal.push_back(m_label);
        if (onNotify) onNotify(notification);
    }
    // Identity is by address; one test counts these calls to see when the center asks an entry who
    // it is.
    bool IsSame(IObserver* other) override { return other == this; }

    std::function<void(INotification*)> onNotify;

private:
    std::string m_label;
    std::vector<std::string>& m_journal;
};

class NotificationCenterTest : public ::testing::Test {
protected:
    void Post(const std::string& name, std::intptr_t param1 = 0) {
        // The notification lives on the stack only for the PostNotification call, which delivers
        // before returning.
        Notification notification(name, param1, 0, 0);
        m_center->PostNotification(&notification);
    }

    NotificationCenter* m_center = NotificationCenter::Instance();
    std::string m_name = UniqueName();
    std::vector<std::string> m_journal;
    // Declared after m_journal, which they hold by reference, so the journal is built first.
    RecordingObserver m_a{"A", m_journal};
    RecordingObserver m_b{"B", m_journal};
    RecordingObserver m_c{"C", m_journal};
};

using Journal = std::vector<std::string>;

TEST(NotificationCenterInstance, IsOneCenterForTheProcess) {
    EXPECT_EQ(NotificationCenter::Instance(), NotificationCenter::Instance());
}

TEST(NotificationTest, CarriesItsNameAndValues) {
    Notification notification(NT_GET_GSNAME, 11, 22, 33);
    EXPECT_EQ(notification.GetName(), "NT_GET_GSNAME");
    EXPECT_EQ(notification.GetParam1(), 11);
    EXPECT_EQ(notification.GetParam2(), 22);
    EXPECT_EQ(notification.GetParam3(), 33);
}

// Ignored input: nothing happens, nothing fails.
TEST_F(NotificationCenterTest, IgnoresNullsAndUnknownNames) {
    // A null observer is not added, so the post on m_name at the end reaches no one; removing
    // under an unknown name, or an observer never added, changes nothing.
    m_center->AddObserver(m_name, nullptr);
    m_center->PostNotification(nullptr);
    Post(UniqueName());
    m_center->RemoveObserver(UniqueName(), &m_a);
    m_center->RemoveObserver(m_name, &m_a);
    Post(m_name);
    EXPECT_TRUE(m_journal.empty());
}

// Delivery order is subscription order, duplicates included.
TEST_F(NotificationCenterTest, DeliversInSubscriptionOrder) {
    m_center->AddObserver(m_name, &m_a);
    m_center->AddObserver(m_name, &m_b);
    m_center->AddObserver(m_name, &m_c);
    Post(m_name);
    EXPECT_EQ(m_journal, (Journal{"A", "B", "C"}));
}

TEST_F(NotificationCenterTest, DeliversTwiceToADoubleSubscription) {
    m_center->AddObserver(m_name, &m_a);
    m_center->AddObserver(m_name, &m_b);
    m_center->AddObserver(m_name, &m_a);
    Post(m_name);
    EXPECT_EQ(m_journal, (Journal{"A", "B", "A"}));
}

TEST_F(NotificationCenterTest, DeliversOnlyToSubscribersOfTheName) {
    const std::string other = UniqueName();
    m_center->AddObserver(m_name, &m_a);
    m_center->AddObserver(other, &m_b);
    Post(other);
    EXPECT_EQ(m_journal, (Journal{"B"}));
}

// Cancelling subscriptions.
TEST_F(NotificationCenterTest, RemoveCancelsEverySubscriptionOfTheObserver) {
    m_center->AddObserver(m_name, &m_a);
    m_center->AddObserver(m_name, &m_b);
    m_center->AddObserver(m_name, &m_a);
    // One call removes both of A's entries.
    m_center->RemoveObserver(m_name, &m_a);
    Post(m_name);
    EXPECT_EQ(m_journal, (Journal{"B"}));
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringADispatchGetsNothingMore) {
    m_center->AddObserver(m_name, &m_a);
    m_center->AddObserver(m_name, &m_b);
    m_center->AddObserver(m_name, &m_c);
    // B comes after A in the list, so the removal takes effect within the same post: B is skipped
    // at once, not only from the next post on.
    m_a.onNotify = [&](INotification*) { m_center->RemoveObserver(m_name, &m_b); };
    Post(m_name);
    EXPECT_EQ(m_journal, (Journal{"A", "C"}));
    m_journal.clear();
    Post(m_name);
    EXPECT_EQ(m_journal, (Journal{"A", "C"}));
}

TEST_F(NotificationCenterTest, ObserverMayRemoveItselfDuringItsOwnCall) {
    m_center->AddObserver(m_name, &m_a);
    m_center->AddObserver(m_name, &m_a);
    // A's second entry lies ahead in the same walk and is not called after the removal, so A is
    // logged once.
    m_a.onNotify = [&](INotification*) { m_center->RemoveObserver(m_name, &m_a); };
    Post(m_name);
    EXPECT_EQ(m_journal, (Journal{"A"}));
}

// An observer may be destroyed right after unsubscribing, before the next post
// erases its entry: nothing may call it again.
TEST_F(NotificationCenterTest, ACancelledEntryIsNeverAskedAgain) {
    int identityChecks = 0;
    class CountingObserver : public IObserver {
    public:
        explicit CountingObserver(int& checks) : m_checks(checks) {}
        void OnNotify(INotification*) override {}
        bool IsSame(IObserver* other) override {
            ++m_checks;
            return other == this;
        }

    private:
        int& m_checks;
    } gone(identityChecks);
    m_center->AddObserver(m_name, &gone);
    m_center->AddObserver(m_name, &m_a);
    m_center->RemoveObserver(m_name, &gone);
    // Removing gone may ask it; what counts is that removing A afterwards, walking past gone's
    // cancelled entry, asks gone nothing more.
    const int checksWhileSubscribed = identityChecks;
    m_center->RemoveObserver(m_name, &m_a);
    EXPECT_EQ(identityChecks, checksWhileSubscribed);
}

TEST_F(NotificationCenterTest, ResubscribingAfterRemoveDeliversAgain) {
    m_center->AddObserver(m_name, &m_a);
    m_center->RemoveObserver(m_name, &m_a);
    // A cancelled entry does not block a new subscription of the same observer, and only the new
    // one delivers.
    m_center->AddObserver(m_name, &m_a);
    Post(m_name);
    EXPECT_EQ(m_journal, (Journal{"A"}));
}

// The string data belongs to the poster; an observer copies what it keeps.
TEST_F(NotificationCenterTest, ObserverSeesThePostersStringDuringTheCall) {
    std::string kept;
    m_a.onNotify = [&](INotification* notification) {
        kept = reinterpret_cast<const char*>(notification->GetParam1());
    };
    m_center->AddObserver(m_name, &m_a);
    {
        // The string is destroyed when this block ends, right after Post returns; the observer
        // copied it while it lived.
        std::string address = "http://game/play.php?gkey=qv&skey=7";
        Post(m_name, reinterpret_cast<std::intptr_t>(address.c_str()));
    }
    EXPECT_EQ(kept, "http://game/play.php?gkey=qv&skey=7");
}

// Re-entrant use during a dispatch: the walk stays inside its list.
TEST_F(NotificationCenterTest, ObserverSubscribedDuringADispatchReceivesThatPost) {
    m_center->AddObserver(m_name, &m_a);
    m_a.onNotify = [&](INotification*) {
        // The 64 B entries added during A's call are delivered in this same post: 1 A and 64 B
        // make 65 lines.
        m_a.onNotify = nullptr;
        // enough new entries to make the vector move in memory
        for (int i = 0; i < 64; ++i) m_center->AddObserver(m_name, &m_b);
    };
    Post(m_name);
    EXPECT_EQ(m_journal.size(), 65u);
    EXPECT_EQ(m_journal.back(), "B");
}

TEST_F(NotificationCenterTest, NestedPostOfTheSameNameKeepsTheOuterWalkValid) {
    m_center->AddObserver(m_name, &m_a);
    m_center->AddObserver(m_name, &m_b);
    m_center->AddObserver(m_name, &m_c);
    m_center->RemoveObserver(m_name, &m_a);  // a removed entry ahead of the walk
    // The list is now A (cancelled), B, C, A.
    m_center->AddObserver(m_name, &m_a);
    // depth lets only B's first call post again, so the nesting stops at one level.
    int depth = 0;
    m_b.onNotify = [&](INotification*) {
        if (depth++ == 0) {
            m_center->RemoveObserver(m_name, &m_c);
            Post(m_name);
        }
    };
    Post(m_name);
    // outer: B (nested: B, A), then C is skipped as removed, then A
    EXPECT_EQ(m_journal, (Journal{"B", "B", "A", "A"}));
}

}  // namespace
