// Weapon fire: the aim and range tests, the shot point and the order of the
// weapon's random draws, direct hits, what a shot leaves (flame, impact
// object, tracer: objects of the world), thrown objects (their way, life and
// homing) and a thrower whose object is missing.
#include <gtest/gtest.h>

#include <vector>

#include "core/Math.h"
#include "tests/support/WorldTestHost.h"
#include "world/objects/GameNode.h"
#include "world/sight/ExplosionManager.h"
#include "world/units/Unit.h"
#include "world/units/UnitWeapon.h"

namespace {

class WeaponFireTest : public ::testing::Test {
protected:
    WeaponFireTest()
        : tank(host.MakeTemplate<CUnitTemplate>(host.m_root, 10, "Tank")),
          gun(host.MakeTemplate<CUnitWeaponTemplate>(tank, 11, "Gun")),
          firePoint(host.MakeTemplate<CTessarakObjectTemplate>(gun, 12, "FirePoint")),
          rock(host.MakeTemplate<CTessarakObjectTemplate>(host.m_root, 20, "Rock")),
          shell(host.MakeTemplate<CTessarakObjectTemplate>(host.m_root, 30, "Shell")),
          spark(host.MakeTemplate<CTessarakObjectTemplate>(host.m_root, 40, "Spark")) {
        gun->m_visibleRange = 20.0f;
        gun->m_reloadTime = 0.5f;
        gun->m_hitDamage = 30.0f;
    }

    // A tank at the origin (its gun and fire point take the ids after
    // tankId) and a rock of radius 1 at (x, 0, z).
    CUnitWeapon* MakeTank(int32_t tankId = 1, int32_t gunId = 2) {
        gun->m_weaponMethod = method;
        host.scene->m_idTable.SetCounter(gunId);
        unit = static_cast<CUnit*>(host.Make(tank, tankId, host.players->m_neutral));
        CUnitWeapon* weapon = static_cast<CUnitWeapon*>(unit->FirstChildObject());
        weapon->FirePointLink().Set(weapon->FirstChildObject());
        return weapon;
    }
    CTessarakObject* MakeTarget(float x, float z) {
        float at[3] = {x, 0.0f, z};
        CTessarakObject* target = host.scene->CreateObjectByClass(rock, at, nullptr, 100000 + targets++);
        target->m_objectRadius = 1.0f;
        return target;
    }
    // Aims at the object (or at the point, for a shot at the ground), turned
    // onto the aim, loaded.
    bool FireAt(CUnitWeapon* weapon, CTessarakObject* target, float x = 0, float z = 0) {
        weapon->m_target.Set(target);
        if (target) {
            x = target->m_position[0];
            z = target->m_position[2];
        }
        weapon->AimAt(x, 0.0f, z);
        weapon->Heading() = weapon->AimHeading();
        return weapon->Fire();
    }
    // The objects of the template under the root: the world's and the view's.
    std::vector<CTessarakObject*> Instances(const CTessarakObjectTemplate* of) {
        std::vector<CTessarakObject*> found;
        for (CE3DFrame* f = host.m_root->m_firstChild; f; f = f->m_siblingNext)
            if (CTessarakObject* o = CGameNode::AsObject(f))
                if (o->m_template == of) found.push_back(o);
        return found;
    }

    CWorldTestHost host;
    CUnitTemplate* tank;
    CUnitWeaponTemplate* gun;
    CTessarakObjectTemplate* firePoint;
    CTessarakObjectTemplate* rock;
    CTessarakObjectTemplate* shell;
    CTessarakObjectTemplate* spark;
    int32_t method = CUnitWeaponTemplate::kDirectHit;
    CUnit* unit = nullptr;
    int targets = 0;
};

TEST_F(WeaponFireTest, FiresOnlyFacingItsAimAndWithinRange) {
    CUnitWeapon* weapon = MakeTank();
    CTessarakObject* target = MakeTarget(0.0f, 10.0f);
    weapon->m_target.Set(target);
    weapon->AimAt(0.0f, 0.0f, 10.0f);
    EXPECT_EQ(weapon->AimHeading(), 0.0f);
    weapon->ReloadTimer() = -0.1f;
    struct {
        float heading;
        bool fires;
    } cases[] = {{0.15f, false}, {6.13f, false}, {0.09f, true}, {6.2f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        weapon->Heading() = c.heading;
        float power = target->m_power;
        weapon->Fire();
        EXPECT_EQ(target->m_power < power, c.fires);
        // A shot restarts the reload; a weapon that did not fire keeps it.
        EXPECT_EQ(weapon->ReloadTimer(), c.fires ? 0.5f : -0.1f);
        weapon->ReloadTimer() = -0.1f;
    }
    // A fixed mount fires wherever it points.
    weapon->Heading() = 3.0f;
    weapon->m_weaponFlags |= CUnitWeapon::kW_LockedRotation;
    EXPECT_FALSE(weapon->Fire());
    EXPECT_EQ(weapon->ReloadTimer(), 0.5f);
    weapon->m_weaponFlags &= ~CUnitWeapon::kW_LockedRotation;

    // Range: a target point exactly at the range is hit; beyond it, not.
    CTessarakObject* edge = MakeTarget(0.0f, 20.0f);
    CTessarakObject* beyond = MakeTarget(0.0f, 20.01f);
    FireAt(weapon, edge);
    FireAt(weapon, beyond);
    EXPECT_EQ(edge->m_power, 70.0f);
    EXPECT_EQ(beyond->m_power, 100.0f);
    // The fire point is where the shot left.
    EXPECT_EQ(weapon->FirePoint()[2], 0.0f);
}

TEST_F(WeaponFireTest, DirectHitsTakeTheTargetsPowerUntilItIsDestroyed) {
    CUnitWeapon* weapon = MakeTank();
    CTessarakObject* target = MakeTarget(3.0f, 4.0f);
    for (int shot = 1; shot <= 4; ++shot) {
        EXPECT_FALSE(FireAt(weapon, target));  // only a thrown object makes it true
        EXPECT_EQ((target->m_stateA & CTessarakObject::kA_Destroyed) != 0, shot == 4) << shot;
    }
    EXPECT_FLOAT_EQ(target->m_power, -20.0f);
    EXPECT_EQ(unit->m_owner->m_kills, 0);  // a rock is no unit: no kill counted
}

// The shot point is the target point set back along the heading by the
// spread and scattered by three draws of the weapon's generator. A weapon
// with id 7 draws 61 and 237 when it is made, then 812, 2690 and 8823: the
// scatter is (12 - 20, 10 - 20, 23 - 20) x 0.1 x 0.0025.
TEST_F(WeaponFireTest, ShotPointAndImpactObjectFollowTheWeaponsOwnDraws) {
    gun->m_hitObject = spark;
    gun->m_hasHitObject = 1;
    CUnitWeapon* weapon = MakeTank(1, 7);
    ASSERT_EQ(weapon->m_objectId, 7);
    FireAt(weapon, nullptr, 0.0f, 10.0f);
    EXPECT_TRUE(weapon->m_weaponFlags & CUnitWeapon::kW_GroundShot);
    std::vector<CTessarakObject*> sparks = Instances(spark);
    ASSERT_EQ(sparks.size(), 1u);
    CTessarakObject* hit = sparks[0];
    // Heading 0: x is set back by cos 0 x 0.43478262 x 0.1; z by sin 0.
    EXPECT_FLOAT_EQ(hit->m_position[0], -0.043478262f - 0.002f);
    EXPECT_FLOAT_EQ(hit->m_position[1], 0.0f);  // the target point's height
    EXPECT_FLOAT_EQ(hit->m_position[2], 10.0f + 0.00075f);
    // An object of the world with the next id (after the gun, 7, and its
    // fire point, 8).
    EXPECT_EQ(hit->m_objectId, 9);
    EXPECT_TRUE(hit->IsWorldObject());
    EXPECT_EQ(host.scene->m_idTable.GetCounter(), 10);
}

// The weapon record's W byte carries the impact flag whether or not its
// object was found, and a shot of such a weapon draws the impact's heading
// all the same: its generator goes on as the one of a weapon that shows it.
TEST_F(WeaponFireTest, TheWeaponRecordsImpactFlagDrawsItsHeadingWithoutItsObject) {
    gun->m_hasHitObject = 1;
    std::vector<uint32_t> next;
    for (CTessarakObjectTemplate* object :
         {static_cast<CTessarakObjectTemplate*>(spark), static_cast<CTessarakObjectTemplate*>(nullptr)}) {
        gun->m_hitObject = object;
        CUnitWeapon* weapon = MakeTank(1 + 10 * static_cast<int32_t>(next.size()), 7);
        EXPECT_TRUE(weapon->m_weaponFlags & CUnitWeapon::kW_HasHit);
        FireAt(weapon, nullptr, 0.0f, 10.0f);
        next.push_back(static_cast<uint32_t>(weapon->m_random.Rand()));
        host.scene->DeleteObject(unit);
    }
    EXPECT_EQ(next[0], next[1]);
}

// What a shot leaves, the flash at the muzzle and the spark where it hit,
// are objects of the world: each takes the next id (the flash first), is
// active and ends after the life its template gives (a minimum and a random
// part), counted by the world's ticks; a machine that shows no effects makes
// them all the same.
TEST_F(WeaponFireTest, TheShotsFlashAndSparkAreObjectsOfTheWorldForTheirShortLife) {
    CTessarakObjectTemplate* flash = host.MakeTemplate<CTessarakObjectTemplate>(host.m_root, 50, "Flash");
    flash->m_autoDestructionMin = 0.1f;
    flash->m_autoDestructionRandomLimit = 0.05f;
    spark->m_autoDestructionMin = 0.3f;
    spark->m_autoDestructionRandomLimit = 0.1f;
    gun->m_flameObject = flash;
    gun->m_hasFlameObject = 1;
    gun->m_hitObject = spark;
    gun->m_hasHitObject = 1;
    CUnitWeapon* weapon = MakeTank();
    CTessarakObject* target = MakeTarget(0.0f, 10.0f);
    target->m_power = 1e9f;
    auto alive = [&](const CTessarakObjectTemplate* of) {
        std::vector<CTessarakObject*> found;
        for (CTessarakObject* o : Instances(of))
            if (!o->Dying()) found.push_back(o);
        return found;
    };
    for (bool effects : {true, false}) {
        host.explosions->m_viewEffects = effects ? 1 : 0;
        weapon->ReloadTimer() = 0.0f;
        const int32_t objects = host.scene->m_objectCount;
        const int32_t ids = host.scene->m_idTable.GetCounter();
        FireAt(weapon, target);
        ASSERT_EQ(alive(flash).size(), 1u) << effects;
        ASSERT_EQ(alive(spark).size(), 1u) << effects;
        CTessarakObject* muzzle = alive(flash)[0];
        EXPECT_FLOAT_EQ(muzzle->m_position[0], weapon->FirePoint()[0]);
        EXPECT_FLOAT_EQ(muzzle->m_position[2], weapon->FirePoint()[2]);
        EXPECT_EQ(muzzle->m_objectId, ids);
        EXPECT_EQ(alive(spark)[0]->m_objectId, ids + 1);
        for (CTessarakObject* o : {muzzle, alive(spark)[0]}) {
            EXPECT_TRUE(o->IsWorldObject());
            EXPECT_TRUE(o->m_stateA & CTessarakObject::kA_Active);
            EXPECT_EQ(o->m_owner, host.scene->NeutralPlayer());
        }
        EXPECT_EQ(host.scene->m_objectCount, objects + 2);
        // Ticks of 1/15 s: the flash is gone within 0.15 s, the spark within 0.4 s.
        int flashGone = -1, sparkGone = -1;
        for (int tick = 1; tick <= 10; ++tick) {
            host.TickWorld();
            if (flashGone < 0 && alive(flash).empty()) flashGone = tick;
            if (sparkGone < 0 && alive(spark).empty()) sparkGone = tick;
        }
        EXPECT_GE(flashGone, 2);
        EXPECT_LE(flashGone, 3);
        EXPECT_GE(sparkGone, 5);
        EXPECT_LE(sparkGone, 7);
    }
}

TEST_F(WeaponFireTest, OneShotInTenLeavesATracerTheSameWayOnEveryMachine) {
    gun->m_traceObject = spark;
    auto tracers = [&](std::vector<int>& shots) {
        CUnitWeapon* weapon = MakeTank(1, 7);
        CTessarakObject* target = MakeTarget(0.0f, 10.0f);
        target->m_power = 1e9f;
        for (int shot = 0; shot < 1000; ++shot) {
            size_t before = Instances(spark).size();
            FireAt(weapon, target);
            if (Instances(spark).size() > before) shots.push_back(shot);
        }
        host.scene->DeleteObject(unit);
        host.scene->DeleteObject(target);
        targets = 0;
        for (CTessarakObject* o : Instances(spark)) host.scene->DeleteObject(o);
    };
    std::vector<int> first, second;
    tracers(first);
    tracers(second);
    EXPECT_GT(first.size(), 60u);
    EXPECT_LT(first.size(), 140u);
    EXPECT_EQ(first, second);
    // A tracer is laid from the fire point at the target point's height, as
    // a stretched object is.
    CUnitWeapon* weapon = MakeTank(1, 7);
    for (int shot = 0; shot < 100 && Instances(spark).empty(); ++shot) {
        weapon->AimAt(0.0f, 1.5f, 10.0f);
        weapon->Heading() = weapon->AimHeading();
        weapon->Fire();
    }
    ASSERT_EQ(Instances(spark).size(), 1u);
    const CTessarakObject* tracer = Instances(spark)[0];
    EXPECT_FLOAT_EQ(tracer->m_position[0], weapon->FirePoint()[0]);
    EXPECT_FLOAT_EQ(tracer->m_position[1], 1.5f);
    EXPECT_FLOAT_EQ(tracer->m_position[2], weapon->FirePoint()[2]);
}

TEST_F(WeaponFireTest, ThrownObjectsFlyAtTheTargetForTheTimeTheWayTakes) {
    method = CUnitWeaponTemplate::kObjectThrower;
    gun->m_throwObject = shell;
    gun->m_throwSpeed = 8.0f;
    CUnitWeapon* weapon = MakeTank();
    CTessarakObject* target = MakeTarget(6.0f, 8.0f);
    ASSERT_TRUE(FireAt(weapon, target));
    std::vector<CTessarakObject*> shells = Instances(shell);
    ASSERT_EQ(shells.size(), 1u);
    CTessarakObject* s = shells[0];
    EXPECT_EQ(s->m_objectId, 4);  // the next id after the gun (2) and its fire point (3)
    EXPECT_EQ(s->m_owner, unit->m_owner);
    EXPECT_EQ(s->m_throwerLink.Get(), unit);
    EXPECT_EQ(s->m_aimedLink.Get(), nullptr);  // a thrown object aims at no object
    EXPECT_TRUE(s->m_stateA & CTessarakObject::kA_ImpactOnContact);
    EXPECT_TRUE(s->m_stateA & CTessarakObject::kA_Active);
    EXPECT_FLOAT_EQ(s->m_velocity[0], 8.0f * 0.6f);
    EXPECT_FLOAT_EQ(s->m_velocity[2], 8.0f * 0.8f);
    EXPECT_FLOAT_EQ(s->m_yaw, Angle2D(0.0f, 0.0f, 6.0f, 8.0f));
    // Life: 10 / 8 seconds to the target point, and half a second to a
    // second more drawn from the tank's generator.
    EXPECT_GE(s->m_lifeTimer, 1.25f + 0.5f);
    EXPECT_LE(s->m_lifeTimer, 1.25f + 1.0f);

    // A homing shell follows its target; at the ground it flies to the point.
    shell->m_homing = 1;
    FireAt(weapon, target);
    CTessarakObject* homing = Instances(shell)[0];
    EXPECT_EQ(homing->m_homingMode, 1);
    EXPECT_EQ(homing->m_homingLink.Get(), target);
    EXPECT_EQ(homing->m_homingStrength, 8.0f);
    FireAt(weapon, nullptr, 0.0f, -16.0f);
    CTessarakObject* toGround = Instances(shell)[0];
    EXPECT_EQ(toGround->m_homingMode, 2);
    EXPECT_EQ(toGround->m_owner, host.scene->NeutralPlayer());
    EXPECT_FLOAT_EQ(toGround->m_homingPoint[1], -16.0f);
    EXPECT_FLOAT_EQ(toGround->m_lifeTimer, 2.25f);
}

TEST_F(WeaponFireTest, AThrowerWithoutItsObjectIsDisabledWithOneLine) {
    method = CUnitWeaponTemplate::kObjectThrower;
    gun->m_throwObject = nullptr;
    gun->m_throwSpeed = 8.0f;
    CUnitWeapon* weapon = MakeTank();
    unit->SetName("Alpha");
    EXPECT_FALSE(FireAt(weapon, MakeTarget(0.0f, 5.0f)));
    EXPECT_EQ(weapon->m_method, CUnitWeaponTemplate::kDisabled);
    EXPECT_EQ(
        host.FindLine("Error in object"),
        "Error in object 'Alpha', object was trying to throw '' which was not found, weapon is disabled.");
    // Disabled, the scene's tick neither aims it at its unit's target nor
    // fires it (no reload, no sound) again.
    CGridMemberTemplate* wall = host.MakeTemplate<CGridMemberTemplate>(host.m_root, 60, "Wall");
    const float at[3] = {5.0f, 0.0f, 0.0f};
    unit->m_attackTarget.Set(host.scene->CreateObjectByClass(wall, at, nullptr, 100100));
    weapon->ReloadTimer() = 0.0f;
    const float aim = weapon->AimHeading();
    for (int tick = 0; tick < 5; ++tick) host.TickWorld();
    EXPECT_EQ(weapon->AimHeading(), aim);
    EXPECT_LE(weapon->ReloadTimer(), 0.0f);
}

TEST_F(WeaponFireTest, ThunderMakesNoDamageAndNoObject) {
    method = CUnitWeaponTemplate::kThunder;
    CUnitWeapon* weapon = MakeTank();
    CTessarakObject* target = MakeTarget(0.0f, 5.0f);
    int32_t counter = host.scene->m_idTable.GetCounter();
    EXPECT_FALSE(FireAt(weapon, target));
    EXPECT_EQ(weapon->ReloadTimer(), 0.5f);
    EXPECT_EQ(target->m_power, 100.0f);
    EXPECT_EQ(host.scene->m_idTable.GetCounter(), counter);
}

}  // namespace
