// The game window's full paint at 1920 x 1080 (memory context, fill, caption
// strip, logo, copy back into the window's surface) against a plain copy of a
// 1920 x 1080 picture onto a window surface of the same size and format. The
// two alternate, one of each in turn; each pair is the medians of kRounds of
// each. Prints every pair, then the median paint of all pairs, the median
// copy, and their ratio, on one last line.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Median.h"
#include "browser/CustomControlSite.h"
#include "browser/CustomOccManager.h"
#include "framework/toolkit/Toolkit.h"
#include "framework/windows/WinApp.h"
#include "support/FrameworkInternals.h"
#include "ui/WndGame.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kWarmUp = 20;
constexpr int kRounds = 200;

using Clock = std::chrono::steady_clock;

template <typename Work>
double Microseconds(Work&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// What a window surface gets from the plainest paint: one picture copied in.
class BareCopy {
public:
    BareCopy()
        : m_picture(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied),
          m_surface(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied) {
        m_picture.fill(Qt::darkCyan);
    }
    void Paint() {
        QPainter painter(&m_surface);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
    QImage m_surface;
};

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 5;
    framework::PrepareToolkit(argc, argv);
    QApplication application(argc, argv);
    CCustomOccManager manager;
    CImpIDispatch dispatch;
    AfxEnableControlContainer(&manager);
    SetExternalDispatch(&dispatch);

    CWinApp app;
    WNDCLASS windowClass;
    windowClass.lpszClassName = "VexlinGameWndClass_XCbench";
    AfxRegisterClass(&windowClass);
    auto* game = new CWndGame();
    if (!game->CreateEx(0, windowClass.lpszClassName, "Tidewake", WS_OVERLAPPEDWINDOW,
                        CRect(0, 0, kWidth, kHeight), nullptr, 0)) {
        std::fprintf(stderr, "the game window was not created\n");
        return 1;
    }
    HWND window = game->m_hWnd;
    BareCopy bare;
    for (int i = 0; i < kWarmUp; ++i) {
        framework::PaintWindow(window);
        bare.Paint();
    }

    std::vector<double> paints;
    std::vector<double> copies;
    for (int pair = 1; pair <= pairs; ++pair) {
        std::vector<double> paint;
        std::vector<double> copy;
        for (int round = 0; round < kRounds; ++round) {
            paint.push_back(Microseconds([&] { framework::PaintWindow(window); }));
            copy.push_back(Microseconds([&] { bare.Paint(); }));
        }
        paints.push_back(Median(paint));
        copies.push_back(Median(copy));
        std::printf("pair %d: game window %.0f us, bare copy %.0f us\n", pair, paints.back(),
                    copies.back());
    }
    std::printf("%.0f %.0f %.2f\n", Median(paints), Median(copies),
                Median(paints) / Median(copies));
    game->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
