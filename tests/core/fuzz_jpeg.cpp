// Fuzz target of the JPEG path: the core's own reading of a stream's markers
// (JPEG_ReadFrame), the platform's decoder behind it, and what the core makes
// of a picture: whatever the decoder accepts must give a sound bitmap of the
// stated depth that converts into a surface.
//
// The decoder library is not instrumented, so coverage comes from the core's
// marker reading, which the fuzzer learns its way through (lengths, frame and
// scan headers) to streams the decoder takes further. Every stream the
// decoder decodes whole must be one whose markers the core read, of the same
// size and kind: a picture the core would refuse, or read as another size,
// stops the run. The build makes seed pictures of many kinds
// (tests/core/jpeg_seeds.sh) in <build>/tests/core/seeds_jpeg. Start from them:
//   mkdir -p corpus && ./fuzz_jpeg corpus build-fuzz/tests/core/seeds_jpeg
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/Image.h"
#include "core/JPEGFrame.h"
#include "core/PixelConvert.h"
#include "platform/image/JPEGDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SJPEGFrame frame;
    const bool framed = JPEG_ReadFrame(data, size, &frame);
    SJPEGInfo info;
    // Pictures of up to 4 million pixels are decoded on their own too.
    if (Image_JPEGInfo(data, size, info) && int64_t(info.m_width) * info.m_height <= (4 << 20)) {
        const int32_t pitch = info.m_width * info.m_channels;
        std::vector<uint8_t> pixels(size_t(pitch) * size_t(info.m_height));
        if (Image_JPEGDecode(data, size, pixels.data(), info.m_width, pitch, info.m_height, info.m_channels,
                             false) &&
            (!framed || frame.width != info.m_width || frame.height != info.m_height ||
             (frame.components == 1) != (info.m_channels == 1)))
            std::abort();
    }
    SPackedDIB* dib = DIB_ReadJPEGMemory(data, size);
    if (!dib) return 0;
    if (!framed || !DIB_IsValid(dib) || (dib->m_bitCount != 8 && dib->m_bitCount != 24)) std::abort();
    std::vector<uint8_t> surface(8 * 8 * 2);
    SSurfaceDesc desc{8, 8, 16, surface.data(), 16, 0xF800, 0x07E0, 0x001F, 0};
    if (!DIB_ConvertB_RGB16(desc, dib, false)) std::abort();
    DIB_Free(dib);
    return 0;
}
