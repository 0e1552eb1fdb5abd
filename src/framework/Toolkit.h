#pragma once

namespace framework {

// Settles, before the toolkit application exists, how the toolkit and the web
// engine draw: without their sandbox and GPU when run as root (they cannot
// run there), and all in software, without OpenGL in the process, whenever
// the web engine is told not to use the GPU. Large pixel buffers, here and in
// the engine's helpers, go back to the system as soon as they are freed.
// Whatever the environment already says is kept.
void PrepareToolkit();

}  // namespace framework
