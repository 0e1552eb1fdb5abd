#pragma once

namespace framework {

// Starts decoding every PNG picture of the program on a worker thread, so
// that the first windows find theirs ready. Once is enough; later calls do
// nothing.
void PreloadPictures();

// Lets go of the decoded pictures, once the windows that wanted them have
// their own, and of the program's pages that hold them encoded: a picture
// asked for later is read and decoded again.
void ReleasePictures();

}  // namespace framework
