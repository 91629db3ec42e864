// The server browser and the chat's routing without a master server: the
// wire form of the master query and of its answer, what an answer keeps and
// drops, the lobby's filter and order, servers found by a LAN broadcast (on
// the loopback network) and pinged, a server that never answers, and where
// a chat line goes for each target.
#include <gtest/gtest.h>

#include "netgame/lobby/MasterClient.h"
#include "netgame/lobby/MasterProtocol.h"
#include "netgame/lobby/ServerBrowser.h"
#include "tests/netgame/NetTestMachine.h"
#include "tests/nwe/NweTestKit.h"
#include "tests/support/SessionPlayers.h"
#include "world/WireText.h"

namespace {
std::vector<uint8_t> Written(const CStateArchive& ar) {
    return std::vector<uint8_t>(ar.GetData(), ar.GetData() + ar.GetSize());
}

// The contacts the host's server holds (links of machines that have not
// joined).
size_t ServerContacts(CNetMachine* host) {
    size_t contacts = 0;
    NWESocket* socket = host->net->Session().GameSocket();
    for (NWEPeer* p = socket->FirstPeer(); p; p = socket->NextPeer(p))
        contacts += p->GetApplicationRegistry() == &host->net->Session().ServerPreTypes();
    return contacts;
}

// The host serves; the player, named Visitor, finds it by its address and
// comes to chat. The host's address goes to `at`.
CServerListEntry* Net_ContactHost(CNetSession& s, CNetMachine* host, CNetMachine* player, SNetAddress* at) {
    if (!host->net->StartServer(0, true)) return nullptr;
    host->net->Session().GameSocket()->GetSocketName(at);
    LocalPlayerOf(player->net)->m_name = "Visitor";
    CServerBrowser* b = player->net->Session().Browser();
    CServerListEntry* e = b->AddAddress(Net_FormatAddress(*at).c_str());
    if (!e || !s.RunUntil([&] { return e->m_answered && e->m_players == 1; })) return nullptr;
    b->Connect(e);
    if (!s.RunUntil([&] { return host->CountLines("Visitor connected to chat") == 1; })) return nullptr;
    return e;
}
}  // namespace

TEST(NetBrowser, QueryFilterAndAnswerOnTheWire) {
    CStateArchive ar;
    SServerQueryFilter plain;
    plain.Write(ar);
    EXPECT_EQ(Written(ar), Hex("0202"));

    SServerQueryFilter full;
    full.location = 9;
    full.inProgress = 1;
    full.connection = 3;
    full.maxCount = 300;
    full.dedicated = 2;
    full.name = "isle";
    full.map = "Skerry";
    full.game = "Tessarak";
    ar.Reset();
    full.Write(ar);
    CStateArchive in(ar.GetData(), ar.GetSize(), CStateArchive::kApply);
    SServerQueryFilter back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_EQ(back.location, 9);
    EXPECT_EQ(back.maxCount, 300);
    EXPECT_EQ(back.game, "Tessarak");
    // Cut short anywhere: refused, the filter as it was.
    for (size_t cut = 1; cut < ar.GetSize(); ++cut) {
        CStateArchive part(ar.GetData(), cut, CStateArchive::kApply);
        SServerQueryFilter f;
        EXPECT_FALSE(f.Read(part)) << cut;
        EXPECT_EQ(f.inProgress, 2) << cut;
    }

    // An answer: a count the bytes cannot hold is refused; addresses no one
    // may be sent to, and repeats, are left out; the cap holds.
    ar.Reset();
    MasterAnswer_Write(ar, {{0x7F000001, 47222},
                            {0, 47222},
                            {0xE0000001, 5},
                            {0x7F000001, 0},
                            {0xFFFFFFFF, 1},
                            {0x7F000001, 47222},
                            {0x0A000001, 47223}});
    EXPECT_EQ(Written(ar).size(), 4u + 7 * 6);
    EXPECT_EQ(Written(ar)[4], 0x7F);  // the address in network order
    std::vector<SMasterServerAddress> got;
    CStateArchive answer(ar.GetData(), ar.GetSize(), CStateArchive::kApply);
    ASSERT_TRUE(MasterAnswer_Read(answer, 1024, &got));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].ip, 0x0A000001u);
    EXPECT_EQ(got[1].port, 47223);
    CStateArchive capped(ar.GetData(), ar.GetSize(), CStateArchive::kApply);
    ASSERT_TRUE(MasterAnswer_Read(capped, 1, &got));
    EXPECT_EQ(got.size(), 1u);
    std::vector<uint8_t> lying =
        Hex("E8030000"
            "7F000001B8B8");  // 1000 servers claimed, one there
    CStateArchive bad(lying.data(), lying.size(), CStateArchive::kApply);
    EXPECT_FALSE(MasterAnswer_Read(bad, 1024, &got));
}

TEST(NetBrowser, AnswersKeepLanServersAndTheLobbyFiltersAndSorts) {
    CNetMachine m("player");
    CServerBrowser* b = m.net->Session().Browser();
    auto add = [&](uint32_t ip, uint8_t sources, const char* name, int location, float ping, int players,
                   bool running) {
        CServerListEntry* e = b->AddEntry(SNetAddress{ip, 47222});
        e->m_sources = sources;
        e->m_name = name;
        e->m_location = static_cast<uint8_t>(location);
        e->m_ping = ping;
        e->m_players = static_cast<uint16_t>(players);
        e->m_inProgress = running ? 1 : 0;
        return e;
    };
    const uint8_t lan = CServerListEntry::kSourceLan, master = CServerListEntry::kSourceMaster;
    add(0x0A000001, master, "Alpha", 4, 0.05f, 2, false);
    add(0x0A000002, lan | master, "Bravo", 9, 0.02f, 1, false);
    add(0x0A000003, lan, "Charlie", 12, 0.2f, 3, false);
    add(0x0A000004, master, "Delta", 6, 0.01f, 0, true);

    b->m_filter.flag = 0;
    const struct {
        int location;
        const char* shown;
    } locations[] = {{0, "ABCD"}, {4, "AD"}, {9, "BC"}, {10, "C"}, {12, "C"}, {6, "D"}};
    for (const auto& l : locations) {
        b->m_filter.location = static_cast<uint8_t>(l.location);
        b->FilterServerList();
        std::string shown;
        for (CServerListEntry* e : b->m_visible) shown += e->m_name[0];
        EXPECT_EQ(shown, l.shown) << "location " << l.location;
    }
    // As made, the lobby hides running games; it sorts by any column.
    b->m_filter = SServerListFilter();
    b->m_filter.sortColumn = 1;
    b->m_filter.sortDescending = 1;
    b->FilterServerList();
    std::string shown;
    for (CServerListEntry* e : b->m_visible) shown += e->m_name[0];
    EXPECT_EQ(shown, "CAB");
    b->m_filter.sortColumn = 2;
    b->m_filter.sortDescending = 0;
    b->m_filter.maxPing = 100;
    b->FilterServerList();
    shown.clear();
    for (CServerListEntry* e : b->m_visible) shown += e->m_name[0];
    EXPECT_EQ(shown, "BA");

    // The master lists no server now: its own entries go, the one the LAN
    // knows too stays as a LAN entry.
    b->OnMasterAnswer({});
    ASSERT_EQ(b->m_entries.size(), 2u);
    EXPECT_EQ(b->m_entries[0]->m_name, "Bravo");
    EXPECT_EQ(b->m_entries[0]->m_sources, lan);
    EXPECT_EQ(b->m_entries[1]->m_name, "Charlie");

    // The player's mark (SetFlag) and the favourites filter; an entry that
    // goes (Destroy) leaves the visible list with it.
    CServerListEntry* charlie = b->m_entries[1].get();
    charlie->SetFlag(1);
    b->m_filter = SServerListFilter();
    b->m_filter.favourites = 1;
    b->FilterServerList();
    ASSERT_EQ(b->m_visible.size(), 1u);
    EXPECT_EQ(b->m_visible[0], charlie);
    b->DestroyEntry(charlie);
    EXPECT_TRUE(b->m_visible.empty());
    ASSERT_EQ(b->m_entries.size(), 1u);
    EXPECT_EQ(b->m_entries[0]->m_name, "Bravo");
    EXPECT_EQ(b->AddEntry(SNetAddress{0x0A000005, 47222})->m_id, 5) << "the next entry id";
}

TEST(NetBrowser, LanServersAreFoundAskedAndPinged) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* player = s.Add("player");
    host->net->Session().ServerInfo().m_name = "Next door";
    host->net->Session().ServerInfo().m_mapFile = "FourWinds";
    ASSERT_TRUE(host->net->StartServer(0, false));
    SNetAddress at;
    host->net->Session().GameSocket()->GetSocketName(&at);
    // A server that never answers anything.
    CRawEndpoint silent;

    CServerBrowser* b = player->net->Session().Browser();
    b->m_querySources = 1;  // the LAN only
    b->m_lanTargets = {0x7FFFFFFF};
    b->m_lanPort = at.port;
    player->net->Session().SetServerUpdatePingTimeout(0.3f);
    ASSERT_NE(b->AddAddress(Net_FormatAddress(silent.Address()).c_str()), nullptr);
    b->FindServers();
    ASSERT_TRUE(s.RunUntil([&] {
        CServerListEntry* e = b->FindServerListEntry(SNetAddress{kNetLoopback, at.port});
        return e && e->m_answered && b->m_step == 0 && b->m_requestedStep == 0;
    }));
    CServerListEntry* e = b->FindServerListEntry(SNetAddress{kNetLoopback, at.port});
    EXPECT_EQ(e->m_name, "Next door");
    EXPECT_EQ(e->m_map, "FourWinds");
    EXPECT_EQ(e->m_sources, CServerListEntry::kSourceLan);
    EXPECT_LT(e->m_ping, 1.0f);
    CServerListEntry* dead = b->FindServerListEntry(silent.Address());
    ASSERT_NE(dead, nullptr);
    EXPECT_FLOAT_EQ(dead->m_ping, 9.999f);
    EXPECT_FALSE(dead->m_answered);
    EXPECT_EQ(b->m_StatusText, "Done");

    // The browser's socket takes three quarters of the client's rate, the
    // game's link the rest.
    auto browserCap = [&] {
        float cap = -1.0f;
        for (NWESocket* k = player->net->FirstSocket(); k; k = player->net->NextSocket(k))
            if (b->OwnsSocket(k)) cap = k->GetRateCap();
        return cap;
    };
    EXPECT_FLOAT_EQ(browserCap(), 0.75f * player->net->Session().ClientRate());
    player->net->Session().SetClientRate(4000.0f);
    player->net->ApplyRate();
    EXPECT_FLOAT_EQ(browserCap(), 3000.0f);
}

TEST(NetBrowser, ChatTargets) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_TRUE(s.JoinAll());
    LocalPlayerOf(host->net)->SetName("3vil");
    LocalPlayerOf(client->net)->SetName("Cli");
    ASSERT_TRUE(s.RunUntil(
        [&] { return PlayerNamed(client->net, "3vil") != nullptr && PlayerNamed(host->net, "Cli"); }));
    const int32_t hostId = LocalPlayerOf(host->net)->m_id;
    const struct {
        std::string target;
        CNetMachine* hears;  // who prints the line
        const char* mark;    // what the line shows
    } cases[] = {
        {std::to_string(hostId), host, "*Cli"},
        {"3VIL", host, "*Cli"},
        {"/allies", client, "(Allied)"},
        {"allies", client, "(Allied)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string text = "line " + std::to_string(++n);
        client->net->Lobby().RouteChat(c.target.c_str(), "Cli", text.c_str(), 255, 255, 255);
        ASSERT_TRUE(s.RunUntil([&] { return c.hears->CountLines(text.c_str()) == 1; })) << c.target;
        EXPECT_NE(c.hears->FindLine(text.c_str()).find(c.mark), std::string::npos) << c.target;
    }
    // "3" is no player's id, and "3vil" no id at all.
    client->net->Lobby().RouteChat("3", "Cli", "nobody", 255, 255, 255);
    EXPECT_EQ(client->CountLines("Player 3 not found"), 1);
}

TEST(NetBrowser, AContactChatsWithAServersPlayersBeforeJoining) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* player = s.Add("player");
    LocalPlayerOf(host->net)->m_name = "Hosty";
    SNetAddress at;
    // The contact: the server's players hear of it, and the two talk.
    CServerListEntry* e = Net_ContactHost(s, host, player, &at);
    ASSERT_NE(e, nullptr);
    CServerBrowser* b = player->net->Session().Browser();
    player->net->SendChat("Visitor", "anyone here?", 255, 255, 255);
    ASSERT_TRUE(s.RunUntil([&] { return host->CountLines("anyone here?") == 1; }));
    EXPECT_NE(host->FindLine("anyone here?").find("Visitor"), std::string::npos);
    host->net->SendChat("Hosty", "come in", 255, 255, 255);
    ASSERT_TRUE(s.RunUntil([&] { return player->CountLines("come in") == 1; }));
    EXPECT_NE(player->FindLine("come in").find("Hosty"), std::string::npos);
    // It stays while it asks for the details every second.
    s.RunUntil([] { return false; }, 1.5);
    EXPECT_EQ(b->Contact(), e);

    // Ended: the server lets the contact go, and lines go to the game again.
    b->Disconnect();
    EXPECT_EQ(b->Contact(), nullptr);
    ASSERT_TRUE(s.RunUntil([&] { return ServerContacts(host) == 0; }));
}

// A contact that joins the server it chats with: its contact ends, and each
// line the server says reaches it once, over the game's link.
TEST(NetBrowser, AContactThatJoinsHearsEachLineOnce) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* player = s.Add("player");
    SNetAddress at;
    ASSERT_NE(Net_ContactHost(s, host, player, &at), nullptr);
    CServerBrowser* b = player->net->Session().Browser();

    player->net->Connect(("127.0.0.1:" + std::to_string(at.port)).c_str());
    EXPECT_EQ(b->Contact(), nullptr);
    ASSERT_TRUE(s.RunUntil([&] { return player->net->IsJoined() && host->net->CountPlayers() == 2; }));
    // The server holds no contact of it any more.
    ASSERT_TRUE(s.RunUntil([&] { return ServerContacts(host) == 0; }));
    host->net->SendChat("Hosty", "welcome in", 255, 255, 255);
    host->net->SendChat("Hosty", "second line", 255, 255, 255);
    ASSERT_TRUE(s.RunUntil([&] { return player->CountLines("second line") == 1; }));
    EXPECT_EQ(player->CountLines("welcome in"), 1);
    EXPECT_EQ(player->CountLines("entered the game"), 1);
}

// ListServers: the header "%-30s%-30s%-10s" with Address, Name and Ping; a
// line "%-30s%-30s%-10.1f" for each server (its ping in milliseconds), then
// its players under "Players:" and a header of their own.
TEST(NetBrowser, ListServersHeaderAndColumns) {
    CNetMachine m("m");
    CServerBrowser* b = m.net->Session().Browser();
    CServerListEntry* e = b->AddAddress("10.0.0.7:47300");
    ASSERT_NE(e, nullptr);
    e->m_name = "Isle of the long name that runs past its column";
    e->m_ping = 0.0425f;
    CChatUser p(*e);
    p.name = "Hosty";
    p.latency = 0.25f;
    p.value = 42;
    e->m_playerList.push_back(p);
    char line[200];
    std::vector<std::string> expected;
    std::snprintf(line, sizeof line, "%-30s%-30s%-10s", "Address", "Name", "Ping");
    expected.push_back(line);
    std::snprintf(line, sizeof line, "%-30s%-30s%-10.1f", "10.0.0.7:47300", e->m_name.c_str(), 42.5);
    expected.push_back(line);
    for (const char* l : {"", "Players:", ""}) expected.push_back(l);
    std::snprintf(line, sizeof line, "%-30s%-10s%-10s", "Name", "Ping", "Speed");
    expected.push_back(line);
    std::snprintf(line, sizeof line, "%-30s%-10.2f%-10d", "Hosty", 0.25, 42);
    expected.push_back(line);
    EXPECT_EQ(b->Listing(), expected);
}
