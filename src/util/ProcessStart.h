#pragma once

#include <string>
#include <utility>
#include <vector>

// What the process was started with, recorded first thing in main, before the
// toolkit, the web engine or the allocator change anything for themselves.
// Programs the client starts get this, so they decide those things afresh.

// Records the executable's path (as /proc/self/exe names it now) and the
// environment. A process that never records has them taken at first use.
void RecordProcessStart();

// The executable's path when the process started; empty when it could not be read.
const std::string& StartModulePath();

// The environment the process started with, "NAME=value" each, with `extra`
// ("NAME", "value") set in it, replacing variables of the same name.
std::vector<std::string> StartEnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& extra);
