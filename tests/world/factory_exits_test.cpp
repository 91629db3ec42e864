// Where a factory or a headquarters lets its product out: out of its door,
// or where the door is blocked, out of the nearest side within a quarter
// turn of it, just clear of the building, onto the ground outside every
// building's footprint, inside the map, from where it drives on; never by
// another building (issue 77: units made at the factory on Skerry came out
// by the power plant or around the headquarters). Buildings by every edge
// and in the corners of a map of Skerry's size (a door facing the edge),
// with their door blocked or walled in by other buildings, and the start
// bases of Skerry as the game lays them out, for both races on both starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/UnitWorld.h"
#include "tests/support/WorldTestHost.h"
#include "world/WorldCommands.h"
#include "world/WorldQuery.h"
#include "world/orders/UnitOrder.h"
#include "world/players/Player.h"
#include "world/players/StartPlaces.h"
#include "world/scene/GameScene.h"
#include "world/space/GridMember.h"
#include "world/space/WorldGrid.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"

namespace {

constexpr int kTicksPerSecond = 15;
constexpr int32_t kHalf = 48;  // Skerry's map: -48 to 48 on both axes

class FactoryExitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.LoadDemoTemplates(error)) << error;
        for (CPlayer* p : {world.red, world.blue}) p->m_resources = 100000.0f;
    }
    CPlayer* OwnerOf(const char* name) const {
        return std::string(name).rfind("Coral_", 0) == 0 ? world.blue : world.red;
    }

    // Produces one unit of the template at the building and returns it once
    // it has been led out and stands (null when that takes over two
    // minutes); the units it sent aside stand again too.
    CUnit* MakeOne(CUnit* building, const char* product) {
        world.players->m_local = building->m_owner;
        CTessarakObjectTemplate* t = world.scene->FindTemplate(product);
        if (!t) return nullptr;
        std::vector<const CUnit*> before;
        for (const CUnit* u = world.scene->m_units; u; u = u->m_unitNext) before.push_back(u);
        CBuildOrder::Produce(building->m_orderList, nullptr, t);
        for (int tick = 0; tick < 120 * kTicksPerSecond; ++tick) {
            world.Run();
            if (building->m_runningOrder) continue;
            CUnit* made = nullptr;
            bool moving = false;
            for (CUnit* u = world.scene->m_units; u; u = u->m_unitNext) {
                moving = moving || (u->m_gridFlags & CUnit::kG_Moving) || u->m_runningOrder;
                if (u->m_template == t && u->IsComplete() && !(u->m_gridFlags & CUnit::kG_Blocked) &&
                    std::find(before.begin(), before.end(), u) == before.end())
                    made = u;
            }
            if (made && !moving) return made;
        }
        return nullptr;
    }

    // Out of its building's door, or of the nearest side where nothing
    // stands (within a quarter turn of the door's heading either way, less
    // the pushes of the units about it), just clear of the building: beside
    // it, never by another building.
    void ExpectByItsDoor(const CUnit* building, const CUnit* u, const std::string& what) {
        const float dx = u->m_position[0] - building->m_position[0],
                    dz = u->m_position[2] - building->m_position[2];
        const float clear = building->m_objectRadius + u->m_objectRadius;
        EXPECT_GE(std::hypot(dx, dz), clear) << what;
        EXPECT_LE(std::hypot(dx, dz), clear + 1.5f) << what;
        const float* door = building->UnitTemplate()->m_exitOffset;
        const float cosine =
            (dx * door[0] + dz * door[1]) / (std::hypot(dx, dz) * std::hypot(door[0], door[1]));
        EXPECT_GE(cosine, -0.2f) << what << ": out at " << u->m_position[0] << ", " << u->m_position[2];
    }

    // On the ground (not raised onto a roof), inside the map, clear of every
    // building and obstacle: never in or on a footprint.
    void ExpectOnFreeGround(const CUnit* u, const std::string& what) {
        const float x = u->m_position[0], z = u->m_position[2], r = u->m_objectRadius;
        EXPECT_NEAR(u->m_position[1], u->RestHeight(), 0.01f) << what;
        EXPECT_LE(std::fabs(x), float(kHalf) - r) << what;
        EXPECT_LE(std::fabs(z), float(kHalf) - r) << what;
        for (const CGridMember* m = world.scene->m_gridMembers; m; m = m->m_gridNext) {
            if (m == u || (m->IsUnit() && (static_cast<const CUnit*>(m)->m_unitState & CUnit::kU_Mobile)))
                continue;
            EXPECT_GE(std::hypot(x - m->m_position[0], z - m->m_position[2]), r + m->m_objectRadius - 0.01f)
                << what << ": at " << x << ", " << z << " on " << m->m_template->m_name.GetText() << " at "
                << m->m_position[0] << ", " << m->m_position[2];
        }
    }

    // Sent 30 away toward the map's middle (south from the middle), and
    // the given distance aside to its left (so that two sent one after the
    // other do not meet at one point), to the nearest place there where it
    // has room, it gets there.
    void ExpectItDrivesAway(CUnit* u, const std::string& what, float aside = 0.0f) {
        const float x = u->m_position[0], z = u->m_position[2];
        const float d = std::hypot(x, z);
        const float dx = d > 5.0f ? -x / d : 0.0f, dz = d > 5.0f ? -z / d : -1.0f;
        float tx = x + 30.0f * dx - aside * dz, tz = z + 30.0f * dz + aside * dx;
        ASSERT_TRUE(world.grid->NearestStandingPoint(u->GridClearance(), tx, tz, 8.0f, tx, tz)) << what;
        ASSERT_GT(std::hypot(tx - x, tz - z), 25.0f) << what;
        world.players->m_local = u->m_owner;
        ExpectItGetsThere(u, tx, tz, 90, what);
    }

    // Sent to (tx, tz) by its owner, it gets within 3 of it in the given
    // game seconds.
    void ExpectItGetsThere(CUnit* u, float tx, float tz, int seconds, const std::string& what) {
        const float x = u->m_position[0], z = u->m_position[2];
        ASSERT_TRUE(world.world.Commands().GiveMove(u->m_objectId, tx, tz, false)) << what;
        float left = 1e9f;
        for (int tick = 0; tick < seconds * kTicksPerSecond && left > 3.0f; ++tick) {
            world.Run();
            left = std::hypot(u->m_position[0] - tx, u->m_position[2] - tz);
        }
        EXPECT_LE(left, 3.0f) << what << ": from " << x << ", " << z << " to " << tx << ", " << tz
                              << " it stopped at " << u->m_position[0] << ", " << u->m_position[2];
    }

    // Skerry's start bases as the game lays them out: the map's objects and
    // the units of its start script (its light tanks), each side's start
    // unit on its start position and its race's further
    // start units by it (placed before any of them stands); the Coral side
    // on the south-west start with coralSouthWest, else the Granite side.
    void PlaceSkerryStarts(bool coralSouthWest, CPlayer* sides[2]) {
        const char* build = std::getenv("TESSARAK_BUILD");
        ASSERT_TRUE(build) << "run through ctest";
        CGameScene* scene = world.scene;
        const std::string root = std::string("Z:") + build + "/install/Tessarak";
        ASSERT_TRUE(PlaceInstalledMapObjects(scene, world.players->m_neutral, root, "Skerry"));
        ASSERT_TRUE(PlaceInstalledScriptUnits(scene, world.players->m_neutral, root, "Skerry"));
        ASSERT_EQ(scene->m_startX.size(), 2u);
        sides[0] = coralSouthWest ? world.blue : world.red;
        sides[1] = coralSouthWest ? world.red : world.blue;
        std::vector<SStartSite> starts;
        for (int i = 0; i < 2; ++i)
            starts.push_back({sides[i], scene->m_startX[size_t(i)], scene->m_startZ[size_t(i)],
                              StartPlaces_Reach(sides[i]->m_race->m_startUnit)});
        const std::vector<SStartUnitPlace> further = StartPlaces_Further(*scene, *world.grid, starts);
        for (const SStartSite& s : starts)
            ASSERT_TRUE(world.Spawn(s.player->m_race->m_startUnit, s.x, s.z, s.player));
        for (const SStartUnitPlace& u : further) ASSERT_TRUE(world.Spawn(u.tmpl, u.x, u.z, u.player));
        world.Run(2);
    }
    // The side's unit of the template, or null.
    CUnit* UnitOf(CPlayer* side, const char* name) const {
        for (CUnit* u = world.scene->m_units; u; u = u->m_unitNext)
            if (u->m_owner == side && u->m_template->m_name.Equals(name)) return u;
        return nullptr;
    }

    CUnitWorld world{kHalf};
};

struct SPlaced {
    const char* name;
    float x, z;
};

struct SExitCase {
    const char* what;
    SPlaced building;
    const char* product;
    std::vector<SPlaced> others;  // what stands around it
};

void PrintTo(const SExitCase& c, std::ostream* os) {
    *os << c.what;
}

// The exits lie inside the buildings, 1.5 (headquarters) and 1 (factories)
// north of the centre, by the door.
const SExitCase kExitCases[] = {
    {"a factory by the north edge", {"Granite_Factory", 0.0f, 41.0f}, "Granite_HeavyTank", {}},
    {"a factory in the north-east corner", {"Coral_Factory", 41.0f, 41.0f}, "Coral_HeavyTank", {}},
    {"a headquarters in the north-west corner",
     {"Granite_Headquarters", -41.0f, 41.0f},
     "Granite_LightTank",
     {}},
    {"a headquarters by the north edge", {"Coral_Headquarters", 0.0f, 41.5f}, "Coral_Harvester", {}},
    {"a factory in the south-east corner", {"Coral_Factory", 41.0f, -41.0f}, "Coral_Artillery", {}},
    {"a factory by the west edge", {"Granite_Factory", -41.0f, 0.0f}, "Granite_Artillery", {}},
    {"a headquarters by the east edge", {"Coral_Headquarters", 41.0f, 0.0f}, "Coral_LightTank", {}},
    {"a factory with a power plant before its door",
     {"Granite_Factory", 0.0f, -10.0f},
     "Granite_HeavyTank",
     {{"Granite_PowerPlant", 0.0f, 0.2f}}},
    {"a factory with its door walled in",
     {"Coral_Factory", 0.0f, -10.0f},
     "Coral_HeavyTank",
     {{"Coral_PowerPlant", 0.0f, 0.0f},
      {"Coral_PowerPlant", -7.5f, -1.0f},
      {"Coral_PowerPlant", 7.5f, -1.0f}}},
    {"a factory whose door opens into a pocket its power plants close",
     {"Granite_Factory", -41.0f, 0.0f},
     "Granite_HeavyTank",
     {{"Granite_PowerPlant", -41.0f, 16.0f}, {"Granite_PowerPlant", -32.0f, 9.0f}}},
    {"a headquarters by the north edge with a depot before its door",
     {"Granite_Headquarters", 30.0f, 30.0f},
     "Granite_LightTank",
     {{"Granite_Depot", 30.0f, 40.5f}}},
};

// Each building makes a wide product (a headquarters its light tank or
// harvester), which stands on free ground and drives 30 away; a second one
// from the same door stands clear of the first and drives away too.
class FactoryExitCases : public FactoryExitsTest, public ::testing::WithParamInterface<SExitCase> {};

TEST_P(FactoryExitCases, AProductStandsOnFreeGroundBesideItsBuildingAndDrivesAway) {
    const SExitCase& c = GetParam();
    CPlayer* owner = OwnerOf(c.building.name);
    CUnit* building = world.Spawn(c.building.name, c.building.x, c.building.z, owner);
    ASSERT_TRUE(building);
    // The owner's headquarters gives the energy its factory works with.
    if (!(building->UnitTemplate()->m_givesEnergy > 0.0f)) {
        ASSERT_TRUE(world.Spawn(owner == world.blue ? "Coral_Headquarters" : "Granite_Headquarters",
                                c.building.x > 0.0f ? -30.0f : 30.0f, c.building.z > 0.0f ? -30.0f : 30.0f,
                                owner));
    }
    for (const SPlaced& o : c.others) ASSERT_TRUE(world.Spawn(o.name, o.x, o.z, owner)) << o.name;
    world.Run(2);
    CUnit* first = MakeOne(building, c.product);
    ASSERT_TRUE(first) << "never led out";
    ExpectOnFreeGround(first, c.what);
    ExpectByItsDoor(building, first, c.what);
    CUnit* second = MakeOne(building, c.product);
    ASSERT_TRUE(second) << "the second never led out";
    ExpectOnFreeGround(second, c.what);
    ExpectByItsDoor(building, second, c.what);
    ExpectOnFreeGround(first, std::string(c.what) + ", the first sent aside");
    EXPECT_GE(std::hypot(first->m_position[0] - second->m_position[0],
                         first->m_position[2] - second->m_position[2]),
              first->m_objectRadius + second->m_objectRadius);
    ExpectItDrivesAway(first, c.what);
    ExpectItDrivesAway(second, c.what, 10.0f);
}

INSTANTIATE_TEST_SUITE_P(ByEdgesAndBlockedDoors, FactoryExitCases, ::testing::ValuesIn(kExitCases));

// A factory in a corner that its own base has walled in (the headquarters,
// the depot and a power plant leave no way out of the corner wide enough
// for a heavy tank) still lets its products out, onto the free ground
// beside it, rather than keeping them inside for good.
TEST_F(FactoryExitsTest, AFactoryWalledInWithItsBaseStillLetsItsProductsOut) {
    CUnit* factory = world.Spawn("Coral_Factory", 41.0f, 41.0f, world.blue);
    for (const SPlaced& o : {SPlaced{"Coral_Headquarters", 30.0f, 30.0f},
                             SPlaced{"Coral_Depot", 42.0f, 24.0f}, SPlaced{"Coral_PowerPlant", 20.0f, 41.0f}})
        ASSERT_TRUE(world.Spawn(o.name, o.x, o.z, world.blue)) << o.name;
    world.Run(2);
    for (int i = 0; i < 2; ++i) {
        CUnit* tank = MakeOne(factory, "Coral_HeavyTank");
        ASSERT_TRUE(tank) << "tank " << i << " was kept inside";
        ExpectOnFreeGround(tank, "tank " + std::to_string(i));
    }
}

// Skerry's start bases as the game lays them out (the map's objects, each
// side's start unit on its start position, its race's further start units
// by it, placed before any of them stands), for both races on both starts:
// each side's headquarters lets a constructor out and its factory a heavy
// tank, onto free ground, and both drive 30 away.
class SkerryStarts : public FactoryExitsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SkerryStarts, EachSidesHeadquartersAndFactoryLetTheirProductsOutOntoFreeGround) {
    CPlayer* sides[2];
    ASSERT_NO_FATAL_FAILURE(PlaceSkerryStarts(GetParam(), sides));
    for (CPlayer* side : sides) {
        const std::string race = side->m_raceName.GetText();
        CUnit* hq = UnitOf(side, (race + "_Headquarters").c_str());
        CUnit* factory = UnitOf(side, (race + "_Factory").c_str());
        ASSERT_TRUE(hq && factory) << race;
        const std::string where = race + " at " + std::to_string(int(hq->m_position[0])) + ", " +
                                  std::to_string(int(hq->m_position[2]));
        CUnit* constructor = MakeOne(hq, (race + "_Constructor").c_str());
        ASSERT_TRUE(constructor) << where << ": no constructor led out";
        ExpectOnFreeGround(constructor, where + ", the constructor");
        ExpectByItsDoor(hq, constructor, where + ", the constructor");
        CUnit* tank = MakeOne(factory, (race + "_HeavyTank").c_str());
        ASSERT_TRUE(tank) << where << ": no heavy tank led out";
        ExpectOnFreeGround(tank, where + ", the heavy tank");
        ExpectByItsDoor(factory, tank, where + ", the heavy tank");
        ExpectItDrivesAway(constructor, where + ", the constructor");
        ExpectItDrivesAway(tank, where + ", the heavy tank");
    }
}

// A heavy tank ordered away while it still drives out of its start
// factory's door (a player's click or a computer player's order as it comes
// out) sets off from inside the footprint and gets there, on both starts:
// in the north-east corner the door's side is the map's edge, and the
// nearest place with its room lies beyond the building's far side (it stood
// on the door for good, every way it was given saying there was none).
TEST_P(SkerryStarts, ATankOrderedAwayOnItsWayOutOfTheDoorGetsThere) {
    CPlayer* sides[2];
    ASSERT_NO_FATAL_FAILURE(PlaceSkerryStarts(GetParam(), sides));
    for (CPlayer* side : sides) {
        world.world.SetLocalPlayer(side);
        const std::string race = side->m_raceName.GetText();
        CUnit* factory = UnitOf(side, (race + "_Factory").c_str());
        CTessarakObjectTemplate* t = world.scene->FindTemplate((race + "_HeavyTank").c_str());
        ASSERT_TRUE(factory && t) << race;
        CBuildOrder::Produce(factory->m_orderList, nullptr, t);
        CUnit* tank = nullptr;
        for (int tick = 0; tick < 120 * kTicksPerSecond && !tank; ++tick) {
            world.Run();
            CUnit* made = UnitOf(side, (race + "_HeavyTank").c_str());
            if (made && made->IsComplete() && (made->m_gridFlags & CUnit::kG_Moving)) tank = made;
        }
        ASSERT_TRUE(tank) << race << ": never led out";
        const float x = tank->m_position[0], z = tank->m_position[2];
        ASSERT_LT(std::hypot(x - factory->m_position[0], z - factory->m_position[2]), factory->m_objectRadius)
            << race << ": out of the door already";
        // Toward the middle, in the open.
        ExpectItGetsThere(tank, x * 0.5f, z * 0.5f, 60, race);
    }
}

INSTANTIATE_TEST_SUITE_P(BothRacesOnBothStarts, SkerryStarts, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "CoralSouthWest" : "GraniteSouthWest";
                         });

// On Skerry's south-west start the factory in the corner lets its products
// out into the lane between the headquarters and the map's west edge, its
// only way on (the headquarters, the depot and the edge close the rest of
// the corner). The build cursor offers no place for a power plant in that
// lane, where the plant would wall the factory in, and offers places by it
// on open ground. A power plant put there all the same (by a script, not
// through the cursor) walls the factory in: its heavy tank comes out, and
// the owner is told that the factory's exit is blocked.
TEST_F(FactoryExitsTest, TheBuildCursorOffersNoPlaceThatWallsTheStartFactoryIn) {
    CPlayer* sides[2];
    ASSERT_NO_FATAL_FAILURE(PlaceSkerryStarts(false, sides));
    CUnit* factory = UnitOf(world.red, "Granite_Factory");
    ASSERT_TRUE(factory);
    CUnit* builder = world.Spawn("Granite_Constructor", -26.0f, -16.0f, world.red);
    ASSERT_TRUE(builder);
    world.Run(2);
    world.players->m_local = world.red;
    CTessarakObjectTemplate* plant = world.scene->FindTemplate("Granite_PowerPlant");
    ASSERT_TRUE(plant);
    const CWorldQuery& q = world.world.Query();
    for (const SPlaced& lane :
         {SPlaced{"in the lane", -41.0f, -24.0f}, SPlaced{"by the edge", -43.5f, -21.0f},
          SPlaced{"by the headquarters", -39.0f, -27.0f}})
        EXPECT_TRUE(q.SiteBlocked(builder->m_objectId, plant, lane.x, lane.z)) << lane.name;
    for (const SPlaced& open : {SPlaced{"north of the lane, east of the rocks", -34.0f, -8.0f},
                                SPlaced{"in the open", -20.0f, -12.0f}})
        EXPECT_FALSE(q.SiteBlocked(builder->m_objectId, plant, open.x, open.z)) << open.name;

    ASSERT_TRUE(world.Spawn("Granite_PowerPlant", -41.0f, -24.0f, world.red));
    world.Run(2);
    world.events.clear();
    CUnit* tank = MakeOne(factory, "Granite_HeavyTank");
    ASSERT_TRUE(tank) << "kept inside";
    ExpectOnFreeGround(tank, "walled in");
    EXPECT_TRUE(std::any_of(world.events.begin(), world.events.end(), [&](const CTestGameHost::SEvent& e) {
        return e.code == 24;
    })) << "not told that the exit is blocked";
}

}  // namespace
