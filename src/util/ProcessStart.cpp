/*
 * Captures the executable path and the environment once, on first use, in a function-local static,
 * so later callers get the start-time values after the file moves or the environment changes.
 * RecordProcessStart triggers that capture.
 */
#include "util/ProcessStart.h"

#include <algorithm>

#include "util/Paths.h"

extern char** environ;

namespace {

struct ProcessStart {
    std::string modulePath;
    std::vector<std::string> environment;
};

ProcessStart Take() {
    ProcessStart start{GetModulePath(), {}};
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        start.environment.emplace_back(*variable);
    }
    return start;
}

ProcessStart& Recorded() {
    static ProcessStart start = Take();
    return start;
}

}  // namespace

void RecordProcessStart() { Recorded(); }

const std::string& StartModulePath() { return Recorded().modulePath; }

std::vector<std::string> StartEnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> environment = Recorded().environment;
    for (const auto& [name, value] : extra) {
        const std::string prefix = name + "=";
        // Every entry with the name goes before the new one is added, so the extra value wins and
        // appears once: PATH=x replaces both PATH=a and PATH=b.
        std::erase_if(environment, [&](const std::string& variable) {
            return variable.starts_with(prefix);
        });
        environment.push_back(prefix + value);
    }
    return environment;
}
