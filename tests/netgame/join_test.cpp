// A host and a client join, play their lobby and leave, over UDP on
// 127.0.0.1, each with its own world and network game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "netgame/lobby/ServerBrowser.h"
#include "platform/net/Udp.h"
#include "tests/netgame/NetTestMachine.h"
#include "tests/support/SessionPlayers.h"
#include "world/WireText.h"

namespace {
std::string ServerAddress(CNetMachine* host) {
    SNetAddress a;
    host->net->Session().GameSocket()->GetSocketName(&a);
    return "127.0.0.1:" + std::to_string(a.port);
}

bool Joined(CNetMachine* client, CNetMachine* host, const char* name) {
    std::string line = std::string(name) + " entered the game";
    return client->net->IsJoined() && !host->FindLine(line.c_str()).empty() &&
           !client->FindLine(line.c_str()).empty();
}

// The host serves on the loopback and the client joins it as "Clienty".
void HostAndJoin(CNetSession& s, CNetMachine* host, CNetMachine* client) {
    ASSERT_TRUE(host->net->StartServer(0, true));
    LocalPlayerOf(client->net)->m_name = "Clienty";
    ASSERT_TRUE(client->net->Connect(ServerAddress(host).c_str()));
    ASSERT_TRUE(s.RunUntil([&] { return Joined(client, host, "Clienty"); })) << client->FindLine("");
}
}  // namespace

TEST(NetJoin, ClientJoinsBothSeeItAndItLeavesCleanly) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    LocalPlayerOf(host->net)->m_name = "Hosty";
    ASSERT_TRUE(host->net->StartServer(0, true));
    LocalPlayerOf(client->net)->m_name = "Clienty";
    ASSERT_TRUE(client->net->Connect(ServerAddress(host).c_str()));
    EXPECT_FALSE(client->net->IsHosting());
    ASSERT_TRUE(s.RunUntil([&] { return Joined(client, host, "Clienty"); })) << client->FindLine("");
    // A joined connection's player registered (again) is said to have
    // entered the game, the host's own client's as every other's.
    CStateArchive& record = host->net->Session().SendBuffer();
    record.Reset();
    host->net->Players().WriteInfo(LocalPlayerOf(host->net)->m_id, record);
    host->net->Session().SendBuilt(NS_NOTIFYTYPE_PLAYER_REGISTER,
                                   host->net->Lobby().SendSlot(LocalPlayerOf(host->net)->m_id));
    EXPECT_TRUE(s.RunUntil([&] {
        return !host->FindLine("Hosty entered the game 1").empty() &&
               !client->FindLine("Hosty entered the game 1").empty();
    })) << host->FindLine("entered the game");

    // Both know both players under the same ids; the server gave the owner id.
    CPlayer* onHost = PlayerNamed(host->net, "Clienty");
    ASSERT_NE(onHost, nullptr);
    EXPECT_EQ(onHost->m_id, LocalPlayerOf(client->net)->m_id);
    EXPECT_GE(onHost->m_id, 2);
    EXPECT_EQ(LocalPlayerOf(client->net)->m_ownerId, onHost->m_ownerId);
    CPlayer* hostOnClient = PlayerNamed(client->net, "Hosty");
    ASSERT_NE(hostOnClient, nullptr);
    EXPECT_EQ(hostOnClient->m_id, 1);
    EXPECT_EQ(host->net->Session().Clients().GetCount(), 2u);  // the host's own client and the new one
    // Joined, the interface shows the lobby, and the joining script runs.
    EXPECT_EQ(client->menuScreens, std::vector<int32_t>({600}));
    EXPECT_EQ(std::count(client->scripts.begin(), client->scripts.end(), "Connected.cfg"), 1);

    // Frames flow: the client ticks the host's frames, the same messages in
    // each. Until its registration's frame (within the host's lead of now)
    // the client knows itself and the host does not yet.
    int before = client->tickCount;
    uint16_t registered = client->net->Session().FrameTable()->GetCurrentNumber() + s.lead + 1;
    ASSERT_TRUE(s.RunUntil([&] { return client->tickCount > before + 30; }));
    for (const auto& t : client->ticks) {
        if (t.first < registered) continue;
        auto h = host->ticks.find(t.first);
        ASSERT_NE(h, host->ticks.end()) << t.first;
        EXPECT_EQ(h->second.digest, t.second.digest) << "frame " << t.first;
        EXPECT_EQ(h->second.worldCrc, t.second.worldCrc) << "frame " << t.first;
    }

    // A lobby change goes through the server to both in one frame.
    LocalPlayerOf(client->net)->SetName("Renamed");
    ASSERT_TRUE(s.RunUntil([&] {
        return PlayerNamed(host->net, "Renamed") && LocalPlayerOf(client->net)->m_name.Equals("Renamed");
    }));

    client->net->Disconnect();
    EXPECT_TRUE(client->net->IsHosting());  // back in its own local game
    ASSERT_TRUE(s.RunUntil([&] { return PlayerNamed(host->net, "Renamed") == nullptr; }));
    EXPECT_NE(host->FindLine("disconnected"), "");
    EXPECT_EQ(host->net->Session().Clients().GetCount(), 1u);
    // A clean leave is told once, as a leave, not as a time-out too.
    EXPECT_EQ(host->FindLine("timed out"), "");
}

// What the session keeps of a player beside the world's record (its link,
// latency, waits) is the lobby's, by id: the lobby's rows give the latency the
// world's rows do not have, the host's link of the client's player is the
// connection it plays through, and all of it goes with the player.
TEST(NetJoin, TheLobbyKeepsEachPlayersLinkByIdUntilThePlayerGoes) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_NO_FATAL_FAILURE(HostAndJoin(s, host, client));
    const int32_t id = LocalPlayerOf(client->net)->m_id;
    ASSERT_GE(id, 2);

    CNetLobby& lobby = host->net->Lobby();
    ASSERT_NE(lobby.Connection(id), nullptr);
    EXPECT_FALSE(host->net->Session().IsLocalServerEnd(lobby.Connection(id)));
    EXPECT_TRUE(host->net->Session().IsLocalServerEnd(lobby.Connection(LocalPlayerOf(host->net)->m_id)));
    EXPECT_EQ(client->net->Lobby().Connection(id), nullptr);  // a client's players have none

    lobby.Link(id).latency = 0.125f;
    std::vector<SPlayerRow> rows, worldRows;
    lobby.PlayerRows(rows);
    CWorldView::PlayerRows(&PlayersOf(host->net), worldRows);
    ASSERT_EQ(rows.size(), worldRows.size());
    auto byId = [id](const std::vector<SPlayerRow>& list) {
        return std::find_if(list.begin(), list.end(), [id](const SPlayerRow& r) { return r.id == id; });
    };
    ASSERT_NE(byId(rows), rows.end());
    EXPECT_FLOAT_EQ(byId(rows)->latency, 0.125f);
    EXPECT_EQ(byId(worldRows)->latency, 0.0f);
    EXPECT_EQ(byId(rows)->name, byId(worldRows)->name);

    client->net->Disconnect();
    ASSERT_TRUE(s.RunUntil([&] { return PlayerOf(host->net, id) == nullptr; }));
    EXPECT_EQ(lobby.FindLink(id), nullptr);
    // The client, back in a local game, plays as player 1 again, and its
    // link went with its number.
    EXPECT_EQ(LocalPlayerOf(client->net)->m_id, 1);
    EXPECT_EQ(client->net->Lobby().FindLink(id), nullptr);
}

// The host's colour list: a player's next colour is the first free one after
// the colour nearest its own, held by the player's id until the player goes.
TEST(NetJoin, APlayerHoldsAColourOfTheHostsListUntilItLeaves) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_NO_FATAL_FAILURE(HostAndJoin(s, host, client));
    const int32_t id = LocalPlayerOf(client->net)->m_id;
    CNetLobby& lobby = host->net->Lobby();
    lobby.AddServerColour(220, 40, 40);
    lobby.AddServerColour(40, 90, 240);
    lobby.AddServerColour(40, 190, 60);
    auto held = [&](int32_t who) {
        int at = -1;
        for (size_t i = 0; i < lobby.ServerColours().size(); ++i)
            if (lobby.ServerColours()[i].holder == who) at = static_cast<int>(i);
        return at;
    };

    client->net->Lobby().RequestNextColour();
    ASSERT_TRUE(s.RunUntil([&] { return held(id) >= 0; }));
    const CServerColor taken = lobby.ServerColours()[held(id)];
    ASSERT_TRUE(s.RunUntil([&] { return LocalPlayerOf(client->net)->m_colour[1] == taken.g; }));
    EXPECT_EQ(LocalPlayerOf(client->net)->m_colour[0], taken.r);
    // The host's own player takes another one; the client keeps its own.
    host->net->Lobby().RequestNextColour();
    ASSERT_TRUE(s.RunUntil([&] { return held(1) >= 0; }));
    EXPECT_NE(held(1), held(id));

    client->net->Disconnect();
    ASSERT_TRUE(s.RunUntil([&] { return PlayerOf(host->net, id) == nullptr; }));
    EXPECT_LT(held(id), 0);  // free again for whoever comes next
    EXPECT_GE(held(1), 0);
}

// The next colour a player takes (a click on its colour square) is never
// left on a computer player too: the computer player wearing it takes a
// free one, on every machine, round after round.
TEST(NetJoin, TheNextColourTakenIsNeverWornByAComputerPlayerToo) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_NO_FATAL_FAILURE(HostAndJoin(s, host, client));
    CNetLobby& lobby = host->net->Lobby();
    lobby.ClearServerColours();
    const float list[4][3] = {{220, 40, 40}, {40, 90, 240}, {40, 190, 60}, {235, 200, 30}};
    for (const auto& c : list) lobby.AddServerColour(c[0], c[1], c[2]);
    CPlayer* local = LocalPlayerOf(host->net);
    for (int i = 0; i < 3; ++i) local->m_colour[i] = list[0][i];
    ASSERT_TRUE(host->net->AddComputerPlayer(7, "Computer 7", nullptr, list[1]));
    ASSERT_TRUE(s.RunUntil([&] { return PlayerOf(client->net, 7) != nullptr; }));
    auto apart = [](const float* x, const float* y) {
        return std::fabs(x[0] - y[0]) + std::fabs(x[1] - y[1]) + std::fabs(x[2] - y[2]) >= 60.0f;
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const float before[3] = {local->m_colour[0], local->m_colour[1], local->m_colour[2]};
        lobby.RequestNextColour();
        ASSERT_TRUE(s.RunUntil([&] { return apart(local->m_colour, before); }));
        for (CNetMachine* m : {host, client}) {
            CPlayer* player = PlayerOf(m->net, local->m_id);
            CPlayer* computer = PlayerOf(m->net, 7);
            ASSERT_TRUE(player && computer);
            EXPECT_TRUE(s.RunUntil([&] { return apart(player->m_colour, computer->m_colour); }))
                << (m == host ? "host" : "client") << ": " << player->m_colour[0] << " "
                << player->m_colour[1] << " " << player->m_colour[2];
        }
    }
}

// Two players whose settings give both the same colour of the host's list:
// the one who joins wears the next free one, on both machines, and a click
// on its colour square (the next colour) never gives it the colour the host
// wears, round after round through the whole list.
TEST(NetJoin, TwoPlayersNeverWearOneColourTheirSettingsGaveBoth) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    const float list[4][3] = {{220, 40, 40}, {40, 90, 240}, {40, 190, 60}, {235, 200, 30}};
    CNetLobby& lobby = host->net->Lobby();
    lobby.ClearServerColours();
    for (const auto& c : list) lobby.AddServerColour(c[0], c[1], c[2]);
    for (CNetMachine* m : {host, client}) m->net->Lobby().SetWantedColour(list[1][0], list[1][1], list[1][2]);
    ASSERT_NO_FATAL_FAILURE(HostAndJoin(s, host, client));
    const int32_t hostId = LocalPlayerOf(host->net)->m_id, clientId = LocalPlayerOf(client->net)->m_id;
    // The list's entry the client wears on both machines (the host wearing
    // its own on both), or -1.
    auto worn = [&] {
        int at = -1;
        for (CNetMachine* m : {host, client}) {
            CPlayer* h = PlayerOf(m->net, hostId);
            CPlayer* c = PlayerOf(m->net, clientId);
            if (!h || !c) return -1;
            for (int i = 0; i < 4; ++i) {
                if (h->m_colour[0] != list[1][0] || h->m_colour[1] != list[1][1] ||
                    h->m_colour[2] != list[1][2])
                    return -1;
                if (c->m_colour[0] == list[i][0] && c->m_colour[1] == list[i][1] &&
                    c->m_colour[2] == list[i][2]) {
                    if (at >= 0 && at != i) return -1;
                    at = i;
                }
            }
            if (at < 0) return -1;
        }
        return at;
    };
    ASSERT_TRUE(s.RunUntil([&] { return worn() >= 0 && worn() != 1; }))
        << "at the join: " << LocalPlayerOf(client->net)->m_colour[0] << " "
        << LocalPlayerOf(client->net)->m_colour[1];
    // Each click gives another entry, never the host's: round after round
    // every other one.
    std::set<int> seen;
    for (int click = 0; click < 5; ++click) {
        const int before = worn();
        client->net->Lobby().RequestNextColour();
        ASSERT_TRUE(s.RunUntil([&] { return worn() >= 0 && worn() != before; }))
            << "click " << click << " from " << before << ": " << LocalPlayerOf(client->net)->m_colour[0]
            << " " << LocalPlayerOf(client->net)->m_colour[1];
        EXPECT_NE(worn(), 1) << "click " << click;
        seen.insert(worn());
    }
    EXPECT_EQ(seen, (std::set<int>{0, 2, 3}));
}

// A team asked for with no name is made with none, as asked, on every
// machine.
TEST(NetJoin, ATeamAskedForWithoutANameHasNone) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_NO_FATAL_FAILURE(HostAndJoin(s, host, client));
    const int32_t leader = LocalPlayerOf(client->net)->m_id;
    CStateArchive ar;
    ar.WriteU32(0);
    ar.WriteI32(leader);
    WireText_Write(ar, "");
    ASSERT_TRUE(
        client->net->Send(NS_NOTIFYTYPE_NEWTEAM, ar.GetData(), static_cast<int>(ar.GetBuffer().size())));
    for (CNetMachine* m : {host, client}) {
        auto led = [&] {
            for (const SSessionTeam& t : m->net->Players().Teams())
                if (t.leaderId == leader) return true;
            return false;
        };
        ASSERT_TRUE(s.RunUntil(led)) << m->FindLine("");
        for (const SSessionTeam& t : m->net->Players().Teams()) {
            if (t.leaderId == leader) {
                EXPECT_EQ(t.name, "");
            }
        }
    }
}

// A second game on one machine finds the client port taken by the first: it
// takes a free one, says which, and joins all the same.
TEST(NetJoin, ASecondGameOnOneMachineTakesAFreeClientPort) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* first = s.Add("first");
    CNetMachine* second = s.Add("second");
    ASSERT_TRUE(host->net->StartServer(0, true));
    LocalPlayerOf(first->net)->m_name = "First";
    ASSERT_TRUE(first->net->Connect(ServerAddress(host).c_str()));
    SNetAddress taken;
    ASSERT_TRUE(first->net->Session().GameSocket()->GetSocketName(&taken));
    ASSERT_TRUE(s.RunUntil([&] { return Joined(first, host, "First"); }));
    second->net->Session().SetClientPort(taken.port);
    LocalPlayerOf(second->net)->m_name = "Second";
    ASSERT_TRUE(second->net->Connect(ServerAddress(host).c_str()));
    SNetAddress used;
    ASSERT_TRUE(second->net->Session().GameSocket()->GetSocketName(&used));
    EXPECT_NE(used.port, taken.port);
    EXPECT_NE(second->FindLine(("The client port " + std::to_string(taken.port) + " is in use").c_str()), "");
    EXPECT_NE(second->FindLine(("using port " + std::to_string(used.port)).c_str()), "");
    EXPECT_TRUE(s.RunUntil([&] { return Joined(second, host, "Second"); }));
}

// Names of every length a player may have join: the registration's length
// is the record's (32 bytes and the name's letters), not a fixed minimum.
TEST(NetJoin, NamesOfEveryLengthJoin) {
    const std::string longest(CPlayer::kMaxNameLength, 'L');
    for (const std::string& name : {std::string("B"), std::string("Bob"), std::string("Bobo"), longest}) {
        SCOPED_TRACE(name);
        CNetSession s;
        CNetMachine* host = s.Add("host");
        CNetMachine* client = s.Add("client");
        ASSERT_TRUE(host->net->StartServer(0, true));
        LocalPlayerOf(client->net)->m_name = name.c_str();
        ASSERT_TRUE(client->net->Connect(ServerAddress(host).c_str()));
        ASSERT_TRUE(s.RunUntil([&] { return Joined(client, host, name.c_str()); }, 5.0))
            << host->FindLine("Refused");
        CPlayer* onHost = PlayerNamed(host->net, name.c_str());
        ASSERT_NE(onHost, nullptr);
        EXPECT_EQ(onHost->m_id, LocalPlayerOf(client->net)->m_id);
        EXPECT_EQ(host->FindLine("Refused"), "");
    }
}

// The view holds back the order overlays of a scene while its map loads: on
// every machine from MAPCHANGESTART until the game loop starts on the whole
// scene.
TEST(NetJoin, TheOrderOverlaysWaitWhileTheMapLoads) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_TRUE(s.JoinAll());
    bool heldWhileLoading[2] = {false, false};
    host->net->SavedGames().SendStartRequest();
    ASSERT_TRUE(s.RunUntil([&] {
        CNetMachine* m[2] = {host, client};
        for (int i = 0; i < 2; ++i)
            if (!m[i]->Running() && m[i]->scene->m_overlaySuppress) heldWhileLoading[i] = true;
        return host->Running() && client->Running();
    }));
    EXPECT_TRUE(heldWhileLoading[0]);
    EXPECT_TRUE(heldWhileLoading[1]);
    EXPECT_EQ(host->scene->m_overlaySuppress, 0);
    EXPECT_EQ(client->scene->m_overlaySuppress, 0);
}

// PLAYER_CONNECTION (130): the local player's connection kind is the class
// of the client's rate. The class the client has before it joined (its
// settings set the rate at start-up, under the local id 1) reaches the
// server once the join has given the player its id, and every machine takes
// it; the host refuses nothing. A new rate while joined goes at once. Each
// kind is asked for once, however many frames its answer takes: the client
// runs 300 frames while the host answers nothing (asked a frame each, the
// requests flooded a slow link, and a link the host had dropped).
TEST(NetJoin, PlayerConnection130GoesOnceThePlayerHasItsId) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    client->CountRequests();
    int& asked = client->requests.sent[NS_NOTIFYTYPE_PLAYER_CONNECTION];
    client->net->Session().SetClientRate(47000.0f);  // class 7
    ASSERT_TRUE(s.JoinAll());
    const int32_t id = LocalPlayerOf(client->net)->m_id;
    ASSERT_GT(id, 1);
    auto kindOn = [id](CNetMachine* m) {
        SSessionPlayer p;
        return m->net->Players().Get(id, &p) ? int(p.connectionKind) : -1;
    };
    ASSERT_TRUE(s.RunUntil([&] { return kindOn(host) == 7 && kindOn(client) == 7; }))
        << kindOn(host) << " " << kindOn(client) << " " << host->FindLine("Refused");
    EXPECT_EQ(asked, 1);
    client->net->Session().SetClientRate(150000.0f);  // class 9
    for (int frame = 0; frame < 300; ++frame) client->Step();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(kindOn(client), 7);  // the answer has not come
    ASSERT_TRUE(s.RunUntil([&] { return kindOn(host) == 9 && kindOn(client) == 9; })) << kindOn(host);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(host->FindLine("Refused message 130"), "");
}

// A client that chatted with the server before it joined (a contact of the
// server list, kept alive) hears every line of the game once: the game's
// link brings it, the contact's copy is left.
TEST(NetJoin, AClientWithAChatContactShowsEachLineOnce) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_TRUE(host->net->StartServer(0, true));
    SNetAddress a;
    host->net->Session().GameSocket()->GetSocketName(&a);
    a.ip = kNetLoopback;
    CServerBrowser* browser = client->net->Session().Browser();
    ASSERT_TRUE(browser->AddAddress(Net_FormatAddress(a).c_str()));
    browser->m_requestedStep = 2;
    ASSERT_TRUE(s.RunUntil([&] {
        std::lock_guard<std::recursive_mutex> l(browser->m_lock);
        return !browser->m_entries.empty() && browser->m_entries[0]->m_players > 0;
    }));
    {
        std::lock_guard<std::recursive_mutex> l(browser->m_lock);
        browser->Connect(browser->m_entries[0].get());
    }
    ASSERT_TRUE(s.RunUntil([&] { return browser->Contact() && browser->Contact()->m_link; }));
    ASSERT_TRUE(client->net->Connect(Net_FormatAddress(a).c_str()));
    ASSERT_TRUE(
        s.RunUntil([&] { return client->net->IsJoined() && !client->FindLine("entered the game").empty(); }));
    host->net->Session().BroadcastMessage("Hosty", "one line", 255, 255, 255);
    ASSERT_TRUE(s.RunUntil([&] { return !client->FindLine("one line").empty(); }));
    // The contact's copy, when it comes, comes within a second or so: the
    // machines run that long.
    s.RunUntil([] { return false; }, 1.5);
    for (const char* text : {"one line", "entered the game"})
        EXPECT_EQ(std::count_if(client->lines.begin(), client->lines.end(),
                                [text](const std::string& l) { return l.find(text) != std::string::npos; }),
                  1)
            << text;
}
