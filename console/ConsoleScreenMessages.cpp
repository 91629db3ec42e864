// Drawing the timed screen messages over the running game.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/Console.h"
#include "e3d/Font.h"
#include "e3d/Surface.h"

namespace {
// The message band on a canvas of 640 pixels or more: left edge and top in
// pixels, and the room kept free on the right for the HUD. A narrower
// canvas (a window squeezed beside another) keeps both margins in the same
// proportion, so the band keeps its share of the width.
constexpr int kScreenMessageLeft = 80;
constexpr int kScreenMessageTop = 35;
constexpr int kScreenMessageRightRoom = 280;
constexpr int kFullWidth = 640;
int Margin(int margin, int width) {
    return width >= kFullWidth ? margin : margin * std::max(width, 0) / kFullWidth;
}
}  // namespace

void CConsole::DrawScreenMessages(CE3DSurface* canvas, CE3DFont* font, int left, int right) {
    AdvanceScreenMessages();
    if (!canvas || !font) return;
    // Printing threads recycle these lines while the frame draws them: the
    // mutex keeps a line's text from changing under the glyph walk.
    CSysScopedLock<CSysMutex> lock(m_ConsoleMutex);
    m_shownScreenRows.clear();
    if (!canvas->Lock()) return;
    const int rowHeight = font->m_height + 1;
    int rows = std::clamp<int>(m_messageLinesSetting ? *m_messageLinesSetting : m_numMessageLines, 0,
                               kMaxScreenMessageRows);
    canvas->SetFont(font);
    canvas->ResetClip();
    const int leftEdge = left >= 0 ? left : Margin(kScreenMessageLeft, canvas->m_width);
    const int rightEdge =
        right >= 0 ? right : canvas->m_width - Margin(kScreenMessageRightRoom, canvas->m_width);
    canvas->m_clipRect.left = leftEdge;
    canvas->m_clipRect.right = rightEdge;
    canvas->m_clipRect.top = kScreenMessageTop;
    canvas->m_clipRect.bottom = kScreenMessageTop + rows * rowHeight;
    // Newest at the bottom, each message in rows of whole words. A message
    // shows whole or not at all: an older one with fewer rows left than it
    // needs ends the band (no words of it stand alone at the top); only the
    // newest, when longer than the whole band, shows its beginning.
    int bottom = canvas->m_clipRect.bottom;
    std::vector<std::pair<int, int>> pieces;
    std::string piece;
    std::vector<std::string> shown;
    for (int i = 0; rows > 0; ++i) {
        const CConsoleScreenLine* line = GetScreenLine(i);
        if (!line) break;
        const char* text = line->text.GetText();
        const int length = int(std::strlen(text));
        pieces.clear();
        for (int p = 0; p < length && int(pieces.size()) <= rows;) {
            const int e = canvas->FitWords(text, p);
            if (e <= p) break;
            pieces.emplace_back(p, e);
            p = e;
            while (p < length && text[p] == ' ') ++p;  // a row starts with its word
        }
        int used = std::max(1, int(pieces.size()));
        if (used > rows) {
            if (i > 0) break;
            used = rows;
        }
        for (int k = used - 1; k >= 0; --k) {
            if (k >= int(pieces.size())) continue;
            piece.assign(text + pieces[k].first, size_t(pieces[k].second - pieces[k].first));
            canvas->DrawGlyphs(piece.c_str(), leftEdge, bottom - (used - k) * rowHeight, line->r, line->g,
                               line->b, true, false, 0, false);
            shown.push_back(piece);
        }
        bottom -= used * rowHeight;
        rows -= used;
    }
    m_shownScreenRows.assign(shown.rbegin(), shown.rend());
    canvas->Unlock();
    canvas->ResetClip();
}

std::vector<std::string> CConsole::ShownScreenRows() const {
    CSysScopedLock<CSysMutex> lock(m_ConsoleMutex);
    return m_shownScreenRows;
}

void CConsole::NotShownScreenMessages() {
    CSysScopedLock<CSysMutex> lock(m_ConsoleMutex);
    m_shownScreenRows.clear();
}
