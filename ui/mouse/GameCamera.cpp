/*
 * Holds the player's view camera and works it each render frame: Step follows the tracked object,
 * keeps the focus over the map and moves the scroll offsets, then Placement turns heading, tilt,
 * distance and zoom into an eye and a target. The focus's z is stored negated (m_focusZ is minus
 * the ground z), and every method that reads or writes it keeps that sign. Turn, Tilt and
 * ScaleZoom are the view commands' steps, and RegisterSettings binds the fields to console
 * variables.
 */
#include "ui/mouse/GameCamera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/CommandTable.h"
#include "core/Math.h"
#include "world/World.h"

void CGameCamera::Step(float dt, const CWorld* world) {
    if (world) {
        // Following comes before the clamp, so a followed object near the edge cannot pull the
        // focus off the map.
        CentreOnFollowed(*world);
        ClampToMap(*world);
    }
    for (int i = 0; i < 2; ++i) {
        float& offset = m_scrollOffset[i];
        offset += m_scrollSpeed[i] * dt;
        if (m_scrollSpeed[i] == 0.0f) {
            // Back toward the rest position, never past it.
            const float pull = 0.7f * dt;
            if (offset > 0.0f)
                offset = offset > pull ? offset - pull : 0.0f;
            else if (offset < 0.0f)
                offset = -offset > pull ? offset + pull : 0.0f;
        }
        offset = offset > 0.1f ? 0.1f : (offset < -0.1f ? -0.1f : offset);
    }
}

void CGameCamera::Placement(float eye[3], float target[3]) const {
    target[0] = m_focusX;
    target[1] = 0.0f;
    target[2] = -m_focusZ;
    // Worked example with the defaults: distance 17 and zoom 1.0471976 give a reach of about 17.8,
    // so f = (32 - 17.8) / 18 ≈ 0.789, and the tilt may reach 0.789³ × π/2 ≈ 0.771 rad, well above
    // 12° ≈ 0.209 rad.
    float tilt = DegToRad(m_pitch) + m_scrollOffset[1];
    const float reach = m_distance * m_zoom;
    if (reach > 14.0f && m_maxVisible > 14.0f) {
        float f = (m_maxVisible - reach) / (m_maxVisible - 14.0f);
        if (f < 0.0f) f = 0.0f;
        const float most = f * f * f * 1.5707964f;
        if (tilt > most) tilt = most;
    }
    if (tilt < 0.01f) tilt = 0.01f;
    const float heading = DegToRad(m_heading) + m_scrollOffset[0];
    // The eye's ground offset and height use the distance alone; zoom only caps the tilt here.
    const float ground = Math_Sin(tilt) * m_distance;
    eye[0] = target[0] + Math_Cos(heading) * ground;
    eye[1] = Math_Cos(tilt) * m_distance;
    eye[2] = target[2] + Math_Sin(heading) * ground;
}

bool CGameCamera::CentreOnFollowed(const CWorld& world) {
    SDrawState o;
    // A failed lookup also drops the follow, so later frames stop asking for it.
    if (m_followed < 0 || !world.Display().Drawn(m_followed, &o)) {
        m_followed = -1;
        return false;
    }
    // Where it is drawn (between two ticks), unless that lags its place by
    // 2.0 or more (a jump).
    float x = o.drawn[0], z = o.drawn[2];
    // A NaN difference also fails the test, so the logical place is used.
    if (!(x - o.place[0] < 2.0f && o.place[0] - x < 2.0f)) x = o.place[0];
    if (!(z - o.place[2] < 2.0f && o.place[2] - z < 2.0f)) z = o.place[2];
    LookAt(x, z);
    return true;
}

void CGameCamera::GroupCentre(const CWorld& world, int32_t group) {
    float sx = 0.0f, sz = 0.0f;
    int32_t n = 0;
    std::vector<SDrawState> units;
    world.Display().Drawn(SDrawState::kUnit, units);
    for (const SDrawState& u : units)
        if (u.group == group) {
            sx += u.place[0];
            sz += u.place[2];
            ++n;
        }
    if (n == 0) return;
    // Stored negated, as LookAt does.
    m_focusX = sx / static_cast<float>(n);
    m_focusZ = -(sz / static_cast<float>(n));
}

void CGameCamera::ClampToMap(const CWorld& world) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    world.Query().MapRect(&left, &top, &right, &bottom);
    // A degenerate or inverted map rectangle leaves the focus where it is.
    if (!(right > left && top > bottom)) return;
    m_focusX = std::min(std::max(m_focusX, float(left)), float(right));
    // The negated bounds keep the ground z between bottom and top.
    m_focusZ = std::min(std::max(m_focusZ, -float(top)), -float(bottom));
}

float CGameCamera::DistanceTo(float x, float z) const {
    const float d = Distance2D(x, z, m_focusX, -m_focusZ);
    // The 0.01 floor keeps the result from reaching zero.
    return d < 0.01f ? 0.01f : d;
}

void CGameCamera::Turn(float degrees) {
    float heading = m_heading + degrees;
    // Worked example: 350 + 20 gives fmod(370, 360) = 10, and 10 - 40 gives fmod(-30, 360) + 360 =
    // 330.
    if (heading > 360.0f) heading = std::fmod(heading, 360.0f);
    if (heading < 0.0f) heading = std::fmod(heading, 360.0f) + 360.0f;
    if (!(heading >= 0.0f && heading <= 360.0f)) heading = m_heading;  // NaN keeps the heading
    m_heading = heading;
}

void CGameCamera::Tilt(float degrees) {
    float pitch = m_pitch + degrees;
    if (pitch > 45.0f) pitch = 45.0f;
    if (pitch < 1.0f) pitch = 1.0f;
    // Only a NaN fails the self-comparison, and then the pitch is left unchanged.
    if (pitch == pitch) m_pitch = pitch;
}

bool CGameCamera::ScaleZoom(float factor, bool divide) {
    // A factor of 0 or below, or a field of view beyond the float's, would
    // leave a view that no factor brings back.
    if (!(factor > 0.0f)) return false;
    const float zoom = divide ? m_zoom / factor : m_zoom * factor;
    if (!std::isfinite(zoom)) return false;
    // A wider view may not reach past View_MaxVis, a narrower one not
    // nearer than 0.3.
    const float reach = m_distance * zoom;
    // Dividing is checked only against the 0.3 floor and multiplying only against View_MaxVis; 17
    // × (1.047 × 1.1) ≈ 19.6 stays under 32 and is accepted.
    if (divide ? reach < 0.3f : reach > m_maxVisible) return false;
    m_zoom = zoom;
    return true;
}

void CGameCamera::RegisterSettings(CCommandInterpreter* ip, std::initializer_list<const char*> names) {
    // The two centre rows carry no config file, unlike the other rows.
    const SCommandRow camera[] = {
        SCommandRow::Float("View_MaxVis", &m_maxVisible, 0.0f, 1000.0f,
                           "Tha maximum visible portion of the gamescene", "View_MaxVis(float Angle);")
            .Config("Visual.cfg"),
        SCommandRow::Float("View_GameSceneAngle", &m_heading, 0.0f, 360.0f, "Sets the heading of the camera",
                           "View_GameSceneAngle(float Angle);")
            .Config("Visual.cfg"),
        SCommandRow::Float("View_GameSceneAngleUp", &m_pitch, 0.0f, 89.0f, "Sets the pitch of the camera",
                           "View_GameSceneAngleUp(float Angle);")
            .Config("Visual.cfg"),
        SCommandRow::Float("View_GameSceneDistance", &m_distance, 0.0f, 30.0f,
                           "Sets the distance of the camera from the gamescene",
                           "View_GameSceneDistance(float Distance);")
            .Config("Visual.cfg"),
        SCommandRow::Float("View_GameSceneZoom", &m_zoom, 0.1f, 1.5f, "Sets the FOV of the camera",
                           "View_GameSceneZoom(float Zoom);")
            .Config("Visual.cfg"),
        SCommandRow::Float("View_GameSceneCenterX", &m_focusX, -10000.0f, 10000.0f,
                           "Sets the lookat position of the camera (X)", "View_GameSceneCenterX(float Pos);"),
        SCommandRow::Float("View_GameSceneCenterY", &m_focusZ, -10000.0f, 10000.0f,
                           "Sets the lookat position of the camera (Y)", "View_GameSceneCenterY(float Pos);"),
    };
    CommandTable_RegisterNamed(ip, camera, names);
}
