#pragma once

// Private to the browser host: whether the engine's sandbox can start here.

#include <string>

// What keeps the engine's sandbox, which every renderer runs in, from
// starting on this system, for the log; empty when nothing does, or when the
// engine runs without it (as root, or told so by QTWEBENGINE_DISABLE_SANDBOX
// or --no-sandbox). The engine makes a user namespace with the player's ids
// mapped into it, new process and network namespaces in that, and shuts the
// file system away with chroot: a child process tries the same, and this
// names the first step the system refuses. A system that refuses the user
// namespace itself gets renderers without that layer, which start: no fault.
std::string SandboxFault();
