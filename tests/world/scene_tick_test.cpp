// The scene's tick: its order of work, the weapon step (fire points and
// turning), the active list's order, the deletion of what left play, the
// players' passes and the resource spots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Math.h"
#include "core/StateArchive.h"
#include "e3d/Frame.h"
#include "tests/support/UnitWorldTest.h"
#include "world/units/Unit.h"
#include "world/units/UnitWeapon.h"

namespace {

class SceneTickTest : public UnitWorldTest {
protected:
    static CUnitWeapon* WeaponOf(CTessarakObject* unit) {
        for (CTessarakObject* c = unit->FirstChildObject(); c; c = c->NextSiblingObject())
            if (c->IsWeapon()) return static_cast<CUnitWeapon*>(c);
        return nullptr;
    }
};

}  // namespace

TEST_F(SceneTickTest, AWeaponWithoutFirePointIsDisabledOnceWithOneLine) {
    CUnitTemplate* tank = w.MakeTemplate<CUnitTemplate>(w.m_root, 9100, "Tank");
    w.MakeTemplate<CUnitWeaponTemplate>(tank, 9101, "Gun");
    const float at[3] = {0, 0, 0};
    CTessarakObject* unit = scene().CreateObjectByClass(tank, at, w.red, 5000);
    CUnitWeapon* gun = WeaponOf(unit);
    ASSERT_NE(gun, nullptr);
    w.Tick(3);
    EXPECT_EQ(gun->m_byte, 0);
    int lines = 0;
    for (const std::string& l : w.lines)
        lines +=
            l ==
            "Fatal Errror : Weapon 'Gun' ( mother is 'Tank' ) has no 'FirePoint' child object. Weapon is "
            "disabled";
    EXPECT_EQ(lines, 1);
}

TEST_F(SceneTickTest, AWeaponTurnsTheShortWayAndSnapsOntoItsAim) {
    CUnit* tank = w.Spawn("Granite_LightTank", 0, 0, w.red);
    CUnit* enemy = w.Spawn("Coral_LightTank", 0, 10, w.blue);
    tank->m_mode = 0;  // no manoeuvres: the tank stands still
    enemy->m_mode = 0;
    CUnitWeapon* gun = WeaponOf(tank);
    ASSERT_NE(gun, nullptr);
    // Aimed at 0.1 radians from 6.2: upward through 2 pi, the short way.
    enemy->SetPosition(Math_Sin(0.1f) * 10.0f, 0, Math_Cos(0.1f) * 10.0f);
    tank->m_attackTarget.Set(enemy);
    gun->RotationSpeed() = 0.05f / dt;  // 0.05 radians a tick
    gun->SetOrientation(6.2f, 0, 0, gun->m_scene);
    w.Tick();
    EXPECT_NEAR(gun->Heading(), 6.25f, 1e-3f);  // read back from the frame's matrix
    EXPECT_FALSE(gun->m_weaponFlags & CUnitWeapon::kW_Aligned);
    w.Tick();  // 6.30 passes 2 pi: 0.0168
    EXPECT_NEAR(gun->Heading(), 6.30f - kTwoPi, 1e-3f);
    w.Tick();
    w.Tick();  // within one step of 0.1: it snaps onto it
    EXPECT_TRUE(gun->m_weaponFlags & CUnitWeapon::kW_Aligned);
    EXPECT_NEAR(gun->Heading(), 0.1f, 1e-5f);
    EXPECT_EQ(gun->m_target.Get(), enemy);
}

TEST_F(SceneTickTest, TheActiveListRunsByDescendingIdAndSurvivesLeavers) {
    CTessarakObjectTemplate* rock = w.MakeTemplate<CTessarakObjectTemplate>(w.m_root, 9200, "Rock");
    std::vector<CTessarakObject*> made;
    for (int32_t id : {5, 2, 9, -1, 7}) {
        const float at[3] = {0, 0, 0};
        made.push_back(scene().CreateObjectByClass(rock, at, nullptr, id));
    }
    for (int i : {3, 1, 4, 0, 2}) made[static_cast<size_t>(i)]->Activate();
    std::vector<int32_t> order;
    for (CTessarakObject* o = scene().m_activeObjects; o; o = o->m_sceneActiveNext)
        order.push_back(o->m_objectId);
    EXPECT_EQ(order, (std::vector<int32_t>{9, 7, 5, 2, -1}));
    EXPECT_EQ(scene().m_activeTail, made[3]);
    // An object that leaves the list while the tick walks it moves the walk on.
    scene().m_tickNext = made[4];  // 7
    made[4]->Deactivate();
    EXPECT_EQ(scene().m_tickNext, made[0]);  // 5
    scene().m_tickNext = nullptr;
    made[3]->Deactivate();
    EXPECT_EQ(scene().m_activeTail, made[1]);
}

TEST_F(SceneTickTest, WhatLeavesPlayIsDeletedAtTheTicksEnd) {
    CUnit* a = w.Spawn("Granite_LightTank", 0, 0, w.red);
    CUnit* b = w.Spawn("Granite_LightTank", 5, 0, w.red);
    const int32_t idA = a->m_objectId;
    a->RemoveFromGrid();
    EXPECT_EQ(scene().m_idTable.Find(idA), a);  // still there until the tick ends
    w.Tick();
    EXPECT_EQ(scene().m_idTable.Find(idA), nullptr);
    EXPECT_EQ(scene().m_idTable.Find(b->m_objectId), b);
}

TEST_F(SceneTickTest, PlayersAndResourceSpots) {
    w.red->m_storage = 500.0f;
    w.red->m_noticeTimer = 0.01f;
    w.red->m_notice = 1;
    scene().m_spotMovement = 2.0f;
    const float at[3] = {0, 0, 0};
    CTessarakObject* spot = scene().CreateObjectByClass(scene().m_spotTemplate, at, nullptr, 7000);
    SResourceSpot& r = *spot->m_resourceSpot;
    r.m_speed = 3.0f;
    r.m_base = 5.0f;
    const float phase = r.m_phase;
    // The first visual child frame (no object of the game; a new child goes
    // first) takes the value as its level; the frames after it are left.
    CE3DFrame* other = new CE3DFrame(spot);
    CE3DFrame* glow = new CE3DFrame(spot);
    glow->SetPosition(0.5f, 0.0f, 0.25f);
    w.Tick();
    // Last tick's storage is kept, this tick's counted again; the notice is
    // the view's: the tick leaves it, the view's step runs it out.
    EXPECT_EQ(w.red->m_storageLast, 500.0f);
    EXPECT_EQ(w.red->m_storage, 0.0f);
    EXPECT_EQ(w.red->m_notice, 1);
    scene().StepView(1.0f / 60.0f);
    EXPECT_EQ(w.red->m_notice, 0);
    // With no storage at all the stock is cut to 0.
    EXPECT_EQ(w.red->m_resources, 0.0f);
    EXPECT_FLOAT_EQ(r.m_phase, phase + dt * 3.0f);
    EXPECT_FLOAT_EQ(r.m_current, Math_Sin(r.m_phase) * 2.0f + 5.0f);
    EXPECT_EQ(glow->m_position[1], r.m_current);
    EXPECT_EQ(glow->m_position[0], 0.5f);
    EXPECT_EQ(glow->m_position[2], 0.25f);
    EXPECT_EQ(other->m_position[1], 0.0f);
}

// A computer player's cheat in the players' pass: its share (the attribute
// word of its record, in percent, at most 100) of what it spent beyond its
// income this tick comes back in the same tick, and its production rises by
// the share of what its use exceeds. A player without the computer bit gets
// nothing whatever its word says; income beyond the spending gives nothing.
TEST_F(SceneTickTest, AComputerPlayersCheatGivesItsShareBackInTheSameTick) {
    CUnitTemplate* drain = w.MakeUnitTemplate(
        "Drain", {{"TakesResources", "150"}, {"TakesEnergy", "40"}, {"Storage", "100000"}});
    w.Spawn(drain, 0, 0, w.red);
    const float spent = 150.0f * dt;
    const struct {
        uint8_t computer;
        uint16_t word;
        float share;
    } rows[] = {
        {1, 100, 1.0f}, {1, 50, 0.5f}, {1, 0, 0.0f}, {1, 250, 1.0f}, {0, 100, 0.0f},
    };
    for (const auto& r : rows) {
        w.red->m_computer = r.computer;
        w.red->m_attributeWord = r.word;
        w.red->m_resources = 5000.0f;
        w.Tick();
        const std::string row = std::to_string(r.computer) + "/" + std::to_string(r.word);
        EXPECT_NEAR(w.red->m_resources, 5000.0f - spent * (1.0f - r.share), 0.01f) << row;
        EXPECT_FLOAT_EQ(w.red->m_energyConsumed, 40.0f) << row;
        EXPECT_FLOAT_EQ(w.red->m_energyHelp, 40.0f * r.share) << row;
        EXPECT_FLOAT_EQ(w.red->m_energyProduced, 40.0f * r.share) << row;
    }
    // With everything back the stock never falls, tick after tick.
    w.red->m_computer = 1;
    w.red->m_attributeWord = 100;
    w.red->m_resources = 5000.0f;
    w.Tick(30);
    EXPECT_NEAR(w.red->m_resources, 5000.0f, 0.01f);
    // Income above the spending: the stock rises by the difference, nothing
    // more; plants that meet the use leave nothing to help.
    w.Spawn(w.MakeUnitTemplate("Well", {{"GivesResources", "400"}, {"GivesEnergy", "50"}}), 10, 0, w.red);
    w.Tick();
    EXPECT_NEAR(w.red->m_resources, 5000.0f + (400.0f - 150.0f) * dt, 0.01f);
    EXPECT_EQ(w.red->m_energyHelp, 0.0f);
    EXPECT_FLOAT_EQ(w.red->m_energyProduced, 50.0f);
}

// A player's sync record keeps the bytes every peer reads: id, name with its
// zero, scale, four game values, eleven economy values from the resources
// on, second scale, score value, two score counters. What the player keeps
// beside the eleven (power level, accelerator factor, the cheat's help) a
// machine whose own values went wrong takes from the record and its next
// tick, as the machine that sent it has them.
TEST_F(SceneTickTest, ThePlayersSyncRecordKeepsItsLayoutAndTheRestIsDerived) {
    w.Spawn(w.MakeUnitTemplate("Drain", {{"TakesEnergy", "40"}}), 0, 0, w.red);
    w.Spawn(w.MakeUnitTemplate("Plant", {{"GivesEnergy", "10"}, {"EnergyAccelerator", "0.5"}}), 10, 0, w.red);
    w.red->m_computer = 1;
    w.red->m_attributeWord = 50;
    w.red->m_name = "Red";
    w.red->m_scale2 = 2.5f;
    w.red->m_scoreValue = 7.0f;
    w.red->m_scoreCounters[0] = 11;
    w.red->m_scoreCounters[1] = 13;
    w.red->m_gameValues[3] = 17;
    w.Tick(20);
    const float ratio = w.red->m_energyRatio, accelerator = w.red->m_energyAccelerator;
    const float help = w.red->m_energyHelp;
    ASSERT_LT(ratio, 1.0f);
    ASSERT_FLOAT_EQ(accelerator, 1.5f);
    ASSERT_GT(help, 0.0f);

    CStateArchive ar;
    w.red->WriteSyncInfo(ar);
    const std::vector<uint8_t> bytes(ar.GetData(), ar.GetData() + ar.GetSize());
    // Read as the layout says, by offsets alone.
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
        return v;
    };
    auto f32 = [&](size_t at) {
        const uint32_t v = u32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    };
    const size_t name = 4, scale = name + 4, games = scale + 4, economy = games + 16, tail = economy + 11 * 4;
    ASSERT_EQ(bytes.size(), tail + 16);
    EXPECT_EQ(static_cast<int32_t>(u32(0)), w.red->m_id);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[name])), "Red");
    EXPECT_EQ(f32(scale), 1.0f);
    EXPECT_EQ(u32(games + 12), 17u);
    EXPECT_EQ(f32(economy), w.red->m_resources);
    EXPECT_EQ(f32(economy + 3 * 4), w.red->m_energyProducedSmooth);
    EXPECT_EQ(f32(economy + 10 * 4), w.red->m_spendRate);
    EXPECT_EQ(f32(tail), 2.5f);
    EXPECT_EQ(f32(tail + 4), 7.0f);
    EXPECT_EQ(u32(tail + 8), 11u);
    EXPECT_EQ(u32(tail + 12), 13u);

    // A machine whose derived values went wrong reads the record back: all
    // of it, nothing left over, and its power level is the sender's at once.
    w.red->m_energyRatio = 0.01f;
    w.red->m_energyAccelerator = 9.0f;
    w.red->m_energyHelp = 99.0f;
    CStateArchive in(bytes.data(), bytes.size(), CStateArchive::kApply);
    in.ReadI32();
    bool changed = true;
    ASSERT_TRUE(w.red->ReadSyncInfo(in, &changed));
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_FALSE(changed);
    EXPECT_EQ(w.red->m_energyRatio, ratio);
    // Its next tick makes the factor and the help anew, as the sender's does.
    w.Tick();
    EXPECT_EQ(w.red->m_energyAccelerator, accelerator);
    EXPECT_NEAR(w.red->m_energyHelp, help, 0.05f);
}
