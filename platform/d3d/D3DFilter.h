// The texture filters of the render states TEXTUREMAG and TEXTUREMIN, the
// older form of a stage's filters: one value says the filter and, for
// minification, the mip maps with it.
#pragma once

#include <cstdint>

enum : uint32_t {
    D3DFILTER_NEAREST = 1,
    D3DFILTER_LINEAR = 2,
    D3DFILTER_MIPNEAREST = 3,
    D3DFILTER_MIPLINEAR = 4,
    D3DFILTER_LINEARMIPNEAREST = 5,
    D3DFILTER_LINEARMIPLINEAR = 6,
};
