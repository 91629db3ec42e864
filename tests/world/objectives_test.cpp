// Mission objectives in scripted headless games on the demo units: each kind
// of condition wins or loses the game at the turn its evaluation reaches, a
// player who lost every unit is out, allies win together, a lone skirmish
// is not won by nobody's death, computer players left without a base are
// cleaned up after five minutes, and the table's texts and its errors read
// as the map's author sees them.
#include "world/players/Objectives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/LittleEndian.h"
#include "core/StateArchive.h"
#include "tests/support/UnitWorld.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/units/Unit.h"

namespace {

constexpr int kWin = CMissionObjectives::kEventWin;
constexpr int kLoss = CMissionObjectives::kEventLoss;

// A game on the demo units: the local player (Granite) with its
// headquarters (map id 100) and a tank (101), red (Coral, owner id 2) with
// a tank (200), blue (owner id 3) with a tank (300).
class CMission {
public:
    explicit CMission(int32_t gameType = 0) {
        std::string error;
        ok = w.LoadDemoTemplates(error);
        EXPECT_TRUE(ok) << error;
        local = w.players->m_local;
        local->m_name = "Local";
        local->m_race = w.players->FindRace("Granite");
        w.red->m_name = "Red";
        w.red->m_ownerId = 2;
        w.blue->m_name = "Blue";
        w.blue->m_ownerId = 3;
        if (!ok) return;
        hq = Place("Granite_Headquarters", -30, -30, local, 100);
        tank = Place("Granite_LightTank", -20, -20, local, 101);
        enemy = Place("Coral_LightTank", 20, 20, w.red, 200);
        other = Place("Coral_LightTank", 30, -30, w.blue, 300);
        Objectives().SetGameType(gameType);
        w.systemTexts = {{0, "Say what?"}};
        // The others' stocks are larger than any objective's amount: only
        // the local player's counts.
        w.red->m_resources = 503.0f;
        w.blue->m_resources = 900.0f;
    }

    CUnit* Place(const char* name, float x, float z, CPlayer* owner, int32_t mapId) {
        CUnit* u = w.Spawn(name, x, z, owner);
        if (u) u->m_mapId = mapId;
        return u;
    }
    CMissionObjectives& Objectives() { return w.scene->Objectives(); }
    bool Condition(std::vector<const char*> args) { return Objectives().Condition(args); }
    // Ticks, the clock going on as the game's does.
    void Run(int ticks) { w.Tick(ticks); }
    int Events(int code) const {
        int n = 0;
        for (const auto& e : w.events) n += e.code == code ? 1 : 0;
        return n;
    }
    // The text the last event of the code went with.
    std::string EventText(int code) const {
        std::string text = "(none)";
        for (const auto& e : w.events)
            if (e.code == code) text = e.text;
        return text;
    }
    // The console's listing when the record's deadline is the seconds away.
    std::vector<std::string> ListBefore(size_t record, double seconds) {
        w.gameTime = static_cast<uint64_t>(Objectives().Records()[record]->m_deadline) -
                     static_cast<uint64_t>(seconds * 1193182.0);
        w.lines.clear();
        Objectives().PrintList();
        return w.lines;
    }
    // A listing of these win and loss lines.
    static std::vector<std::string> Listing(const std::vector<std::string>& wins,
                                            const std::vector<std::string>& losses) {
        std::vector<std::string> lines = {"Theese objectives must be obligated to succeed with the mission:"};
        lines.insert(lines.end(), wins.begin(), wins.end());
        lines.insert(lines.end(), {" ", "If any of this conditions occur, the mission is lost:"});
        lines.insert(lines.end(), losses.begin(), losses.end());
        lines.push_back(" ");
        return lines;
    }
    static void Kill(CUnit* u) { u->ApplyDamage(nullptr, u->m_power + u->m_maxPower + 1.0f, true); }

    CUnitWorld w;
    bool ok = false;
    CPlayer* local = nullptr;
    CUnit* hq = nullptr;
    CUnit* tank = nullptr;
    CUnit* enemy = nullptr;
    CUnit* other = nullptr;
};

// Every kind of condition: nothing happens while it does not hold, the
// scripted step makes it hold, and the evaluation's next turn of its group
// (at most twelve ticks later) wins or loses the game, once.
TEST(Objectives, EachKindOfConditionWinsOrLosesItsGame) {
    struct SCase {
        const char* name;
        std::vector<const char*> condition;
        int event;
        std::function<void(CMission&)> act;
    };
    const std::vector<SCase> cases = {
        {"a unit at a place",
         {"Win", "Reach the point", "ID", "101", "IS_AT", "10", "10"},
         kWin,
         [](CMission& m) { m.tank->SetPosition(11.0f, 0.0f, 11.0f); }},
        {"a unit in an area",
         {"Win", "Enter the ring", "ID", "101", "IS_IN_AREA", "0", "0", "8", "8"},
         kWin,
         [](CMission& m) { m.tank->SetPosition(4.0f, 0.0f, 4.0f); }},
        {"a unit's death loses",
         {"lost", "Keep the headquarters", "ID", "100", "is_dead"},
         kLoss,
         [](CMission& m) { CMission::Kill(m.hq); }},
        {"a unit's death wins",
         {"Win", "Destroy the tank", "ID", "200", "IS_DEAD"},
         kWin,
         [](CMission& m) { CMission::Kill(m.enemy); }},
        {"a unit alive when time is up",
         {"Win", "Hold out", "ID", "101", "IS_ALIVE_AND_TIME_IS", "3"},
         kWin,
         [](CMission& m) { m.Run(3 * 15 - 24); }},
        {"a timer", {"Lost", "Out of time", "TIME_IS", "3"}, kLoss, [](CMission& m) { m.Run(3 * 15 - 24); }},
        {"a count of units",
         {"Win", "Three tanks", "OBJECT", "Granite_LightTank", "3"},
         kWin,
         [](CMission& m) {
             m.Place("Granite_LightTank", -10, -20, m.local, 102);
             m.Place("Granite_LightTank", -5, -20, m.local, 103);
         }},
        {"the local player's resources",
         {"Win", "Rich", "RESOURCES_IS", "100"},
         kWin,
         [](CMission& m) { m.local->m_resources = 101.0f; }},
        {"a side's survival",
         {"Win", "Red is gone", "TEAM_IS_DEAD", "2"},
         kWin,
         [](CMission& m) { CMission::Kill(m.enemy); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMission m;
        ASSERT_TRUE(m.ok);
        m.local->m_resources = 0.0f;
        ASSERT_TRUE(m.Objectives().SetTable(1));
        ASSERT_TRUE(m.Condition(c.condition));
        // The record's active byte (a saved record's first) keeps it from
        // no check.
        m.Objectives().Records()[0]->m_active = 0;
        m.Run(24);
        EXPECT_EQ(m.Events(kWin) + m.Events(kLoss), 0);
        EXPECT_FALSE(m.w.scene->WinGame || m.w.scene->LooseGame);
        c.act(m);
        m.Run(12);
        EXPECT_EQ(m.Events(c.event), 1);
        // The win goes with the first system text, the loss with none.
        EXPECT_EQ(m.EventText(c.event), c.event == kWin ? "Say what?" : "");
        EXPECT_EQ(c.event == kWin ? m.w.scene->WinGame : m.w.scene->LooseGame, 1);
        m.Run(24);
        EXPECT_EQ(m.Events(c.event), 1) << "the event is said once";
        EXPECT_EQ(m.Events(c.event == kWin ? kLoss : kWin), 0);
    }
}

// In the map editor the running times and the players' ends go on (a
// player that lost its last unit is out, with its line after five
// seconds); no objective is checked and no turn is taken, so an objective
// that holds wins nothing until the editor is left.
TEST(Objectives, InTheEditorTheTimesAndThePlayersEndsGoOnAndNoObjectiveIsChecked) {
    CMission m;
    ASSERT_TRUE(m.ok);
    ASSERT_TRUE(m.Objectives().SetTable(1));
    ASSERT_TRUE(m.Condition({"Win", "Red is gone", "TEAM_IS_DEAD", "2"}));
    m.Objectives().SetEditorMode(true);
    m.Run(6 * 15);
    EXPECT_GT(m.Objectives().RunningTime(), 5.0f);
    const int32_t phase = m.Objectives().Phase();
    CMission::Kill(m.enemy);
    m.Run(24);
    EXPECT_EQ(m.w.red->m_outOfGame, 1);
    EXPECT_NE(std::find(m.w.lines.begin(), m.w.lines.end(), "'Red' died!"), m.w.lines.end());
    EXPECT_EQ(m.Objectives().Phase(), phase);
    EXPECT_FALSE(m.Objectives().Records()[0]->m_finished);
    EXPECT_EQ(m.Events(kWin), 0);
    m.Objectives().SetEditorMode(false);
    m.Run(12);
    EXPECT_EQ(m.Events(kWin), 1);
}

// The won and lost flags stand only while what set them holds: each is
// cleared on its turn and set again when its objectives still hold; an
// event is said when its flag is set anew, not again while it stands.
TEST(Objectives, AFlagStandsOnlyWhileWhatSetItHolds) {
    CMission m;
    ASSERT_TRUE(m.ok);
    ASSERT_TRUE(m.Objectives().SetTable(2));
    ASSERT_TRUE(m.Condition({"Win", "Reach the point", "ID", "101", "IS_AT", "10", "10"}));
    ASSERT_TRUE(m.Condition({"Lost", "Leave the ring", "ID", "101", "IS_IN_AREA", "-5", "20", "5", "30"}));
    m.tank->SetPosition(10.0f, 0.0f, 10.0f);
    m.Run(12);
    EXPECT_EQ(m.w.scene->WinGame, 1);
    m.Run(24);
    EXPECT_EQ(m.Events(kWin), 1);
    m.tank->SetPosition(0.0f, 0.0f, 25.0f);  // off the point, into the losing ring
    m.Run(12);
    EXPECT_EQ(m.w.scene->WinGame, 0);
    EXPECT_EQ(m.w.scene->LooseGame, 1);
    EXPECT_EQ(m.Events(kLoss), 1);
    m.tank->SetPosition(10.0f, 0.0f, 10.0f);  // back on the point
    m.Run(12);
    EXPECT_EQ(m.w.scene->LooseGame, 0);
    EXPECT_EQ(m.w.scene->WinGame, 1);
    EXPECT_EQ(m.Events(kWin), 2) << "won anew";
    EXPECT_EQ(m.Events(kLoss), 1);
}

// A player whose last unit is gone is out, on every machine: the others
// read "'Red' died!" once the game ran five seconds; one that is gone
// sooner is out without a word. The local player without units loses. A
// side whose units have not come yet (a start's units come through the
// session) is not out, and the local player does not lose for it.
TEST(Objectives, APlayerWhoLosesAllUnitsIsOut) {
    {
        CMission m(1);
        ASSERT_TRUE(m.ok);
        CMission::Kill(m.other);  // blue never fields a unit
        CMission::Kill(m.hq);     // nor does the local player
        CMission::Kill(m.tank);
        m.Run(24);
        EXPECT_FALSE(m.w.blue->m_outOfGame);
        EXPECT_FALSE(m.local->m_outOfGame);
        EXPECT_EQ(m.Events(kLoss) + m.Events(kWin), 0);
        m.Place("Granite_LightTank", -20, -20, m.local, 102);  // the start's units come
        m.Run(12);
        CMission::Kill(m.enemy);  // red, the one opponent that played, goes
        m.Run(12);
        EXPECT_TRUE(m.w.red->m_outOfGame);
        EXPECT_FALSE(m.w.blue->m_outOfGame);
        EXPECT_EQ(m.Events(kWin), 1) << "blue never played";
        EXPECT_EQ(m.Events(kLoss), 0);
    }
    CMission m;
    ASSERT_TRUE(m.ok);
    m.Run(1);
    CMission::Kill(m.other);  // blue, at once
    m.Run(2);
    EXPECT_TRUE(m.w.blue->m_outOfGame);
    EXPECT_FALSE(m.w.red->m_outOfGame);
    EXPECT_EQ(m.w.FindLine("'Blue' died!"), "");
    m.Run(5 * 15);
    CMission::Kill(m.enemy);  // red, after five seconds
    m.Run(2);
    EXPECT_TRUE(m.w.red->m_outOfGame);
    EXPECT_NE(m.w.FindLine("'Red' died!"), "");
    EXPECT_EQ(m.w.FindLine("'Blue' died!"), "");
    EXPECT_EQ(m.Events(kLoss), 0);

    CMission::Kill(m.hq);
    CMission::Kill(m.tank);
    m.Run(12);
    EXPECT_EQ(m.Events(kLoss), 1);
    EXPECT_TRUE(m.w.scene->LooseGame);
    EXPECT_TRUE(m.local->m_outOfGame);
    EXPECT_EQ(m.w.FindLine("'Local' died!"), "") << "the local player hears of its loss as an event";
}

// A player fields a unit that comes to it from another (taken over, given):
// the objectives look for a new player's first unit among the units it owns,
// whatever way they came.
TEST(Objectives, APlayerFieldsAUnitThatChangesHandsToIt) {
    CMission m(1);
    ASSERT_TRUE(m.ok);
    CMission::Kill(m.other);  // blue fields none of its own
    m.Run(12);
    EXPECT_FALSE(m.w.blue->m_outOfGame);
    CUnit* given = m.Place("Coral_LightTank", 40, 40, m.w.red, 201);
    ASSERT_NE(given, nullptr);
    m.Run(1);
    given->SetOwner(m.w.blue);
    m.Run(2);
    EXPECT_FALSE(m.w.blue->m_outOfGame);
    CMission::Kill(given);
    m.Run(12);
    EXPECT_TRUE(m.w.blue->m_outOfGame) << "blue fielded the tank it was given, and lost it";
    EXPECT_FALSE(m.w.red->m_outOfGame);
}

// A skirmish ends with the last side standing: allies (a team, or allied
// while the game plays with allied victory) win together; with allied
// victory off an ally of another team is an opponent. A skirmish against
// nobody is never won.
TEST(Objectives, AlliesWinTogether) {
    struct SCase {
        const char* name;
        bool team, allied, alliedVictory;
        bool won;
    };
    const SCase cases[] = {
        {"allied, allied victory on", false, true, true, true},
        {"allied, allied victory off", false, true, false, false},
        {"one team, allied victory off", true, false, false, true},
        {"not allied", false, false, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMission m(1);
        ASSERT_TRUE(m.ok);
        m.w.players->m_alliedVictory = c.alliedVictory ? 1 : 0;
        CTeam* team = nullptr;
        if (c.team) {
            team = new CTeam(m.w.players, m.local, "Us");
            m.local->SetTeamRecord(team);
            m.w.red->SetTeamRecord(team);
        }
        if (c.allied) {
            m.local->AddAlly(m.w.red);
            m.w.red->AddAlly(m.local);
        }
        m.Run(24);
        EXPECT_EQ(m.Events(kWin), 0);
        CMission::Kill(m.other);  // blue is gone, red still plays
        m.Run(12);
        EXPECT_EQ(m.Events(kWin), c.won ? 1 : 0);
        EXPECT_EQ(m.w.scene->WinGame, c.won ? 1 : 0);
        if (!c.won) {
            CMission::Kill(m.enemy);
            m.Run(12);
            EXPECT_EQ(m.Events(kWin), 1) << "the last opponent is gone";
        }
    }

    // The other players only watch: nobody played against the local player.
    CMission alone(1);
    ASSERT_TRUE(alone.ok);
    for (CPlayer* p : {alone.w.red, alone.w.blue}) p->m_race = alone.w.players->m_watchingRace;
    CMission::Kill(alone.enemy);
    CMission::Kill(alone.other);
    alone.Run(30);
    EXPECT_EQ(alone.Events(kWin), 0);
}

// In a skirmish, five minutes on, a computer player with no base and ten
// units or fewer is destroyed (every five seconds it is looked at again);
// one that keeps a base stays. A single-player mission keeps both.
TEST(Objectives, ComputerPlayersWithoutABaseAreCleanedUp) {
    for (int32_t gameType : {1, 0}) {
        SCOPED_TRACE(gameType);
        CMission m(gameType);
        ASSERT_TRUE(m.ok);
        m.w.red->m_computer = 1;
        m.w.blue->m_computer = 1;
        m.Place("Coral_Headquarters", 40, 40, m.w.blue, 301);
        m.w.tickStep = 1.0f;  // a second a tick
        // By id: a unit that left play is deleted.
        auto gone = [&m](int32_t id) {
            const CTessarakObject* o = m.w.scene->m_idTable.Find(id);
            return !o || o->Dying();
        };
        const int32_t red = m.enemy->m_objectId, blue = m.other->m_objectId;
        m.Run(299);
        EXPECT_FALSE(gone(red));
        m.Run(8);
        EXPECT_EQ(gone(red), gameType != 0);
        EXPECT_FALSE(gone(blue));
    }
}

// What the map's author reads: the list with its texts, the timer's
// seconds, and the script errors (a full table says so and takes nothing
// more, though it counts each call; a map id without objects leaves its
// record to the next call).
TEST(Objectives, TheListAndTheScriptErrorsReadAsTheAuthorSeesThem) {
    CMission m;
    ASSERT_TRUE(m.ok);
    m.Objectives().PrintList();
    EXPECT_EQ(m.w.lines.back(), "No objectives defined.");

    ASSERT_TRUE(m.Objectives().SetTable(3));
    EXPECT_FALSE(m.Condition({"Win", "x", "ID", "4242", "IS_DEAD"}));
    EXPECT_EQ(m.w.lines.back(),
              "Map Error : Can't find an object with map ID '4242'. Objective is disabled.");
    EXPECT_EQ(m.Objectives().Listed(), 0);
    EXPECT_TRUE(m.Condition({"Lost", "x", "OBJECT", "NoSuchTemplate", "3"}));
    EXPECT_EQ(m.w.lines.back(), "Map Error : Template 'NoSuchTemplate' not found in object 'OBJECT'");
    EXPECT_TRUE(m.Condition({"Win", "Ring", "ID", "101", "IS_IN_AREA", "-20", "-30", "0", "0"}));
    EXPECT_TRUE(m.Condition({"Lost", "Clock", "TIME_IS", "10"}));
    EXPECT_FALSE(m.Condition({"Win", "Clock", "TIME_IS", "1"}));
    EXPECT_FALSE(m.Condition({"Win", "Clock", "TIME_IS", "1"}));
    EXPECT_EQ(std::count(m.w.lines.begin(), m.w.lines.end(), "Map Error : Too many objectives listed."), 2);
    EXPECT_EQ(m.Objectives().Listed(), 5);
    EXPECT_EQ(m.Objectives().Used(), 3);

    m.Run(12);  // the tank stands on x1 of the area: not inside
    // 0.4 s of the timer are left: rounded, none.
    EXPECT_EQ(m.ListBefore(2, 0.4),
              CMission::Listing({"(Not Finished) If the unit 'Granite_LightTank' is in area -20.000000 "
                                 "-30.000000 0.000000 0.000000.."},
                                {"(Not Finished) Error, the objective was not corretly programmed..",
                                 "(Not Finished) If the time is below zero (Time is up).."}));
    EXPECT_EQ(m.ListBefore(2, 1.4)[5], "(Not Finished) If the time is below zero (1 seconds left)..");
}

// A word the objectives do not know (a kind, or a unit's condition after
// its map id) is listed as an objective that never holds, with no line of
// its own; it counts, so the table fills. A map id is read as "%d" reads
// it; a timer on a unit with 0.4 s left still shows its seconds.
TEST(Objectives, AnUnknownWordIsListedAndNeverHolds) {
    CMission m;
    ASSERT_TRUE(m.ok);
    ASSERT_TRUE(m.Objectives().SetTable(3));
    const size_t lines = m.w.lines.size();
    EXPECT_TRUE(m.Condition({"Win", "x", "SOMETHING", "1"}));
    EXPECT_TRUE(m.Condition({"Win", "y", "ID", "101abc", "IS_SOMEWHERE"}));
    EXPECT_EQ(m.w.lines.size(), lines);
    EXPECT_EQ(m.Objectives().Records()[1]->UnitName(), std::string("Granite_LightTank"));
    EXPECT_TRUE(m.Condition({"Lost", "z", "ID", "101", "IS_ALIVE_AND_TIME_IS", "10"}));
    EXPECT_FALSE(m.Condition({"Win", "w", "TIME_IS", "1"}));
    EXPECT_EQ(m.w.lines.back(), "Map Error : Too many objectives listed.");
    m.Run(24);
    EXPECT_EQ(m.Events(kWin), 0);
    const std::string error = "(Not Finished) Error, the objective was not corretly programmed..";
    EXPECT_EQ(
        m.ListBefore(2, 0.4),
        CMission::Listing({error, error},
                          {"(Not Finished) If the unit 'Granite_LightTank' is alive (0 seconds left).."}));
}

// The objective record of the scene block: u8 active; u32 group; u32 kind;
// 4 x f32; u32 one unit's object id (-1: none); the 8-byte deadline; u32
// the template's project id, u16 its template id (-1, 65535: none); u32
// count, resources, side; u8 finished; the text; u8. A loaded record links
// every object of its unit's map id again and names it by its template; its
// template is the one whose id has the record's low 16 bits.
TEST(Objectives, TheObjectiveRecordOfTheSceneBlockIsTheLayouts) {
    CMission m;
    ASSERT_TRUE(m.ok);
    CUnit* second = m.Place("Granite_HeavyTank", -10, -20, m.local, 101);  // the same map id
    ASSERT_NE(second, nullptr);
    m.Objectives().SetTable(3);
    ASSERT_TRUE(m.Condition({"Lost", "Tanks", "ID", "101", "IS_DEAD"}));
    ASSERT_TRUE(m.Condition({"Win", "Build", "OBJECT", "Granite_LightTank", "4"}));
    ASSERT_TRUE(m.Condition({"Win", "Rich", "RESOURCES_IS", "500"}));
    const auto& records = m.Objectives().Records();
    struct SCase {
        size_t record;
        int32_t unit;
        uint32_t project;
        uint16_t templateId;
        int32_t count, resources;
        const char* text;
    } cases[] = {
        {0, second->m_objectId, 0xFFFFFFFFu, 0xFFFF, 0, 0,
         "Tanks"},  // the first linked, in the scene's order
        {1, -1, m.tank->m_template->m_projectId, static_cast<uint16_t>(m.tank->m_template->m_nodeId), 4, 0,
         "Build"},
        {2, -1, 0xFFFFFFFFu, 0xFFFF, 0, 500, "Rich"},
    };
    for (const SCase& c : cases) {
        const CObjective& o = *records[c.record];
        CStateArchive ar;
        o.Save(ar);
        const std::string text = c.text;
        ASSERT_EQ(ar.GetSize(), 1 + 4 + 4 + 16 + 4 + 8 + 4 + 2 + 12 + 1 + 2 + text.size() + 1) << c.text;
        const uint8_t* b = ar.GetData();
        EXPECT_EQ(static_cast<int32_t>(LE_LoadU32(b + 9 + 16)), c.unit) << c.text;
        EXPECT_EQ(LE_LoadU32(b + 37), c.project) << c.text;
        EXPECT_EQ(LE_LoadU16(b + 41), c.templateId) << c.text;
        EXPECT_EQ(static_cast<int32_t>(LE_LoadU32(b + 43)), c.count) << c.text;
        EXPECT_EQ(static_cast<int32_t>(LE_LoadU32(b + 47)), c.resources) << c.text;
        EXPECT_EQ(LE_LoadU16(b + 56), text.size()) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 58, text.size()), text);

        CObjective back;
        CStateArchive in(ar.GetData(), ar.GetSize(), CStateArchive::kApply);
        ASSERT_TRUE(back.Load(in, *m.w.scene)) << c.text;
        EXPECT_EQ(in.GetRemaining(), 0u);
        CStateArchive again;
        back.Save(again);
        EXPECT_EQ(again.GetBuffer(), ar.GetBuffer()) << c.text;
        EXPECT_EQ(back.m_template, o.m_template) << c.text;
    }
    // The unit's record names the tank; both objects of map id 101 are
    // linked again.
    CObjective back;
    CStateArchive ar;
    records[0]->Save(ar);
    CStateArchive in(ar.GetData(), ar.GetSize(), CStateArchive::kApply);
    ASSERT_TRUE(back.Load(in, *m.w.scene));
    ASSERT_EQ(back.m_units.size(), 2u);
    EXPECT_EQ(back.UnitName(), std::string(records[0]->UnitName()));
    CMission::Kill(m.tank);
    CMission::Kill(second);
    m.Run(30);
    EXPECT_TRUE(back.Check(*m.w.scene, 0, false));
}

}  // namespace
