// The list fillers' common reading of a list panel: a list holds its rows in
// its first child, a row holds its columns (or cells) as its children. A part
// the packfile leaves out is null, never read past the children there are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "e3d/Font.h"
#include "ui/gui/GUIObject.h"

namespace GUIRows {

inline CGUIObject* Child(CGUIObject* o, size_t i) {
    return o && i < o->m_Children.size() ? o->m_Children[i] : nullptr;
}

// The rows of a list: its first child's children.
inline std::vector<CGUIObject*>* Rows(CGUIObject* list) {
    return list && !list->m_Children.empty() ? &list->m_Children[0]->m_Children : nullptr;
}

inline void Show(CGUIObject* o, bool shown) {
    if (!o) return;
    o->m_Visible = shown ? 1 : 0;
    o->m_ChildrenHidden = shown ? 0 : 1;
}

// A text (its lines parted by carriage returns) changed only when it
// differs, so an unchanged list asks for no redraw.
inline void SetLine(CGUIObject* o, const char* text) {
    if (!o) return;
    std::string held;
    for (size_t i = 0; i < o->m_TextLines.size(); ++i) {
        if (i) held += '\r';
        held += o->m_TextLines[i].GetText();
    }
    if (!o->m_TextLines.empty() && held == text) return;
    o->SetText(text);
}
inline void SetLine(CGUIObject* o, const std::string& text) {
    SetLine(o, text.c_str());
}

// The room a list's rows have across: up to the first of the list's other
// parts right of them (its scroll arrows), less a margin; 0 when nothing
// stands there.
inline int32_t RowRoom(CGUIObject* list) {
    CGUIObject* rows = Child(list, 0);
    if (!rows) return 0;
    int32_t room = 0;
    for (CGUIObject* part : list->m_Children)
        if (part != rows && part->m_X > rows->m_X) {
            const int32_t space = part->m_X - rows->m_X - 8;
            room = room == 0 ? space : std::min(room, space);
        }
    return std::max(room, 0);
}

// The text cut to the room in the row's font, ending in "..." when it was
// cut (as it is without a font or room).
inline std::string FitText(const CGUIObject* row, std::string text, int32_t room) {
    if (!row || !row->m_Font || room <= 0) return text;
    int32_t w = 0, h = 0;
    row->m_Font->MeasureText(text.c_str(), &w, &h);
    if (w <= room) return text;
    while (!text.empty()) {
        text.pop_back();
        row->m_Font->MeasureText((text + "...").c_str(), &w, &h);
        if (w <= room) break;
    }
    return text + "...";
}

// The common scroll rule: no further than a full last page, not below 0.
inline int32_t Scroll(int32_t position, int32_t records, int32_t rows) {
    return std::max(0, std::min(position, records - rows));
}

}  // namespace GUIRows
