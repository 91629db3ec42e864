// JPEG data into packed bitmaps, through the platform's decoder.
#include <vector>

#include "core/Image.h"
#include "core/ImageFile.h"
#include "core/JPEGFrame.h"
#include "core/VFSFile.h"
#include "platform/image/JPEGDecoder.h"

namespace {
// SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameMarker(uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}
uint32_t Big16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
}  // namespace

bool JPEG_ReadFrame(const uint8_t* data, size_t size, SJPEGFrame* out) {
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    SJPEGFrame frame;
    bool haveFrame = false;
    size_t at = 2;
    for (;;) {
        // A marker: 0xFF, any number of fill bytes 0xFF, its code.
        if (at >= size || data[at] != 0xFF) return false;
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size) return false;
        const uint8_t code = data[at++];
        // A stuffed zero belongs to entropy-coded data, which comes only
        // after a scan's header; a second start, or the end before a scan,
        // leaves no picture.
        if (code == 0x00 || code == 0xD8 || code == 0xD9) return false;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;  // no length
        if (size - at < 2) return false;
        const size_t length = Big16(data + at);
        if (length < 2 || length > size - at) return false;
        const uint8_t* segment = data + at + 2;
        const size_t n = length - 2;
        at += length;
        if (IsFrameMarker(code)) {
            // Precision, height, width, component count, 3 bytes a component.
            if (haveFrame || n < 6 || n != 6 + 3 * size_t(segment[5])) return false;
            frame.height = int32_t(Big16(segment + 1));
            frame.width = int32_t(Big16(segment + 3));
            frame.components = segment[5];
            frame.progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
            if (frame.width == 0 || frame.height == 0 || frame.components == 0) return false;
            haveFrame = true;
        } else if (code == 0xDA) {
            // The first scan: its component count, 2 bytes a component, and
            // the spectral and approximation bytes; the coded data follows.
            if (!haveFrame || n < 1 || segment[0] == 0 || segment[0] > 4 || n != 4 + 2 * size_t(segment[0]) ||
                segment[0] > frame.components)
                return false;
            if (out) *out = frame;
            return true;
        }
    }
}

SPackedDIB* DIB_ReadJPEGMemory(const uint8_t* data, size_t size) {
    // The decoder is given only a stream whose markers hold together, and
    // its frame is the one they describe.
    SJPEGFrame frame;
    SJPEGInfo info;
    if (!JPEG_ReadFrame(data, size, &frame) || !Image_JPEGInfo(data, size, info)) return nullptr;
    if (info.m_width != frame.width || info.m_height != frame.height) return nullptr;
    // One channel: 8 bits with the grey table; colour: 24 bits, blue first.
    const int bits = info.m_channels == 1 ? 8 : 24;
    SPackedDIB* dib = DIB_Create(info.m_width, info.m_height, bits);
    if (!dib) return nullptr;
    if (bits == 8) {
        uint8_t* table = DIB_ColorTable(dib);
        for (int i = 0; i < 256; ++i) table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = uint8_t(i);
    }
    // The decoder fills the bottom-up rows from the picture's top.
    const int32_t pitch = int32_t(DIB_RowBytes(info.m_width, bits));
    if (!Image_JPEGDecode(data, size, DIB_Pixels(dib), info.m_width, pitch, info.m_height, info.m_channels,
                          true)) {
        DIB_Free(dib);
        return nullptr;
    }
    return dib;
}

bool JPEG_ReadFromFile(CImage& image, CVFSFile& file, int32_t length) {
    std::vector<uint8_t> bytes;
    if (!Image_ReadFileBytes(file, length < 0 ? -1 : length, bytes)) return false;
    SPackedDIB* dib = DIB_ReadJPEGMemory(bytes.data(), bytes.size());
    if (!dib) return false;
    image.Adopt(dib);
    return true;
}

bool CImage::LoadJPEG(const char* path) {
    CVFSFile file;
    if (!path || !file.Open(path, CVFSFile::kModeRead)) return false;
    Adopt(nullptr);
    bool ok = JPEG_ReadFromFile(*this, file, -1);
    file.Close();
    return ok;
}
