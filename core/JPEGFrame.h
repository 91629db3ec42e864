// The frame a JPEG stream's markers describe, read by the core itself before
// the platform's decoder is given the stream: the markers from the start of
// the image to the first scan's header, each segment's length within the
// data, one frame header before that scan. A stream whose markers do not
// hold together is refused here, whatever the decoder would make of it.
#pragma once

#include <cstddef>
#include <cstdint>

struct SJPEGFrame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0;  // 1 grey, 3 colour, 4 CMYK or YCCK
    bool progressive = false;
};

// False when the data is not a JPEG stream as far as its first scan's
// header: no start of image, a marker where none may stand, a segment that
// runs past the data, no frame header or a second one, a frame or scan
// header of a length its counts do not give, a picture of no width or
// height, or the end of the image before any scan.
bool JPEG_ReadFrame(const uint8_t* data, size_t size, SJPEGFrame* out);
