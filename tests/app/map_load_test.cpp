// The map load on a game object without a display: the map box found through
// the file table, its objects file placed, the grid sized from the map, and
// a missing box or a bad map name refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/Game.h"
#include "app/GameRoles.h"
#include "app/loop/GameClock.h"
#include "app/start/MapLoading.h"
#include "app/start/Progress.h"
#include "core/VFSFile.h"
#include "core/VFSTable.h"
#include "e3d/Frame.h"
#include "netgame/NetGame.h"
#include "tests/support/TempDir.h"
#include "tools/lib/PackWriter.h"
#include "ui/Interface.h"
#include "world/World.h"
#include "world/editing/MapObjects.h"
#include "world/objects/TessarakObject.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/templates/ObjectTemplate.h"

namespace {
class MapLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.LifeCycle().SetRootDir(dir.Win().c_str());
        game.SetClock(new CGameClock);
        game.SetNetGame(new CNetGame(game.Roles().Net()));
        game.SetInterface(new CInterface(game.Roles().Interface()));
        game.CreateWorld(&root);
        rock = new CTessarakObjectTemplate(&game.World()->Scene(), &root, 1, nullptr);
        rock->m_projectId = 1;
        rock->m_nodeId = 20;
        rock->m_name = "Rock";
    }
    void TearDown() override {
        game.DeleteWorld();
        delete game.Interface();
        delete game.NetGame();
        delete game.Clock();
        game.SetInterface(nullptr);
        game.SetNetGame(nullptr);
        game.SetClock(nullptr);
    }
    // A map box in the map's folder, entered into the global file table.
    void WriteBox(const char* map, const SMapObjects& objects) {
        std::vector<uint8_t> bin;
        MapObjects_Encode(objects, bin);
        CPackWriter pack;
        pack.Add("visual.bin", std::string(bin.begin(), bin.end()));
        std::string rel = std::string("Maps/") + map + "/MapData.box";
        ASSERT_TRUE(dir.Write(rel, ""));  // makes the map's folder
        ASSERT_TRUE(pack.WriteTo(dir.File(rel)));
        g_VFS.AddDiskFile(dir.WinFile(rel).c_str());
    }

    CTempDir dir;
    CGame game{nullptr, "No datafile", g_VFS};
    CE3DFrame root{nullptr};
    CTessarakObjectTemplate* rock = nullptr;
};

TEST_F(MapLoadTest, LoadsTheBoxObjectsAndStartPositions) {
    SMapObjects objects;
    objects.startX = {-30.0f, 30.0f};
    objects.startZ = {-30.0f, 30.0f};
    SMapObjectRecord r;
    r.templateId = 20;
    r.projectId = 1;
    r.x = 5.0f;
    r.z = -6.0f;
    r.mapId = 3;
    objects.objects = {r, r};
    objects.objects[1].templateId = 77;  // no such template: skipped
    WriteBox("Isle", objects);
    ASSERT_TRUE(game.MapLoading().SetMapName("Isle"));
    // A notice of the game before (a player who left, say) ends with that game.
    CConsole& console = game.Interface()->Console();
    console.Init(CConsole::kScrollBackLines, 17, 8);
    console.Print("Clienty disconnected", false, 255, 255, 255, true);
    ASSERT_STREQ(console.GetScreenLine(0)->text.GetText(), "Clienty disconnected");
    game.MapLoading().LoadMap();
    EXPECT_STREQ(console.GetScreenLine(0)->text.GetText(), "");
    CGameScene* scene = &game.World()->Scene();
    EXPECT_EQ(scene->StartPositionCount(), 2);
    ASSERT_EQ(scene->m_objectCount, 1);
    EXPECT_EQ(scene->m_allObjects->m_template, rock);
    EXPECT_EQ(scene->m_allObjects->m_position[0], 5.0f);
    EXPECT_EQ(scene->m_allObjects->m_mapId, 3);
    EXPECT_TRUE(game.GameLoading());
    EXPECT_EQ(game.GuiWord(), 0);
    game.MapLoading().AfterMapLoad();
    EXPECT_TRUE(game.MapLoading().MapLoaded());
}

// A loose box is read as it is on the disk when a game starts: one opened
// through the file table while it was cut short (the table then keeps the
// short size) and written whole again is a map again, and one cut short
// after it was opened whole is refused.
TEST_F(MapLoadTest, ALooseBoxIsReadAsItIsOnTheDiskNow) {
    SMapObjects objects;
    objects.startX = {-30.0f, 30.0f};
    objects.startZ = {-30.0f, 30.0f};
    WriteBox("Reef", objects);
    ASSERT_TRUE(game.MapLoading().SetMapName("Reef"));
    const std::string whole = dir.Read("Maps/Reef/MapData.box");
    ASSERT_GT(whole.size(), 16u);
    auto openThroughTable = [&] {
        CVFSFile f;
        ASSERT_TRUE(f.Open(dir.WinFile("Maps/Reef/MapData.box").c_str(), CVFSFile::kModeRead, &g_VFS));
        f.Close();
    };
    ASSERT_TRUE(dir.Write("Maps/Reef/MapData.box", whole.substr(0, 6)));
    openThroughTable();
    EXPECT_FALSE(game.MapLoading().CanStartOnMap());
    ASSERT_TRUE(dir.Write("Maps/Reef/MapData.box", whole));
    EXPECT_TRUE(game.MapLoading().CanStartOnMap());
    EXPECT_TRUE(game.MapLoading().HasMapBox("Reef"));
    openThroughTable();
    ASSERT_TRUE(dir.Write("Maps/Reef/MapData.box", whole.substr(0, 6)));
    EXPECT_FALSE(game.MapLoading().CanStartOnMap());
}

TEST_F(MapLoadTest, MissingBoxAndBadNamesGoBackToTheLobby) {
    ASSERT_TRUE(game.MapLoading().SetMapName("Nowhere"));
    game.MapLoading().LoadMap();
    EXPECT_EQ(game.GuiWord(), 1);
    EXPECT_FALSE(game.GameLoading());
    for (const char* bad : {"..", "..\\Scripts", "C:\\x", "a/b", ""}) {
        EXPECT_FALSE(game.MapLoading().SetMapName(bad)) << bad;
        EXPECT_STREQ(game.MapLoading().MapName().GetText(), "Nowhere");
    }
}
}  // namespace

// The game's own creation by a template's id pair: under the scene's root
// frame for the owner with the object id, or under a frame given; an id pair
// no template has makes nothing.
TEST_F(MapLoadTest, CreateUnitForMakesAnObjectOfATemplatesIdPair) {
    CGameScene* scene = &game.World()->Scene();
    CPlayer* local = scene->LocalPlayer();
    ASSERT_TRUE(local);
    CTessarakObject* o = game.MapLoading().CreateUnitForLocalPlayer(1, 20, 5.0f, -6.0f, local->m_id, 40);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->m_template, rock);
    EXPECT_EQ(o->m_owner, local);
    EXPECT_EQ(o->m_objectId, 40);
    EXPECT_EQ(o->m_position[0], 5.0f);
    EXPECT_EQ(o->m_position[2], -6.0f);
    EXPECT_EQ(o->m_parent, scene->m_rootFrame);
    EXPECT_EQ(scene->m_idTable.Find(40), o);

    // Hung on the first object: it moves with it.
    CTessarakObject* hung =
        game.MapLoading().CreateUnitFor(1, 20, 1.0f, 2.0f, scene->NeutralPlayer()->m_id, o, 41);
    ASSERT_TRUE(hung);
    EXPECT_EQ(hung->m_parent, o);
    EXPECT_EQ(hung->m_owner, scene->NeutralPlayer());

    EXPECT_EQ(game.MapLoading().CreateUnitForLocalPlayer(1, 77, 0.0f, 0.0f, local->m_id, 42), nullptr);
    EXPECT_EQ(game.MapLoading().CreateUnitForLocalPlayer(2, 20, 0.0f, 0.0f, local->m_id, 43), nullptr);
    EXPECT_EQ(game.MapLoading().CreateUnitFor(1, 20, 0.0f, 0.0f, local->m_id, nullptr, 40),
              nullptr);  // the id is taken
    EXPECT_EQ(scene->m_objectCount, 2);

    // An id of no player of the session makes an object nobody owns.
    CTessarakObject* unowned = game.MapLoading().CreateUnitForLocalPlayer(1, 20, 8.0f, 8.0f, 777, 44);
    ASSERT_TRUE(unowned);
    EXPECT_EQ(unowned->m_owner, nullptr);
}

// The game start's progress entry stands through the map load, so that the
// map's finish sets its last step (the third of three) on it, and goes when
// the game loop runs; a start that fails takes it away at once.
TEST(GameStartProgress, StandsUntilTheGameLoopRuns) {
    const char* build = std::getenv("TESSARAK_BUILD");
    if (!build) GTEST_SKIP() << "TESSARAK_BUILD is not set: run through ctest";
    CGame game{nullptr, "No datafile", g_VFS};
    CE3DFrame root{nullptr};
    game.SetClock(new CGameClock);
    game.SetNetGame(new CNetGame(game.Roles().Net()));
    game.SetInterface(new CInterface(game.Roles().Interface()));
    game.CreateWorld(&root);
    std::string installed = "Z:";
    for (char c : std::string(build) + "/install/Tessarak") installed += c == '/' ? '\\' : c;
    for (const char* rootDir : {"Z:\\nowhere", installed.c_str()}) {
        game.LifeCycle().SetRootDir(rootDir);
        const bool started = game.MapLoading().StartGame() == 1;
        EXPECT_EQ(started, rootDir == installed.c_str()) << rootDir;
        if (!started) {
            EXPECT_EQ(game.Progress()->Top(), nullptr);
            continue;
        }
        ASSERT_NE(game.Progress()->Top(), nullptr);
        EXPECT_EQ(game.Progress()->Top()->stepIndex, 0.0f);
        game.MapLoading().AfterMapLoad();
        ASSERT_NE(game.Progress()->Top(), nullptr);
        EXPECT_EQ(game.Progress()->Top()->stepIndex, 1.0f);
        game.EndStartProgress();  // what SETGAMELOOP's handler calls
        EXPECT_EQ(game.Progress()->Top(), nullptr);
    }
    game.DeleteWorld();
    delete game.Interface();
    delete game.NetGame();
    delete game.Clock();
    game.SetInterface(nullptr);
    game.SetNetGame(nullptr);
    game.SetClock(nullptr);
}
