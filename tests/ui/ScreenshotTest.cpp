#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>

#include <array>

#include "framework/windows/Paint.h"
#include "skin/GTButton.h"
#include "skin/ImageRoutines.h"
#include "skin/MemDC.h"
#include "skin/PremultiplyAlpha.h"
#include "skin/SkinFlatPanel.h"
#include "support/FrameworkInternals.h"

namespace {

// A frame drawn the way the game window draws its caption: a dark ring, the
// strip's left and right pieces, the middle piece tiled between them, the
// logo, and a row of image buttons over it.
class CaptionFrame : public CSkinFlatPanel {
public:
    CImage m_left;
    CImage m_mid;
    CImage m_right;
    CImage m_logo;

    CaptionFrame() {
        for (auto [image, id] : {std::pair{&m_left, 150u}, {&m_mid, 151u}, {&m_right, 152u},
                                 {&m_logo, 164u}}) {
            LoadPngResource(image, id);
            PremultiplyAlpha(image);
        }
    }

protected:

    void OnPaint() {
        CPaintDC paint(this);
        CRect client;
        GetClientRect(&client);
        CMemDC dc(&paint, &client);
        dc.FillSolidRect(client, RGB(16, 16, 16));
        client.DeflateRect(2, 2);
        m_left.Draw(&dc, client.left, client.top);
        m_right.Draw(&dc, client.right - m_right.GetWidth(), client.top);
        const int midLeft = client.left + m_left.GetWidth();
        TileImage(&m_mid, &dc, midLeft, client.top, client.right - m_right.GetWidth() - midLeft,
                  m_mid.GetHeight());
        m_logo.Draw(&dc, client.left, client.top - 5);
    }

    DECLARE_MESSAGE_MAP();
};

BEGIN_MESSAGE_MAP(CaptionFrame, CSkinFlatPanel)
    MessageEntry<WM_PAINT>(&CaptionFrame::OnPaint),
END_MESSAGE_MAP()

struct ButtonPictures {
    UINT normal;
    UINT hover;
    const char* caption;
};

// The frame with its buttons, as a person sees it; written to the build tree
// as screenshots/caption-strip.png for a look.
TEST(Screenshot, TheCaptionStripWithItsButtons) {
    auto* frame = new CaptionFrame();
    ASSERT_TRUE(frame->CreateEx(0, "CaptionFrame", "Tidewake", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 1000, 120), nullptr, 0));
    const std::array<ButtonPictures, 4> windowButtons = {{{116, 185, ""}, {161, 160, ""},
                                                      {159, 158, ""}, {169, 168, ""}}};
    std::vector<std::unique_ptr<GTButton>> buttons;
    int x = 1000 - 120;
    for (const ButtonPictures& entry : windowButtons) {
        auto button = std::make_unique<GTButton>();
        button->Create("", WS_CHILD | WS_VISIBLE, CRect(), frame, 0);
        button->LoadImages(entry.hover, entry.normal, 0, 0);
        button->SetWindowPos(nullptr, x, 12, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        x += 30;
        buttons.push_back(std::move(button));
    }
    x = 1000 - 200;
    for (const ButtonPictures& entry : std::array<ButtonPictures, 3>{
             {{171, 0, "老板键"}, {175, 0, "官网"}, {173, 0, "刷新"}}}) {
        auto button = std::make_unique<GTButton>();
        button->Create(entry.caption, WS_CHILD | WS_VISIBLE, CRect(), frame, 0);
        button->LoadImages(0, entry.normal, 0, 1);
        CRect rect;
        button->GetWindowRect(&rect);
        x -= rect.Width() + 10;
        button->SetWindowPos(nullptr, x, 12, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        buttons.push_back(std::move(button));
    }
    buttons[1]->SendMessage(WM_MOUSEMOVE, 0, 0);  // the minimise button hovered

    const QImage shot = frame->m_hWnd->widget->grab().toImage();
    QDir().mkpath(SCREENSHOT_DIR);
    ASSERT_TRUE(shot.save(QString(SCREENSHOT_DIR) + "/caption-strip.png"));

    // the ring, the strip under the buttons, and the row of buttons
    EXPECT_EQ(shot.pixel(0, 60), qRgb(16, 16, 16));
    EXPECT_EQ(shot.pixel(600, 60), qRgb(16, 16, 16));  // below the 35-pixel strip
    EXPECT_NE(shot.pixel(600, 20), qRgb(16, 16, 16));
    EXPECT_EQ(buttons.size(), 7u);
    frame->DestroyWindow();
}

}  // namespace
