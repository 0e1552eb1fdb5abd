/*
 * Swaps a font and a text colour into a context, and restores both only once.
 */
#include "skin/TextStyleScope.h"

TextStyleScope::TextStyleScope(CDC* dc, COLORREF colour)
    : m_pFont(CFont::GetStockGuiFont()), m_pDC(dc), m_pOldFont(dc->SelectObject(m_pFont)) {
    if (colour != kKeepColour) m_crOldText = dc->SetTextColor(colour);
}

TextStyleScope::~TextStyleScope() { Close(); }

void TextStyleScope::Close() {
    if (m_pDC == nullptr) return;
    m_pDC->SelectObject(m_pOldFont);
    if (m_crOldText >= 0) m_pDC->SetTextColor(static_cast<COLORREF>(m_crOldText));
    // Nulling the context makes any later Close, such as the destructor's, do nothing.
    m_pDC = nullptr;
}
