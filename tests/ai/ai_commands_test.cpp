// The computer players' console rows through the game's interpreter, on a
// machine that hosts its local game: each row does what it says, and a bad
// id, race or argument gives a console line, never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/AIManager.h"
#include "ai/ComputerPlayer.h"
#include "app/Game.h"
#include "app/loop/GameClock.h"
#include "core/VFSTable.h"
#include "netgame/NetGame.h"
#include "tests/support/CommandConsole.h"
#include "tests/support/SessionPlayers.h"
#include "tests/support/TempDir.h"
#include "ui/Interface.h"
#include "world/World.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/space/WorldGrid.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"

namespace {

using Lines = std::vector<std::string>;

class AICommands : public ::testing::Test {
protected:
    void SetUp() override {
        game.LifeCycle().SetRootDir(dir.Win().c_str());
        game.SetClock(new CGameClock);
        SNWEEngineSetup setup;
        setup.threads = false;
        net = new CNetGame(game.Roles().Net(), setup);
        game.SetNetGame(net);
        game.CreateWorld(&root);
        // Two races, each with a start unit (a headquarters of its own).
        for (const char* name : {"Granite", "Coral"}) {
            CRace* race = new CRace(&PlayersOf(net), name);
            PlayersOf(net).m_races.insert(PlayersOf(net).m_races.begin(), race);
            CUnitTemplate* hq = new CUnitTemplate(&game.World()->Scene(), &root, 1, nullptr);
            hq->m_projectId = 1;
            hq->m_nodeId = static_cast<uint32_t>(PlayersOf(net).m_races.size());
            hq->m_name = (std::string(name) + "_HQ").c_str();
            race->m_startUnit = hq;
        }
        ai = new CAIManager(game.World(), net);
        game.SetAIManager(ai);
        console.Start(game);
        ASSERT_TRUE(net->IsHosting());
    }
    void TearDown() override {
        console.Stop();
        game.SetAIManager(nullptr);
        delete ai;
        game.DeleteWorld();
        delete net;
        game.SetNetGame(nullptr);
        delete game.Clock();
        game.SetClock(nullptr);
    }
    Lines Run(const char* text) { return console.Run(text); }
    // The game's clock from a counter the test moves.
    void StartClock() {
        CGameClock* clock = game.Clock();
        clock->SetCounterSource(&SCounter::Read, &counter, 1193182.0);
        clock->Start();
        clock->m_speedFactor = 1.0f;
        net->Session().SetTickLead(0.0f);
    }
    // One tick of the game, whatever the frames before it.
    void Tick() {
        const uint64_t ticks = game.FrameLoop().Ticks();
        for (int frames = 0; frames < 10 && game.FrameLoop().Ticks() == ticks; ++frames) {
            counter.now += game.Clock()->m_tickPeriod;
            game.FrameLoop().LogicTick();
        }
        ASSERT_NE(game.FrameLoop().Ticks(), ticks);
    }
    // The unit standing at x (-1: none).
    int32_t UnitAt(float x) {
        for (const SUnitView& u : game.World()->Query().AllUnits())
            if (std::fabs(u.x - x) < 0.01f) return u.id;
        return -1;
    }
    int Players() const { return net->CountPlayers(); }
    // A map of 128 x 128 and a computer player of id 4 (Coral) on it; null
    // when it is not there and active.
    CComputerPlayer* CoralOnAMap() {
        CWorld* world = game.World();
        if (!world->Grid().SetMapRect(-64, 64, 64, -64)) return nullptr;
        world->Grid().Reset();
        ai->InitializeCommanders("Test", "");
        if (Run("AI_AddCommander(4, \"Coral\");") != Lines()) return nullptr;
        CComputerPlayer* cp = ai->Find(4);
        return cp && cp->Active() ? cp : nullptr;
    }

    struct SCounter {
        uint64_t now = 1000;
        static uint64_t Read(void* ctx) { return static_cast<SCounter*>(ctx)->now; }
    } counter;
    CTempDir dir;
    CGame game{nullptr, "No datafile", g_VFS};
    CNetGame* net = nullptr;
    CAIManager* ai = nullptr;
    CE3DFrame root{nullptr};
    CCommandConsole console;
};

}  // namespace

TEST_F(AICommands, AddAndRemoveCommanders) {
    const int before = Players();
    // With an id and a race: a computer player's player of that race, named
    // by its id, in the session.
    EXPECT_EQ(Run("AI_AddCommander(4, \"Coral\");"), Lines());
    CPlayer* p = PlayerOf(net, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->m_name.GetText(), "Computer 4");
    EXPECT_TRUE(p->m_computer && p->m_computerHere);
    EXPECT_STREQ(p->m_race->m_name.GetText(), "Coral");
    EXPECT_NE(ai->Find(4), nullptr);
    // Without arguments: the session's next id, the first race nobody plays
    // (the local player plays the first race).
    LocalPlayerOf(net)->m_race = PlayersOf(net).FindRace("Granite");
    EXPECT_EQ(Run("AI_AddCommander();"), Lines());
    EXPECT_EQ(Players(), before + 2);
    EXPECT_EQ(ai->Count(), 2u);
    CPlayer* second = PlayerOf(net, 5);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->m_computer);

    // Refusals: a taken id, an unknown race, an id that is no number, no
    // such computer player pass in silence; a wrong count is said.
    for (const char* silent : {"AI_AddCommander(4, \"Granite\");", "AI_AddCommander(1, \"Granite\");",
                               "AI_AddCommander(9, \"Martians\");", "AI_AddCommander(\"x\", \"Coral\");",
                               "AI_RemoveCommander(99);", "AI_RemoveCommander(\"x\");"})
        EXPECT_EQ(Run(silent), Lines()) << silent;
    for (const char* wrong :
         {"AI_AddCommander(9);", "AI_AddCommander(9, \"Coral\", 3);", "AI_AddCommander(\"x\");"})
        EXPECT_EQ(Run(wrong), Lines{"Error in AI_AddCommander: Wrong number of arguments"}) << wrong;
    EXPECT_EQ(Run("AI_RemoveCommander;"), Lines{"Error in AI_RemoveCommander: To few arguments"});
    EXPECT_EQ(ai->Count(), 2u);
    // The row's syntax is its own text.
    EXPECT_EQ(Run("Syntax(AI_AddCommander);"), Lines{"AI_AddCommander [FLOAT]"});
    EXPECT_EQ(PlayerOf(net, 9), nullptr);

    // Removed: the computer player goes at once, its player through the
    // session.
    EXPECT_EQ(Run("AI_RemoveCommander(4);"), Lines());
    EXPECT_EQ(ai->Find(4), nullptr);
    EXPECT_EQ(ai->Count(), 1u);

    // A reset of the session deletes the computer player's player; a player
    // of another machine that later takes its id is never played by it.
    net->ResetGame(true);
    EXPECT_EQ(PlayerOf(net, 5), nullptr);
    NewPlayerOf(net, 5)->InsertSorted();
    ai->InitializeCommanders("Skerry", "");
    EXPECT_EQ(ai->Count(), 0u);
}

// Two players never share a colour: when the player takes the colour a
// computer player wears, the computer player takes the first of the server's
// colours that nobody wears (the one the player put off is free again); one
// whose colour differs keeps it.
TEST_F(AICommands, AComputerPlayerGivesUpThePlayersColour) {
    CPlayer* local = LocalPlayerOf(net);
    ASSERT_NE(local, nullptr);
    const float blue[3] = {40, 90, 240};
    for (int i = 0; i < 3; ++i) local->m_colour[i] = blue[i];
    ASSERT_EQ(Run("AI_AddCommander(4, \"Coral\");"), Lines());
    ASSERT_EQ(Run("AI_AddCommander(5, \"Granite\");"), Lines());
    CPlayer* a = PlayerOf(net, 4);
    CPlayer* b = PlayerOf(net, 5);
    ASSERT_TRUE(a && b);
    net->Lobby().ClearServerColours();
    net->Lobby().AddServerColour(220, 40, 40);
    net->Lobby().AddServerColour(40, 90, 240);
    net->Lobby().AddServerColour(40, 190, 60);
    net->Lobby().AddServerColour(235, 200, 30);
    auto apart = [](const float* x, const float* y) {
        return std::fabs(x[0] - y[0]) + std::fabs(x[1] - y[1]) + std::fabs(x[2] - y[2]) >= 60.0f;
    };
    ASSERT_TRUE(apart(a->m_colour, b->m_colour) && apart(a->m_colour, blue) && apart(b->m_colour, blue));
    const float taken[3] = {a->m_colour[0], a->m_colour[1], a->m_colour[2]};
    const float kept[3] = {b->m_colour[0], b->m_colour[1], b->m_colour[2]};
    EXPECT_EQ(net->Lobby().ComputersGiveUpColour(local->m_id, taken), 1);
    EXPECT_TRUE(apart(a->m_colour, taken));
    EXPECT_TRUE(apart(a->m_colour, kept));
    EXPECT_EQ(b->m_colour[0], kept[0]);
    EXPECT_EQ(b->m_colour[2], kept[2]);
    // Nothing near: nobody changes.
    const float grey[3] = {128, 128, 128};
    EXPECT_EQ(net->Lobby().ComputersGiveUpColour(local->m_id, grey), 0);
}

// A computer player added without a race while the races are made (a
// set-up after an earlier game) shows at once the race it will play, the
// first one no other player starts with, and the map's load keeps it: the
// set-up never lists one race while the game gives it another.
TEST_F(AICommands, AComputerPlayerShowsTheRaceItWillPlayFromTheStart) {
    LocalPlayerOf(net)->m_race = PlayersOf(net).FindRace("Granite");
    const int32_t id = net->NextPlayerId();
    ASSERT_EQ(Run("AI_AddCommander();"), Lines());
    CPlayer* computer = PlayerOf(net, id);
    ASSERT_TRUE(computer && computer->m_race);
    EXPECT_STREQ(computer->m_race->m_name.GetText(), "Coral");
    ai->InitializeCommanders("Test", "");
    ASSERT_NE(computer->m_race, nullptr);
    EXPECT_STREQ(computer->m_race->m_name.GetText(), "Coral");
}

TEST_F(AICommands, SettingsAndTheRowsThatActOnACommander) {
    EXPECT_EQ(Run("AI_Active(2); AI_Active;"), Lines{"AI_Active = 1"});
    EXPECT_EQ(Run("AI_Active(0); AI_Active;"), Lines{"AI_Active = 0"});
    EXPECT_EQ(Run("AI_Debug;"), Lines{"AI_Debug( 1/0 )"});
    EXPECT_EQ(Run("AI_Debug(1);"), Lines());
    EXPECT_TRUE(ai->Debug());
    // An argument that is no number changes nothing.
    EXPECT_EQ(Run("AI_Debug(\"x\");"), Lines());
    EXPECT_TRUE(ai->Debug());

    const struct {
        const char* statement;
        Lines lines;
    } rows[] = {
        {"AI_AttackWithCommander;", {"AI_AttackWithCommander( ObjectGroup )"}},
        // Without such a computer player or player: nothing, in silence.
        {"AI_AttackWithCommander(7);", {}},
        {"AI_CentreCameraToTeam;", {"Error in AI_CentreCameraToTeam: To few arguments"}},
        {"AI_CentreCameraToTeam(7);", {}},
        {"AI_CommanderColor(3, 1, 0);", {"Error in AI_CommanderColor: To few arguments"}},
        {"AI_CommanderColor(7, 1, 0, 0);", {}},
        {"AI_CommanderColor(me, 1, 0, 0);", {}},
        {"AI_Resources(1);", {}},
        {"AI_Resources(1, 2, 3);", {}},
        {"AI_Resources(7, 100);", {}},
        {"AI_ReadBuildDNA;", {"Error in AI_ReadBuildDNA: To few arguments"}},
        {"AI_StartLogBuild;", {"Error in AI_StartLogBuild: To few arguments"}},
        {"AI_ReadBuildDNA(1); AI_StartLogBuild(1); AI_Attack;", {}},
        {"SetPlayer;", {"Error in SetPlayer: To few arguments"}},
        {"SetPlayer(7);", {}},
        {"AI_Create(\"Tank\", \"\", 1.0, 0, 0);", {"Tank", "X1 invalid"}},
        {"AI_Create(\"Tank\", 1.0, 2.0, 0, 3, \"\");", {"Tank", "UID invalid"}},
        {"AI_Create(\"Tank\", 1.0, 2.0, 0, 300, 5);", {"Tank", "Layer invalid"}},
        {"AI_Create(\"Tank\", 1.0, 2.0, 0, 3, 5);", {"AI_Create: no template Tank"}},
    };
    for (const auto& r : rows) EXPECT_EQ(Run(r.statement), r.lines) << r.statement;
    // The monitor's window where no video driver can start: said on the
    // standard error stream, and the game goes on (the window itself:
    // monitor_window_test).
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string saved = driver ? driver : "";
    auto startWithoutWindow = [&] {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        EXPECT_EQ(Run("AI_StartMonitor;"), Lines());
        if (driver)
            setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    };
    startWithoutWindow();
    ASSERT_NE(ai->Monitor(), nullptr);
    EXPECT_FALSE(ai->Monitor()->IsOpen());

    // A commander with a base: the camera looks at it; its colour (0 to 1)
    // is asked of the session for every machine.
    ASSERT_EQ(Run("AI_AddCommander(3, \"Granite\");"), Lines());
    // Opened again without a window: it still lists the computer players.
    startWithoutWindow();
    ASSERT_NE(ai->Monitor(), nullptr);
    EXPECT_EQ(ai->Monitor()->Selected(), "Computer 3");
    SAIUnits units;
    SUnitView hq;
    hq.id = 50;
    hq.ownerId = 3;
    hq.tmpl = static_cast<const CUnitTemplate*>(PlayersOf(net).FindRace("Granite")->m_startUnit);
    hq.x = 12.0f;
    hq.z = -30.0f;
    units.all.push_back(hq);
    ai->UpdateBases(units);
    EXPECT_EQ(Run("AI_CentreCameraToTeam(3);"), Lines());
    EXPECT_FLOAT_EQ(game.Interface()->Camera().GroundX(), 12.0f);
    EXPECT_FLOAT_EQ(game.Interface()->Camera().GroundZ(), -30.0f);
    EXPECT_EQ(Run("AI_CommanderColor(3, 1, 0, 0.5);"), Lines());
    EXPECT_EQ(Run("AI_AttackWithCommander(3);"), Lines());

    // SetPlayer: this machine plays the player from now on.
    EXPECT_EQ(Run("SetPlayer(3);"), Lines());
    EXPECT_EQ(LocalPlayerOf(net), PlayerOf(net, 3));
}

// AI_ReadInitParameters reads the difficulty's InitParameters file of the
// player's race: a spread above the default is cut to the default, a bool
// is switched by its first number, a comment skips its line.
TEST_F(AICommands, ReadInitParametersTakesTheLearningFile) {
    ASSERT_EQ(Run("AI_AddCommander(3, \"Granite\");"), Lines());
    ai->InitializeCommanders("Skerry", (dir.Win() + "\\Maps\\Skerry").c_str());
    CComputerPlayer* cp = ai->Find(3);
    ASSERT_TRUE(cp && cp->Active());
    dir.Write("AIVALUES/Granite/InitParameters0.ai",
              "// InstantAttack 1\nDefendRadius 10 20\nattackDistanceIncrement 2.5 0.5\ncheating 0 0\n");
    EXPECT_EQ(Run("AI_ReadInitParameters;"), Lines());
    const CAIParameter& defend = cp->Parameter(CComputerPlayer::kDefendRadius);
    EXPECT_EQ(defend.def, 10.0f);
    EXPECT_EQ(defend.spread, 10.0f);
    EXPECT_GE(defend.value, 0.0f);
    EXPECT_LT(defend.value, 20.0f);
    EXPECT_EQ(cp->IntParameter(CComputerPlayer::kCheating), 0);
    EXPECT_EQ(cp->Parameter(CComputerPlayer::kInstantAttack).value, 0.0f);
    const float distance = cp->Parameter(CComputerPlayer::kAttackDistanceIncrement).value;
    EXPECT_GE(distance, 2.0f);
    EXPECT_LT(distance, 3.0f);
    // The map's own file comes first (the shared one is not read then: a
    // key it lacks keeps its value); a bool's first number switches it.
    dir.Write("Maps/Skerry/AI/Granite/InitParameters0.ai", "InstantAttack 1 0\nDefendRadius 30 0\n");
    EXPECT_EQ(Run("AI_ReadInitParameters;"), Lines());
    EXPECT_EQ(cp->Parameter(CComputerPlayer::kInstantAttack).value, 1.0f);
    EXPECT_EQ(cp->IntParameter(CComputerPlayer::kDefendRadius), 30);
    EXPECT_EQ(cp->IntParameter(CComputerPlayer::kCheating), 0);
    // A bool's first number 0 does not switch it off.
    dir.Write("Maps/Skerry/AI/Granite/InitParameters0.ai", "InstantAttack 0 0\nDefendRadius 30 0\n");
    EXPECT_EQ(Run("AI_ReadInitParameters;"), Lines());
    EXPECT_EQ(cp->Parameter(CComputerPlayer::kInstantAttack).value, 1.0f);
    // Without a map no file is read, not even the shared one.
    ai->InitializeCommanders("", "");
    dir.Write("AIVALUES/Granite/InitParameters0.ai", "DefendRadius 77 0\n");
    EXPECT_EQ(Run("AI_ReadInitParameters;"), Lines());
    EXPECT_LT(cp->IntParameter(CComputerPlayer::kDefendRadius), 77);
}

// The session's reset of the game starts the computer players afresh (all
// gone, the manager active again); a unit the world releases reaches every
// computer player's danger grid through the manager the game gave the
// world.
TEST_F(AICommands, AGameResetStartsAfreshAndAReleasedUnitReachesTheDangerGrid) {
    CComputerPlayer* cp = CoralOnAMap();
    ASSERT_NE(cp, nullptr);
    ASSERT_EQ(cp->Grid().Columns(), 129);

    CTessarakObjectTemplate* hq = PlayersOf(net).FindRace("Granite")->m_startUnit;
    const float at[3] = {10.0f, 0.0f, -20.0f};
    CTessarakObject* o = game.World()->Scene().CreateObjectByClass(hq, at, PlayerOf(net, 1),
                                                                   game.World()->Scene().m_idTable.NewId());
    ASSERT_TRUE(o && o->IsUnit());
    CUnit* unit = static_cast<CUnit*>(o);
    unit->m_valueLost = 55.0f;
    unit->m_valueDestroyed = 21.0f;
    unit->Release();
    int32_t c, r;
    cp->Grid().CellOf(10.0f, -20.0f, &c, &r);
    EXPECT_EQ(cp->Grid().At(c, r), 5 - 2);

    EXPECT_EQ(Run("AI_Active(0);"), Lines());
    net->ResetGame(true);
    EXPECT_EQ(ai->Count(), 0u);
    EXPECT_EQ(ai->m_active, 1);
    // While the session is destroyed the computer players stay.
    ai->InitializeCommanders("Test", "");
    ASSERT_EQ(Run("AI_AddCommander(4, \"Coral\");"), Lines());
    ai->ResetOnGameReset(true);
    EXPECT_EQ(ai->Count(), 1u);
}

// A tick's orders take effect before the computer players' turn, and what
// left the game goes before it: in the tick whose order makes a unit the
// computer players see it, and a unit queued for deletion they no longer
// see in the tick that takes it away.
TEST_F(AICommands, TheComputerPlayersTurnSeesTheTicksOrdersAndNotWhatLeft) {
    StartClock();
    ASSERT_NE(CoralOnAMap(), nullptr);
    auto tick = [&] { ASSERT_NO_FATAL_FAILURE(Tick()); };

    CTessarakObjectTemplate* hq = PlayersOf(net).FindRace("Granite")->m_startUnit;
    game.MapLoading().RequestCreateUnit(hq, 30.0f, 0.0f, 30.0f, 0.0f, 0.0f, -1, 0, 1, nullptr);
    int32_t made = -1;
    for (int i = 0; i < 50 && made == -1; ++i) {
        tick();
        made = UnitAt(30.0f);
    }
    ASSERT_NE(made, -1);
    EXPECT_NE(ai->UnitsOfLastTick().Find(made), nullptr);

    CTessarakObject* unit = game.World()->Scene().m_idTable.Find(made);
    ASSERT_NE(unit, nullptr);
    unit->QueueForDeletion();
    tick();
    EXPECT_EQ(UnitAt(30.0f), -1);
    EXPECT_EQ(ai->UnitsOfLastTick().Find(made), nullptr);
}

// AI_Create with five arguments takes the next map id as the create runs:
// two asked in one frame get two ids (the scene's highest map id rises only
// when the first is made).
TEST_F(AICommands, TwoUnitsCreatedInOneFrameTakeTwoMapIds) {
    StartClock();
    ASSERT_NE(CoralOnAMap(), nullptr);
    const std::string name = PlayersOf(net).FindRace("Granite")->m_startUnit->m_name.GetText();
    const std::string two =
        "AI_Create(\"" + name + "\", 30.0, 30.0, 1, 0); AI_Create(\"" + name + "\", -30.0, 30.0, 1, 0);";
    ASSERT_EQ(Run(two.c_str()), Lines());
    int32_t first = -1, second = -1;
    for (int i = 0; i < 50 && (first == -1 || second == -1); ++i) {
        ASSERT_NO_FATAL_FAILURE(Tick());
        first = UnitAt(30.0f);
        second = UnitAt(-30.0f);
    }
    ASSERT_TRUE(first != -1 && second != -1);
    const CTessarakObject* a = game.World()->Scene().m_idTable.Find(first);
    const CTessarakObject* b = game.World()->Scene().m_idTable.Find(second);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->m_mapId, b->m_mapId);
    EXPECT_EQ(game.World()->Scene().m_highestMapId, std::max(a->m_mapId, b->m_mapId));
}

TEST_F(AICommands, TheRaceListNamesEachRacesStartUnit) {
    new CRace(&PlayersOf(net), "Drift");  // no start unit; the list frees it
    Lines lines = Run("ListRaces();");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(60, 10), "Start Unit");
    // Each race's row: its name in the second column, its start unit's name
    // (NoStartUnit for none) in the third, each column 50 wide.
    std::vector<std::pair<std::string, std::string>> want = {
        {"Granite", "Granite_HQ"}, {"Coral", "Coral_HQ"}, {"Drift", "NoStartUnit"}};
    for (const auto& w : want) {
        bool found = false;
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].size() < 60 || lines[i].compare(10, w.first.size() + 1, w.first + " ") != 0)
                continue;
            found = true;
            EXPECT_EQ(lines[i].substr(60), w.second + std::string(50 - w.second.size(), ' ')) << lines[i];
        }
        EXPECT_TRUE(found) << w.first;
    }
}

// AI_Active 0: the tick does nothing at all (the computer player neither
// steps nor takes the units that came), and the cheat's share on every
// machine goes to 0 at once; AI_Active 1 brings both back.
TEST_F(AICommands, WithAIActiveOffTheTickDoesNothing) {
    StartClock();
    CComputerPlayer* cp = CoralOnAMap();
    ASSERT_NE(cp, nullptr);
    ASSERT_NO_FATAL_FAILURE(Tick());
    const int32_t share = cp->CheatShare();
    ASSERT_GT(share, 0);
    EXPECT_EQ(cp->m_cheatSent, share);

    EXPECT_EQ(Run("AI_Active(0);"), Lines());
    EXPECT_EQ(cp->m_cheatSent, 0);
    const int32_t phase = cp->Phase();
    CTessarakObjectTemplate* hq = PlayersOf(net).FindRace("Granite")->m_startUnit;
    game.MapLoading().RequestCreateUnit(hq, 30.0f, 0.0f, 30.0f, 0.0f, 0.0f, -1, 0, 1, nullptr);
    for (int i = 0; i < 30; ++i) ASSERT_NO_FATAL_FAILURE(Tick());
    const int32_t made = UnitAt(30.0f);
    ASSERT_NE(made, -1);
    EXPECT_EQ(cp->Phase(), phase);
    EXPECT_EQ(ai->UnitsOfLastTick().Find(made), nullptr);
    EXPECT_EQ(PlayerOf(net, 4)->m_attributeWord, 0);

    EXPECT_EQ(Run("AI_Active(1);"), Lines());
    ASSERT_NO_FATAL_FAILURE(Tick());
    EXPECT_NE(cp->Phase(), phase);
    EXPECT_NE(ai->UnitsOfLastTick().Find(made), nullptr);
    EXPECT_EQ(cp->m_cheatSent, share);
}
