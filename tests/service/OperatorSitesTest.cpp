#include <gtest/gtest.h>

#include <string>

#include "service/OperatorSites.h"
#include "support/ScopedEnv.h"

namespace {

struct AddressCase {
    const char* address;
    bool allowed;
};

const OperatorSites kSites({"http://127.0.0.1:18960", "https://Login.Example.com",
                            "https://*.cdn.example.com", "http://[::1]:8080",
                            "https://*.example.net:8443", "not a site", "ftp://files.example.com"});

class OperatorSitesTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(OperatorSitesTest, AllowsTheListedOriginsAlone) {
    EXPECT_EQ(kSites.AllowsAddress(GetParam().address), GetParam().allowed) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OperatorSitesTest,
    ::testing::Values(
        // A listed origin, whatever the path, and in any letter case.
        AddressCase{"http://127.0.0.1:18960/mini/qv/login.php", true},
        AddressCase{"HTTP://127.0.0.1:18960", true},
        AddressCase{"https://login.example.com/a?b#c", true},
        AddressCase{"https://LOGIN.example.com:443/", true},
        AddressCase{"https://img.cdn.example.com/x.png", true},
        AddressCase{"https://a.b.cdn.example.com/", true},
        AddressCase{"http://[::1]:8080/", true},
        AddressCase{"https://game.example.net:8443/", true},
        // Another port, scheme or host than the list's.
        AddressCase{"http://127.0.0.1:18961/", false},
        AddressCase{"https://127.0.0.1:18960/", false},
        AddressCase{"http://localhost:18960/", false},
        AddressCase{"http://login.example.com/", false},
        AddressCase{"https://login.example.com:8443/", false},
        AddressCase{"https://game.example.net/", false},
        // A domain's pattern names its hosts, not the domain itself or a look-alike.
        AddressCase{"https://cdn.example.com/", false},
        AddressCase{"https://evilcdn.example.com/", false},
        AddressCase{"https://cdn.example.com.evil.test/", false},
        // Addresses another reader could take for another host.
        AddressCase{"http://127.0.0.1:18960@evil.test/", false},
        AddressCase{"http://evil.test\\@127.0.0.1:18960/", false},
        AddressCase{"http://127.0.0.1:18960\\.evil.test/", false},
        AddressCase{"http://127.0.0.1%3A18960/", false},
        AddressCase{"http://127.0.0.1:18960.evil.test/", false},
        AddressCase{"http://127.0.0.1: 18960/", false},
        AddressCase{" http://127.0.0.1:18960/", false},
        AddressCase{"http://127.0.0.1:+18960/", false},
        AddressCase{"http://127.0.0.1:0018960x/", false},
        // Not the web.
        AddressCase{"ftp://files.example.com/", false},
        AddressCase{"file:///home/player/evil.desktop", false},
        AddressCase{"javascript:alert(1)//http://127.0.0.1:18960/", false},
        AddressCase{"data:text/html,http://127.0.0.1:18960/", false},
        AddressCase{"//127.0.0.1:18960/", false},
        AddressCase{"", false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(OriginOfTest, GivesEachOriginItsPort) {
    EXPECT_EQ(OriginOf("http://Host.Example"), (WebOrigin{"http", "host.example", 80}));
    EXPECT_EQ(OriginOf("https://host.example/x"), (WebOrigin{"https", "host.example", 443}));
    EXPECT_EQ(OriginOf("https://host.example:8443?q"), (WebOrigin{"https", "host.example", 8443}));
    EXPECT_EQ(OriginText(*OriginOf("http://127.0.0.1/")), "http://127.0.0.1:80");
    EXPECT_EQ(OriginOf("http://host.example:65536/"), std::nullopt);
    EXPECT_EQ(OriginOf("http://:80/"), std::nullopt);
}

// The configured hosts are the operator's, as the environment sets them.
TEST(OperatorSitesCurrentTest, ListsTheConfiguredHosts) {
    const ScopedEnv admin("VEXLIN_ADMIN_HOST", "http://admin.test:1001");
    const ScopedEnv resource("VEXLIN_RESOURCE_HOST", "https://resource.test");
    const ScopedEnv portal("VEXLIN_PORTAL_HOST", "http://portal.test:1003/prefix");
    const ScopedEnv api("VEXLIN_API_HOST", "https://api.test:1004");
    const OperatorSites sites = OperatorSites::Current();
    for (const char* address : {"http://admin.test:1001/x", "https://resource.test/x",
                                "http://portal.test:1003/mini/qv/login.php",
                                "https://api.test:1004/client.html"}) {
        EXPECT_TRUE(sites.AllowsAddress(address)) << address;
    }
    EXPECT_FALSE(sites.AllowsAddress("http://admin.test:1002/x"));
    EXPECT_FALSE(sites.AllowsAddress("http://resource.test/x"));
}

}  // namespace
