// Exact pixels of the software drawing routines on 8-bit (3-3-2 and palette),
// 16-bit (5-6-5 and 5-5-5) and 32-bit surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e3d/DrawRoutines.h"
#include "e3d/Surface.h"

namespace {

using Points = std::set<std::pair<int, int>>;

// One format under test: the name goes into the SCOPED_TRACE label, so a failing pixel reports
// which format it was drawn in.
struct SFormatCase {
    const char* name;
    SSurfacePixelFormat format;
};

// Eight-bit direct-colour format: red in the top three bits (0xE0), green in the next three
// (0x1C), blue in the low two (0x03).
SSurfacePixelFormat Rgb332() {
    return SSurfacePixelFormat::Masks(8, 0xE0, 0x1C, 0x03);
}

// Every shape case runs once per entry here. Indexed8 is not in the list; the palette surface gets
// its own test further down.
std::vector<SFormatCase> Formats() {
    return {{"332", Rgb332()},
            {"565", SSurfacePixelFormat::Rgb565()},
            {"555", SSurfacePixelFormat::Rgb555()},
            {"8888", SSurfacePixelFormat::Xrgb8888()}};
}

// Reads the stored value at (x, y) as little-endian bytes: one byte at 8 bits, two at 16, and four
// for any other size. Callers keep x and y inside the surface, since nothing here checks the
// range.
uint32_t ReadAt(const CE3DSurface& s, int x, int y) {
    const uint8_t* p = s.Bits() + y * s.Pitch() + x * int(s.m_bytesPerPixel);
    switch (s.m_bytesPerPixel) {
        case 1:
            return p[0];
        case 2:
            return uint32_t(p[0]) | uint32_t(p[1]) << 8;
        default:
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

// The set of pixels that are not 0.
Points Lit(const CE3DSurface& s) {
    Points out;
    // Scans the surface row by row. Exact comparison against an expected set relies on every
    // undrawn pixel reading 0 after Create.
    for (int y = 0; y < s.m_height; ++y)
        for (int x = 0; x < s.m_width; ++x)
            if (ReadAt(s, x, y)) out.insert({x, y});
    return out;
}

// Inclusive on both ends, so Row(5, 2, 9) holds 8 points; x1 below x0 gives an empty set.
Points Row(int y, int x0, int x1) {
    Points p;
    for (int x = x0; x <= x1; ++x) p.insert({x, y});
    return p;
}

Points Column(int x, int y0, int y1) {
    Points p;
    for (int y = y0; y <= y1; ++y) p.insert({x, y});
    return p;
}

// Set union, so shared pixels such as a rectangle's corners, named by both a row and a column,
// count once.
Points Join(std::initializer_list<Points> parts) {
    Points out;
    for (const Points& p : parts) out.insert(p.begin(), p.end());
    return out;
}

// One drawing case: an optional clip, a callback that draws onto the locked surface, and the exact
// set of pixels that must end up non-zero.
struct SShapeCase {
    const char* what;
    SSurfaceRect clip;  // right 0: the whole surface
    std::function<void(CE3DSurface&)> draw;
    Points expected;
    bool redAsIndexAt8 = false;  // the 8-bit routine stores r as the pixel byte
};

// The colour every shape case draws with: every channel non-zero in every format.
constexpr uint8_t kR = 200, kG = 100, kB = 50;

// Each case gets a fresh 16x16 surface per format, so nothing from an earlier case leaks in. It
// checks two things: the lit set must match exactly (no stray or missing pixels), and each
// expected pixel must hold the packed colour.
void RunShapeCases(const std::vector<SShapeCase>& cases) {
    for (const SFormatCase& fc : Formats()) {
        for (const SShapeCase& c : cases) {
            SCOPED_TRACE(std::string(fc.name) + ": " + c.what);
            CE3DSurface s(nullptr);
            ASSERT_TRUE(s.Create(16, 16, true, fc.format));
            ASSERT_TRUE(s.Lock());
            // ClampClip runs after the clip is installed; a test further down covers a clip set
            // without it.
            if (c.clip.right) {
                s.m_clipRect = c.clip;
                s.ClampClip();
            }
            c.draw(s);
            EXPECT_EQ(Lit(s), c.expected);
            // Pack yields a 32-bit value, but only one byte is stored at 8 bits, so the comparison
            // keeps the low byte; for 3-3-2 this is 0xCC.
            uint32_t colour = s.Pack(kR, kG, kB) & (s.m_bytesPerPixel == 1 ? 0xFF : 0xFFFFFFFF);
            // Cases flagged this way expect the byte 200 itself at 8 bits rather than the packed
            // 0xCC.
            if (c.redAsIndexAt8 && s.m_bytesPerPixel == 1) colour = kR;
            for (const auto& p : c.expected)
                EXPECT_EQ(ReadAt(s, p.first, p.second), colour) << p.first << "," << p.second;
            s.Unlock();
        }
    }
}

// Captures the endpoints by value, so the same closure can be replayed on each format's surface;
// DrawLine must also report success.
auto Line(int x0, int y0, int x1, int y1) {
    return [=](CE3DSurface& s) { EXPECT_TRUE(s.DrawLine(x0, y0, x1, y1, kR, kG, kB)); };
}

// Worked for 5-6-5: 200>>3 = 11001, 100>>2 = 011001, 50>>3 = 00110, joined as 1100 1011 0010 0110
// = 0xCB26. The 5-5-5 value follows the same way with green cut to five bits.
TEST(DrawPacking, ChannelsPackByTheSurfaceShifts) {
    struct {
        SSurfacePixelFormat format;
        uint32_t expected;
    } cases[] = {
        {Rgb332(), 0xCC},  // 110 011 00
        {SSurfacePixelFormat::Rgb565(), 0xCB26},
        {SSurfacePixelFormat::Rgb555(), 0x6586},
        {SSurfacePixelFormat::Xrgb8888(), 0xC86432},
        {SSurfacePixelFormat::Indexed8(), 0},  // no channel masks: nothing to pack into
    };
    for (const auto& c : cases) {
        CE3DSurface s(nullptr);
        ASSERT_TRUE(s.Create(2, 2, true, c.format));
        // bitCount in the failure message tells the formats apart.
        EXPECT_EQ(s.Pack(200, 100, 50), c.expected) << c.format.bitCount;
    }
}

// Every octant is drawn in both directions and checked pixel by pixel, so the stepping along the
// major axis and the rounding on the minor axis are fixed for each. The clip cases treat right and
// bottom as exclusive: a clip of {2, 2, 10, 10} keeps x and y in 2..9.
TEST(DrawLines, AllOctantsAndClipping) {
    // The last case checks that endpoints near the int limits are still cut to the 16 pixels of
    // row 5.
    RunShapeCases({
        {"shallow down-right", {}, Line(0, 0, 10, 2), Join({Row(0, 0, 5), Row(1, 6, 10)})},
        {"shallow up-left", {}, Line(10, 2, 0, 0), Join({Row(2, 5, 10), Row(1, 0, 4)})},
        {"steep down-right", {}, Line(0, 0, 2, 10), Join({{{0, 0}}, Column(1, 1, 5), Column(2, 6, 10)})},
        {"steep up-left", {}, Line(5, 10, 3, 0), Join({{{5, 10}}, Column(4, 5, 9), Column(3, 0, 4)})},
        {"shallow up-right",
         {},
         Line(0, 4, 6, 1),
         Points{{0, 4}, {1, 4}, {2, 4}, {3, 3}, {4, 3}, {5, 2}, {6, 2}}},
        {"shallow down-left", {}, Line(6, 1, 0, 4), Join({Row(1, 4, 6), Row(2, 2, 3), Row(3, 0, 1)})},
        {"steep down-left",
         {},
         Line(3, 0, 1, 6),
         Points{{3, 0}, {2, 1}, {2, 2}, {2, 3}, {1, 4}, {1, 5}, {1, 6}}},
        {"steep up-right",
         {},
         Line(1, 6, 3, 0),
         Points{{1, 6}, {2, 5}, {2, 4}, {2, 3}, {3, 2}, {3, 1}, {3, 0}}},
        {"single point", {}, Line(3, 3, 3, 3), Points{{3, 3}}},
        {"horizontal cut at both ends", {2, 2, 10, 10}, Line(-5, 5, 40, 5), Row(5, 2, 9)},
        {"vertical cut to [T, B-1]", {2, 2, 10, 10}, Line(4, 0, 4, 20), Column(4, 2, 9)},
        // Cut at the right edge its end rounds to y 10 (9.5, ties to even),
        // cut at the bottom edge to x 10: the end lies outside, and the line
        // is dropped rather than drawn with an end held at the edge.
        {"diagonal whose clipped end rounds outside", {2, 2, 10, 10}, Line(0, 0, 11, 11), {}},
        {"left of the clip", {2, 2, 10, 10}, Line(0, 3, 1, 8), {}},
        {"below the clip", {2, 2, 10, 10}, Line(3, 10, 8, 14), {}},
        {"huge coordinates", {}, Line(-2000000000, 5, 2000000000, 5), Row(5, 0, 15)},
    });
}

// Traced for period 6, threshold 3, phase 0 along x 0..11: a pixel is lit when (step + phase) mod
// 6 exceeds 3, which gives x 4, 5, 10, 11. With phase 2 it gives x 2, 3, 8, 9.
TEST(DrawLines, PatternKeepsPixelsAboveTheThreshold) {
    // Builds a closure like Line, with the pattern's period, threshold and phase added.
    auto pattern = [](int x0, int y0, int x1, int y1, uint8_t period, uint8_t threshold, uint8_t phase) {
        return [=](CE3DSurface& s) {
            EXPECT_TRUE(s.DrawPatternLine(x0, y0, x1, y1, kR, kG, kB, period, threshold, phase));
        };
    };
    // In the clipped case the count starts at 0 at x 3, the first kept pixel, so steps 4 and 5
    // land on x 7 and 8. Steps 10 and 11 would fall past the line's end.
    RunShapeCases({
        {"period 6, threshold 3",
         {},
         pattern(0, 0, 11, 0, 6, 3, 0),
         Points{{4, 0}, {5, 0}, {10, 0}, {11, 0}}},
        {"phase shifts the dashes",
         {},
         pattern(0, 0, 11, 0, 6, 3, 2),
         Points{{2, 0}, {3, 0}, {8, 0}, {9, 0}}},
        {"clipping restarts the pattern",
         {3, 0, 16, 16},
         pattern(0, 0, 11, 0, 6, 3, 0),
         Points{{7, 0}, {8, 0}}},
        // A diagonal step is longer than a straight one: the counter runs faster.
        {"diagonal", {}, pattern(0, 0, 5, 5, 4, 1, 0), Points{{1, 1}, {2, 2}, {4, 4}, {5, 5}}},
    });
}

// Corners may be given in any order and must give the same pixels. Clipping keeps the parts of
// edges inside [L, R-1] by [T, B-1] and drops edges that lie wholly outside: a clip of {0, 0, 6,
// 6} keeps row 3 up to x 5 and column 2 up to y 5.
TEST(DrawRects, CornersInAnyOrderAndEdgesCutByTheClip) {
    auto rect = [](int x0, int y0, int x1, int y1) {
        return [=](CE3DSurface& s) { EXPECT_TRUE(s.DrawRect(x0, y0, x1, y1, kR, kG, kB)); };
    };
    auto filled = [](int x0, int y0, int x1, int y1) {
        return [=](CE3DSurface& s) { EXPECT_TRUE(s.DrawFilledRect(x0, y0, x1, y1, kR, kG, kB)); };
    };
    // Rows 3 and 7 over x 2..8 plus columns 2 and 8 over y 3..7, which is 24 distinct pixels after
    // Join.
    const Points outline = Join({Row(3, 2, 8), Row(7, 2, 8), Column(2, 3, 7), Column(8, 3, 7)});
    Points block;
    // Rows 3..7 over x 2..8, which is 35 pixels.
    for (int y = 3; y <= 7; ++y) block = Join({block, Row(y, 2, 8)});
    RunShapeCases({
        {"outline", {}, rect(2, 3, 8, 7), outline},
        {"outline, corners swapped", {}, rect(8, 7, 2, 3), outline},
        {"outline, mixed corners", {}, rect(2, 7, 8, 3), outline},
        {"left edge outside the clip",
         {4, 0, 16, 16},
         rect(2, 3, 8, 7),
         Join({Row(3, 4, 8), Row(7, 4, 8), Column(8, 3, 7)})},
        {"top edge outside the clip",
         {0, 5, 16, 16},
         rect(2, 3, 8, 7),
         Join({Row(7, 2, 8), Column(2, 5, 7), Column(8, 5, 7)})},
        {"right and bottom outside", {0, 0, 6, 6}, rect(2, 3, 8, 7), Join({Row(3, 2, 5), Column(2, 3, 5)})},
        {"every edge outside", {4, 4, 6, 6}, rect(2, 3, 8, 7), {}},
        {"wholly outside", {0, 0, 2, 2}, rect(2, 3, 8, 7), {}},
        {"filled", {}, filled(8, 7, 2, 3), block},
        {"filled and clipped",
         {3, 4, 5, 16},
         filled(2, 3, 8, 7),
         Join({Row(4, 3, 4), Row(5, 3, 4), Row(6, 3, 4), Row(7, 3, 4)})},
        {"filled beyond the surface", {}, filled(-10, 14, 40, 40), Join({Row(14, 0, 15), Row(15, 0, 15)})},
    });
}

// The outline of radius 0 lights its centre, but a disc needs a positive radius. A disc of radius
// two billion centred on the surface must return true yet leave every pixel 0.
TEST(DrawCircles, OutlinesAndDiscs) {
    auto circle = [](int cx, int cy, int r) {
        return [=](CE3DSurface& s) { EXPECT_TRUE(s.DrawCircle(cx, cy, r, kR, kG, kB)); };
    };
    auto disc = [](int cx, int cy, int r) {
        return [=](CE3DSurface& s) { EXPECT_TRUE(s.DrawFilledCircle(cx, cy, r, kR, kG, kB)); };
    };
    // Radius 2 about (6, 6): three pixels on each side and none on the diagonals, which is 12
    // pixels.
    const Points ring2 =
        Join({Row(4, 5, 7), Row(8, 5, 7), Points{{4, 5}, {8, 5}, {4, 6}, {8, 6}, {4, 7}, {8, 7}}});
    // Rows 4 and 8 span 3 pixels and rows 5..7 span 5, which is 21 pixels.
    const Points disc2 = Join({Row(4, 5, 7), Row(5, 4, 8), Row(6, 4, 8), Row(7, 4, 8), Row(8, 5, 7)});
    RunShapeCases({
        {"circle radius 2", {}, circle(6, 6, 2), ring2, true},
        {"circle radius 0 is its centre", {}, circle(6, 6, 0), Points{{6, 6}}, true},
        {"circle cut by the clip",
         {0, 0, 7, 16},
         circle(6, 6, 2),
         Join({Row(4, 5, 6), Row(8, 5, 6), Points{{4, 5}, {4, 6}, {4, 7}}}),
         true},
        {"disc radius 2", {}, disc(6, 6, 2), disc2},
        {"disc radius 0 draws nothing", {}, disc(6, 6, 0), {}},
        {"disc of negative radius draws nothing", {}, disc(6, 6, -3), {}},
        {"disc cut by the clip", {6, 0, 16, 6}, disc(6, 6, 2), Join({Row(4, 6, 7), Row(5, 6, 8)})},
        {"circle wholly left of the clip", {}, circle(-100, 5, 90), {}},
        {"disc of absurd radius is not walked", {}, disc(8, 8, 2000000000), {}},
    });
}

// With clip {2, 2, 10, 10}, coordinate 1 and coordinate 10 on either axis fall outside, as do (-1,
// -1) and (100, 3). PutPixel still returns true for each pixel it skips.
TEST(DrawPixels, PutPixelStaysInsideTheClip) {
    auto put = [](std::vector<std::pair<int, int>> pts) {
        return [=](CE3DSurface& s) {
            for (auto p : pts) EXPECT_TRUE(s.PutPixel(p.first, p.second, kR, kG, kB));
        };
    };
    RunShapeCases({
        {"inside and at every edge",
         {2, 2, 10, 10},
         put({{2, 2}, {9, 9}, {1, 5}, {10, 5}, {5, 1}, {5, 10}, {-1, -1}, {100, 3}}),
         Points{{2, 2}, {9, 9}},
         true},
    });
}

// On a palette surface PutPixel and DrawCircle store r as the byte and ignore g and b; (8, 6) is
// the top of the ring. Scaling and rotation have no 8-bit routine, so both return false.
TEST(DrawPixels, EightBitCircleAndPixelStoreTheIndex) {
    CE3DSurface s(nullptr);
    ASSERT_TRUE(s.Create(16, 16, true, SSurfacePixelFormat::Indexed8()));
    ASSERT_TRUE(s.Lock());
    EXPECT_TRUE(s.PutPixel(1, 1, 77, 1, 2));
    EXPECT_TRUE(s.DrawCircle(8, 8, 2, 42, 0, 0));
    EXPECT_EQ(ReadAt(s, 1, 1), 77u);
    EXPECT_EQ(ReadAt(s, 8, 6), 42u);
    EXPECT_FALSE(s.ScalePixel(1, 1, 128, 128, 128));  // no routine at 8 bits
    EXPECT_FALSE(s.DrawRotated(&s, 1, 0, 0, 0));
    s.Unlock();
}

// Scale 256 keeps a channel; 128 halves it, so 200, 100, 50 become 100, 50, 25 at 32 bits.
// Expected values are compared after Pack, so only the bits each format keeps matter. At 512 every
// channel doubles, and red's 400 is held at 255.
TEST(DrawPixels, ScaledPixelChannels) {
    struct {
        SSurfacePixelFormat format;
        uint32_t scale;
        uint8_t r, g, b;  // the pixel's channels after scaling
    } cases[] = {
        {SSurfacePixelFormat::Rgb565(), 128, 100, 50, 24},
        {SSurfacePixelFormat::Rgb555(), 128, 100, 48, 24},
        {SSurfacePixelFormat::Xrgb8888(), 128, 100, 50, 25},
        {SSurfacePixelFormat::Xrgb8888(), 512, 255, 200, 100},     // held at 255
        {SSurfacePixelFormat::Xrgb8888(), 0x10100, 200, 100, 50},  // only 16 bits count: 256
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        CE3DSurface s(nullptr);
        ASSERT_TRUE(s.Create(4, 4, true, c.format));
        ASSERT_TRUE(s.Lock());
        // Both pixels are set before the clip is narrowed, so the second ScalePixel has a known
        // colour to leave alone.
        s.PutPixel(1, 1, 200, 100, 50);
        s.PutPixel(2, 2, 200, 100, 50);
        EXPECT_TRUE(s.ScalePixel(1, 1, c.scale, c.scale, c.scale));
        // Right and bottom are exclusive, so (2, 2) lies outside this clip.
        s.m_clipRect = {0, 0, 2, 2};
        EXPECT_TRUE(s.ScalePixel(2, 2, 0, 0, 0));  // outside the clip: untouched
        EXPECT_EQ(ReadAt(s, 1, 1), s.Pack(c.r, c.g, c.b));
        EXPECT_EQ(ReadAt(s, 2, 2), s.Pack(200, 100, 50));
        s.Unlock();
    }
}

// Runs on one 16-bit and one 32-bit format. Each check compares destination pixels with source
// pixels read back, so it holds whatever the format's packing.
TEST(DrawRotated, QuarterTurnIsAPlainCopyAndNothingLeavesTheSurface) {
    for (const SSurfacePixelFormat& format :
         {SSurfacePixelFormat::Rgb565(), SSurfacePixelFormat::Xrgb8888()}) {
        CE3DSurface src(nullptr), dst(nullptr);
        ASSERT_TRUE(src.Create(4, 4, true, format));
        ASSERT_TRUE(dst.Create(4, 4, true, format));
        ASSERT_TRUE(src.Lock());
        ASSERT_TRUE(dst.Lock());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) src.PutPixel(x, y, uint8_t(16 * x + 8), uint8_t(16 * y + 8), 255);
        // An angle of π/2 gives a plain copy. The later angle-0 check expects a turned picture.
        const float quarter = float(M_PI / 2);
        EXPECT_TRUE(dst.DrawRotated(&src, 1.0f, quarter, 2.0f, 2.0f));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(ReadAt(dst, x, y), ReadAt(src, x, y)) << x << "," << y;

        // Angle 0 turns the picture: destination (i, j) shows source (4 - j, i);
        // row 0 would read column 4, outside the source, and stays untouched.
        dst.Fill(0);
        // Traced: destination (1, 2) must show source (2, 1). Destination row 0 would need source
        // column 4, one past the last, so it keeps its 0.
        EXPECT_TRUE(dst.DrawRotated(&src, 1.0f, 0.0f, 2.0f, 2.0f));
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(ReadAt(dst, i, j), j == 0 ? 0u : ReadAt(src, 4 - j, i)) << i << "," << j;

        // A destination rectangle reaching outside the surface is cut to it;
        // the pixels inside still come from the right source positions.
        dst.Fill(0);
        dst.m_destRect = {-2, -2, 6, 6};
        // Traced at scale 0.5 over the rectangle {-2, -2, 6, 6}: destination (0, 0) reads source
        // (1, 1) and (3, 3) reads (2, 2). Only the part inside the 4x4 surface is written.
        EXPECT_TRUE(dst.DrawRotated(&src, 0.5f, quarter, 2.0f, 2.0f));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(ReadAt(dst, x, y), ReadAt(src, (x + 2) / 2, (y + 2) / 2)) << x << "," << y;
        src.Unlock();
        dst.Unlock();
    }
}

// At 24 bits all ten slots of m_draw, read as consecutive pointers, are null. Every call is
// refused: false from the drawing calls, -1 from DrawGlyphs, 0 from DrawText.
TEST(DrawTable, TwentyFourBitSurfacesRefuseEveryRoutine) {
    CE3DSurface s(nullptr);
    ASSERT_TRUE(s.Create(8, 8, true, SSurfacePixelFormat::Rgb888()));
    ASSERT_TRUE(s.Lock());
    const void* const* slots = reinterpret_cast<const void* const*>(&s.m_draw);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(slots[i], nullptr) << i;
    EXPECT_FALSE(s.DrawLine(0, 0, 5, 5, 255, 255, 255));
    EXPECT_FALSE(s.DrawFilledRect(0, 0, 5, 5, 255, 255, 255));
    EXPECT_FALSE(s.PutPixel(1, 1, 255, 255, 255));
    EXPECT_EQ(s.DrawGlyphs("abc", 0, 0, 255, 255, 255, false, false, 0, false), -1);
    EXPECT_EQ(s.DrawText("abc", true, 10, 255, 255, 255, false, false), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x) EXPECT_EQ(s.Bits()[y * s.Pitch() + x], 0);
    s.Unlock();
}

// Drawing needs Lock: the wrapper returns false, and a direct slot call writes nothing. The lock
// afterwards serves only to read the pixels back.
TEST(DrawTable, UnlockedSurfacesRefuseDrawing) {
    CE3DSurface s(nullptr);
    ASSERT_TRUE(s.Create(8, 8, true, SSurfacePixelFormat::Xrgb8888()));
    EXPECT_FALSE(s.DrawLine(0, 0, 5, 5, 255, 255, 255));
    // Straight slot calls on an unlocked surface do nothing either.
    s.m_draw.filledRect(&s, 0, 0, 7, 7, 255, 255, 255);
    ASSERT_TRUE(s.Lock());
    EXPECT_EQ(Lit(s), Points{});
    s.Unlock();
}

// A clip reaching far past the 8x8 surface, left unclamped, still lets both calls succeed and
// light all 64 pixels.
TEST(DrawTable, ClipRectangleLeftUnclampedCannotLeadOutside) {
    CE3DSurface s(nullptr);
    ASSERT_TRUE(s.Create(8, 8, true, SSurfacePixelFormat::Xrgb8888()));
    ASSERT_TRUE(s.Lock());
    s.m_clipRect = {-100, -100, 100, 100};  // ClampClip not called
    EXPECT_TRUE(s.DrawFilledRect(-50, -50, 50, 50, 1, 2, 3));
    EXPECT_TRUE(s.DrawLine(-50, 3, 50, 3, 9, 9, 9));
    Points all;
    for (int y = 0; y < 8; ++y) all = Join({all, Row(y, 0, 7)});
    EXPECT_EQ(Lit(s), all);
    s.Unlock();
}

}  // namespace
