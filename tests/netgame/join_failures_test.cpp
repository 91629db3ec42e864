// A join that fails, and a joined game that ends, tell the player why with
// the interface's system text of the reason: refused for a wrong password,
// a full server, a game that runs, a server closed for joining; the server
// quit; the connection lost. A machine that cannot load the map being
// started leaves the game, and the others play on.
#include <gtest/gtest.h>

#include <functional>

#include "netgame/lobby/ConnectionTexts.h"
#include "netgame/session/GameSocket.h"
#include "tests/netgame/NetTestMachine.h"

namespace {
std::string Text(int index) {
    return "#" + std::to_string(index);
}
}  // namespace

TEST(NetJoinFailures, RefusedJoinsSayTheirReason) {
    const struct {
        const char* what;
        std::function<void(CNetMachine*)> setUp;
        int text;
    } cases[] = {
        {"wrong password", [](CNetMachine* h) { h->net->Server().SetPassword("secret"); },
         SYSLID_CONNECTION_INCORRECTPASSWORD},
        {"full", [](CNetMachine* h) { h->net->Session().ServerInfo().m_maxPlayers = 1; },
         SYSLID_CONNECTION_SERVERISFULL},
        {"running", [](CNetMachine* h) { h->loading = true; }, SYSLID_CONNECTION_GAMESTARTED},
        {"closed", [](CNetMachine* h) { h->net->Session().ServerInfo().m_flags &= ~CServerInfo::kFlagJoin; },
         SYSLID_CONNECTION_CLOSEDJOINING},
    };
    for (const auto& c : cases) {
        CNetSession s;
        CNetMachine* host = s.Add("host");
        CNetMachine* client = s.Add("client");
        client->systemTexts = true;
        ASSERT_TRUE(host->net->StartServer(0, true));
        c.setUp(host);
        SNetAddress a;
        host->net->Session().GameSocket()->GetSocketName(&a);
        ASSERT_TRUE(client->net->Connect(Net_FormatAddress(a).c_str()));
        ASSERT_TRUE(s.RunUntil([&] { return !client->notices.empty(); })) << c.what;
        EXPECT_EQ(client->notices.back(), Text(c.text)) << c.what;
        EXPECT_FALSE(client->net->IsJoined()) << c.what;
        EXPECT_TRUE(client->net->IsHosting()) << c.what << ": back in a local game";
    }
}

namespace {
// The join state of the client the host is admitting (1 to 3, its link
// confirmed), or 0 when none is joining.
int JoiningState(CNetMachine* host) {
    NWESocket* socket = host->net->Session().GameSocket();
    int state = 0;
    for (NWEPeer* p = socket->FirstPeer(); p; p = socket->NextPeer(p)) {
        const CGameSocket* c = static_cast<CGameSocket*>(p);
        if (p->GetApplicationRegistry() == &host->net->Session().ServerTypes() && !p->IsTimedOut() &&
            p->IsEstablished() && c->m_joinState >= 1 && c->m_joinState < 4)
            state = c->m_joinState;
    }
    return state;
}
}  // namespace

// A third machine is admitted and stands still at a step of its join: before
// it asks for the clock, and with its player id given. The host's start
// waits for it, saying that someone is connecting. Once the game begins all
// the same (it loads), the late client's next step is refused as a client
// that comes then is: it says that the game has started and is back in a
// game of its own, and the host's game holds the two players it had.
TEST(NetJoinFailures, AStartWaitsForAClientStillJoiningWhichIsRefusedOnceTheGameBegins) {
    for (int stage : {1, 3}) {
        CNetSession s;
        CNetMachine* host = s.Add("host");
        CNetMachine* client = s.Add("client");
        host->gameType = 2;  // a network game: its start checks who is there
        ASSERT_TRUE(s.JoinAll());
        CNetMachine late("late");
        late.systemTexts = true;
        SNetAddress a;
        host->net->Session().GameSocket()->GetSocketName(&a);
        ASSERT_TRUE(late.net->Connect(Net_FormatAddress(a).c_str()));
        ASSERT_TRUE(s.RunUntil([&] {
            late.Step();
            return JoiningState(host) >= stage;
        })) << stage;
        ASSERT_LT(JoiningState(host), 4) << stage;
        host->net->SavedGames().SendStartRequest();
        ASSERT_TRUE(s.RunUntilTicks([&] { return !host->FindLine("Someone is connecting").empty(); }, 100))
            << stage << ": " << host->FindLine("");
        s.RunUntilTicks([&] { return host->Running() || client->Running(); }, 60);
        EXPECT_FALSE(host->Running()) << stage;
        EXPECT_FALSE(client->Running()) << stage;

        host->loading = true;
        ASSERT_TRUE(s.RunUntil([&] {
            late.Step();
            return !late.notices.empty();
        })) << stage;
        EXPECT_EQ(late.notices.back(), Text(SYSLID_CONNECTION_GAMESTARTED)) << stage;
        EXPECT_FALSE(late.net->IsJoined()) << stage;
        EXPECT_TRUE(late.net->IsHosting()) << stage << ": back in a game of its own";
        EXPECT_EQ(JoiningState(host), 0) << stage;
        EXPECT_EQ(host->net->CountPlayers(), 2) << stage;
        EXPECT_EQ(client->net->CountPlayers(), 2) << stage;
    }
}

// A server of three seats with three computer players: the seats are the
// machines' (the host's own and each joined client's), so two players join
// and the third is told that the server is full.
TEST(NetJoinFailures, ComputerPlayersTakeNoSeat) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* first = s.Add("first");
    CNetMachine* second = s.Add("second");
    CNetMachine* third = s.Add("third");
    third->systemTexts = true;
    ASSERT_TRUE(host->net->StartServer(0, true));
    host->net->Session().ServerInfo().m_maxPlayers = 3;
    const float grey[3] = {120, 120, 120};
    for (int32_t id : {7, 8, 9}) ASSERT_TRUE(host->net->AddComputerPlayer(id, "Computer", nullptr, grey));
    SNetAddress a;
    host->net->Session().GameSocket()->GetSocketName(&a);
    for (CNetMachine* c : {first, second}) {
        ASSERT_TRUE(c->net->Connect(Net_FormatAddress(a).c_str()));
        ASSERT_TRUE(s.RunUntil([&] { return c->net->IsJoined(); })) << c->FindLine("");
    }
    ASSERT_TRUE(third->net->Connect(Net_FormatAddress(a).c_str()));
    ASSERT_TRUE(s.RunUntil([&] { return !third->notices.empty(); }));
    EXPECT_EQ(third->notices.back(), Text(SYSLID_CONNECTION_SERVERISFULL));
    EXPECT_EQ(host->net->CountPlayers(), 6);
}

TEST(NetJoinFailures, TheServerQuitAndTheLostConnectionAreSaid) {
    {
        CNetSession s;
        CNetMachine* host = s.Add("host");
        CNetMachine* client = s.Add("client");
        client->systemTexts = true;
        ASSERT_TRUE(s.JoinAll());
        host->net->Disconnect();
        ASSERT_TRUE(s.RunUntil([&] { return !client->notices.empty(); }));
        EXPECT_EQ(client->notices.back(), Text(SYSLID_CONNECTION_SERVERQUIT));
        EXPECT_EQ(client->scripts.back(), "Disconnected.cfg");
    }
    CNetSession s;
    s.Add("host");
    CNetMachine* client = s.Add("client");
    client->systemTexts = true;
    ASSERT_TRUE(s.JoinAll());
    CGameSocket* link = client->net->Session().TakeClientLink();
    ASSERT_NE(link, nullptr);
    link->SetTimeout(0.5f);
    link->Release();
    // The host goes without a word (as a program that dies: an orderly end
    // says goodbye, SERVERQUIT).
    s.m_machines.front()->net->Session().SetClosing(true);
    s.m_machines.front().reset();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client->notices.empty() && std::chrono::steady_clock::now() < end) client->Step();
    ASSERT_FALSE(client->notices.empty());
    EXPECT_EQ(client->notices.back(), Text(SYSLID_CONNECTION_CONNECTIONLOSTT));
}

// Three machines start a game; the second client has no box of the map. It
// says so and leaves the game as a player leaves (DISCONNECT), back to the
// menu; the start's replies carry no data. The host and the other client
// see the player leave, and their game starts and runs in step without it.
TEST(NetJoinFailures, AMachineWithoutTheMapBoxLeavesAndTheOthersPlayOn) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* stays = s.Add("stays");
    CNetMachine* lacks = s.Add("lacks");
    LocalPlayerOf(lacks->net)->m_name = "Boxless";
    ASSERT_TRUE(s.JoinAll());
    lacks->lacksMapBox = true;
    host->net->SavedGames().SendStartRequest();
    ASSERT_TRUE(
        s.RunUntil([&] { return host->Running() && stays->Running() && !lacks->net->IsJoined(); }, 20.0));
    EXPECT_NE(lacks->FindLine("Error loading map: MapData.box not found"), "");
    EXPECT_EQ(lacks->scripts.back(), "ExitToMenu.cfg");
    EXPECT_FALSE(lacks->Running());
    for (CNetMachine* m : {host, stays}) {
        EXPECT_NE(m->FindLine(" disconnected").find("Boxless"), std::string::npos) << m->m_name;
        ASSERT_TRUE(s.RunUntil([&] { return m->net->CountPlayers() == 2; }, 10.0)) << m->m_name;
    }
    // The two play on, in step.
    const int from = stays->tickCount;
    const uint16_t frame = stays->net->CurrentFrame();
    ASSERT_TRUE(s.RunUntil([&] { return stays->tickCount > from + 30; }, 20.0));
    EXPECT_GT(Net_CompareWorlds(host, stays, frame), 20);
}
