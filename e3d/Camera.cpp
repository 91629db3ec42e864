/*
 * Drives the rendering of one scene through a camera frame that roots the scene's frame tree.
 * SetupView must run first each frame: it builds the camera's world matrix, refreshes the active
 * frames' matrices, lets lights gather bounding spheres, updates frames, and then tests all
 * gathered spheres against the view in one device call. RenderScene needs m_rendering set by
 * SetupView. It picks a multitexture pass level, switches lights on in list order and lets frames
 * queue their vertex lists. It then draws them in three groups: opaque lists per material,
 * translucent lists sorted farthest first, and late lists in queue order. During those draws the
 * pass limits are shared through m_drawLimits, and ListGone keeps the queues free of deleted
 * lists.
 */
#include "core/Determinism.h"
// (the lockstep guard first: the camera roots the simulation's frame tree)

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/ListLinks.h"
#include "core/SysUtil.h"
#include "e3d/Camera.h"
#include "e3d/Device.h"
#include "e3d/Engine.h"
#include "e3d/Light.h"
#include "e3d/Material.h"
#include "e3d/Screen.h"
#include "e3d/VertexList.h"
#include "e3d/Viewport.h"
#include "platform/d3d/D3DDeviceState.h"
#include "platform/d3d/Direct3D.h"

// Passes no parent to CE3DFrame, since the camera is a tree root. The key, order and index scratch
// buffers are borrowed from the engine and never freed here; a camera without a screen or engine
// is not given them, and SortFaces then declines to sort. Invalidate, UpdateMatrix and
// ResetMatrixHistory give the camera a current matrix from the start.
CE3DCamera::CE3DCamera(CE3DScreen* screen) : CE3DFrame(nullptr) {
    m_type = kE3DFrameCamera;
    m_screen = screen;
    if (screen) {
        E3DList_Append(screen->m_cameras, screen->m_cameraCount, this);
        if (CE3DEngine* engine = screen->m_engine) {
            m_keyBuffer = engine->m_keyBuffer;
            m_orderBuffer = engine->m_orderBuffer;
            m_indexBuffer = engine->m_indexBuffer;
        }
    }
    Invalidate();
    UpdateMatrix();
    ResetMatrixHistory();
}

CE3DCamera::~CE3DCamera() {
    // The frames go first (lights leave the light list as they go), then the
    // camera leaves everything that points at it.
    while (m_firstChild) delete m_firstChild;
    // Only the three sphere arrays are owned here; the sort scratch buffers belong to the engine.
    delete[] m_sphereRadii;
    delete[] m_sphereCentres;
    delete[] m_results;
    if (m_screen) E3DList_Remove(m_screen->m_cameras, m_screen->m_cameraCount, this);
    while (m_viewports) m_viewports->Attach(nullptr);
}

void CE3DCamera::Message(int code, void* data) {
    // The newest viewport is the one frames that face the camera turn to.
    if (code == kFrameMsgViewportAttached && data)
        m_sceneData->facingView = static_cast<CE3DViewport*>(data)->m_view;
    CE3DFrame::Message(code, data);
}

// Clears the current viewport only when it is the one leaving. A facing view taken from that
// viewport passes to the head of m_viewports, or to null when no viewport remains.
void CE3DCamera::ViewportDetached(CE3DViewport* viewport) {
    if (m_viewport == viewport) m_viewport = nullptr;
    if (viewport && m_sceneData->facingView == viewport->m_view)
        m_sceneData->facingView = m_viewports ? m_viewports->m_view : nullptr;
}

// Every active frame is deactivated except lightning, beam, light and emitter frames.
void CE3DCamera::DeactivateNonEffects() {
    for (SE3DFrameWalk w(m_sceneData->activeHead, SE3DFrameWalk::kActive); CE3DFrame* f = w.Next();) {
        const uint32_t t = f->m_type;
        if (t != kE3DFrameLightning && t != kE3DFrameBeam && t != kE3DFrameLight && t != kE3DFrameEmitter)
            f->Deactivate();
    }
}

// ---------------------------------------------------------------------------
// Spheres.

void CE3DCamera::GrowSpheres(int32_t capacity) {
    // Replaces all three arrays. The radii and centres gathered so far are copied, but the results
    // are not; capacity must be at least m_gathered.
    float* radii = new float[capacity];
    D3DVECTOR* centres = new D3DVECTOR[capacity];
    uint32_t* results = new uint32_t[capacity];
    if (m_gathered > 0) {
        memcpy(radii, m_sphereRadii, sizeof(float) * m_gathered);
        memcpy(centres, m_sphereCentres, sizeof(D3DVECTOR) * m_gathered);
    }
    delete[] m_sphereRadii;
    delete[] m_sphereCentres;
    delete[] m_results;
    m_sphereRadii = radii;
    m_sphereCentres = centres;
    m_results = results;
    m_sphereCapacity = capacity;
}

int32_t CE3DCamera::AddSphere(const float centre[3], float radius) {
    // Outside a render the sphere is refused with -1, which SphereResult reports as outside.
    // Example: at capacity 500 with 500 gathered, the arrays grow to 1500 and this sphere takes
    // index 500.
    if (!m_rendering) return -1;
    // More spheres than the scene announced: room for another thousand.
    if (m_gathered >= m_sphereCapacity) GrowSpheres(m_gathered + 1000);
    const int32_t i = m_gathered++;
    m_sphereRadii[i] = radius;
    m_sphereCentres[i] = D3DVECTOR{centre[0], centre[1], centre[2]};
    m_results[i] = kE3DLightOutside;  // until the test has run
    return i;
}

uint32_t CE3DCamera::SphereResult(int32_t index) const {
    // Any index outside what this render gathered, -1 included, reads as outside.
    if (index < 0 || index >= m_gathered) return kE3DLightOutside;
    return m_results[index];
}

// ---------------------------------------------------------------------------
// Lights.

namespace {
using SLightLinks = SListLinks<CE3DLight, &CE3DLight::m_lightNext, &CE3DLight::m_lightPrev>;
}

void CE3DCamera::AddLight(CE3DLight* light) {
    // Pushes at the list head; SortLights is what restores priority order.
    SLightLinks::Push(m_lightHead, light);
    ++m_lightCount;
}

void CE3DCamera::RemoveLight(CE3DLight* light) {
    // A light with no previous link that is not the head is in no list here, so the count is left
    // alone.
    if (!light->m_lightPrev && m_lightHead != light) return;  // not in this list
    SLightLinks::Unlink(m_lightHead, light);
    --m_lightCount;
}

void CE3DCamera::SortLights() {
    if (m_lightCount < 2 || !m_lightHead) return;
    // By priority, ascending and stable, in place. The offsets are measured
    // on a light: a light is no standard-layout record for offsetof.
    const char* base = reinterpret_cast<const char*>(m_lightHead);
    auto offset = [base](const void* field) { return size_t(static_cast<const char*>(field) - base); };
    // SortRecords relinks the lights through the given offsets and may choose a new first light,
    // so the head is read back from first.
    void* first = m_lightHead;
    SortRecords(&first, offset(&m_lightHead->m_lightNext), offset(&m_lightHead->m_lightPrev),
                offset(&m_lightHead->m_priority), 6);
    m_lightHead = static_cast<CE3DLight*>(first);
}

// ---------------------------------------------------------------------------
// The render.

void CE3DCamera::BuildOwnMatrix(const CE3DView* view) {
    // Exact sines here: roll about z, then yaw about y, then pitch about x,
    // the position, then the view record's world matrix.
    const float cr = Math_Cos(m_roll), sr = Math_Sin(m_roll);
    const float cy = Math_Cos(m_yaw), sy = Math_Sin(m_yaw);
    const float cp = Math_Cos(m_pitch), sp = Math_Sin(m_pitch);
    const E3DMatrix43 rz = {{cr, sr, 0}, {-sr, cr, 0}, {0, 0, 1}, {0, 0, 0}};
    const E3DMatrix43 ry = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}, {0, 0, 0}};
    const E3DMatrix43 rx = {{1, 0, 0}, {0, cp, sp}, {0, -sp, cp}, {0, 0, 0}};
    E3DMatrix43 a, b;
    E3D_Matrix43Multiply(a, rz, ry);
    E3D_Matrix43Multiply(b, a, rx);
    // Row 3 of a 4x3 matrix is the translation, so the camera position is written there after the
    // rotations.
    for (int i = 0; i < 3; ++i) b[3][i] = m_position[i];
    E3DMatrix43 viewWorld;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) viewWorld[r][c] = view ? view->world.m[r][c] : g_E3DIdentity43[r][c];
    E3DMatrix43 own;
    E3D_Matrix43Multiply(own, b, viewWorld);
    // Children are invalidated only when some bit of the matrix changed, so a still camera costs
    // its subtree no recompute; m_render is rebuilt on every call.
    if (memcmp(own, m_world, sizeof own) != 0) {
        // Every frame of the scene inherits it.
        E3D_Matrix43Copy(m_world, own);
        for (CE3DFrame* c = m_firstChild; c; c = c->m_siblingNext) c->Invalidate();
    }
    E3D_Matrix43To44(m_world, &m_render);
}

void CE3DCamera::SetupView(CE3DViewport* viewport) {
    if (!m_sceneData->activeHead || !viewport) return;
    // The device comes from the screen when there is one, otherwise from the viewport. Without a
    // D3D device m_rendering is not set, and RenderScene then declines.
    m_device = m_screen ? m_screen->m_currentDevice : viewport->m_device;
    m_d3dDevice = m_device ? m_device->m_device : nullptr;
    m_viewport = viewport;
    if (!m_d3dDevice) return;
    m_rendering = true;
    m_sceneData->facingView = viewport->m_view;
    BuildOwnMatrix(viewport->m_view);
    // Capacity is raised to the announced sphere count plus 1000 before gathering, so AddSphere
    // seldom reallocates mid-render.
    if (m_sphereCapacity < m_sphereTarget) GrowSpheres(m_sphereTarget + 1000);
    // The lights of the last render go off; this render switches on its own.
    while (m_enabledLights > 0) m_device->LightEnable(uint32_t(--m_enabledLights), false);
    m_gathered = 0;
    m_stats = SE3DRenderStats();

    for (SE3DFrameWalk w(m_sceneData->activeHead, SE3DFrameWalk::kActive); CE3DFrame* f = w.Next();) {
        // A frame flagged as not updated loses the flag and gets a fresh matrix with its history
        // reset; frames flagged as queued skip the matrix refresh.
        if (f->m_flagsA & kFrameNotUpdated) {
            f->m_flagsA &= uint8_t(~kFrameNotUpdated);
            f->Invalidate();
            f->ResetMatrixHistory();
        }
        if (!(f->m_flagsA & kFrameQueued)) {
            int depth = 0;
            f->UpdateRenderMatrix(&depth);
        }
    }
    // next is read before GatherSphere, so the walk does not depend on the light's own link
    // afterwards. m_sphereIndex is set to -1 first, so a light that gathers nothing holds no index
    // from the last render.
    for (CE3DLight* l = m_lightHead; l;) {
        CE3DLight* next = l->m_lightNext;
        l->m_sphereIndex = -1;
        if (!(l->m_flagsA & (kFrameNotUpdated | kFrameQueued))) l->GatherSphere(this);
        l = next;
    }
    for (SE3DFrameWalk w(m_sceneData->activeHead, SE3DFrameWalk::kActive); CE3DFrame* f = w.Next();) {
        if (f->m_flagsA & (kFrameNotUpdated | kFrameQueued)) continue;
        int depth = 0;
        f->Update(&depth);
    }
    m_d3dDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, g_E3DIdentity44);
    if (m_gathered > 0) {
        D3DResult r = m_d3dDevice->ComputeSphereVisibility(m_sphereCentres, m_sphereRadii,
                                                           uint32_t(m_gathered), 0, m_results);
        if (r) {
            // Without an answer everything counts as in view.
            E3DErrorText(m_screen ? m_screen->m_engine : nullptr, r);
            memset(m_results, 0, sizeof(uint32_t) * size_t(m_gathered));
        }
    }
    m_stats.gatheredSpheres = m_gathered;
}

void CE3DCamera::ChoosePassLevel() {
    const D3DDEVICEDESC7& caps = m_device->m_reportedCaps;
    // Level 2 needs multitexturing on, two or more simultaneous textures, three or more blend
    // stages and three or more texture coordinate sets (the low 16 bits of dwFVFCaps); level 1
    // needs two of each. Example: 2 textures, 2 stages and 8 coordinate sets give level 1.
    const uint32_t simultaneous = caps.wMaxSimultaneousTextures, stages = caps.wMaxTextureBlendStages;
    const uint32_t coordSets = caps.dwFVFCaps & 0xffff;
    if (m_params.multitextureOn && simultaneous > 1 && stages > 2 && coordSets > 2)
        m_passLevel = 2;
    else if (m_params.multitextureOn && simultaneous > 1 && stages > 1 && coordSets > 1)
        m_passLevel = 1;
    else
        m_passLevel = 0;
    // Any forced level other than -1 disables stages 1 and 2 and is clamped to 0..2: 5 gives 2,
    // and -3 gives 0.
    if (m_params.forcedPassLevel != -1) {
        for (uint32_t s = 1; s <= 2; ++s) {
            m_device->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
            m_device->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
        m_passLevel = uint32_t(std::min(std::max(m_params.forcedPassLevel, 0), 2));
    }
}

void CE3DCamera::RenderScene(CE3DViewport* viewport) {
    // Runs only after SetupView started this render; when any piece is missing, the render is
    // closed by clearing m_rendering.
    if (!m_sceneData->activeHead || !viewport || !m_rendering || !m_d3dDevice) {
        m_rendering = false;
        return;
    }
    m_viewport = viewport;
    ChoosePassLevel();

    // Lights take the device's slots in list order, each set and switched
    // on; the view's set-up of the next render switches them off.
    int32_t maxSlots = int32_t(m_device->m_reportedCaps.dwMaxActiveLights);
    // Example: when the device reports 8 lights and maxLights is 4, 4 slots are used; a maxLights
    // of 0 keeps all 8.
    if (m_params.maxLights > 0 && m_params.maxLights < maxSlots) maxSlots = m_params.maxLights;
    int32_t slot = 0;
    for (CE3DLight* l = m_lightHead; l;) {
        CE3DLight* next = l->m_lightNext;
        if (!(l->m_flagsA & (kFrameNotUpdated | kFrameQueued))) l->Apply(this, &slot, maxSlots);
        l = next;
    }
    // Recorded so that the next SetupView switches off exactly the slots used here.
    m_enabledLights = slot;
    m_stats.enabledLights = slot;

    // Both vectors are emptied before the frames render, since QueueTranslucent fills them during
    // this render.
    m_sorted.clear();
    m_late.clear();
    for (SE3DFrameWalk w(m_sceneData->activeHead, SE3DFrameWalk::kActive); CE3DFrame* f = w.Next();) {
        if (f->m_flagsA & (kFrameNotUpdated | kFrameQueued)) continue;
        int depth = 0;
        f->Render(&depth);
    }
    // The limits live on this stack frame. m_drawLimits points at them only while the three draw
    // groups run, so the Apply helpers reuse them, and it is cleared before they go out of scope.
    SE3DPassLimits limits;
    PassLimits(m_device, &limits);
    m_drawLimits = &limits;
    DrawOpaque(limits);
    DrawTranslucent(limits);
    DrawLate(limits);
    m_drawLimits = nullptr;
    // Ending the render makes AddSphere refuse spheres and ListGone do nothing.
    m_rendering = false;
}

// ---------------------------------------------------------------------------
// Drawing what the frames queued.

const D3DMATRIX& CE3DCamera::ViewMatrix() const {
    return m_viewport && m_viewport->m_view ? m_viewport->m_view->view : g_E3DIdentity44;
}

void CE3DCamera::QueueTranslucent(CE3DVertexList* list, bool late) {
    if (!list) return;
    // Late lists skip the depth key and are drawn after every sorted list.
    if (late) {
        m_late.push_back(list);
        return;
    }
    // The depth of the list's frame along the view: farther lists first.
    float key = 0.0f;
    if (const CE3DFrame* owner = list->m_owner) {
        const D3DMATRIX& v = ViewMatrix();
        const float* p = owner->m_render.m[3];
        // The key is the view-space z of the owner's origin: its render translation times the
        // view's third column. Example: under an identity view, an owner at world z 10 keys 10 and
        // is drawn before one at z 5. Ownerless lists key 0.
        key = p[0] * v.m[0][2] + p[1] * v.m[1][2] + p[2] * v.m[2][2] + v.m[3][2];
    }
    m_sorted.push_back(SQueued{list, key});
    ++m_stats.sortedTransparent;
}

void CE3DCamera::ListGone(CE3DVertexList* list) {
    // Only a render under way holds queued lists (a frame's Render deleted
    // a mesh that was walked before it).
    if (!m_rendering || !list) return;
    // Removes the list from both render vectors, then unlinks it from its material's two singly
    // linked queues by walking the link slots, stopping at the first occurrence in each.
    m_sorted.erase(
        std::remove_if(m_sorted.begin(), m_sorted.end(), [&](const SQueued& q) { return q.list == list; }),
        m_sorted.end());
    m_late.erase(std::remove(m_late.begin(), m_late.end(), list), m_late.end());
    if (CE3DMaterial* m = list->m_material)
        for (CE3DVertexList** q : {&m->m_triangleQueue, &m->m_otherQueue})
            for (CE3DVertexList** at = q; *at; at = &(*at)->m_nextQueued)
                if (*at == list) {
                    *at = list->m_nextQueued;
                    break;
                }
}

void CE3DCamera::PassLimits(const CE3DDevice* device, SE3DPassLimits* limits) const {
    // clamp8 saturates, so a setting of 300 becomes 255. LOD bias is allowed only when a device is
    // given and reports mip LOD bias in its triangle raster caps.
    auto clamp8 = [](uint32_t v) { return uint8_t(v > 255 ? 255 : v); };
    limits->maxFillMode = clamp8(m_params.maxFillMode);
    limits->maxShadeMode = clamp8(m_params.maxShadeMode);
    limits->maxMagFilter = clamp8(m_params.maxMagFilter);
    limits->maxMinFilter = clamp8(m_params.maxMinFilter);
    limits->maxMipFilter = clamp8(m_params.maxMipFilter);
    limits->lodBias =
        device && (device->m_reportedCaps.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS);
    limits->culling = m_params.cullingOn;
    limits->textures = m_params.texturesOn;
    limits->alphaBlending = m_params.alphaBlendingOn;
    limits->fog = m_params.fogOn;
    limits->rangeFog = m_params.rangeFogOn;
    limits->antialiasing = m_params.antialiasingOn;
    limits->stippledAlpha = m_params.stippledAlphaOn;
    limits->colorVertex = m_params.colorVertexOn;
    limits->dither = m_params.ditherOn;
    limits->ambient = m_params.ambient;
    limits->zBuffer = m_params.zBufferOn;
    limits->fogTableMode = m_params.fogTableMode;
    limits->fogStart = m_params.fogStart;
    limits->fogEnd = m_params.fogEnd;
    limits->fogDensity = m_params.fogDensity;
    limits->fogColor = m_params.fogColor;
}

CE3DDevice* CE3DCamera::PassDevice() const {
    // Uses the render's device first, then the screen's current one, and yields null when neither
    // exists.
    return m_device ? m_device : m_screen ? m_screen->m_currentDevice : nullptr;
}

void CE3DCamera::DrawLimits(bool lines, SE3DPassLimits* limits) const {
    // Inside a render the limits already computed are copied; outside one they are computed
    // afresh. lines is set after either path, so triangle and line callers share everything else.
    if (m_drawLimits)
        *limits = *m_drawLimits;
    else
        PassLimits(PassDevice(), limits);
    limits->lines = lines;
}

void CE3DCamera::ApplyTriangleStates(const CE3DRenderStates& states) {
    SE3DPassLimits limits;
    DrawLimits(false, &limits);
    states.Apply(PassDevice(), limits);
}

void CE3DCamera::ApplyLineStates(const CE3DRenderStates& states) {
    SE3DPassLimits limits;
    DrawLimits(true, &limits);
    states.Apply(PassDevice(), limits);
}

void CE3DCamera::ApplyTriangleStage(const CE3DTextureStage& stage, uint32_t index) {
    SE3DPassLimits limits;
    DrawLimits(false, &limits);
    stage.Apply(PassDevice(), index, limits);
}

void CE3DCamera::ApplyLineStage(const CE3DTextureStage& stage, uint32_t index) {
    SE3DPassLimits limits;
    DrawLimits(true, &limits);
    stage.Apply(PassDevice(), index, limits);
}

void CE3DCamera::ApplyPass(const CE3DMaterialPass& pass, bool lines) {
    // Without a device nothing is applied. Otherwise the states are applied before the stages, and
    // stage i of the pass goes to device stage i.
    CE3DDevice* device = PassDevice();
    if (!device) return;
    if (lines)
        ApplyLineStates(*pass.m_states);
    else
        ApplyTriangleStates(*pass.m_states);
    for (int i = 0; i < pass.StageCount(); ++i) {
        if (lines)
            ApplyLineStage(*pass.m_stages[i], uint32_t(i));
        else
            ApplyTriangleStage(*pass.m_stages[i], uint32_t(i));
    }
    pass.DisableFollowingStages(device);
}

void CE3DCamera::DrawOpaque(const SE3DPassLimits& limits) {
    if (!m_screen) return;
    SE3DDrawCounts counts;
    // The triangle queues by the triangle routines, the others (lines,
    // points) by the line routines.
    const auto applyPass = [this](const CE3DMaterialPass& pass, bool lines) { ApplyPass(pass, lines); };
    // Materials draw their own queues in material-list order, and their draw and primitive counts
    // add into the render's statistics.
    for (CE3DMaterial* m = m_screen->m_materials; m; m = m->m_next)
        m->DrawQueued(m_device, StageLevel(), m_params.lightingOn, limits, &counts, applyPass);
    m_stats.drawCalls += counts.draws;
    m_stats.primitives += counts.primitives;
}

void CE3DCamera::DrawTranslucent(const SE3DPassLimits& limits) {
    // Farthest first; lists at the same depth keep the order they came in.
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
                     [](const SQueued& a, const SQueued& b) { return a.key > b.key; });
    for (const SQueued& q : m_sorted) DrawWithPasses(q.list, limits, true);
    m_sorted.clear();
}

void CE3DCamera::DrawLate(const SE3DPassLimits& limits) {
    // Late lists are drawn in queue order with no face sort.
    for (CE3DVertexList* l : m_late) DrawWithPasses(l, limits, false);
    m_late.clear();
}

uint32_t CE3DCamera::SortFaces(CE3DVertexList* list) {
    // Returns the index count written to m_indexBuffer, or 0 when the list is to be drawn from its
    // own indices. A perFace of 0 means 3. Example: 300 indices give 100 faces; 10 indices at 3
    // per face give 3 faces, and only 9 indices are rewritten.
    const uint32_t perFace = list->m_perFace ? list->m_perFace : 3;
    const uint32_t indexCount = list->m_drawIndices;
    const uint32_t faces = indexCount / perFace;
    const uint16_t* indices = list->Indices();
    // The scratch buffers hold 65535 entries: a larger list is drawn unsorted.
    if (!indices || faces < 2 || indexCount > uint32_t(kE3DSortScratch) || !m_keyBuffer) return 0;
    // Transformed vertices hold screen places, not positions the matrices
    // take; a stride shorter than a position reads into the next vertex.
    if ((list->m_format & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW || list->m_stride < 12) return 0;
    // Each vertex's projected depth z / w through world, view and
    // projection. A vertex in the eye's plane (w = 0) counts 0, so that no
    // key is infinite or not a number.
    const D3DMATRIX m = D3D_Multiply(
        D3D_Multiply(list->m_owner ? list->m_owner->m_render : g_E3DIdentity44, m_viewport->m_view->view),
        m_viewport->m_view->projection);
    // m_vertexDepths is a member reused across calls and resized to this list's vertex count.
    m_vertexDepths.resize(list->m_vertexCount);
    const uint8_t* v = list->Vertices();
    for (uint32_t i = 0; i < list->m_vertexCount; ++i, v += list->m_stride) {
        float p[3];
        memcpy(p, v, sizeof p);
        const float z = p[0] * m.m[0][2] + p[1] * m.m[1][2] + p[2] * m.m[2][2] + m.m[3][2];
        const float w = p[0] * m.m[0][3] + p[1] * m.m[1][3] + p[2] * m.m[2][3] + m.m[3][3];
        const float depth = w != 0.0f ? z / w : 0.0f;
        m_vertexDepths[i] = std::isfinite(depth) ? depth : 0.0f;
    }
    for (uint32_t f = 0; f < faces; ++f) {
        // A face's key is the sum of its vertices' depths, which orders faces of equal size as
        // their average depth would; an index past the vertex count adds 0.
        float key = 0.0f;
        for (uint32_t k = 0; k < perFace; ++k) {
            const uint16_t index = indices[f * perFace + k];
            key += index < list->m_vertexCount ? m_vertexDepths[index] : 0.0f;
        }
        m_keyBuffer[f] = key;
        m_orderBuffer[f] = uint16_t(f);
    }
    // The face numbers in m_orderBuffer are sorted by key, largest first, and the faces' indices
    // are then copied in that order.
    SortByDepth(0, int32_t(faces) - 1);
    for (uint32_t j = 0; j < faces; ++j)
        for (uint32_t k = 0; k < perFace; ++k)
            m_indexBuffer[j * perFace + k] = indices[m_orderBuffer[j] * perFace + k];
    return faces * perFace;
}

void CE3DCamera::DrawWithPasses(CE3DVertexList* list, const SE3DPassLimits& limits, bool sortFaces) {
    // Lists without a material or vertices are skipped. Emitter lists are never face-sorted; other
    // lists use the sorted indices only when SortFaces produced some. Each pass of the material's
    // level is applied with triangle states, and the list is drawn once per pass.
    CE3DMaterial* material = list->m_material;
    if (!material || !list->m_vertexCount) return;
    const bool particles = list->m_owner && list->m_owner->m_type == kE3DFrameEmitter;
    const uint16_t* indices = list->Indices();
    uint32_t indexCount = list->m_drawIndices;
    if (sortFaces && !particles) {
        if (uint32_t sorted = SortFaces(list)) {
            indices = m_indexBuffer;
            indexCount = sorted;
        }
    }
    material->ApplyDrawStates(m_device, m_params.lightingOn, limits);
    if (list->m_owner) m_d3dDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, list->m_owner->m_render);
    const int level = material->DrawLevel(StageLevel());
    // Sorted and late lists take the triangle routines, lines and points too.
    for (CE3DMaterialPass* p = material->Passes(level); p; p = p->m_next) {
        ApplyPass(*p, false);
        if (particles) {
            // A particle emitter's vertices: one triangle list, no indices.
            m_d3dDevice->DrawPrimitive(D3DPT_TRIANGLELIST, list->m_format, list->Vertices(),
                                       list->m_vertexCount, 0, &list->Kept());
            // Example: 30 particle vertices count as 10 triangles.
            CountDraw(int32_t(list->m_vertexCount / 3));
        } else {
            int32_t primitives = 0;
            if (list->Draw(m_d3dDevice, indices, indexCount, &primitives)) CountDraw(primitives);
        }
    }
}

void CE3DCamera::SortByDepth(int32_t first, int32_t last) {
    // Quicksort on the middle key, largest first; recursion on the left part,
    // a loop on the right one.
    while (first < last) {
        // Keys equal to the pivot stop both scans and are swapped, so runs of equal keys still
        // split. Example: keys 1, 3, 2 come out ordered 3, 2, 1.
        const float pivot = m_keyBuffer[m_orderBuffer[(first + last) / 2]];
        int32_t i = first, j = last;
        while (i <= j) {
            while (m_keyBuffer[m_orderBuffer[i]] > pivot) ++i;
            while (m_keyBuffer[m_orderBuffer[j]] < pivot) --j;
            if (i <= j) {
                std::swap(m_orderBuffer[i], m_orderBuffer[j]);
                ++i;
                --j;
            }
        }
        if (first < j) SortByDepth(first, j);
        first = i;
    }
}
