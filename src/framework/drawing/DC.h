#pragma once

#include <memory>
#include <string>

#include "framework/base/WinDef.h"

class CBitmap;
class CFont;

// DrawText formats.
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_CALCRECT = 0x0400;

// Background modes of text.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Stock objects.
inline constexpr int DEFAULT_GUI_FONT = 17;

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

    // Text: drawn with the selected font and text colour; DT_CALCRECT only
    // measures, widening or narrowing `rect` to the text. Answers the height.
    int DrawText(const std::string& text, CRect* rect, UINT format);
    CSize GetTextExtent(const std::string& text) const;
    COLORREF SetTextColor(COLORREF colour);
    int SetBkMode(int mode);
    // Makes `font` the one text is drawn with; answers the one it replaced.
    CFont* SelectObject(CFont* font);
    // The stock objects the client uses: DEFAULT_GUI_FONT.
    CFont* SelectStockObject(int index);
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                DWORD rop);
    BOOL AlphaBlend(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, BLENDFUNCTION blend);
    // Copies every pixel but those of the key colour.
    BOOL TransparentBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                        int sourceWidth, int sourceHeight, UINT transparent);
    // Draws the icon at its window size (SM_CXICON x SM_CYICON) with its
    // top-left corner at (x, y).
    BOOL DrawIcon(int x, int y, HICON icon);
    // The pixel at (x, y) as 0xAARRGGBB, premultiplied; 0 outside the target.
    DWORD GetPixelArgb(int x, int y) const;

    struct Impl;
    Impl& impl() const { return *m_impl; }

protected:
    std::unique_ptr<Impl> m_impl;
    CBitmap* m_pSelected = nullptr;
    CFont* m_pFont = nullptr;
    COLORREF m_crText = 0;
    int m_nBkMode = OPAQUE;
};

// A font for drawing text. The stock GUI font is the one the client uses.
class CFont {
public:
    CFont(std::string family, int pixelSize) : m_family(std::move(family)), m_pixelSize(pixelSize) {}
    // The stock DEFAULT_GUI_FONT.
    static CFont* GetStockGuiFont();

    const std::string& Family() const { return m_family; }
    int PixelSize() const { return m_pixelSize; }

private:
    std::string m_family;
    int m_pixelSize;
};

// A 32-bit off-screen bitmap with premultiplied alpha.
class CBitmap {
public:
    CBitmap();
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // A bitmap for `dc`, transparent.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // The same for a caller that draws every pixel before any is read: its
    // pixels are not cleared first, and hold anything until drawn.
    BOOL CreateBitmapToCover(CDC* dc, int width, int height);
    void DeleteObject();

    struct Impl;
    Impl& impl() const { return *m_impl; }

private:
    void Make(CDC* dc, int width, int height, bool clear);

    std::unique_ptr<Impl> m_impl;
};
