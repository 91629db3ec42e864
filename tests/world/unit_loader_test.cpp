// Loading the unit file: the effect scripts around it, races and the effect
// system from the global settings, every template's keys, sorted build
// lists and template list, the players' races, loading once per name, and
// the size values derived from the shapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/WorldTestHost.h"
#include "tools/lib/PackedProjectWriter.h"
#include "world/players/Player.h"
#include "world/sight/ExplosionManager.h"
#include "world/templates/Project.h"
#include "world/templates/UnitTemplate.h"

namespace {

SPackedNode Node(const char* key, uint32_t id, const char* name, CPropertyPairs config = {},
                 std::vector<SPackedNode> children = {}) {
    SPackedNode n;
    n.classKey = key;
    n.projectId = 1;
    n.nodeId = id;
    n.name = name;
    n.config = std::move(config);
    n.children = std::move(children);
    return n;
}

class UnitLoaderTest : public ::testing::Test {
protected:
    UnitLoaderTest() : list(nullptr, host.scene) {
        host.SetProjects(&list);
        SPackedProject p;
        p.projectId = 1;
        SPackedNode sounds = Node("CBaseClass", 90, "!GUISounds", {{"LowPower", "lowpower.wav"}});
        SPackedNode races =
            Node("CBaseClass", 81, "!Races", {},
                 {Node("CBaseClass", 82, "!Default", {{"StartUnit", "hq"}}),
                  Node("CBaseClass", 83, "!Watching", {{"Hidden", "1"}}),
                  Node("CBaseClass", 84, "!Granite",
                       {{"StartUnit", "HQ"},
                        {"BuildEffect", "wirelightning"},
                        {"AutoExplosionNumObjects", "3"},
                        {"AutoExplosionObject1", "HQ"},
                        {"AutoExplosionObject3", "Tank"},
                        {"CableObject", "Nothing"}},
                       {sounds}),
                  Node("CBaseClass", 85, "!Coral", {{"BuildEffect", "IceScale"}, {"Hidden", "1"}})});
        SPackedNode effects = Node("CBaseClass", 86, "!EffectSystem", {{"WireLightningObject", "Tank"}});
        SPackedNode hq = Node("CUnit", 10, "HQ",
                              {{"HasBuildCaps", "1"},
                               {"BuildMethod", "Internal"},
                               {"BuildPowerAdd", "1"},
                               {"CanBuildUnit", "Tank"},
                               {"CanBuildUnit", "scout"},
                               {"CanBuildUnit", "Harvester"}});
        hq.shape = PackedProject_MakeBox(4.0f, 1.0f, 3.0f);
        hq.config.push_back({"Forceradius", "3.5"});
        SPackedNode tank = Node("CUnit", 11, "Tank", {{"BuildListPriority", "5"}, {"Density", "2"}});
        tank.shape = PackedProject_MakeBox(1.0f, 0.5f, 1.5f);
        tank.scale[0] = 2.0f;
        SPackedNode harvester =
            Node("CUnit", 13, "Harvester", {{"BuildListPriority", "3"}, {"flatRadiusScaling", "0.5"}});
        harvester.shape = PackedProject_MakeBox(2.0f, 1.0f, 1.0f);
        p.templates = {Node("CBaseClass", 80, "!GlobalSettings", {}, {races, effects}),
                       hq,
                       tank,
                       Node("CUnit", 12, "Scout", {{"BuildListPriority", "1"}}),
                       harvester,
                       Node("CGridMember", 14, "Game_Resource_Spot"),
                       Node("CBaseClass", 15, "a_shell")};
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(PackedProject_Build(bytes, p));
        EXPECT_TRUE(dir.Write("Units/PackedProject.VXP", std::string(bytes.begin(), bytes.end())));
        host.root = dir.Win();
        host.players->m_local->m_raceName = "granite";
    }
    std::string Units() const { return dir.WinFile("Units"); }

    CWorldTestHost host;
    CTempDir dir;
    CProjectList list;
};

}  // namespace

TEST_F(UnitLoaderTest, LoadsRacesEffectsAndTemplatesOnce) {
    CGameScene& scene = *host.scene;
    CPlayerList& players = *host.players;
    ASSERT_TRUE(scene.LoadUnits(Units().c_str()));
    EXPECT_NE(host.FindLine("Loading units from packed file..."), "");
    EXPECT_NE(host.FindLine("Parsing custom settings (and loading sounds)"), "");
    // The four effect scripts, from the units folder, around the load.
    const std::string fx = host.root + "\\Units\\Special Effects\\";
    EXPECT_EQ(host.scripts,
              (std::vector<std::string>{fx + "Emitters.cfg", fx + "Explosions.cfg",
                                        fx + "EmitterMaterials.cfg", fx + "ExplosionsSettings.cfg"}));
    // The game's texture settings went to the screen once, before any script
    // and the project's textures.
    EXPECT_EQ(host.settingsCopies, std::vector<size_t>{0});

    // Races: "!Default" and "!Watching" configure the two the game has; the
    // others are new races named without their mark.
    CRace* granite = players.FindRace("Granite");
    CRace* coral = players.FindRace("Coral");
    ASSERT_NE(granite, nullptr);
    ASSERT_NE(coral, nullptr);
    EXPECT_EQ(players.m_races.size(), 4u);
    CTessarakObjectTemplate* hq = scene.FindTemplate("HQ");
    CTessarakObjectTemplate* tank = scene.FindTemplate("Tank");
    EXPECT_EQ(players.m_defaultRace->m_startUnit, hq);
    EXPECT_EQ(players.m_watchingRace->m_hidden, 1);
    EXPECT_EQ(players.m_watchingRace->m_watching, 1);
    EXPECT_EQ(granite->m_startUnit, hq);
    EXPECT_EQ(granite->m_buildEffect, 0);  // the name's case is the key's
    EXPECT_EQ(coral->m_buildEffect, 3);
    EXPECT_EQ(granite->m_autoExplosionObjects, (std::vector<CTessarakObjectTemplate*>{hq, nullptr, tank}));
    EXPECT_EQ(granite->m_cableObject, nullptr);
    EXPECT_EQ(granite->m_node->m_name.EqualsNoCase("!Granite"), true);
    EXPECT_EQ(host.explosions->m_wireLightningObject, tank);
    EXPECT_EQ(scene.m_spotTemplate, scene.FindTemplate("Game_Resource_Spot"));
    EXPECT_EQ(scene.m_globalSettings, scene.FindTemplate("!GlobalSettings"));
    // The players' races from their names.
    EXPECT_EQ(players.m_local->m_race, granite);

    // Keys were read, build lists sorted by priority, templates by name.
    CUnitTemplate* builder = static_cast<CUnitTemplate*>(hq);
    std::vector<std::string> offered;
    for (CUnitTemplateBuildEntry* e = builder->m_buildList; e; e = e->m_next)
        offered.push_back(e->m_template->m_name.GetText());
    EXPECT_EQ(offered, (std::vector<std::string>{"Scout", "Harvester", "Tank"}));
    std::vector<std::string> names;
    for (CTessarakObjectTemplate* t = scene.m_templates; t; t = t->m_listNext)
        names.push_back(t->m_name.GetText());
    EXPECT_EQ(names, (std::vector<std::string>{"!GlobalSettings", "a_shell", "Game_Resource_Spot",
                                               "Harvester", "HQ", "Scout", "Tank"}));

    // The same name in any case is loaded already: nothing runs again.
    host.scripts.clear();
    std::string upper = Units();
    for (char& c : upper) c = char(toupper(c));
    EXPECT_TRUE(scene.LoadUnits(upper.c_str()));
    EXPECT_TRUE(host.scripts.empty());
    EXPECT_EQ(host.settingsCopies.size(), 1u);
    EXPECT_EQ(players.m_races.size(), 4u);
}

TEST_F(UnitLoaderTest, AFailedLoadSaysSoAndTheNextCallTriesAgain) {
    CGameScene& scene = *host.scene;
    ASSERT_TRUE(scene.LoadUnits(Units().c_str()));
    EXPECT_FALSE(scene.LoadUnits(dir.WinFile("Nowhere").c_str()));
    EXPECT_NE(host.FindLine("Failed to load units"), "");
    // Nothing of the old project is left half-way: the content project was
    // emptied; asking for the good one loads it again.
    EXPECT_EQ(scene.FindTemplate("HQ"), nullptr);
    EXPECT_TRUE(scene.LoadUnits(Units().c_str()));
    EXPECT_NE(scene.FindTemplate("HQ"), nullptr);
}

// Every race has a sample of the sound engine for each announcer event from
// its making; the "!GUISounds" files are loaded into them. A race without
// its samples (made without a sound engine) skips its files.
TEST_F(UnitLoaderTest, TheAnnouncerFilesLoadIntoTheRacesSamples) {
    SWorldSample* defaults[CRace::kAnnouncerCount];
    for (int i = 0; i < CRace::kAnnouncerCount; ++i) {
        defaults[i] = host.players->m_defaultRace->m_announcer[i];
        ASSERT_NE(defaults[i], nullptr) << i;
    }
    ASSERT_TRUE(host.scene->LoadUnits(Units().c_str()));
    CRace* granite = host.players->FindRace("Granite");
    ASSERT_NE(granite, nullptr);
    ASSERT_NE(granite->m_announcer[4], nullptr);  // LowPower
    EXPECT_NE(granite->m_announcer[0], nullptr);
    using SFile = std::pair<SWorldSample*, std::string>;
    EXPECT_EQ(host.sampleFiles, std::vector<SFile>{SFile(granite->m_announcer[4],
                                                         host.root + "\\Units\\Sounds\\lowpower.wav")});
    for (int i = 0; i < CRace::kAnnouncerCount; ++i)
        EXPECT_EQ(host.players->m_defaultRace->m_announcer[i], defaults[i]) << i;
    // A player's event plays its race's sample on the voice queue, loud.
    host.players->m_local->PlayEventSound(granite->m_announcer[4], 14);
    ASSERT_EQ(host.voices.size(), 1u);
    EXPECT_EQ(host.voices[0].sample, granite->m_announcer[4]);
    EXPECT_EQ(host.voices[0].volume, 127);
    EXPECT_EQ(host.voices[0].kind, 14);

    // Without a sound engine the races loaded anew have no samples, and
    // their files are skipped.
    host.soundEngine = false;
    host.sampleFiles.clear();
    host.scene->m_loadedProject.Clear();
    host.scene->m_unitsLoaded = 0;
    ASSERT_TRUE(host.scene->LoadUnits(Units().c_str()));
    granite = host.players->FindRace("Granite");
    ASSERT_NE(granite, nullptr);
    EXPECT_EQ(granite->m_announcer[4], nullptr);
    EXPECT_TRUE(host.sampleFiles.empty());
}

// The players' races come from their names, without regard to case; a name
// that names no race gives the first race of the list (the newest). The template list's order is by
// name without regard to case, a template without a name first.
TEST_F(UnitLoaderTest, RacesByNameAndTemplatesByName) {
    CPlayer* stranger = new CPlayer(host.players);
    stranger->m_raceName = "Nobody";
    ASSERT_TRUE(host.scene->LoadUnits(Units().c_str()));
    CPlayerList& players = *host.players;
    EXPECT_EQ(players.m_local->m_race, players.FindRace("Granite"));
    ASSERT_NE(players.GetFirstRace(), players.m_defaultRace);
    EXPECT_EQ(stranger->m_race, players.GetFirstRace());
    stranger->m_raceName = "CORAL";
    players.m_local->m_raceName = "Nobody";
    players.ResolvePlayerRaces();
    EXPECT_EQ(stranger->m_race, players.FindRace("Coral"));
    EXPECT_EQ(players.m_local->m_race, players.GetFirstRace());
    EXPECT_EQ(players.FindRaceById(0xFFFFFFFFu), players.GetFirstRace());

    CTessarakObjectTemplate* tank = host.scene->FindTemplate("Tank");
    CTessarakObjectTemplate* hq = host.scene->FindTemplate("HQ");
    CTessarakObjectTemplate* shell = host.scene->FindTemplate("a_shell");
    EXPECT_LT(LoadUnitsTemplateByName(shell, hq), 0);
    EXPECT_GT(LoadUnitsTemplateByName(tank, hq), 0);
    EXPECT_EQ(LoadUnitsTemplateByName(hq, hq), 0);
    EXPECT_LT(LoadUnitsTemplateByName(nullptr, shell), 0);
    EXPECT_EQ(LoadUnitsTemplateByName(nullptr, nullptr), 0);
    CStrBuf name = tank->m_name;
    tank->m_name = "hq";
    EXPECT_EQ(LoadUnitsTemplateByName(tank, hq), 0);
    tank->m_name.Clear();
    EXPECT_EQ(LoadUnitsTemplateByName(tank, nullptr), 0);
    tank->m_name = name;
}

TEST_F(UnitLoaderTest, SizesComeFromTheShapes) {
    CGameScene& scene = *host.scene;
    ASSERT_TRUE(scene.LoadUnits(Units().c_str()));
    scene.DeriveTemplateSizes();
    struct Case {
        const char* name;
        float radius;
        int sizeClass;
        float density;
    } cases[] = {
        // A box of half sizes 1, 0.5 and 1.5 scaled twice along x: a plan of
        // 2 by 1.5 (ratio 0.75) whose corner lies 2.5 from the middle.
        {"Tank", 1.75f * 0.5f * 0.8f * 2.5f, 5, 2.0f},
        // The fixed radius, whatever the shape.
        {"HQ", 3.5f, 11, 1.0f},
        // Ratio 0.5, corner at the root of 5, drawn in by its own scaling.
        {"Harvester", 1.5f * 0.5f * 0.8f * 0.5f * 2.236068f, 2, 1.0f},
        // No shape: the least radius, and no cell of footprint.
        {"Scout", 0.01f, 0, 1.0f},
    };
    for (const Case& c : cases) {
        CTessarakObjectTemplate* t = scene.FindTemplate(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        const float r = c.radius;
        EXPECT_NEAR(t->m_collisionRadius, r, 1e-5f) << c.name;
        EXPECT_EQ(t->m_sizeClass, c.sizeClass) << c.name;
        EXPECT_EQ(t->m_footprintHalfSize, c.sizeClass) << c.name;
        EXPECT_NEAR(t->m_crossSection, 3.1415927f * r * r, 1e-4f) << c.name;
        EXPECT_NEAR(t->m_volume, 2.3561945f * r * r * r, 1e-4f) << c.name;
        EXPECT_NEAR(t->m_mass, 2.3561945f * r * r * r * c.density, 1e-4f) << c.name;
        EXPECT_FLOAT_EQ(static_cast<CUnitTemplate*>(t)->m_footprintRadius, t->m_collisionRadius) << c.name;
    }
    // The box's half sides, as scaled, stay for the map editor.
    CTessarakObjectTemplate* tank = scene.FindTemplate("Tank");
    EXPECT_FLOAT_EQ(tank->m_footprintHalf[0], 2.0f);
    EXPECT_FLOAT_EQ(tank->m_footprintHalf[1], 1.5f);
    EXPECT_FLOAT_EQ(tank->m_clearanceRadius, tank->m_collisionRadius);
    // A template without geometry still has a radius and a mass to divide by.
    CTessarakObjectTemplate* shell = scene.FindTemplate("a_shell");
    EXPECT_GT(shell->m_collisionRadius, 0.0f);
    EXPECT_GT(shell->m_mass, 0.0f);
    EXPECT_EQ(shell->m_sizeClass, 0);
}
