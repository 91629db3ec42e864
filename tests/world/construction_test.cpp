// Construction sites: the scaffold of each race's look grows with the build
// value, and the structure is complete once the value reaches its BuildTime.
#include <gtest/gtest.h>

#include "core/Math.h"
#include "core/Random.h"
#include "core/StateArchive.h"
#include "e3d/Beam.h"
#include "e3d/Emitter.h"
#include "e3d/EmitterTemplate.h"
#include "e3d/Material.h"
#include "e3d/VertexList.h"
#include "tests/support/WorldTestHost.h"
#include "world/sight/ExplosionManager.h"
#include "world/space/GridMember.h"
#include "world/units/Unit.h"
#include "world/units/UnitWeapon.h"

namespace {

class ConstructionTest : public ::testing::Test {
protected:
    ConstructionTest() : depot(host.MakeTemplate<CGridMemberTemplate>(host.m_root, 30, "Depot")) {
        depot->m_buildTime = 8.0f;
        race = new CRace(host.players, "Builders");
        host.players->m_local->m_race = race;
    }
    CGridMember* Site(int32_t effect) {
        race->m_buildEffect = effect;
        auto* site = static_cast<CGridMember*>(host.Make(depot, 1, host.players->m_local));
        site->m_gridFlags &= ~CGridMember::kG_Complete;
        host.explosions->StartConstruction(site);
        return site;
    }
    CTessarakObject* Scaffold(CGridMember* site) { return site->m_carried.Get(); }
    // A builder of the local player with one fire point.
    CUnit* BuilderWithAFirePoint() {
        CUnitTemplate* builderTemplate = host.MakeTemplate<CUnitTemplate>(host.m_root, 41, "Builder");
        host.MakeTemplate<CTessarakObjectTemplate>(builderTemplate, 42, "FirePoint");
        builderTemplate->m_canBuild = 1;
        return static_cast<CUnit*>(host.Make(builderTemplate, 7, host.players->m_local));
    }

    CWorldTestHost host;
    CGridMemberTemplate* depot;
    CRace* race;
};

TEST_F(ConstructionTest, ScaffoldsGrowByTheRacesLook) {
    struct {
        int32_t effect;
        float done;  // of the BuildTime of 8 seconds
        float scale[3];
    } cases[] = {
        {3, 0.0f, {0.0f, 1.0f, 0.005f}},  // first quarter: it widens
        {3, 3.0f, {1.0f, 1.0f, 0.505f}},  // second: it deepens
        {3, 6.0f, {0.005f, 1.0f, 1.0f}},  // three quarters: the fourth phase, f = 0
        {1, 2.0f, {1.0f, 1.0f, 1.0f}},    // wire lightning: full size, half faded in
        {2, 0.0f, {0.0f, 0.0f, 0.0f}},    // a blob that has not begun
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.effect) + " at " + std::to_string(c.done));
        CGridMember* site = Site(c.effect);
        CTessarakObject* scaffold = Scaffold(site);
        ASSERT_NE(scaffold, nullptr);
        site->m_powerWord1 = c.done;
        EXPECT_TRUE(host.explosions->UpdateConstruction(site));
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(scaffold->m_scale[i], c.scale[i]) << i;
        EXPECT_FALSE(site->m_gridFlags & CGridMember::kG_Complete);
        host.scene->DeleteObject(site);
        host.scene->DeleteObject(scaffold);
    }
    // The blob's volume grows with the work: at half the time it has half
    // the volume of a sphere of the structure's radius.
    CGridMember* site = Site(2);
    site->m_boundingRadius = 4.0f;
    site->m_powerWord1 = 4.0f;
    host.explosions->UpdateConstruction(site);
    EXPECT_NEAR(Scaffold(site)->m_scale[0], 4.0f * Math_Pow(0.5f, 1.0f / 3.0f), 1e-5f);
}

TEST_F(ConstructionTest, TheBuildTimeCompletesTheStructureAndTheScaffoldGoes) {
    CGridMember* site = Site(3);
    CTessarakObject* scaffold = Scaffold(site);
    site->m_powerWord1 = 7.99f;
    host.explosions->UpdateConstruction(site);
    EXPECT_FALSE(site->m_gridFlags & CGridMember::kG_Complete);
    site->m_powerWord1 = 8.0f;
    host.explosions->UpdateConstruction(site);
    EXPECT_TRUE(site->m_gridFlags & CGridMember::kG_Complete);
    EXPECT_EQ(site->m_carried.Get(), nullptr);
    EXPECT_TRUE(scaffold->m_stateA & CTessarakObject::kA_Destroyed);
    // The blob bursts at the structure's radius times 1.3.
    host.scene->DeleteObject(site);
    CGridMember* blobbed = Site(2);
    CTessarakObject* blob = Scaffold(blobbed);
    ASSERT_NE(blob, nullptr);
    blobbed->m_boundingRadius = 4.0f;
    blobbed->m_powerWord1 = 8.0f;
    host.explosions->UpdateConstruction(blobbed);
    EXPECT_EQ(blobbed->m_carried.Get(), nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(blob->m_scale[i], 5.2f) << i;
}

// The structure is kept unseen while its scaffold comes (the wire look fades
// its copy in over the first half; the ice look hides it until the third
// quarter), and it is shown whole when the work ends, even when the last
// step of the work jumps past the part that would have shown it.
TEST_F(ConstructionTest, AStructureIsShownWholeWhenItsWorkEndsInOneStep) {
    for (int32_t effect : {1, 3}) {
        SCOPED_TRACE(effect);
        CGridMember* site = Site(effect);
        site->m_powerWord1 = 1.0f;
        host.explosions->UpdateConstruction(site);
        if (effect == 1)
            EXPECT_EQ(site->m_visibleTarget, 0.0f);
        else
            EXPECT_EQ(site->m_pendingVisibility, 1);
        site->m_powerWord1 = 8.5f;
        host.explosions->UpdateConstruction(site);
        EXPECT_TRUE(site->m_gridFlags & CGridMember::kG_Complete);
        EXPECT_EQ(site->m_pendingVisibility, -1);
        EXPECT_EQ(site->m_visibleTarget, 1.0f);
        host.scene->DeleteObject(site);
    }
}

// The scaffold is a grid member of the world with an id of its own, taken
// where the construction begins: marked (it takes no damage, and counts in
// no group as live), its structure's owner's, off the grid's layers. A saved
// world gives it back, marked, its owner's, carried by its structure, in its
// look of the moment.
TEST_F(ConstructionTest, TheScaffoldIsAMarkedGridMemberThatASavedWorldGivesBack) {
    const int32_t next = host.scene->m_idTable.GetCounter();
    CGridMember* site = Site(2);
    auto* scaffold = static_cast<CGridMember*>(Scaffold(site));
    ASSERT_NE(scaffold, nullptr);
    ASSERT_TRUE(scaffold->IsGridMember());
    EXPECT_FALSE(scaffold->IsUnit());
    EXPECT_GE(scaffold->m_objectId, next);
    EXPECT_EQ(host.scene->m_idTable.Find(scaffold->m_objectId), scaffold);
    EXPECT_TRUE(scaffold->IsMarked());
    ASSERT_NE(site->m_owner, nullptr);
    EXPECT_EQ(scaffold->m_owner, site->m_owner);
    EXPECT_FALSE(scaffold->m_stateA & CTessarakObject::kA_Active);
    const float power = scaffold->m_power;
    scaffold->ApplyDamage(nullptr, power + 10.0f, false);
    EXPECT_EQ(scaffold->m_power, power);
    EXPECT_FALSE(scaffold->m_stateA & CTessarakObject::kA_Destroyed);
    // A member of a group, but not a live one.
    CObjectGroup group;
    scaffold->AddMembership(&group);
    site->AddMembership(&group);
    EXPECT_EQ(group.m_count, 2);
    EXPECT_EQ(group.m_liveCount, 1);
    scaffold->RemoveMembership(&group);
    site->RemoveMembership(&group);
    site->m_boundingRadius = 2.0f;
    site->m_powerWord1 = 4.0f;
    host.explosions->UpdateConstruction(site);
    const float scale = scaffold->m_scale[0];
    const int32_t scaffoldId = scaffold->m_objectId;

    CStateArchive saved;
    host.scene->SaveObjects(saved);
    host.scene->Clear();
    CStateArchive in(saved.GetData(), saved.GetBuffer().size(), CStateArchive::kApply);
    ASSERT_TRUE(host.scene->LoadObjects(in));
    auto* loaded = static_cast<CGridMember*>(host.scene->m_idTable.Find(1));
    ASSERT_NE(loaded, nullptr);
    CTessarakObject* back = loaded->m_carried.Get();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_objectId, scaffoldId);
    ASSERT_TRUE(back->IsGridMember());
    EXPECT_FALSE(back->IsUnit());
    EXPECT_TRUE(back->IsMarked());
    ASSERT_NE(loaded->m_owner, nullptr);
    EXPECT_EQ(back->m_owner, loaded->m_owner);
    EXPECT_FLOAT_EQ(back->m_scale[0], scale);
    EXPECT_TRUE(static_cast<CGridMember*>(back)->m_footprint.IsEmpty());  // no cells of the map taken
    // It goes on growing, and goes when the structure is complete.
    loaded->m_powerWord1 = 8.0f;
    host.explosions->UpdateConstruction(loaded);
    EXPECT_EQ(loaded->m_carried.Get(), nullptr);
    EXPECT_TRUE(back->m_stateA & CTessarakObject::kA_Destroyed);
}

}  // namespace

namespace {

// Where a builder's work begins its effect begins: the beam of look 2 is made
// once, for the view (no id), and kept as the builder's carried object; its
// growth starts at 0 when it is made, and each start lays it toward the
// site at once, as each tick of the work does.
TEST_F(ConstructionTest, ABuildersBeamIsMadeOnceForTheView) {
    race->m_buildEffect = 2;
    host.explosions->m_intestineObject = host.MakeTemplate<CTessarakObjectTemplate>(host.m_root, 40, "Beam");
    CUnitTemplate* builderTemplate = host.MakeTemplate<CUnitTemplate>(host.m_root, 41, "Builder");
    auto* builder = static_cast<CUnit*>(host.Make(builderTemplate, 7, host.players->m_local));
    builder->m_unitState |= CUnit::kU_Builder;
    const int32_t ids = host.scene->m_idTable.GetCounter();
    host.explosions->StartBuilderEffect(builder);
    CTessarakObject* beam = builder->m_carried.Get();
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->m_objectId, -1);
    EXPECT_EQ(beam->m_scale[2], 0.0f);  // it grows toward the site from nothing
    EXPECT_EQ(builder->m_beamGrowth, 0.0f);
    EXPECT_EQ(host.scene->m_idTable.GetCounter(), ids);

    // At work it takes its length from the growth so far, then grows.
    CGridMember* site = Site(2);
    const int32_t idsWithSite = host.scene->m_idTable.GetCounter();
    site->SetPosition(3.0f, 0.0f, 4.0f);
    builder->m_buildTarget.Set(site);
    host.TickWorld();
    EXPECT_EQ(beam->m_scale[2], 0.0f);
    const float grown = builder->m_beamGrowth;
    EXPECT_GT(grown, 0.0f);

    // A start again keeps the beam and its growth, and lays it at once.
    host.explosions->StartBuilderEffect(builder);
    EXPECT_EQ(builder->m_carried.Get(), beam);
    EXPECT_EQ(host.scene->m_idTable.GetCounter(), idsWithSite);
    float d[3];
    for (int i = 0; i < 3; ++i) d[i] = site->m_position[i] - builder->m_position[i];
    const float distance = Math_Sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    EXPECT_FLOAT_EQ(beam->m_scale[2], distance * grown);
    EXPECT_GT(builder->m_beamGrowth, grown);
}

// A builder of the lightning look has a bolt at each of its fire points, in
// the look of the laser of the weapon template the build beam is named
// after. The bolts show while it works, from the point to the bolt's end,
// hide when it stops and go with the builder.
TEST_F(ConstructionTest, ABuildersBoltsTakeTheBuildBeamsLookAndShowWhileItWorks) {
    race->m_buildEffect = 1;
    CUnitWeaponTemplate* weapon =
        host.MakeTemplate<CUnitWeaponTemplate>(host.m_root, 44, CUnit::kBuildBeamWeapon);
    CTessarakObjectTemplate* laser = host.MakeTemplate<CTessarakObjectTemplate>(host.m_root, 45, "Laser");
    weapon->m_laserObject = laser;
    // The laser's look (the material of its mesh); left to the process's end.
    CE3DMaterial* look = new CE3DMaterial(nullptr, "BuildBeam");
    (new CE3DVertexList(&laser->m_lists, laser, nullptr, nullptr))->m_material = look;
    CUnit* builder = BuilderWithAFirePoint();
    ASSERT_EQ(builder->m_firePoints.size(), 1u);
    CE3DLightning* bolt = builder->m_firePoints[0].Lightning();
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->VertexList()->m_material, look);
    EXPECT_EQ(bolt->m_pendingVisibility, 1);

    CGridMember* site = Site(1);
    site->SetPosition(6.0f, 0.0f, 2.0f);
    builder->m_buildTarget.Set(site);
    // The bolt's timer and end are the unit's draws, and the timer is the
    // unit's (a float of its records).
    CRandom draws = builder->m_random;
    host.TickWorld();
    const SFirePoint& point = builder->m_firePoints[0];
    EXPECT_EQ(bolt->m_pendingVisibility, -1);
    EXPECT_FLOAT_EQ(builder->FirePointTimer(0), draws.RandFloat() * 4.0f + 1.5f);
    EXPECT_EQ(builder->m_boltTimers[0], builder->FirePointTimer(0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(point.m_boltEnd[i],
                        site->m_position[i] + (draws.RandFloat() - 0.5f) * site->m_boundingRadius)
            << i;
        EXPECT_EQ(bolt->m_end[i], point.m_boltEnd[i]) << i;
        EXPECT_EQ(bolt->m_start[i], point.m_object->m_world[3][i]) << i;
    }
    EXPECT_NEAR(bolt->m_end[0], 6.0f, site->m_boundingRadius);
    builder->m_buildTarget.Clear();
    host.TickWorld();
    EXPECT_EQ(bolt->m_pendingVisibility, 1);

    CE3DFrameRef kept;
    kept.Set(bolt);
    host.scene->DeleteObject(builder);
    host.scene->DeleteQueuedFrames(0.0f);
    EXPECT_EQ(kept.Get(), nullptr);
}

// A builder of the ice-scale look (3) has an emitter at each fire point:
// quiet until its work begins, spraying while it works, stopped (no more
// births) when it stops. Each start turns the point's bolt over (its pitch
// negated).
TEST_F(ConstructionTest, ABuildersEmittersRunWhileItWorksInTheThirdLook) {
    race->m_buildEffect = 3;
    CE3DEmitterTemplate sparks(static_cast<CE3DEngine*>(nullptr));
    host.explosions->m_buildEmitterTemplate = &sparks;
    CUnit* builder = BuilderWithAFirePoint();
    ASSERT_EQ(builder->m_firePoints.size(), 1u);
    CE3DEmitter* emitter = builder->m_firePoints[0].Emitter();
    ASSERT_NE(emitter, nullptr);
    CE3DLightning* bolt = builder->m_firePoints[0].Lightning();
    ASSERT_NE(bolt, nullptr);
    bolt->SetOrientation(0.25f, 0.5f, 0.0f);
    EXPECT_FALSE(emitter->m_emitting);
    host.explosions->StartBuilderEffect(builder);
    EXPECT_TRUE(emitter->m_emitting);
    EXPECT_FALSE(emitter->m_spawningOff);
    EXPECT_NEAR(bolt->m_pitch, 6.2831855f - 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(bolt->m_yaw, 0.25f);
    host.explosions->StartBuilderEffect(builder);
    EXPECT_NEAR(bolt->m_pitch, 0.5f, 1e-5f);
    host.explosions->StopBuilderEffect(builder);
    EXPECT_TRUE(emitter->m_spawningOff);
    host.scene->DeleteObject(builder);
    host.scene->DeleteQueuedFrames(0.0f);
    host.explosions->m_buildEmitterTemplate = nullptr;
}

// On a machine without view effects (a dedicated server) a builder has its
// fire points and no bolts.
TEST_F(ConstructionTest, ABuilderHasNoBoltsWithoutViewEffects) {
    race->m_buildEffect = 1;
    host.explosions->m_viewEffects = 0;
    CUnit* builder = BuilderWithAFirePoint();
    ASSERT_EQ(builder->m_firePoints.size(), 1u);
    EXPECT_EQ(builder->m_firePoints[0].Lightning(), nullptr);
}

}  // namespace
