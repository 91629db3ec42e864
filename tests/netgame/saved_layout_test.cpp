// A saved game of a skirmish against a computer player, read by a reader of
// its own that knows the file only by its layout (the game's own reader is
// not used): produce, construct, harvest, move and patrol orders are under
// way and the skirmish's objectives are listed when the game is saved, and
// every byte of the file belongs to a field, with nothing left over.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/netgame/SavedSkirmish.h"
#include "tests/support/TempDir.h"
#include "world/space/GridMember.h"

namespace {

// The file's fields, read in order; a read past the end fails the reader.
class CLayoutReader {
public:
    explicit CLayoutReader(const std::vector<uint8_t>& bytes) : m_b(bytes) {}

    bool Ok() const { return m_ok; }
    size_t At() const { return m_at; }
    size_t Left() const { return m_b.size() - m_at; }
    void Fail(const std::string& why) {
        if (m_ok) m_why = why + " at byte " + std::to_string(m_at);
        m_ok = false;
    }
    const std::string& Why() const { return m_why; }

    void Skip(size_t n) {
        if (!m_ok || Left() < n) return Fail("cut short");
        m_at += n;
    }
    uint64_t Le(size_t n) {
        uint64_t v = 0;
        if (!m_ok || Left() < n) {
            Fail("cut short");
            return 0;
        }
        for (size_t i = 0; i < n; ++i) v |= uint64_t(m_b[m_at + i]) << (8 * i);
        m_at += n;
        return v;
    }
    uint8_t U8() { return static_cast<uint8_t>(Le(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
    // A string: a u16 count and that many 8-bit characters.
    std::string Text() {
        const uint16_t n = U16();
        if (!m_ok || Left() < n) {
            Fail("cut short");
            return "";
        }
        std::string s(m_b.begin() + static_cast<long>(m_at), m_b.begin() + static_cast<long>(m_at + n));
        m_at += n;
        return s;
    }
    // A flag byte: 0 or 1.
    bool Flag(const char* what) {
        const uint8_t v = U8();
        if (v > 1) Fail(std::string(what) + " is " + std::to_string(v));
        return v == 1;
    }

private:
    const std::vector<uint8_t>& m_b;
    size_t m_at = 0;
    bool m_ok = true;
    std::string m_why;
};

// What the reader saw.
struct SSeen {
    uint32_t players = 0;
    std::vector<int32_t> computerIds;
    std::map<int32_t, std::pair<int, int>> playerFlags;  // by id: the first and the second flag byte
    std::map<uint32_t, int> objectsByMask;               // world objects and their children
    std::map<uint32_t, int> orders;                      // by type, the roots' children and below
    std::vector<std::string> objectiveTexts;
    std::set<int32_t> objectIds;
};

// The player's state record.
void PlayerRecord(CLayoutReader& r, SSeen& seen) {
    const int32_t id = static_cast<int32_t>(r.U32());
    const int first = r.Flag("the player's first flag");
    const int second = r.Flag("the player's second flag");
    seen.playerFlags[id] = {first, second};
    r.Skip(12 + 4 + 4);
    const bool computer = r.Flag("the computer-player flag");
    r.Skip(4);
    r.Text();  // race
    r.Skip(16 + 4 + 12 + 1 + 48 + 16 + 1 + 1 + 72);
    if (computer) seen.computerIds.push_back(id);
    ++seen.players;
}

void Description(CLayoutReader& r) {
    r.Skip(2 + 12);
    r.Text();
}

// An order's saved record, its children first, then its class block.
void OrderRecord(CLayoutReader& r, SSeen& seen, int depth) {
    if (depth > 16) return r.Fail("orders nested too deep");
    const uint32_t type = r.U32();
    r.Flag("is-running");
    r.Flag("is-current");
    r.Skip(24 + 4 + 4);
    r.Flag("finished");
    r.Flag("patrol-generated");
    r.Skip(4 + 12 + 4);
    const uint32_t children = r.U32();
    for (uint32_t i = 0; r.Ok() && i < children; ++i) OrderRecord(r, seen, depth + 1);
    static const std::map<uint32_t, size_t> kClassBlock = {
        {0x1, 5},  {0x2, 1},   {0x4, 5},   {0x8, 15},  {0x20, 15}, {0x40, 13},
        {0x80, 4}, {0x100, 4}, {0x200, 4}, {0x400, 0}, {0x800, 4},
    };
    if (depth == 0) {
        if (type != 0) r.Fail("a root order of type " + std::to_string(type));
        return;
    }
    auto block = kClassBlock.find(type);
    if (block == kClassBlock.end()) return r.Fail("an order of type " + std::to_string(type));
    r.Skip(block->second);
    ++seen.orders[type];
}

// An object's record: the header, the base record with its children, then
// the grid member's, the weapon's and the unit's parts.
void ObjectRecord(CLayoutReader& r, SSeen& seen, int depth) {
    if (depth > 16) return r.Fail("objects nested too deep");
    r.Skip(4 + 2);
    const uint32_t mask = r.U32();
    if (mask != 1 && mask != 3 && mask != 7 && mask != 0x11)
        return r.Fail("class mask " + std::to_string(mask));
    const uint32_t children = r.U32();
    for (uint32_t i = 0; r.Ok() && i < children; ++i) ObjectRecord(r, seen, depth + 1);
    const int32_t id = static_cast<int32_t>(r.U32());
    if (r.Ok() && id >= 0 && !seen.objectIds.insert(id).second)
        return r.Fail("object id " + std::to_string(id) + " twice");
    r.Skip(36);
    if (r.Flag("the resource-spot record's byte")) r.Skip(16);
    r.Skip(1 + 4 + 1 + 12 + 16 + 4 + 1 + 60 + 1 + 12 + 4 + 4 + 1 + 4 + 1 + 8 + 4);
    const uint32_t forces = r.U32();
    if (forces > r.Left() / 20) return r.Fail("force records past the end");
    r.Skip(20 * forces + 4);
    if (r.Flag("material applied")) r.Skip(6);
    r.Flag("jittered");
    if (r.Flag("shattered")) r.Skip(9);
    r.Skip(20 + 1);
    for (int i = 0; i < 14; ++i) r.Flag("a flag byte");
    r.Skip(64 + 48);
    r.Flag("hidden");
    r.Flag("silent");
    if (mask & 0x02) {
        r.Skip(12 + 12 + 12 + 12 + 4);
        for (int i = 0; i < 9; ++i) r.Flag("a grid flag byte");
        r.Skip(1 + 4);
    }
    if (mask & 0x10) {
        r.Skip(1 + 4 + 24 + 16 + 1 + 1);
        for (int i = 0; i < 5; ++i) r.Flag("a weapon flag byte");
    }
    if (mask & 0x04) {
        r.Skip(12);
        if (r.Flag("the waypoint list's byte")) {
            const uint32_t points = r.U32();
            r.Skip(4);
            if (points > r.Left() / 13) return r.Fail("waypoints past the end");
            r.Skip(13 * points);
        }
        r.Skip(4 + 4 + 12 + 36 + 2 + 8 + 4 + 4 + 8 + 4 + 28 + 12 + 8 + 5);
        OrderRecord(r, seen, 0);
        r.Skip(4 + 4 + 8 + 4 + 24 + 1);
        for (int i = 0; i < 8; ++i) r.Flag("a capability byte");
        if (r.U8() > 3) r.Fail("the motion flags' low bits");
        for (int i = 0; i < 5 + 7 + 4; ++i) r.Flag("a unit flag byte");
        r.Skip(12 + 4 + 4 + 4 + 4);
        r.Flag("the energy byte");
    }
    ++seen.objectsByMask[mask];
}

// The objective record.
void ObjectiveRecord(CLayoutReader& r, SSeen& seen) {
    r.Skip(1 + 4 + 4 + 16 + 4 + 8 + 4 + 2 + 12);
    r.Flag("the objective's finished byte");
    seen.objectiveTexts.push_back(r.Text());
    r.Skip(1);
}

// The whole file. templates: the number of the scene's templates (the
// scene block has a record for each, and no count).
void ReadSavedGame(CLayoutReader& r, SSeen& seen, uint32_t templates) {
    // 1, 2
    if (r.U32() != 1) r.Fail("the format word");
    if (r.U32() > 2) r.Fail("the game kind");
    // 3: the network game block.
    Description(r);
    Description(r);
    for (int i = 0; i < 3; ++i) r.Text();
    r.Skip(8);
    PlayerRecord(r, seen);
    const uint32_t others = r.U32();
    for (uint32_t i = 0; r.Ok() && i < others; ++i) PlayerRecord(r, seen);
    r.Skip(4);
    r.Text();
    // 4: the world grid.
    r.Skip(32);
    const uint32_t cells = r.U32();
    if (cells > r.Left() / 4) return r.Fail("cells past the end");
    r.Skip(4 * cells);
    r.Flag("the grid's finished flag");
    // 5: the scene block.
    const uint32_t objects = r.U32();
    for (uint32_t i = 0; r.Ok() && i < objects; ++i) ObjectRecord(r, seen, 0);
    r.Skip(8);
    for (int list = 0; r.Ok() && list < 255; ++list) {
        const uint32_t n = r.U32();
        if (n > r.Left() / 4) return r.Fail("a list past the end");
        r.Skip(4 * n);
    }
    r.Skip(1024 + 256 + 4);
    const uint32_t objectives = r.U32();
    for (uint32_t i = 0; r.Ok() && i < objectives; ++i) ObjectiveRecord(r, seen);
    r.Skip(3 + 12 + 1 + 12 + 1 + 4);
    for (uint32_t t = 0; r.Ok() && t < templates; ++t) {
        r.Skip(2 + 4 + 1);
        const uint32_t players = r.U32();
        if (players != seen.players + 1) r.Fail("a template's player count");
        r.Skip(8 * players);
    }
    r.Skip(4);
    // 6 to 11: the effects' settings, the camera, the music, the interface.
    r.Skip(15 * 4 + 12 + 6 * 4);
    r.Text();
    if (r.Flag("the music's byte")) r.Skip(4);
    r.Text();
    r.Text();
    // 12: the computer players, each its record and its danger grid.
    for (size_t i = 0; r.Ok() && i < seen.computerIds.size(); ++i) {
        r.Skip(4 + 1 + 1 + 32);
        const uint32_t count = r.U32();
        const uint32_t rows = r.U32(), columns = r.U32();
        if (uint64_t(rows) * columns != count) r.Fail("the danger grid's size");
        r.Skip(4 + 16 + 16);
        if (count > r.Left()) return r.Fail("danger cells past the end");
        r.Skip(count);
    }
}

// The skirmish: the host's player (Granite) against the computer (Coral),
// with a constructor, a harvester and a crystal field of its own.
class CLayoutSkirmish : public CSkirmishMachine {
public:
    explicit CLayoutSkirmish(const std::string& folder) : CSkirmishMachine("host", folder) {
        // The test gives the orders itself: no script.
        beforeTurn = [this] {
            if (net->IsHosting()) ai->Tick();
        };
        placeStartUnits = [this] {
            PlaceStart();
            CPlayer* local = LocalPlayerOf(net);
            Request("Granite_Constructor", -20.0f, -30.0f, local);
            Request("Granite_Harvester", -24.0f, -20.0f, local);
            Request("Granite_Depot", -20.0f, -12.0f, local);
        };
    }
    CUnit* Mine(const char* name) {
        for (CUnit* u = scene->m_units; u; u = u->m_unitNext)
            if (u->m_owner == LocalPlayerOf(net) && u->m_template &&
                std::strcmp(u->m_template->m_name.GetText(), name) == 0)
                return u;
        return nullptr;
    }
};

bool Queues(CUnit* u, uint32_t type) {
    if (!u || !u->m_orderList) return false;
    for (CUnitOrder* o = u->m_orderList->FirstChild(); o; o = o->Next())
        if (o->m_type == type) return true;
    return false;
}

// (The player records' flag bytes are checked on the way.)
TEST(SavedGameLayout, ASkirmishAgainstTheComputerIsReadWholeByItsLayoutWithItsPlayerRecordsFlags) {
    CTempDir dir;
    CNetSession session;
    CLayoutSkirmish* host = new CLayoutSkirmish(dir.Path());
    session.m_machines.emplace_back(host);
    std::string error;
    ASSERT_TRUE(host->LoadDemoUnits(error)) << error;
    CNetGame& net = *host->net;
    LocalPlayerOf(net)->m_raceName = "Granite";
    PlayersOf(net).ResolvePlayerRaces();
    ASSERT_TRUE(net.StartServer(0, true));
    ASSERT_TRUE(host->ai->AddCommander(2, "Coral"));
    ASSERT_TRUE(session.StartGame());
    ASSERT_TRUE(session.RunUntil([&] { return host->Mine("Granite_Harvester") && host->WorldTicks() > 10; }));

    // The orders: a produce at the headquarters, a building for the
    // constructor, the harvester to the field, a tank moving and another
    // on patrol.
    CWorldCommands& commands = host->m_world->Commands();
    CUnit* hq = host->Mine("Granite_Headquarters");
    CUnit* constructor = host->Mine("Granite_Constructor");
    CUnit* harvester = host->Mine("Granite_Harvester");
    CUnit* tank = host->Mine("Granite_LightTank");
    CUnit* heavy = host->Mine("Granite_HeavyTank");
    ASSERT_TRUE(hq && constructor && harvester && tank && heavy);
    // A crystal field near the base (the skirmish's map has none): the one
    // machine of the game makes it itself.
    const float at[3] = {-12.0f, 0.0f, -12.0f};
    CTessarakObject* spot = host->scene->CreateObjectByClass(host->scene->FindTemplate("Game_Resource_Spot"),
                                                             at, nullptr, host->scene->m_idTable.NewId());
    ASSERT_NE(spot, nullptr);
    static_cast<CGridMember*>(spot)->EnterGrid();
    const int32_t field = spot->m_objectId;
    CTessarakObjectTemplate* product = host->scene->FindTemplate("Granite_Harvester");
    CTessarakObjectTemplate* building = host->scene->FindTemplate("Granite_Depot");
    ASSERT_TRUE(product && building);
    ASSERT_TRUE(commands.Produce(hq->m_objectId, product, 1, 0));
    ASSERT_TRUE(commands.Build(constructor->m_objectId, building, -10.0f, -40.0f, 0));
    ASSERT_TRUE(commands.Harvest({harvester->m_objectId}, field, 0));
    ASSERT_TRUE(commands.Move({tank->m_objectId}, 30.0f, 30.0f, 0));
    ASSERT_TRUE(commands.Patrol({heavy->m_objectId}, -30.0f, 10.0f, 0));
    const uint32_t ordered = host->WorldTicks();
    ASSERT_TRUE(session.RunUntil([&] { return host->WorldTicks() > ordered + 8; }));
    EXPECT_TRUE(Queues(hq, CUnitOrder::kProduce));
    EXPECT_TRUE(Queues(constructor, CUnitOrder::kConstruct));
    EXPECT_TRUE(Queues(harvester, CUnitOrder::kHarvest));
    EXPECT_TRUE(Queues(tank, CUnitOrder::kMove));
    EXPECT_TRUE(Queues(heavy, CUnitOrder::kPatrol));

    // The computer player counts as out of the game (the objectives' mark).
    PlayerOf(net, 2)->m_outOfGame = 1;
    const std::string path = net.SavedGames().SavedGamePath("skirmish");
    bool done = false, written = false;
    ASSERT_TRUE(net.SavedGames().RequestSave(path.c_str(), [&](bool ok, const std::string&) {
        done = true;
        written = ok;
    }));
    ASSERT_TRUE(session.RunUntil([&] { return done; }));
    ASSERT_TRUE(written);
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(dir.File("Save/skirmish").c_str(), "rb")) {
        uint8_t buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    ASSERT_GT(bytes.size(), 1000u);

    uint32_t templates = 0;
    for (CTessarakObjectTemplate* t = host->scene->m_templates; t; t = t->m_listNext) ++templates;
    CLayoutReader reader(bytes);
    SSeen seen;
    ReadSavedGame(reader, seen, templates);
    ASSERT_TRUE(reader.Ok()) << reader.Why();
    EXPECT_EQ(reader.Left(), 0u) << "of " << bytes.size();
    // What was read is the game that was saved.
    EXPECT_EQ(seen.players, 2u);
    EXPECT_EQ(seen.computerIds, std::vector<int32_t>{2});
    // The player records' two flag bytes: the player stands; out of the game.
    EXPECT_EQ(seen.playerFlags[1], std::make_pair(1, 0));
    EXPECT_EQ(seen.playerFlags[2], std::make_pair(1, 1));
    for (uint32_t type : {CUnitOrder::kProduce, CUnitOrder::kConstruct, CUnitOrder::kHarvest,
                          CUnitOrder::kMove, CUnitOrder::kPatrol})
        EXPECT_GE(seen.orders[type], 1) << "order type " << type;
    EXPECT_EQ(seen.objectiveTexts, (std::vector<std::string>{"Destroy the other side", "An hour"}));
    EXPECT_GE(seen.objectsByMask[7], 16);     // the units of both sides
    EXPECT_GE(seen.objectsByMask[0x11], 12);  // their weapons
}

}  // namespace
