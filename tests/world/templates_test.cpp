// Object templates read their keys from their configuration section: the
// base keys, the grid member's and the weapon's, and the sound sets.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/WorldTestHost.h"
#include "world/sight/ExplosionManager.h"
#include "world/space/GridMember.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/UnitWeapon.h"

namespace {

using SKeys = std::vector<std::pair<const char*, const char*>>;

// Fixture for building templates under one test host. Each template gets a new id, so a test can
// make many templates and then look them up by name.
class TemplatesTest : public ::testing::Test {
protected:
    template <class T>
    T* Load(const SKeys& keys, const char* name = "Thing") {
        // The first call gets id 1, because m_nextId starts at 0 and is incremented before use.
        // Every key is in the configuration before LoadProperties runs, so the read sees all of
        // them in the order given.
        T* t = host.MakeTemplate<T>(host.m_root, ++m_nextId, name);
        for (const auto& k : keys) t->m_config.Add(k.first, k.second);
        t->LoadProperties();
        return t;
    }

    // The host supplies the root, scene, players and explosion list that the tests read back.
    CWorldTestHost host;
    // Shared by every Load call in one test, so templates loaded in the same test never share an
    // id.
    uint32_t m_nextId = 0;
};

TEST_F(TemplatesTest, BaseKeysAndTheirDefaults) {
    // These must exist before loading, because the DestructionMethod and Race keys below are
    // resolved by name at load time. The race is found with the key "HUMANS", so race names match
    // without regard to case.
    new CExplosionType(host.explosions, "Big Bang");
    new CRace(host.players, "Humans");
    // With no keys, every field checked below keeps its default, and the race is the players'
    // default race.
    CTessarakObjectTemplate* bare = Load<CTessarakObjectTemplate>({});
    EXPECT_EQ(bare->m_power, 1.0f);
    EXPECT_EQ(bare->m_collisionDamage, 1.0f);
    EXPECT_EQ(bare->m_debrisChance, 0.4f);
    EXPECT_EQ(bare->m_density, 1.0f);
    EXPECT_EQ(bare->m_homingStrength, 0.0f);
    EXPECT_EQ(bare->m_race, host.players->m_defaultRace);
    EXPECT_EQ(bare->m_spreadingSpeed, -1.0f);
    EXPECT_EQ(bare->m_destructionMethod, CTessarakObjectTemplate::kDestructionNone);

    CTessarakObjectTemplate* t = Load<CTessarakObjectTemplate>({
        {"Name", "Crate"},
        {"Race", "HUMANS"},
        {"Power", "0"},  // exactly 0 is stored as 1.0
        {"ResourceHeld", "250,5"},
        {"AutoDestructionMin", "500"},  // ignored: no random limit
        {"AnimationTime", "100"},
        {"ExplosionMass", "2000"},
        {"Animate", "OnBuildComplete"},
        {"DestructionMethod", "Big Bang"},
        {"AutoRotationP", "1.5"},
        {"HomingStrength", "3"},
        {"Billboard", "1"},
        {"MorphStepTexture", "0"},
        {"MorphStepVertex", "1"},
        {"DisableBoundRadius", ""},
    });
    EXPECT_STREQ(t->m_name.GetText(), "Crate");
    EXPECT_STREQ(t->m_race->m_name.GetText(), "Humans");
    // A Power of exactly 0 ends up equal to the default, not zero.
    EXPECT_EQ(t->m_power, 1.0f);
    // The comma is read as the decimal point (250,5 gives 250.5). Giving the key also sets the
    // has-resource flag.
    EXPECT_EQ(t->m_resourceAmount, 250.5f);
    EXPECT_EQ(t->m_hasResource, 1);
    // Stays 0 here because no AutoDestructionRandomLimit was given. The third case below gives
    // one, and the same 500 is then stored as 0.5.
    EXPECT_EQ(t->m_autoDestructionMin, 0.0f);
    EXPECT_EQ(t->m_animationTime, 119318);
    EXPECT_EQ(t->m_duration, 119318u);
    // Stored in thousandths: 2000 gives 2.0.
    EXPECT_FLOAT_EQ(t->m_explosionMass, 2.0f);
    EXPECT_EQ(t->m_animateOnFire + t->m_animateAlways, 0);
    // Naming a known explosion type selects the explosion method and links that type.
    EXPECT_EQ(t->m_destructionMethod, CTessarakObjectTemplate::kDestructionExplosion);
    EXPECT_STREQ(t->m_explosion->m_name.GetText(), "Big Bang");
    // AutoRotationP fills the second component (index 1) and turns auto-rotation on.
    EXPECT_EQ(t->m_autoRotate, 1);
    EXPECT_EQ(t->m_autoRotation[1], 1.5f);
    // A strength of 3 turns homing on; the bare template, at strength 0, had it off.
    EXPECT_EQ(t->m_homing, 1);
    EXPECT_TRUE(t->m_flagsA & kFrameFacing);
    // Only the bits under 0x70 are compared, so other mesh flags don't disturb the check.
    // MorphStepVertex 1 with MorphStepTexture 0 gives the vertex value.
    EXPECT_EQ(t->m_meshFlagsA & 0x70, CTessarakObjectTemplate::kMorphVertex);
    // The key's value is empty, yet the flag is set: giving the key is enough.
    EXPECT_TRUE(t->m_meshFlagsB & kMeshNoBounds);

    // Each case loads a fresh template from its own keys only, and checks the method and minimum
    // together.
    struct SCase {
        SKeys keys;
        int32_t method;
        float min;
    } cases[] = {
        {{{"DestructionMethod", "NoSuchType"}}, CTessarakObjectTemplate::kDestructionNone, 0},
        {{{"DestructionMethod", "AutoExplosion"}}, CTessarakObjectTemplate::kDestructionAuto, 0},
        {{{"AutoDestructionRandomLimit", "2000"}, {"AutoDestructionMin", "500"}}, 0, 0.5f},
    };
    // An unknown name falls back to none, while "AutoExplosion" selects the auto method without
    // any explosion type. With a random limit of 2000, a minimum of 500 is kept as 0.5 and the
    // method stays 0.
    for (const SCase& c : cases) {
        CTessarakObjectTemplate* x = Load<CTessarakObjectTemplate>(c.keys);
        EXPECT_EQ(x->m_destructionMethod, c.method);
        EXPECT_FLOAT_EQ(x->m_autoDestructionMin, c.min);
    }
    // An unknown race takes the first race of the list.
    EXPECT_EQ(Load<CTessarakObjectTemplate>({{"Race", "Martians"}})->m_race, host.players->m_races.front());
}

// Only the parent's LoadProperties is called, yet the child's Power of 7 is in place. Loading a
// parent reads its children's sections too.
TEST_F(TemplatesTest, ChildTemplatesReadTheirSectionsWithTheirParent) {
    // Fixed ids are used here because Load, and so m_nextId, is not.
    CTessarakObjectTemplate* parent = host.MakeTemplate<CTessarakObjectTemplate>(host.m_root, 90, "Parent");
    CTessarakObjectTemplate* child = host.MakeTemplate<CTessarakObjectTemplate>(parent, 91, "Child");
    child->m_config.Add("Power", "7");
    parent->LoadProperties();
    EXPECT_EQ(child->m_power, 7.0f);
}

// Defaults: build time and splash modifier 1, expense 0.
TEST_F(TemplatesTest, GridMemberKeys) {
    CGridMemberTemplate* bare = Load<CGridMemberTemplate>({});
    EXPECT_EQ(bare->m_buildTime, 1.0f);
    EXPECT_EQ(bare->m_splashDamageModifier, 1.0f);
    EXPECT_EQ(bare->m_expense, 0.0f);
    CGridMemberTemplate* g = Load<CGridMemberTemplate>(
        {{"BuildTime", "12"}, {"Expense", "300"}, {"NoYCollision", "1"}, {"InvisibleToPathfinding", "2"}});
    EXPECT_EQ(g->m_buildTime, 12.0f);
    EXPECT_EQ(g->m_expense, 300.0f);
    EXPECT_EQ(g->m_noYCollision, 1);
    // A value of "2" is stored as 1, so the field holds a flag, not the number given.
    EXPECT_EQ(g->m_invisibleToPathfinding, 1);
    // The new member copies the flag into both of its flag bytes.
    CGridMember* m = static_cast<CGridMember*>(host.scene->CreateObjectByClass(g, nullptr, nullptr, 1));
    EXPECT_TRUE(m->m_gridFlags & CGridMember::kG_NoYCollision);
    EXPECT_TRUE(m->m_gridFlags2 & CGridMember::kG2_NoYCollision);
    // Both grid templates loaded in this test, bare and g, are counted.
    EXPECT_EQ(host.scene->m_gridTemplateCount, 2);
}

// Shell and Blob must exist before any weapon loads, since ThrowObject and ScaleObject look them
// up by name. The first case's "shell" in lower case still finds "Shell".
TEST_F(TemplatesTest, WeaponKeysFollowTheirMethod) {
    Load<CTessarakObjectTemplate>({}, "Shell");
    Load<CTessarakObjectTemplate>({}, "Blob");
    CUnitWeaponTemplate* bare = Load<CUnitWeaponTemplate>({});
    // The default rotation speed is pi.
    EXPECT_FLOAT_EQ(bare->m_rotationSpeed, 3.1415927f);
    EXPECT_EQ(bare->m_reloadTime, 0.25f);
    EXPECT_EQ(bare->m_weaponMethod, CUnitWeaponTemplate::kDisabled);
    struct SCase {
        const char* what;
        SKeys keys;
        int32_t method;
        const char* thrown;
        float hitDamage;
    } cases[] = {
        {"thrower",
         {{"WeaponMethod", "ObjectThrower"}, {"ThrowObject", "shell"}, {"ThrowSpeed", "4"}},
         1,
         "Shell",
         0},
        {"thrower without speed",
         {{"WeaponMethod", "ObjectThrower"}, {"ThrowObject", "Shell"}},
         0,
         nullptr,
         0},
        {"thrower without object", {{"WeaponMethod", "ObjectThrower"}, {"ThrowSpeed", "4"}}, 0, nullptr, 0},
        {"scale wins over throw",
         {{"WeaponMethod", "ObjectThrower"},
          {"ThrowObject", "Shell"},
          {"ThrowSpeed", "4"},
          {"ScaleObject", "Blob"}},
         1,
         "Blob",
         0},
        {"hit damage of a thrower is not read",
         {{"WeaponMethod", "ObjectThrower"},
          {"ThrowObject", "Shell"},
          {"ThrowSpeed", "4"},
          {"HitDamage", "5"}},
         1,
         "Shell",
         0},
        {"direct hit", {{"WeaponMethod", "DirectHit"}}, 3, nullptr, 10.0f},
        {"laser", {{"WeaponMethod", "Laser"}, {"HitDamage", "33"}}, 2, nullptr, 33.0f},
        {"thunder", {{"WeaponMethod", "Thunder"}, {"HitDamage", "5"}}, 4, nullptr, 0},
        {"unknown method", {{"WeaponMethod", "Catapult"}}, 0, nullptr, 0},
    };
    // The throw object is checked only where a name is expected. The hit damage is checked in
    // every case: DirectHit gets 10 with no key, Thunder and a thrower ignore HitDamage, and a
    // thrower lacking either its object or its speed gets method 0.
    for (const SCase& c : cases) {
        CUnitWeaponTemplate* w = Load<CUnitWeaponTemplate>(c.keys);
        EXPECT_EQ(w->m_weaponMethod, c.method) << c.what;
        if (c.thrown) {
            ASSERT_NE(w->m_throwObject, nullptr) << c.what;
            EXPECT_STREQ(w->m_throwObject->m_name.GetText(), c.thrown) << c.what;
        }
        EXPECT_EQ(w->m_hitDamage, c.hitDamage) << c.what;
    }
    CUnitWeaponTemplate* w = Load<CUnitWeaponTemplate>({{"WeaponMethod", "Laser"},
                                                        {"LaserBurnTime", "100"},
                                                        {"AngleMovement", "90"},
                                                        {"ReloadTime", "1500"},
                                                        {"FlameObject", "Shell"},
                                                        {"HitObject", "Nothing"},
                                                        {"LockedRotation", ""},
                                                        {"DefineWeapon", "2"}});
    EXPECT_EQ(w->m_laserBurnTime, 119318);
    // AngleMovement is in degrees and is stored in radians: 90 gives pi/2.
    EXPECT_FLOAT_EQ(w->m_rotationSpeed, 1.5707964f);
    // ReloadTime is in thousandths: 1500 gives 1.5.
    EXPECT_FLOAT_EQ(w->m_reloadTime, 1.5f);
    // The weapon record's W byte: the keys set the flame (0x02) and impact
    // (0x04) flags whatever they name ("Nothing" is no template).
    EXPECT_EQ(w->m_hasFlameObject, 1);
    EXPECT_EQ(w->m_hasHitObject, 1);
    // "Nothing" finds no template, so the link stays null even though the flag above is set.
    EXPECT_EQ(w->m_hitObject, nullptr);
    // An empty value still sets the flag.
    EXPECT_EQ(w->m_lockedRotation, 1);
    EXPECT_EQ(w->m_weaponNumber, 2);
    // A weapon made from it carries the template's speed, method and flags.
    CUnitWeapon* made = static_cast<CUnitWeapon*>(host.scene->CreateObjectByClass(w, nullptr, nullptr, 1));
    EXPECT_FLOAT_EQ(made->m_words[1], 1.5707964f);
    EXPECT_EQ(made->m_method, CUnitWeaponTemplate::kLaser);
    EXPECT_EQ(made->m_weaponFlags,
              CUnitWeapon::kW_HasFlame | CUnitWeapon::kW_HasHit | CUnitWeapon::kW_LockedRotation);
    // Only the object made above counts; the many weapon templates loaded in this test do not.
    EXPECT_EQ(host.scene->m_weaponCount, 1);
}

// A key naming a template with more characters than its reader's array
// holds reads the first 255 and ends them there: it finds the template whose
// name they are. Read unterminated, the name ran on past the array into the
// lookup and found nothing.
TEST_F(TemplatesTest, ALongTemplateNameReadsItsFirstCharactersEnded) {
    // cut is 255 'L's, and named continues it with 300 'x's (555 characters). Only a reader that
    // stops after 255 characters finds target.
    const std::string cut(255, 'L'), named = cut + std::string(300, 'x');
    CTessarakObjectTemplate* target = Load<CTessarakObjectTemplate>({}, cut.c_str());
    // ScaleObject fills m_throwObject, as in the weapon cases above.
    CUnitWeaponTemplate* weapon = Load<CUnitWeaponTemplate>({{"ScaleObject", named.c_str()}});
    EXPECT_EQ(weapon->m_throwObject, target);
    // Unit keys go through the same read: AddChildUnit and HarvestDepot both resolve the long name
    // to target.
    CUnitTemplate* unit = host.MakeTemplate<CUnitTemplate>(host.m_root, ++m_nextId, "Nest");
    unit->m_config.Add("AddChildUnit", named.c_str());
    unit->m_config.Add("HarvestDepot", named.c_str());
    unit->LoadProperties();
    EXPECT_EQ(unit->m_childUnit, target);
    EXPECT_EQ(unit->m_harvestDepot, target);
}

TEST_F(TemplatesTest, SoundSetsFromAKeyOrNumberedFiles) {
    CTempDir dir;
    // Sound is switched on and the root moved to the temporary folder, so Units/Sounds resolves
    // there.
    host.soundOff = false;
    host.root = dir.Win();
    // Numbered files 1, 2 and 4 exist: three are counted, the third is
    // missing; a number without its MP3 takes the WAV of the same name.
    for (const char* n : {"Tank_Death1.mp3", "Tank_Death2.wav", "Tank_Death4.mp3"})
        ASSERT_TRUE(dir.Write(std::string("Units/Sounds/") + n, "x"));
    // Builds backslash paths under the temporary folder, the form that soundFiles and the loaded
    // paths use.
    auto path = [&](const char* rel) { return dir.Win() + "\\" + rel; };
    // Tank_Death4.mp3 is on disk but not in this list. The check further down confirms it is never
    // even tried, because the numbering stops at the missing 3.
    host.soundFiles = {path("Units\\Sounds\\Tank_Death1.mp3"), path("Units\\Sounds\\Tank_Death2.wav"),
                       path("Units\\Folder\\b.wav"), path("Units\\one.wav")};
    // There is no death key, so the death set comes from the numbered files named after Name
    // "Tank".
    CTessarakObjectTemplate* t = Load<CTessarakObjectTemplate>(
        {{"Name", "Tank"}, {"SoundCreated", "one.wav"}, {"SoundLife", "Folder a.wav b.wav"}});
    ASSERT_EQ(t->m_soundDeath.m_samples.size(), 3u);
    EXPECT_NE(t->m_soundDeath.m_samples[0], nullptr);
    EXPECT_NE(t->m_soundDeath.m_samples[1], nullptr);
    EXPECT_EQ(t->m_soundDeath.m_samples[2], nullptr);
    ASSERT_EQ(t->m_soundCreated.m_samples.size(), 1u);
    // A folder and its files: each file is looked for in the folder, and the
    // process's current folder is left alone.
    ASSERT_EQ(t->m_soundLife.m_samples.size(), 2u);
    // a.wav is not among the sound files, so its slot is null; b.wav is found under Folder.
    EXPECT_EQ(t->m_soundLife.m_samples[0], nullptr);
    EXPECT_NE(t->m_soundLife.m_samples[1], nullptr);
    for (const std::string& p : host.loadedSounds) EXPECT_EQ(p.find("Tank_Death4"), std::string::npos);

    // The samples play at the object's place, loudness by the distance to the listener.
    CTessarakObject* o = host.scene->CreateObjectByClass(t, nullptr, nullptr, 1);
    host.listen[0] = 10.0f;
    o->PlaySound(t->m_soundCreated, 1);
    ASSERT_EQ(host.played.size(), 1u);
    EXPECT_EQ(host.played[0].volume, 60);  // (40 - 10) x 0.025 x 80
    // At 40 the loudness works out to (40 - 40) x 0.025 x 80 = 0, and nothing is played.
    host.listen[0] = 40.0f;
    o->PlaySound(t->m_soundCreated, 1);
    // Once silent, the object plays nothing even with the listener at distance 0. Only the first
    // of the three calls played.
    o->m_stateA |= CTessarakObject::kA_Silent;
    host.listen[0] = 0.0f;
    o->PlaySound(t->m_soundCreated, 1);
    EXPECT_EQ(host.played.size(), 1u);
}

}  // namespace
