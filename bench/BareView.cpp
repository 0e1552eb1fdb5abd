// The floor the client is measured against: a plain QWebEngineView showing
// one address at a given size (the login browser's, the game window's), in a
// persistent profile under $XDG_DATA_HOME as the client keeps its own, on the
// platform and with the way of drawing the client chooses.
// Usage: bench_bare_view URL WIDTHxHEIGHT. Runs until it is ended.
#include <QApplication>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>

#include "framework/toolkit/Toolkit.h"

int main(int argc, char** argv) {
    int width = 0;
    int height = 0;
    if (argc != 3 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "usage: bench_bare_view URL WIDTHxHEIGHT\n");
        return 2;
    }
    if (!framework::ChoosePlatform(argc, argv)) return 1;
    framework::PrepareToolkit();
    QApplication application(argc, argv);
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/bare";
    auto* profile = new QWebEngineProfile("bare");
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + "/cache");
    QWebEngineView view;
    view.setPage(new QWebEnginePage(profile, &view));
    view.resize(width, height);
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return QApplication::exec();
}
