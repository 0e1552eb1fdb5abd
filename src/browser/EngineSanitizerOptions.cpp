// Built into every program that hosts the web engine when it is built with
// AddressSanitizer. The engine's own code is not built for it: what it
// reports there is the engine's, not the client's, and is left unreported
// for the engine's libraries alone.

// The engine frees some of its objects with a size other than the one they
// were made with; the check cannot be limited to a library, so it is off in
// these programs only.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

// Memory the engine and the system libraries it starts keep until the
// process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libudev.so\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
