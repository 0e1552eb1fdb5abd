#include "framework/drawing/detail/PaintingRest.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <set>

namespace {

// A window at rest, as the game's frame is around its page, keeps no copy of
// itself for longer than this.
constexpr int kRestMs = 1000;

std::set<void (*)()>& Releases() {
    static std::set<void (*)()> releases;
    return releases;
}

}  // namespace

namespace framework {

void KeepUntilPaintingRests(void (*release)()) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread()) return;
    Releases().insert(release);
    static QPointer<QTimer> timer;
    if (timer == nullptr) {
        timer = new QTimer(application);
        timer->setSingleShot(true);
        timer->setInterval(kRestMs);
        QObject::connect(timer, &QTimer::timeout, [] {
            for (void (*forget)() : Releases()) forget();
        });
    }
    timer->start();
}

}  // namespace framework
