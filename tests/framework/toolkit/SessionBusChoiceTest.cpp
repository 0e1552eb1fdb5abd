#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "framework/toolkit/Toolkit.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// SessionBusKnown decides at its first call in a process: each case settles
// the bus in a child process of its own, which ends with 0 when the address
// then in the environment is `address` and SessionBusKnown answers `known`,
// and says what it found otherwise.
void ExpectSettled(const std::string& address, bool known) {
    EXPECT_EXIT(
        {
            framework::SettleSessionBus();
            const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
            const std::string found = now != nullptr ? now : "(none)";
            std::fprintf(stderr, "address %s, known %d\n", found.c_str(),
                         framework::SessionBusKnown());
            std::_Exit(found == address && framework::SessionBusKnown() == known ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SessionBusChoice, WithoutABusTheAddressNamesNoneAndTheBusStaysUnknown) {
    const TempDir runtime;
    const ScopedEnv noAddress("DBUS_SESSION_BUS_ADDRESS", nullptr);
    const ScopedEnv emptyRuntime("XDG_RUNTIME_DIR", runtime.path().c_str());
    ExpectSettled("disabled:", false);
}

TEST(SessionBusChoice, AnAddressIsKept) {
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
    ExpectSettled("unix:path=/run/user/1000/bus", true);
}

TEST(SessionBusChoice, ABusAtItsPlaceIsLeftToTheBusLibrary) {
    const TempDir runtime;
    std::ofstream(runtime.path() / "bus").put('\n');
    const ScopedEnv noAddress("DBUS_SESSION_BUS_ADDRESS", nullptr);
    const ScopedEnv withBus("XDG_RUNTIME_DIR", runtime.path().c_str());
    ExpectSettled("(none)", true);
}

}  // namespace
