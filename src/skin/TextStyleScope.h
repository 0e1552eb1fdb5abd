#pragma once

#include "framework/drawing/DC.h"

// Selects the stock GUI font and, unless the colour is kKeepColour, a text
// colour into a context for one drawing step; Close (or the end of the
// scope) puts back what was there.
class TextStyleScope {
public:
    static constexpr COLORREF kKeepColour = 0xFF000000;

    TextStyleScope(CDC* dc, COLORREF colour);
    ~TextStyleScope();
    TextStyleScope(const TextStyleScope&) = delete;
    TextStyleScope& operator=(const TextStyleScope&) = delete;

    void Close();

private:
    CFont* m_pFont;
    CDC* m_pDC;
    CFont* m_pOldFont;
    // -1 when the colour was not changed.
    long long m_crOldText = -1;
};
