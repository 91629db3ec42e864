// The world as the network game sees it, by id and by value: the objects a
// request names, the sync images a resync carries from one machine's world
// to another's, the deletions a resync makes, and the saved game's world
// blocks walked back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/StateArchive.h"
#include "tests/support/UnitWorldTest.h"
#include "world/World.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/units/Unit.h"

namespace {

class SessionDoorTest : public UnitWorldTest {
protected:
    // A light tank of red's, three ticks on: its id, sync image and CRC.
    struct SImage {
        int32_t id = -1;
        std::vector<uint8_t> bytes;
        uint32_t crc = 0;
    };
    SImage ImageOfATank() {
        SImage image;
        CUnit* tank = w.Spawn("Granite_LightTank", -10.0f, 4.0f, w.red);
        if (!tank) return image;
        w.Tick(3);
        CStateArchive state;
        if (!w.world.WriteObjectSyncState(tank->m_objectId, state) ||
            !w.world.ObjectSyncCrc(tank->m_objectId, &image.crc))
            return image;
        image.id = tank->m_objectId;
        image.bytes = state.GetBuffer();
        return image;
    }
};

TEST_F(SessionDoorTest, ObjectRecordsNameTheirKindAndOwner) {
    CUnit* tank = w.Spawn("Granite_LightTank", -10.0f, 0.0f, w.red);
    ASSERT_NE(tank, nullptr);
    const float at[3] = {5.0f, 0.0f, 5.0f};
    CTessarakObject* spot = scene().CreateObjectByClass(scene().m_spotTemplate, at, w.players->m_neutral,
                                                        scene().m_idTable.NewId());
    ASSERT_NE(spot, nullptr);

    CWorld::SObjectRecord r;
    ASSERT_TRUE(w.world.FindObjectRecord(tank->m_objectId, &r));
    EXPECT_TRUE(r.unit);
    EXPECT_TRUE(r.gridMember);
    EXPECT_EQ(r.playerId, w.red->m_id);
    EXPECT_FALSE(r.neutral);
    ASSERT_TRUE(w.world.FindObjectRecord(spot->m_objectId, &r));
    EXPECT_FALSE(r.unit);
    EXPECT_TRUE(r.neutral);
    EXPECT_FALSE(w.world.FindObjectRecord(999999, &r));
    EXPECT_FALSE(w.world.FindObjectRecord(-1));
}

TEST_F(SessionDoorTest, ASyncImageMakesTheObjectInAnotherWorldWithItsCrc) {
    const SImage image = ImageOfATank();
    ASSERT_GE(image.id, 0);
    const int32_t id = image.id;
    const uint32_t crc = image.crc;

    CUnitWorld other;
    std::string error;
    ASSERT_TRUE(other.LoadDemoTemplates(error)) << error;
    EXPECT_FALSE(other.world.FindObjectRecord(id));
    // Cut short, or of a template the other world does not have: refused.
    const std::vector<uint8_t>& bytes = image.bytes;
    EXPECT_FALSE(other.world.TakeObjectSyncImage(bytes.data(), 13));
    std::vector<uint8_t> unknown = bytes;
    unknown[4] ^= 0x5A;
    unknown[5] ^= 0x5A;
    EXPECT_FALSE(other.world.TakeObjectSyncImage(unknown.data(), unknown.size()));
    EXPECT_FALSE(other.world.FindObjectRecord(id));

    ASSERT_TRUE(other.world.TakeObjectSyncImage(bytes.data(), bytes.size()));
    uint32_t taken = 0;
    ASSERT_TRUE(other.world.ObjectSyncCrc(id, &taken));
    EXPECT_EQ(taken, crc);
    EXPECT_TRUE(other.world.CheckObjectSyncCrc(id, crc));
    uint32_t own = 0;
    EXPECT_FALSE(other.world.CheckObjectSyncCrc(id, crc ^ 1u, &own));
    EXPECT_EQ(own, crc);
    EXPECT_FALSE(other.world.CheckObjectSyncCrc(999999, crc));
}

// A machine out of step may hold another object under the image's id: the
// image refuses it, and the unit is made again as the game makes its units.
TEST_F(SessionDoorTest, ASyncImageReplacesAnotherObjectUnderItsId) {
    const SImage image = ImageOfATank();
    ASSERT_GE(image.id, 0);
    const int32_t id = image.id;

    struct SCase {
        const char* what;
        bool unit;
    } cases[] = {{"a unit of another template", true}, {"a plain object (a resource spot)", false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CUnitWorld other;
        std::string error;
        ASSERT_TRUE(other.LoadDemoTemplates(error)) << error;
        const float at[3] = {5.0f, 0.0f, 5.0f};
        CTessarakObject* held =
            c.unit ? other.world.CreateUnit(other.UnitTemplate("Coral_LightTank"), 5.0f, 5.0f, other.blue, id)
                   : other.scene->CreateObjectByClass(other.scene->m_spotTemplate, at,
                                                      other.players->m_neutral, id);
        ASSERT_NE(held, nullptr);
        ASSERT_EQ(held->m_objectId, id);
        ASSERT_TRUE(other.world.TakeObjectSyncImage(image.bytes.data(), image.bytes.size()));
        CWorld::SObjectRecord r;
        ASSERT_TRUE(other.world.FindObjectRecord(id, &r));
        EXPECT_TRUE(r.unit);
        EXPECT_EQ(r.playerId, other.red->m_id);
        EXPECT_TRUE(other.world.CheckObjectSyncCrc(id, image.crc));
    }
}

TEST_F(SessionDoorTest, AResyncKeepsOnlyTheObjectsItConfirmed) {
    CUnit* a = w.Spawn("Granite_LightTank", -10.0f, 0.0f, w.red);
    CUnit* b = w.Spawn("Coral_LightTank", 10.0f, 0.0f, w.blue);
    CUnit* c = w.Spawn("Granite_Harvester", 0.0f, 8.0f, w.red);
    ASSERT_TRUE(a && b && c);
    const int32_t ia = a->m_objectId, ib = b->m_objectId, ic = c->m_objectId;
    const std::vector<int32_t> units = w.world.ObjectsInPlay(true);
    for (int32_t id : {ia, ib, ic}) EXPECT_NE(std::find(units.begin(), units.end(), id), units.end()) << id;

    const std::unordered_set<int32_t> kept = {ia, ic};
    const std::vector<int32_t> gone = w.world.DeleteObjectsOutOfPlay(&kept);
    EXPECT_NE(std::find(gone.begin(), gone.end(), ib), gone.end());
    EXPECT_EQ(std::find(gone.begin(), gone.end(), ia), gone.end());
    EXPECT_FALSE(w.world.FindObjectRecord(ib));
    EXPECT_TRUE(w.world.FindObjectRecord(ia));
    EXPECT_TRUE(w.world.FindObjectRecord(ic));
    for (int32_t id : w.world.ObjectsInPlay(false)) EXPECT_TRUE(kept.count(id)) << id;
}

TEST_F(SessionDoorTest, SavedBlocksWalkBackAndRefuseWhatIsCutShort) {
    w.Spawn("Granite_LightTank", -10.0f, 0.0f, w.red);
    w.Spawn("Coral_LightTank", 10.0f, 0.0f, w.blue);
    w.Tick(2);
    CStateArchive f;
    std::vector<uint32_t> out, fielded;
    w.world.WriteSavedBlocks(f, &out, &fielded);
    const std::vector<uint8_t> bytes = f.GetBuffer();
    const int32_t idCounter = w.world.IdCounter();
    // A saved game is read into a world without objects (the map's go).
    w.world.ClearObjects();

    CWorld::SSavedBlocks blocks;
    std::string error;
    {
        CStateArchive ar(bytes.data(), bytes.size(), CStateArchive::kApply);
        ASSERT_TRUE(w.world.WalkSavedBlocks(ar, &blocks, &error)) << error;
        EXPECT_EQ(ar.GetRemaining(), 0u);
    }
    EXPECT_EQ(blocks.idCounter, idCounter);
    EXPECT_TRUE(w.world.LoadGridRecord(blocks.grid.data(), blocks.grid.size(), false));
    EXPECT_FALSE(blocks.state.empty());

    // Cut anywhere, the blocks do not read, with a reason.
    for (size_t cut : {size_t(0), size_t(20), blocks.grid.size(), blocks.grid.size() + 40, bytes.size() / 2,
                       bytes.size() - 1}) {
        CStateArchive ar(bytes.data(), cut, CStateArchive::kApply);
        CWorld::SSavedBlocks b;
        std::string why;
        EXPECT_FALSE(w.world.WalkSavedBlocks(ar, &b, &why)) << cut;
        EXPECT_FALSE(why.empty()) << cut;
    }
    // A grid record with bytes past its end is not a grid record.
    std::vector<uint8_t> longer = blocks.grid;
    longer.push_back(0);
    EXPECT_FALSE(w.world.LoadGridRecord(longer.data(), longer.size(), false));
}

}  // namespace
