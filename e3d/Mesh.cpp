// Meshes: binding a shape, the morph animation, controllers, bounds, the
// effect messages and the hand-over of vertex lists to the scene render.
#include "e3d/Mesh.h"

#include <cstring>
#include <typeinfo>

#include "core/Math.h"
#include "e3d/Emitter.h"
#include "e3d/Engine.h"
#include "e3d/Material.h"
#include "e3d/Screen.h"
#include "e3d/Shape.h"
#include "e3d/ShapeBlock.h"
#include "e3d/Timer.h"
#include "e3d/VertexList.h"

namespace {

// The data of message 8.
struct SShatterArgs {
    float amount;
    float fraction;
    bool spread;
};

}  // namespace

IE3DMeshScene* E3D_MeshSceneOf(CE3DFrame* frame) {
    CE3DFrame* root = frame->SceneRoot();
    return root == frame ? nullptr : dynamic_cast<IE3DMeshScene*>(root);
}

// ---------------------------------------------------------------------------
// Controllers.

CE3DMeshController::CE3DMeshController(CE3DMesh* mesh, float durationSeconds)
    : m_mesh(mesh), m_duration(durationSeconds), m_start(mesh ? mesh->Now() : 0) {
    // A controller made without a mesh is linked nowhere, and its destructor then has nothing to
    // unlink.
    if (m_mesh) {
        // Pushes onto the head, so the newest controller is the first one Update steps.
        m_next = m_mesh->m_controllers;
        m_mesh->m_controllers = this;
    }
}

CE3DMeshController::~CE3DMeshController() {
    if (!m_mesh) return;
    // Walks the links by their addresses, so the head and an inner link are unlinked the same way;
    // a controller that is not found leaves the list as it is.
    for (CE3DMeshController** p = &m_mesh->m_controllers; *p; p = &(*p)->m_next)
        if (*p == this) {
            *p = m_next;
            break;
        }
}

void CE3DMeshController::Step() {
    CE3DMesh* mesh = m_mesh;
    // The depth counts the Step calls under way on this mesh. An Advance that steps other
    // controllers, or itself, nests one deeper each time, and every path puts the depth back.
    ++mesh->m_controllerDepth;
    if (mesh->m_controllerDepth < 33) {
        // Converts timer counts to seconds at 1/1193182 second per count. For example, 1193182
        // counts since m_start give 1.0, which is a fraction of 0.25 for a 4-second duration. A
        // duration of 0 or less reads as finished (fraction 1).
        m_elapsed = float(mesh->Now() - m_start) * 8.380951e-7f;
        m_fraction = m_duration > 0.0f ? m_elapsed / m_duration : 1.0f;
        Advance();
    } else {
        // Controllers that keep stepping each other are all dropped.
        for (CE3DMeshController* c = mesh->m_controllers; c; c = c->m_next) c->m_remove = 1;
        mesh->m_meshFlagsA |= kMeshDropControllers;
    }
    --mesh->m_controllerDepth;
}

// ---------------------------------------------------------------------------
// Life.

CE3DMesh::CE3DMesh(CE3DFrame* parent, CE3DShape* shape) : CE3DFrame(parent) {
    // Both types are set; UpdateRadius finds mesh children by m_baseType.
    m_type = m_baseType = kE3DFrameMesh;
    // A frame keeps its scene for life: looked up once, not in every update
    // and render of every mesh.
    m_meshScene = E3D_MeshSceneOf(this);
    // The mesh is counted here, and uncounted in the destructor, only when a scene was found.
    if (m_meshScene) m_meshScene->CountMesh(1);
    // Builds the vertex lists; the m_screen used to make them comes from the frame base.
    SetShape(shape);
}

CE3DMesh::~CE3DMesh() {
    // Asked afresh: a root being destroyed deletes its meshes after it has
    // stopped being a scene (its own part gone), and must not be called then.
    IE3DMeshScene* scene = E3D_MeshSceneOf(this);
    // Controllers go first, since their destructors unlink through m_mesh. The lists stay until
    // the scene has been told of each one.
    DestroyControllers();
    if (scene)
        for (CE3DVertexList* l = m_lists; l; l = l->m_next) scene->ListGone(l);
    DestroyLists();
    // Only the link is cleared; the emitter itself is not deleted here.
    m_emitter = nullptr;
    if (scene) scene->CountMesh(-1);
}

void CE3DMesh::SetClock(int64_t (*now)(void*), void* user) {
    E3D_SetTimerClock(now, user);
}

int64_t CE3DMesh::Now() const {
    // With no screen, the timer is asked with a null engine.
    return E3D_TimerNow(m_screen ? m_screen->m_engine : nullptr);
}

void CE3DMesh::DestroyLists() {
    while (m_lists) delete m_lists;
}

void CE3DMesh::DestroyControllers() {
    while (m_controllers) delete m_controllers;
}

void CE3DMesh::SetShape(CE3DShape* shape) {
    // A null shape leaves the lists and every setting as they were.
    if (!shape) return;
    DestroyLists();
    m_shape = shape;
    // Only an animated shape sets the duration and end mode; otherwise the earlier values stay
    // (1000 and end mode 2 by default), and m_animating is not cleared.
    if (shape->m_animated) {
        m_animating = true;
        m_meshFlagsB |= kMeshAnimatedShape;
        m_duration = shape->m_duration;
        m_endMode = shape->m_endMode;
    }
    // Keeps bits 0-3 and 7 of flag byte A and replaces bits 4-6 with the shape's three display
    // flags; the third of these is kMeshNoTexBlend.
    m_meshFlagsA = uint8_t((m_meshFlagsA & 0x8F) | (shape->m_displayFlags[0] ? 0x10 : 0) |
                           (shape->m_displayFlags[1] ? 0x20 : 0) | (shape->m_displayFlags[2] ? 0x40 : 0));
    // Until bounds are gathered, the extents and radius are the shape's own figures.
    std::memcpy(m_absExtents, shape->m_extents, sizeof m_absExtents);
    m_ownRadius = shape->m_largestExtent;
    for (CE3DShapeBlock* b = shape->m_blocks; b; b = b->m_next) {
        CE3DVertexList* list = new CE3DVertexList(&m_lists, this, m_screen, b);
        // A shattered mesh keeps its lists cleared (its update writes none).
        list->AllocFromBlock(!(m_meshFlagsA & kMeshShattered));
        list->ShareBlockIndices();
        // Each list draws with its block's material, and Render queues it under that material.
        list->m_material = b->m_material;
        list->m_materialProject = b->m_materialProject;
        list->m_materialId = b->m_materialId;
    }
    // The lists that took the block's prepared vertices above already show
    // what the update would copy there again.
    FillVertexLists(true);
}

void CE3DMesh::RestartAnimation() {
    // Restarting also clears m_restartWord; the key-frame clock counts from this instant.
    m_animStart = Now();
    m_restartWord = 0;
    m_animating = true;
}

void CE3DMesh::SetPartParams(int32_t a, int32_t b) {
    for (CE3DVertexList* l = m_lists; l; l = l->m_next) {
        // These values stand until Animate runs. Animate overwrites them on every list when the
        // first block has more than one position set.
        l->m_anim.curPos = a;
        l->m_anim.nextPos = b;
    }
}

void CE3DMesh::SetPartParam(float fraction) {
    for (CE3DVertexList* l = m_lists; l; l = l->m_next) l->m_anim.fracPos = fraction;
}

void CE3DMesh::Shatter(float amount, float fraction, bool spread) {
    // Every effect call goes through Message: the mesh handles the code in its switch, and
    // CE3DFrame::Message then gets the same code and data.
    SShatterArgs a{amount, fraction, spread};
    Message(kFrameMsgShatterStart, &a);
}

void CE3DMesh::SetFlag(bool on) {
    Message(kFrameMsgFlag, &on);
}

void CE3DMesh::Jitter(float amount) {
    Message(kFrameMsgJitter2, &amount);
}

void CE3DMesh::SetColor(float r, float g, float b) {
    float c[3] = {r, g, b};
    Message(kFrameMsgColor, c);
}

// ---------------------------------------------------------------------------
// Vertices.

namespace {

// True when the sets that state shows are those of the block's prepared
// vertices (CE3DShape::PrepareBlocks: position set 0, the block's current
// colour and texture sets), a set out of range counting as none.
bool SameSetsAsModel(const SE3DAnimState& a, const CE3DShapeBlock& b) {
    // A set index inside 0..count-1 reads as itself and anything else as -1, so two out-of-range
    // indices compare equal.
    auto shown = [](int32_t set, uint32_t count) { return set >= 0 && uint32_t(set) < count ? set : -1; };
    // The prepared vertices use position set 0, so a block with no position sets, or a state
    // showing another set, cannot match them.
    if (b.PositionSets() == 0 || a.curPos != 0) return false;
    if (shown(a.curColor, b.ColorSets()) != shown(b.m_anim.curColor, b.ColorSets())) return false;
    for (int s = 0; s < 3; ++s)
        if (shown(a.curTex[s], b.TexSets()) != shown(b.m_anim.curTex[s], b.TexSets())) return false;
    // The prepared vertices must also cover every vertex at the model stride.
    return b.m_model.size() == size_t(b.m_vertexCount) * b.ModelStride();
}

}  // namespace

void CE3DMesh::UpdateVertexLists() {
    FillVertexLists(false);
}

void CE3DMesh::FillVertexLists(bool modelCopied) {
    // A shattered mesh's lists are left to its shatter steps.
    if (m_meshFlagsA & kMeshShattered) return;
    for (CE3DVertexList* l = m_lists; l; l = l->m_next) {
        CE3DShapeBlock* b = l->m_block;
        if (!b || l->VertexBytes() == 0) continue;
        // Works on a copy, so the clamping below never changes the list's own state.
        SE3DAnimState a = l->m_anim;
        const int32_t P = int32_t(b->PositionSets()), Q = int32_t(b->ColorSets()), T = int32_t(b->TexSets());
        bool blendPos = a.fracPos != 0.0f, blendCol = a.fracColor != 0.0f;
        // Out-of-range indices fall back to a set and turn off blending; for example, with P = 3 a
        // curPos of 5 becomes 0 and fracPos is ignored.
        if (a.curPos < 0 || a.curPos >= P) a.curPos = 0, blendPos = false;
        if (a.nextPos >= P) a.curPos = P - 1, blendPos = false;
        if (a.nextPos < 0) a.nextPos = 0, blendPos = false;
        if (a.curColor < 0 || a.curColor >= Q) a.curColor = 0, blendCol = false;
        if (a.nextColor >= Q || a.nextColor < 0) a.curColor = Q - 1, blendCol = false;
        bool blendTex[3];
        bool anyTex = false;
        for (int s = 0; s < 3; ++s) {
            // A texture stage blends only when its fraction is non-zero and both of its sets lie
            // within 0..T-1.
            blendTex[s] = a.fracTex[s] != 0.0f && a.curTex[s] >= 0 && a.curTex[s] < T && a.nextTex[s] >= 0 &&
                          a.nextTex[s] < T;
            anyTex = anyTex || blendTex[s];
        }
        const SE3DAnimState& own = b->m_anim;
        // unblended means no position, colour or texture blend, with the first position set shown.
        const bool unblended = !blendPos && !blendCol && !anyTex && a.curPos == 0;
        // Fast path: the list shows the same sets as the block's own state and is the same size as
        // the prepared vertices, so one copy serves.
        if (unblended && a.curPos == own.curPos && a.curColor == own.curColor &&
            std::memcmp(a.curTex, own.curTex, sizeof a.curTex) == 0 &&
            b->m_model.size() == l->VertexBytes()) {
            // The block's prepared vertices as they stand (a list just
            // made from them holds them already).
            if (!modelCopied) std::memcpy(l->WriteVertices(), b->m_model.data(), l->VertexBytes());
            continue;
        }
        // A list just made from the prepared vertices whose sets are theirs
        // (a colour or texture set that is not there reads the same as it
        // does for the prepared vertices: white, or zero) would be written
        // with what it holds.
        if (modelCopied && unblended && !l->m_colorLocked && SameSetsAsModel(a, *b)) continue;
        // p0 is null when the block has no position sets, and every vertex then gets six zeros.
        const float* p0 = P > 0 && a.curPos >= 0 ? b->m_positions[size_t(a.curPos)].data() : nullptr;
        const float* p1 = blendPos ? b->m_positions[size_t(a.nextPos)].data() : nullptr;
        const uint32_t* c0 =
            Q > 0 && a.curColor >= 0 && a.curColor < Q ? b->m_colors[size_t(a.curColor)].data() : nullptr;
        const uint32_t* c1 = blendCol ? b->m_colors[size_t(a.nextColor)].data() : nullptr;
        const bool diffuse = (l->m_format & D3DFVF_DIFFUSE) != 0;
        const bool specular = (l->m_format & D3DFVF_SPECULAR) != 0;
        // The texture-set count of the flexible vertex format, taken from bits 8 to 11.
        const uint32_t sets = (l->m_format >> 8) & 0xf;
        uint8_t* vertices = l->WriteVertices();
        // Writes no more vertices than both the list and the block hold.
        for (uint32_t v = 0; v < l->m_vertexCount && v < b->m_vertexCount; ++v) {
            // Layout per vertex: six floats (24 bytes), then the diffuse and specular words when
            // the format has them, then two floats per texture set. Any bytes of m_stride past
            // these are left untouched.
            uint8_t* out = vertices + size_t(v) * l->m_stride;
            float pn[6] = {0, 0, 0, 0, 0, 0};
            if (p0) {
                for (int k = 0; k < 6; ++k) {
                    float x = p0[size_t(v) * 6 + k];
                    // Linear blend: for example, x = 2 with the next set at 4 and fracPos 0.25
                    // gives 2.5.
                    if (p1) x += (p1[size_t(v) * 6 + k] - x) * a.fracPos;
                    pn[k] = x;
                }
            }
            std::memcpy(out, pn, 24);
            out += 24;
            if (diffuse) {
                // A locked colour keeps what the list holds, but the write position still moves
                // past it.
                if (!l->m_colorLocked) {
                    // With no colour set the vertex is opaque white.
                    uint32_t c = 0xFFFFFFFFu;
                    if (c0) {
                        c = c0[v];
                        if (c1) {
                            uint32_t mixed = 0;
                            // Each byte of the two colours is blended on its own. For example,
                            // 0x40 to 0xC0 at fracColor 0.25 gives 64 + 32 = 96 (0x60). The result
                            // is clamped to 0..255 for fractions outside 0..1.
                            for (int sh = 0; sh < 32; sh += 8) {
                                int from = int(c >> sh & 0xFF), to = int(c1[v] >> sh & 0xFF);
                                int x = from + Math_RoundToInt(float(to - from) * a.fracColor);
                                mixed |= uint32_t(x < 0 ? 0 : x > 255 ? 255 : x) << sh;
                            }
                            c = mixed;
                        }
                    }
                    std::memcpy(out, &c, 4);
                }
                out += 4;
            }
            if (specular) {
                // The specular word, when the format has one, is always written white.
                const uint32_t white = 0xFFFFFFFFu;
                std::memcpy(out, &white, 4);
                out += 4;
            }
            for (uint32_t s = 0; s < sets; ++s, out += 8) {
                float uv[2] = {0, 0};
                // Only the first three sets have animation state; any later set gets (0, 0).
                const int32_t ci = s < 3 ? a.curTex[s] : -1;
                if (ci >= 0 && ci < T) {
                    const float* t0 = b->m_texCoords[size_t(ci)].data() + size_t(v) * 2;
                    uv[0] = t0[0];
                    uv[1] = t0[1];
                    if (s < 3 && blendTex[s]) {
                        const float* t1 = b->m_texCoords[size_t(a.nextTex[s])].data() + size_t(v) * 2;
                        uv[0] += (t1[0] - uv[0]) * a.fracTex[s];
                        uv[1] += (t1[1] - uv[1]) * a.fracTex[s];
                    }
                }
                std::memcpy(out, uv, 8);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Animation.

void CE3DMesh::Animate(int64_t elapsed) {
    const CE3DShapeBlock* first = m_shape->m_blocks;
    // t runs from 0 at the start to 1 at the full duration, and past 1 when Hold leaves elapsed at
    // or over the duration. A duration of 0 gives 1.
    const float t = m_duration ? float(double(elapsed) / double(m_duration)) : 1.0f;
    // Texture-coordinate sets: the nearest set and the fraction towards the
    // next one (none when the shape stops texture blending).
    const int32_t c = int32_t(first->TexSets());
    if (c > 1) {
        int32_t cur = 0, next = 0;
        float frac = 0.0f;
        if (elapsed != 0) {
            // For example, c = 4 and t = 0.575 give x = 2.3: cur 2, next 3, frac 0.3. At t = 1, x
            // = 4 and cur reaches c, so the last set is shown with no blend.
            const float x = t * float(c);
            cur = Math_RoundToInt(x);
            next = Math_RoundToInt(x + 1.0f);
            // A fraction below 0, as when rounding goes up, is clamped to 0, so the nearest set
            // shows unblended.
            frac = (m_meshFlagsA & kMeshNoTexBlend) ? 0.0f : x - float(cur);
            if (frac < 0.0f) frac = 0.0f;
            if (frac > 1.0f) frac = 1.0f;
            if (next >= c || cur >= c) cur = c - 1, frac = 0.0f;
        }
        for (CE3DVertexList* l = m_lists; l; l = l->m_next)
            for (int s = 0; s < 3; ++s) {
                l->m_anim.curTex[s] = cur;
                l->m_anim.nextTex[s] = next;
                l->m_anim.fracTex[s] = frac;
            }
    }
    // Position and colour sets: key frames spread over the duration.
    auto keyFrames = [&](int32_t n, int32_t& cur, int32_t& next, float& frac) {
        // n sets make n - 1 spans over the duration. For example, n = 4 and t = 0.5 give f = 1.5:
        // cur 1, next 2, frac 0.5. t = 1 gives f = 3 and next 4 ≥ n, so cur = next = 3 and frac 0.
        const float f = elapsed == 0 ? 0.0f : t * float(n - 1);
        cur = Math_Truncate(f);
        // Turns truncation into a floor for a negative f.
        if (float(cur) > f) --cur;
        next = cur + 1;
        frac = f - float(cur);
        if (next >= n || cur >= n) {
            cur = n - 1;
            next = n - 1;
            frac = 0.0f;
        }
    };
    const int32_t p = int32_t(first->PositionSets());
    if (p > 1) {
        int32_t cur, next;
        float frac;
        keyFrames(p, cur, next, frac);
        for (CE3DVertexList* l = m_lists; l; l = l->m_next) {
            l->m_anim.curPos = cur;
            l->m_anim.nextPos = next;
            l->m_anim.fracPos = frac;
        }
    }
    const int32_t q = int32_t(first->ColorSets());
    if (q > 1) {
        int32_t cur, next;
        float frac;
        keyFrames(q, cur, next, frac);
        for (CE3DVertexList* l = m_lists; l; l = l->m_next) {
            l->m_anim.curColor = cur;
            l->m_anim.nextColor = next;
            l->m_anim.fracColor = frac;
        }
    }
}

void CE3DMesh::Update(int* frozenDepth) {
    // frozenDepth non-zero means frozen: controllers still step and the shatter step still runs,
    // but fades and animation wait.
    const bool live = !frozenDepth || *frozenDepth == 0;
    // Cleared on each update, so only a Step during this walk can set it.
    m_meshFlagsA &= uint8_t(~kMeshDropControllers);
    for (CE3DMeshController* c = m_controllers; c;) {
        // Taken before Step, since the current controller may be deleted below.
        CE3DMeshController* next = c->m_next;
        c->Step();
        // After a runaway nesting, DestroyControllers deletes every controller at once, this one
        // included, so none is deleted twice.
        if (m_meshFlagsA & kMeshDropControllers) break;
        if (c->m_remove) delete c;
        c = next;
    }
    if (m_meshFlagsA & kMeshDropControllers) DestroyControllers();
    // The fade is sent once per change of target: to the lists, then on to the frame base through
    // Message.
    if (live && m_visibleFraction != m_visibleTarget) {
        float target = m_visibleTarget;
        Message(kFrameMsgFade, &target);
        m_visibleFraction = target;
    }
    if (m_meshFlagsA & kMeshShattered) Message(kFrameMsgShatterStep, nullptr);
    // A duration of 0 has no key frames to spread: such a shape does not animate.
    if (m_animating && !(m_meshFlagsA & kMeshShattered) && m_shape && m_shape->m_blocks && live &&
        m_duration) {
        int64_t elapsed = Now() - m_animStart;
        // At or past the end: Stop ends animation after this last frame. Hold keeps animating at
        // the end frame, queuing the mesh for deletion when kMeshActAtEnd is set. Loop starts
        // over. Any other end mode keeps the elapsed time.
        if (elapsed >= int64_t(m_duration)) {
            if (m_endMode == kE3DShapeEndStop) {
                m_animating = false;
            } else if (m_endMode == kE3DShapeEndHold) {
                if (m_meshFlagsA & kMeshActAtEnd) QueueForDeletion();
            } else if (m_endMode == kE3DShapeEndLoop) {
                RestartAnimation();
            }
            // Read again so that a Loop restart animates from its new start.
            elapsed = Now() - m_animStart;
        }
        // A clock reading earlier than m_animStart counts as the start.
        if (elapsed < 0) elapsed = 0;
        Animate(elapsed);
        UpdateVertexLists();
    }
    // Reset on every update. A hidden mesh, or one with no shape or scene, keeps -1, which the
    // scene reads as out of view.
    m_sphereIndex = -1;
    if (!(m_flagsA & kFrameHidden) && m_shape) {
        if (IE3DMeshScene* scene = m_meshScene) {
            // Where the mesh is drawn this frame: its render matrix.
            const float centre[3] = {m_render.m[3][0], m_render.m[3][1], m_render.m[3][2]};
            m_sphereIndex = scene->AddBoundingSphere(m_boundingRadius, centre);
        }
    }
    CE3DFrame::Update(frozenDepth);
}

// ---------------------------------------------------------------------------
// Drawing.

void CE3DMesh::Render(int* frozenDepth) {
    if (!(m_flagsA & kFrameHidden) && m_shape) {
        IE3DMeshScene* scene = m_meshScene;
        // Without a scene the visibility is 0, so every list is handed on.
        const uint32_t visibility = scene ? scene->Visibility(m_sphereIndex) : 0;
        // Lists are handed on only when none of the 0xFFF000 bits of the result are set.
        if (!(visibility & 0xFFF000)) {
            float viewWorld[16];
            bool haveViewWorld = false;
            const int level = scene ? scene->StageLevel() : 1;
            // Cleared here, and set again by any list queued as translucent during this render.
            m_meshFlagsB &= uint8_t(~kMeshTranslucent);
            for (CE3DVertexList* l = m_lists; l; l = l->m_next) {
                if (l->m_anim.envMap[0] || l->m_anim.envMap[1] || l->m_anim.envMap[2]) {
                    // Computed at most once per render, and only when some list environment-maps.
                    if (!haveViewWorld) {
                        // Row vectors: the world matrix first, then the view.
                        const D3DMATRIX& v = scene ? scene->ViewMatrix() : g_E3DIdentity44;
                        for (int r = 0; r < 4; ++r)
                            for (int c = 0; c < 4; ++c) {
                                float s = 0.0f;
                                // viewWorld = m_render × view, stored row-major.
                                for (int k = 0; k < 4; ++k) s += m_render.m[r][k] * v.m[k][c];
                                viewWorld[r * 4 + c] = s;
                            }
                        haveViewWorld = true;
                    }
                    l->ComputeEnvironmentUVs(viewWorld);
                }
                CE3DMaterial* m = l->m_material;
                if (!m) continue;
                // Translucent when the first pass drawn blends.
                const CE3DMaterialPass* pass = m->Passes(m->DrawLevel(level));
                // Only a scene can take translucent lists; without one, a blending pass goes to
                // the material's queues.
                const bool translucent = scene && pass && pass->m_states->m_alphaBlend;
                if (translucent) {
                    m_meshFlagsB |= kMeshTranslucent;
                    scene->QueueTranslucent(l, (m_meshFlagsB & kMeshLateTranslucent) != 0);
                } else if (l->m_perFace == 3) {
                    l->m_nextQueued = m->m_triangleQueue;
                    m->m_triangleQueue = l;
                } else {
                    l->m_nextQueued = m->m_otherQueue;
                    m->m_otherQueue = l;
                }
            }
        }
    }
    CE3DFrame::Render(frozenDepth);
}

// ---------------------------------------------------------------------------
// Bounds.

void CE3DMesh::ScaleProduct(float s[3]) const {
    // The product of the scales of this frame and every ancestor; for example, 2 here and 3 above
    // give 6 on that axis.
    s[0] = s[1] = s[2] = 1.0f;
    for (const CE3DFrame* f = this; f; f = f->m_parent)
        for (int k = 0; k < 3; ++k) s[k] *= f->m_scale[k];
}

void CE3DMesh::GatherOwnBounds() {
    SE3DOwnBounds bounds;
    ScanOwnBounds(m_shape, bounds);
    SetOwnBounds(bounds);
}

void CE3DMesh::ScanOwnBounds(const CE3DShape* shape, SE3DOwnBounds& out) const {
    // Starts from the defaults, so a null shape gives any = false and zero bounds.
    out = SE3DOwnBounds();
    if (!shape) return;
    out.any = true;
    float s[3];
    ScaleProduct(s);
    std::memcpy(out.scale, s, sizeof out.scale);
    // The largest squared distances, one root each at the end: the root
    // keeps the order, so that is the largest of the roots. Kept in locals,
    // not in the members the positions might alias.
    float r2 = 0.0f, h2 = 0.0f;
    float maxCorner[3] = {0.0f, 0.0f, 0.0f}, minCorner[3] = {0.0f, 0.0f, 0.0f};
    // Every position set of every block is walked, so the bounds cover all key frames of the
    // morph.
    for (const CE3DShapeBlock* b = shape->m_blocks; b; b = b->m_next)
        for (const auto& set : b->m_positions) {
            const float* p = set.data();
            // Positions are read six floats apart, and the first three are taken as x, y and z.
            for (uint32_t v = 0; v < b->m_vertexCount; ++v, p += 6) {
                const float p0 = p[0], p1 = p[1], p2 = p[2];
                // The corners stay in the shape's own units and start at 0, so the box always
                // holds the origin.
                maxCorner[0] = p0 > maxCorner[0] ? p0 : maxCorner[0];
                maxCorner[1] = p1 > maxCorner[1] ? p1 : maxCorner[1];
                maxCorner[2] = p2 > maxCorner[2] ? p2 : maxCorner[2];
                minCorner[0] = p0 < minCorner[0] ? p0 : minCorner[0];
                minCorner[1] = p1 < minCorner[1] ? p1 : minCorner[1];
                minCorner[2] = p2 < minCorner[2] ? p2 : minCorner[2];
                // Unlike the corners, the radii are taken after scaling. For example, (2, -3, 1)
                // at scale (1, 2, 1) becomes (2, -6, 1), giving d2 = 41 and e2 = 5.
                const float x = p0 * s[0], y = p1 * s[1], z = p2 * s[2];
                const float e2 = x * x + z * z, d2 = x * x + y * y + z * z;
                r2 = d2 > r2 ? d2 : r2;
                h2 = e2 > h2 ? e2 : h2;
            }
        }
    std::memcpy(out.maxCorner, maxCorner, sizeof out.maxCorner);
    std::memcpy(out.minCorner, minCorner, sizeof out.minCorner);
    out.radius2 = r2;
    out.radiusH2 = h2;
}

void CE3DMesh::SetOwnBounds(const SE3DOwnBounds& b) {
    // Everything is zeroed first, so bounds with any = false leave a mesh of zero size.
    for (int k = 0; k < 3; ++k) m_maxCorner[k] = m_minCorner[k] = m_absExtents[k] = 0.0f;
    m_ownRadius = m_ownRadiusH = 0.0f;
    if (b.any) {
        m_ownRadius = Math_Sqrt(b.radius2);
        m_ownRadiusH = Math_Sqrt(b.radiusH2);
        for (int k = 0; k < 3; ++k) {
            // The largest magnitude on an axis is the larger of the largest
            // coordinate and the smallest one turned round (both start at
            // 0, and a coordinate that is not a number counts in neither).
            m_absExtents[k] = -b.minCorner[k] > b.maxCorner[k] ? -b.minCorner[k] : b.maxCorner[k];
            // The corners are scaled here while m_absExtents stays unscaled; UpdateRadius applies
            // the scale to the extents.
            m_maxCorner[k] = b.maxCorner[k] * b.scale[k];
            m_minCorner[k] = b.minCorner[k] * b.scale[k];
        }
    }
    // The radii derived from the extents follow at once, down through the mesh children.
    UpdateRadius();
}

void CE3DMesh::QueryBounds() {
    SE3DBounds rec;
    // The record starts at zeros and keeps the largest values that each answering mesh folds in,
    // so its minimum corner never goes above 0.
    Message(kFrameMsgGatherBounds, &rec);
    // The gathered extents and radii become the subtree's, and the gathered corners overwrite the
    // ones SetOwnBounds left.
    std::memcpy(m_subtreeExtents, rec.extents, sizeof m_subtreeExtents);
    std::memcpy(m_minCorner, rec.minCorner, sizeof m_minCorner);
    std::memcpy(m_maxCorner, rec.maxCorner, sizeof m_maxCorner);
    m_subtreeRadius = rec.radius3D;
    m_subtreeRadiusH = rec.radiusH;
    UpdateRadius();
}

void CE3DMesh::UpdateRadius() {
    float s[3];
    ScaleProduct(s);
    // Takes the largest scaled absolute extent over the three axes; for example, extents (3, 1, 2)
    // at scale (1, 4, 1) give 4.
    float r = s[0] * m_absExtents[0];
    if (s[1] * m_absExtents[1] > r) r = s[1] * m_absExtents[1];
    if (s[2] * m_absExtents[2] > r) r = s[2] * m_absExtents[2];
    m_boundingRadius = r * 1.444f;
    float largest = s[0] > s[1] ? s[0] : s[1];
    if (s[2] > largest) largest = s[2];
    // The subtree radius is scaled by the largest axis scale, so it is never smaller than the
    // scaled extent on any axis.
    m_scaledRadius = largest * m_subtreeRadius;
    // A child's scale product includes this frame's scale, so each mesh child recomputes too, and
    // its own children in turn.
    for (CE3DFrame* c = m_firstChild; c; c = c->m_siblingNext)
        if (c->m_baseType == kE3DFrameMesh) static_cast<CE3DMesh*>(c)->UpdateRadius();
}

// ---------------------------------------------------------------------------
// Messages.

void CE3DMesh::Message(int code, void* data) {
    switch (code) {
        case kFrameMsgGatherBounds: {
            // Each mesh recomputes its own bounds before folding them in, whether or not it adds
            // them.
            GatherOwnBounds();
            const char* name = MeshName();
            // A mesh of type 312 named "selection" adds nothing to the record.
            if (m_type == 312 && name && std::strcmp(name, "selection") == 0) break;
            SE3DBounds* rec = static_cast<SE3DBounds*>(data);
            // With no record, the mesh's own bounds are still refreshed.
            if (!rec) break;
            // kMeshNoBounds keeps out the radii, the extents and the minimum corner; the maximum
            // corner below is folded in either way.
            if (!(m_meshFlagsB & kMeshNoBounds)) {
                if (m_ownRadius > rec->radius3D) rec->radius3D = m_ownRadius;
                if (m_ownRadiusH > rec->radiusH) rec->radiusH = m_ownRadiusH;
                for (int k = 0; k < 3; ++k) {
                    if (m_absExtents[k] > rec->extents[k]) rec->extents[k] = m_absExtents[k];
                    if (m_minCorner[k] < rec->minCorner[k]) rec->minCorner[k] = m_minCorner[k];
                }
            }
            for (int k = 0; k < 3; ++k)
                if (m_maxCorner[k] > rec->maxCorner[k]) rec->maxCorner[k] = m_maxCorner[k];
            break;
        }
        case kFrameMsgFade:
            for (CE3DVertexList* l = m_lists; l; l = l->m_next)
                l->SetVisibleFraction(*static_cast<float*>(data));
            break;
        case kFrameMsgShatterStart: {
            const SShatterArgs* a = static_cast<const SShatterArgs*>(data);
            // Per-step seconds come from the engine timer, or are 1/60 second when there is none.
            const float step = (m_screen && m_screen->m_engine && m_screen->m_engine->m_timer)
                                   ? m_screen->m_engine->m_timer->m_gameStep
                                   : 1.0f / 60.0f;
            bool any = false;
            for (CE3DVertexList* l = m_lists; l; l = l->m_next)
                any = l->Shatter(a->amount, a->fraction, a->spread, step) || any;
            // Only when some list shattered does the mesh stop filling its lists and start
            // stepping the shatter in Update; the animation stops in any case.
            if (any) m_meshFlagsA |= kMeshShattered;
            m_animating = false;
            break;
        }
        case kFrameMsgShatterStep: {
            const float step = (m_screen && m_screen->m_engine && m_screen->m_engine->m_timer)
                                   ? m_screen->m_engine->m_timer->m_gameStep
                                   : 1.0f / 60.0f;
            for (CE3DVertexList* l = m_lists; l; l = l->m_next) l->ShatterStep(step);
            break;
        }
        case kFrameMsgJitter:
            for (CE3DVertexList* l = m_lists; l; l = l->m_next) l->JitterOffset(*static_cast<float*>(data));
            break;
        case kFrameMsgJitter2:
            for (CE3DVertexList* l = m_lists; l; l = l->m_next) l->JitterScale(*static_cast<float*>(data));
            break;
        case kFrameMsgColor: {
            const float* c = static_cast<const float*>(data);
            for (CE3DVertexList* l = m_lists; l; l = l->m_next) l->SetColor(c[0], c[1], c[2]);
            // Returning here skips CE3DFrame::Message, so the colour goes no further than a mesh
            // that has lists.
            if (m_lists) return;  // the tint stops at the first mesh that has vertices
            break;
        }
        case kFrameMsgFlag:
            // The emitter that follows the mesh is switched on or off.
            if (CE3DEmitter* e = dynamic_cast<CE3DEmitter*>(m_emitter))
                e->SetEmitting(*static_cast<bool*>(data));
            break;
        case kFrameMsgCopyExtents:
            // The emitter that follows the mesh starts its births from where
            // the mesh stands now, leaving no trail from its last place.
            if (CE3DEmitter* e = dynamic_cast<CE3DEmitter*>(m_emitter)) e->SetSourceAt(this);
            break;
        default:
            break;
    }
    // Every other code, and each of those above that breaks, goes on to the frame base.
    CE3DFrame::Message(code, data);
}
