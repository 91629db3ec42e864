// Unit templates: their keys and defaults, build lists from both sides, the
// scene's list of unit templates, and the sounds they load.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/WorldTestHost.h"
#include "world/templates/UnitTemplate.h"

namespace {

typedef std::vector<std::pair<const char*, const char*>> Keys;

class UnitTemplateTest : public ::testing::Test {
protected:
    // A top-level unit template whose section holds the keys in the order given.
    CUnitTemplate* Make(const char* name, const Keys& keys, uint32_t id = 0) {
        // An id of 0 means the next automatic one: ++m_nextId gives 101, then 102, so templates
        // made here never share an id unless a caller passes one.
        CUnitTemplate* t = host.MakeTemplate<CUnitTemplate>(host.m_root, id ? id : ++m_nextId, name);
        // The loader puts each entry at the front: stored order is the reverse.
        for (const auto& k : keys) t->m_config.Add(k.first, k.second);
        return t;
    }
    // Walks the build entries from the head and returns their names in stored order, so tests
    // check order as well as membership.
    static std::vector<std::string> BuildList(const CUnitTemplate* t) {
        std::vector<std::string> names;
        for (const CUnitTemplateBuildEntry* e = t->m_buildList; e; e = e->m_next)
            names.push_back(e->m_template->m_name.GetText());
        return names;
    }

    CWorldTestHost host;
    uint32_t m_nextId = 100;
};

}  // namespace

TEST_F(UnitTemplateTest, KeysTakeTheirValuesAndTheirDefaults) {
    CUnitTemplate* bare = Make("Bare", {});
    bare->LoadProperties();
    EXPECT_EQ(bare->m_classMask, 0x80000007u);
    EXPECT_EQ(bare->m_visibleRange, 0.0f);
    EXPECT_EQ(bare->m_lockRange, 0.0f);
    EXPECT_EQ(bare->m_lockRangeSq, 0.0f);
    EXPECT_EQ(bare->m_laserFenceDamage, 1.0f);
    EXPECT_EQ(bare->m_hasWeapons, 0);
    EXPECT_EQ(bare->m_groundFire, 1);
    EXPECT_EQ(bare->m_guardDistance, 10.0f);
    EXPECT_EQ(bare->m_towDistance, 5.0f);
    EXPECT_EQ(bare->m_gridWord, 10);
    EXPECT_TRUE(bare->m_weaponFireSounds.empty());

    CUnitTemplate* t = Make("Tank", {{"GivesEnergy", "-5"},
                                     {"TakesEnergy", "-3"},
                                     {"TakeEnergy", "-3"},
                                     {"HasRadarCaps", "1"},
                                     {"RadarRange", "50"},
                                     {"AntiRadar", "20"},
                                     {"VisibleRange", "12"},
                                     {"Friendly", "1"},
                                     {"HasSpotCaps", "2,5"},
                                     {"LaserFence", "8"},
                                     {"HasPhasingCaps", ""},
                                     {"NumWeapons", "2"},
                                     {"BaseHeading", "90"},
                                     {"ExitOffsetZ", "4"},
                                     {"AddChildUnit", "bare"},
                                     {"HarvestDepot", "BARE"}});
    t->LoadProperties();
    // The test expects a negative GivesEnergy to read as 0, while TakesEnergy keeps its negative
    // value of -3.
    EXPECT_EQ(t->m_givesEnergy, 0.0f);
    EXPECT_EQ(t->m_takesEnergy, -3.0f);
    EXPECT_EQ(t->m_hasRadar, 1);
    EXPECT_EQ(t->m_radarRange, 20.0f);
    EXPECT_EQ(t->m_antiRadar, 1);
    // VisibleRange 12 is kept squared, 12 * 12 = 144; with no lock range key, the squared lock
    // range takes the same 144.
    EXPECT_EQ(t->m_visibleRangeSq, 144.0f);
    EXPECT_EQ(t->m_lockRangeSq, 144.0f);
    EXPECT_EQ(t->m_hasSpot, 1);
    // The value "2,5" reads as 2.5, with the comma taken as the decimal separator.
    EXPECT_EQ(t->m_spotValue, 2.5f);
    EXPECT_EQ(t->m_laserFence, 1);
    EXPECT_EQ(t->m_laserFenceRange, 8.0f);
    // HasPhasingCaps with an empty value still turns phasing on: the key's presence is enough.
    EXPECT_EQ(t->m_phasing, 1);
    EXPECT_EQ(t->m_hasWeapons, 1);
    // The keys beyond the classic set follow the ones they default to.
    EXPECT_EQ(t->m_fireRange, 12.0f);
    EXPECT_EQ(t->m_approachDistance, 12.0f);
    EXPECT_EQ(t->m_noTarget, 1);
    // BaseHeading is given in degrees and kept in radians: 90 * pi / 180 = 1.5707964.
    EXPECT_FLOAT_EQ(t->m_baseHeading, 1.5707964f);
    EXPECT_EQ(t->m_exitOffset[1], 4.0f);
    // Template names match without regard to case: "bare" and "BARE" both find the template named
    // "Bare".
    EXPECT_EQ(t->m_childUnit, bare);
    EXPECT_EQ(t->m_harvestDepot, bare);
    // Radar without its range is no radar.
    CUnitTemplate* blind = Make("Blind", {{"HasRadarCaps", "1"}});
    blind->LoadProperties();
    EXPECT_EQ(blind->m_hasRadar, 0);
}

TEST_F(UnitTemplateTest, ABuilderNeedsItsPowerAndAMethodItKnows) {
    struct SCase {
        Keys keys;
        uint8_t canBuild;
        int32_t method;
    };
    // The method name matches without case ("internal" is 1, "External" is 2), but a trailing
    // space matches nothing. Building also needs BuildPowerAdd: without it the method is still
    // read but canBuild stays 0. With HasBuildCaps 0, both stay 0.
    const SCase cases[] = {
        {{{"HasBuildCaps", "1"}, {"BuildPowerAdd", "2"}, {"BuildMethod", "internal"}}, 1, 1},
        {{{"HasBuildCaps", "1"}, {"BuildPowerAdd", "2"}, {"BuildMethod", "External"}}, 1, 2},
        {{{"HasBuildCaps", "1"}, {"BuildMethod", "Internal"}}, 0, 1},
        {{{"HasBuildCaps", "1"}, {"BuildPowerAdd", "2"}, {"BuildMethod", "Internal "}}, 0, 0},
        {{{"HasBuildCaps", "1"}, {"BuildPowerAdd", "2"}}, 0, 0},
        {{{"HasBuildCaps", "0"}, {"BuildPowerAdd", "2"}, {"BuildMethod", "Internal"}}, 0, 0},
    };
    for (const SCase& c : cases) {
        CUnitTemplate* t = Make("B", c.keys);
        t->LoadProperties();
        // The last key's value is streamed so that a failure names its case.
        EXPECT_EQ(t->m_canBuild, c.canBuild) << c.keys.back().second;
        EXPECT_EQ(t->m_buildMethod, c.method) << c.keys.back().second;
        // Each case's template is deleted before the next one is made under the same name.
        delete t;
    }
}

TEST_F(UnitTemplateTest, BuildListsComeFromBothSidesAndSortByPriority) {
    CUnitTemplate* a = Make("A", {{"BuildListPriority", "5"}});
    CUnitTemplate* b = Make("B", {{"BuildListPriority", "1"}});
    CUnitTemplate* c = Make("C", {{"BuildListPriority", "3"}, {"ConstructedBy", "Factory"}});
    CUnitTemplate* d = Make("D", {{"ConstructedBy", "Nobody"}});
    CUnitTemplate* factory = Make(
        "Factory",
        {{"HasBuildCaps", "1"}, {"CanBuildUnit", "a"}, {"CanBuildUnit", "Ghost"}, {"CanBuildUnit", "B"}});
    CUnitTemplate* none = Make("None", {{"CanBuildUnit", "A"}});
    for (CUnitTemplate* t : {a, b, c, d, factory, none}) t->LoadProperties();
    // Entries join at the head, in the section's stored order; C named its
    // builder itself, though C cannot build; a template without build caps
    // lists nothing.
    EXPECT_EQ(BuildList(factory), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_TRUE(BuildList(none).empty());
    // An unknown name in either direction is logged and left out of the list.
    EXPECT_EQ(host.FindLine("Ghost"), "Couldn't find buildtemplate 'Ghost' in constructor 'Factory'");
    EXPECT_EQ(host.FindLine("Nobody"), "Couldn't find template 'Nobody' in unit to be constructed 'D'");

    factory->SortBuildList();
    // The sort orders by ascending BuildListPriority: B is 1, C is 3, A is 5.
    EXPECT_EQ(BuildList(factory), (std::vector<std::string>{"B", "C", "A"}));
    // A template that goes leaves every list that named it.
    delete c;
    EXPECT_EQ(BuildList(factory), (std::vector<std::string>{"B", "A"}));
    // The count follows the list: three entries, with C's removed, leave 2.
    EXPECT_EQ(factory->m_buildCount, 2);
}

TEST_F(UnitTemplateTest, TheSceneListOfUnitTemplatesKeepsItsCount) {
    CGameScene& scene = *host.scene;
    CUnitTemplate* a = Make("A", {});
    CUnitTemplate* child = host.MakeTemplate<CUnitTemplate>(a, 7, "Child");
    // Child sits under A rather than at the top level, so only A counts and Child is not on the
    // list.
    EXPECT_EQ(scene.m_unitTemplateCount, 1);
    EXPECT_EQ(child->m_onUnitList, 0);
    // Message 14 with null takes the template off the scene list; with the template itself as
    // argument it goes back on. Sending that twice still leaves the count at 1.
    a->Message(14, nullptr);
    EXPECT_EQ(scene.m_unitTemplateCount, 0);
    EXPECT_EQ(scene.m_unitTemplates, nullptr);
    a->Message(14, a);
    a->Message(14, a);
    EXPECT_EQ(scene.m_unitTemplateCount, 1);
    CUnitTemplate* b = Make("B", {});
    // A new template joins at the head of the scene list.
    EXPECT_EQ(scene.m_unitTemplates, b);
    delete a;
    // Deleting A takes it off the list: the count drops from 2 to 1 and B stays at the head.
    EXPECT_EQ(scene.m_unitTemplateCount, 1);
    EXPECT_EQ(scene.m_unitTemplates, b);
}

TEST_F(UnitTemplateTest, SoundsLoadOnlyWithTheSoundEngine) {
    CUnitTemplate* t = Make("Tank", {{"NumWeapons", "2"}, {"ReadySound", "ready.wav"}});
    t->LoadProperties();
    // With the host's sound engine off by default, loading makes no sounds at all.
    EXPECT_TRUE(host.loadedSounds.empty());

    host.soundOff = false;
    // The file is looked for under the host root, in Units\Sounds, by the key's file name.
    host.soundFiles.insert(host.root + "\\Units\\Sounds\\ready.wav");
    t->LoadProperties();
    // There is one fire-sound record for each of the two weapons that NumWeapons declares.
    ASSERT_EQ(t->m_weaponFireSounds.size(), 2u);
    // Pushed at the head: the last weapon's record first.
    EXPECT_EQ(t->m_weaponFireSounds[0]->m_weapon, 2);
    EXPECT_NE(t->WeaponFireSound(1), nullptr);
    // Weapons are numbered from 1, so 3 is past the two weapons and finds nothing.
    EXPECT_EQ(t->WeaponFireSound(3), nullptr);
    EXPECT_EQ(t->m_readySound.m_samples.size(), 1u);
    // No CompletionSound key is given, so that sound has no samples.
    EXPECT_TRUE(t->m_completionSound.m_samples.empty());
    // Loading again frees what the first load made.
    const int freed = host.freedSamples;
    t->LoadProperties();
    // The reload frees the one ready sample from the first load, so the freed count rises by
    // exactly 1.
    EXPECT_EQ(host.freedSamples, freed + 1);
}
