// Meshes without a display: the morph animation at a given time, end modes,
// controllers, bounds, the effect messages, and what they hand the scene
// render.
#include "e3d/Mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e3d/Frame.h"
#include "e3d/Material.h"
#include "e3d/Shape.h"
#include "e3d/ShapeBlock.h"
#include "e3d/VertexList.h"

namespace {

// The time the mesh clock reports; SetUp resets it to 0 and each test sets it before the Update or
// RestartAnimation that should see it.
int64_t g_now = 0;
// Ignores its context pointer and returns g_now. SetUp installs it through CE3DMesh::SetClock, so
// every time a mesh reads comes from the test.
int64_t TestClock(void*) {
    return g_now;
}

// A block of one triangle per `faces`, with `sets` position sets where set i
// moves every vertex by i along x.
CE3DShapeBlock* AddBlock(CE3DShape& shape, uint32_t sets, uint32_t faces = 1, uint32_t colorSets = 0) {
    // The block is built with the shape passed in and is never deleted here. Every case below
    // reaches it through that shape.
    CE3DShapeBlock* b = new CE3DShapeBlock(&shape);
    // Three vertices per face and none shared, so face f owns vertices 3f to 3f+2.
    b->m_vertexCount = faces * 3;
    b->m_positions.resize(sets);
    b->m_positionNames.resize(sets);
    for (uint32_t s = 0; s < sets; ++s)
        for (uint32_t v = 0; v < b->m_vertexCount; ++v) {
            // Six floats per vertex: x, y, z, then 0, 0, -1. The three corners sit at (s,0),
            // (s+1,0) and (s,1). For set 2, vertex 1 is (3,0,0), so vertex 0's x always equals the
            // set number, which FirstX reads.
            const float p[6] = {float(s) + float(v % 3 == 1), float(v % 3 == 2), 0.0f, 0, 0, -1};
            b->m_positions[s].insert(b->m_positions[s].end(), p, p + 6);
        }
    for (uint32_t c = 0; c < colorSets; ++c)
        b->m_colors.push_back(std::vector<uint32_t>(b->m_vertexCount, 0xFF000000u | c * 0x10));
    b->AllocIndices(faces, 3);
    // Indices run 0 to n-1 in order, so the index list walks the faces in the order they were
    // written.
    for (uint32_t i = 0; i < faces * 3; ++i) b->m_indices[i] = uint16_t(i);
    // 0x40 asks for a colour in each vertex (compare the 0x40 | 0x200 call further down). Without
    // colour sets, no flag is passed.
    b->AllocBuffers(colorSets ? 0x40u : 0u);
    // Runs after the positions are filled, because it works from them.
    b->ComputeCentre();
    return b;
}

// The mesh's first vertex list begins with vertex 0's x as a float, so copying its first 4 bytes
// gives that x.
float FirstX(const CE3DMesh& m) {
    float x;
    std::memcpy(&x, m.VertexLists()->Vertices(), 4);
    return x;
}

// A scene root that stands for the camera's scene render.
class CTestScene : public CE3DFrame, public IE3DMeshScene {
public:
    // A root with no parent, so meshes made with it as parent report to this scene.
    CTestScene() : CE3DFrame(nullptr) {}
    // Adds d to the count. Adding two meshes gives 2, and deleting one brings it back to 1.
    void CountMesh(int d) override { meshes += d; }
    // Records radius then centre. The returned index is what a mesh later passes to Visibility.
    int32_t AddBoundingSphere(float r, const float c[3]) override {
        spheres.push_back({r, c[0], c[1], c[2]});
        return int32_t(spheres.size()) - 1;
    }
    uint32_t Visibility(int32_t i) override {
        asked.push_back(i);
        // Looks up the result stored for the index. An index with no stored result counts as
        // clipped off the left, which the test treats as wholly outside the view.
        return i >= 0 && size_t(i) < results.size() ? results[size_t(i)] : D3DSTATUS_CLIPINTERSECTIONLEFT;
    }
    int StageLevel() const override { return 1; }
    bool AllowsBlending() const override { return true; }
    void QueueTranslucent(CE3DVertexList* l, bool) override { translucent.push_back(l); }
    const D3DMATRIX& ViewMatrix() const override { return g_E3DIdentity44; }
    int meshes = 0;
    std::vector<std::vector<float>> spheres;
    std::vector<uint32_t> results;
    std::vector<int32_t> asked;
    std::vector<CE3DVertexList*> translucent;
};

class Meshes : public ::testing::Test {
protected:
    void SetUp() override {
        // Resets the clock on each test, so one test's times never carry into the next.
        g_now = 0;
        CE3DMesh::SetClock(TestClock, nullptr);
    }
    // Uninstalls the clock so no code outside this suite reads g_now.
    void TearDown() override { CE3DMesh::SetClock(nullptr, nullptr); }
    CE3DShape shape{static_cast<CE3DEngine*>(nullptr)};
};

}  // namespace

TEST_F(Meshes, AnimationShowsThePoseForTheTimeAsked) {
    // Three position sets over 1000 ticks give two spans of 500. At 900 that is 900/500 = 1.8, so
    // curPos is 1, fracPos is 0.8, and x = 1 + 0.8 = 1.8.
    AddBlock(shape, 3);
    shape.m_animated = 1;
    shape.m_duration = 1000;
    shape.m_endMode = kE3DShapeEndStop;
    // Blocks are prepared and bounds computed before the mesh is made from the shape.
    shape.PrepareBlocks();
    shape.ComputeBounds();
    CE3DFrame root(nullptr);
    CE3DMesh mesh(&root, &shape);
    // Restarted while g_now is 0, so the case times count from 0.
    mesh.RestartAnimation();
    struct SCase {
        int64_t time;
        int32_t cur;
        float frac, x;
    } cases[] = {{0, 0, 0.0f, 0.0f},
                 {250, 0, 0.5f, 0.5f},
                 {500, 1, 0.0f, 1.0f},
                 {900, 1, 0.8f, 1.8f},
                 {1000, 2, 0.0f, 2.0f}};
    for (const SCase& c : cases) {
        g_now = c.time;
        // A depth of 0 lets the update move the animation; the frozen case below passes 1.
        int depth = 0;
        mesh.Update(&depth);
        const CE3DVertexList* l = mesh.VertexLists();
        EXPECT_EQ(l->m_anim.curPos, c.cur) << c.time;
        EXPECT_NEAR(l->m_anim.fracPos, c.frac, 1e-5) << c.time;
        EXPECT_NEAR(FirstX(mesh), c.x, 1e-5) << c.time;
    }
    EXPECT_FALSE(mesh.m_animating);  // end mode stop
    // A frozen subtree does not move on.
    mesh.RestartAnimation();
    g_now = 1250;
    int frozen = 1;
    mesh.Update(&frozen);
    EXPECT_NEAR(FirstX(mesh), 2.0f, 1e-5);
}

TEST_F(Meshes, EndModesLoopHoldAndStop) {
    AddBlock(shape, 2);
    shape.m_animated = 1;
    // Each mode restarts at 1000 and updates at 1150, 50 ticks past the 100-tick end.
    shape.m_duration = 100;
    for (uint32_t mode : {kE3DShapeEndStop, kE3DShapeEndHold, kE3DShapeEndLoop}) {
        shape.m_endMode = mode;
        CE3DFrame root(nullptr);
        // Made with new because the hold case's mesh is destroyed through the scene's queue.
        CE3DMesh* mesh = new CE3DMesh(&root, &shape);
        g_now = 1000;
        mesh->RestartAnimation();
        g_now = 1150;
        int depth = 0;
        mesh->Update(&depth);
        EXPECT_EQ(mesh->m_animating, mode != kE3DShapeEndStop) << mode;
        // Only loop starts over, with its start moved to the time of the update. Stop and hold
        // keep the start of 1000.
        EXPECT_EQ(mesh->m_animStart, mode == kE3DShapeEndLoop ? 1150 : 1000) << mode;
        EXPECT_EQ((mesh->m_flagsA & kFrameQueued) != 0, mode == kE3DShapeEndHold) << mode;
        if (mode == kE3DShapeEndHold) {
            // Destroying what is queued unlinks the mesh from the root, so the root has no child
            // left.
            root.Scene()->DestroyQueued();  // the hold mesh acts at its end: it goes
            EXPECT_EQ(root.m_firstChild, nullptr);
        }
    }
    // A duration of 0 does not animate (no key frames to spread).
    shape.m_duration = 0;
    shape.m_endMode = kE3DShapeEndLoop;
    CE3DFrame root(nullptr);
    CE3DMesh mesh(&root, &shape);
    // With duration 0, a later time still leaves the first pose in place.
    g_now = 5;
    int depth = 0;
    mesh.Update(&depth);
    EXPECT_EQ(mesh.VertexLists()->m_anim.curPos, 0);
}

TEST_F(Meshes, OnePositionSetNeverBlendsAndColoursBlendPerByte) {
    CE3DShapeBlock* b = AddBlock(shape, 1, 1, 2);
    b->m_colors[1].assign(3, 0xFF0000FFu);
    shape.PrepareBlocks();
    CE3DFrame root(nullptr);
    CE3DMesh mesh(&root, &shape);
    // These would blend positions halfway if there were two sets. With one set, x stays at set 0's
    // 0.
    mesh.SetPartParams(0, 5);
    mesh.SetPartParam(0.5f);
    CE3DVertexList* l = mesh.VertexLists();
    // The colour blend is set straight on the mesh's list: halfway from set 0 (low byte 0) to set
    // 1 (low byte 255). 255 * 0.5 = 127.5 rounds to 128, which is 0x80. Alpha is FF in both.
    l->m_anim.curColor = 0;
    l->m_anim.nextColor = 1;
    l->m_anim.fracColor = 0.5f;
    mesh.UpdateVertexLists();
    EXPECT_EQ(FirstX(mesh), 0.0f);
    uint32_t c;
    // Offset 24 skips the vertex's six floats, landing on its colour.
    std::memcpy(&c, l->Vertices() + 24, 4);
    EXPECT_EQ(c, 0xFF000080u);  // half way from 0 to 255, rounded
}

// A mesh's new lists take the block's prepared vertices where those show
// what the lists' state does, and are written afresh where they do not: in
// every case they hold what an update of them writes.
TEST_F(Meshes, NewListsHoldWhatAnUpdateWrites) {
    struct SCase {
        const char* name;
        uint32_t colorSets;
        void (*state)(SE3DAnimState&);
    };
    // Each case sets the block's animation state before the buffers are made and the blocks
    // prepared, so the mesh's lists start from that state.
    const SCase cases[] = {
        {"the first sets", 2, [](SE3DAnimState&) {}},
        {"no colour sets", 0, [](SE3DAnimState&) {}},
        {"a colour set that is not there", 2, [](SE3DAnimState& a) { a.curColor = 5; }},
        {"the second position set", 2, [](SE3DAnimState& a) { a.curPos = 1; }},
        {"positions half way", 2,
         [](SE3DAnimState& a) {
             a.nextPos = 1;
             a.fracPos = 0.5f;
         }},
        {"colours a quarter of the way", 2,
         [](SE3DAnimState& a) {
             a.nextColor = 1;
             a.fracColor = 0.25f;
         }},
        {"the second texture set", 2, [](SE3DAnimState& a) { a.curTex[0] = 1; }},
        {"a texture set that is not there", 0, [](SE3DAnimState& a) { a.curTex[1] = 7; }},
        {"texture coordinates half way", 2,
         [](SE3DAnimState& a) {
             a.nextTex[0] = 1;
             a.fracTex[0] = 0.5f;
         }},
    };
    for (const SCase& c : cases) {
        // Each case gets its own shape, so one case's state never reaches the next.
        CE3DShape own(static_cast<CE3DScreen*>(nullptr));
        CE3DShapeBlock* b = AddBlock(own, 2, 2, c.colorSets);
        for (uint32_t t = 0; t < 2; ++t) {
            b->m_texCoords.emplace_back();
            // Two floats per vertex. Set t's coordinate i is t + 0.125 i, so the two sets differ
            // everywhere and any blend between them shows.
            for (uint32_t i = 0; i < b->m_vertexCount * 2; ++i)
                b->m_texCoords.back().push_back(float(t) + 0.125f * float(i));
        }
        // Makes colour set 1 differ from set 0 in every byte of colour.
        if (c.colorSets) b->m_colors[1].assign(b->m_vertexCount, 0xFF2040F0u);
        c.state(b->m_anim);
        b->AllocBuffers(0x40u | 0x200u);  // colours and two texture sets
        own.PrepareBlocks();
        CE3DFrame root(nullptr);
        CE3DMesh mesh(&root, &own);
        const CE3DVertexList* l = mesh.VertexLists();
        ASSERT_NE(l, nullptr) << c.name;
        // Snapshot of the list as the mesh built it, taken before any update writes it.
        const std::vector<uint8_t> made(l->Vertices(), l->Vertices() + l->VertexBytes());
        mesh.UpdateVertexLists();
        // The bytes must match exactly, so any difference between building and updating a list
        // fails here.
        EXPECT_EQ(made, std::vector<uint8_t>(l->Vertices(), l->Vertices() + l->VertexBytes())) << c.name;
    }
}

TEST_F(Meshes, ControllersStepAndAreDroppedWhenTheyNestTooDeep) {
    struct CCount : CE3DMeshController {
        // The base constructor is given the mesh and duration. The controllers below are never
        // stored, so the mesh's list is what holds them.
        CCount(CE3DMesh* m, float d, int* n) : CE3DMeshController(m, d), steps(n) {}
        void Advance() override {
            ++*steps;
            lastFraction = m_fraction;
            // Asks to be removed once its time is up, which empties the mesh's list on the next
            // update.
            if (m_fraction >= 1.0f) m_remove = 1;
        }
        int* steps;
        float lastFraction = 0;
    };
    struct CNest : CE3DMeshController {
        using CE3DMeshController::CE3DMeshController;
        // Steps itself each time it advances, so without a depth limit it would never return.
        void Advance() override { Step(); }  // steps itself without end
    };
    CE3DFrame root(nullptr);
    // A mesh with no shape still runs its controllers.
    CE3DMesh mesh(&root, nullptr);
    int steps = 0;
    CCount* c = new CCount(&mesh, 2.0f, &steps);
    // 1193182 ticks is one second here, so a 2-second controller is at 0.5 after this update.
    g_now = 1193182;  // one second
    int depth = 0;
    mesh.Update(&depth);
    EXPECT_EQ(steps, 1);
    EXPECT_NEAR(c->lastFraction, 0.5f, 1e-4);
    g_now = 3 * 1193182;
    mesh.Update(&depth);
    EXPECT_EQ(mesh.m_controllers, nullptr);  // removed when its time was up
    // Added at 3 seconds next to the endless nester. After the update, both controllers are gone
    // and the depth count is back at 0.
    new CCount(&mesh, 1.0f, &steps);
    new CNest(&mesh, 1.0f);
    mesh.Update(&depth);
    EXPECT_EQ(mesh.m_controllers, nullptr);
    EXPECT_EQ(mesh.m_controllerDepth, 0);
}

TEST_F(Meshes, BoundsRadiusAndTheSelectionChild) {
    CE3DShapeBlock* b = AddBlock(shape, 1);
    // A unit cube's corners: extents 0.5.
    b->m_positions[0] = {-0.5f, -0.5f, -0.5f, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0.5f, -0.5f, 0.5f, 0, 0, 0};
    shape.ComputeBounds();
    CE3DFrame root(nullptr);
    CE3DMesh mesh(&root, &shape);
    // A scale of 2 on x only, applied before the radius is recomputed.
    mesh.SetScale(2.0f, 1.0f, 1.0f);
    mesh.UpdateRadius();
    EXPECT_NEAR(mesh.m_boundingRadius, 1.444f, 1e-5);

    // A "selection" child adds nothing, but its own children do.
    struct CNamed : CE3DMesh {
        // Given type 312 and the name "selection". QueryBounds leaves its own shape out but takes
        // its children in.
        CNamed(CE3DFrame* p, CE3DShape* s, const char* n) : CE3DMesh(p, s), name(n) { m_type = 312; }
        const char* MeshName() const override { return name; }
        const char* name;
    };
    CE3DShape big(static_cast<CE3DEngine*>(nullptr));
    // Moves big's first vertex x to 9, far beyond the parent's own extents.
    AddBlock(big, 1)->m_positions[0][0] = 9.0f;
    CE3DShape bigger(static_cast<CE3DEngine*>(nullptr));
    // Moves bigger's first vertex y (float 1) to 4.
    AddBlock(bigger, 1)->m_positions[0][1] = 4.0f;
    CNamed* selection = new CNamed(&mesh, &big, "selection");
    new CE3DMesh(selection, &bigger);
    mesh.QueryBounds();
    EXPECT_FLOAT_EQ(mesh.m_subtreeExtents[0], 1.0f);  // the selection's 9 is not there
    EXPECT_FLOAT_EQ(mesh.m_subtreeExtents[1], 4.0f);  // its child's 4 is
    // A mesh with no shape has both radii 0 after a query.
    CE3DMesh empty(&root, nullptr);
    empty.QueryBounds();
    EXPECT_EQ(empty.m_subtreeRadius, 0.0f);
    EXPECT_EQ(empty.m_boundingRadius, 0.0f);
}

TEST_F(Meshes, ColourStopsAtTheFirstMeshWithVerticesAndShatterBreaksFaces) {
    // 30000 faces is 90000 vertices, more than the 21844 faces that shattering keeps.
    CE3DShapeBlock* b = AddBlock(shape, 1, 30000);
    // The colour flag is set so each vertex has a colour at offset 24.
    b->AllocBuffers(0x40);
    shape.PrepareBlocks();
    CE3DMaterial rock(nullptr, "Rock");
    b->m_material = &rock;
    CE3DFrame root(nullptr);
    CE3DMesh* outer = new CE3DMesh(&root, nullptr);
    CE3DMesh* mesh = new CE3DMesh(outer, &shape);
    CE3DMesh* inner = new CE3DMesh(mesh, &shape);
    // Set on the mesh without vertices, so it falls to its child. The grandchild keeps white.
    outer->SetColor(1.0f, 0.0f, 0.0f);
    uint32_t c;
    std::memcpy(&c, mesh->VertexLists()->Vertices() + 24, 4);
    EXPECT_EQ(c, 0xFFFF0000u);
    std::memcpy(&c, inner->VertexLists()->Vertices() + 24, 4);
    EXPECT_EQ(c, 0xFFFFFFFFu);  // not passed on past the mesh with vertices
    // The mesh that took the colour is marked locked.
    EXPECT_TRUE(mesh->VertexLists()->m_colorLocked);

    mesh->Shatter(1.0f, 1.0f, false);
    CE3DVertexList* l = mesh->VertexLists();
    // A shattered list keeps 21844 faces (65536 / 3 - 1), each with its own three vertices.
    EXPECT_EQ(l->m_flying.size(), 21844u);  // 65536 / 3 - 1
    EXPECT_EQ(l->m_vertexCount, 21844u * 3);
    ASSERT_TRUE(l->m_ownsMaterial);
    // The shattered list gets its own two-sided copy of the block's material, named after it.
    EXPECT_STREQ(l->m_material->m_name.GetText(), "Copy of: Rock");
    EXPECT_EQ(l->m_material->m_twoSided, 1);
    EXPECT_TRUE(mesh->m_meshFlagsA & kMeshShattered);
    EXPECT_FALSE(mesh->m_animating);
    float before[3], after[3];
    std::memcpy(before, l->Vertices(), 12);
    int depth = 0;
    mesh->Update(&depth);  // shattered meshes step their flying faces
    std::memcpy(after, l->Vertices(), 12);
    EXPECT_NE(std::memcmp(before, after, 12), 0);
}

TEST_F(Meshes, VisibleFractionDrawsTheLeadingFaces) {
    // Seven faces are 21 indices.
    AddBlock(shape, 1, 7);
    CE3DFrame root(nullptr);
    CE3DMesh mesh(&root, &shape);
    struct SCase {
        float fraction;
        uint32_t indices;
    } cases[] = {{0.5f, 9}, {1.5f, 21}, {-1.0f, 0}, {1.0f, 21}, {0.0f, 0}};
    for (const SCase& c : cases) {
        mesh.SetVisibleFraction(c.fraction);
        int depth = 0;
        mesh.Update(&depth);
        EXPECT_EQ(mesh.VertexLists()->m_drawIndices, c.indices) << c.fraction;
    }
}

TEST_F(Meshes, MeshesHandTheSceneTheirSpheresAndListsByVisibility) {
    AddBlock(shape, 1);
    shape.ComputeBounds();
    CE3DMaterial opaque(nullptr, "opaque"), glass(nullptr, "glass");
    // Blending on the glass material's first pass sends its list to the translucent queue instead
    // of the material's own.
    glass.Passes(1)->m_states->m_alphaBlend = 1;
    CTestScene scene;
    CE3DMesh* a = new CE3DMesh(&scene, &shape);
    CE3DMesh* b = new CE3DMesh(&scene, &shape);
    // Each mesh counts itself into the scene as it is made.
    EXPECT_EQ(scene.meshes, 2);
    a->VertexLists()->m_material = &opaque;
    b->VertexLists()->m_material = &glass;
    // Moves a to x = 5, which its sphere's centre shows after the update.
    a->SetPosition(5.0f, 0.0f, 0.0f);
    int depth = 0;
    // The scene's matrix is updated before the meshes, which derive their spheres from it.
    scene.UpdateRenderMatrix(&depth);
    a->Update(&depth);
    b->Update(&depth);
    // Spheres are added in update order, so a is index 0 and b is index 1.
    ASSERT_EQ(scene.spheres.size(), 2u);
    EXPECT_FLOAT_EQ(scene.spheres[0][1], 5.0f);
    // Both spheres visible: a's list goes to the opaque material's queue and b's to the scene's
    // translucent list.
    scene.results = {0, 0};
    a->Render(&depth);
    b->Render(&depth);
    EXPECT_EQ(opaque.m_triangleQueue, a->VertexLists());
    EXPECT_EQ(scene.translucent, std::vector<CE3DVertexList*>{b->VertexLists()});
    // Wholly outside the view: nothing queued; each mesh asks for its own result.
    opaque.m_triangleQueue = nullptr;
    // Index 0 (a's sphere) is outside and index 1 (b's) is visible.
    scene.results = {D3DSTATUS_CLIPINTERSECTIONLEFT, 0};
    scene.asked.clear();
    b->Render(&depth);
    a->Render(&depth);
    EXPECT_EQ(opaque.m_triangleQueue, nullptr);
    // Rendering b then a asks for 1 then 0, so each mesh asks by its own sphere's index.
    EXPECT_EQ(scene.asked, (std::vector<int32_t>{1, 0}));
    delete a;
    // Deleting a mesh takes it off the scene's count.
    EXPECT_EQ(scene.meshes, 1);
}
