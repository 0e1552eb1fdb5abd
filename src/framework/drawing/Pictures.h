#pragma once

namespace framework {

// Starts decoding every PNG picture of the program on a worker thread, so
// that the first windows find theirs ready. Once is enough; later calls do
// nothing.
void PreloadPictures();

// Lets go of the decoded pictures, once the windows that wanted them have
// their own: a picture asked for later is decoded again.
void ReleasePictures();

}  // namespace framework
