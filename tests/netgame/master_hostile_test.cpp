// Hostile clients against the master server (the tessarak_master code, run
// in the test): junk datagrams, messages a link may not send, malformed,
// oversized and out-of-range payloads, more links, channels and servers
// than it keeps, a flood from one address, a server that goes silent. None
// changes what it does not own, every list stays bounded, and an honest game
// on another address is served all along.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "netgame/lobby/ConnectionTexts.h"
#include "netgame/lobby/MasterClient.h"
#include "netgame/lobby/ServerBrowser.h"
#include "tests/netgame/NetTestMachine.h"
#include "tests/nwe/NweTestKit.h"
#include "tests/support/SessionPlayers.h"
#include "tools/lib/MasterServer.h"
#include "world/WireText.h"

namespace {

// A rogue game: a raw peer on an address of its own, its registry filled
// from the master's table.
struct SRogue : SRawPeer {
    SRogue(uint32_t ip, const SNetAddress& master) : SRawPeer(ip, master, kMasterCrcSeed) {
        size_t n = 0;
        const SMasterMessageRow* rows = MasterMessage_Table(&n);
        for (size_t i = 0; i < n; ++i)
            Register(rows[i].name, rows[i].id, rows[i].cls, rows[i].priority, rows[i].shortHeader);
        peer->SetSendCrcSeed(kMasterCrcSeed);
        peer->SetActive(true);
        peer->SetKeepAlive(true);
    }
    void Send(uint16_t id, const CStateArchive& ar) {
        if (id == NS_VXM_CLIENT_CONNECT || id == NS_VXM_SERVER_CONNECT)
            connects[id].assign(ar.GetData(), ar.GetData() + ar.GetSize());
        peer->SendMessage(id, ar.GetData(), static_cast<uint32_t>(ar.GetSize()));
        peer->Flush();
    }
    // After the master's answer that accepts it a game goes on (its entry,
    // its chat record): here a message that changes nothing, which makes
    // the master's link. A rogue that does not answer never goes on.
    std::map<uint16_t, std::vector<uint8_t>> connects;
    std::map<uint16_t, size_t> seen;
    bool answers = true;
    void Answer() {
        for (auto& c : connects)
            for (size_t& i = seen[c.first]; i < got[c.first].size(); ++i) {
                const std::vector<uint8_t>& a = got[c.first][i];
                if (!answers || a.size() != 4 || NWE_Get32(a.data()) != kMasterAccepted) continue;
                if (c.first == NS_VXM_CLIENT_CONNECT)
                    peer->SendMessage(NS_VXM_CLIENT_CHAT_PING, nullptr, 0);
                else
                    peer->SendMessage(NS_VXM_SERVER_DEDICATED, "\0", 1);
                peer->Flush();
            }
    }
    void Send(uint16_t id, const std::vector<uint8_t>& p) {
        peer->SendMessage(id, p.data(), static_cast<uint32_t>(p.size()));
        peer->Flush();
    }
    uint32_t Status(uint16_t id) {
        return got[id].empty() || got[id].back().size() < 4 ? 0xFFFFFFFF : NWE_Get32(got[id].back().data());
    }
};

CStateArchive Connect(uint16_t id, uint32_t version, const char* name = nullptr) {
    CStateArchive ar;
    ar.WriteU32(version);
    if (id == NS_VXM_CLIENT_CONNECT) {
        ar.WriteU8(5);
        WireText_Write(ar, name ? name : "Rogue");
    } else {
        ar.WriteU32(0);
    }
    return ar;
}

CStateArchive Text(const std::string& t) {
    CStateArchive ar;
    WireText_Write(ar, t.c_str());
    return ar;
}

struct MasterHostile : ::testing::Test {
    SMasterServerConfig config;
    std::unique_ptr<CMasterServer> master;
    CNetSession session;
    CNetMachine* honest = nullptr;
    std::vector<SRogue*> rogues;

    void Start() {
        config.bind = SNetAddress{kNetLoopback, 0};
        master.reset(new CMasterServer(config));
        ASSERT_TRUE(master->Open());
        honest = session.Add("honest");
        honest->net->Session().Master()->m_address = Net_FormatAddress(master->Address()).c_str();
        LocalPlayerOf(honest->net)->m_name = "Honest";
    }
    // Steps the master, the honest game and the rogues until done() holds.
    bool Run(const std::function<bool()>& done, double seconds = 10.0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            master->Step(0);
            for (SRogue* r : rogues) {
                r->Step();
                r->Answer();
            }
            session.StepAll();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
        }
    }
    SRogue* Rogue(uint32_t ip) {
        rogues.push_back(new SRogue(ip, master->Address()));
        return rogues.back();
    }
    void TearDown() override {
        for (SRogue* r : rogues) delete r;
    }
    const CMasterServer::SUser* User(const char* name) {
        for (const auto& u : master->Users())
            if (u.second.name == name) return &u.second;
        return nullptr;
    }
};

}  // namespace

TEST_F(MasterHostile, MalformedAndForeignMessagesChangeNothingTheyDoNotOwn) {
    Start();
    // The honest game hosts a public server and chats.
    honest->net->Session().ServerInfo().m_name = "Honest server";
    ASSERT_TRUE(honest->net->StartServer(0, true));
    honest->net->Session().Master()->SetPublic(true);
    // The player joins the main channel, as Join("Main Chat") does.
    honest->net->Session().Master()->m_join = "Main Chat";
    honest->net->Session().Master()->OpenChat();
    ASSERT_TRUE(Run([&] {
        return honest->net->Session().Master()->IsRegistered() &&
               honest->net->Session().Master()->IsChatUp() && master->ServerCount() == 1 &&
               !master->Servers().begin()->second.name.empty();
    }));
    const uint32_t honestId = master->Servers().begin()->first;

    // Junk: no link is made for it.
    CRawEndpoint junk(0x7F000009);
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> bytes(1 + (i * 37) % 1400);
        for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(i * 131 + k * 7);
        junk.Send(bytes, master->Address());
    }
    // Another protocol version is told so and let go.
    SRogue* old = Rogue(0x7F000002);
    old->Send(NS_VXM_CLIENT_CONNECT, Connect(NS_VXM_CLIENT_CONNECT, 12));
    ASSERT_TRUE(Run([&] { return old->Status(NS_VXM_CLIENT_CONNECT) == kMasterWrongVersion; }));

    // A chat user that tries what is not its own.
    SRogue* user = Rogue(0x7F000003);
    user->Send(NS_VXM_CLIENT_CONNECT, Connect(NS_VXM_CLIENT_CONNECT, kMasterProtocolVersion, "Mallory"));
    ASSERT_TRUE(
        Run([&] { return user->Status(NS_VXM_CLIENT_CONNECT) == kMasterAccepted && User("Mallory"); }));
    uint64_t refused = master->RefusedCount();
    CStateArchive word;
    word.WriteU32(honestId);
    user->Send(NS_VXM_SERVER_NAME, Text("Hijacked"));                // a server's field
    user->Send(NS_VXM_SERVER_DISCONNECT, word);                      // another's entry
    user->Send(NS_VXM_CLIENT_QUERY_ANSWER_SERVER, word);             // the master's own answer
    user->Send(NS_VXM_CLIENT_CHAT_JOINCHANNEL, Text(""));            // no channel
    user->Send(NS_VXM_CLIENT_QUERY, Hex("FF01"));                    // a filter cut short
    user->Send(NS_VXM_CLIENT_CHAT_CHANGEUSERCONNECTION, Hex("63"));  // no such kind
    user->Send(NS_VXM_CLIENT_CHAT_PING, Hex("00"));                  // the ping has no data
    ASSERT_TRUE(Run([&] { return master->RefusedCount() >= refused + 7; }));
    // Long texts are cut, control bytes dropped.
    user->Send(NS_VXM_CLIENT_CHAT_CHANGEUSERNAME, Text(std::string(300, 'M') + "\x16\x02"));
    user->Send(NS_VXM_CLIENT_CHAT_JOINCHANNEL, Text("Main Chat"));
    user->Send(NS_VXM_CLIENT_CHAT_SAY, Text(std::string(4000, 'x')));
    ASSERT_TRUE(Run([&] { return honest->CountLines(std::string(200, 'x').c_str()) == 1; }));
    EXPECT_NE(User(std::string(31, 'M').c_str()), nullptr);
    EXPECT_LE(honest->FindLine("xxxx").size(), 255u + 40u);

    // A server link may change only its own entry, within range.
    SRogue* server = Rogue(0x7F000004);
    server->Send(NS_VXM_SERVER_CONNECT, Connect(NS_VXM_SERVER_CONNECT, kMasterProtocolVersion));
    ASSERT_TRUE(Run([&] {
        return server->Status(NS_VXM_SERVER_CONNECT) == kMasterAccepted && master->ServerCount() == 2;
    }));
    refused = master->RefusedCount();
    server->Send(NS_VXM_SERVER_LOCATION, Hex("C8"));
    server->Send(NS_VXM_SERVER_INPROGRESS, Hex("07"));
    server->Send(NS_VXM_SERVER_SPEED, Hex("010203"));
    server->Send(NS_VXM_CLIENT_CHAT_SAY, Text("a server does not chat"));
    server->Send(NS_VXM_SERVER_NAME, Text(std::string(500, 'S')));
    ASSERT_TRUE(Run([&] { return master->RefusedCount() >= refused + 4; }));
    ASSERT_TRUE(Run([&] {
        for (const auto& s : master->Servers())
            if (s.second.name == std::string(63, 'S')) return true;
        return false;
    }));
    EXPECT_EQ(master->Servers().at(honestId).name, "Honest server");
    EXPECT_EQ(master->Servers().at(honestId).location, 4);

    // The honest game is served all along: it finds its own server and the
    // rogue's in the master's list (only: games of other runs on this
    // machine's networks answer a LAN broadcast).
    honest->net->Session().Browser()->m_querySources = 2;
    honest->net->Session().Browser()->FindServers();
    ASSERT_TRUE(Run([&] {
        CServerBrowser* b = honest->net->Session().Browser();
        return b->m_step == 0 && b->m_queryState == 2 && b->m_entries.size() == 2;
    }));
}

TEST_F(MasterHostile, BoundedListsAFloodAndASilentServer) {
    config.maxChannels = 4;
    config.maxServers = 4;
    config.linksPerAddress = 6;
    config.linkTimeout = 1.0f;
    Start();
    // More links from one address than it may hold: the rest are not made.
    std::vector<SRogue*> users, servers;
    for (int i = 0; i < 8; ++i) {
        users.push_back(Rogue(0x7F000005));
        users.back()->Send(NS_VXM_CLIENT_CONNECT, Connect(NS_VXM_CLIENT_CONNECT, kMasterProtocolVersion,
                                                          ("U" + std::to_string(i)).c_str()));
    }
    ASSERT_TRUE(Run([&] { return master->UserCount() == 6; }));
    Run([] { return false; }, 0.3);
    EXPECT_EQ(master->UserCount(), 6u);
    // Each user makes a channel: no more channels than kept.
    for (int i = 0; i < 6; ++i)
        users[i]->Send(NS_VXM_CLIENT_CHAT_JOINCHANNEL, Text("Room " + std::to_string(i)));
    ASSERT_TRUE(Run([&] { return master->RefusedCount() >= 3; }));
    EXPECT_EQ(master->ChannelCount(), 4u);
    // More servers than kept: refused with the status that says so.
    for (int i = 0; i < 6; ++i) {
        servers.push_back(Rogue(0x7F000010 + i));
        servers.back()->Send(NS_VXM_SERVER_CONNECT, Connect(NS_VXM_SERVER_CONNECT, kMasterProtocolVersion));
    }
    ASSERT_TRUE(Run([&] {
        int refusedServers = 0;
        for (SRogue* s : servers) refusedServers += s->Status(NS_VXM_SERVER_CONNECT) == kMasterRefused;
        return master->ServerCount() == 4 && refusedServers == 2;
    }));

    // One of them floods the chat: its own budget runs out, it is dropped,
    // and the honest game's chat goes on.
    // The player joins the main channel, as Join("Main Chat") does.
    honest->net->Session().Master()->m_join = "Main Chat";
    honest->net->Session().Master()->OpenChat();
    ASSERT_TRUE(Run([&] {
        return honest->net->Session().Master()->IsChatUp() &&
               honest->net->Session().Master()->CurrentChannel();
    }));
    SRogue* flood = users[0];
    flood->Send(NS_VXM_CLIENT_CHAT_JOINCHANNEL, Text("Main Chat"));
    for (int i = 0; i < 400; ++i) flood->Send(NS_VXM_CLIENT_CHAT_SAY, Text("spam " + std::to_string(i)));
    honest->net->SendChat("Honest", "still here", 255, 255, 255);
    ASSERT_TRUE(Run([&] { return honest->CountLines("<Honest> still here") == 1 && !User("U0"); }));
    EXPECT_LT(honest->CountLines("spam"), 100);

    // A server that goes silent leaves the list after the link's time-out.
    // (Watched by its address: on a busy machine the other rogues' links
    // may time out as well.)
    auto listed = [&](uint32_t ip) {
        for (const auto& s : master->Servers())
            if (s.second.address.ip == ip) return true;
        return false;
    };
    size_t silent = 0;
    while (silent < servers.size() && !listed(0x7F000010 + static_cast<uint32_t>(silent))) ++silent;
    ASSERT_LT(silent, servers.size());
    delete servers[silent];
    rogues.erase(std::find(rogues.begin(), rogues.end(), servers[silent]));
    ASSERT_TRUE(Run([&] { return !listed(0x7F000010 + static_cast<uint32_t>(silent)); }, 5.0));
}

// CONNECTs from addresses whose senders never hear the answer, as forged
// ones are: each is answered and leaves a small record, never a link; the
// records stay within their bounds (of one address and of all, the oldest
// giving way) and go after their time, and an honest game connects and
// chats all along. Only a sender that goes on after its answer, in time,
// gets a link, and that link goes too when its other end never confirms
// anything.
TEST_F(MasterHostile, ForgedConnectsMakeNoLinksAndTheirRecordsGo) {
    config.maxPendingLinks = 64;
    config.pendingLife = 1.0f;
    config.pendingGrace = 0.0f;  // an address's share holds at once
    Start();
    // The player joins the main channel, as Join("Main Chat") does.
    honest->net->Session().Master()->m_join = "Main Chat";
    honest->net->Session().Master()->OpenChat();
    ASSERT_TRUE(Run([&] {
        return honest->net->Session().Master()->IsChatUp() &&
               honest->net->Session().Master()->CurrentChannel();
    }));
    const size_t honestLinks = master->LinkCount();

    // A game's CONNECT datagram as it leaves the game, and the datagram it
    // goes on with (the engine's rate request of its link made active).
    CRawEndpoint capture(0x7F000030);
    std::vector<uint8_t> connect, goOn;
    {
        SRogue maker(0x7F000031, capture.Address());
        maker.Send(NS_VXM_CLIENT_CONNECT, Connect(NS_VXM_CLIENT_CONNECT, kMasterProtocolVersion, "Forged"));
        connect = capture.Receive();
        maker.Send(NS_VXM_CLIENT_CHAT_PING, std::vector<uint8_t>());
        goOn = capture.Receive();
    }
    ASSERT_FALSE(connect.empty());
    ASSERT_FALSE(goOn.empty());

    // The CONNECT from 3,000 addresses that never read what comes back.
    size_t mostPending = 0, mostLinks = 0;
    int sentLine = 0;
    for (uint32_t i = 0; i < 3000; ++i) {
        {
            CRawEndpoint forger(0x7F020000 + ((i / 250) << 8) + i % 250 + 1);
            forger.Send(connect, master->Address());
        }
        if (i % 25 != 24) continue;
        master->Step(0);
        session.StepAll();
        mostPending = std::max(mostPending, master->PendingCount());
        mostLinks = std::max(mostLinks, master->LinkCount());
        if (i % 500 == 499)
            honest->net->SendChat("Honest", ("probe " + std::to_string(sentLine++)).c_str(), 255, 255, 255);
    }
    ASSERT_TRUE(Run([&] { return honest->CountLines("<Honest> probe") == sentLine; }));
    EXPECT_GT(master->AnsweredCount(), 2500u);
    EXPECT_EQ(master->UserCount(), 1u);
    EXPECT_LE(mostPending, 64u);
    EXPECT_EQ(mostLinks, honestLinks);
    // Nobody goes on: the records go after their time.
    ASSERT_TRUE(Run([&] { return master->PendingCount() == 0; }, 10.0));
    EXPECT_EQ(master->LinkCount(), honestLinks);
    EXPECT_TRUE(honest->net->Session().Master()->IsChatUp());

    // Twelve CONNECTs from one address: its eight newest are kept. The
    // oldest sender going on makes nothing, the newest gets its link; and
    // one that goes on after its record's time makes nothing either.
    std::vector<std::unique_ptr<CRawEndpoint>> ports;
    for (int i = 0; i < 12; ++i) {
        ports.emplace_back(new CRawEndpoint(0x7F000040));
        const uint64_t answered = master->AnsweredCount();
        ports.back()->Send(connect, master->Address());
        ASSERT_TRUE(Run([&] { return master->AnsweredCount() > answered; }));
    }
    EXPECT_EQ(master->PendingCount(), 8u);
    ports.front()->Send(goOn, master->Address());
    ports.back()->Send(goOn, master->Address());
    ASSERT_TRUE(Run([&] { return User("Forged") != nullptr; }));
    EXPECT_EQ(master->LinkCount(), honestLinks + 1);
    EXPECT_EQ(master->PendingCount(), 7u);
    // Its link, never confirmed by the other end, goes after the same time,
    // and the records of the others go.
    ASSERT_TRUE(Run([&] { return master->PendingCount() == 0 && master->LinkCount() == honestLinks; }, 10.0));
    EXPECT_EQ(User("Forged"), nullptr);
    ports[5]->Send(goOn, master->Address());
    const uint32_t in = master->GetPacketsIn();
    ASSERT_TRUE(Run([&] { return master->GetPacketsIn() > in; }));
    EXPECT_EQ(master->LinkCount(), honestLinks);
    EXPECT_EQ(master->UserCount(), 1u);
}

// Forty chat users behind two addresses (players behind a NAT) that connect
// together, each right after the other and before any went on: every one
// gets its link and keeps it, though each address has more of them than
// its share of records and of half-open links.
TEST_F(MasterHostile, GamesBehindOneAddressThatConnectTogetherKeepTheirLinks) {
    Start();
    std::vector<SRogue*> users;
    for (int i = 0; i < 40; ++i) {
        users.push_back(Rogue(i % 2 ? 0x7F000051 : 0x7F000052));
        users.back()->Send(NS_VXM_CLIENT_CONNECT, Connect(NS_VXM_CLIENT_CONNECT, kMasterProtocolVersion,
                                                          ("User" + std::to_string(i)).c_str()));
    }
    ASSERT_TRUE(Run([&] { return master->UserCount() == users.size(); })) << master->UserCount();
    // A second later every link still stands (the half-open ones that did
    // not confirm would have gone by then), and each carries its user.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    Run([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(master->UserCount(), users.size());
    EXPECT_EQ(master->LinkCount(), users.size());
    for (SRogue* u : users) EXPECT_FALSE(u->peer->IsTimedOut());
}

// A master that is full refuses with a status of its own (2): a game reads
// every status but 0 as another protocol version, and says so.
TEST_F(MasterHostile, AFullMasterIsReadAsAnotherVersion) {
    config.maxUsers = 1;
    Start();
    // The player joins the main channel, as Join("Main Chat") does.
    honest->net->Session().Master()->m_join = "Main Chat";
    honest->net->Session().Master()->OpenChat();
    ASSERT_TRUE(Run([&] { return honest->net->Session().Master()->IsChatUp(); }));
    CNetMachine* late = session.Add("late");
    late->systemTexts = true;
    late->net->Session().Master()->m_address = Net_FormatAddress(master->Address()).c_str();
    // The player joins the main channel, as Join("Main Chat") does.
    late->net->Session().Master()->m_join = "Main Chat";
    late->net->Session().Master()->OpenChat();
    const std::string text = "#" + std::to_string(SYSLID_CONNECTION_WRONGPROTOCOLVERSIONMASTER);
    ASSERT_TRUE(Run(
        [&] { return std::find(late->notices.begin(), late->notices.end(), text) != late->notices.end(); }));
    EXPECT_FALSE(late->net->Session().Master()->IsChatUp());
    EXPECT_EQ(master->UserCount(), 1u);
}

// The server entry's senders, each at once on the server link (the chat
// user's on the chat link), and the connection classes the machine stores:
// the master's records show each field as sent. The whole entry comes when
// the master accepts the link; a class that changes (the settings screen's
// rates) reaches the master's server entry and chat user at once, and the
// local player's connection follows the client's class.
TEST_F(MasterHostile, TheEntrysSendersAndTheConnectionClassesReachTheMaster) {
    Start();
    CNetGame* net = honest->net.get();
    CMasterClient* client = net->Session().Master();
    net->Session().ServerInfo().m_name = "Named once";
    net->Server().SetRate(2000.0f);           // class 1
    net->Session().SetClientRate(130000.0f);  // class 8
    ASSERT_TRUE(net->StartServer(0, true));
    client->SetPublic(true);
    client->m_join = "Main Chat";
    client->OpenChat();
    ASSERT_TRUE(Run([&] {
        return client->IsRegistered() && client->IsChatUp() && master->ServerCount() == 1 && User("Honest") &&
               master->Servers().begin()->second.connection == 1 && User("Honest")->kind == 8;
    })) << (master->ServerCount() ? int(master->Servers().begin()->second.connection) : -1);
    const CMasterServer::SServer& entry = master->Servers().begin()->second;
    EXPECT_EQ(entry.name, "Named once");
    EXPECT_EQ(entry.inProgress, 2);
    EXPECT_EQ(LocalPlayerOf(net)->m_connectionKind, 8);

    // Each sender tells its field at once (no frame of the game runs here).
    net->Session().ServerInfo().m_name = "Named twice";
    net->Session().ServerInfo().m_mapFile = "Skerry";
    net->Session().ServerInfo().m_location = 3;
    MasterClient_SendServerName(net);
    MasterClient_SendServerMap(net);
    MasterClient_SendServerLocation(net);
    MasterClient_SendServerInProgress(net, true);
    // The settings screen's new rates: their classes are stored and told.
    net->Server().SetRate(2000000.0f);       // class 12
    net->Session().SetClientRate(10000.0f);  // class 5
    client->SetConnectionClasses(12, 5);
    auto masterOnly = [&](const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            master->Step(0);
            net->Poll(0);
            net->Tick(true);  // the engine's sending, not the game's frame
        }
        return done();
    };
    EXPECT_TRUE(masterOnly([&] {
        return entry.name == "Named twice" && entry.map == "Skerry" && entry.location == 3 &&
               entry.inProgress == 1 && entry.connection == 12 && User("Honest")->kind == 5;
    })) << entry.name
        << " " << entry.map << " " << int(entry.location) << " " << int(entry.inProgress) << " "
        << int(entry.connection) << " " << int(User("Honest")->kind);
    // The local player's connection follows the client's class (through the
    // server, as any player's setting).
    ASSERT_TRUE(Run([&] { return LocalPlayerOf(net)->m_connectionKind == 5; }));
}
