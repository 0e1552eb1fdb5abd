#include <gtest/gtest.h>

#include <string>

#include "support/ScopedEnv.h"
#include "service/OperatorHosts.h"

namespace {

struct HostCase {
    const char* variable;
    std::string (*host)();
    const char* compiledIn;
};

class OperatorHostsTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(OperatorHostsTest, CompiledInUnlessTheEnvironmentSaysOtherwise) {
    const HostCase& c = GetParam();
    {
        const ScopedEnv unset(c.variable, nullptr);
        EXPECT_EQ(c.host(), c.compiledIn) << "without " << c.variable;
    }
    {
        const ScopedEnv empty(c.variable, "");
        EXPECT_EQ(c.host(), c.compiledIn) << "with an empty " << c.variable;
    }
    {
        const ScopedEnv set(c.variable, "http://operator.test:8080");
        EXPECT_EQ(c.host(), "http://operator.test:8080");
    }
    {
        // callers append paths that start with "/"
        const ScopedEnv slashes(c.variable, "http://operator.test//");
        EXPECT_EQ(c.host(), "http://operator.test");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, OperatorHostsTest,
    ::testing::Values(HostCase{"VEXLIN_ADMIN_HOST", AdminHost, VEXLIN_ADMIN_HOST},
                      HostCase{"VEXLIN_RESOURCE_HOST", ResourceHost, VEXLIN_RESOURCE_HOST},
                      HostCase{"VEXLIN_PORTAL_HOST", PortalHost, VEXLIN_PORTAL_HOST},
                      HostCase{"VEXLIN_API_HOST", ApiHost, VEXLIN_API_HOST}),
    [](const auto& info) { return std::string(info.param.variable); });

}  // namespace
