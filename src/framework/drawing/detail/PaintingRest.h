#pragma once

// Private to the framework: pixels kept from one paint for the next go back
// to the system once painting rests.

namespace framework {

// Runs `release` once the UI thread has gone a second without a call to
// this: every call restarts the wait for every release given so far. A call
// from another thread does nothing.
void KeepUntilPaintingRests(void (*release)());

}  // namespace framework
