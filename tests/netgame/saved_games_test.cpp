// Saved games through a network game of two machines: the host saves a
// running skirmish with its computer player; a new session of two machines
// starts with it (the host runs the computer player again), both load
// the same file at the same frame and go on in step; a client whose copy is
// missing or differs calls the start off on every machine, naming the file;
// damaged files (cut short, a bit changed anywhere) are refused whole with
// their name and the game that reads them stays as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/LittleEndian.h"
#include "tests/netgame/SavedSkirmish.h"
#include "tests/support/SessionPlayers.h"
#include "tests/support/TempDir.h"
#include "world/orders/UnitOrder.h"

namespace {

// A session of a host and a client playing the skirmish, each with its own
// folder (its own "Save" folder).
struct SSkirmishSession {
    explicit SSkirmishSession(const CTempDir& dir) {
        host = new CSkirmishMachine("host", dir.Path() + "/host");
        client = new CSkirmishMachine("client", dir.Path() + "/client");
        session.m_machines.emplace_back(host);
        session.m_machines.emplace_back(client);
        for (CSkirmishMachine* m : {host, client}) {
            std::string error;
            ok = m->LoadDemoUnits(error) && ok;
            EXPECT_TRUE(ok) << error;
        }
    }
    bool Join() {
        if (!ok || !session.JoinAll()) return false;
        LocalPlayerOf(host->net)->m_raceName = "Granite";
        LocalPlayerOf(client->net)->m_raceName = "Coral";
        for (CSkirmishMachine* m : {host, client}) PlayersOf(m->net).ResolvePlayerRaces();
        return true;
    }
    // Steps until the host's world has stepped ticks more ticks.
    bool Run(uint32_t ticks) {
        const uint32_t until = host->WorldTicks() + ticks;
        return session.RunUntil([&] { return host->WorldTicks() >= until && client->WorldTicks() >= until; },
                                30.0);
    }
    // The two worlds' CRC after every tick both stepped since from.
    int Compared(uint32_t from) {
        int n = 0;
        for (const auto& t : client->ticks) {
            auto h = host->ticks.find(t.first);
            if (h == host->ticks.end() || t.second.gameTime <= from) continue;
            EXPECT_EQ(h->second.worldCrc, t.second.worldCrc) << "frame " << t.first;
            ++n;
        }
        return n;
    }

    CNetSession session;
    CSkirmishMachine* host = nullptr;
    CSkirmishMachine* client = nullptr;
    bool ok = true;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The host saves a running game of two machines and a computer player
// (the host's).
std::vector<uint8_t> SaveAGame(const CTempDir& dir) {
    SSkirmishSession s(dir);
    EXPECT_TRUE(s.Join());
    EXPECT_NE(s.host->ai->AddCommander(3, "Coral"), nullptr);
    EXPECT_TRUE(s.session.StartGame());
    EXPECT_TRUE(s.Run(300));
    bool written = false;
    EXPECT_TRUE(s.host->net->SavedGames().RequestSave(
        s.host->net->SavedGames().SavedGamePath("game").c_str(),
        [&](bool ok, const std::string& why) { written = ok && why.empty(); }));
    EXPECT_TRUE(s.Run(5));
    EXPECT_TRUE(written);
    return ReadFile(dir.Path() + "/host/Save/game");
}

TEST(SavedGames, HostAndClientLoadTheSameFileAtTheSameFrameAndStayInStep) {
    CTempDir dir;
    const std::vector<uint8_t> saved = SaveAGame(dir);
    ASSERT_GT(saved.size(), 1000u);
    // The client has its copy of the file.
    dir.Write("client/Save/game", std::string(saved.begin(), saved.end()));

    SSkirmishSession s(dir);
    ASSERT_TRUE(s.Join());
    std::string error;
    SSavedGameInfo info;
    ASSERT_TRUE(s.host->net->SavedGames().HostSavedGame("game", &info, error)) << error;
    EXPECT_EQ(info.gameType, 1u);
    // The file is checked when the start names it, before its map has
    // loaded: the computer player's danger grid is held against the saved
    // game's map, not the one this machine had before.
    for (CSkirmishMachine* m : {s.host, s.client}) {
        m->grid->SetMapRect(-20, 20, 20, -20);
        m->grid->Reset();
    }
    ASSERT_TRUE(s.session.StartGame());
    // Both took the saved world in the game loop's first frame: every frame
    // since gives both the same world.
    EXPECT_GE(s.client->WorldTicks(), 300u);
    EXPECT_EQ(s.client->scene->Objectives().Listed(), 2);
    EXPECT_EQ(s.client->net->CountPlayers(), 3);
    // The host runs the computer player again, where it stood; the client
    // runs none.
    ASSERT_EQ(s.host->ai->Count(), 1u);
    EXPECT_EQ(s.host->ai->Players()[0]->PlayerId(), 3);
    EXPECT_TRUE(s.host->ai->Players()[0]->Active());
    EXPECT_EQ(s.client->ai->Count(), 0u);
    const uint64_t loadedAt = s.host->gameTime;
    ASSERT_TRUE(s.Run(400));
    EXPECT_GT(s.Compared(loadedAt), 350);
    EXPECT_EQ(s.host->FindLine("Error"), "");
    EXPECT_EQ(s.client->FindLine("Error"), "");
}

// A client without the file, or with another file of the name, cannot go
// on in step: its console names the file and why, and it leaves the game.
TEST(SavedGames, AClientWhoseCopyDiffersLeavesTheGame) {
    CTempDir dir;
    std::vector<uint8_t> saved = SaveAGame(dir);
    ASSERT_GT(saved.size(), 1000u);
    struct SCase {
        const char* name;
        bool copy;
        size_t flip;  // a byte of the copy changed (0: none)
        const char* why;
    };
    const SCase cases[] = {
        {"missing", false, 0, "the file is not there"},
        {"another", true, 100, "this machine's copy is not the server's"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir here;
        std::vector<uint8_t> copy = saved;
        if (c.flip) copy[c.flip] ^= 0x10;
        here.Write(std::string("host/Save/") + c.name, std::string(saved.begin(), saved.end()));
        if (c.copy) here.Write(std::string("client/Save/") + c.name, std::string(copy.begin(), copy.end()));
        SSkirmishSession s(here);
        ASSERT_TRUE(s.Join());
        std::string error;
        ASSERT_TRUE(s.host->net->SavedGames().HostSavedGame(c.name, nullptr, error)) << error;
        s.host->net->SavedGames().SendStartRequest();
        const std::string line = std::string("Error loading saved game '") + c.name + "': " + c.why;
        ASSERT_TRUE(s.session.RunUntil([&] { return s.client->FindLine(line.c_str()) != ""; }, 20.0))
            << s.client->FindLine("Error");
        // It leaves the game as a player leaves it; the host sees it go.
        ASSERT_TRUE(s.session.RunUntil([&] { return !s.client->net->IsJoined(); }, 20.0));
        EXPECT_FALSE(s.client->Running());
        EXPECT_EQ(s.client->scripts.back(), "ExitToMenu.cfg");
        ASSERT_TRUE(s.session.RunUntil([&] { return s.host->FindLine(" disconnected") != ""; }, 20.0));
    }
}

// What a reader of saved games refuses, and how it names it: a file cut
// short anywhere, a byte past its end, the field that no longer fits (with
// the reason its reader gives), a file that is not a saved game. The world
// that was checked against stays.
TEST(SavedGames, DamagedFilesAreRefusedWholeWithTheirReason) {
    CTempDir dir;
    std::vector<uint8_t> saved = SaveAGame(dir);
    ASSERT_GT(saved.size(), 1000u);
    SSkirmishSession s(dir);
    ASSERT_TRUE(s.Join());
    CNetGame& net = *s.host->net;
    const uint32_t before = s.host->m_world->StateHash();
    auto reason = [&](const std::vector<uint8_t>& bytes) {
        CSavedGameFile file;
        std::string error;
        if (!net.SavedGames().ParseSavedGame(bytes, file, error)) return error;
        if (!net.SavedGames().CheckSavedGame(file, error)) return error;
        return std::string();
    };
    EXPECT_EQ(reason(saved), "");
    // Cut anywhere, it says it is cut short (half the file ends among the
    // scene's objects, which said they do not fit the game's units).
    std::vector<size_t> cuts = {0, 10, 30, 100, saved.size() - 1};
    for (size_t sixteenth = 1; sixteenth < 16; ++sixteenth) cuts.push_back(saved.size() * sixteenth / 16);
    for (size_t cut : cuts)
        EXPECT_NE(reason(std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<long>(cut)))
                      .find("cut short"),
                  std::string::npos)
            << cut << " of " << saved.size();
    EXPECT_EQ(reason(std::vector<uint8_t>(saved.begin(), saved.begin() + 4)), "it is cut short");
    std::vector<uint8_t> longer = saved;
    longer.push_back(0);
    EXPECT_EQ(reason(longer), "it has bytes past its end");
    // The file ends with the computer player's record (player 3): its grid
    // covers the map's rectangle (the world's, 97 x 97 cells).
    const size_t cells = 97 * 97;
    ASSERT_GT(saved.size(), cells + 86);
    const size_t record = saved.size() - cells - 86;
    ASSERT_EQ(LE_LoadU32(saved.data() + record + 38), cells);
    const std::string ai = "its computer players' block does not fit: computer player 3: ";
    auto changed = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = saved;
        LE_StoreU32(bytes.data() + at, value);
        return bytes;
    };
    EXPECT_EQ(reason(changed(record + 38, 0xFFFFFF)), "its computer players' block is cut short or damaged");
    EXPECT_EQ(reason(changed(record + 54, LE_LoadU32(saved.data() + record + 54) - 1)),
              ai + "the danger grid is not the map's");
    EXPECT_EQ(reason(changed(record + 10, 0xFFFFFFFFu)), ai + "a time before the game began");
    EXPECT_EQ(reason(changed(record, 5000)), ai + "no difficulty of that file index");
    std::vector<uint8_t> unknown = saved;
    unknown[0] = 'X';
    EXPECT_EQ(reason(unknown), "it is not a saved game");
    EXPECT_EQ(s.host->m_world->StateHash(), before);
}

// The light tank of the machine's own player.
CUnit* OwnTank(CSkirmishMachine* m) {
    for (CUnit* u = m->scene->m_units; u; u = u->m_unitNext)
        if (u->m_owner == LocalPlayerOf(m->net) && u->m_template &&
            std::string(u->m_template->m_name.GetText()).find("_LightTank") != std::string::npos)
            return u;
    return nullptr;
}

bool Moving(CUnit* u) {
    if (!u || !u->m_orderList) return false;
    for (CUnitOrder* o = u->m_orderList->FirstChild(); o; o = o->Next())
        if (o->m_type == CUnitOrder::kMove) return true;
    return false;
}

// A save asked for just after its machine's player gave an order is written
// only once the order ran (the file keeps no order waiting for its frame),
// on the host and on a client, whose order goes to the server and comes
// back in a frame; a second save asked for meanwhile is refused. A save
// held for long says what it waits for. A save that waits when its machine
// leaves the game is not written, there or in the next game.
TEST(SavedGames, ASaveWaitsForTheOrdersSentBeforeItAndGoesWithItsGame) {
    CTempDir dir;
    SSkirmishSession s(dir);
    // Only the test gives orders.
    for (CSkirmishMachine* m : {s.host, s.client}) m->beforeTurn = [] {};
    ASSERT_TRUE(s.Join());
    ASSERT_TRUE(s.session.StartGame());
    ASSERT_TRUE(s.Run(30));
    for (CSkirmishMachine* m : {s.host, s.client}) {
        CUnit* tank = OwnTank(m);
        ASSERT_NE(tank, nullptr) << m->m_name;
        ASSERT_FALSE(Moving(tank));
        ASSERT_TRUE(m->m_world->Commands().Move({tank->m_objectId}, 40.0f, 40.0f, 0));
        bool done = false, written = false, movedFirst = false;
        const std::string path = m->net->SavedGames().SavedGamePath("ordered");
        ASSERT_TRUE(m->net->SavedGames().RequestSave(path.c_str(), [&](bool ok, const std::string& why) {
            done = true;
            written = ok && why.empty();
            movedFirst = Moving(tank);
        }));
        EXPECT_FALSE(m->net->SavedGames().RequestSave(path.c_str(), nullptr)) << m->m_name;
        ASSERT_TRUE(s.session.RunUntil([&] { return done; })) << m->m_name;
        EXPECT_TRUE(written) << m->m_name;
        EXPECT_TRUE(movedFirst) << m->m_name;
        EXPECT_GT(ReadFile(dir.Path() + "/" + m->m_name + "/Save/ordered").size(), 1000u) << m->m_name;
    }

    // A save held for more than a few ticks says what it waits for, once,
    // and is written when that came: an order of the host framed 20 frames
    // ahead (as a busy frame table would) holds it until that frame ran.
    {
        CSession& session = s.host->net->Session();
        uint16_t ahead = session.CurrentFrame();
        for (int i = 0; i < 20; ++i) ahead = NWEFrameTable::NextFrameNumber(ahead);
        CUnit* tank = OwnTank(s.host);
        ASSERT_NE(tank, nullptr);
        uint8_t unit[4];
        LE_StoreU32(unit, static_cast<uint32_t>(tank->m_objectId));  // MODE_ON: u32 unit id
        ASSERT_TRUE(session.SendToAllClients(NS_NOTIFYTYPE_MODE_ON, unit, 4, nullptr, nullptr, ahead));
        const size_t before = s.host->lines.size();
        const uint32_t asked = s.host->WorldTicks();
        uint32_t written = 0;
        ASSERT_TRUE(s.host->net->SavedGames().RequestSave(
            s.host->net->SavedGames().SavedGamePath("held").c_str(),
            [&](bool ok, const std::string&) { written = ok ? s.host->WorldTicks() : 1; }));
        ASSERT_TRUE(s.session.RunUntil([&] { return written != 0; }));
        EXPECT_GE(written - asked, 19u);
        int said = 0;
        for (size_t i = before; i < s.host->lines.size(); ++i)
            said += s.host->lines[i] == "The save waits for the orders given before it to run" ? 1 : 0;
        EXPECT_EQ(said, 1);
    }

    // The client leaves while its save waits for its order.
    CUnit* tank = OwnTank(s.client);
    ASSERT_TRUE(s.client->m_world->Commands().Move({tank->m_objectId}, -40.0f, 40.0f, 0));
    std::string why = "untold";
    const std::string path = s.client->net->SavedGames().SavedGamePath("left");
    ASSERT_TRUE(s.client->net->SavedGames().RequestSave(
        path.c_str(), [&](bool ok, const std::string& reason) { why = ok ? "written" : reason; }));
    s.client->net->Disconnect();
    EXPECT_EQ(why, "the game ended before it was saved");
    EXPECT_FALSE(s.client->net->SavedGames().SaveRequested());
    const uint32_t until = s.host->WorldTicks() + 20;
    ASSERT_TRUE(s.session.RunUntil([&] { return s.host->WorldTicks() >= until; }));
    EXPECT_TRUE(ReadFile(dir.Path() + "/client/Save/left").empty());
}

// A host whose units get orders at every tick (three, more than one frame
// takes at once) saves within a few ticks: while a save waits, its world
// orders run in the first frame that has not run, so no frame to come holds
// one for long. Taking a frame ahead for them, every tick's orders found the
// last tick's in the frame and went on to the next, and the save waited for
// as long as the orders came.
TEST(SavedGames, AHostWhoseOrdersComeEveryTickSavesWithinAFewTicks) {
    CTempDir dir;
    SSkirmishSession s(dir);
    ASSERT_TRUE(s.Join());
    ASSERT_TRUE(s.session.StartGame());
    const uint64_t started = s.host->gameTime;
    std::vector<int32_t> own;
    for (CUnit* u = s.host->scene->m_units; u; u = u->m_unitNext)
        if (u->m_owner == LocalPlayerOf(s.host->net) && own.size() < 3) own.push_back(u->m_objectId);
    ASSERT_EQ(own.size(), 3u);
    bool on = false;
    s.host->beforeTurn = [&] {
        on = !on;
        for (int32_t id : own) s.host->m_world->Commands().SwitchOn({id}, on);
    };
    ASSERT_TRUE(s.Run(30));
    const uint32_t asked = s.host->WorldTicks();
    uint32_t written = 0;
    ASSERT_TRUE(s.host->net->SavedGames().RequestSave(
        s.host->net->SavedGames().SavedGamePath("busy").c_str(),
        [&](bool ok, const std::string&) { written = ok ? s.host->WorldTicks() : 0; }));
    ASSERT_TRUE(s.Run(20));
    EXPECT_NE(written, 0u);
    EXPECT_LE(written - asked, 4u);
    // The orders went on in step on both machines.
    EXPECT_GT(s.Compared(started), 40);
}

}  // namespace
