#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "app/VexlinApp.h"
#include "util/ProcessStart.h"
#include "util/Version.h"

// The one application object of the process.
CVexlinApp theApp;

int main(int argc, char** argv) {
    // Before anything changes the environment or renames the executable.
    RecordProcessStart();
    // Asked of a copy that may be running already: answered before the log,
    // the toolkit or the display are touched.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", kClientVersion);
        return 0;
    }
    // The log, the settings, the web profile and the update are the
    // player's alone; the setup program and what it writes inherit this.
    umask(077);
    return AfxWinMain(argc, argv);
}
