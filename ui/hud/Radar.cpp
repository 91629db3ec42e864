/*
 * Keeps the radar's pictures and draws the radar each frame. CreateRadar loads a map picture and
 * makes three surfaces of the same size: the explored ground, which the world paints through
 * BeginPaint, PaintBlock and EndPaint; the static objects, redrawn about once a second; and a
 * composite of the two. Flags in the interface's fields mark which surfaces are current, and
 * DrawRadar rebuilds the stale ones first. It then fits the zoom, draws the composite turned about
 * the centre, steps the power animation, draws the content and texts, and finally the noise and
 * shutter. WorldToRadar and RadarToWorld use the centre, scale, angle and rectangle that the last
 * DrawRadar stored. CreateRadar must run before any painting or drawing, and Free removes the
 * radar as the world's painter.
 */
#include "ui/hud/Radar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Random.h"
#include "e3d/BitmapSurface.h"
#include "e3d/Surface.h"
#include "e3d/Viewport.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/hud/Hud.h"
#include "world/World.h"
#include "world/WorldQuery.h"

namespace {

// Used to turn the camera's heading from degrees into radians, and as the fixed angles -pi/2 and
// +pi.
constexpr float kPi = 3.14159265f;

// std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t Round(float v) {
    return static_cast<int32_t>(std::lround(v));
}

// Rounds first and then clamps to 0..255, so 127.6 gives 128, 300 gives 255 and -3 gives 0.
uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::clamp(Round(v), 0, 255));
}

// A channel of a pixel of the surface's format, and back.
uint32_t Channel(uint32_t pixel, int32_t shift, int32_t loss) {
    // The channel keeps 8 minus loss bits. With shift 11 and loss 3 that is (pixel >> 11) & 0x1F.
    // A loss of 8 or more means the format has no such channel, and the result is 0.
    const uint32_t bits = loss >= 8 ? 0u : 8u - uint32_t(loss);
    return bits ? (pixel >> uint32_t(shift)) & ((1u << bits) - 1u) : 0u;
}

uint32_t ReadPixel(const CE3DSurface* s, int x, int y) {
    // The byte address is y rows of Pitch plus x pixels. Nothing here checks bounds, so callers
    // must pass a pixel inside the surface, as PaintBlock does.
    const uint8_t* p = s->Bits() + size_t(y) * size_t(s->Pitch()) + size_t(x) * s->m_bytesPerPixel;
    uint32_t v = 0;
    // Byte b becomes bits 8b and up, little-endian. A two-byte pixel gives a 16-bit value, and
    // bytes past the fourth are not read.
    for (uint32_t b = 0; b < s->m_bytesPerPixel && b < 4; ++b) v |= uint32_t(p[b]) << (8 * b);
    return v;
}

void WritePixel(CE3DSurface* s, int x, int y, uint32_t v) {
    uint8_t* p = s->Bits() + size_t(y) * size_t(s->Pitch()) + size_t(x) * s->m_bytesPerPixel;
    // Stores the low bytes of v in the same order ReadPixel reads them, so reading a pixel and
    // writing it back leaves it unchanged.
    for (uint32_t b = 0; b < s->m_bytesPerPixel && b < 4; ++b) p[b] = uint8_t(v >> (8 * b));
}

// The same pixel at half its brightness: a square explored but not watched.
uint32_t Dimmed(const CE3DSurface* s, uint32_t v) {
    // Each channel is shifted right by one: a 5-bit red of 31 becomes 15. Only red, green and blue
    // are put back together, so any other bits of the pixel are dropped.
    const uint32_t r = Channel(v, s->m_shiftR, s->m_lossR) >> 1;
    const uint32_t g = Channel(v, s->m_shiftG, s->m_lossG) >> 1;
    const uint32_t b = Channel(v, s->m_shiftB, s->m_lossB) >> 1;
    return r << s->m_shiftR | g << s->m_shiftG | b << s->m_shiftB;
}

}  // namespace

// Going through Free also takes the radar off the world as its painter.
CRadar::~CRadar() {
    Free();
}

void CRadar::Free() {
    // The painter goes first so the world stops painting into surfaces that are deleted next. The
    // picture is reference-counted and is released; the other three are deleted. All four pointers
    // are set to null afterwards, so Free may run again, as CreateRadar does at its start.
    if (CWorld* world = m_ui.World()) world->SetRadarPainter(nullptr);
    if (m_RadarPicture) m_RadarPicture->Release();
    m_RadarPicture = nullptr;
    delete m_RadarExplored;
    delete m_RadarObjects;
    delete m_RadarComposite;
    m_RadarExplored = m_RadarObjects = m_RadarComposite = nullptr;
}

bool CRadar::CreateRadar(const void* data, size_t size) {
    Free();
    // Clearing these restarts the zoom search, so the first draw fits the map again.
    m_RadarLockMode = m_RadarZoomDone = m_RadarZoomFlipped = 0;
    // kNoAnswer means there is no earlier corner test yet, so the first frame cannot count as a
    // change of answer.
    m_RadarLastOutside = kNoAnswer;
    m_RadarMessages.clear();
    // State 4 is fully closed. Once power is present, StepPower opens the radar from this state.
    m_RadarPowerState = 4;
    m_RadarNoise = 0.0f;
    m_RadarCloseX = m_RadarCloseY = 0.0f;
    m_RadarObjectTimer = 0.0f;
    m_radarWarned = m_powerWarned = 0;
    m_nextPowerWarning = 0;
    m_RadarScale = 0.5f;
    m_RadarCentreX = m_RadarCentreZ = 0.0f;
    // Every surface flag is cleared, so the first draw rebuilds the explored ground, the objects
    // and the composite.
    for (uint8_t& valid : m_ui.Fields().m_radarSurfaceValid) valid = 0;
    CE3DScreen* screen = m_ui.Screen();
    // On any failure this frees everything made so far, prints the reason and a second line, and
    // returns false for the caller to return.
    auto fail = [this](const char* line) {
        Free();
        m_ui.Console().Print(line, false, 255, 255, 255, false);
        m_ui.Console().Print("Error creating radar. Radar disabled.", false, 255, 255, 255, false);
        return false;
    };
    // Missing or empty data fails before anything is allocated.
    if (!data || size == 0) return fail("Error loading bitmap");
    m_RadarPicture = new CBitmapSurface(screen);
    // Balances the Release in Free.
    m_RadarPicture->AddRef();
    // The picture must load and be at least 1 by 1 pixel. The size is narrowed to 32 bits for
    // LoadVideo.
    if (!m_RadarPicture->LoadVideo(data, static_cast<uint32_t>(size)) || m_RadarPicture->m_width < 1 ||
        m_RadarPicture->m_height < 1)
        return fail("Error loading bitmap");
    const int w = m_RadarPicture->m_width, h = m_RadarPicture->m_height;
    // All three surfaces take the picture's size. An explored pixel (x, y) then copies picture
    // pixel (x, y) directly, and the blits at 0, 0 line up.
    CE3DSurface** surfaces[3] = {&m_RadarComposite, &m_RadarExplored, &m_RadarObjects};
    for (CE3DSurface** s : surfaces) {
        *s = new CE3DSurface(screen);
        // Surfaces created before a failure are freed by fail, through Free.
        if (!(*s)->Create(w, h, true))
            return fail(s == &m_RadarExplored ? "Error loading bitmap " : "Error loading bitmap");
        (*s)->ResetClip();
        (*s)->Fill(0);
    }
    // Black is the colour key on the objects surface, and it starts filled with 0. When it is
    // blitted onto the composite, the explored ground shows wherever no object was drawn.
    m_RadarObjects->SetColorKey(0, 0, 0);
    // The radar becomes the painter only after all four surfaces exist.
    if (CWorld* world = m_ui.World()) world->SetRadarPainter(this);
    return true;
}

// Clearing both zoom flags restarts the fitting search, so leaving lock mode refits the map.
void CRadar::ToggleLockMode() {
    m_RadarLockMode = !m_RadarLockMode;
    m_RadarZoomDone = m_RadarZoomFlipped = 0;
}

// ---- the cell map's painting

bool CRadar::BeginPaint() {
    // Refuses a second BeginPaint while one is open, and refuses before CreateRadar has succeeded.
    if (!m_RadarExplored || !m_RadarPicture || m_painting) return false;
    // A paint the surface cannot take now is lost: the explored ground is
    // drawn again whole at the next draw.
    uint8_t* valid = m_ui.Fields().m_radarSurfaceValid;
    // The explored surface is locked first and the picture second. If the picture's lock fails,
    // the first lock is undone so the locks stay balanced.
    if (!m_RadarExplored->Lock()) {
        valid[SInterfaceFields::kRadarExplored] = 0;
        return false;
    }
    if (!m_RadarPicture->Lock()) {
        m_RadarExplored->Unlock();
        valid[SInterfaceFields::kRadarExplored] = 0;
        return false;
    }
    // m_painting lets PaintBlock and EndPaint run; both do nothing while it is false.
    m_painting = true;
    return true;
}

// Unlocks in the reverse order of BeginPaint.
void CRadar::EndPaint() {
    if (!m_painting) return;
    m_RadarPicture->Unlock();
    m_RadarExplored->Unlock();
    m_painting = false;
    // The composite shows the new squares at the next draw.
    m_ui.Fields().m_radarSurfaceValid[SInterfaceFields::kRadarComposite] = 0;
}

// Paints the 2 by 2 pixels whose top-left is (x, y). Each pixel outside either surface is skipped
// on its own, so a block on the edge is partly painted.
void CRadar::PaintBlock(int x, int y, uint8_t paint) {
    if (!m_painting || !m_RadarExplored->Bits() || !m_RadarPicture->Bits()) return;
    // A raw pixel can be copied only when both surfaces use the same bytes per pixel.
    const bool same = m_RadarPicture->m_bytesPerPixel == m_RadarExplored->m_bytesPerPixel;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= m_RadarExplored->m_width || py >= m_RadarExplored->m_height ||
                px >= m_RadarPicture->m_width || py >= m_RadarPicture->m_height)
                continue;
            // When the formats differ, every painted pixel becomes a packed mid grey (128, 128,
            // 128), whatever the paint.
            uint32_t v = same ? ReadPixel(m_RadarPicture, px, py) : m_RadarExplored->Pack(128, 128, 128);
            // kPaintExplored copies the picture at half brightness. Any other paint copies it at
            // full brightness. The grey fallback is never dimmed.
            if (paint == kPaintExplored && same) v = Dimmed(m_RadarExplored, v);
            WritePixel(m_RadarExplored, px, py, v);
        }
}

// ---- mapping

// A world offset (dx, dz) from the centre turns by the angle into screen
// pixels: sx = 2s (dz cos a - dx sin a), sy = 2s (dx cos a + dz sin a). At
// the angle -pi/2 the map shows north up (x to the right, z up); at the
// camera's heading the camera looks up the radar.
void CRadar::WorldToRadar(float x, float z, int32_t* sx, int32_t* sy) const {
    // Example: at scale 0.5, k is 1. At angle -pi/2, cos is 0 and sin is -1, so sx = dx and sy =
    // -dz. A point 10 east and 20 north of the centre lands 10 pixels right of and 20 pixels above
    // the rectangle's middle, plus the pan.
    const float dx = x - m_RadarCentreX, dz = z - m_RadarCentreZ;
    const float c = std::cos(m_RadarAngle), s = std::sin(m_RadarAngle);
    const float k = 2.0f * m_RadarScale;
    *sx =
        Round(std::floor(k * (dz * c - dx * s) + float(m_RadarWidth) * 0.5f + float(m_RadarX) + m_RadarPanX));
    *sy = Round(
        std::floor(float(m_RadarHeight) * 0.5f + float(m_RadarY) + m_RadarPanY + k * (dx * c + dz * s)));
}

void CRadar::RadarToWorld(int32_t sx, int32_t sy, float* x, float* z) const {
    // Undoes the pan, the rectangle's corner and its middle, and leaves the offset that the
    // forward formula produced.
    const float ox = float(sx - m_RadarX) - m_RadarPanX - float(m_RadarWidth / 2);
    const float oy = float(sy - m_RadarY) - m_RadarPanY - float(m_RadarHeight / 2);
    // A scale of zero or less gives k = 0, so every pixel maps to the centre instead of dividing
    // by zero.
    const float k = m_RadarScale > 0.0f ? 1.0f / (2.0f * m_RadarScale) : 0.0f;
    const float c = std::cos(m_RadarAngle), s = std::sin(m_RadarAngle);
    // The turn is its own inverse (a reflection).
    *x = m_RadarCentreX + k * (-s * ox + c * oy);
    *z = m_RadarCentreZ + k * (c * ox + s * oy);
}

// Keeps the point within the rectangle's last column and row. With zero width or height, the point
// pins to the rectangle's corner coordinate.
void CRadar::ClampToRadar(int32_t* sx, int32_t* sy) const {
    *sx = std::clamp(*sx, m_RadarX, m_RadarX + std::max(0, m_RadarWidth - 1));
    *sy = std::clamp(*sy, m_RadarY, m_RadarY + std::max(0, m_RadarHeight - 1));
}

// False with no world, a disabled radar or no local player. It is also false below half power
// unless the player is watching, using the same 0.5 threshold as StepPower.
bool CRadar::IsOverMap(int32_t sx, int32_t sy) const {
    SPlayerView local;
    CWorld* world = m_ui.World();
    if (!world || Disabled() || !world->Query().LocalPlayer(&local)) return false;
    if (local.energyRatio < 0.5f && !local.watching && !world->Query().WatchingOnly()) return false;
    int32_t left, top, right, bottom;
    world->Query().MapRect(&left, &top, &right, &bottom);
    int32_t ax, ay, bx, by;
    WorldToRadar(float(left), float(top), &ax, &ay);
    WorldToRadar(float(right), float(bottom), &bx, &by);
    // Two opposite map corners are mapped, and min/max puts them in order whatever the turn did.
    // The tests are strict, so a pixel on the border itself is not over the map.
    return std::min(ax, bx) < sx && sx < std::max(ax, bx) && std::min(ay, by) < sy && sy < std::max(ay, by);
}

// ---- markers

void CRadar::AddRadarMarker(float x, float z, int kind) {
    // Kind 0 is red, 1 is blue, 2 is orange, and any other kind is white.
    int32_t base[3] = {255, 255, 255};
    if (kind == 0) {
        base[0] = 255, base[1] = 0, base[2] = 0;
    } else if (kind == 1) {
        base[0] = 50, base[1] = 50, base[2] = 255;
    } else if (kind == 2) {
        base[0] = 255, base[1] = 150, base[2] = 0;
    }
    float radius = 0.0f;
    if (CWorld* world = m_ui.World()) {
        int32_t left, top, right, bottom;
        world->Query().MapRect(&left, &top, &right, &bottom);
        // Half of the map's width plus its height: a 200 by 100 map starts the rings at 150 world
        // units.
        radius = float((right - left) + (top - bottom)) * 0.5f;
    }
    // Six rings, each 7 units wider, starting 0.1 later and 40 darker per channel, clamped at 0. A
    // red marker gives red values 255, 215, 175, 135, 95 and 55. Each ring is inserted at the
    // front, so the list begins with ring 5.
    for (int i = 0; i < 6; ++i) {
        CRadarMessage ring;
        ring.x = x;
        ring.z = z;
        ring.radius = radius + 7.0f * float(i);
        ring.time = -0.1f * float(i);
        ring.r = std::max(0, base[0] - 40 * i);
        ring.g = std::max(0, base[1] - 40 * i);
        ring.b = std::max(0, base[2] - 40 * i);
        m_RadarMessages.insert(m_RadarMessages.begin(), ring);
    }
}

// ---- power

bool CRadar::StepPower(float t, int32_t width, int32_t height) {
    // Returns whether the radar has power: at least half energy, or watching. With no local
    // player, the ratio counts as 1. Messages are posted only on changes of state, and only for a
    // local player who is not watching.
    CWorld* world = m_ui.World();
    SPlayerView local;
    const bool haveLocal = world && world->Query().LocalPlayer(&local);
    const bool watching = world && (world->Query().WatchingOnly() || (haveLocal && local.watching));
    const float ratio = haveLocal ? local.energyRatio : 1.0f;
    const bool powered = ratio >= 0.5f || watching;
    if (world && haveLocal && !watching) {
        const uint64_t now = world->Clock().GameTime();
        // While power stays low, message 2 repeats. Each time, the next one is set to the current
        // time plus the notice delay (negative counts as 0) times the constant.
        if (ratio < 0.5f && now > m_nextPowerWarning) {
            m_ui.Hud().PostEventMessage(2, local.id, 0.0f, 0.0f,
                                        m_ui.Screens().GetSystemText(kSysLidSystemComputer), nullptr);
            const int32_t remind = world->Sound().NoticeDelay();
            m_nextPowerWarning = now + uint64_t(std::llround(double(remind > 0 ? remind : 0) * 1193182.0));
            m_powerWarned = 1;
        } else if (ratio >= 0.5f && m_powerWarned) {
            m_ui.Hud().PostEventMessage(1, local.id, 0.0f, 0.0f, nullptr, nullptr);
            m_powerWarned = 0;
        }
        // Messages 7 and 6 mark the radar losing and regaining power. Each is posted once per
        // change, guarded by m_radarWarned.
        if (!powered && !m_radarWarned) {
            m_ui.Hud().PostEventMessage(7, local.id, 0.0f, 0.0f, nullptr, nullptr);
            m_radarWarned = 1;
        } else if (powered && m_radarWarned) {
            m_ui.Hud().PostEventMessage(6, local.id, 0.0f, 0.0f, nullptr, nullptr);
            m_radarWarned = 0;
        }
    }
    const float halfW = float(width) * 0.5f, halfH = float(height) * 0.5f;
    // Powered while fully closed: opening starts from full noise with the shutter at half width
    // and height. State 3 then lowers CloseX first.
    if (powered && m_RadarPowerState == 4) {
        m_RadarNoise = 1024.0f;
        m_RadarCloseX = halfW;
        m_RadarCloseY = halfH;
        m_RadarPowerState = 3;
    }
    // One stage of the closing (its value rising to the top, then the next
    // stage: the noise once it reaches its top, the shutter once it passes
    // the middle) or of the opening (falling under 1, then the one before).
    auto stage = [&](float& value, float rate, float top, int32_t closed, int32_t opened) {
        // Without power, value rises by rate times the frame time until it reaches top. Stage 2's
        // test uses >= and the others use >. With power, value falls, and below 1 it snaps to 0
        // and the opening state follows. Example: CloseX from 64 at rate 70 takes about 0.91 units
        // of frame time.
        if (!powered) {
            value += rate * t;
            if (closed == 2 ? value >= top : value > top) {
                value = top;
                m_RadarPowerState = closed;
            }
        } else {
            value -= rate * t;
            if (value < 1.0f) {
                value = 0.0f;
                m_RadarPowerState = opened;
            }
        }
    };
    // Only the current state's stage runs. Power that returns partway through closing reverses the
    // same stage, so the radar reopens from where it stopped.
    switch (m_RadarPowerState) {
        case 0:
            // Starting to close sets all three values to 0. The noise then rises in state 1, the
            // shutter's height in state 2 and its width in state 3, ending in state 4.
            if (!powered) {
                m_RadarNoise = m_RadarCloseX = m_RadarCloseY = 0.0f;
                m_RadarPowerState = 1;
            }
            break;
        case 1:
            stage(m_RadarNoise, 768.0f, 1024.0f, 2, 0);
            break;
        case 2:
            stage(m_RadarCloseY, 70.0f, halfH, 3, 1);
            break;
        case 3:
            stage(m_RadarCloseX, 70.0f, halfW, 4, 2);
            break;
        default:
            break;
    }
    return powered;
}

// ---- drawing

void CRadar::DrawObjectSurface() {
    // The objects surface is cleared and the composite marked stale on every call. The objects
    // flag becomes 1 only if the objects were really drawn.
    CWorld* world = m_ui.World();
    if (!world || !m_RadarObjects) return;
    uint8_t* valid = m_ui.Fields().m_radarSurfaceValid;
    m_RadarObjects->ResetClip();
    m_RadarObjects->Fill(0);
    valid[SInterfaceFields::kRadarComposite] = 0;
    // Closed, the radar shows no objects: they are drawn as it opens.
    valid[SInterfaceFields::kRadarObjects] = 0;
    // While the shutter is not open, or the lock fails, the flag stays 0. RefreshSurfaces then
    // redraws the objects as soon as the radar is open.
    if (m_RadarCloseY >= 0.1f || !m_RadarObjects->Lock()) return;
    valid[SInterfaceFields::kRadarObjects] = 1;
    int32_t left, top, right, bottom;
    world->Query().MapRect(&left, &top, &right, &bottom);
    // Only static things are drawn here: shown and seen grid members that are not units.
    for (const SObjectView& o : m_ui.Hud().m_objects) {
        if (o.Is(SObjectView::kUnit) || !o.Is(SObjectView::kGridMember) || !o.Is(SObjectView::kShown))
            continue;
        if (!o.Is(SObjectView::kSeen)) continue;
        // The circle is three quarters of the diameter, at least 2. A radius of 1 gives 1.5 and so
        // 2; a radius of 4 gives 6.
        const float size = o.radius * 2.0f * 0.75f;
        const int32_t radius = size <= 2.0f ? 2 : Round(size);
        // Resources are drawn in a lighter grey than other objects.
        const uint8_t v = o.Is(SObjectView::kResource) ? 205 : 135;
        // Picture pixels are 2 per world unit from the map's left edge, with z measured the same
        // way as the centre pixel in DrawRadar, one pixel up and to the left. For example, x =
        // left + 10 gives column 19.
        m_RadarObjects->DrawFilledCircle(Round(2.0f * (o.x - float(left))) - 1,
                                         Round(-2.0f * (o.z + float(bottom))) - 1, radius, v, v, v);
    }
    m_RadarObjects->Unlock();
}

void CRadar::RefreshSurfaces(CWorld* world) {
    uint8_t* valid = m_ui.Fields().m_radarSurfaceValid;
    // The shutter counts as open once CloseY is below 0.1, the same test DrawRadar uses.
    const bool open = m_RadarCloseY < 0.1f;
    if (open && !valid[SInterfaceFields::kRadarExplored]) {
        m_RadarExplored->ResetClip();
        m_RadarExplored->Fill(0);
        valid[SInterfaceFields::kRadarExplored] = 1;  // a paint that fails clears it again
        valid[SInterfaceFields::kRadarComposite] = 0;
        world->SetRadarPainter(this);
    }
    if (open && !valid[SInterfaceFields::kRadarObjects]) {
        // Resetting the timer makes DrawRadar's once-a-second redraw count from this one.
        m_RadarObjectTimer = 1.0f;
        DrawObjectSurface();
    }
    // The composite is rebuilt from the explored ground, copied with clipping, and the objects
    // blitted over it through their colour key. It runs after both refreshes above, so it takes
    // them in.
    if (!valid[SInterfaceFields::kRadarComposite] && m_RadarComposite) {
        m_RadarExplored->ResetClip();
        m_RadarExplored->BltToClipped(0, 0, m_RadarComposite);
        m_RadarObjects->ResetClip();
        m_RadarObjects->BltTo(0, 0, m_RadarComposite);
        valid[SInterfaceFields::kRadarComposite] = 1;
    }
}

// Returns false when there is no radar, canvas or world, or the rectangle is empty. The steps are
// numbered as they are drawn.
bool CRadar::DrawRadar(CE3DSurface* canvas, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!m_RadarExplored || !canvas) return false;
    CWorld* world = m_ui.World();
    if (!world) return false;
    const bool gui = m_ui.DrawGUI() != 0;
    const bool fullScreen = m_ui.Fields().m_DrawFullScreenRadar != 0;
    // 2. With the GUI: the explored picture with the static objects over it,
    // drawn again when any of them changed.
    if (gui) RefreshSurfaces(world);
    // The rectangle is stored even when empty, so WorldToRadar and ClampToRadar use the zero size.
    if (width <= 0 || height <= 0) {
        m_RadarX = x, m_RadarY = y, m_RadarWidth = width, m_RadarHeight = height;
        return false;
    }
    canvas->m_destRect = SSurfaceRect{x, y, x + width, y + height};
    int32_t left, top, right, bottom;
    world->Query().MapRect(&left, &top, &right, &bottom);
    // At least 1 each, so the fit below never divides by zero.
    const float W = float(std::max(1, right - left)), H = float(std::max(1, top - bottom));
    // 4. Without the GUI the whole map fits.
    if (!gui) m_RadarScale = std::min(0.5f * float(width) / W, 0.5f * float(height) / H);
    m_RadarX = x, m_RadarY = y, m_RadarWidth = width, m_RadarHeight = height;
    // 7. The angle: with the GUI the camera looks up the radar.
    const float heading = m_ui.Camera().m_heading * (kPi / 180.0f);
    // The heading is in degrees. The full-screen radar and the radar without the GUI always show
    // north up.
    m_RadarAngle = gui && !fullScreen ? heading : -kPi * 0.5f;
    // 5, 6. Centre and zoom: the camera's focus, or the map's middle with the
    // zoom searched until every corner is just inside.
    if (m_RadarLockMode) {
        m_RadarCentreX = m_ui.Camera().GroundX();
        m_RadarCentreZ = m_ui.Camera().GroundZ();
    } else {
        m_RadarCentreX = m_RadarCentreZ = 0.0f;
        if (gui && !fullScreen && !m_RadarZoomDone) {
            bool outside = false;
            const float corners[4][2] = {{float(left), float(top)},
                                         {float(left), float(bottom)},
                                         {float(right), float(bottom)},
                                         {float(right), float(top)}};
            for (const auto& c : corners) {
                int32_t sx, sy;
                WorldToRadar(c[0], c[1], &sx, &sy);
                if (sx < x || sy < y || sx >= x + width || sy >= y + height) outside = true;
            }
            // 0.943396 is 1/1.06, so one shrink undoes one grow. The scale grows while every
            // corner is inside and shrinks while any corner is outside.
            m_RadarScale *= outside ? 0.943396f : 1.06f;
            // The first frame's answer is no change of it.
            if (m_RadarLastOutside != kNoAnswer && outside != (m_RadarLastOutside != 0)) {
                if (m_RadarZoomFlipped)
                    m_RadarZoomDone = 1;
                else
                    m_RadarZoomFlipped = 1;
            }
            m_RadarLastOutside = outside ? 1 : 0;
        } else if (fullScreen) {
            // The full-screen radar fits the whole map, as the radar without the GUI does.
            m_RadarScale = std::min(0.5f * float(width) / W, 0.5f * float(height) / H);
        }
    }
    // 8. With the GUI, the picture, turned and magnified about the centre's
    // pixel (the corner radar without it shows the objects alone).
    if (gui && m_RadarCloseY < 0.1f && m_RadarComposite) {
        // The centre's pixel in the composite, using the same 2 pixels per world unit as the
        // object surface.
        const float cx = 2.0f * (m_RadarCentreX - float(left)), cy = -2.0f * (m_RadarCentreZ + float(bottom));
        // Both locked: the turn reads the composite's pixels.
        if (canvas->Lock()) {
            if (m_RadarComposite->Lock()) {
                canvas->DrawRotated(m_RadarComposite, 1.0f / m_RadarScale, m_RadarAngle + kPi, cx, cy);
                m_RadarComposite->Unlock();
            }
            canvas->Unlock();
        }
    }
    // 9. The rectangle is the clip.
    canvas->m_clipRect = SSurfaceRect{x, y, x + width, y + height};
    canvas->ClampClip();
    // 10. Power.
    const float t = m_ui.GUIGame().FrameTime();
    // Its state sets the shutter and the noise that the steps below read.
    StepPower(t, width, height);
    // 11. With the GUI, the static objects once a second.
    if (gui) m_RadarObjectTimer -= t;
    if (gui && m_RadarObjectTimer <= 0.0f) {
        m_RadarObjectTimer = 1.0f;
        DrawObjectSurface();
    }
    // Content is drawn only with the shutter open. The texts below check that on their own.
    if (m_RadarCloseY < 0.1f) DrawContent(canvas);
    DrawTexts(canvas);
    if (canvas->Lock()) {
        // 20. Noise.
        for (int32_t i = 0; float(i) < m_RadarNoise; ++i) {
            // The early return makes width and height positive, so the modulo is valid.
            // m_RadarNoise white dots land only between the shutter's two bars.
            const int32_t px = int32_t(m_noiseStream.Next() % uint32_t(width));
            const int32_t py = int32_t(m_noiseStream.Next() % uint32_t(height));
            if (float(py) >= m_RadarCloseY && float(py) <= float(height) - m_RadarCloseY)
                canvas->PutPixel(x + px, y + py, 255, 255, 255);
        }
        // 21. The shutter.
        if (m_RadarCloseY != 0.0f) {
            const int32_t l = x + Round(m_RadarCloseX), r = x + width - Round(m_RadarCloseX);
            canvas->DrawLine(l, y + Round(m_RadarCloseY), r, y + Round(m_RadarCloseY), 150, 150, 150);
            canvas->DrawLine(l, y + height - Round(m_RadarCloseY), r, y + height - Round(m_RadarCloseY), 150,
                             150, 150);
        }
        canvas->Unlock();
    }
    canvas->ResetClip();
    return true;
}

void CRadar::DrawContent(CE3DSurface* canvas) {
    CWorld* world = m_ui.World();
    if (!world || !canvas->Lock()) return;
    CHud& hud = m_ui.Hud();
    const bool fullScreen = m_ui.Fields().m_DrawFullScreenRadar != 0;
    const bool gui = m_ui.DrawGUI() != 0;
    // 12. The objects the local player sees, in their owners' colours.
    const int32_t d = std::max(1, Round(2.0f * m_RadarScale - 0.5f));
    for (const SObjectView& o : hud.m_objects) {
        if (!o.Is(SObjectView::kShown)) continue;
        // Allied objects are drawn even when unseen.
        const bool known = o.Is(SObjectView::kAllied) || o.Is(SObjectView::kSeen);
        if (!known) continue;
        int32_t px, py;
        WorldToRadar(o.x, o.z, &px, &py);
        if (o.Is(SObjectView::kUnit)) {
            const uint8_t r = Byte(o.colour[0]), g = Byte(o.colour[1]), b = Byte(o.colour[2]);
            const int32_t grow = fullScreen ? 1 : 0;
            // The full-screen radar makes each unit's square one pixel larger to the right and
            // bottom.
            canvas->DrawFilledRect(px - d, py - d, px + d + grow, py + d + grow, r, g, b);
            // The unit under the mouse gets a white frame.
            if (o.id == hud.m_hoverObject)
                canvas->DrawRect(px - d, py - d, px + d + 1, py + d + 1, 255, 255, 255);
        }
        // A selected object is framed on the full-screen radar, dot or not.
        if (fullScreen && m_ui.Orders().Selection().Has(o.id))
            canvas->DrawRect(px - d - 1, py - d - 1, px + d + 2, py + d + 2, 255, 255, 255);
    }
    // 13. The range circles of the selected radar units (green, red for a
    // jammer of radar), then of the selected warp units (blue): each reaches
    // its range times its owner's power ratio, drawn above half power.
    auto rangeCircle = [&](const SObjectView& o, float range, uint8_t r, uint8_t g, uint8_t b) {
        SPlayerView owner;
        // A missing owner counts as full power. The test is strictly above 0.5, so exactly half
        // power draws no circle.
        const float power = world->Query().Player(o.playerId, &owner) ? owner.energyRatio : 1.0f;
        if (!(power > 0.5f)) return;
        int32_t px, py, qx, qy;
        WorldToRadar(o.x, o.z, &px, &py);
        WorldToRadar(o.x, o.z + range * power, &qx, &qy);
        // The radius is the pixel distance to a point range × power north of the object, so it
        // follows the scale at any angle.
        const int32_t radius = Round(std::hypot(float(qx - px), float(qy - py)) + 0.5f);
        canvas->DrawCircle(px, py, radius, r, g, b);
    };
    auto shown = [this](const SObjectView& o) {
        // Only selected objects that are complete and switched on show their circles.
        return m_ui.Orders().Selection().Has(o.id) && o.Is(SObjectView::kComplete) && o.Is(SObjectView::kOn);
    };
    for (const SObjectView& o : hud.m_objects)
        if (shown(o) && o.Is(SObjectView::kRadar)) {
            if (o.Is(SObjectView::kAntiRadar))
                rangeCircle(o, o.radarRange, 200, 0, 0);
            else
                rangeCircle(o, o.radarRange, 0, 200, 0);
        }
    for (const SObjectView& o : hud.m_objects)
        if (shown(o) && o.warpRange > 0.0f) rangeCircle(o, o.warpRange, 0, 0, 200);
    // 14. The camera's view on the ground.
    if (CE3DViewport* view = m_ui.Viewport()) {
        // Each corner of the viewport is cast onto the ground, and the four ground points are
        // joined in green.
        const float corners[4][2] = {{0.0f, 0.0f},
                                     {float(view->m_width), 0.0f},
                                     {float(view->m_width), float(view->m_height)},
                                     {0.0f, float(view->m_height)}};
        int32_t p[4][2];
        for (int i = 0; i < 4; ++i) {
            D3DVECTOR g;
            view->ScreenToRay(&g, corners[i][0], corners[i][1]);
            WorldToRadar(g.x, g.z, &p[i][0], &p[i][1]);
        }
        for (int i = 0; i < 4; ++i)
            canvas->DrawLine(p[i][0], p[i][1], p[(i + 1) % 4][0], p[(i + 1) % 4][1], 50, 170, 50);
    }
    // 15. The map's border.
    {
        int32_t left, top, right, bottom;
        world->Query().MapRect(&left, &top, &right, &bottom);
        const float c[4][2] = {{float(left), float(top)},
                               {float(right), float(top)},
                               {float(right), float(bottom)},
                               {float(left), float(bottom)}};
        int32_t p[4][2];
        for (int i = 0; i < 4; ++i) WorldToRadar(c[i][0], c[i][1], &p[i][0], &p[i][1]);
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            // With the GUI the border is solid; without it, the border is a patterned line.
            if (gui)
                canvas->DrawLine(p[i][0], p[i][1], p[j][0], p[j][1], 60, 100, 60);
            else
                canvas->DrawPatternLine(p[i][0], p[i][1], p[j][0], p[j][1], 60, 100, 60, 15, 8, 0);
        }
    }
    // 16. The crystal fields the radars cover, pulsing.
    const uint8_t v = Byte(m_ui.Screens().Pulse() * 0.5f + 127.0f);
    for (const SObjectView& o : hud.m_objects) {
        if (!o.Is(SObjectView::kResource) || !o.Is(SObjectView::kShown)) continue;
        if (!world->Query().RadarCovers(o.x, o.z)) continue;
        int32_t px, py;
        WorldToRadar(o.x, o.z, &px, &py);
        // A five-pixel plus in magenta, pulsing with v.
        canvas->PutPixel(px, py, v, 0, v);
        canvas->PutPixel(px - 1, py, v, 0, v);
        canvas->PutPixel(px + 1, py, v, 0, v);
        canvas->PutPixel(px, py - 1, v, 0, v);
        canvas->PutPixel(px, py + 1, v, 0, v);
    }
    // 17. The map scripts' points, the same plus in green.
    for (int32_t i = 0; i < 255; ++i) {  // the points 0 to 254
        float x = 0.0f, z = 0.0f;
        // Indices the world has no point for are skipped.
        if (!world->Query().ScriptPoint(i, &x, &z)) continue;
        int32_t px, py;
        WorldToRadar(x, z, &px, &py);
        canvas->PutPixel(px, py, 0, v, 0);
        canvas->PutPixel(px - 1, py, 0, v, 0);
        canvas->PutPixel(px + 1, py, 0, v, 0);
        canvas->PutPixel(px, py - 1, 0, v, 0);
        canvas->PutPixel(px, py + 1, 0, v, 0);
    }
    // 18. The event rings: each drawn, then shrinking and ageing; one under a
    // radius of 1 goes.
    const float t = m_ui.GUIGame().FrameTime();
    for (size_t i = 0; i < m_RadarMessages.size();) {
        CRadarMessage& ring = m_RadarMessages[i];
        int32_t px, py;
        WorldToRadar(ring.x, ring.z, &px, &py);
        // The ring's radius is in world units and is drawn times the scale: 150 at scale 0.5 is 75
        // pixels.
        canvas->DrawCircle(px, py, Round(m_RadarScale * ring.radius), Byte(float(ring.r)),
                           Byte(float(ring.g)), Byte(float(ring.b)));
        // Large rings shrink fast (70 per unit of frame time), and rings of 10 or less slowly (2).
        // After an erase, i stays put so the next ring is not skipped.
        ring.radius -= (ring.radius > 10.0f ? 70.0f : 2.0f) * t;
        ring.time += 2.0f * t;
        if (ring.radius < 1.0f)
            m_RadarMessages.erase(m_RadarMessages.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    canvas->Unlock();
}

void CRadar::DrawTexts(CE3DSurface* canvas) {
    CHud& hud = m_ui.Hud();
    // Nothing is drawn without the font or a lock. The canvas's text flags are cleared for these
    // lines and restored at the end.
    if (!hud.m_AsianFont || !canvas->Lock()) return;
    canvas->SetFont(hud.m_AsianFont);
    const uint32_t flags = canvas->m_textFlags;
    canvas->m_textFlags = 0;
    const int32_t bottom = canvas->m_clipRect.bottom;
    auto line = [&](const std::string& text, int32_t n, const uint8_t shadow[3], const uint8_t colour[3]) {
        // Each line is drawn twice: a shadow 2 pixels right and below, then the text. n is its
        // distance above the clip's bottom edge.
        canvas->DrawGlyphs(text.c_str(), 12, bottom - n, shadow[0], shadow[1], shadow[2], true, false, 0,
                           false);
        canvas->DrawGlyphs(text.c_str(), 10, bottom - n - 2, colour[0], colour[1], colour[2], true, false, 0,
                           false);
    };
    static const uint8_t kGreenShadow[3] = {0, 100, 0}, kGreen[3] = {0, 255, 0};
    // This first line shows even while the shutter is closed.
    line(m_ui.Screens().GetSystemText(248), 88, kGreenShadow, kGreen);
    SPlayerView local;
    CWorld* world = m_ui.World();
    // The other lines need an open shutter and a local player: a header, then the units, defensive
    // and offensive counts.
    if (m_RadarCloseY < 0.1f && world && world->Query().LocalPlayer(&local)) {
        static const uint8_t kBlueShadow[3] = {0, 0, 100}, kBlue[3] = {100, 100, 255};
        static const uint8_t kLightGreen[3] = {100, 255, 100};
        static const uint8_t kRedShadow[3] = {100, 0, 0}, kRed[3] = {255, 100, 100};
        auto count = [&](int index, int32_t n) {
            // The number is passed as text, the single argument of system text number index.
            return m_ui.Screens().FormatSystemText(index, {std::to_string(n).c_str()});
        };
        line(m_ui.Screens().GetSystemText(249), 58, kGreenShadow, kGreen);
        line(count(250, local.units), 38, kBlueShadow, kBlue);
        line(count(251, local.defensive), 26, kGreenShadow, kLightGreen);
        line(count(252, local.offensive), 14, kRedShadow, kRed);
    }
    canvas->m_textFlags = flags;
    canvas->Unlock();
}
