// Each wait gives up only once the machines stand still for its seconds
// (RunUntilStalled): on a loaded computer they run slower, not wrong.
//
// A host and two clients, each client behind a relay that loses 10% of the
// datagrams, sends 5% twice and holds 5% back (so they overtake each other),
// both ways: over 5,000 ticks of a game with units made, ordered and
// destroyed on the way, every machine runs the same frames with the same
// messages and has the same world after each, without a resync. With 1% of
// the datagrams damaged besides (one bit flipped where the datagram's CRC
// reaches; UDP's checksum guards the header on a real network), the links
// hold and the worlds stay the same all the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/netgame/NetTestMachine.h"
#include "tests/support/SessionPlayers.h"
#include "tools/lib/UdpRelay.h"

namespace {

// The game of the three machines through relays with the impairment, for
// `kTicks` ticks of the clients; returns the relays' counts added up.
SRelayCounts PlayThroughRelays(const SRelayImpairment& bad, const int kTicks) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* clients[2] = {s.Add("one"), s.Add("two")};
    // The host runs up to a second and a half of frames ahead of its
    // slowest client, as a server does whose clock does not wait.
    s.lead = 24;
    SRelayCounts total;
    if (!host->net->StartServer(0, true)) {
        ADD_FAILURE() << "no server";
        return total;
    }
    SNetAddress server;
    host->net->Session().GameSocket()->GetSocketName(&server);
    server.ip = kNetLoopback;
    std::unique_ptr<CUdpRelay> relays[2];
    for (int i = 0; i < 2; ++i) {
        relays[i].reset(new CUdpRelay(server, 1234u + i));
        relays[i]->SetImpairment(bad, bad);
        if (!relays[i]->Start()) {
            ADD_FAILURE() << "no relay";
            return total;
        }
        clients[i]->net->Connect(Net_FormatAddress(relays[i]->GetAddress()).c_str());
    }
    EXPECT_TRUE(s.RunUntilStalled(
        [&] {
            for (CNetMachine* c : clients)
                if (!c->net->IsJoined() || c->net->CountPlayers() != 3) return false;
            return host->net->CountPlayers() == 3;
        },
        15.0));
    host->net->Session().ServerInfo().m_cheats = 1;
    host->net->SavedGames().SendStartRequest();
    EXPECT_TRUE(s.RunUntilStalled(
        [&] {
            for (auto& m : s.m_machines)
                if (!m->Running()) return false;
            return true;
        },
        15.0));
    if (::testing::Test::HasFailure()) {
        for (auto& m : s.m_machines) {
            printf("%s: joined %d players %d\n", m->m_name.c_str(), (int)m->net->IsJoined(),
                   m->net->CountPlayers());
            for (auto& l : m->lines)
                if (l.find("Packet Lost") == std::string::npos)
                    printf("%s: %s\n", m->m_name.c_str(), l.c_str());
        }
        return total;
    }
    uint16_t first = 0;
    for (auto& m : s.m_machines) first = std::max(first, m->net->Session().FrameTable()->GetCurrentNumber());
    first += 1;
    // Each client counts its own ticks from the first frame compared (it
    // joined later than the host started ticking, by how much depends on
    // the machine's load, and may still be a few frames short of it).
    int hostStart = host->tickCount;
    int clientStart[2];
    for (int i = 0; i < 2; ++i)
        clientStart[i] = clients[i]->tickCount +
                         (first - clients[i]->net->Session().FrameTable()->GetCurrentNumber() + 8191) % 8191;
    int step = 0;
    EXPECT_TRUE(s.RunUntilStalled(
        [&] {
            // Now and then the players act: units for each of them, orders
            // for their own units, one destroyed.
            int ticks = host->tickCount - hostStart;
            if (ticks >= step * 250 && ticks < kTicks - 100) {
                ++step;
                for (auto& m : s.m_machines) {
                    CNetMachine* owner = m.get();
                    host->RequestUnit(host->tank, step * 3.0f, 1.0f, LocalPlayerOf(owner->net)->m_ownerId);
                    std::vector<CTessarakObject*> own = owner->OwnUnits();
                    if (!own.empty()) owner->OrderMove(own.back(), step * 1.0f, -step * 1.0f);
                    if (step % 4 == 0 && own.size() > 1) {
                        own.front()->SendCommand(1);
                    }
                }
            }
            for (int i = 0; i < 2; ++i)
                if (clients[i]->tickCount - clientStart[i] < kTicks) return false;
            return true;
        },
        20.0))
        << "host " << host->tickCount << " one " << clients[0]->tickCount << " two " << clients[1]->tickCount;
    int compared = 0;
    uint16_t last = clients[0]->net->Session().FrameTable()->GetCurrentNumber();
    if (NWEFrameTable::Compare(clients[1]->net->Session().FrameTable()->GetCurrentNumber(), last) < 0)
        last = clients[1]->net->Session().FrameTable()->GetCurrentNumber();
    // Frame numbers wrap after 8191: a longer game compares its last 8,000.
    if (kTicks > 8000) first = static_cast<uint16_t>((last + 8191 - 1 - 8000) % 8191 + 1);
    for (uint16_t f = first; f != last; f = NWEFrameTable::NextFrameNumber(f)) {
        auto h = host->ticks.find(f);
        if (h == host->ticks.end()) {
            ADD_FAILURE() << f;
            break;
        }
        bool same = true;
        for (CNetMachine* c : clients) {
            auto t = c->ticks.find(f);
            if (t == c->ticks.end()) {
                ADD_FAILURE() << f;
                return total;
            }
            same = same && h->second.worldCrc == t->second.worldCrc && h->second.digest == t->second.digest &&
                   h->second.gameTime == t->second.gameTime;
            EXPECT_EQ(h->second.worldCrc, t->second.worldCrc) << c->m_name << " frame " << f;
            EXPECT_EQ(h->second.digest, t->second.digest) << c->m_name << " frame " << f;
            EXPECT_EQ(h->second.gameTime, t->second.gameTime) << c->m_name << " frame " << f;
        }
        if (!same) break;
        ++compared;
    }
    EXPECT_GE(compared, std::min(kTicks, 8000))
        << "frames " << first << " to " << last << "; ticks host " << host->tickCount - hostStart << " one "
        << clients[0]->tickCount - clientStart[0] << " two " << clients[1]->tickCount - clientStart[1];
    if (compared < std::min(kTicks, 8000))
        for (auto& m : s.m_machines)
            for (auto& l : m->lines)
                if (l.find("Packet Lost") == std::string::npos)
                    printf("%s: %s\n", m->m_name.c_str(), l.c_str());
    EXPECT_GE(host->scene->m_idTable.GetCounter(), 30);  // the game made its units
    for (auto& m : s.m_machines) {
        EXPECT_EQ(m->FindLine("Resyncing"), "") << m->m_name;
        if (!m->FindLine("Resyncing").empty())
            for (auto& l : m->lines) printf("%s: %s\n", m->m_name.c_str(), l.c_str());
    }
    for (CNetMachine* c : clients) {
        EXPECT_TRUE(c->net->IsJoined()) << c->m_name;
        EXPECT_EQ(c->FindLine("Connection to server was lost"), "") << c->m_name;
    }
    for (auto& r : relays) {
        SRelayCounts c = r->GetCounts();
        total.forwarded += c.forwarded;
        total.dropped += c.dropped;
        total.duplicated += c.duplicated;
        total.delayed += c.delayed;
        total.corrupted += c.corrupted;
    }
    return total;
}

}  // namespace

TEST(NetImpaired, ThreeMachinesStayInStepOverFiveThousandTicks) {
    SRelayImpairment bad;
    bad.loss = 0.10;
    bad.duplicate = 0.05;
    bad.delay = 0.05;
    SRelayCounts counts = PlayThroughRelays(bad, 5000);
    EXPECT_GT(counts.dropped, 200u);
    EXPECT_GT(counts.duplicated, 100u);
}

// 1% of the datagrams damaged, with loss, duplicates and reordering. Longer
// runs: TESSARAK_IMPAIRED_TICKS (the tool nwe_relay and
// bench/netgame/impaired_games.sh run whole game programs so for minutes).
TEST(NetImpaired, ThreeMachinesKeepTheirLinksThroughCorruption) {
    SRelayImpairment bad;
    bad.loss = 0.05;
    bad.duplicate = 0.03;
    bad.delay = 0.03;
    bad.corrupt = 0.01;
    const char* ticks = std::getenv("TESSARAK_IMPAIRED_TICKS");
    int n = ticks ? std::atoi(ticks) : 0;
    SRelayCounts counts = PlayThroughRelays(bad, n > 0 ? n : 6000);
    EXPECT_GT(counts.corrupted, 100u);
}

// A client the host drops hears why on its own console through a link that
// loses 20% of the datagrams both ways: its link is given up only once
// it confirmed the line (or after 5 s), so the line is resent as any
// other; the host's link to it goes. Five drops in a row, each of a
// client that joined anew (a line sent once, its link given up at once,
// missed one of them two times in three). The client asks for its
// connection kind once, with its join (asked each frame until the answer
// came, the requests flooded the lossy link, the line came too late, and
// they went on once the host's link had gone).
TEST(NetImpaired, ADroppedClientHearsWhyThroughALossyLink) {
    SRelayImpairment bad;
    bad.loss = 0.2;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        CNetSession s;
        CNetMachine* host = s.Add("host");
        CNetMachine* client = s.Add("client");
        client->CountRequests();
        ASSERT_TRUE(host->net->StartServer(0, true));
        SNetAddress server;
        host->net->Session().GameSocket()->GetSocketName(&server);
        server.ip = kNetLoopback;
        CUdpRelay relay(server, 77u + static_cast<uint32_t>(round));
        relay.SetImpairment(bad, bad);
        ASSERT_TRUE(relay.Start());
        client->net->Connect(Net_FormatAddress(relay.GetAddress()).c_str());
        ASSERT_TRUE(s.RunUntilStalled(
            [&] { return client->net->IsJoined() && host->net->CountPlayers() == 2; }, 30.0));
        CGameSocket* link = nullptr;
        std::vector<CGameSocket*> clients = host->net->Session().TakeClients();
        for (CGameSocket* c : clients)
            if (!host->net->Session().IsLocalServerEnd(c)) link = c;
        ASSERT_NE(link, nullptr);
        const char* kWhy = "client is dropped, and told so";
        host->net->Server().DropClient(link, kWhy);
        CSession::ReleaseAll(clients);
        EXPECT_TRUE(s.RunUntilStalled([&] { return !client->FindLine(kWhy).empty(); }, 10.0)) << [&] {
            std::string all;
            for (auto& m : s.m_machines)
                for (const std::string& l : m->lines) all += m->m_name + ": " + l + "\n";
            return all;
        }();
        // The host's link to it goes (its end leaves the client list).
        EXPECT_TRUE(s.RunUntilStalled([&] { return host->net->Session().Clients().GetCount() == 1; }, 10.0));
        EXPECT_EQ(client->requests.sent[NS_NOTIFYTYPE_PLAYER_CONNECTION], 1);
    }
}
