/*
 * Creates game textures that join their project's texture list at the front and take the owner's
 * current project id. Read parses the record header, rearranges its seven flag bytes into the
 * eight-byte flag array, reads the stored colour and alpha images, and makes a stamp from a CRC-32
 * of those images' bytes mixed with the width and height. CreateSurface runs later through
 * LoadImage. It asks ChooseFormat for a device format at the depth EffectiveDepth gives, then
 * makes the surfaces. It fills the staging surface from the texture cache, or else from the
 * pictures or with white, writes the cache, and finishes with FillFromStaging. m_flags[6] records
 * that the surface is made.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/CRC32.h"
#include "core/PackedDIB.h"
#include "core/PixelConvert.h"
#include "core/VFSFile.h"
#include "e3d/Device.h"
#include "e3d/RecordReader.h"
#include "e3d/Screen.h"
#include "world/World.h"
#include "world/scene/GameScene.h"
#include "world/templates/GameTexture.h"
#include "world/templates/Project.h"

// The base gets the owner's screen or null, and both images start empty at 0 by 0.
CGameTexture::CGameTexture(CProjectList* owner, CProject* project)
    : CE3DTexture(owner ? owner->m_screen : nullptr),
      m_project(project),
      m_owner(owner),
      m_colorImage(0, 0, 0),
      m_alphaImage(0, 0, 0) {
    m_type = kNodeTypeGameTexture;
    // This is only a starting value; Read replaces it with the record's project id.
    if (owner) m_projectId = owner->m_currentProjectId;
    if (project) {
        m_projectNext = project->m_textures;
        if (m_projectNext) m_projectNext->m_projectPrev = this;
        project->m_textures = this;
        ++project->m_textureCount;
    }
}

// This unlinks in the same way as a material: a null prev means it is the head, which then moves
// on to next.
CGameTexture::~CGameTexture() {
    if (m_indexed && m_owner) m_owner->m_textureIndex.Remove(m_indexKey, this);
    if (m_project) {
        if (m_projectPrev)
            m_projectPrev->m_projectNext = m_projectNext;
        else if (m_project->m_textures == this)
            m_project->m_textures = m_projectNext;
        if (m_projectNext) m_projectNext->m_projectPrev = m_projectPrev;
        --m_project->m_textureCount;
    }
}

// The key is built from the project id and texture id that the record set, and any entry under the
// old key is removed first.
void CGameTexture::Index() {
    if (!m_owner) return;
    if (m_indexed) m_owner->m_textureIndex.Remove(m_indexKey, this);
    m_indexKey = CIdPairIndex::Key(m_projectId, m_textureId);
    m_owner->m_textureIndex.Add(m_indexKey, this);
    m_indexed = 1;
}

void CGameTexture::MarkReplaced() {
    m_gameFlags |= kReplaced;
    m_skip = 1;  // the screen's look-ups pass over it
}

// An old version returns false without printing to the console.
bool CGameTexture::Read(CVFSFile& file, int version, const char* path) {
    if (version < kContentFirstVersion) return false;
    // The bytes are held here because the array's byte 7 belongs to the texture and is not in the
    // record.
    uint8_t flags[7];
    {
        CE3DRecordReader in(file);
        CStrBuf name;
        Content_ReadName(in, name);
        in.SkipString();
        in.SkipString();
        // Width, height, the depths, the flags and the engine's values are stored as they are
        // read; only the name, texture id, project id and reduction wait for Ok().
        m_width = in.U32();
        m_height = in.U32();
        const uint32_t id = in.U32();
        m_colorDepth = in.U32();
        m_wantedDepth = in.U32();
        m_alphaDepth = in.U32();
        m_fourth = in.U32();
        in.Bytes(flags, 7);
        m_mipmapped = in.U8();
        const uint32_t reduction = in.U32();
        const uint16_t projectId = in.U16();
        m_engineWord = in.U32();
        m_byte = in.U8();
        m_gameFlags = in.U8();
        in.Skip(5);
        if (!in.Ok()) return false;
        m_name = std::move(name);  // read at its size: taken over, not copied
        m_textureId = id;
        m_projectId = projectId;
        m_maxReduction = int32_t(reduction);
    }
    // Bytes 1 to 6 and 8; byte 7 (the surface is made) is the texture's own.
    std::memcpy(m_flags, flags, 6);
    // Clearing byte 7 means a texture that is read again counts as having no surface yet.
    m_flags[6] = 0;
    m_flags[7] = flags[6];
    // The pictures are read where they lie when the surface is made; the
    // stamp of the texture cache is the CRC-32 of their stored bytes, so a
    // cache file of other pictures is never taken.
    const uint32_t start = file.Tell();
    // m_flags[4] is flag byte 5 (a colour image follows) and m_flags[5] is byte 6 (an alpha image
    // follows); a texture with neither keeps start == end.
    if (m_flags[4] && !ReadStoredImageSet(m_colorImage, file, version, false, path)) return false;
    if (m_flags[5] && !ReadStoredImageSet(m_alphaImage, file, version, false, path)) return false;
    const uint32_t end = file.Tell();
    CCRC32 crc;
    // With end before start no memory is asked for; a null result from MemoryAt also falls through
    // to reading in chunks.
    if (const uint8_t* bytes = end >= start ? file.MemoryAt(start, end - start) : nullptr) {
        // The project's file read whole: its bytes where they lie.
        crc.Update(bytes, end - start);
    } else {
        // Read again a chunk at a time, into a buffer the reads fill (not
        // cleared first).
        const uint32_t room = end - start < 65536u ? end - start : 65536u;
        // The buffer is at most 64 KiB and at least 1 byte, so zero image bytes still allocate and
        // the loop below does nothing. For example, 150000 bytes are read as 65536, 65536 and
        // 18928.
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[room ? room : 1]);
        for (uint32_t at = start; at < end;) {
            const uint32_t n = end - at < room ? end - at : room;
            // Any short read fails the whole Read.
            if (file.ReadAt(at, chunk.get(), n) != n) return false;
            crc.Update(chunk.get(), n);
            at += n;
        }
    }
    // Folding in the width and height gives the same picture bytes at another size a different
    // stamp; with a width and height of 0 the stamp is the bare CRC.
    m_stamp = crc.GetValue() ^ (m_width * 2654435761u) ^ m_height;
    // The file is left at the end of the images, and Read returns whether the seek succeeded.
    return file.Seek(end);
}

// With setting 16, a wanted depth of 32 gives 16. With setting 64, wanted 16 and colour depth 24
// give 32. With setting 32, the wanted depth is returned unchanged, and any wanted depth under 16
// always stays as it is.
uint32_t CGameTexture::EffectiveDepth(int32_t setting) const {
    uint32_t depth = m_wantedDepth;
    if (setting == 16 && depth > 16) depth = 16;
    if (setting == 64 && depth >= 16 && (m_colorDepth > 23 || (m_flags[5] && m_alphaDepth > 4))) depth = 32;
    return depth;
}

namespace {

// Each pass clears the lowest set bit, so 0xFF000000 gives 8.
int AlphaBits(uint32_t mask) {
    int n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

// The device's RGB format nearest to the depth, with alpha bits when the
// texture has an alpha picture (and without when it has none): the
// difference in bit count first, then in alpha bits.
const DDPIXELFORMAT* ChooseFormat(const std::vector<DDPIXELFORMAT>& formats, uint32_t depth, bool alpha) {
    // Example for depth 32 with alpha: a 32-bit format with 8 alpha bits scores 0, a 16-bit one
    // with 4 alpha bits scores 16*4 + 4 = 68, and a 32-bit one with no alpha scores 64 + 8 = 72. A
    // score must be strictly lower to win, so ties keep the earlier format.
    const DDPIXELFORMAT* best = nullptr;
    int bestScore = 0;
    for (const DDPIXELFORMAT& f : formats) {
        if (!(f.dwFlags & DDPF_RGB) || (f.dwFlags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 |
                                                     DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)))
            continue;
        if (f.dwRGBBitCount != 16 && f.dwRGBBitCount != 24 && f.dwRGBBitCount != 32) continue;
        // A format counts as having alpha only when it has both the flag and a non-zero mask.
        const int hasAlpha = (f.dwFlags & DDPF_ALPHAPIXELS) && f.dwRGBAlphaBitMask ? 1 : 0;
        const int bits = int(f.dwRGBBitCount) - int(depth);
        int score = (bits < 0 ? -bits : bits) * 4;
        if (hasAlpha != (alpha ? 1 : 0)) score += 64;
        if (alpha) score += 8 - (AlphaBits(f.dwRGBAlphaBitMask) > 8 ? 8 : AlphaBits(f.dwRGBAlphaBitMask));
        if (!best || score < bestScore) {
            best = &f;
            bestScore = score;
        }
    }
    // This is null when no 16, 24 or 32-bit non-palette RGB format is listed.
    return best;
}

}  // namespace

bool CGameTexture::CreateSurface() {
    CE3DScreen* screen = m_screen;
    CE3DDevice* device = screen ? screen->m_currentDevice : nullptr;
    if (!device) return false;
    // When the surface is already made and a staging surface exists, nothing more is done.
    if (m_flags[6] && Staging()) return true;
    const bool alpha = m_flags[5] != 0;
    const DDPIXELFORMAT* f =
        ChooseFormat(device->m_textureFormats, EffectiveDepth(screen->m_textureQuality), alpha);
    if (!f) {
        if (m_owner && m_owner->m_scene)
            m_owner->m_scene->World().Console().Print(
                "Could not find a suitable Textureformat. Consider this a severe error.");
        return false;
    }
    SSurfacePixelFormat format;
    format.flags = f->dwFlags;
    format.bitCount = f->dwRGBBitCount;
    format.rMask = f->dwRBitMask;
    format.gMask = f->dwGBitMask;
    format.bMask = f->dwBBitMask;
    format.aMask = f->dwRGBAlphaBitMask;
    // A zero width or height is made at 8.
    const int w = m_width ? int(m_width) : 8, h = m_height ? int(m_height) : 8;
    CreateSurfaces(w, h, format);
    // Whether CreateSurfaces succeeded is judged only by whether a staging surface now exists.
    if (!Staging()) return false;
    m_flags[6] = 1;
    // The cache is used only when the screen has a cache folder and the texture has a picture.
    const bool cache = !screen->m_cacheFolder.IsEmpty() && !m_noImage;
    // A cache hit skips filling and writing alike.
    if (!(cache && ReadCache())) {
        SDDSurfaceDesc d;
        if (Staging()->Lock(&d) != kDD_OK) return false;
        const SSurfaceDesc dst{d.width,
                               d.height,
                               d.pitch,
                               static_cast<uint8_t*>(d.surface),
                               d.pixelFormat.bitCount,
                               d.pixelFormat.rMask,
                               d.pixelFormat.gMask,
                               d.pixelFormat.bMask,
                               d.pixelFormat.aMask};
        bool ok = false;
        // Each row starts at a multiple of the pitch, which may be wider than width times bytes
        // per pixel; for example, 64 pixels at 16 bits fill 128 bytes a row.
        if (m_noImage || !m_flags[4]) {
            // No picture: white, so that the lit colour shows.
            for (uint32_t y = 0; y < d.height; ++y)
                std::memset(static_cast<uint8_t*>(d.surface) + size_t(y) * size_t(d.pitch), 0xFF,
                            size_t(d.width) * (d.pixelFormat.bitCount / 8));
            ok = true;
        } else if (ReadStoredImage(m_colorImage) && (!alpha || ReadStoredImage(m_alphaImage))) {
            // The pictures at the staging surface's size (the device may ask
            // for a reduced or a power-of-two one).
            if (m_colorImage.GetWidth() != int32_t(d.width) || m_colorImage.GetHeight() != int32_t(d.height))
                DIB_Scale(m_colorImage, int32_t(d.width), int32_t(d.height), 0);
            if (alpha && (m_alphaImage.GetWidth() != int32_t(d.width) ||
                          m_alphaImage.GetHeight() != int32_t(d.height)))
                DIB_Scale(m_alphaImage, int32_t(d.width), int32_t(d.height), 0);
            const SPackedDIB* dib = m_colorImage.GetBitmap();
            const SPackedDIB* mask = alpha ? m_alphaImage.GetBitmap() : nullptr;
            // Any bit count other than 16 or 24 goes to the 32-bit converters, though ChooseFormat
            // offers only 16, 24 and 32.
            switch (d.pixelFormat.bitCount) {
                case 16:
                    ok = mask ? DIB_ConvertA_RGB16(dst, dib, mask, true, false, false)
                              : DIB_ConvertB_RGB16(dst, dib, true);
                    break;
                case 24:
                    ok = mask ? DIB_ConvertA_RGB24(dst, dib, mask, false, false, false)
                              : DIB_ConvertB_RGB24(dst, dib, false);
                    break;
                default:
                    ok = mask ? DIB_ConvertA_RGB32(dst, dib, mask, false, false, false)
                              : DIB_ConvertB_RGB32(dst, dib, false);
                    break;
            }
            // The pictures are read again when they are needed again.
            m_colorImage.Create(0, 0, 0);
            m_alphaImage.Create(0, 0, 0);
        }
        // Once the lock succeeded, the unlock runs on every path, including a failed conversion.
        Staging()->Unlock();
        if (!ok) return false;
        // The cache is written only after a successful fill.
        if (cache) WriteCache();
    }
    return FillFromStaging();
}
