#pragma once

#include <array>
#include <memory>

#include "framework/drawing/Image.h"
#include "framework/windows/Controls.h"

// The client's image button: normal, hover and pressed (or checked)
// pictures blended over a snapshot of the parent, an optional caption beside
// an icon, a latched check-box kind and a blinking mode. Each state's picture
// is composed once, then drawn with a plain copy.
class GTButton : public CButton {
public:
    static constexpr UINT kBlinkTimer = 100;

    GTButton();

    // Operations

    // Uses, without owning, the pictures; hover and pressed may be null.
    // False (nothing changes) when the normal picture is empty. A picture the
    // button loaded itself and is given again stays the button's.
    BOOL SetImages(CImage* normal, CImage* hover, CImage* pressed, int layout);
    // Loads the pictures from "PNG" resources (0: none) and owns them. False,
    // with the previous pictures kept, when the normal picture cannot be loaded.
    BOOL LoadImages(UINT hoverId, UINT normalId, UINT pressedId, int layout);
    // Whether the picture of `state` (0 hover, 1 normal, 2 pressed) is one the
    // button loaded and deletes.
    bool OwnsImage(int state) const;
    // Takes the parent's pixels under the button from a context of the parent.
    void CaptureBackground(CDC* parentDC);
    void StartBlink();
    // Ends a blink with the picture shown.
    void StopBlink();
    // Checks a check box and shows it checked.
    void SetChecked();
    // Sizes the button to icon, gap and caption.
    void AutoSize();

    int m_nKind = 0;
    int m_nLayout = 0;
    CImage* m_pImages[3] = {};
    bool m_bHover = false;
    long long m_crText = -1;
    int m_nGap = 5;
    bool m_bShowImage = true;
    bool m_bChecked = false;

    // Overridables

    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawItem(DRAWITEMSTRUCT* drawItem) override;

protected:
    BOOL OnEraseBkgnd();
    void OnMouseLeave();
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    void OnDestroy();

private:
    // A memory context with its own bitmap: the snapshot and the state caches.
    struct Surface {
        CDC dc;
        CBitmap bitmap;
    };

    using Pictures = std::array<CImage*, 3>;
    using OwnedPictures = std::array<std::unique_ptr<CImage>, 3>;

    // Takes the pictures by state; `owned` holds those of them the button loaded.
    BOOL UseImages(const Pictures& pictures, OwnedPictures owned, int layout);
    // The owned pictures among `pictures`, handed over; the rest are deleted.
    OwnedPictures KeepOwned(const Pictures& pictures);
    void ReleaseDrawingResources();
    void Repaint();
    std::unique_ptr<Surface> MakeSurface(CDC* like) const;

    // The pictures the button loaded itself, by state; each is in m_pImages.
    OwnedPictures m_ownedImages;
    std::unique_ptr<Surface> m_dcBk;
    std::unique_ptr<Surface> m_dcState[3];

    DECLARE_MESSAGE_MAP();
};
