/*
 * Defines the platform's integer, handle and colour types and the small geometry structs the
 * client's window code is written against, so that code builds over the toolkit as it stands. The
 * packing helpers split and join the 16-bit halves of message parameters, and the colour helpers
 * pack red, green and blue into the low three bytes. CPoint, CSize and CRect are plain value types
 * with defaulted equality and no invariants of their own.
 */
#pragma once

#include <cstdint>

// The platform's basic types as the client's windows expect them. Handles are
// opaque pointers; the framework alone knows what stands behind them.

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using COLORREF = DWORD;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

struct HWND__;
using HWND = HWND__*;
struct HICON__;
using HICON = HICON__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;

// Only the low 32 bits count; any bits above them in a 64-bit parameter are dropped.
constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
// Each half is masked to 16 bits before packing, so MAKELPARAM(-1, 2) gives 0x0002FFFF,
// zero-extended rather than negative.
constexpr LPARAM MAKELPARAM(int low, int high) {
    return static_cast<LPARAM>((static_cast<DWORD>(high & 0xFFFF) << 16) |
                               static_cast<DWORD>(low & 0xFFFF));
}
constexpr WPARAM MAKEWPARAM(int low, int high) {
    return static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(low, high)));
}
// Signed coordinates packed into an LPARAM, as mouse messages carry them.
constexpr int GET_X_LPARAM(LPARAM value) { return static_cast<short>(LOWORD(value)); }
// Going through short restores a negative coordinate: a half of 0xFFFE gives -2, where HIWORD
// alone gives 65534.
constexpr int GET_Y_LPARAM(LPARAM value) { return static_cast<short>(HIWORD(value)); }

// Colours are 0x00BBGGRR.
constexpr COLORREF RGB(int r, int g, int b) {
    // Each channel is masked to a byte, so RGB(0x12, 0x34, 0x56) is 0x00563412 and RGB(256, 0, 0)
    // wraps to 0.
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
// The top byte is ignored when reading a channel back.
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

struct CPoint {
    int x = 0;
    int y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(int px, int py) : x(px), y(py) {}
    friend constexpr bool operator==(const CPoint&, const CPoint&) = default;
};

struct CSize {
    int cx = 0;
    int cy = 0;

    constexpr CSize() = default;
    constexpr CSize(int w, int h) : cx(w), cy(h) {}
    friend constexpr bool operator==(const CSize&, const CSize&) = default;
};

// A rectangle whose right and bottom edges lie just outside it.
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    // Right and bottom are the corner plus the size, so a corner (10, 20) with size (5, 5) gives
    // (10, 20, 15, 25).
    constexpr CRect(CPoint topLeft, CSize size)
        : left(topLeft.x),
          top(topLeft.y),
          right(topLeft.x + size.cx),
          bottom(topLeft.y + size.cy) {}

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return {Width(), Height()}; }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    // A rectangle whose right or bottom edge lies at or before its left or top edge counts as
    // empty.
    constexpr bool IsRectEmpty() const { return Width() <= 0 || Height() <= 0; }
    constexpr bool PtInRect(CPoint p) const {
        // Right and bottom are exclusive, so (15, 20) lies outside the rectangle (10, 20, 15, 25).
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    constexpr void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    // Each side moves inward, so the width drops by 2 * dx; negative values grow the rectangle.
    constexpr void DeflateRect(int dx, int dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
    }
    friend constexpr bool operator==(const CRect&, const CRect&) = default;
};
