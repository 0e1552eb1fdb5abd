#pragma once

namespace framework {

// Starts decoding every PNG picture of the program on a worker thread, so
// that the first windows find theirs ready. Once is enough; later calls do
// nothing.
void PreloadPictures();

}  // namespace framework
