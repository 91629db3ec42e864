// A font rasterizer for tests that look for drawn text by its pixels: every
// glyph but the blank is a solid block three pixels wide and eight high in a
// cell four wide.
#pragma once

#include <cstdint>

#include "platform/font/FontRaster.h"

class CBlockRasterizer : public IFontRasterizer {
public:
    bool Select(const SFontRequest&) override { return true; }
    bool Extent(uint8_t, int32_t& w, int32_t& h) override {
        w = 4;
        h = 8;
        return true;
    }
    void Draw(uint8_t c, SFontCanvas& canvas, int x, int y) override {
        if (c == ' ') return;
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 3; ++i) canvas.Set(x + i, y + j);
    }
};
