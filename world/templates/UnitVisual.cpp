/*
 * Builds the tree of unit template nodes, each a mesh with its own shape, and reads, copies and
 * searches it. A top-level node joins its project's list of templates and, on reading, the owner's
 * index by project and node id. If an older template already has the same ids, that one is marked
 * superseded with kMsgSuperseded and taken off the scene's lists until the newer one is destroyed.
 * A node record read by Read carries the ids and flags, then the name and transform, then the
 * shape, an optional light, the configuration and the child nodes in turn. CopyFrom and
 * CopyChildren make a deep copy of one node and the node children below it.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <strings.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/VFSFile.h"
#include "e3d/Light.h"
#include "e3d/RecordReader.h"
#include "e3d/Shape.h"
#include "e3d/ShapeBlock.h"
#include "world/World.h"
#include "world/scene/GameScene.h"
#include "world/templates/ObjectTemplate.h"
#include "world/templates/Project.h"
#include "world/templates/UnitVisual.h"

// A child of another unit visual takes as its root either the parent, when the parent is
// top-level, or the parent's root, and then uses the project of that root.
CUnitVisual::CUnitVisual(CGameScene* scene, CE3DFrame* parent, uint8_t topLevel, CProject* project)
    : CE3DMesh(parent, nullptr), m_project(project), m_gameScene(scene), m_topLevel(topLevel) {
    m_type = kFrameUnitVisual;
    if (!topLevel && parent && parent->m_type == kFrameUnitVisual) {
        CUnitVisual* p = static_cast<CUnitVisual*>(parent);
        m_root = p->m_topLevel ? p : p->m_root;
        if (m_root) m_project = m_root->m_project;
    }
    m_ownShape = new CE3DShape(m_project && m_project->m_owner ? m_project->m_owner->m_screen : nullptr);
    SetShape(m_ownShape);
    // Only a top-level node joins the head of its project's template list and raises the project's
    // template count.
    if (topLevel && m_project) {
        m_projectNext = m_project->m_templates;
        if (m_projectNext) m_projectNext->m_projectPrev = this;
        m_project->m_templates = this;
        ++m_project->m_templateCount;
    }
}

// The steps run in this order: leave the index, give the template this one superseded its place
// back (data 1 clears its flag), leave the project, and drop references held by newer templates.
CUnitVisual::~CUnitVisual() {
    if (m_indexed && m_project && m_project->m_owner)
        m_project->m_owner->m_templateIndex.Remove(m_indexKey, this);
    if (m_topLevel) {
        // The template this one superseded takes its place again.
        if (m_referenceTarget && (m_referenceTarget->m_visualFlags & kSuperseded))
            m_referenceTarget->Message(kMsgSuperseded, reinterpret_cast<void*>(1));
        LeaveProject();
        // Newer templates that superseded this one forget it (only a
        // superseded template is referred to by a newer one).
        if ((m_visualFlags & kSuperseded) && m_project && m_project->m_owner)
            for (CProject* p = m_project->m_owner->m_projects; p; p = p->m_next)
                for (CUnitVisual* t = p->m_templates; t; t = t->m_projectNext)
                    if (t->m_referenceTarget == this) t->m_referenceTarget = nullptr;
    }
    // The children go first: they may share nothing of the shape, but the
    // frame's lists are the mesh's.
    while (m_firstChild) delete m_firstChild;
    m_light = nullptr;
    delete m_ownShape;
    m_ownShape = nullptr;
}

// The count drops only after a real unlink, so a second call, or a call on a node that is not in
// the list, leaves m_templateCount as it is.
void CUnitVisual::LeaveProject() {
    if (!m_project || !m_topLevel) return;
    if (m_projectPrev)
        m_projectPrev->m_projectNext = m_projectNext;
    else if (m_project->m_templates == this)
        m_project->m_templates = m_projectNext;
    else
        return;  // not in the list
    if (m_projectNext) m_projectNext->m_projectPrev = m_projectPrev;
    m_projectNext = m_projectPrev = nullptr;
    --m_project->m_templateCount;
}

// Null data means superseded, so message 14 with null takes the node off the scene's lists.
// Non-null data clears the flag and message 14 with this puts the node back. Every other code goes
// on to the mesh.
void CUnitVisual::Message(int code, void* data) {
    if (code == kMsgSuperseded) {
        // Superseded: off the scene's lists; back on when the newer one goes.
        if (data) {
            m_visualFlags &= ~kSuperseded;
            Message(14, this);
        } else {
            m_visualFlags |= kSuperseded;
            Message(14, nullptr);
        }
        return;
    }
    CE3DMesh::Message(code, data);
}

// With a null child the walk starts at the first child, otherwise just after the given child.
// Frames of other types are skipped.
CUnitVisual* CUnitVisual::NextChildNode(CUnitVisual* child) const {
    for (CE3DFrame* f = child ? child->m_siblingNext : m_firstChild; f; f = f->m_siblingNext)
        if (f->m_type == kFrameUnitVisual) return static_cast<CUnitVisual*>(f);
    return nullptr;
}

// Returns the first node child whose project id and node id both match.
CUnitVisual* CUnitVisual::FindChildById(uint16_t projectId, uint32_t nodeId) const {
    for (CUnitVisual* c = NextChildNode(nullptr); c; c = NextChildNode(c))
        if (c->m_projectId == projectId && c->m_nodeId == nodeId) return c;
    return nullptr;
}

// Searches this node's own children for another node with the ids of node, leaving node itself
// out. Read calls it on the parent to find the sibling that node replaces.
CUnitVisual* CUnitVisual::FindSiblingById(const CUnitVisual* node) const {
    for (CUnitVisual* c = NextChildNode(nullptr); c; c = NextChildNode(c))
        if (c != node && c->m_projectId == node->m_projectId && c->m_nodeId == node->m_nodeId) return c;
    return nullptr;
}

// Only children with bit 0 of m_classMask set are compared. The match is case-sensitive and looks
// at no more than 256 characters.
CUnitVisual* CUnitVisual::FindChildByName(const char* name) const {
    for (CUnitVisual* c = NextChildNode(nullptr); c; c = NextChildNode(c))
        if ((c->m_classMask & 1) && std::strncmp(c->m_name.GetText(), name, 256) == 0) return c;
    return nullptr;
}

// Works like FindChildByName, but the name is compared without regard to case.
CUnitVisual* CUnitVisual::FindChildByNameNoCase(const char* name) const {
    for (CUnitVisual* c = NextChildNode(nullptr); c; c = NextChildNode(c))
        if ((c->m_classMask & 1) && strncasecmp(c->m_name.GetText(), name, 256) == 0) return c;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Copies

void Shape_CopyFrom(CE3DShape& into, const CE3DShape& from) {
    // The blocks already in into are dropped first, so a copy never adds to an old block list.
    into.ClearBlocks();
    std::memcpy(into.m_transform, from.m_transform, sizeof into.m_transform);
    std::memcpy(into.m_displayFlags, from.m_displayFlags, sizeof into.m_displayFlags);
    into.m_animated = from.m_animated;
    into.m_duration = from.m_duration;
    into.m_endMode = from.m_endMode;
    // Blocks join the head of the list: add them in reverse to keep the order.
    std::vector<const CE3DShapeBlock*> blocks;
    // Example: the blocks A→B→C are added in the order C, B, A, and because each new block goes in
    // at the head the result is again A→B→C.
    for (const CE3DShapeBlock* b = from.m_blocks; b; b = b->m_next) blocks.push_back(b);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        const CE3DShapeBlock& s = **it;
        CE3DShapeBlock* b = new CE3DShapeBlock(&into);
        b->m_materialProject = s.m_materialProject;
        b->m_materialId = s.m_materialId;
        b->m_material = s.m_material;
        b->m_name = s.m_name;
        b->m_carriedWord = s.m_carriedWord;
        std::memcpy(b->m_carriedVec, s.m_carriedVec, sizeof b->m_carriedVec);
        std::memcpy(b->m_carriedPair, s.m_carriedPair, sizeof b->m_carriedPair);
        b->m_byteChannels = s.m_byteChannels;
        b->m_positions = s.m_positions;
        b->m_positionNames = s.m_positionNames;
        b->m_colors = s.m_colors;
        b->m_texCoords = s.m_texCoords;
        b->m_anim = s.m_anim;
        b->m_vertexCount = s.m_vertexCount;
        b->m_indices = s.m_indices;
        b->m_faceCount = s.m_faceCount;
        b->m_perFace = s.m_perFace;
        // Buffers are allocated with the source's flags once the counts and data have been
        // assigned. The centre and radius are then copied from the source, not recomputed.
        b->AllocBuffers(s.m_flags);
        std::memcpy(b->m_centre, s.Centre(), sizeof b->m_centre);
        b->m_radius = s.Radius();
    }
    // Blocks are prepared and bounds computed only once, after every block is in place.
    into.PrepareBlocks();
    into.ComputeBounds();
}

namespace {

// A template of the class of the mask; a mask of none of the four classes
// makes a plain object template, with a warning.
CUnitVisual* NewTemplateOfMask(const CUnitVisual& child, CGameScene* scene, CE3DFrame* parent) {
    // The class mask must match exactly. For example 0x80000007 gives a "CUnit" template, while a
    // mask matching none of the four gives a "CBaseClass" one.
    static const struct {
        uint32_t mask;
        const char* key;
    } kClasses[] = {{0x80000001u, "CBaseClass"},
                    {0x80000003u, "CGridMember"},
                    {0x80000007u, "CUnit"},
                    {0x80000011u, "CUnitWeapon"}};
    for (const auto& c : kClasses)
        if (child.m_classMask == c.mask) return Project_NewTemplate(c.key, scene, parent, 0, nullptr);
    // The warning is printed in red, and only when there is a scene. It names the child and its
    // root, or the child itself when it has no root.
    if (scene) {
        const CUnitVisual* root = child.m_root ? child.m_root : &child;
        CStrBuf line;
        line.Format(
            "Warning forcing unit to CTessarakObject ( Class name error ) : This child [ %s ] : Mother name "
            "[ %s ].",
            child.m_name.GetText(), root->m_name.GetText());
        scene->World().Console().PrintColor(255, 0, 0, false, line.GetText());
    }
    return Project_NewTemplate("CBaseClass", scene, parent, 0, nullptr);
}

// Copies the node children of from under into, in child order.
void CopyChildren(CUnitVisual& into, const CUnitVisual& from) {
    for (CUnitVisual* c = from.NextChildNode(nullptr); c; c = from.NextChildNode(c)) {
        // Each copy is created as a child of into, and its CopyFrom copies that child's own
        // children in turn, so the whole subtree is copied.
        CUnitVisual* copy = NewTemplateOfMask(*c, into.m_gameScene, &into);
        copy->CopyFrom(*c);
    }
}

// The configuration in the same order as the other's (so that look-ups and
// walks in stored order find the same entries).
void CopyConfig(CPropertyList& into, const CPropertyList& from) {
    into.Clear();
    // The source is walked from its last entry back to its first; the same-order result rests on
    // this reversal.
    CProperty* last = from.GetFirst();
    while (last && last->GetNext()) last = last->GetNext();
    for (CProperty* p = last; p; p = p->GetPrev()) into.Add(p->GetName(), p->GetValueText());
}

}  // namespace

// Only the three hidden and facing bits of m_flagsA are taken from other; this node's other bits
// stay. A light is made only when other has one. The copied children are added after any this node
// already has. SetShape runs last so the mesh picks up the copied shape, and the function always
// returns true.
bool CUnitVisual::CopyFrom(const CUnitVisual& other) {
    CopyConfig(m_config, other.m_config);
    m_name = other.m_name;
    SetPosition(other.m_position[0], other.m_position[1], other.m_position[2]);
    SetOrientation(other.m_yaw, other.m_pitch, other.m_roll);
    SetScale(other.m_scale[0], other.m_scale[1], other.m_scale[2]);
    m_flagsA = uint8_t((m_flagsA & ~(kFrameHidden | kFrameSubtreeHidden | kFrameFacing)) |
                       (other.m_flagsA & (kFrameHidden | kFrameSubtreeHidden | kFrameFacing)));
    Invalidate();
    m_projectId = other.m_projectId;
    m_nodeId = other.m_nodeId;
    m_nodeValue = other.m_nodeValue;
    if (other.m_light) {
        m_light = new CE3DLight(this);
        m_light->CopyFrom(*other.m_light);
    }
    if (other.m_ownShape) Shape_CopyFrom(*m_ownShape, *other.m_ownShape);
    CopyChildren(*this, other);
    SetShape(m_ownShape);
    return true;
}

// ---------------------------------------------------------------------------
// Reading

bool CUnitVisual::Read(SPackedRead& r, bool withChildren) {
    while (m_firstChild) delete m_firstChild;
    // Existing children and the light pointer are dropped so that a re-read starts from nothing.
    m_light = nullptr;
    if (r.version < kContentFirstVersion) {
        // An older node is not read: it stays empty and the load goes on
        // (the project's reader refuses such a file before its nodes).
        if (CWorld* world = World()) world->Console().Print("Unsupported fileformat");
        return true;
    }
    CVFSFile& file = *r.file;
    {
        // The first record holds a skipped byte, a 16-bit project id, a 32-bit node id, a flag
        // byte reduced to its override and reference bits, and another skipped byte. Ok is checked
        // once, after all of them.
        CE3DRecordReader in(file);
        in.Skip(1);
        m_projectId = in.U16();
        m_nodeId = in.U32();
        m_visualFlags = uint8_t(in.U8() & (kOverride | kReference));
        in.Skip(1);
        if (!in.Ok()) return r.Fail("a node record is cut short");
    }

    m_referenceTarget = nullptr;
    CUnitVisual* parent =
        m_parent && m_parent->m_type == kFrameUnitVisual ? static_cast<CUnitVisual*>(m_parent) : nullptr;
    // A top-level node takes the place of an older template with the same ids and keeps it as
    // m_referenceTarget so it can be restored later. If this node was indexed before, its old key
    // is removed before the new one is added.
    if (m_topLevel) {
        CProjectList* owner = m_project ? m_project->m_owner : nullptr;
        if (CUnitVisual* older = owner ? owner->FindTemplateById(this, m_projectId, m_nodeId) : nullptr) {
            m_referenceTarget = older;
            older->Message(kMsgSuperseded, nullptr);
        }
        if (owner) {
            if (m_indexed) owner->m_templateIndex.Remove(m_indexKey, this);
            m_indexKey = CIdPairIndex::Key(m_projectId, m_nodeId);
            owner->m_templateIndex.Add(m_indexKey, this);
            m_indexed = 1;
        }
    } else if ((m_visualFlags & kReference) && parent && parent->m_referenceTarget) {
        // A referencing child looks for its match among the children of its parent's reference
        // target.
        m_referenceTarget = parent->m_referenceTarget->FindChildById(m_projectId, m_nodeId);
    }
    if ((m_visualFlags & kReference) && m_referenceTarget) CopyChildren(*this, *m_referenceTarget);
    // Example: the parent references T, and T has a child with ids (p, 7), so the parent's
    // CopyChildren made a copy of it. A node read later with ids (p, 7) and the override flag
    // deletes that copy and stands in for it. With no such sibling, m_unmatched is set.
    if (!m_topLevel && (m_visualFlags & (kOverride | kReference)) && parent) {
        if (CUnitVisual* sibling = parent->FindSiblingById(this))
            delete sibling;
        else
            m_unmatched = 1;
    }

    {
        // The second record holds the name, nine floats (position, then yaw, pitch and roll, then
        // scale), a 32-bit value and three flag bytes.
        CE3DRecordReader in(file);
        CStrBuf name;
        if (!in.String(name)) return r.Fail("a node name is cut short");
        float v[9];
        in.Floats(v, 9);
        m_nodeValue = in.U32();
        uint8_t flags[3];
        in.Bytes(flags, 3);
        if (!in.Ok()) return r.Fail("a node record is cut short");
        if (name.IsEmpty())
            name.Clear();  // no storage for an empty name
        else
            name.ShrinkToFit();  // at the size a copy would have
        m_name = std::move(name);
        SetPosition(v[0], v[1], v[2]);
        SetOrientation(v[3], v[4], v[5]);
        SetScale(v[6], v[7], v[8]);
        // Flag byte i sets the matching bit when it is non-zero and clears it when it is zero.
        const uint8_t bits[3] = {kFrameHidden, kFrameSubtreeHidden, kFrameFacing};
        for (int i = 0; i < 3; ++i) {
            if (flags[i])
                m_flagsA |= bits[i];
            else
                m_flagsA &= uint8_t(~bits[i]);
        }
    }
    // One walk over the positions gives the shape's extents (its largest
    // coordinates) and the mesh's own bounds; preparing the blocks and
    // making the lists moves no position.
    if (!m_ownShape->Load(file, r.version, false))
        return r.Fail("the shape of " + std::string(m_name.GetText()) + " is damaged");
    SE3DOwnBounds bounds;
    ScanOwnBounds(m_ownShape, bounds);
    m_ownShape->SetExtents(bounds.maxCorner);
    m_ownShape->PrepareBlocks();
    SetShape(m_ownShape);  // fills the vertex lists as well
    SetOwnBounds(bounds);

    // One byte says whether a light record follows, and the next says whether a BSP tree follows;
    // any tree refuses the read.
    uint8_t light = 0, tree = 0;
    if (!file.ReadU8(light)) return r.Fail("a node record is cut short");
    if (light) {
        m_light = new CE3DLight(this);
        if (!m_light->Load(file, r.version))
            return r.Fail("the light of " + std::string(m_name.GetText()) + " is damaged");
    }
    if (!file.ReadU8(tree)) return r.Fail("a node record is cut short");
    if (tree) {
        // The read is refused; once the project has let go of what it made,
        // the player is told in a box and the game ends (LoadPackedProject).
        if (World()) r.fatal = SPackedRead::kBspTree;
        return r.Fail("a node holds a BSP tree");
    }
    // The configuration is cleared first, so a re-read replaces the settings and does not merge
    // into them.
    m_config.Clear();
    if (!m_config.Load(file, r.version))
        return r.Fail("the settings of " + std::string(m_name.GetText()) + " are damaged");

    uint32_t children = 0;
    if (!file.ReadU32(children)) return r.Fail("a node record is cut short");
    // A child takes at least its class key and the fixed part of its record.
    if (!r.CountFits(children, 64)) return r.Fail("a child count is larger than the file");
    // The depth limit is checked only when the node has children.
    if (children && r.depth >= kContentMaxNodeDepth) return r.Fail("templates nest too deep");
    std::string key;
    for (uint32_t i = 0; i < children; ++i) {
        {
            CE3DRecordReader in(file);
            if (!in.String(key)) return r.Fail("a class key is cut short");
        }
        // Each child is created under this node from its class key. An unknown key ends the read
        // through Project_ClassNotFound.
        CUnitVisual* child = Project_NewTemplate(key.c_str(), m_gameScene, this, 0, nullptr);
        if (!child) return Project_ClassNotFound(World(), key.c_str(), r);
        if (withChildren) {
            // The depth is raised around the recursive read and lowered again whether that read
            // succeeds or not.
            ++r.depth;
            const bool ok = child->Read(r, true);
            --r.depth;
            if (!ok) return false;
        }
    }
    return true;
}

// Returns null when the node has no scene.
CWorld* CUnitVisual::World() const {
    return m_gameScene ? &m_gameScene->World() : nullptr;
}

// Returns null when the node has no scene.
CExplosionManager* CUnitVisual::Explosions() const {
    return m_gameScene ? &m_gameScene->World().Explosions() : nullptr;
}
