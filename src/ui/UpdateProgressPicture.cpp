#include "ui/UpdateProgressPicture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "skin/SkinPlate.h"
#include "util/Text.h"

namespace {

// The picture's own places and colours: its note at the right of the rule,
// the track under it.
constexpr int kNoteLeft = 280;
constexpr int kNoteRight = 620;
constexpr int kNoteTop = 36;     // below the sky the note is cleared down from
constexpr int kNoteBottom = 86;  // above the track
constexpr CRect kTitle(298, 40, 520, 60);
constexpr CRect kCounts(299, 68, 620, 82);
constexpr CRect kTrack(300, 95, 597, 101);
constexpr CRect kLater(528, 40, 598, 60);

constexpr COLORREF kIvory = RGB(244, 234, 208);
constexpr COLORREF kMuted = RGB(140, 172, 182);
constexpr COLORREF kGold = RGB(216, 174, 90);
constexpr COLORREF kNavy = RGB(10, 30, 52);
constexpr COLORREF kNavyLit = RGB(17, 48, 74);
constexpr COLORREF kWell = RGB(2, 7, 13);
constexpr COLORREF kTealDark = RGB(20, 100, 114);
constexpr COLORREF kTeal = RGB(44, 164, 174);
constexpr COLORREF kTip = RGB(248, 222, 150);

// The picture's pixels: blue, green, red, alpha, premultiplied, `scale`
// pixels to a logical one each way.
class Pixels {
public:
    explicit Pixels(CImage& image)
        : m_bits(static_cast<unsigned char*>(image.GetBits())),
          m_pitch(image.GetPitch()),
          m_scale(std::max(1, image.GetPixelWidth() / std::max(1, image.GetWidth()))) {}

    int Scale() const { return m_scale; }
    unsigned char* At(int x, int y) const { return m_bits + y * m_pitch + x * 4; }

    void Put(int x, int y, COLORREF colour) const {
        unsigned char* pixel = At(x, y);
        pixel[0] = GetBValue(colour);
        pixel[1] = GetGValue(colour);
        pixel[2] = GetRValue(colour);
        pixel[3] = 255;
    }

    // The pixel at (x, y) as a colour, taking the middle of three rows for
    // each channel, so that a star on one of them does not count.
    COLORREF MiddleOf(int x, std::array<int, 3> rows) const {
        std::array<int, 3> channel[3];
        for (int i = 0; i < 3; ++i) {
            for (int c = 0; c < 3; ++c) channel[c][i] = At(x, rows[i])[c];
        }
        for (auto& values : channel) std::sort(values.begin(), values.end());
        return RGB(channel[2][1], channel[1][1], channel[0][1]);
    }

private:
    unsigned char* m_bits;
    int m_pitch;
    int m_scale;
};

COLORREF Mix(COLORREF a, COLORREF b, double t) {
    const auto channel = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

// Clears the note the picture carries: each column of the sky from just above
// it blends into the one just below it, so the sky's own shading stays.
void ClearNote(const Pixels& pixels) {
    const int s = pixels.Scale();
    const int top = kNoteTop * s;
    const int bottom = kNoteBottom * s;
    for (int x = kNoteLeft * s; x < kNoteRight * s; ++x) {
        const COLORREF above = pixels.MiddleOf(x, {top - 10 * s, top - 6 * s, top - 2 * s});
        const COLORREF below = pixels.MiddleOf(x, {bottom, bottom + 2 * s, bottom + 4 * s});
        for (int y = top; y < bottom; ++y) {
            pixels.Put(x, y, Mix(above, below, static_cast<double>(y - top) / (bottom - top)));
        }
    }
}

// Fills the track to `fraction`, teal deepening to the lit end, a bright tip
// at the head, as the picture draws it.
void FillTrack(const Pixels& pixels, double fraction) {
    const int s = pixels.Scale();
    const int left = kTrack.left * s;
    const int right = kTrack.right * s;
    const int head = left + static_cast<int>((right - left) * std::clamp(fraction, 0.0, 1.0));
    for (int y = kTrack.top * s; y < kTrack.bottom * s; ++y) {
        const bool sheen = y < (kTrack.top + 2) * s;
        for (int x = left; x < right; ++x) {
            COLORREF colour = kWell;
            if (x < head) {
                colour = x >= head - 3 * s
                             ? kTip
                             : Mix(kTealDark, kTeal, double(x - left) / (right - left));
                if (sheen) colour = Mix(colour, RGB(255, 255, 255), 0.35);
            }
            pixels.Put(x, y, colour);
        }
    }
}

// A plate with a gold rim, lit while the pointer is over it.
void DrawLaterButton(CDC* dc, bool hot) {
    const CRect inside = DrawRimmedPlate(dc, kLater, kGold, hot ? kNavyLit : kNavy);
    DrawSkinLine(dc, "稍后更新", inside, hot ? kIvory : kMuted, 12, DT_CENTER);
}

std::string CountsText(const UpdateProgress& progress) {
    std::string text = "已下载 " + ByteCountText(progress.received);
    if (progress.total >= 0) text += " / " + ByteCountText(progress.total);
    return text;
}

}  // namespace

void DrawUpdateProgress(CImage& frame, const UpdateProgress& progress) {
    if (frame.IsNull()) return;
    const Pixels pixels(frame);
    ClearNote(pixels);
    const double fraction =
        progress.total > 0 ? static_cast<double>(progress.received) / progress.total : 0.0;
    FillTrack(pixels, fraction);
    CDC* dc = frame.GetDC();
    DrawSkinLine(dc, "正在下载更新", kTitle, kIvory, 18, DT_LEFT);
    DrawSkinLine(dc, CountsText(progress), kCounts, kMuted, 12, DT_LEFT);
    if (progress.laterOffered) DrawLaterButton(dc, progress.laterHot);
    frame.ReleaseDC();
}

CRect UpdateLaterButtonRect() { return kLater; }
