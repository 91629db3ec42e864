/*
 * Implements the game's scene node on top of the engine mesh. Construction ties the node to its
 * scene and root object and gives it its own copy of the template's light. The message handler
 * binds materials before passing every message on to the mesh, and Update dims a fading light
 * before the mesh's own update. FadeLight records the base colour and start time that Update reads
 * each frame, and the world accessors all go through the game scene.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include "e3d/Light.h"
#include "e3d/Screen.h"
#include "e3d/VertexList.h"
#include "world/World.h"
#include "world/objects/GameNode.h"
#include "world/objects/TessarakObject.h"
#include "world/scene/GameScene.h"
#include "world/templates/UnitVisual.h"

CGameNode::CGameNode(CGameScene* scene, CUnitVisual* visual, CE3DFrame* parent, uint8_t attachment)
    : CE3DMesh(parent, visual ? visual->m_shape : nullptr),
      m_visual(visual),
      m_gameScene(scene),
      m_attachment(attachment) {
    m_type = kFrameGameNode;
    // Only a part (attachment 0) under a game node gets a root. If that parent is a node without
    // class bit 0, the root stays null.
    if (!attachment && parent && parent->m_type == kFrameGameNode) {
        CTessarakObject* p = AsObject(parent);
        // Taking the parent's root when it has one makes every part in a chain point at the
        // topmost object, not at its direct parent.
        if (p) m_rootObject = p->m_rootObject ? p->m_rootObject : p;
    }
    // The template's light, as a light of the node's own.
    if (visual && visual->m_light) {
        m_light = new CE3DLight(this);
        // The node gets a light of its own, so fading it never changes the template's light.
        m_light->CopyFrom(*visual->m_light);
        m_light->SetPriority(10);
        m_light->m_enabled = 1;
        m_light->m_active = 1;
    }
}

CGameNode::~CGameNode() {}

CTessarakObject* CGameNode::AsObject(CE3DFrame* frame) {
    if (!frame || frame->m_type != kFrameGameNode) return nullptr;
    CGameNode* node = static_cast<CGameNode*>(frame);
    // The static_cast depends on class bit 0 marking nodes that really are CTessarakObject;
    // without the bit the result is null.
    return (node->m_classMask & 1) ? static_cast<CTessarakObject*>(node) : nullptr;
}

const char* CGameNode::MeshName() const {
    return m_visual ? m_visual->m_name.GetText() : nullptr;
}

void CGameNode::Message(int code, void* data) {
    OnEngineMessage(code, data);
}

void CGameNode::OnEngineMessage(int code, void* data) {
    if (code == kMsgBindMaterials) {
        for (CE3DVertexList* l = m_lists; l; l = l->m_next) {
            if (l->m_ownsMaterial) continue;
            // Without a screen m stays null, and the list is left with no material.
            CE3DMaterial* m =
                m_screen ? m_screen->FindMaterial(l->m_materialProject, l->m_materialId) : nullptr;
            // The engine screen's own default stays empty: the game's is "!Default".
            if (!m && m_screen) m = m_screen->FindMaterialByName("!Default");
            l->m_material = m;
        }
    } else if (code == kMsgIsBoundTo && data) {
        SGameNodeBinding* b = static_cast<SGameNodeBinding*>(data);
        for (CE3DVertexList* l = m_lists; l; l = l->m_next)
            if (l->m_material == b->material) b->bound = 1;
    }
    CE3DMesh::Message(code, data);
}

void CGameNode::FadeLight(int64_t duration) {
    if (!m_light) return;
    // The light's current diffuse colour becomes the base, so a fade starts from whatever colour
    // the light has now.
    m_lightBase[0] = m_light->m_light.dcvDiffuse.r;
    m_lightBase[1] = m_light->m_light.dcvDiffuse.g;
    m_lightBase[2] = m_light->m_light.dcvDiffuse.b;
    m_fadeStart = Now();
    m_fadeDuration = duration;
    m_lightFading = 1;
}

void CGameNode::Update(int* frozenDepth) {
    if (m_lightFading && m_light) {
        // Linear fade: with duration 100 and 25 counts elapsed, f is 0.75, and a base of 0.8 gives
        // 0.6. Past the end f is negative and the clamp holds black. A zero or negative duration
        // goes black at once.
        const float f = m_fadeDuration > 0 ? 1.0f - float(Now() - m_fadeStart) / float(m_fadeDuration) : 0.0f;
        float rgb[3];
        for (int i = 0; i < 3; ++i) {
            rgb[i] = m_lightBase[i] * f;
            if (rgb[i] < 0.0f) rgb[i] = 0.0f;
        }
        m_light->SetColor(rgb[0], rgb[1], rgb[2]);
    }
    CE3DMesh::Update(frozenDepth);
}

CWorld* CGameNode::World() const {
    return m_gameScene ? &m_gameScene->World() : nullptr;
}

CWorldGrid* CGameNode::WorldGrid() const {
    return m_gameScene ? &m_gameScene->World().Grid() : nullptr;
}

CExplosionManager* CGameNode::Explosions() const {
    return m_gameScene ? &m_gameScene->World().Explosions() : nullptr;
}

CPhysicsEngine* CGameNode::Physics() const {
    return m_gameScene ? &m_gameScene->World().Physics() : nullptr;
}
