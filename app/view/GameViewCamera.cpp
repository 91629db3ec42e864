// The game camera of the view: zoom and field of view, shake, placement and
// the table of the ground seen at each height.
#include <cmath>
#include <cstdlib>

#include "app/Game.h"
#include "app/loop/GameClock.h"
#include "app/view/GameScreen.h"
#include "app/view/GameView.h"
#include "console/CommandTable.h"
#include "core/Math.h"
#include "e3d/Viewport.h"
#include "platform/d3d/D3DDeviceState.h"
#include "ui/Interface.h"

namespace {
// The narrowest lens either zoom or SetFieldOfView allows; it keeps the field of view above zero
// even when it is reset to 0 before the first Zoom.
constexpr float kMinFieldOfView = 0.001f;
// The widest lens Zoom allows, just under pi; SetFieldOfView alone may go up to pi itself.
constexpr float kMaxAdditiveFieldOfView = 3.1315928f;  // pi - 0.01
}  // namespace

// Rebuilds the lens from the current camera. The far plane is the eye-to-target distance plus
// m_farMargin; with eye (0,30,0), target (0,0,40) and the default margin 222, it lies at 50 + 222
// = 272. The aspect is the viewport's width over its height, 640/480 ≈ 1.33, or 1 when the height
// is 0.
void CGameView::RefreshProjection() {
    if (!m_viewport || !m_viewport->m_view) return;
    float dx = m_target[0] - m_eye[0], dy = m_target[1] - m_eye[1], dz = m_target[2] - m_eye[2];
    float farPlane = std::sqrt(dx * dx + dy * dy + dz * dz) + m_farMargin;
    float aspect =
        m_viewport->m_height > 0 ? static_cast<float>(m_viewport->m_width) / m_viewport->m_height : 1.0f;
    // A degenerate lens (the view refuses it) keeps the last good one.
    m_viewport->m_view->SetProjection(m_nearPlane, farPlane, m_fieldOfView, aspect, true);
}

// In additive mode amount is added in radians: after a reset to 0, Zoom(pi/4) gives pi/4.
// Otherwise amount scales the lens, dividing by 1 - amount when negative and multiplying by 1 +
// amount when positive, so -0.5 and +0.5 undo each other: 0.8 / 1.5 ≈ 0.533, then × 1.5 = 0.8. A
// lens at 0 stays 0 under scaling until the clamp lifts it to the minimum.
bool CGameView::Zoom(float amount) {
    if (m_additiveZoom) {
        m_fieldOfView += amount;
        m_fieldOfView = std::fmin(std::fmax(m_fieldOfView, kMinFieldOfView), kMaxAdditiveFieldOfView);
    } else {
        if (amount < 0.0f)
            m_fieldOfView /= 1.0f - amount;
        else if (amount > 0.0f)
            m_fieldOfView *= 1.0f + amount;
        // Past pi the projection turns inside out: the same upper bound as
        // the additive zoom.
        m_fieldOfView = std::fmin(std::fmax(m_fieldOfView, kMinFieldOfView), kMaxAdditiveFieldOfView);
    }
    // Each zoom takes effect at once, with the far plane recomputed from the present eye and
    // target.
    RefreshProjection();
    return true;
}

// Sets the lens directly. It is clamped like Zoom below, but pi is allowed as its upper bound.
bool CGameView::SetFieldOfView(float radians) {
    m_fieldOfView = std::fmin(std::fmax(radians, kMinFieldOfView), 3.1415927f);
    RefreshProjection();
    return true;
}

// Copies the new eye and target without touching the engine view; the next UpdateCamera hands them
// over.
void CGameView::PlaceCamera(const float* eye, const float* target, float fieldOfView) {
    for (int i = 0; i < 3; ++i) {
        m_eye[i] = eye[i];
        m_target[i] = target[i];
    }
    // The projection is refreshed only when the lens changes, so a move alone leaves the far plane
    // at its old distance until the next refresh.
    if (fieldOfView != m_fieldOfView) SetFieldOfView(fieldOfView);
}

// Works on copies, so the shake never accumulates in m_eye or m_target; the stored camera stays
// steady.
bool CGameView::UpdateCamera() {
    float eye[3] = {m_eye[0], m_eye[1], m_eye[2]};
    float target[3] = {m_target[0], m_target[1], m_target[2]};
    // A shake at or below zero, including the resting -1, adds nothing.
    if (m_shake > 0.0f) {
        m_shake = std::fmin(m_shake, m_shakeLimit);
        // 3.0518509e-5 is 1/32767, and rand() & 0x7fff runs from 0 to 32767, so each axis moves
        // between 0 and the shake. The offsets are never negative.
        const float scale = m_shake * 3.0518509e-5f;
        float offset[3];
        for (float& o : offset) o = static_cast<float>(std::rand() & 0x7fff) * scale;
        float frameTime = m_game && m_game->Clock() ? m_game->Clock()->m_frameTime : 0.0f;
        // The shake decays by frame time times damping. For example, 2 - 0.05 × 0.8 = 1.96. If
        // this frame's decay takes it below zero, the shake ends and this frame is drawn unshaken.
        m_shake -= frameTime * m_shakeDecay;
        if (m_shake < 0.0f) {
            m_shake = 0.0f;
        } else {
            // Eye and target get the same offset, so the camera is moved without being turned.
            for (int i = 0; i < 3; ++i) {
                eye[i] += offset[i];
                target[i] += offset[i];
            }
        }
    }
    if (m_viewport && m_viewport->m_view) {
        CE3DView& view = *m_viewport->m_view;
        view.LookAt(D3DVECTOR{eye[0], eye[1], eye[2]}, D3DVECTOR{target[0], target[1], target[2]}, m_roll);
        // This must follow LookAt, because the ground table reads the view's new eye and projects
        // through the new view.
        UpdateVisibleGround();
        // The combined matrix is rebuilt after the view changes, from the view and projection as
        // they now stand.
        m_viewport->m_combined = D3D_Multiply(view.view, view.projection);
    }
    return true;
}

// Without an engine view there is no lens to cast through: every screen point gets the
// un-normalised eye-to-target direction.
void CGameView::ScreenRay(float sx, float sy, float direction[3]) const {
    if (m_viewport && m_viewport->m_view) {
        m_viewport->ViewRay(sx, sy, direction);
        return;
    }
    direction[0] = m_target[0] - m_eye[0];
    direction[1] = m_target[1] - m_eye[1];
    direction[2] = m_target[2] - m_eye[2];
}

void CGameView::UpdateCursorRay(float x, float y) {
    // From the eye the view was placed at, shaken as the frame drawn is.
    if (m_viewport && m_viewport->m_view) {
        const D3DVECTOR& eye = m_viewport->m_view->eye;
        m_cursorRayOrigin[0] = eye.x, m_cursorRayOrigin[1] = eye.y, m_cursorRayOrigin[2] = eye.z;
    } else {
        // Without a view, the unshaken eye is used.
        for (int i = 0; i < 3; ++i) m_cursorRayOrigin[i] = m_eye[i];
    }
    ScreenRay(x, y, m_cursorRayDirection);
}

// Rebuilds all 256 levels every call; index i stands for height i - 128, covering -128 to 127.
bool CGameView::UpdateVisibleGround() {
    if (!m_viewport || !m_viewport->m_view) return true;
    // The screen's corners, widened by the margin on every side.
    const int width = m_screen ? m_screen->m_width : m_viewRect[2];
    const int height = m_screen ? m_screen->m_height : m_viewRect[3];
    // The margin is 15% of the mean screen side, with integer division first: for 640×480, (640 +
    // 480) / 2 = 560 and 0.15 × 560 = 84 pixels.
    const int margin = Math_RoundToInt(0.15f * static_cast<float>((width + height) / 2));
    const float corners[4][2] = {{float(-margin), float(-margin)},
                                 {float(width + margin), float(-margin)},
                                 {float(-margin), float(height + margin)},
                                 {float(width + margin), float(height + margin)}};
    const float eyeHeight = m_viewport->m_view->eye.y;
    for (int i = 0; i < 256; ++i) {
        float h = static_cast<float>(i - 128);
        // Levels at or above the eye would never meet the corner rays, so they are pulled to 1.5
        // below the eye. With the eye at 40, level 39 (39 + 1.5 > 40) and every level above it use
        // height 38.5.
        if (h + 1.5f > eyeHeight) h = eyeHeight - 1.5f;
        // The bounds start inverted so that the first corner sets all four.
        SVisibleGround g = {1e30f, -1e30f, 1e30f, -1e30f};
        for (const auto& c : corners) {
            D3DVECTOR p;
            // The corner's point at height h, as ScreenToRayAtDepth gives it; only x and z enter
            // the box.
            m_viewport->ScreenToRayAtDepth(&p, c[0], c[1], h);
            g.minX = std::fmin(g.minX, p.x);
            g.maxX = std::fmax(g.maxX, p.x);
            g.minZ = std::fmin(g.minZ, p.z);
            g.maxZ = std::fmax(g.maxZ, p.z);
        }
        // Each level keeps the axis-aligned box around its four corner points.
        m_ground[i] = g;
    }
    return true;
}

// Tests against height 0 (level 128) only, and depends on the table the last UpdateCamera built.
bool CGameView::ContainsPoint(float x, float z) const {
    const SVisibleGround& g = m_ground[128];
    return g.minX <= x && x <= g.maxX && g.minZ <= z && z <= g.maxZ;
}

// Scrolls along the ground only; the y of eye and target never changes here.
void CGameView::ScrollCamera(float vx, float vz, float arrowX, float arrowZ, float frameTime) {
    m_arrowX = arrowX;
    m_arrowZ = arrowZ;
    // Along the ground, in the directions the camera faces.
    float fx = m_target[0] - m_eye[0], fz = m_target[2] - m_eye[2];
    float len = std::sqrt(fx * fx + fz * fz);
    if (len <= 0.0f) {
        // Looking straight down there is no ground direction, so +z counts as forward.
        fx = 0.0f, fz = 1.0f;
    } else {
        fx /= len, fz /= len;
    }
    // vz moves along the facing and vx along (fz, -fx), at a right angle to it. Facing +z (fx 0,
    // fz 1), this gives dx = vx × frameTime and dz = vz × frameTime.
    float dx = (vx * fz + vz * fx) * frameTime;
    float dz = (-vx * fx + vz * fz) * frameTime;
    m_eye[0] += dx;
    m_eye[2] += dz;
    m_target[0] += dx;
    m_target[2] += dz;
    // The camera is placed around the interface camera's focus each frame:
    // the focus moves with it (its z is kept negated).
    if (CInterface* ui = m_game ? m_game->Interface() : nullptr) {
        ui->Camera().m_focusX += dx;
        ui->Camera().m_focusZ -= dz;
    }
}

// The negated tests also turn away NaN amounts and distances.
void CGameView::AddShake(float amount, float distance) {
    if (!(amount > 0.0f) || !(distance < m_shakeRange)) return;
    // The resting -1 is lifted to 0 first so that it does not eat into the new amount.
    if (m_shake < 0.0f) m_shake = 0.0f;
    // The falloff is linear: amount 1 at distance 25 in a range of 50 adds 0.5.
    m_shake += amount * (1.0f - distance / m_shakeRange);
    if (m_shake > m_shakeLimit) m_shake = m_shakeLimit;
}

void CGameView::RegisterViewSettings(CCommandInterpreter* ip, std::initializer_list<const char*> names) {
    // All six colour rows share the 0 to 255 range.
    auto colour = [](const char* name, int32_t* storage, const char* what, const char* syntax) {
        return SCommandRow::Int(name, storage, 0, 255, what, syntax);
    };
    // Each row points at one of this view's fields, so a command writes straight into what
    // ApplySceneSettings or the camera code read next. Only the clipping and cg_ rows are tied to
    // Visual.cfg.
    const SCommandRow rows[] = {
        SCommandRow::Float("CameraShake", &m_shake, 0.0f, 10.0f, "Sets the shaking mount of the camera",
                           "CameraShake(float Amount);"),
        SCommandRow::Float("CameraDamping", &m_shakeDecay, 0.0f, 100.0f,
                           "Sets the damping of the camera shake", "CameraDamping(float Amount);"),
        SCommandRow::Float("CameraShakeRoof", &m_shakeLimit, 0.0f, 100.0f,
                           "Sets the max value of the shakeing", "CameraShakeRoof(float Amount);"),
        SCommandRow::Float("CameraShakeRange", &m_shakeRange, 0.0f, 100.0f,
                           "Sets the max range of shake effect", "CameraShakeRange(float Range);"),
        SCommandRow::Float("view_FarClipping", &m_farMargin, 0.0f, 65536.0f, "Sets the far clipping distance",
                           "view_FarClipping(float FarClipping);")
            .Config("Visual.cfg"),
        SCommandRow::Float("view_NearClipping", &m_nearPlane, 0.0f, 65536.0f,
                           "Sets the near clipping distance", "view_NearClipping(float NearClipping)")
            .Config("Visual.cfg"),
        colour("scene_ambinet_red", &m_sceneAmbient[0], "Sets the red component of the ambient light",
               "scene_ambinet_red(int Color);"),
        colour("scene_ambinet_green", &m_sceneAmbient[1], "Sets the green component of the ambient light",
               "scene_ambinet_green(int Color);"),
        colour("scene_ambinet_blue", &m_sceneAmbient[2], "Sets the blue component of the ambient light",
               "scene_ambinet_blue(int Color);"),
        colour("scene_bgcolor_red", &m_sceneBackground[0], "Sets the red component of the background color",
               "scene_bgcolor_red(int Color);"),
        colour("scene_bgcolor_green", &m_sceneBackground[1],
               "Sets the green component of the background color", "scene_bgcolor_green(int Color);"),
        colour("scene_bgcolor_blue", &m_sceneBackground[2], "Sets the blue component of the background color",
               "scene_bgcolor_blue(int Color);"),
        SCommandRow::Bool("cg_EnableTextures", &m_render.textures, "Enables textures",
                          "cg_EnableTextures(bool Enable);")
            .Config("Visual.cfg"),
        SCommandRow::Bool("cg_EnableAlphaBlending", &m_render.alphaBlending, "Enables alpha blending",
                          "cg_EnableAlphaBlending(bool Enable);")
            .Config("Visual.cfg"),
        SCommandRow::Bool("cg_EnableAntialiasing", &m_render.antialiasing, "Enables antialiasing",
                          "cg_EnableAntialiasing(bool Enable);")
            .Config("Visual.cfg"),
        SCommandRow::Bool("cg_EnableDithering", &m_render.dithering, "Enables dithering",
                          "cg_EnableDithering(bool Enable);")
            .Config("Visual.cfg"),
        SCommandRow::Int("cg_MaxNumLights", &m_render.maxLights, 1, 32, "Sets the maximum number of lights",
                         "cg_MaxNumLights(int Num);")
            .Config("Visual.cfg"),
        SCommandRow::Int("cg_TextureMagnification", &m_render.magnification, 1, 5,
                         "Texture magnification mode. 1 = Point, 2 = Linear, 3 = Flat cubic, 4 = Gaussian "
                         "cubic, 5 = Ansiotropic",
                         "cg_TextureMagnification(int Setting);")
            .Config("Visual.cfg"),
        SCommandRow::Int("cg_TextureMinification", &m_render.minification, 1, 3,
                         "Texture minification mode. 1 = Point, 2 = Linear, 3 = Ansiotropic",
                         "cg_TextureMinification(int Setting);")
            .Config("Visual.cfg"),
        SCommandRow::Int("cg_TextureMipmapMode", &m_render.mipmap, 1, 3,
                         "Texture mipmap mode. 1 = None, 2 = Point, 3 = Linear",
                         "cg_TextureMipmapMode(int Setting);")
            .Config("Visual.cfg"),
        SCommandRow::Int("cg_MaxFillMode", &m_render.fillMode, 1, 3,
                         "Max raster fill mode. 1 = Point, 2 = Wire, 3 = Solid",
                         "cg_MaxFillMode(int Setting);")
            .Config("Visual.cfg"),
        SCommandRow::Int("cg_MaxShadeMode", &m_render.shadeMode, 1, 3,
                         "Max raster shade mode. 1 = Flat, 2 = Gouraud, 3 = Phong",
                         "cg_MaxShadeMode(int Setting);")
            .Config("Visual.cfg"),
    };
    CommandTable_RegisterNamed(ip, rows, names);
}
