/*
 * Builds, measures and stores the 256-glyph bitmap strip of a font. Build records the request,
 * asks a rasterizer for each glyph's extent to size the cells, lays the cells side by side with
 * their start and end offsets, and then draws each glyph into its cell, adding ring bits when the
 * font is outlined. Encode writes the fixed-layout record plus the pixels, and Save writes it to a
 * file in one call. Load goes through Decode: CheckFixed vets the fixed part, ApplyFixed takes it
 * over, and only then are the new pixels installed. The constructor and destructor link the font
 * into, and out of, its screen's font list.
 */
#include "e3d/Font.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/LittleEndian.h"
#include "core/VFSFile.h"
#include "e3d/DrawMarkup.h"
#include "e3d/FontList.h"
#include "e3d/Screen.h"
#include "platform/font/FontRaster.h"

// A font made with a screen joins that screen's list at once; the destructor unlinks it, so a font
// never outlives its place in the list.
CE3DFont::CE3DFont(CE3DScreen* screen) : m_screen(screen) {
    if (m_screen) E3DScreen_LinkFont(m_screen, this);
}

CE3DFont::~CE3DFont() {
    delete[] m_pixels;
    if (m_screen) E3DScreen_UnlinkFont(m_screen, this);
}

// Empties the strip and the three glyph tables but leaves the name and request fields alone;
// ApplyFixed calls it first and then overwrites those fields.
void CE3DFont::Clear() {
    delete[] m_pixels;
    m_pixels = nullptr;
    m_totalWidth = m_height = 0;
    std::memset(m_start, 0, sizeof m_start);
    std::memset(m_end, 0, sizeof m_end);
    std::memset(m_width, 0, sizeof m_width);
}

// A null name compares as the empty string and the name ignores case; every numeric request field
// must match exactly.
bool CE3DFont::Matches(const char* name, int32_t width, int32_t height, int32_t weight, int32_t attributes,
                       uint8_t outline) const {
    return m_name.EqualsNoCase(name ? name : "") && m_reqWidth == width && m_reqHeight == height &&
           m_weight == weight && m_attributes == attributes && m_outline == outline;
}

// The count starts at 0, so a font never counted up is deleted by its first Release. Once the
// result is 0 or less the font is gone and must not be touched.
int32_t CE3DFont::Release() {
    const int32_t left = --m_refCount;
    if (left <= 0) delete this;
    return left;
}

// Markup sequences are skipped by their encoded length and add no width. For example, with widths
// 7 for 'A' and 6 for 'b', "Ab" measures 13. The height is always the cell height, whatever the
// text.
void CE3DFont::MeasureText(const char* text, int32_t* width, int32_t* height) const {
    int32_t w = 0;
    for (const char* p = text ? text : ""; *p;) {
        const uint8_t c = uint8_t(*p);
        if (E3DMarkup_IsCode(c)) {
            p += E3DMarkup_Read(p).length;
            continue;
        }
        w += m_width[c];
        ++p;
    }
    if (width) *width = w;
    if (height) *height = m_height;
}

void CE3DFont::Build(const char* name, int32_t width, int32_t height, int32_t weight, int32_t attributes,
                     uint8_t outline) {
    // The FreeType rasterizer lives only for this build and is freed when the unique_ptr goes out
    // of scope.
    std::unique_ptr<IFontRasterizer> raster = FontRaster_CreateFreeType();
    Build(*raster, name, width, height, weight, attributes, outline);
}

void CE3DFont::Build(IFontRasterizer& raster, const char* name, int32_t width, int32_t height, int32_t weight,
                     int32_t attributes, uint8_t outline) {
    m_name = name ? name : "";
    m_reqWidth = width;
    m_reqHeight = height;
    m_weight = weight;
    m_attributes = attributes;
    m_outline = outline ? 1 : 0;
    // Fixed pitch holds only when the attributes equal that one value exactly.
    const bool fixed = attributes == kE3DFontFixedPitch;

    SFontRequest req;
    if (attributes <= kE3DFontFixedPitch) {
        req.face = m_name.GetText();
        req.width = fixed ? 0 : width;
        req.height = height;
        req.weight = weight;
        req.italic = attributes == kE3DFontItalic;
        req.underline = attributes == kE3DFontUnderline;
        req.strikeOut = attributes == kE3DFontStrikeOut;
        req.fixedPitch = fixed;
    }  // attributes above fixed pitch make no font: the glyphs come from the default face
    // Without a screen, a fixed code page index is used.
    req.codePageIndex = m_screen ? m_screen->FontCodePage() : 6;
    raster.Select(req);

    SFontCanvas canvas;
    canvas.Clear(SFontCanvas::kWidth, SFontCanvas::kHeight);
    // An outlined glyph is two pixels wider, one column of ring on each side.
    const int32_t ring = m_outline ? 2 : 0;
    int32_t x[256];
    int32_t total = 0, cellHeight = 0, widest = 0;
    for (int c = 0; c < 256; ++c) {
        int32_t ew = 0, eh = 0;
        // First pass: this finds the cell height and each glyph's width. A failed extent leaves
        // the glyph 0 wide in proportional fonts.
        const bool ok = raster.Extent(uint8_t(c), ew, eh);
        // With an outline the height follows every character's extent (a
        // failed extent counts 0); without, the tallest.
        if (m_outline)
            cellHeight = eh + 2;
        else if (ok)
            cellHeight = std::max(cellHeight, eh);
        if (!fixed) {
            int32_t w = 0;
            if (ok) {
                // The canvas is one pixel larger than the extent so the probe below reads real
                // pixels. Only the rows of the height known so far are probed.
                canvas.Clear(ew + 1, cellHeight + 1);
                raster.Draw(uint8_t(c), canvas, 0, 0);
                // A glyph that reaches into its last column gets one more pixel.
                bool lastLit = false;
                for (int y = 0; y < cellHeight && !lastLit; ++y) lastLit = canvas.Lit(ew - 1, y);
                // For example, an extent 5 wide whose last column is lit, in an outlined font,
                // gives 5 + 1 + 2 = 8.
                w = ew + (lastLit ? 1 : 0) + ring;
            }
            m_width[c] = w;
            // x holds the first column of each cell in the strip; glyphs 0 wide take no columns.
            x[c] = total;
            total += w;
        } else if (width) {
            m_width[c] = width;
            x[c] = total;
            total += width;
        } else if (ok) {
            widest = std::max(widest, ew);
        }
    }
    // For example, a widest extent of 9 in an outlined font makes every glyph 11 wide, and cell c
    // starts at column 11 × c.
    if (fixed && !width) {
        // Every glyph as wide as the widest, with room for the ring.
        total = 0;
        for (int c = 0; c < 256; ++c) {
            m_width[c] = widest + ring;
            x[c] = total;
            total += m_width[c];
        }
    }
    m_totalWidth = total;
    m_height = cellHeight;
    delete[] m_pixels;
    // At least one byte is allocated so that m_pixels is never null, and the zero fill leaves
    // unlit pixels 0.
    m_pixels = new uint8_t[size_t(std::max(total, 1)) * size_t(std::max(cellHeight, 1))]();

    const int32_t h = m_height;
    for (int c = 0; c < 256; ++c) {
        const int32_t w = m_width[c];
        canvas.Clear(w + 1, h + 1);
        raster.Draw(uint8_t(c), canvas, 0, 0);
        // Each cell is its own block of w × h bytes, row by row, and the blocks follow one another
        // in glyph order. For example, h 12 and x 20 give a start of 240; with w 8 the end is 336.
        m_start[c] = uint32_t(h) * uint32_t(x[c]);
        m_end[c] = m_start[c] + uint32_t(h) * uint32_t(w);
        uint8_t* cell = m_pixels + m_start[c];
        if (!m_outline) {
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < w; ++i) cell[y * w + i] = canvas.Lit(i, y) ? 1 : 0;
            continue;
        }
        // The glyph sits one pixel in from the top-left; the ring is every empty
        // pixel next to a stroke, diagonals included.
        for (int y = 1; y < h - 1; ++y)
            for (int i = 1; i < w - 1; ++i) cell[y * w + i] = canvas.Lit(i - 1, y - 1) ? 1 : 0;
        // The glyph is drawn shifted by (1, 1), so these offsets from 0 to 2 cover the eight
        // neighbours of each stroke pixel; the centre (1, 1) is left out.
        static const int kRing[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
        for (const auto& o : kRing) {
            const int dx = o[0], dy = o[1];
            for (int y = dy; y < h - 2 + dy; ++y)
                for (int i = dx; i < w - 2 + dx; ++i)
                    if (canvas.Lit(i - dx, y - dy) && !(cell[y * w + i] & 1)) cell[y * w + i] |= 2;
        }
    }
}

// The record of one font in the compiled-fonts file, little-endian:
//   0 total width i32, 4 height i32, 8 start offsets 256 x u32,
//   1032 end offsets 256 x u32, 2056 widths 256 x i32,
//   3080 face name, 256 bytes zero-terminated (zeros after the terminator),
//   3336 requested width, 3340 height, 3344 weight, 3348 attributes (i32 each),
//   3352 outline (byte), 3353 the pixels, height x total width bytes.
void CE3DFont::Encode(std::vector<uint8_t>& out) const {
    // Negative sizes count as 0. The resize zero-fills, which leaves the name field's tail zero.
    const size_t pixels = size_t(std::max(m_height, 0)) * size_t(std::max(m_totalWidth, 0));
    const size_t base = out.size();
    out.resize(base + kE3DFontRecordFixed + pixels, 0);
    uint8_t* p = out.data() + base;
    LE_StoreU32(p + 0, uint32_t(m_totalWidth));
    LE_StoreU32(p + 4, uint32_t(m_height));
    for (int c = 0; c < 256; ++c) {
        LE_StoreU32(p + 8 + 4 * c, m_start[c]);
        LE_StoreU32(p + 1032 + 4 * c, m_end[c]);
        LE_StoreU32(p + 2056 + 4 * c, uint32_t(m_width[c]));
    }
    // Longer names than the field holds are cut so the terminator always fits.
    std::strncpy(reinterpret_cast<char*>(p + 3080), m_name.GetText(), kE3DFontNameField - 1);
    LE_StoreU32(p + 3336, uint32_t(m_reqWidth));
    LE_StoreU32(p + 3340, uint32_t(m_reqHeight));
    LE_StoreU32(p + 3344, uint32_t(m_weight));
    LE_StoreU32(p + 3348, uint32_t(m_attributes));
    p[3352] = m_outline;
    // An empty font writes its fixed part only.
    if (pixels && m_pixels) std::memcpy(p + kE3DFontRecordFixed, m_pixels, pixels);
}

// The product of width and height is formed in 64 bits so it cannot overflow. For example, a total
// width of 70000 at height 1000 is 70 million bytes and is refused. The name field must hold a
// terminator, the outline byte must be 0 or 1, and every glyph's end minus start must equal its
// width times the height, ending inside the strip.
int64_t CE3DFont::CheckFixed(const uint8_t* p) {
    const int32_t total = int32_t(LE_LoadU32(p + 0)), height = int32_t(LE_LoadU32(p + 4));
    if (total < 0 || height < 0 || height > kE3DFontMaxHeight) return -1;
    const int64_t bytes = int64_t(total) * height;
    if (bytes > kE3DFontMaxPixels) return -1;
    if (p[3080 + kE3DFontNameField - 1] != 0 && std::memchr(p + 3080, 0, kE3DFontNameField) == nullptr)
        return -1;
    if (p[3352] > 1) return -1;
    // Every cell must lie inside the strip, one glyph width by the height.
    for (int c = 0; c < 256; ++c) {
        const uint32_t start = LE_LoadU32(p + 8 + 4 * c), end = LE_LoadU32(p + 1032 + 4 * c);
        const int32_t w = int32_t(LE_LoadU32(p + 2056 + 4 * c));
        if (w < 0 || w > total) return -1;
        if (int64_t(end) - int64_t(start) != int64_t(w) * height || int64_t(end) > bytes) return -1;
    }
    return bytes;
}

// The name can be read as a C string because CheckFixed made sure the field holds a terminator.
// Decode sets m_pixels after this call.
void CE3DFont::ApplyFixed(const uint8_t* p) {
    Clear();
    m_totalWidth = int32_t(LE_LoadU32(p + 0));
    m_height = int32_t(LE_LoadU32(p + 4));
    for (int c = 0; c < 256; ++c) {
        m_start[c] = LE_LoadU32(p + 8 + 4 * c);
        m_end[c] = LE_LoadU32(p + 1032 + 4 * c);
        m_width[c] = int32_t(LE_LoadU32(p + 2056 + 4 * c));
    }
    m_name = reinterpret_cast<const char*>(p + 3080);
    m_reqWidth = int32_t(LE_LoadU32(p + 3336));
    m_reqHeight = int32_t(LE_LoadU32(p + 3340));
    m_weight = int32_t(LE_LoadU32(p + 3344));
    m_attributes = int32_t(LE_LoadU32(p + 3348));
    m_outline = p[3352];
}

// The whole record goes out in one Write call.
void CE3DFont::Save(CVFSFile* file) const {
    if (!file || !file->IsOpen()) return;
    std::vector<uint8_t> record;
    Encode(record);
    file->Write(record.data(), uint32_t(record.size()));
}

// The lambda adapts the file's Read to the byte source that Decode expects.
bool CE3DFont::Load(CVFSFile* file) {
    if (!file || !file->IsOpen()) return false;
    return Decode([file](void* buf, size_t n) -> size_t { return file->Read(buf, uint32_t(n)); });
}
