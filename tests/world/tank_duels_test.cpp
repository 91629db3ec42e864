// The demo's tanks against each other, as the world fights them (headless):
// two sides set 14 apart, each with its headquarters far off for power
// (a side short of energy reloads slower), every tank without an order
// sent at the nearest enemy as a player's right click sends it, until one
// side is gone. A heavy tank beats a light tank, two and three (it costs what
// two and a half do): what the README's plan counts on.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/Math.h"
#include "tests/support/UnitWorld.h"
#include "world/orders/UnitOrder.h"
#include "world/units/Unit.h"

namespace {

struct SDuel {
    int left = 0, enemiesLeft = 0;
    float seconds = 0.0f;
};

int Alive(CUnitWorld& w, const std::vector<int32_t>& ids) {
    int n = 0;
    for (CUnit* u = w.scene->m_units; u; u = u->m_unitNext)
        for (int32_t id : ids) n += u->m_objectId == id && u->IsAlive() ? 1 : 0;
    return n;
}

SDuel Fight(const char* heavy, int heavies, const char* light, int lights) {
    SDuel d;
    CUnitWorld w(80);
    std::string error;
    EXPECT_TRUE(w.LoadDemoTemplates(error)) << error;
    w.players->m_local = w.red;
    w.Spawn("Granite_Headquarters", -60.0f, -60.0f, w.red);
    w.Spawn("Coral_Headquarters", 60.0f, 60.0f, w.blue);
    std::vector<int32_t> mine, theirs;
    for (int i = 0; i < heavies; ++i)
        mine.push_back(
            w.Spawn(heavy, -7.0f, 4.0f * (float(i) - float(heavies - 1) / 2.0f), w.red)->m_objectId);
    for (int i = 0; i < lights; ++i)
        theirs.push_back(
            w.Spawn(light, 7.0f, 4.0f * (float(i) - float(lights - 1) / 2.0f), w.blue)->m_objectId);
    w.Run(15);
    int ticks = 0;
    for (; ticks < 15 * 120 && Alive(w, mine) > 0 && Alive(w, theirs) > 0; ++ticks) {
        if (ticks % 15 == 0)
            for (CUnit* u = w.scene->m_units; u; u = u->m_unitNext) {
                if (!u->IsAlive() || !(u->m_unitState & CUnit::kU_Armed) || u->m_runningOrder ||
                    u->m_orderList->FirstChild())
                    continue;
                CUnit* nearest = nullptr;
                float best = 1e30f;
                for (CUnit* e = w.scene->m_units; e; e = e->m_unitNext) {
                    const float dist =
                        Distance2D(u->m_position[0], u->m_position[2], e->m_position[0], e->m_position[2]);
                    if (e->m_owner != u->m_owner && e->IsAlive() && dist < best) {
                        best = dist;
                        nearest = e;
                    }
                }
                if (nearest) (new CAttackOrder(u->m_orderList, nullptr, u, 0))->m_targetLink.Set(nearest);
            }
        w.Run();
    }
    d.left = Alive(w, mine);
    d.enemiesLeft = Alive(w, theirs);
    d.seconds = float(ticks) / 15.0f;
    return d;
}

}  // namespace

TEST(TankDuels, AHeavyTankBeatsOneTwoAndThreeLightTanks) {
    struct SCase {
        const char* heavy;
        int heavies;
        const char* light;
        int lights;
    };
    for (const SCase& c : {SCase{"Granite_HeavyTank", 1, "Coral_LightTank", 1},
                           SCase{"Granite_HeavyTank", 1, "Coral_LightTank", 2},
                           SCase{"Granite_HeavyTank", 1, "Coral_LightTank", 3},
                           SCase{"Granite_HeavyTank", 4, "Coral_LightTank", 8},
                           SCase{"Coral_HeavyTank", 1, "Granite_LightTank", 1},
                           SCase{"Coral_HeavyTank", 1, "Granite_LightTank", 2},
                           SCase{"Coral_HeavyTank", 1, "Granite_LightTank", 3}}) {
        const SDuel d = Fight(c.heavy, c.heavies, c.light, c.lights);
        std::printf("%d %s against %d %s: %d left of them, %d of the light ones, after %.1f s\n", c.heavies,
                    c.heavy, c.lights, c.light, d.left, d.enemiesLeft, d.seconds);
        EXPECT_GT(d.left, 0) << c.heavy << " against " << c.lights;
        EXPECT_EQ(d.enemiesLeft, 0) << c.heavy << " against " << c.lights;
    }
}
