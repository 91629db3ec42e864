// Text: one line of glyphs with the inline markup (slot 7), line fitting and
// text in lines.
#include <climits>
#include <cstring>

#include "e3d/DrawMarkup.h"
#include "e3d/DrawRoutines.h"
#include "e3d/Font.h"

namespace {

// What a glyph cell's pixel becomes.
enum ECellInk : uint8_t { kInkNone, kInkFore, kInkBack, kInkOutline };

// Fonts with an outline: by inverse, tb, tf, to (in that bit order) the ink
// of a glyph, ring and empty pixel.
const uint8_t kOutlineInk[16][3] = {
    {kInkFore, kInkOutline, kInkBack}, {kInkFore, kInkBack, kInkBack},    {kInkBack, kInkOutline, kInkBack},
    {kInkNone, kInkNone, kInkBack},    {kInkFore, kInkOutline, kInkNone}, {kInkFore, kInkNone, kInkNone},
    {kInkNone, kInkOutline, kInkNone}, {kInkNone, kInkNone, kInkNone},    {kInkBack, kInkOutline, kInkFore},
    {kInkBack, kInkFore, kInkFore},    {kInkBack, kInkOutline, kInkBack}, {kInkBack, kInkBack, kInkNone},
    {kInkNone, kInkOutline, kInkFore}, {kInkNone, kInkNone, kInkFore},    {kInkNone, kInkOutline, kInkNone},
    {kInkNone, kInkNone, kInkNone},
};

// Holds the colour state at one point of the walk. fore, back and outline are packed pixel values,
// and tb, tf and to make that colour transparent. Either inverse flag swaps fore and back. Inverse
// codes set or clear inverseA but toggle inverseZ, and a reset keeps inverseZ.
struct STextState {
    uint32_t fore, back, outline;
    bool tb, tf, to, inverseA, inverseZ;
};

// Glyphs before index start are skipped, but markup before them still sets the state. countOnly
// walks without writing.
struct SGlyphCall {
    const char* text;
    int x, y;
    uint8_t r, g, b;
    bool transparentBackground, ignoreCodes;
    int start;
    bool countOnly;
    bool fitOnly = false;  // FitLine: no test of y, nothing written
    int end = INT_MAX;     // the walk ends here (one line of DrawText)
    int alignWidth = -1;   // the width aligned by; -1: the whole text's
};

using CellWriter = void (*)(CE3DSurface* s, const CE3DFont* f, uint8_t glyph, int x, int y,
                            const STextState& st);

template <typename P>
void WriteCell(CE3DSurface* s, const CE3DFont* f, uint8_t glyph, int x, int y, const STextState& st) {
    const int w = f->m_width[glyph], h = f->m_height;
    const uint8_t* cell = f->Cell(glyph);
    const bool inverse = st.inverseA || st.inverseZ;
    uint8_t ink[3];  // glyph, ring, empty
    if (f->m_outline) {
        // A cell holds one byte per pixel, row after row. Bit 0 marks a glyph pixel and bit 1 a
        // ring pixel; bit 1 counts only in outline fonts. ink[] names the colour slot each kind
        // takes, and kInkNone leaves the pixel as it was. Example: an outline font drawn inverse
        // with a transparent background uses row 8|4 = 12: glyph none, ring outline, empty fore.
        const int row = (inverse ? 8 : 0) | (st.tb ? 4 : 0) | (st.tf ? 2 : 0) | (st.to ? 1 : 0);
        std::memcpy(ink, kOutlineInk[row], 3);
    } else if (!inverse) {
        ink[0] = st.tf ? kInkNone : kInkFore;
        ink[2] = st.tb ? kInkNone : kInkBack;
        ink[1] = ink[2];
    } else {
        ink[0] = st.tb ? kInkNone : kInkBack;
        ink[2] = st.tf ? kInkNone : kInkFore;
        ink[1] = ink[2];
    }
    const P colours[4] = {0, P(st.fore), P(st.back), P(st.outline)};
    for (int j = 0; j < h; ++j) {
        P* d = E3DDraw_At<P>(s, x, y + j);
        const uint8_t* c = cell + size_t(j) * size_t(w);
        for (int i = 0; i < w; ++i) {
            const uint8_t v = c[i];
            const uint8_t k = ink[(v & 1) ? 0 : (f->m_outline && (v & 2)) ? 1 : 2];
            if (k != kInkNone) d[i] = colours[k];
        }
    }
}

// Width of the glyphs whose index lies in [from, to), markup skipped.
int MeasureRange(const CE3DFont* f, const char* text, int from, int to) {
    int width = 0;
    for (int i = 0; text[i] && i < to;) {
        const uint8_t c = uint8_t(text[i]);
        if (E3DMarkup_IsCode(c)) {
            i += E3DMarkup_Read(text + i).length;
            continue;
        }
        if (i >= from) width += f->m_width[c];
        ++i;
    }
    return width;
}

// Walks the text from its start, applying codes as it goes, and writes or only measures glyphs
// from call.start. Returns the index of the first glyph that did not fit, or the end. It returns
// call.start when there is no font or text, and 0 when the line lies outside the clip, though a
// fit-only walk returns call.start there. Example: 8-wide glyphs from x 0 with clip right 12: the
// second glyph reaches 16 ≥ 12, so 1 is returned.
int WalkGlyphs(CE3DSurface* s, const SGlyphCall& call, CellWriter writer) {
    const CE3DFont* f = s->m_font;
    const char* text = call.text;
    if (!f || !text || !text[0]) return call.start;
    SE3DClip c;
    if (!E3DDraw_Clip(s, c)) return call.fitOnly ? call.start : 0;
    int width = call.alignWidth;
    if (width < 0) {
        int32_t w = 0, h = 0;
        f->MeasureText(text, &w, &h);
        width = w;
    }
    int x = call.x, y = call.y;
    if (s->m_textFlags & kE3DTextRight) {
        x -= width;
    } else if (s->m_textFlags & kE3DTextCentre) {
        x -= width / 2;
    }
    // A drawing walk needs the whole line inside the clip's height; a fit-only walk tests only the
    // horizontal reach.
    if (call.fitOnly) {
        if (x + width < c.left || x >= c.right) return call.start;
    } else if (y + f->m_height > c.bottom || y < c.top || x + width < c.left || x >= c.right) {
        return 0;
    }
    const bool draw = !call.countOnly && !call.fitOnly;

    STextState start;
    start.fore = s->Pack(call.r, call.g, call.b);
    start.back = s->Pack(s->m_textBgR, s->m_textBgG, s->m_textBgB);
    start.outline = s->Pack(s->m_outlineR, s->m_outlineG, s->m_outlineB);
    start.tb = call.transparentBackground;
    start.tf = start.to = start.inverseA = start.inverseZ = false;
    STextState st = start;

    int i = 0;
    while (text[i] && i < call.end) {
        const uint8_t ch = uint8_t(text[i]);
        if (E3DMarkup_IsCode(ch)) {
            const SE3DMarkup m = E3DMarkup_Read(text + i);
            i += m.length;
            if (!m.complete) continue;  // the text ends inside the code
            if (ch == kE3DCodeReset) {
                // A reset keeps inverseZ, so only another '2' code turns it off.
                if (!call.ignoreCodes) {
                    const bool z = st.inverseZ;
                    st = start;
                    st.inverseZ = z;
                }
            } else if (ch == kE3DCodeInverse) {
                if (!call.ignoreCodes) {
                    if (m.letter == '2') {
                        st.inverseZ = !st.inverseZ;
                    } else {
                        st.inverseA = m.letter == '1';
                    }
                }
            } else {
                uint32_t* colour = ch == kE3DCodeForeground   ? &st.fore
                                   : ch == kE3DCodeBackground ? &st.back
                                                              : &st.outline;
                bool* transparent = ch == kE3DCodeForeground   ? &st.tf
                                    : ch == kE3DCodeBackground ? &st.tb
                                                               : &st.to;
                // With ignoreCodes set, colour, inverse and reset codes are ignored, but the t and
                // s letters still switch transparency.
                if (m.rgbForm) {
                    if (!call.ignoreCodes) *colour = s->Pack(m.r, m.g, m.b);
                } else if (m.letter == 't' || m.letter == 'T') {
                    *transparent = true;
                } else if (m.letter == 's' || m.letter == 'S') {
                    *transparent = false;
                } else if (!call.ignoreCodes) {
                    uint8_t r, g, b;
                    E3DMarkup_TableColour(E3DMarkup_HexDigit(m.letter), r, g, b);
                    *colour = s->Pack(r, g, b);
                }
            }
            continue;
        }
        // Glyphs before start advance the index but not x, so the walk places the glyph at start
        // at x.
        if (i < call.start) {
            ++i;
            continue;
        }
        const int gw = f->m_width[ch];
        // The walk ends at the first glyph whose right end reaches the clip's right edge. Glyphs
        // that start left of the clip advance x without being written.
        if (x + gw >= c.right) break;
        if (draw && x >= c.left) writer(s, f, ch, x, y, st);
        x += gw;
        ++i;
    }
    return i;
}

template <typename P>
int DrawGlyphsT(CE3DSurface* s, const char* text, int x, int y, uint8_t r, uint8_t g, uint8_t b, bool tb,
                bool ignoreCodes, int start, bool countOnly) {
    SGlyphCall call{text, x, y, r, g, b, tb, ignoreCodes, start, countOnly};
    return WalkGlyphs(s, call, &WriteCell<P>);
}

}  // namespace

int DrawGlyphs8(CE3DSurface* s, const char* text, int x, int y, uint8_t r, uint8_t g, uint8_t b, bool tb,
                bool ignoreCodes, int start, bool countOnly) {
    return DrawGlyphsT<uint8_t>(s, text, x, y, r, g, b, tb, ignoreCodes, start, countOnly);
}
int DrawGlyphs16(CE3DSurface* s, const char* text, int x, int y, uint8_t r, uint8_t g, uint8_t b, bool tb,
                 bool ignoreCodes, int start, bool countOnly) {
    return DrawGlyphsT<uint16_t>(s, text, x, y, r, g, b, tb, ignoreCodes, start, countOnly);
}
int DrawGlyphs32(CE3DSurface* s, const char* text, int x, int y, uint8_t r, uint8_t g, uint8_t b, bool tb,
                 bool ignoreCodes, int start, bool countOnly) {
    return DrawGlyphsT<uint32_t>(s, text, x, y, r, g, b, tb, ignoreCodes, start, countOnly);
}

int CE3DSurface::FitLine(const char* text, int x, int y, int start) {
    SGlyphCall call{text, x, y, 0, 0, 0, false, false, start, true};
    call.fitOnly = true;
    return WalkGlyphs(this, call, nullptr);
}

// Moves the fit end e back to just after the last space between start and e. Example: "one two
// three" with nine glyphs fitting gives e 9, inside "three"; the space at 7 gives 8, so the next
// line starts at "three". The end is kept when it lies at a space or at the text's end, or when no
// space is found, so a word longer than the line is split.
int CE3DSurface::FitWords(const char* text, int start) {
    if (!text) return start;
    const int e = FitLine(text, m_clipRect.left, m_clipRect.top, start);
    const int length = int(std::strlen(text));
    if (e <= start || e >= length || text[e] == ' ' || text[e - 1] == ' ') return e;
    for (int k = e - 1; k > start; --k)
        if (text[k] == ' ') return k + 1;
    return e;
}

int CE3DSurface::DrawText(const char* text, bool topDown, int lineHeight, uint8_t r, uint8_t g, uint8_t b,
                          bool transparentBackground, bool ignoreCodes) {
    return DrawLines(text, topDown, lineHeight, r, g, b, transparentBackground, ignoreCodes, false);
}

int CE3DSurface::DrawWords(const char* text, bool topDown, int lineHeight, uint8_t r, uint8_t g, uint8_t b,
                           bool transparentBackground, bool ignoreCodes) {
    return DrawLines(text, topDown, lineHeight, r, g, b, transparentBackground, ignoreCodes, true);
}

int CE3DSurface::DrawLines(const char* text, bool topDown, int lineHeight, uint8_t r, uint8_t g, uint8_t b,
                           bool transparentBackground, bool ignoreCodes, bool wholeWords) {
    // Returns the number of lines the first pass found, and 0 when the first line does not fit in
    // height.
    if (!m_draw.glyphs || !Bits() || !text) return 0;
    CellWriter writer = m_bytesPerPixel == 1   ? &WriteCell<uint8_t>
                        : m_bytesPerPixel == 2 ? &WriteCell<uint16_t>
                                               : &WriteCell<uint32_t>;
    SE3DClip c;
    if (!E3DDraw_Clip(this, c)) return 0;
    const int L = c.left;
    int y = topDown ? c.top : c.bottom - lineHeight;
    if (y < c.top) return 0;
    const int length = int(std::strlen(text));
    // Aligned text is aligned line by line, each by its own width: the lines
    // are found unaligned first.
    const uint32_t flags = m_textFlags;
    const bool aligned = (flags & (kE3DTextRight | kE3DTextCentre)) != 0;

    // A line ends at the first glyph that does not fit; a line that does not
    // fit in height is passed over by fitting alone.
    auto lineEnd = [&](int p, int atY) {
        if (wholeWords) return FitWords(text, p);
        SGlyphCall call{text, L, atY, r, g, b, transparentBackground, ignoreCodes, p, true};
        const int e = WalkGlyphs(this, call, writer);
        return e > p ? e : FitLine(text, L, atY, p);
    };

    // With whole words a line starts with its word, not the blanks before it.
    auto nextLine = [&](int e) {
        if (wholeWords)
            while (e < length && text[e] == ' ') ++e;
        return e;
    };

    int lines = 0;
    // WalkGlyphs reads m_textFlags, so alignment is cleared while line ends are found and restored
    // only for each line's drawing walk. The flags are put back before the return.
    m_textFlags = aligned ? flags & ~(kE3DTextRight | kE3DTextCentre) : flags;
    // The first pass only counts lines. ++lines comes before the break, so a start whose line
    // takes no glyph is counted too.
    for (int p = 0; p < length;) {
        ++lines;
        const int e = lineEnd(p, y);
        if (e <= p) break;
        p = nextLine(e);
        y += topDown ? lineHeight : -lineHeight;
    }

    // The second pass always draws downward, so bottom-up text starts lines × lineHeight above the
    // bottom. Example: bottom 100, lineHeight 10 and 3 lines put lines at 70, 80 and 90.
    y = topDown ? c.top : c.bottom - lines * lineHeight;
    for (int p = 0; p < length;) {
        SGlyphCall call{text, L, y, r, g, b, transparentBackground, ignoreCodes, p, false};
        m_textFlags = flags & ~(kE3DTextRight | kE3DTextCentre);
        call.end = lineEnd(p, y);
        if (call.end <= p) break;
        if (aligned) call.alignWidth = MeasureRange(m_font, text, p, call.end);
        m_textFlags = flags;
        int e = WalkGlyphs(this, call, writer);
        // A drawing walk outside the clip returns 0; the end found without drawing then moves the
        // walk on.
        if (e <= p) e = call.end;
        if (e <= p) break;
        p = nextLine(e);
        y += lineHeight;
    }
    m_textFlags = flags;
    return lines;
}
