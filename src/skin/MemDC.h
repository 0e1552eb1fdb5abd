#pragma once

#include "framework/drawing/DC.h"

// A double-buffered drawing context: drawing lands in an off-screen bitmap
// the size of `m_rect` and is copied to the target, at the rectangle's
// top-left, when the object goes (if copy-back was asked for). A caller that
// covers every pixel of the rectangle says so (`covered`), and the bitmap is
// not cleared before it draws.
class CMemDC : public CDC {
public:
    CMemDC(CDC* target, const CRect* rect = nullptr, bool copyBack = true, bool covered = false);
    ~CMemDC() override;

    CBitmap m_bitmap;
    CBitmap* m_pOldBitmap = nullptr;
    CDC* m_pDC;
    CRect m_rect;
    BOOL m_bMemDC;
    BOOL m_bCopyBack;
};
