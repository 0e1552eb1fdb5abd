#include "app/VexlinApp.h"
#include "util/ProcessStart.h"

// The one application object of the process.
CVexlinApp theApp;

int main(int argc, char** argv) {
    // Before anything changes the environment or renames the executable.
    RecordProcessStart();
    return AfxWinMain(argc, argv);
}
