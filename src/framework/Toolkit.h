#pragma once

namespace framework {

// Settles, before the toolkit application exists, how the toolkit and the web
// engine draw: without their sandbox and GPU when run as root (they cannot
// run there), and all in software, without OpenGL in the process, whenever
// the web engine is told not to use the GPU. Large pixel buffers, here and in
// the engine's helpers, go back to the system as soon as they are freed.
// Whatever the environment already says is kept.
void PrepareToolkit();

// Starts the toolkit's accessibility bridge, once the toolkit application
// exists and before any other thread of the program runs. Without a session
// bus the bridge is started without one, rather than having the bus library
// launch a bus and wait for it on the UI thread for as long as that takes.
void StartAccessibility();

}  // namespace framework
