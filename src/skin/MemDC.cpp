/*
 * A CDC that draws into an off-screen bitmap covering `m_rect` and, when copy-back was asked for,
 * copies the bitmap to the target when it is destroyed.
 */
#include "skin/MemDC.h"

CMemDC::CMemDC(CDC* target, const CRect* rect, bool copyBack, bool covered)
    : m_pDC(target), m_bMemDC(!target->IsPrinting()), m_bCopyBack(copyBack ? TRUE : FALSE) {
    if (rect != nullptr) {
        m_rect = *rect;
    } else {
        // Without a rectangle, the target's clip box sets the size, which is only the part that
        // needs painting.
        target->GetClipBox(&m_rect);
    }
    CreateCompatibleDC(target);
    if (covered) {
        m_bitmap.CreateBitmapToCover(target, m_rect.Width(), m_rect.Height());
    } else {
        m_bitmap.CreateCompatibleBitmap(target, m_rect.Width(), m_rect.Height());
    }
    // The previous bitmap is kept so the destructor can select it back.
    m_pOldBitmap = SelectObject(&m_bitmap);
}

CMemDC::~CMemDC() {
    if (m_bCopyBack) {
        // The bitmap's origin lands at the rectangle's top-left on the target.
        m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, 0, 0,
                      SRCCOPY);
    }
    SelectObject(m_pOldBitmap);
}
