// Motion and the unit update: velocity and pushes, the map's bounds, contact
// between units and its stuck rule, projectile impact, hover, turning and
// banking, the speed control, the manoeuvres, sight, and the unit's economy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Math.h"
#include "core/StateArchive.h"
#include "tests/support/UnitWorldTest.h"
#include "world/GameMessages.h"
#include "world/WorldQuery.h"
#include "world/orders/UnitOrder.h"
#include "world/orders/WaypointList.h"
#include "world/space/PhysicsEngine.h"
#include "world/space/WorldGrid.h"
#include "world/units/Unit.h"

namespace {

// One update of the unit alone (the tick's construction byte unread).
void UpdateUnit(CUnit* u) {
    uint8_t underConstruction = 0;
    u->Update(&underConstruction);
}

class UnitMotionTest : public UnitWorldTest {
protected:
    // A path of one point, ready to be followed.
    static void Path(CUnit* u, float x, float y, float z) {
        u->m_waypoints->Clear();
        u->m_waypoints->Append(x, y, z);
        u->m_waypoints->First();
        u->m_steeringFlags |= CUnit::kT_PathReady;
    }
    static float Len(const float* v) { return Math_Sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
    // The demo template made a flying one: its units move on all three axes
    // (a ground unit keeps to the ground).
    const char* Flying(const char* name) {
        w.UnitTemplate(name)->m_flying = 1;
        return name;
    }
};

}  // namespace

TEST_F(UnitMotionTest, VelocityAndPushMoveByTheTickStepWithinTheMap) {
    struct SCase {
        const char* what;
        float start[3];
        float velocity[3];
        float expected[3];  // NaN: the moved value v + dt * velocity
        bool moves;
    };
    const float kFree = 1e30f;
    const SCase cases[] = {
        {"moves by dt times its velocity", {1, 0, 2}, {1.5f, 0.25f, -3}, {kFree, kFree, kFree}, true},
        {"at rest below 0.015", {1, 0, 2}, {0.015f, -0.015f, 0.01f}, {1, 0, 2}, false},
        {"y never above 4", {0, 3.9f, 0}, {0, 60, 0}, {kFree, 4.0f, kFree}, true},
        {"y never below -4", {0, -3.9f, 0}, {0, -60, 0}, {kFree, -4.0f, kFree}, true},
    };
    for (const SCase& c : cases) {
        CUnit* u = w.Spawn(Flying("Granite_LightTank"), c.start[0], c.start[2], w.red);
        u->SetPosition(c.start[0], c.start[1], c.start[2]);
        u->m_previousPosition[0] = 99.0f;
        for (int i = 0; i < 3; ++i) u->m_velocity[i] = c.velocity[i];
        u->Integrate();
        for (int i = 0; i < 3; ++i) {
            float want = c.expected[i] == kFree ? c.start[i] + c.velocity[i] * dt : c.expected[i];
            EXPECT_EQ(u->m_position[i], want) << c.what << " axis " << i;
        }
        EXPECT_EQ(u->m_previousPosition[0] == 99.0f, !c.moves) << c.what;
        scene().DeleteObject(u);
    }
    // x and z stay a radius away from the map's edges (the map runs to 64).
    CUnit* u = w.Spawn("Granite_LightTank", 63, -63, w.red);
    u->m_velocity[0] = 100.0f;
    u->m_velocity[2] = -100.0f;
    u->Integrate();
    EXPECT_EQ(u->m_position[0], 64.0f - u->m_objectRadius);
    EXPECT_EQ(u->m_position[2], -64.0f + u->m_objectRadius);
}

// An object that is no unit or weapon moves by its velocity once more after
// its move with its pushes (a velocity of 1 takes it two tick steps a tick);
// one at rest, or a unit, moves by it once at the most.
TEST_F(UnitMotionTest, AnObjectMovedWithItsPushesMovesByItsVelocityAgain) {
    CTessarakObjectTemplate* shell = scene().FindTemplate("Artillery_Shell");
    ASSERT_NE(shell, nullptr);
    struct SCase {
        const char* what;
        float power;
        float velocity;
        float moved;  // in tick steps
    } cases[] = {
        {"moved with its pushes, then again", 1.0f, 1.0f, 2.0f},
        {"without power: moved once", 0.0f, 1.0f, 1.0f},
        {"at rest below 0.001", 1.0f, 0.0005f, 0.0f},
    };
    for (const SCase& c : cases) {
        const float at[3] = {0.0f, 1.0f, 0.0f};
        CTessarakObject* o = scene().CreateObjectByClass(shell, at, nullptr, scene().m_idTable.NewId());
        ASSERT_NE(o, nullptr);
        o->m_power = c.power;
        o->m_velocity[0] = c.velocity;
        o->Integrate();
        EXPECT_FLOAT_EQ(o->m_position[0], c.moved * c.velocity * dt) << c.what;
        scene().DeleteObject(o);
    }
}

TEST_F(UnitMotionTest, FrictionAndCapsOfThePush) {
    CUnit* plain = w.Spawn("Granite_LightTank", 0, 0, w.red);
    CUnit* tug = w.Spawn(w.MakeUnitTemplate("Tug", {{"Speed", "1"}, {"HasTowCaps", "1"}}), 10, 0, w.red);
    CUnit* fixed = w.Spawn("Granite_Depot", -20, 0, w.red);
    for (CUnit* u : {plain, tug}) u->m_pushVelocity[0] = 1.0f;
    fixed->m_pushVelocity[2] = 3.0f;
    for (CUnit* u : {plain, tug, fixed}) u->Integrate();
    // A unit that tows loses its push fifty times faster.
    EXPECT_FLOAT_EQ(plain->m_pushVelocity[0], 1.0f - 0.1f * dt);
    EXPECT_FLOAT_EQ(tug->m_pushVelocity[0], 1.0f - 5.0f * dt);
    // An immobile unit is pushed 2.0 at the most.
    EXPECT_FLOAT_EQ(fixed->m_pushVelocity[2], 2.0f);
    // Friction larger than the push stops it.
    tug->m_pushVelocity[0] = 0.2f;
    tug->Integrate();
    EXPECT_EQ(tug->m_pushVelocity[0], 0.0f);
}

TEST_F(UnitMotionTest, ContactPutsTheMoverBackAndPushesBothApart) {
    CUnit* a = w.Spawn(Flying("Granite_LightTank"), 0, 0, w.red);
    const float rA = a->m_objectRadius;
    CUnit* b = w.Spawn(Flying("Coral_LightTank"), rA, 0, w.blue);
    const float rB = b->m_objectRadius;
    b->SetPosition(rA + rB - 0.5f, 0, 0);
    for (CUnit* u : {a, b}) u->RegisterInGrid(w.grid);
    a->m_velocity[0] = 1.0f;
    a->m_speed = 2.0f;
    a->Integrate();
    // Back on the contact sphere, seen from the middle of its move.
    const float contact = rA + rB - 0.01f;
    EXPECT_FLOAT_EQ(a->m_position[0], b->m_position[0] - contact);
    // The pushes exchanged: min((|v| + 1) x 0.1 + r x 0.7 / r', |v| x 0.3).
    const float kOther = std::min(2.0f * 0.1f + rA * 0.7f / rB, 0.3f);
    const float kSelf = std::min(2.0f * 0.1f + rB * 0.7f / rA, 0.3f);
    EXPECT_FLOAT_EQ(b->m_pushVelocity[0], kOther);
    EXPECT_FLOAT_EQ(a->m_pushVelocity[0], -kSelf);
    EXPECT_EQ(a->m_speed, 1.5f);
    // Units of one owner under construction exchange nothing; a mobile unit
    // under construction takes no part at all.
    b->m_pushVelocity[0] = 0.0f;
    b->m_gridFlags &= ~CGridMember::kG_Complete;
    a->m_gridFlags &= ~CGridMember::kG_Complete;
    a->SetPosition(0, 0, 0);
    a->Integrate();
    EXPECT_EQ(b->m_pushVelocity[0], 0.0f);
}

// Tanks keep to the ground: two pairs that meet head on bump, push and
// drive around one another, and all come to rest on the ground (at the
// ground's height plus their hover bob), neither above nor below it.
TEST_F(UnitMotionTest, TanksThatBumpComeToRestOnTheGround) {
    w.players->m_local = w.red;
    std::vector<CUnit*> tanks;
    for (int i = 0; i < 4; ++i) {
        const float side = i % 2 ? 1.0f : -1.0f, lane = i / 2 ? 1.0f : -1.0f;
        tanks.push_back(w.Spawn("Granite_LightTank", -15.0f * side, -lane, w.red));
        w.world.Commands().GiveMove(tanks.back()->m_objectId, 15.0f * side, lane, false);
    }
    float highest = 0.0f, lowest = 0.0f;
    for (int i = 0; i < 1200; ++i) {
        w.Run();
        for (CUnit* t : tanks) {
            highest = std::max(highest, t->m_position[1] - t->RestHeight());
            lowest = std::min(lowest, t->m_position[1] - t->RestHeight());
        }
    }
    EXPECT_LT(highest, 0.5f) << "a tank went over another";
    EXPECT_GT(lowest, -0.01f) << "a tank sank into the ground";
    for (CUnit* t : tanks) {
        EXPECT_NEAR(t->m_position[1], t->RestHeight(), 0.01f);
        EXPECT_NEAR(t->m_pushVelocity[1], 0.0f, 0.015f);  // at rest: too little to move it
    }
}

// What pushes a ground unit up (a contact, a blast) lets it fall back under
// gravity onto the ground, where it stays; a unit placed below the ground
// stands on it at once; a ground unit drives level toward a raised point. A
// flying unit keeps the height it was pushed to.
TEST_F(UnitMotionTest, AGroundUnitFallsBackOntoTheGround) {
    CUnit* tank = w.Spawn("Granite_LightTank", 0, 0, w.red);
    CUnit* flyer = w.Spawn(w.MakeUnitTemplate("Flyer", {{"Speed", "0.6"}, {"Flying", "1"}}), 10, 0, w.red);
    for (CUnit* u : {tank, flyer}) {
        u->SetPosition(u->m_position[0], u->RestHeight() + 1.5f, u->m_position[2]);
        u->m_pushVelocity[1] = 1.0f;
    }
    w.Tick();
    EXPECT_GT(tank->m_position[1], tank->RestHeight() + 1.5f) << "the push lifts it first";
    EXPECT_FLOAT_EQ(tank->m_pushVelocity[1], 1.0f - 0.1f * dt - 9.8f * dt);
    w.Tick(30);
    EXPECT_EQ(tank->m_position[1], tank->RestHeight());
    EXPECT_EQ(tank->m_pushVelocity[1], 0.0f);
    EXPECT_GT(flyer->m_position[1], flyer->RestHeight() + 2.5f);
    // Below the ground: stood on it at the next tick, without moving.
    tank->SetPosition(0, -2.0f, 0);
    w.Tick();
    EXPECT_EQ(tank->m_position[1], tank->RestHeight());
    EXPECT_EQ(tank->m_position[0], 0.0f);
    // A raised point ahead: the tank keeps level.
    Path(tank, 0.5f, 3.0f, 1.0f);
    UpdateUnit(tank);
    EXPECT_EQ(tank->m_desiredPitch, 0.0f);
}

TEST_F(UnitMotionTest, AUnitStuckInContactsGivesUpOrSearchesAgain) {
    struct SCase {
        uint32_t count;     // before the contact
        float lastPointAt;  // ground distance of the path's end
        bool local;         // the local player's unit
        bool arrived;       // after the contact
        int newMoveOrders;  // queued to search the way again
    };
    const SCase cases[] = {
        {2, 2.0f, false, true, 0},     // count 3, the end within 3.0
        {2, 4.0f, false, false, 0},    // count 3, too far
        {10, 5.0f, false, true, 0},    // count 11, within 6.0
        {20, 30.0f, true, false, 1},   // count 21: a new move order
        {20, 30.0f, false, false, 0},  // not the local player's: none
        {50, 30.0f, false, true, 0},   // above 50
    };
    w.gameTime = 5000000;
    for (const SCase& c : cases) {
        CUnit* a = w.Spawn("Granite_LightTank", 0, 0, c.local ? w.players->m_local : w.red);
        CUnit* b = w.Spawn("Coral_LightTank", 0, 0, w.blue);
        b->SetPosition(a->m_objectRadius + b->m_objectRadius - 0.5f, 0, 0);
        for (CUnit* u : {a, b}) u->RegisterInGrid(w.grid);
        Path(a, -c.lastPointAt, 0, 0);
        a->m_gridFlags |= CUnit::kG_Moving;
        a->m_gotoDestination[0] = 40.0f;
        a->m_stuckCount = c.count;
        a->m_contactTime = w.gameTime - 100;
        a->m_velocity[0] = 1.0f;
        a->Integrate();
        EXPECT_EQ(a->m_stuckCount, c.count + 1) << c.count;
        EXPECT_EQ((a->m_motionFlags & CUnit::kM_Arrived) != 0, c.arrived) << c.count << " " << c.lastPointAt;
        EXPECT_EQ(a->m_orderList->ChildCount(), c.newMoveOrders) << c.count;
        if (c.newMoveOrders) {
            EXPECT_EQ(a->m_orderList->FirstChild()->m_target[0], 40.0f);
        }
        EXPECT_EQ(a->m_contactTime, w.gameTime);
        scene().DeleteObject(a);
        scene().DeleteObject(b);
    }
    // A contact after the window starts the count again.
    CUnit* a = w.Spawn("Granite_LightTank", 0, 0, w.red);
    CUnit* b = w.Spawn("Coral_LightTank", 0, 0, w.blue);
    b->SetPosition(a->m_objectRadius, 0, 0);
    for (CUnit* u : {a, b}) u->RegisterInGrid(w.grid);
    a->m_stuckCount = 30;
    a->m_contactTime = w.gameTime - 500001;
    a->m_velocity[0] = 1.0f;
    a->Integrate();
    EXPECT_EQ(a->m_stuckCount, 0u);
}

// Bumps within a group: only a unit that drives along its way counts its
// contacts (one standing in a crowd starts its count again, so that its
// next way is not given up at the first bump); a unit of its own going the
// same way neither counts nor, from the side or behind, brakes it; one it
// runs into from behind brakes it; anything else brakes and counts.
TEST_F(UnitMotionTest, BumpsWithinAGroupNeitherStopNorBrakeIt) {
    struct SCase {
        const char* what;
        bool driving;          // the mover drives along a way
        float otherVelocity;   // along x; the mover goes at +1
        float otherX, otherZ;  // where the other touches it, in the radii's sum
        uint32_t count;        // the mover's count after the bump (60 before)
        bool braked;           // its speed lowered by 0.5
    };
    const SCase cases[] = {
        {"standing, no way", false, 0.0f, 1.0f, 0.0f, 0, true},
        {"beside a unit going its way", true, 1.0f, 0.0f, 1.0f, 60, false},
        {"into the back of a unit going its way", true, 0.5f, 1.0f, 0.0f, 60, true},
        {"ahead of a unit going its way", true, 1.5f, -1.0f, 0.0f, 60, false},
        {"against a unit coming at it", true, -1.0f, 1.0f, 0.0f, 61, true},
        {"against a standing unit", true, 0.0f, 1.0f, 0.0f, 61, true},
    };
    w.gameTime = 5000000;
    for (const SCase& c : cases) {
        CUnit* a = w.Spawn("Granite_LightTank", 0, 0, w.red);
        CUnit* b = w.Spawn("Granite_HeavyTank", 0, 0, w.red);
        const float apart = a->m_objectRadius + b->m_objectRadius - 0.5f;
        b->SetPosition(c.otherX * apart, 0, c.otherZ * apart);
        for (CUnit* u : {a, b}) u->RegisterInGrid(w.grid);
        if (c.driving) {
            Path(a, 40.0f, 0, 0);
            a->m_gridFlags |= CUnit::kG_Moving;
        }
        if (c.otherVelocity != 0.0f) {
            Path(b, 40.0f, 0, c.otherZ * apart);
            b->m_gridFlags |= CUnit::kG_Moving;
        }
        a->m_stuckCount = 60;
        a->m_contactTime = w.gameTime - 100;
        a->m_velocity[0] = 1.0f;
        a->m_speed = 2.0f;
        b->m_velocity[0] = c.otherVelocity;
        a->Integrate();
        EXPECT_EQ(a->m_stuckCount, c.count) << c.what;
        EXPECT_EQ(a->m_speed, c.braked ? 1.5f : 2.0f) << c.what;
        // Put apart all the same.
        float d[3];
        VectorSubtract(d, a->m_position, b->m_position);
        EXPECT_GE(Len(d), a->m_objectRadius + b->m_objectRadius - 0.02f) << c.what;
        scene().DeleteObject(a);
        scene().DeleteObject(b);
    }
}

// The steering goes on past a point of its way that the unit was pushed
// beyond, but does not head across what a bend sharper than a right angle
// went round (a wall's end): a unit on the leg that leads to the point, or
// pushed a little off it, drives to the point first.
TEST_F(UnitMotionTest, TheSteeringGoesOnPastAPointButNotAcrossABend) {
    struct SCase {
        const char* what;
        float nextX, nextZ;  // the way: (0, 0), then (10, 0), then this
        float x, z;          // where the unit stands, its cursor at (10, 0)
        bool goesOn;         // its cursor moved on to the next point
    };
    const SCase cases[] = {
        {"sharp bend, on the leg to the point", -10.0f, 3.0f, 2.0f, 0.0f, false},
        {"sharp bend, pushed off the leg near the point", -10.0f, 3.0f, 9.0f, 0.6f, false},
        {"sharp bend, beyond the point", -10.0f, 3.0f, 10.6f, 1.0f, true},
        {"right angle, beyond the point", 10.0f, 10.0f, 10.5f, 0.5f, true},
        {"right angle, pushed past the point onto the next leg", 10.0f, 10.0f, 9.4f, 1.2f, true},
        {"gentle bend, beyond the point along the next leg", 20.0f, 5.0f, 10.6f, -0.3f, true},
    };
    for (const SCase& c : cases) {
        CUnit* u = w.Spawn("Granite_LightTank", c.x, c.z, w.red);
        CWaypointList* way = u->m_waypoints;
        way->Clear();
        way->Append(0.0f, 0.0f, 0.0f);
        way->Append(10.0f, 0.0f, 0.0f);
        way->Append(c.nextX, 0.0f, c.nextZ);
        way->First();
        way->Next();
        u->m_steeringFlags |= CUnit::kT_PathReady;
        u->m_gridFlags |= CUnit::kG_Moving;
        UpdateUnit(u);
        const CWaypointPoint* cursor = way->Cursor();
        ASSERT_NE(cursor, nullptr) << c.what;
        EXPECT_EQ(cursor == way->Tail(), c.goesOn)
            << c.what << ": cursor at " << cursor->x << ", " << cursor->z;
        scene().DeleteObject(u);
    }
}

TEST_F(UnitMotionTest, AProjectileHitsWhatItFindsAndDealsItsCollisionDamage) {
    CUnit* target = w.Spawn("Coral_LightTank", 10, 10, w.blue);
    CUnit* gunner = w.Spawn("Granite_Artillery", -10, -10, w.red);
    w.Tick();  // both stand in the grid's layers
    CTessarakObjectTemplate* shellTemplate = scene().FindTemplate("Artillery_Shell");
    ASSERT_NE(shellTemplate, nullptr);
    const float at[3] = {target->m_vector[0], 0.5f, target->m_vector[2]};
    CTessarakObject* shell = scene().CreateObjectByClass(shellTemplate, at, w.red, scene().m_idTable.NewId());
    shell->m_stateA |= CTessarakObject::kA_ImpactOnContact;
    shell->m_throwerLink.Set(gunner);
    const float power = target->m_power;
    shell->Integrate();
    EXPECT_EQ(target->m_power, power - shellTemplate->m_collisionDamage);
    EXPECT_TRUE(shell->m_stateA & CTessarakObject::kA_Destroyed);
    EXPECT_TRUE(shell->m_stateA & CTessarakObject::kA_Impacted);
    // Its thrower is never hit.
    const float home[3] = {gunner->m_vector[0], 0.5f, gunner->m_vector[2]};
    CTessarakObject* own = scene().CreateObjectByClass(shellTemplate, home, w.red, scene().m_idTable.NewId());
    own->m_stateA |= CTessarakObject::kA_ImpactOnContact;
    own->m_throwerLink.Set(gunner);
    own->Integrate();
    EXPECT_FALSE(own->m_stateA & CTessarakObject::kA_Destroyed);
    EXPECT_EQ(gunner->m_power, gunner->m_maxPower);
}

TEST_F(UnitMotionTest, HoverTurningAndBanking) {
    CUnit* u = w.Spawn(Flying("Granite_LightTank"), 0, 0, w.red);
    const float phase = u->m_hoverPhase, amplitude = u->m_hoverAmplitude;
    u->m_maxSpeed = 0.3f;  // a slow turn: 4 degrees a tick
    u->m_maxBank = 20.0f;
    u->m_bankRate = 60.0f;  // 4 degrees a tick
    Path(u, 30, 0, 0);      // due east: heading 90
    w.Tick();
    // Hover: y loses the old bob and gains the new one.
    float next = phase + dt;
    if (next >= kTwoPi) next -= kTwoPi;
    EXPECT_FLOAT_EQ(u->m_position[1], 0.0f - Math_Sin(phase) * amplitude + Math_Sin(next) * amplitude);
    // Turning: 2.5 x maximum speed x dt x 80 degrees a tick, banking into the turn.
    const float step = 2.5f * 0.3f * dt * 80.0f;
    EXPECT_FLOAT_EQ(u->m_headingDeg, step);
    EXPECT_FLOAT_EQ(u->m_accumTurn, step);
    EXPECT_FLOAT_EQ(u->m_bank, 60.0f * dt);
    w.Tick(2);
    EXPECT_FLOAT_EQ(u->m_bank, 3 * 60.0f * dt);
    EXPECT_FLOAT_EQ(u->m_headingDeg, 3 * step);
    w.Tick(4);
    EXPECT_EQ(u->m_bank, 20.0f);  // at most the maximum bank
    EXPECT_FALSE(u->m_steeringFlags & CUnit::kT_HeadingReached);
    // Aligned with its way: the turn count restarts and the bank levels out
    // without passing level.
    w.Tick(30);
    EXPECT_TRUE(u->m_steeringFlags & CUnit::kT_HeadingReached);
    EXPECT_EQ(u->m_accumTurn, 0.0f);
    EXPECT_EQ(u->m_bank, 0.0f);
    // The scene transform takes the heading (radians) and the negated pitch.
    EXPECT_FLOAT_EQ(u->m_yaw, DegToRad(u->m_headingDeg));
}

TEST_F(UnitMotionTest, TheSpeedControl) {
    // A path that is not ready: never faster than 0.2.
    CUnit* slow = w.Spawn("Granite_LightTank", -30, -30, w.red);
    Path(slow, 30, 0, -30);
    slow->m_steeringFlags &= ~CUnit::kT_PathReady;
    float fastest = 0.0f;
    for (int i = 0; i < 60; ++i) {
        w.Tick();
        fastest = std::max(fastest, slow->m_speed);
    }
    EXPECT_FLOAT_EQ(fastest, 0.2f);
    // Turned beyond 360 degrees without reaching the heading: it brakes at 10.0.
    CUnit* lost = w.Spawn("Granite_LightTank", 30, 30, w.red);
    Path(lost, 30, 0, -30);
    lost->m_headingDeg = 180.0f;
    lost->m_speed = 3.0f;
    lost->m_accumTurn = -400.0f;
    lost->m_maxSpeed = 2.0f;
    w.Tick();
    EXPECT_FLOAT_EQ(lost->m_speed, 3.0f - 10.0f * dt);
    // The desired pitch of a flying unit never lies between 45 and 315
    // degrees.
    CUnit* climber = w.Spawn(Flying("Coral_LightTank"), 0, 30, w.red);
    struct SCase {
        float height, pitch;
    };
    for (SCase c : {SCase{3.0f, 45.0f}, SCase{-3.0f, 315.0f}, SCase{0.5f, -1.0f}}) {
        Path(climber, 0.5f, c.height, 31.0f);
        climber->m_motionFlags &= ~CUnit::kM_Arrived;
        UpdateUnit(climber);
        if (c.pitch >= 0.0f)
            EXPECT_EQ(climber->m_desiredPitch, c.pitch) << c.height;
        else
            EXPECT_TRUE(climber->m_desiredPitch < 45.0f || climber->m_desiredPitch > 315.0f) << c.height;
    }
    // It arrives at the end of its way and stops there; the path is emptied.
    CUnit* mover = w.Spawn("Granite_LightTank", -10, 0, w.red);
    Path(mover, 10, 0, 0);
    w.Tick(150);
    EXPECT_EQ(mover->m_speed, 0.0f);
    EXPECT_TRUE(mover->m_waypoints->IsEmpty());
    EXPECT_NEAR(mover->m_position[0], 10.0f, 3.0f);
}

TEST_F(UnitMotionTest, SlowUnitsCircleTheirThreatFastOnesStrafeIt) {
    struct SCase {
        float maxSpeed;
        float override;  // times the maximum speed
    };
    for (SCase c : {SCase{0.54f, 4.8f}, SCase{0.55f, 6.0f}}) {
        CUnit* u = w.Spawn("Granite_LightTank", 0, 0, w.red);
        CUnit* enemy = w.Spawn("Coral_LightTank", 6, 0, w.blue);
        u->m_maxSpeed = c.maxSpeed;
        u->m_footprintHalfSize = 2;  // small units only (below 3 path cells)
        u->m_attackTarget.Set(enemy);
        UpdateUnit(u);
        EXPECT_EQ(u->m_threat.Get(), enemy) << c.maxSpeed;
        EXPECT_FLOAT_EQ(u->m_speedOverride, c.maxSpeed * c.override) << c.maxSpeed;
        EXPECT_EQ(u->m_turnRateFactor, 1.5f);
        scene().DeleteObject(u);
        scene().DeleteObject(enemy);
    }
}

// A new unit's mode byte is 2, and only at exactly 2 does it manoeuvre
// against its threat: switched on (MODE_ON sets bit 0x80) it holds its way;
// switched off again it manoeuvres. The console's OnOff reads that bit.
TEST_F(UnitMotionTest, OnlyTheModeByteTwoManoeuvresAndOnOffReadsItsBit80) {
    CUnit* u = w.Spawn("Granite_LightTank", 0, 0, w.red);
    CUnit* enemy = w.Spawn("Coral_LightTank", 6, 0, w.blue);
    EXPECT_EQ(u->m_mode, 2);
    u->m_footprintHalfSize = 2;
    u->m_attackTarget.Set(enemy);
    auto apply = [&](uint16_t type) {
        const int32_t id = u->m_objectId;
        uint8_t payload[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
        ASSERT_TRUE(w.world.ApplyOrder(type, payload, sizeof payload));
    };
    struct SCase {
        uint16_t message;  // 0: none
        uint8_t mode;
        bool on;  // as OnOff reads it
        bool manoeuvres;
    };
    for (SCase c : {SCase{0, 2, false, true}, SCase{NS_NOTIFYTYPE_MODE_ON, 0x82, true, false},
                    SCase{NS_NOTIFYTYPE_MODE_OFF, 2, false, true}}) {
        if (c.message) apply(c.message);
        EXPECT_EQ(u->m_mode, c.mode);
        SUnitView view;
        ASSERT_TRUE(w.world.Query().Unit(u->m_objectId, &view));
        EXPECT_EQ(view.on, c.on) << int(c.mode);
        u->m_speedOverride = 0.0f;
        UpdateUnit(u);
        EXPECT_EQ(u->m_speedOverride != 0.0f, c.manoeuvres) << int(c.mode);
    }
}

TEST_F(UnitMotionTest, SightStampsADiscOfAtMost63Cells) {
    CCellMap& map = w.grid->m_cellMap;
    map.m_fogOfWar = true;
    CUnitTemplate* eye = w.MakeUnitTemplate("Eye", {{"VisibleRange", "100"}});
    CUnit* u = w.Spawn(eye, 0, 0, w.players->m_local);
    UpdateUnit(u);
    ASSERT_TRUE(u->m_serviceFlags & CUnit::kS_SightStamped);
    int cx, cy;
    map.CellOf(-0.5f, 0.5f, cx, cy);
    EXPECT_EQ(u->m_sightCell[0], cx);
    EXPECT_EQ(map.At(cx + 62, cy)->count, 1);
    EXPECT_EQ(map.At(cx + 63, cy)->count, 0);
    EXPECT_EQ(map.At(cx, cy - 62)->count, 1);
    // Another player's unit stamps nothing; the disc goes with its unit.
    CUnit* theirs = w.Spawn(eye, 0, 0, w.blue);
    UpdateUnit(theirs);
    EXPECT_EQ(map.At(cx, cy)->count, 1);
    scene().DeleteObject(u);
    EXPECT_EQ(map.At(cx, cy)->count, 0);
    EXPECT_EQ(map.At(cx + 62, cy)->count, 0);
}

TEST_F(UnitMotionTest, ALoadedUnitStampsItsSightOnce) {
    CCellMap& map = w.grid->m_cellMap;
    map.m_fogOfWar = true;
    CUnit* u = w.Spawn("Granite_LightTank", 3, 3, w.players->m_local);
    w.Tick();
    int cx, cy;
    map.CellOf(u->m_position[0] - 0.5f, u->m_position[2] + 0.5f, cx, cy);
    ASSERT_EQ(map.At(cx, cy)->count, 1);
    // A saved game keeps neither the stamp nor its cell: the loaded unit
    // stamps its disc anew, once, on a map whose counts the load cleared.
    CStateArchive saved;
    scene().SaveObjects(saved);
    scene().Clear();
    EXPECT_EQ(map.At(cx, cy)->count, 0);
    std::vector<uint8_t> bytes = saved.GetBuffer();
    CStateArchive in(bytes.data(), bytes.size(), CStateArchive::kApply);
    ASSERT_TRUE(scene().LoadObjects(in));
    w.Tick(3);
    EXPECT_EQ(map.At(cx, cy)->count, 1);
}

TEST_F(UnitMotionTest, TheUnitsShareOfItsOwnersEconomy) {
    CUnit* hq = w.Spawn("Granite_Headquarters", 0, 0, w.red);   // gives 40 energy, 2 resources/s, stores 3000
    CUnit* factory = w.Spawn("Granite_Factory", 20, 0, w.red);  // takes 10 energy
    CUnit* site = w.Spawn("Granite_LightTank", 0, 12, w.red, false);  // under construction
    (void)factory;
    site->m_power = 1.0f;
    site->GraceTimer() = 0.5f;
    hq->m_buildTarget.Set(site);
    w.red->m_resources = 1000.0f;
    w.Tick();
    CUnitTemplate* tank = w.UnitTemplate("Granite_LightTank");
    const float work = 1.5f * 1.0f * dt;  // BuildPowerAdd x energy ratio x dt
    const float f = work / tank->m_buildTime;
    EXPECT_EQ(w.red->m_storage, 3000.0f);
    EXPECT_EQ(w.red->m_energyProduced, 40.0f);
    EXPECT_EQ(w.red->m_energyConsumed, 10.0f);
    EXPECT_FLOAT_EQ(w.red->m_energyProducedSmooth, 40.0f * dt);
    EXPECT_FLOAT_EQ(w.red->m_energyConsumedSmooth, 10.0f * dt);
    EXPECT_EQ(w.red->m_energyRatio, 1.0f);
    EXPECT_FLOAT_EQ(w.red->m_resources, 1000.0f + 2.0f * dt - f * tank->m_expense);
    EXPECT_FLOAT_EQ(site->BuildValue(), work);
    EXPECT_FLOAT_EQ(site->m_power, 1.0f + f * tank->m_power);
    EXPECT_EQ(site->GraceTimer(), 10.0f);
    // A stock beyond the storage is cut to it in the same tick.
    w.red->m_resources = 5000.0f;
    w.Tick();
    EXPECT_EQ(w.red->m_resources, 3000.0f);
    // More consumption than production: the ratio is their quotient.
    w.red->m_energyConsumedSmooth = 80.0f;
    w.red->m_energyProducedSmooth = 40.0f;
    w.Tick();
    EXPECT_FLOAT_EQ(w.red->m_energyRatio, w.red->m_energyProducedSmooth / w.red->m_energyConsumedSmooth);
    // The site completes once its build value reaches its build time.
    // (The site's own step runs before its builder's in a tick: the tick
    // after the work is done sees it.)
    site->BuildValue() = tank->m_buildTime - work / 4.0f;
    w.Tick(2);
    EXPECT_TRUE(site->IsComplete());
}

TEST_F(UnitMotionTest, DockedIncomeCountsOnceInTheStatisticsAndInTheSecondCounter) {
    CTessarakObjectTemplate* spots = scene().m_spotTemplate;
    ASSERT_NE(spots, nullptr);
    const float at[3] = {0, 0, 0};
    CTessarakObject* spot =
        scene().CreateObjectByClass(spots, at, w.players->m_neutral, scene().m_idTable.NewId());
    ASSERT_NE(spot->m_resourceSpot, nullptr);
    CUnitTemplate* miner = w.MakeUnitTemplate("Miner", {{"HasSpotCaps", "2"}, {"Storage", "100000"}});
    CUnit* a = w.Spawn(miner, 0, 0, w.red);
    CUnit* b = w.Spawn(miner, 0.1f, 0, w.red);
    w.red->m_resources = 0.0f;
    // The spot's rate is 0 until its first animation, after the units.
    w.Tick(2);
    EXPECT_TRUE(a->m_serviceFlags & CUnit::kS_Docked);
    EXPECT_TRUE(b->m_serviceFlags & CUnit::kS_Docked);
    EXPECT_EQ(a->m_dock.Get(), spot);
    // Each docked unit adds its own income once: the statistics equal the
    // player's income of the tick.
    EXPECT_GT(w.red->m_dockedIncome, 0.0f);
    EXPECT_FLOAT_EQ(w.red->m_dockedIncome, w.red->m_resources);
    // The owner's second counter of income sums it too, over the ticks.
    w.Tick(3);
    EXPECT_FLOAT_EQ(w.red->m_incomeTotal, w.red->m_resources);
}

TEST_F(UnitMotionTest, DamageThatDrainsThePowerDestroysTheUnitAtTheTicksEnd) {
    CUnit* u = w.Spawn("Granite_LightTank", 0, 0, w.red);
    const int32_t id = u->m_objectId;
    const float impulse[3] = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(w.physics->AddForce(u, impulse, 0.0f, u->m_power + 1.0f));
    w.Tick();
    EXPECT_EQ(scene().m_idTable.Find(id), nullptr);
    EXPECT_EQ(scene().m_unitCount, 0);
    EXPECT_EQ(w.physics->CountFree(), CPhysicsEngine::kBlockSize);
}

TEST_F(UnitMotionTest, ChildUnitsAppearBesideTheirParent) {
    CUnitTemplate* tank = w.UnitTemplate("Granite_LightTank");
    CUnitTemplate* nest =
        w.MakeUnitTemplate("Nest", {{"AddChildUnit", "Granite_Harvester"}, {"CanHarvestType", "1"}});
    ASSERT_EQ(nest->m_childUnit, w.UnitTemplate("Granite_Harvester"));
    (void)tank;
    CUnit* parent = w.Spawn(nest, 0, 0, w.red);
    w.Tick();
    ASSERT_TRUE(parent->m_serviceFlags & CUnit::kS_ChildAdded);
    CUnit* child = static_cast<CUnit*>(parent->m_backLinked.Get());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->m_backLinked.Get(), parent);
    EXPECT_EQ(child->m_owner, w.red);
    EXPECT_EQ(child->m_headingDeg, 180.0f);
    EXPECT_LE(Distance2D(child->m_position[0], child->m_position[2], 0, 0), 1.0f);
    ASSERT_EQ(child->m_orderList->ChildCount(), 1);
    EXPECT_EQ(child->m_orderList->FirstChild()->m_type, CUnitOrder::kHarvest);
    w.Tick();
    EXPECT_EQ(scene().m_unitCount, 2);  // once

    // Without room the console says so, every tick it tries.
    CUnitWorld tiny(2);
    std::string error;
    ASSERT_TRUE(tiny.LoadDemoTemplates(error)) << error;
    CUnitTemplate* crowded = tiny.MakeTemplate<CUnitTemplate>(tiny.m_root, 9999, "Nest");
    crowded->m_config.Add("AddChildUnit", "Granite_Harvester");
    crowded->LoadProperties();
    const float at[3] = {0, 0, 0};
    CUnit* stuck = static_cast<CUnit*>(tiny.scene->CreateObjectByClass(crowded, at, tiny.red, 1000));
    stuck->m_gridFlags |= CGridMember::kG_Complete;
    stuck->RegisterInGrid(tiny.grid);
    tiny.Tick();
    EXPECT_FALSE(stuck->m_serviceFlags & CUnit::kS_ChildAdded);
    EXPECT_EQ(tiny.FindLine("Adding Child Unit on frame"),
              "Adding Child Unit on frame 1 failed due to FindFreePosition");
}

TEST_F(UnitMotionTest, ALaserFenceBurnsEnemiesBetweenItsPosts) {
    CTessarakObjectTemplate* beam = w.MakeTemplate<CTessarakObjectTemplate>(w.m_root, 9500, "Beam");
    w.red->m_race->m_laserFenceObject = beam;
    CUnitTemplate* post = w.MakeUnitTemplate("Post", {{"LaserFence", "12"}, {"LaserFenceDamage", "30"}});
    CUnit* p1 = w.Spawn(post, 0, 0, w.red);
    CUnit* p2 = w.Spawn(post, 10, 0, w.red);
    CUnit* across = w.Spawn("Coral_LightTank", 5, 0, w.blue);
    CUnit* aside = w.Spawn("Coral_LightTank", 5, 6, w.blue);
    CUnit* friendly = w.Spawn("Granite_LightTank", 5, 0.3f, w.red);
    for (CUnit* u : {p1, p2, across, aside, friendly}) u->RegisterInGrid(w.grid);
    const float power = across->m_power;
    w.Tick();
    EXPECT_EQ(p1->m_fence[0].Get(), p2);
    EXPECT_TRUE(p2->m_serviceFlags & CUnit::kS_FencePost);
    ASSERT_NE(p1->m_fenceBeam[0].Get(), nullptr);
    EXPECT_FLOAT_EQ(p1->m_fenceBeam[0].Get()->m_scale[2], 10.0f);
    // Both posts burn what stands across their beam.
    EXPECT_FLOAT_EQ(across->m_power, power - 2.0f * 30.0f * dt);
    EXPECT_EQ(aside->m_power, power);
    EXPECT_EQ(friendly->m_power, friendly->m_maxPower);
    // Without power the fence goes down.
    w.red->m_energyConsumedSmooth = 1000.0f;
    w.red->m_energyProducedSmooth = 1.0f;
    w.red->m_energyRatio = 0.0f;
    w.Tick();
    EXPECT_EQ(p1->m_fence[0].Get(), nullptr);
    // and its beams go out: a post without a neighbour hides its beam.
    w.Tick();
    for (CUnit* p : {p1, p2}) {
        CTessarakObject* b = p->m_fenceBeam[0].Get();
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE((b->CE3DFrame::m_flagsA & kFrameHidden) || b->m_pendingVisibility > 0);
    }
}

TEST_F(UnitMotionTest, AWarpTakesTheUnitsStandingOnIt) {
    CUnitTemplate* gate = w.MakeUnitTemplate("Gate", {{"HasWarpCaps", "1"}, {"WarpMaxRange", "20"}});
    gate->m_collisionRadius = 4.0f;
    CUnit* g = w.Spawn(gate, 0, 0, w.red);
    CUnit* rider = w.Spawn("Granite_LightTank", 1, 1, w.red);
    CMoveOrder* move = new CMoveOrder(g->m_orderList, nullptr, g, 50, 0, 0);
    g->m_runningOrder = move;
    w.Tick();
    // The target lies beyond the warp's reach: pulled in to 20.
    EXPECT_FLOAT_EQ(move->m_target[0], 20.0f);
    EXPECT_FLOAT_EQ(rider->m_position[0], 21.0f);
    EXPECT_FLOAT_EQ(rider->m_position[2], 1.0f);
    EXPECT_FALSE(g->m_gridFlags & CGridMember::kG_Avoiding);
}

TEST_F(UnitMotionTest, APhasingUnitIsPushedOutOfWhatItOverlaps) {
    CUnitTemplate* ghost = w.MakeUnitTemplate("Ghost", {{"HasPhasingCaps", "1"}});
    CUnit* g = w.Spawn(ghost, 0, 0, w.red);
    CTessarakObjectTemplate* rocks = w.MakeTemplate<CGridMemberTemplate>(w.m_root, 9600, "Rocks");
    const float at[3] = {0.5f, 0, 0};
    CGridMember* rock = static_cast<CGridMember*>(scene().CreateObjectByClass(rocks, at, nullptr, 9601));
    rock->EnterGrid();
    UpdateUnit(g);
    // Away from the rock, at most 1.0 long.
    EXPECT_LT(g->m_pushVelocity[0], 0.0f);
    EXPECT_LE(Len(g->m_pushVelocity), 1.0f + 1e-6f);
}
