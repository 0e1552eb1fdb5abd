// The floor the client is measured against: a plain QWebEngineView showing
// one address at the login browser's size, in a persistent profile under
// $XDG_DATA_HOME as the client keeps its own, with the same engine flags and
// the same way of drawing.
// Runs until it is ended.
#include <QApplication>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>

#include "framework/Toolkit.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_bare_view URL\n");
        return 2;
    }
    framework::PrepareToolkit();
    QApplication application(argc, argv);
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/bare";
    auto* profile = new QWebEngineProfile("bare");
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + "/cache");
    QWebEngineView view;
    view.setPage(new QWebEnginePage(profile, &view));
    view.resize(602, 470);
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return QApplication::exec();
}
