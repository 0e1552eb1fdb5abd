#include "app/VexlinApp.h"

// The one application object of the process.
CVexlinApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
