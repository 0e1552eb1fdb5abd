#include <gtest/gtest.h>

#include <QApplication>

namespace {

void SetIfUnset(const char* name, const char* value) {
    if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
}

}  // namespace

// One toolkit application for the whole suite, on the offscreen platform
// unless the environment names another. Unless told otherwise, the web engine
// runs without its sandbox (the tests run as root) and without the GPU.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    SetIfUnset("QTWEBENGINE_DISABLE_SANDBOX", "1");
    SetIfUnset("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
