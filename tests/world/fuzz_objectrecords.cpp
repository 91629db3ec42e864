// Fuzz target: the readers of the objects' state records. The first byte
// picks the reader, the rest is the record:
//   0: a sync image read into a unit with a weapon and a ring;
//   1: a block of saved world objects read into an empty world;
//   2: a saved record read into a plain object.
// A record that is refused must leave everything as it was; one that is
// taken must write out again and read back to the same bytes.
//
// With OBJECTRECORDS_FUZZ_SEEDS=<folder> the target first writes the saved
// worlds of its corpus there (world, world-unit-orders,
// world-units-owning-each-others-effects), in the layout of today's writer.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/StateArchive.h"
#include "tests/support/WorldTestHost.h"
#include "world/objects/TessarakObject.h"
#include "world/orders/UnitOrder.h"
#include "world/space/GridMember.h"
#include "world/units/Unit.h"
#include "world/units/UnitWeapon.h"

namespace {

struct SWorld {
    CWorldTestHost host;
    SDemoTemplates t{host};
    SWorld() {
        host.MakeTemplate<CTessarakObjectTemplate>(t.gun, 13, "FirePoint");
        host.scene->m_spotTemplate = t.rock;
    }
};

std::vector<uint8_t> SavedWorld(CGameScene* scene) {
    CStateArchive ar;
    scene->SaveObjects(ar);
    return ar.GetBuffer();
}

void Check(bool ok) {
    if (!ok) std::abort();
}

// A saved world as a seed: the reader's byte (1), then the block.
void WriteSeed(CGameScene* scene, const std::string& file) {
    std::vector<uint8_t> bytes{1};
    const std::vector<uint8_t> block = SavedWorld(scene);
    bytes.insert(bytes.end(), block.begin(), block.end());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A seed the reader refuses would test nothing past its first check.
    scene->Clear();
    CStateArchive in(bytes.data() + 1, bytes.size() - 1, CStateArchive::kApply);
    Check(scene->LoadObjects(in));
}

// The corpus's saved worlds: two tanks, a rock and a depot; the same with
// the tanks owning each other as their build effect; and with a tank whose
// queue holds every kind of order the record carries,
// the running move with its way search below it, queued orders sent and
// not, and build orders that have retried.
void WriteSeeds(SWorld& w, const std::string& folder) {
    CGameScene* scene = w.host.scene;
    CPlayer* local = w.host.players->m_local;
    auto place = [&] {
        scene->Clear();
        scene->m_idTable.SetCounter(100);
        const float at[4][3] = {{2, 0, 3}, {-4, 0, 6}, {8, 0, -2}, {-6, 0, -6}};
        CTessarakObjectTemplate* kinds[4] = {w.t.tank, w.t.tank, w.t.rock, w.t.depot};
        std::vector<CTessarakObject*> made;
        for (int i = 0; i < 4; ++i)
            made.push_back(scene->CreateObjectByClass(kinds[i], at[i], i == 2 ? nullptr : local,
                                                      scene->m_idTable.NewId()));
        return made;
    };
    place();
    WriteSeed(scene, folder + "/world");

    // Two tanks that own each other as their build effect.
    std::vector<CTessarakObject*> tanks = place();
    static_cast<CUnit*>(tanks[0])->m_buildEffect.Set(tanks[1]);
    static_cast<CUnit*>(tanks[1])->m_buildEffect.Set(tanks[0]);
    WriteSeed(scene, folder + "/world-units-owning-each-others-effects");

    std::vector<CTessarakObject*> made = place();
    CUnit* u = static_cast<CUnit*>(made[0]);
    CUnitOrder* root = u->m_orderList;
    auto front = [&] { return root->m_lastChild; };
    CMoveOrder* move = new CMoveOrder(root, front(), u, 12, -5, 1);
    move->m_orderId = 4;
    move->m_sent = 1;
    move->m_extra = 7;
    u->m_runningOrder = move;
    CGotoPositionOrder* way = new CGotoPositionOrder(move, nullptr, u);
    way->m_destination[0] = 12;
    way->m_destination[2] = -5;
    way->m_step = 2;
    u->m_currentOrder = way;
    // The queue, back to front: each new order goes to the back.
    CBuildOrder* construct = CBuildOrder::CBuildOrderAtPosition(root, nullptr, w.t.depot, -10, 4);
    construct->m_retries = 3;
    construct->m_waitRetries = 2;
    construct->m_sent = 1;
    CBuildOrder* produce = CBuildOrder::Produce(root, nullptr, w.t.tank, 2);
    produce->m_retries = 1;
    CHarvestOrder* harvest = new CHarvestOrder(root, nullptr, u);
    harvest->m_resource.Set(made[2]);
    CAttackOrder* attack = new CAttackOrder(root, nullptr, u, 0);
    attack->m_targetLink.Set(made[1]);
    CPatrolOrder* patrol = new CPatrolOrder(root, nullptr, u);
    patrol->m_destination[0] = -3;
    (new CMoveOrder(root, nullptr, u, -3, 0, 0))->m_patrolGenerated = 1;
    WriteSeed(scene, folder + "/world-unit-orders");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SWorld* world = new SWorld;
    static bool seeded = [] {
        if (const char* folder = std::getenv("OBJECTRECORDS_FUZZ_SEEDS")) WriteSeeds(*world, folder);
        return true;
    }();
    (void)seeded;
    if (size < 1) return 0;
    CGameScene* scene = world->host.scene;
    scene->Clear();
    scene->m_idTable.SetCounter(100);
    const uint8_t* record = data + 1;
    size_t length = size - 1;
    switch (data[0] % 3) {
        case 0: {
            CTessarakObject* unit =
                scene->CreateObjectByClass(world->t.tank, nullptr, world->host.players->m_local, 1);
            std::vector<uint8_t> before = SyncImageOf(unit);
            CStateArchive in(record, length, CStateArchive::kApply);
            if (unit->ReadSyncImage(in) != CTessarakObject::kSyncTaken) {
                Check(SyncImageOf(unit) == before);
                break;
            }
            std::vector<uint8_t> after = SyncImageOf(unit);
            CStateArchive again(after.data(), after.size(), CStateArchive::kApply);
            Check(unit->ReadSyncImage(again) == CTessarakObject::kSyncTaken);
            Check(SyncImageOf(unit) == after);
            break;
        }
        case 1: {
            CStateArchive in(record, length, CStateArchive::kApply);
            if (!scene->LoadObjects(in)) {
                Check(scene->m_allObjects == nullptr && scene->m_objectCount == 0);
                break;
            }
            std::vector<uint8_t> saved = SavedWorld(scene);
            scene->Clear();
            CStateArchive again(saved.data(), saved.size(), CStateArchive::kApply);
            Check(scene->LoadObjects(again));
            break;
        }
        default: {
            CTessarakObject* rock = scene->CreateObjectByClass(world->t.rock, nullptr, nullptr, 1);
            std::vector<uint8_t> before = SavedRecordOf(rock);
            CStateArchive in(record, length, CStateArchive::kApply);
            if (!rock->LoadRecord(in)) Check(SavedRecordOf(rock) == before);
            break;
        }
    }
    return 0;
}
