#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "framework/toolkit/Toolkit.h"
#include "util/ProcessStart.h"

namespace {

void SetIfUnset(const char* name, const char* value) {
    if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
}

}  // namespace

// One toolkit application for the whole suite, on the offscreen platform
// unless the environment names another. Unless told otherwise, the web engine
// runs without the GPU; it is started and draws as the program's is (without
// its sandbox as root, as the tests run).
// $XDG_DATA_HOME is a temporary folder of the process. Programs the windows
// start get the environment as it was before all that, as the client's do.
int main(int argc, char** argv) {
    RecordProcessStart();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    SetIfUnset("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    framework::PrepareToolkit(argc, argv);
    // The web profile, and whatever else the program keeps, goes into a
    // folder of the process's own: nothing of the tester's, nothing shared
    // with a test running beside it.
    const QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
