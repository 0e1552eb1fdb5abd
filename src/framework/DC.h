#pragma once

#include <memory>

#include "framework/WinDef.h"

class CBitmap;

// Raster operation of BitBlt: a plain copy.
inline constexpr DWORD SRCCOPY = 0x00CC0020;

// The blend AlphaBlend performs: source over destination with a constant
// alpha, and per-pixel alpha when AlphaFormat is AC_SRC_ALPHA.
inline constexpr BYTE AC_SRC_OVER = 0x00;
inline constexpr BYTE AC_SRC_ALPHA = 0x01;
struct BLENDFUNCTION {
    BYTE BlendOp = AC_SRC_OVER;
    BYTE BlendFlags = 0;
    BYTE SourceConstantAlpha = 255;
    BYTE AlphaFormat = AC_SRC_ALPHA;
};

// A drawing context. Every context draws into 32-bit pixels with
// premultiplied alpha, stored blue, green, red, alpha: a memory context into
// the bitmap selected into it, an image's context into the image.
class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Operations

    // A memory context; it draws nowhere until a bitmap is selected.
    BOOL CreateCompatibleDC(CDC* other);
    // Makes `bitmap` the drawing target; answers the bitmap it replaced.
    CBitmap* SelectObject(CBitmap* bitmap);
    BOOL IsPrinting() const { return FALSE; }
    // The drawable area: the whole target.
    void GetClipBox(CRect* rect) const;

    void FillSolidRect(const CRect& rect, COLORREF colour);
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                DWORD rop);
    BOOL AlphaBlend(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, BLENDFUNCTION blend);
    // Copies every pixel but those of the key colour.
    BOOL TransparentBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                        int sourceWidth, int sourceHeight, UINT transparent);
    // The pixel at (x, y) as 0xAARRGGBB, premultiplied; 0 outside the target.
    DWORD GetPixelArgb(int x, int y) const;

    struct Impl;
    Impl& impl() const { return *m_impl; }

protected:
    std::unique_ptr<Impl> m_impl;
    CBitmap* m_pSelected = nullptr;
};

// A 32-bit off-screen bitmap with premultiplied alpha.
class CBitmap {
public:
    CBitmap();
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    void DeleteObject();

    struct Impl;
    Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};
