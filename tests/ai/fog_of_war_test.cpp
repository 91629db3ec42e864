// The fog of war of a skirmish on Skerry, headless, as its server sets it:
// with the fog on, ten seconds in, the cells around the enemy's base are
// unexplored, the radar was painted only where the player's units saw, and
// the view hides the enemy's base; with it off the whole map shows. A
// campaign's mission has the fog whatever the server's setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "tests/ai/AIGame.h"
#include "tests/support/SessionPlayers.h"
#include "world/World.h"
#include "world/WorldView.h"
#include "world/objects/TessarakObject.h"
#include "world/sight/CellMap.h"

namespace {

constexpr int kComputer = 2;

// The radar as the cell map paints it: the cells it painted.
class CPaintedCells : public CCellMapPainter {
public:
    bool BeginPaint() override { return true; }
    void EndPaint() override {}
    void PaintBlock(int x, int y, uint8_t) override { painted.insert({x / 2, y / 2}); }
    std::set<std::pair<int, int>> painted;
};

struct SFogSeen {
    bool started = false;
    bool switchOn = false;
    int enemyBaseState = -1, ownBaseState = -1;  // the cells' visibility
    bool enemyBasePainted = false, ownBasePainted = false;
    int enemyObjectsShown = 0, enemyObjectsHidden = 0;
};

SFogSeen PlayTenSeconds(int gameType, uint8_t serverFog) {
    SFogSeen seen;
    CAISession s;
    CAIMachine* host = s.AddAI("host", "Skerry", 48);
    if (!host->ok || !host->net->IsHosting()) return seen;
    host->UseVirtualTime(1.0f / 15.0f);
    host->fullStart = true;
    host->gameType = gameType;
    host->SetRace(LocalPlayerOf(host->net), "Granite");
    host->ai->m_seed = 7;
    // The server's setting reaches its own client as a remote one's.
    host->net->Session().ServerInfo().m_fogOfWar = serverFog;
    host->net->Session().ServerInfo().Broadcast(host->net->Session());
    if (!s.RunUntil([&] { return host->net->Session().JoinedInfo().m_fogOfWar == serverFog; })) return seen;
    CPaintedCells radar;
    host->m_world->SetRadarPainter(&radar);
    seen.started = host->ai->AddCommander(kComputer, "Coral") && s.StartGame() &&
                   s.RunUntil([&] { return host->UnitsOf(kComputer, "Coral_Factory") == 1; }) &&
                   s.RunTicks(10 * 15);
    seen.switchOn = host->m_world->FogOfWar();
    const CCellMap& cells = host->grid->m_cellMap;
    int cx = 0, cy = 0;
    cells.CellOf(30.0f, 30.0f, cx, cy);
    seen.enemyBaseState = cells.At(cx, cy) ? cells.At(cx, cy)->state : -1;
    seen.enemyBasePainted = radar.painted.count({cx, cy}) > 0;
    cells.CellOf(-30.0f, -30.0f, cx, cy);
    seen.ownBaseState = cells.At(cx, cy) ? cells.At(cx, cy)->state : -1;
    seen.ownBasePainted = radar.painted.count({cx, cy}) > 0;
    // What the camera would show of the whole map, every object in view.
    std::vector<const CTessarakObject*> fogged, next;
    host->m_world->ShowVisibleObjects([](float, float, float, float) { return true; },
                                      host->m_world->FogOfWar(), fogged, next);
    for (const CTessarakObject* o = host->scene->m_allObjects; o; o = o->m_allNext) {
        if (!o->m_owner || o->m_owner->m_id != kComputer) continue;
        const bool hidden = std::binary_search(fogged.begin(), fogged.end(), o);
        (hidden ? seen.enemyObjectsHidden : seen.enemyObjectsShown) += 1;
    }
    host->m_world->SetRadarPainter(nullptr);
    return seen;
}

}  // namespace

TEST(FogOfWar, TheViewAndRadarShowOnlyWhatThePlayerHasSeen) {
    const struct {
        const char* what;
        int gameType;
        uint8_t serverFog;
        bool fogged;
    } cases[] = {
        {"a skirmish with the fog", 1, 1, true},
        {"a skirmish without it", 1, 0, false},
        {"a campaign's mission", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SFogSeen seen = PlayTenSeconds(c.gameType, c.serverFog);
        ASSERT_TRUE(seen.started);
        EXPECT_EQ(seen.switchOn, c.fogged);
        // The player's own base is seen and on the radar either way.
        EXPECT_GE(seen.ownBaseState, 150);
        EXPECT_TRUE(seen.ownBasePainted);
        // Unexplored under the fog; without it, seen (the first pass fades
        // every cell a little and the map is finished).
        if (c.fogged)
            EXPECT_EQ(seen.enemyBaseState, 0);
        else
            EXPECT_GE(seen.enemyBaseState, 150);
        EXPECT_EQ(seen.enemyBasePainted, !c.fogged);
        if (c.fogged) {
            EXPECT_GT(seen.enemyObjectsHidden, 3);
            EXPECT_EQ(seen.enemyObjectsShown, 0);
        } else {
            EXPECT_EQ(seen.enemyObjectsHidden, 0);
            EXPECT_GT(seen.enemyObjectsShown, 3);
        }
    }
}
