#pragma once

// The web engine's switches, as the engine reads them, sifted for those that
// weaken it.

#include <string>
#include <vector>

namespace framework {

// QTWEBENGINE_CHROMIUM_FLAGS in words, as the engine reads it: split at
// spaces, each double quote taken out and the spaces between two kept.
// Empty words, which are no switch, are left out.
std::vector<std::string> SplitEngineFlags(const std::string& flags);

// `words` as a value for QTWEBENGINE_CHROMIUM_FLAGS: SplitEngineFlags reads
// back the same words from it when none is empty or holds a double quote.
std::string JoinEngineFlags(const std::vector<std::string>& words);

// A switch the engine is not given.
struct DroppedSwitch {
    std::string name;  // as the log names it: "--no-sandbox", "--disable-features=IsolateOrigins"
    std::string purpose;  // what it is for, for the log: "关闭沙盒"
    bool operator==(const DroppedSwitch&) const = default;
};

struct SiftedSwitches {
    std::vector<std::string> kept;       // the words passed on, in their order
    std::vector<DroppedSwitch> dropped;  // each once, in the order they came
    bool remoteDebugging = false;        // --remote-debugging-port is among the kept
};

// The engine's switches without those that switch off its sandbox, web
// security, certificate checks, site isolation or mixed-content blocking.
// A switch counts as the engine reads it: after "--" or "-", up to "=", its
// case as it stands, blanks around the word ignored. A --disable-features
// list loses only the features that weaken the engine, and goes altogether
// when it names nothing else. Every other word is kept as it was given.
SiftedSwitches SiftEngineSwitches(const std::vector<std::string>& words);

}  // namespace framework
