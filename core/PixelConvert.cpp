// Packed bitmaps into surface memory, and surface memory back into bitmaps.
#include "core/PixelConvert.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/PixelChannel.h"
#include "core/PixelRows.h"

namespace {

using DIBPtr = std::unique_ptr<SPackedDIB, void (*)(SPackedDIB*)>;

// Pairs a bitmap with DIB_Free, so every early return below releases the widened or reduced
// copies; Owned(nullptr) gives an empty holder for As24 or a converter to fill.
DIBPtr Owned(SPackedDIB* dib) {
    return DIBPtr(dib, DIB_Free);
}

// A surface is usable when it has memory, the expected bit count, a nonzero size, and a pitch
// whose magnitude holds a full row. For example, width 5 at 4 bits needs (20 + 7) / 8 = 3 bytes. A
// negative pitch is accepted, for rows that run backwards in memory.
bool SurfaceUsable(const SSurfaceDesc& s, uint32_t bits) {
    if (!s.m_pixels || s.m_bitCount != bits || s.m_width == 0 || s.m_height == 0) return false;
    uint64_t rowBytes = (uint64_t(s.m_width) * bits + 7) / 8;
    return s.m_pitch >= 0 ? uint64_t(s.m_pitch) >= rowBytes : uint64_t(-int64_t(s.m_pitch)) >= rowBytes;
}

// The offset is computed in 64 bits, so a large row number times a large pitch does not wrap in
// int arithmetic; a negative pitch walks back from m_pixels.
inline uint8_t* SurfaceRow(const SSurfaceDesc& s, uint32_t y) {
    return s.m_pixels + int64_t(y) * s.m_pitch;
}

// The bitmap as 24 bits: itself when it is 24 bits already, else a widened
// copy kept alive by 'holder'.
const SPackedDIB* As24(const SPackedDIB* dib, DIBPtr& holder) {
    if (!DIB_IsValid(dib)) return nullptr;
    if (dib->m_bitCount == 24) return dib;
    // The widened copy is owned by the caller's holder, so the returned pointer is good only while
    // that holder lives.
    holder.reset(DIB_To24(dib, false));
    return holder.get();
}

// Channel stores with the shifts worked out once: (v << 24 >> post) << shift
// keeps the top bits of v; a missing channel keeps none.
struct SStorer {
    // post moves the channel's top bits to the bottom, shift places them, and keep zeroes a
    // missing channel. Example: a 5-bit red at shift 11 gives post 27; v = 200 becomes 0xC8000000
    // after << 24, 25 after >> 27, and 25 << 11 in the pixel. Width 0 gives post 24 and keep 0, so
    // the result is 0.
    uint32_t post, shift, keep;
    explicit SStorer(const SPixelChannel& c)
        : post(c.m_width ? 32 - c.m_width : 24),
          shift(c.m_width ? c.m_shift : 0),
          keep(c.m_width ? ~0u : 0u) {}
    uint32_t operator()(uint32_t v) const { return (((v << 24) >> post) << shift) & keep; }
};

template <int Bytes>
void WriteRowPlain(uint8_t* d, const uint8_t* s, uint32_t width, const SStorer& r, const SStorer& g,
                   const SStorer& b) {
    // Source pixels are 3 bytes with blue first, so red comes from s[2] and blue from s[0].
    for (uint32_t x = 0; x < width; ++x, s += 3, d += Bytes) {
        uint32_t p = r(s[2]) | g(s[1]) | b(s[0]);
        // The 2- and 4-byte forms store p in the machine's byte order through memcpy, with no
        // aligned access needed; the 3-byte form writes the low byte first.
        if constexpr (Bytes == 2) {
            uint16_t v = uint16_t(p);
            std::memcpy(d, &v, 2);
        } else if constexpr (Bytes == 4) {
            std::memcpy(d, &p, 4);
        } else {
            d[0] = uint8_t(p);
            d[1] = uint8_t(p >> 8);
            d[2] = uint8_t(p >> 16);
        }
    }
}

// A 24-bit bitmap's rows, top row first.
SRows24 RowsOf(const SPackedDIB* dib24) {
    // Packed bitmaps store rows bottom-up, so the picture's top row is last in memory and the step
    // is negative: height 4 with 12-byte rows gives m_top at offset 36 and m_step -12.
    const uint32_t row = DIB_RowBytes(dib24->m_width, 24);
    return SRows24{DIB_Pixels(dib24) + size_t(dib24->m_height - 1) * row, -ptrdiff_t(row),
                   uint32_t(dib24->m_width), uint32_t(dib24->m_height)};
}

// Writes colour (and, when given, alpha levels) into a masked surface.
// 'alphaAt' gives the 8-bit alpha of a picture position.
template <typename AlphaAt>
void WriteMaskedRows(const SSurfaceDesc& dst, const SRows24& rows, bool dither, int bytes, AlphaAt alphaAt,
                     bool withAlpha) {
    const SPixelFormat f(dst.m_redMask, dst.m_greenMask, dst.m_blueMask, dst.m_alphaMask);
    // Only the overlap of surface and picture is written; the rest of the surface keeps its
    // contents.
    const uint32_t width = std::min<uint32_t>(dst.m_width, rows.m_width);
    const uint32_t height = std::min<uint32_t>(dst.m_height, rows.m_height);
    auto rowAt = [&](uint32_t y) { return rows.m_top + ptrdiff_t(y) * rows.m_step; };
    const SStorer sr(f.m_red), sg(f.m_green), sb(f.m_blue), sa(f.m_alpha);

    // The fastest path is a prepared row packer for 2- or 4-byte pixels with neither dither nor
    // alpha; when RowPacker_Make does not give a valid packer for these masks, the code falls
    // through to the per-pixel storers.
    if (!dither && !withAlpha && bytes != 3) {
        const SRowPacker packer = RowPacker_Make(f);
        if (packer.m_valid) {
            for (uint32_t y = 0; y < height; ++y)
                RowPacker_Pack(packer, SurfaceRow(dst, y), rowAt(y), width, bytes);
            return;
        }
    }
    // Per-pixel stores through the SStorer shifts, for 3-byte surfaces and for masks the packer
    // refuses.
    if (!dither && !withAlpha) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* s = rowAt(y);
            uint8_t* d = SurfaceRow(dst, y);
            if (bytes == 2)
                WriteRowPlain<2>(d, s, width, sr, sg, sb);
            else if (bytes == 3)
                WriteRowPlain<3>(d, s, width, sr, sg, sb);
            else
                WriteRowPlain<4>(d, s, width, sr, sg, sb);
        }
        return;
    }

    // The blue, green, red order matches the source bytes, so c indexes both the pixel's byte and
    // its channel.
    const SPixelChannel* ch[3] = {&f.m_blue, &f.m_green, &f.m_red};
    const SStorer* st[3] = {&sb, &sg, &sr};
    // CErrorRows holds the diffused error per pixel and channel: Current gives this row's
    // accumulated values and Advance moves on a row, so it is only advanced when dithering.
    CErrorRows err(static_cast<int>(width));
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = rowAt(y);
        uint8_t* d = SurfaceRow(dst, y);
        int* acc = err.Current();
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t p = 0;
            for (int c = 0; c < 3; ++c) {
                int v = s[x * 3 + c];
                if (dither) {
                    v += acc[x * 3 + c];
                    if (v > 255) v = 255;
                    // As the header describes, the bits the channel cuts off are the error
                    // diffused to neighbours; a value the channel holds exactly spreads nothing.
                    int e = v & int(ch[c]->CutBits());
                    if (e) err.Spread(int(x), c, e);
                }
                p |= (*st[c])(uint32_t(v));
            }
            // Alpha goes through the same kind of storer, so an 8-bit level keeps only the top
            // bits the alpha mask can hold.
            if (withAlpha) p |= sa(alphaAt(x, y));
            PixelStore(d + x * bytes, bytes, p);
        }
        if (dither) err.Advance();
    }
}

template <typename AlphaAt>
bool WriteMasked(const SSurfaceDesc& dst, const SPackedDIB* dib, bool dither, int bytes, AlphaAt alphaAt,
                 bool withAlpha) {
    // The surface's bit count must equal the pixel size asked for, so a 24-bit surface given to
    // the 32-bit converter is refused.
    if (!SurfaceUsable(dst, uint32_t(bytes * 8))) return false;
    DIBPtr holder = Owned(nullptr);
    // The holder must outlive WriteMaskedRows, since src may point into the widened copy it owns.
    const SPackedDIB* src = As24(dib, holder);
    if (!src) return false;
    WriteMaskedRows(dst, RowsOf(src), dither, bytes, alphaAt, withAlpha);
    return true;
}

bool ConvertB(const SSurfaceDesc& dst, const SPackedDIB* dib, bool dither, int bytes) {
    return WriteMasked(
        dst, dib, dither, bytes, [](uint32_t, uint32_t) { return 0u; }, false);
}

bool ConvertA(const SSurfaceDesc& dst, const SPackedDIB* dib, const SPackedDIB* alpha, bool dither,
              bool alphaOption, bool invert, int bytes) {
    const SPixelChannel alphaChannel(dst.m_alphaMask);
    // A surface without alpha bits, or a call without an alpha bitmap, gets colour only; an alpha
    // bitmap that is given but fails DIB_IsValid fails the whole call.
    if (alphaChannel.m_width == 0 || !alpha) return ConvertB(dst, dib, dither, bytes);
    if (!DIB_IsValid(alpha)) return false;
    // The alpha picture is reduced to what the surface can hold, then read as
    // grey levels (the grey ramp of 256 makes each index its level).
    const int depth = alphaChannel.m_width == 1 ? 1 : (alphaChannel.m_width <= 4 ? 4 : 8);
    // Example: a 4-bit alpha mask gives depth 4, so the alpha is reduced to 16 levels, with
    // alphaOption as its dither flag. It is then widened back to 8 bits on the grey ramp, so each
    // index read below is its grey level.
    DIBPtr reduced = Owned(DIB_ConvertDepthBlock(alpha, depth, alphaOption, nullptr, false));
    if (!reduced) return false;
    DIBPtr levels = Owned(DIB_ConvertDepthBlock(reduced.get(), 8, false, nullptr, true));
    if (!levels) return false;
    const SPackedDIB* a = levels.get();
    const uint32_t aRow = DIB_RowBytes(a->m_width, 8);
    // The lambda reads 'levels' by reference, and that bitmap lives through the whole WriteMasked
    // call; picture row y is bitmap row height - 1 - y, because the bitmap is bottom-up.
    auto alphaAt = [&](uint32_t x, uint32_t y) -> uint32_t {
        if (x >= uint32_t(a->m_width) || y >= uint32_t(a->m_height)) return 255;
        uint32_t level = DIB_Pixels(a)[size_t(a->m_height - 1 - y) * aRow + x];
        return invert ? 255 - level : level;
    };
    return WriteMasked(dst, dib, dither, bytes, alphaAt, true);
}

bool ToSurfacePal(const SSurfaceDesc& dst, SPaletteEntry* entries, const SPackedDIB* dib, bool dither,
                  bool grey, int bits) {
    if (!entries || !SurfaceUsable(dst, uint32_t(bits)) || !DIB_IsValid(dib)) return false;
    DIBPtr reduced = Owned(DIB_ConvertDepthBlock(dib, bits, dither, nullptr, grey));
    if (!reduced) return false;
    const SPackedDIB* r = reduced.get();
    // At most 256 entries are written; the table is stored blue, green, red, so the bytes are
    // swapped into the entry's red, green, blue order.
    const uint32_t count = std::min<uint32_t>(DIB_ColorCount(r), 256);
    const uint8_t* table = DIB_ColorTable(r);
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = SPaletteEntry{table[i * 4 + 2], table[i * 4 + 1], table[i * 4], 0};
    const uint32_t width = std::min<uint32_t>(dst.m_width, uint32_t(r->m_width));
    const uint32_t height = std::min<uint32_t>(dst.m_height, uint32_t(r->m_height));
    const uint32_t rowBytes = DIB_RowBytes(r->m_width, bits);
    // fullBytes counts the whole bytes of the clipped width: at 4 bits and width 5 it is 2, which
    // covers pixels 0 to 3, and the loop below packs pixel 4 alone; at 8 bits that loop never
    // runs.
    const uint32_t fullBytes = width * uint32_t(bits) / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = DIB_Pixels(r) + size_t(r->m_height - 1 - y) * rowBytes;
        uint8_t* d = SurfaceRow(dst, y);
        std::memcpy(d, s, fullBytes);
        // A last byte shared with pixels beyond the picture keeps theirs.
        for (uint32_t x = fullBytes * 8 / uint32_t(bits); x < width; ++x)
            PackIndex(d, int(x), bits, UnpackIndex(s, int(x), bits));
    }
    return true;
}

}  // namespace

// The byte count chosen here must agree with dst.m_bitCount, which SurfaceUsable checks.
bool DIB_ConvertB_RGB16(const SSurfaceDesc& dst, const SPackedDIB* dib, bool dither) {
    return ConvertB(dst, dib, dither, 2);
}
bool DIB_ConvertB_RGB24(const SSurfaceDesc& dst, const SPackedDIB* dib, bool dither) {
    return ConvertB(dst, dib, dither, 3);
}
bool DIB_ConvertB_RGB32(const SSurfaceDesc& dst, const SPackedDIB* dib, bool dither) {
    return ConvertB(dst, dib, dither, 4);
}

// Unlike the bitmap forms, the pixel size comes from the surface itself, and the rows are read as
// given with no widening, so m_top, m_step and m_width must describe real memory.
bool Rows24_ConvertB(const SSurfaceDesc& dst, const SRows24& rows, bool dither) {
    const uint32_t bits = dst.m_bitCount;
    if ((bits != 16 && bits != 24 && bits != 32) || !SurfaceUsable(dst, bits) || !rows.m_top) return false;
    WriteMaskedRows(
        dst, rows, dither, int(bits / 8), [](uint32_t, uint32_t) { return 0u; }, false);
    return true;
}

bool DIB_ConvertA_RGB16(const SSurfaceDesc& dst, const SPackedDIB* dib, const SPackedDIB* alpha, bool dither,
                        bool alphaOption, bool invert) {
    return ConvertA(dst, dib, alpha, dither, alphaOption, invert, 2);
}
bool DIB_ConvertA_RGB24(const SSurfaceDesc& dst, const SPackedDIB* dib, const SPackedDIB* alpha, bool dither,
                        bool alphaOption, bool invert) {
    return ConvertA(dst, dib, alpha, dither, alphaOption, invert, 3);
}
bool DIB_ConvertA_RGB32(const SSurfaceDesc& dst, const SPackedDIB* dib, const SPackedDIB* alpha, bool dither,
                        bool alphaOption, bool invert) {
    return ConvertA(dst, dib, alpha, dither, alphaOption, invert, 4);
}

bool DIB_ToSurfacePal1(const SSurfaceDesc& dst, SPaletteEntry* entries, const SPackedDIB* dib, bool dither,
                       bool grey) {
    return ToSurfacePal(dst, entries, dib, dither, grey, 1);
}
bool DIB_ToSurfacePal4(const SSurfaceDesc& dst, SPaletteEntry* entries, const SPackedDIB* dib, bool dither,
                       bool grey) {
    return ToSurfacePal(dst, entries, dib, dither, grey, 4);
}
bool DIB_ToSurfacePal8(const SSurfaceDesc& dst, SPaletteEntry* entries, const SPackedDIB* dib, bool dither,
                       bool grey) {
    return ToSurfacePal(dst, entries, dib, dither, grey, 8);
}

SPackedDIB* DIB_FromBitmap(const SSurfaceDesc& src, int bits, const SPaletteEntry* entries) {
    const uint32_t srcBits = src.m_bitCount;
    if (!SurfaceUsable(src, srcBits) ||
        (srcBits != 1 && srcBits != 4 && srcBits != 8 && srcBits != 16 && srcBits != 24 && srcBits != 32))
        return nullptr;
    // A requested depth of 0 keeps the surface's own depth.
    if (bits == 0) bits = int(srcBits);
    const bool palette = srcBits <= 8;
    // Palette surfaces hold only indices in their memory, so their colours must come from entries.
    if (palette && !entries) return nullptr;
    // A palette target must match the source depth: its rows are copied as packed indices and
    // never reduced.
    if (bits <= 8 && uint32_t(bits) != srcBits) return nullptr;
    if (src.m_width > uint32_t(kDIBMaxSide) || src.m_height > uint32_t(kDIBMaxSide)) return nullptr;
    SPackedDIB* dib = DIB_Create(int32_t(src.m_width), int32_t(src.m_height), bits);
    if (!dib) return nullptr;
    const uint32_t rowBytes = DIB_RowBytes(dib->m_width, bits);
    if (bits <= 8) {
        uint8_t* table = DIB_ColorTable(dib);
        // 1 << bits entries are read, so the caller's palette must hold 2, 16 or 256 entries.
        for (int i = 0; i < (1 << bits); ++i) {
            table[i * 4] = entries[i].m_blue;
            table[i * 4 + 1] = entries[i].m_green;
            table[i * 4 + 2] = entries[i].m_red;
        }
        // Surface row y goes to bitmap row height - 1 - y, which turns top-down into bottom-up;
        // only the used bytes of each row are copied.
        for (uint32_t y = 0; y < src.m_height; ++y)
            std::memcpy(DIB_Pixels(dib) + size_t(src.m_height - 1 - y) * rowBytes, SurfaceRow(src, y),
                        (src.m_width * srcBits + 7) / 8);
        return dib;
    }
    const SPixelFormat in(src.m_redMask, src.m_greenMask, src.m_blueMask);
    const uint32_t* m = DIB_Masks(dib);
    // A bitmap without masks (24 bits) takes plain 8-8-8 channels, red highest.
    const SPixelFormat out = m ? SPixelFormat(m[0], m[1], m[2]) : SPixelFormat(0xFF0000, 0xFF00, 0xFF);
    const int inBytes = int(srcBits / 8), outBytes = bits / 8;
    for (uint32_t y = 0; y < src.m_height; ++y) {
        const uint8_t* s = SurfaceRow(src, y);
        uint8_t* d = DIB_Pixels(dib) + size_t(src.m_height - 1 - y) * rowBytes;
        for (uint32_t x = 0; x < src.m_width; ++x) {
            uint32_t p = PixelLoad(s + x * inBytes, inBytes);
            // Each channel is read to 8 bits through the surface mask and stored at the target's
            // width. A 5-bit red of 25 reads back as 200 by the header's top-bit rule, and goes
            // unchanged into an 8-bit channel.
            uint32_t q = out.m_red.Store(in.m_red.Load(p)) | out.m_green.Store(in.m_green.Load(p)) |
                         out.m_blue.Store(in.m_blue.Load(p));
            PixelStore(d + x * outBytes, outBytes, q);
        }
    }
    return dib;
}

bool DIB_Draw(const SSurfaceDesc& dst, int x, int y, int width, int height, const SPackedDIB* dib, int srcX,
              int srcY, uint32_t rop) {
    const uint32_t bits = dst.m_bitCount;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (!SurfaceUsable(dst, bits)) return false;
    // Clip the rectangle to the surface, moving the source corner with it.
    int64_t x0 = x, y0 = y, x1 = int64_t(x) + width, y1 = int64_t(y) + height;
    if (x0 < 0) {
        srcX -= int(x0);
        x0 = 0;
    }
    if (y0 < 0) {
        srcY -= int(y0);
        y0 = 0;
    }
    // An empty or negative rectangle leaves x1 <= x0 or y1 <= y0, and the loops below then write
    // nothing.
    x1 = std::min<int64_t>(x1, dst.m_width);
    y1 = std::min<int64_t>(y1, dst.m_height);
    const int bytes = int(bits / 8);
    // Without a bitmap only the two fills are accepted; they set every byte to 0 or 0xFF, whatever
    // the masks.
    if (!dib) {
        if (rop != kRopBlackness && rop != kRopWhiteness) return false;
        for (int64_t row = y0; row < y1; ++row)
            if (x1 > x0)
                std::memset(SurfaceRow(dst, uint32_t(row)) + x0 * bytes, rop == kRopBlackness ? 0 : 0xFF,
                            size_t(x1 - x0) * bytes);
        return true;
    }
    // Copies need a masked surface, so 8-bit surfaces are refused here, although they pass the
    // fill case above.
    if (rop != kRopSrcCopy || bits == 8) return false;
    DIBPtr holder = Owned(nullptr);
    const SPackedDIB* src = As24(dib, holder);
    if (!src) return false;
    const SPixelFormat f(dst.m_redMask, dst.m_greenMask, dst.m_blueMask);
    const uint32_t srcRow = DIB_RowBytes(src->m_width, 24);
    for (int64_t row = y0; row < y1; ++row) {
        int64_t sy = srcY + (row - y0);
        // Destination pixels whose source position lies outside the bitmap are skipped and keep
        // their contents.
        if (sy < 0 || sy >= src->m_height) continue;
        const uint8_t* s = DIB_Pixels(src) + size_t(src->m_height - 1 - sy) * srcRow;
        uint8_t* d = SurfaceRow(dst, uint32_t(row));
        for (int64_t col = x0; col < x1; ++col) {
            int64_t sx = srcX + (col - x0);
            if (sx < 0 || sx >= src->m_width) continue;
            const uint8_t* p = s + sx * 3;
            PixelStore(d + col * bytes, bytes,
                       f.m_red.Store(p[2]) | f.m_green.Store(p[1]) | f.m_blue.Store(p[0]));
        }
    }
    return true;
}
