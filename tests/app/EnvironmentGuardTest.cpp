#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

// The guard of the client's test build (EnvironmentGuard.cpp) is linked into
// this suite as into that build: these calls are the guard's.

namespace {

// Runs `write` while a second thread of the process waits for it to end.
void WriteBesideASecondThread(const std::function<void()>& write) {
    std::promise<void> written;
    std::thread second([done = written.get_future()] { done.wait(); });
    write();
    written.set_value();
    second.join();
}

TEST(EnvironmentGuard, LetsTheOneThreadOfTheProcessWrite) {
    ASSERT_EQ(setenv("VEXLIN_GUARDED", "set", 1), 0);
    EXPECT_STREQ(std::getenv("VEXLIN_GUARDED"), "set");
    char assignment[] = "VEXLIN_GUARDED=put";
    ASSERT_EQ(putenv(assignment), 0);
    EXPECT_STREQ(std::getenv("VEXLIN_GUARDED"), "put");
    ASSERT_EQ(unsetenv("VEXLIN_GUARDED"), 0);
    EXPECT_EQ(std::getenv("VEXLIN_GUARDED"), nullptr);
}

// Each death test's child is a process started afresh (forked and executed),
// as the client is: a child only forked from the suite would hold a thread of
// ThreadSanitizer's runtime, which starts one in a forked child, and the guard
// counts every thread of the process.
class EnvironmentGuardDeathTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EnvironmentGuardDeathTest, EndsAWriteBesideASecondThreadNamingTheVariable) {
    const auto aborted = testing::KilledBySignal(SIGABRT);
    EXPECT_EXIT(WriteBesideASecondThread([] { setenv("VEXLIN_GUARDED", "set", 1); }), aborted,
                "environment guard: setenv\\(VEXLIN_GUARDED\\) with [0-9]+ threads running");
    EXPECT_EXIT(WriteBesideASecondThread([] {
                    static char assignment[] = "VEXLIN_GUARDED=put";
                    putenv(assignment);
                }),
                aborted,
                "environment guard: putenv\\(VEXLIN_GUARDED\\) with [0-9]+ threads running");
    EXPECT_EXIT(WriteBesideASecondThread([] { unsetenv("VEXLIN_GUARDED"); }), aborted,
                "environment guard: unsetenv\\(VEXLIN_GUARDED\\) with [0-9]+ threads running");
    EXPECT_EXIT(WriteBesideASecondThread([] { clearenv(); }), aborted,
                "environment guard: clearenv\\(\\) with [0-9]+ threads running");
}

// Giving a variable the value it has changes nothing a reader could see.
TEST_F(EnvironmentGuardDeathTest, LetsAWriteOfTheValueAVariableHasPassBesideASecondThread) {
    const auto sameValueWritten = [] {
        setenv("VEXLIN_GUARDED", "same", 1);
        WriteBesideASecondThread([] {
            setenv("VEXLIN_GUARDED", "same", 1);
            static char assignment[] = "VEXLIN_GUARDED=same";
            putenv(assignment);
        });
        std::_Exit(std::string(std::getenv("VEXLIN_GUARDED")) == "same" ? 0 : 1);
    };
    EXPECT_EXIT(sameValueWritten(), testing::ExitedWithCode(0), "");
    const auto otherValueWritten = [] {
        setenv("VEXLIN_GUARDED", "same", 1);
        WriteBesideASecondThread([] { setenv("VEXLIN_GUARDED", "other", 1); });
    };
    EXPECT_EXIT(otherValueWritten(), testing::KilledBySignal(SIGABRT),
                "environment guard: setenv\\(VEXLIN_GUARDED\\) with [0-9]+ threads running");
}

}  // namespace
