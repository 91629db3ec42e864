// The world as the renderer and the HUD read it: each object's drawing
// record, the fog cells and the lights, the view's own steps that leave the
// simulation as it was, and the session's players as the lobby lists them,
// with the lobby's requests for a race, a team and a connection class.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/LittleEndian.h"
#include "tests/support/UnitWorldTest.h"
#include "world/GameMessages.h"
#include "world/World.h"
#include "world/WorldView.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/sight/ExplosionManager.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"

namespace {

class WorldViewTest : public UnitWorldTest {
protected:
    CUnit* Spawn(const char* name, float x, float z, CPlayer* owner) {
        CUnit* u = w.Spawn(name, x, z, owner);
        EXPECT_NE(u, nullptr) << name;
        return u;
    }
    // The requests of a type sent so far: each one's player id and value
    // (the second u32), in the order they went.
    std::vector<std::pair<int32_t, uint32_t>> Requests(int type) const {
        std::vector<std::pair<int32_t, uint32_t>> out;
        for (const auto& s : w.sent)
            if (s.type == type && s.data.size() >= 5)
                out.push_back({int32_t(LE_LoadU32(s.data.data())),
                               s.data.size() >= 8 ? LE_LoadU32(s.data.data() + 4) : s.data[4]});
        return out;
    }
};

TEST_F(WorldViewTest, EachObjectIsDrawnAsItStandsAndNothingSimulatedChanges) {
    CUnit* tank = Spawn("Granite_LightTank", -10.0f, 4.0f, w.red);
    CUnit* enemy = Spawn("Coral_LightTank", 10.0f, -6.0f, w.blue);
    CUnit* mine = Spawn("Granite_LightTank", 2.0f, 2.0f, w.players->m_local);
    ASSERT_TRUE(tank && enemy && mine);
    w.Tick(1);
    tank->m_group = 3;
    tank->m_power = tank->m_template->m_power / 4.0f;
    w.world.MarkSelection({mine->m_objectId});  // the interface's selection, drawn
    const uint32_t before = w.world.StateHash();
    const CWorldView view = w.world.Display();

    EXPECT_EQ(view.RootFrame(), w.m_root);
    SDrawState s;
    ASSERT_TRUE(view.Drawn(tank->m_objectId, &s));
    EXPECT_EQ(s.frame, static_cast<CE3DFrame*>(tank));
    EXPECT_EQ(s.tmpl, tank->m_template);
    EXPECT_EQ(s.playerId, w.red->m_id);
    EXPECT_EQ(s.group, 3);
    EXPECT_FLOAT_EQ(s.place[0], tank->m_position[0]);
    EXPECT_FLOAT_EQ(s.place[2], tank->m_position[2]);
    EXPECT_FLOAT_EQ(s.drawn[0], tank->m_render.m[3][0]);
    EXPECT_FLOAT_EQ(s.heading, tank->m_yaw);
    EXPECT_FLOAT_EQ(s.health, 0.25f);
    EXPECT_TRUE(s.Is(SDrawState::kUnit) && s.Is(SDrawState::kMobile) && s.Is(SDrawState::kWorldObject));
    EXPECT_FALSE(s.Is(SDrawState::kLocal) || s.Is(SDrawState::kSelected) || s.Is(SDrawState::kReleased));
    ASSERT_TRUE(view.Drawn(mine->m_objectId, &s));
    EXPECT_TRUE(s.Is(SDrawState::kLocal) && s.Is(SDrawState::kSelected));
    EXPECT_FALSE(view.Drawn(999999, &s));
    EXPECT_FALSE(view.Drawn(-1, &s));

    // The units in the scene's unit order; every object in the list order,
    // or those of a kind.
    std::vector<SDrawState> all;
    view.Drawn(SDrawState::kUnit, all);
    std::vector<int32_t> ids, expected;
    for (const SDrawState& d : all) ids.push_back(d.id);
    for (const CUnit* u = scene().m_units; u; u = u->m_unitNext) expected.push_back(u->m_objectId);
    EXPECT_EQ(ids, expected);
    view.Drawn(0, all);
    ids.clear();
    expected.clear();
    for (const SDrawState& d : all) ids.push_back(d.id);
    for (const CTessarakObject* o = scene().m_allObjects; o; o = o->m_allNext)
        expected.push_back(o->m_objectId);
    EXPECT_EQ(ids, expected);
    view.Drawn(SDrawState::kGridMember, all);
    for (const SDrawState& d : all) EXPECT_TRUE(d.Is(SDrawState::kGridMember)) << d.id;

    // The view's own steps: a flash lights at full colour, then goes out;
    // the units' view timers step. The world's state stays the same.
    const float at[3] = {4.0f, 0.0f, -2.0f};
    w.explosions->Flash(at);
    w.world.StepExplosionLight(0.1f);
    SViewLight light = view.Light();
    EXPECT_EQ(std::vector<int32_t>(light.flashColour, light.flashColour + 3),
              (std::vector<int32_t>{255, 170, 80}));
    EXPECT_FLOAT_EQ(light.flashAt[0], 4.0f);
    EXPECT_FLOAT_EQ(light.flashAt[1], 2.0f);
    w.world.StepExplosionLight(1.0f);
    light = view.Light();
    EXPECT_EQ(light.flashColour[0] + light.flashColour[1] + light.flashColour[2], 0);
    w.explosions->m_sunColour[1] = 77;
    EXPECT_EQ(view.Light().sunColour[1], 77);
    w.world.StepView(0.5f);
    w.world.StepViewEffects(0.5f, 0.0f, 0.0f);
    EXPECT_EQ(w.world.StateHash(), before);

    // The fog cells: inside the map a state, outside none.
    EXPECT_TRUE(view.HasFogCells());
    EXPECT_GE(view.FogState(0.0f, 0.0f), 0);
    EXPECT_LE(view.FogState(0.0f, 0.0f), 255);
    EXPECT_EQ(view.FogState(500.0f, 500.0f), -1);
    EXPECT_FALSE(view.Finished());
}

TEST_F(WorldViewTest, TemplatesAsTheHudWeighsThem) {
    const CUnitTemplate* tank = w.UnitTemplate("Granite_LightTank");
    ASSERT_NE(tank, nullptr);
    SUnitKindView kind;
    ASSERT_TRUE(CWorldView::UnitKind(tank, &kind));
    EXPECT_FLOAT_EQ(kind.fireRange, tank->m_fireRange);
    EXPECT_EQ(kind.friendly, tank->m_friendly != 0);
    EXPECT_EQ(kind.canWarp, tank->m_canWarp != 0);
    EXPECT_FALSE(CWorldView::UnitKind(nullptr, &kind));
    EXPECT_EQ(CWorldView::ObjectTemplate(tank), static_cast<const CTessarakObjectTemplate*>(tank));
    EXPECT_STREQ(CWorldView::TemplateName(tank), "Granite_LightTank");
    EXPECT_STREQ(CWorldView::DisplayName(tank), tank->DisplayName());
    EXPECT_STREQ(CWorldView::TemplateName(nullptr), "");
}

TEST_F(WorldViewTest, ThePlayersAsTheLobbyListsThem) {
    CPlayerList* list = w.players;
    CPlayer* local = list->m_local;
    local->AddAlly(w.red);
    CTeam* team = new CTeam(list, w.blue, "Blues");
    w.blue->SetTeamRecord(team);
    // A player on the default race plays the race of that race's start unit.
    CTessarakObjectTemplate* coralStart = w.UnitTemplate("Coral_LightTank");
    ASSERT_NE(coralStart, nullptr);
    ASSERT_NE(list->m_defaultRace, nullptr);
    CTessarakObjectTemplate* keptStart = list->m_defaultRace->m_startUnit;
    list->m_defaultRace->m_startUnit = coralStart;
    local->m_race = list->m_defaultRace;

    std::vector<SPlayerRow> rows;
    CWorldView::PlayerRows(list, rows);
    list->m_defaultRace->m_startUnit = keptStart;
    std::map<int32_t, SPlayerRow> byId;
    for (const SPlayerRow& r : rows) byId[r.id] = r;
    ASSERT_EQ(rows.size(), 3u);  // the neutral player is not listed
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const SPlayerRow& a, const SPlayerRow& b) { return a.id < b.id; }));
    const SPlayerRow& me = byId[local->m_id];
    EXPECT_TRUE(me.local);
    EXPECT_EQ(me.race, list->m_defaultRace->m_name.GetText());
    EXPECT_EQ(me.playedRace, coralStart->m_race ? coralStart->m_race->m_name.GetText() : "");
    EXPECT_EQ(byId[w.red->m_id].playedRace, "Granite");
    EXPECT_TRUE(byId[w.red->m_id].alliedByLocal);
    EXPECT_FALSE(byId[w.red->m_id].alliesLocal);
    EXPECT_FALSE(byId[w.blue->m_id].alliedByLocal);
    EXPECT_TRUE(byId[w.blue->m_id].inTeam);
    EXPECT_EQ(byId[w.blue->m_id].team, "Blues");
    EXPECT_EQ(byId[w.blue->m_id].latency, 0.0f);  // the session's measure: the lobby's rows give it
    EXPECT_FALSE(byId[w.red->m_id].inTeam);
    SPlayerRow row;
    ASSERT_TRUE(CWorldView::LocalPlayerRow(list, &row));
    EXPECT_EQ(row.id, local->m_id);
    CWorldView::PlayerRows(nullptr, rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(CWorldView::LocalPlayerRow(nullptr, &row));
}

TEST_F(WorldViewTest, TheLobbyAsksForTheNextRaceTeamAndConnection) {
    CPlayerList* list = w.players;
    CRace* hidden = new CRace(list, "Hidden");
    hidden->m_hidden = 1;
    ASSERT_NE(list->m_watchingRace, nullptr);

    // Following its own requests once round the list, a player visits
    // every race it may take once: never a hidden one, the watchers' only
    // the local player's.
    const CRace* start = list->FindRace("Granite");
    ASSERT_NE(start, nullptr);
    for (CPlayer* p : {w.blue, list->m_local}) {
        SCOPED_TRACE(p == w.blue ? "another player" : "the local player");
        std::multiset<const CRace*> seen;
        p->m_race = const_cast<CRace*>(start);
        for (size_t i = 0; i <= list->m_races.size(); ++i) {
            w.sent.clear();
            CWorldCommands::RequestNextRace(list, p->m_id);
            const auto asked = Requests(NS_NOTIFYTYPE_PLAYER_RACE);
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].first, p->m_id);
            p->m_race = list->FindRaceById(asked[0].second);
            ASSERT_NE(p->m_race, nullptr);
            seen.insert(p->m_race);
            if (p->m_race == start) break;
        }
        for (const CRace* r : list->m_races) {
            const bool offered = !r->m_hidden && (p == list->m_local || !r->m_watching);
            EXPECT_EQ(seen.count(r), offered ? 1u : 0u) << r->m_name.GetText();
        }
    }
    // No such player: nothing is asked.
    w.sent.clear();
    CWorldCommands::RequestNextRace(list, 999);
    EXPECT_TRUE(w.sent.empty());

    // Teams in the order they were made; past the last, none; then the first.
    CTeam* first = new CTeam(list, w.red, "First");
    CTeam* second = new CTeam(list, w.blue, "Second");
    std::vector<STeamRow> teams;
    CWorldView::TeamRows(list, teams);
    ASSERT_EQ(teams.size(), 2u);
    EXPECT_EQ(teams[0].name, "First");
    EXPECT_EQ(teams[1].name, "Second");
    const uint32_t none = 0xFFFFFFFFu;
    const struct {
        CTeam* from;
        uint32_t asked;
    } steps[] = {{nullptr, first->m_id}, {first, second->m_id}, {second, none}};
    for (const auto& step : steps) {
        w.sent.clear();
        w.red->SetTeamRecord(step.from);
        CWorldCommands::RequestNextTeam(list, w.red->m_id);
        const auto asked = Requests(NS_NOTIFYTYPE_PLAYER_TEAM);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].second, step.asked);
    }

    // The local player's connection class goes out only when it changes.
    w.sent.clear();
    list->m_local->m_connectionKind = 2;
    CWorldCommands::RequestLocalConnection(list, 2);
    EXPECT_TRUE(Requests(NS_NOTIFYTYPE_PLAYER_CONNECTION).empty());
    CWorldCommands::RequestLocalConnection(list, 4);
    const auto asked = Requests(NS_NOTIFYTYPE_PLAYER_CONNECTION);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, list->m_local->m_id);
    EXPECT_EQ(asked[0].second, 4u);
}

}  // namespace
