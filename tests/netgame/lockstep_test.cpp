// A host and a client in a running game: the same requests take effect in
// the same frame on both, their worlds stay equal tick by tick, and a client
// whose world is changed behind the game's back is found out by the sync
// checks and brought back by a resync while the game goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "netgame/session/LockstepPace.h"
#include "tests/netgame/NetTestMachine.h"
#include "tests/support/SessionPlayers.h"

namespace {
// Frames both machines ran from `from` on: their world CRCs, message
// digests and game times must agree; returns how many were compared.
int CompareFrames(CNetMachine* a, CNetMachine* b, uint16_t from, uint16_t to) {
    int compared = 0;
    for (uint16_t f = from; f < to; ++f) {
        auto x = a->ticks.find(f), y = b->ticks.find(f);
        if (x == a->ticks.end() || y == b->ticks.end()) continue;
        EXPECT_EQ(x->second.worldCrc, y->second.worldCrc) << "frame " << f;
        EXPECT_EQ(x->second.digest, y->second.digest) << "frame " << f;
        EXPECT_EQ(x->second.gameTime, y->second.gameTime) << "frame " << f;
        ++compared;
    }
    return compared;
}

uint16_t Frame(CNetMachine* m) {
    return m->net->Session().FrameTable()->GetCurrentNumber();
}
}  // namespace

TEST(NetLockstep, SameRequestsSameWorldAndAResyncMendsACorruptedClient) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_TRUE(s.JoinAll());
    host->net->Session().ServerInfo().m_cheats = 1;  // the host makes the units below in a running game
    ASSERT_TRUE(s.StartGame());
    const int32_t hostOwner = LocalPlayerOf(host->net)->m_ownerId;
    const int32_t clientOwner = LocalPlayerOf(client->net)->m_ownerId;
    ASSERT_NE(hostOwner, clientOwner);
    for (int i = 0; i < 3; ++i) {
        host->RequestUnit(host->tank, 10.0f * i, 5.0f, hostOwner);
        host->RequestUnit(host->tank, 10.0f * i, -5.0f, clientOwner);
    }
    ASSERT_TRUE(s.RunUntil([&] { return host->OwnUnits().size() == 3 && client->OwnUnits().size() == 3; }));
    uint16_t from = std::max(Frame(host), Frame(client));
    // Orders from both sides, each for its own units; the client's resources.
    for (CTessarakObject* u : client->OwnUnits()) EXPECT_TRUE(client->OrderMove(u, 50.0f, 50.0f));
    for (CTessarakObject* u : host->OwnUnits()) EXPECT_TRUE(host->OrderMove(u, -50.0f, 20.0f));
    uint8_t give[8];
    NWE_Put32(give, static_cast<uint32_t>(LocalPlayerOf(client->net)->m_id));
    float amount = 1234.0f;
    std::memcpy(give + 4, &amount, 4);
    host->net->Send(NS_NOTIFYTYPE_GIVERESOURCES, give, 8);
    // The orders run: the units find their ways and drive.
    CTessarakObject* mover = client->OwnUnits().front();
    const float startX = mover->m_position[0];
    ASSERT_TRUE(s.RunUntil([&] { return Frame(client) > from + 40 && mover->m_position[0] != startX; }));
    EXPECT_GE(CompareFrames(host, client, from, Frame(client)), 35);
    EXPECT_EQ(PlayerOf(host->net, LocalPlayerOf(client->net)->m_id)->m_resources,
              LocalPlayerOf(client->net)->m_resources);

    // Someone moves a unit on the client only: the spot checks find it, the
    // client reports, the server resyncs, and the unit stands where the
    // server has it.
    ASSERT_FALSE(client->OwnUnits().empty());
    CTessarakObject* moved = client->OwnUnits().front();
    CTessarakObject* original = host->scene->m_idTable.Find(moved->m_objectId);
    ASSERT_NE(original, nullptr);
    moved->SetPosition(moved->m_position[0] + 7.0f, 0.0f, moved->m_position[2]);
    ASSERT_TRUE(s.RunUntil([&] {
        CTessarakObject* now = client->scene->m_idTable.Find(original->m_objectId);
        return !client->FindLine("Resyncing Game").empty() && now &&
               now->m_position[0] == original->m_position[0] && client->net->Session().SyncState() == 0 &&
               host->net->Session().SyncState() == 0;
    })) << client->FindLine("");
    EXPECT_NE(host->FindLine("Resyncing on frame"), "");
    // The game goes on, in step.
    uint16_t after = std::max(Frame(host), Frame(client));
    ASSERT_TRUE(s.RunUntil([&] { return Frame(client) > after + 20; }));
    EXPECT_GE(CompareFrames(host, client, after, Frame(client)), 15);
    EXPECT_EQ(client->OwnUnits().size(), 3u);
    EXPECT_EQ(host->OwnUnits().size(), 3u);
}

// The rolling sync checks walk every object in play, not the units alone: a
// rock moved on the client only is found, the client reports, and the
// resync puts it back where the server has it.
TEST(NetLockstep, AnObjectThatIsNoUnitOutOfStepIsFoundAndSentAgain) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_TRUE(s.JoinAll());
    host->net->Session().ServerInfo().m_cheats = 1;
    ASSERT_TRUE(s.StartGame());
    host->RequestUnit(host->rock, 20.0f, 20.0f, 0);
    host->RequestUnit(host->tank, -20.0f, 5.0f, LocalPlayerOf(host->net)->m_ownerId);
    CTessarakObject* rock = nullptr;
    ASSERT_TRUE(s.RunUntil([&] {
        for (CTessarakObject* o = client->scene->m_allObjects; o && !rock; o = o->m_allNext)
            if (o->m_template == client->rock && o->m_objectId >= 0) rock = o;
        return rock != nullptr && !host->OwnUnits().empty();
    }));
    CTessarakObject* original = host->scene->m_idTable.Find(rock->m_objectId);
    ASSERT_NE(original, nullptr);
    rock->SetPosition(rock->m_position[0] + 5.0f, rock->m_position[1], rock->m_position[2]);
    ASSERT_TRUE(s.RunUntil([&] {
        CTessarakObject* now = client->scene->m_idTable.Find(original->m_objectId);
        return !client->FindLine("Resyncing Game").empty() && now &&
               now->m_position[0] == original->m_position[0] && client->net->Session().SyncState() == 0 &&
               host->net->Session().SyncState() == 0;
    })) << client->FindLine("");
    const uint16_t after = std::max(Frame(host), Frame(client));
    ASSERT_TRUE(s.RunUntil([&] { return Frame(client) > after + 20; }));
    EXPECT_GE(CompareFrames(host, client, after, Frame(client)), 15);
}

// The server's speed control lowers the tick rate in the very frame the game
// starts in, the frame that also sets every client's clock: the clients tick
// at the rate the server ticks at from there on, and their game times stay
// the server's.
TEST(NetLockstep, ARateChangeInTheStartFrameRunsOnEveryMachine) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_TRUE(s.JoinAll());
    // Lowered now, sent by the speed control of the step that takes the start.
    host->net->Server().SetTargetFps(12.0f);
    ASSERT_TRUE(s.StartGame());
    uint16_t from = std::max(Frame(host), Frame(client));
    ASSERT_TRUE(s.RunUntil([&] { return Frame(client) > from + 30; }));
    EXPECT_EQ(host->rate, client->rate);
    EXPECT_LT(host->rate, 15.0f);
    EXPECT_GE(CompareFrames(host, client, from, Frame(client)), 25);
}

namespace {
// Makes the client lose a message: `send` has the host send one of type
// `lost`, and the first frame ahead of the client that holds it keeps it out
// and waits for one message more than it will ever get, as a frame does
// whose datagram never came. The client's frames are its own to run (only
// its network is served meanwhile). True once done.
bool LoseAMessage(CNetSession& s, CNetMachine* host, CNetMachine* client, uint16_t lost,
                  const std::function<void()>& send) {
    send();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        host->Step(s.HostMayTick());
        client->Step(false);
        NWEFrameTable* table = client->net->Session().FrameTable();
        for (int k = 0; k < 64; ++k) {
            NWEFrame* f = table->Lookup(table->Advance(k));
            if (!f) continue;
            bool taken = false;
            if (f->IsComplete()) {
                std::vector<NWEMessagePtr> all = f->TakeMessages(), kept;
                for (NWEMessagePtr& m : all)
                    if (m->GetId() == lost && !taken) {
                        client->net->Session().Queue3().Remove(m.get());
                        taken = true;
                    } else {
                        kept.push_back(m);
                    }
                f->PutBack(kept);
                if (taken) f->SetExpected(static_cast<uint16_t>(f->GetExpected() + 1));
            }
            table->Release(f);
            if (taken) return true;
        }
    }
    return false;
}

// The host gives the client's player resources (GIVERESOURCES), which the
// client loses.
bool LoseAGift(CNetSession& s, CNetMachine* host, CNetMachine* client) {
    return LoseAMessage(s, host, client, NS_NOTIFYTYPE_GIVERESOURCES, [&] {
        uint8_t give[8];
        NWE_Put32(give, static_cast<uint32_t>(LocalPlayerOf(client->net)->m_id));
        const float amount = 4321.0f;
        std::memcpy(give + 4, &amount, 4);
        host->net->Send(NS_NOTIFYTYPE_GIVERESOURCES, give, 8);
    });
}
}  // namespace

// A client forced past a frame it did not have whole (the server ran on)
// asks for a resync with a SYNC_REPORT that carries nothing; the server takes
// it, resyncs, and the client's player is the server's again, in step.
TEST(NetLockstep, AClientForcedPastAFrameAsksForAResyncAndIsResynced) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_TRUE(s.JoinAll());
    host->net->Session().ServerInfo().m_cheats = 1;
    ASSERT_TRUE(s.StartGame());
    client->frameTimeout = 0.3f;
    ASSERT_TRUE(LoseAGift(s, host, client));
    ASSERT_TRUE(s.RunUntil([&] {
        return !client->FindLine("asking server to resync").empty() &&
               host->net->Session().SyncState() == 0 && client->net->Session().SyncState() == 0 &&
               !client->FindLine("Resyncing Game").empty() &&
               LocalPlayerOf(client->net)->m_resources ==
                   PlayerOf(host->net, LocalPlayerOf(client->net)->m_id)->m_resources;
    })) << client->FindLine("");
    EXPECT_NE(host->FindLine("Resyncing on frame"), "");
    EXPECT_EQ(host->CountLines("names nothing"), 0);
    uint16_t after = std::max(Frame(host), Frame(client));
    ASSERT_TRUE(s.RunUntil([&] { return Frame(client) > after + 20; }));
    EXPECT_GE(CompareFrames(host, client, after, Frame(client)), 15);
}

// A sync message in the sync queue that no frame holds (it came bound to
// none) is delivered by the next frame's resync step rather than left there:
// the client's check of the id counter runs and reports, and the host, whose
// checks sent no such thing, refuses the report.
TEST(NetLockstep, TheResyncStepDeliversWhatTheSyncQueueHoldsOutsideAFrame) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_TRUE(s.JoinAll());
    ASSERT_TRUE(s.StartGame());
    const int refused = host->CountLines("Refused message 158");
    NWEMessagePtr m = NWE_NewMessage();
    m->m_id = NS_NOTIFYTYPE_CHECKUNITTREE;
    m->m_type = client->net->Session().ClientTypes().Get(NS_NOTIFYTYPE_CHECKUNITTREE);
    ASSERT_NE(m->m_type, nullptr);
    CGameSocket* link = client->net->Session().TakeClientLink();
    ASSERT_NE(link, nullptr);
    m->m_peer = link;
    uint8_t counter[4];
    NWE_Put32(counter, static_cast<uint32_t>(client->net->World()->IdCounter() + 1000));
    m->SetPayload(counter, 4);
    client->net->Session().SyncQueue().Put(m);
    link->Release();
    m.reset();
    ASSERT_TRUE(s.RunUntil([&] { return client->net->Session().SyncQueue().GetCount() == 0; }));
    ASSERT_TRUE(s.RunUntil([&] { return host->CountLines("Refused message 158") > refused; }))
        << host->FindLine("");
}

// The host's frame choice for a framed message: the first frame that has not
// run while it is empty, else the first k-th frame on whose frames up to it
// hold at most k - 1 data budgets, the 31st at the most; in the interface's
// frames and before the game loop runs always the first. The budget is four fifths of what the slowest
// client's rate takes in a tick, less 17 bytes.
TEST(NetLockstep, AFramedMessageGoesToTheFirstFrameWithinTheDataBudget) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_TRUE(s.JoinAll());
    ASSERT_TRUE(s.StartGame());
    client->net->Session().SetClientRate(3000.0f);
    client->net->ApplyRate();
    CNetServer& server = host->net->Server();
    ASSERT_TRUE(s.RunUntil([&] { return server.FrameDataBudget() < 1000.0f; })) << server.FrameDataBudget();
    const float budget = server.FrameDataBudget();
    const float expected =
        3000.0f / host->net->Clock().TickRate() * host->net->Clock().GameSpeed() * 0.8f - 17;
    EXPECT_NEAR(budget, expected, 1.0f);
    // From here the test alone fills the frames ahead (no machine steps).
    CSession& session = host->net->Session();
    NWEFrameTable* table = session.FrameTable();
    const uint16_t first = session.ChooseFrame();
    auto nth = [&](int n) {
        uint16_t f = first;
        for (int i = 0; i < n; ++i) f = NWEFrameTable::NextFrameNumber(f);
        return f;
    };
    auto fill = [&](int n, float bytes) {
        NWEFrame* f = table->GetShared(nth(n));
        f->IncReceived(static_cast<uint32_t>(bytes));
        table->Release(f);
    };
    const uint32_t b = static_cast<uint32_t>(budget);
    EXPECT_EQ(session.ChooseFrame(), nth(0));  // empty: at once
    fill(0, 1);
    EXPECT_EQ(session.ChooseFrame(), nth(1));  // 1 byte, then within one budget
    fill(1, b);
    EXPECT_EQ(session.ChooseFrame(), nth(2));  // b + 1 bytes in two frames: over one budget
    fill(2, 3 * b);
    EXPECT_EQ(session.ChooseFrame(), nth(5));  // 4b + 1: within five budgets by the sixth frame
    for (int i = 3; i < 40; ++i) fill(i, 10 * b);
    EXPECT_EQ(session.ChooseFrame(), nth(30));  // the 31st at the most
    host->guiWord = 1;
    EXPECT_EQ(session.ChooseFrame(), nth(0));  // the interface's frames take it at once
    // So do the start's, before the game loop runs: the start resources and
    // units all come into play at the first tick.
    host->guiWord = 0;
    host->net->Flow().SetGameState(1);
    EXPECT_EQ(session.ChooseFrame(), nth(0));
    host->net->Flow().SetGameState(2);
    EXPECT_EQ(session.ChooseFrame(), nth(30));
    // A world order weighs the world orders the frames hold alone: the bytes
    // above (the speed control's messages and the chat's, sent at moments of
    // this machine's own pace) move none. One in the first frame is over no
    // budget: the next goes to the frame after it.
    EXPECT_EQ(session.ChooseFrame(true), nth(0));
    const uint8_t unit[4] = {1, 0, 0, 0};  // MODE_ON: u32 unit id
    ASSERT_TRUE(session.SendToAllClients(NS_NOTIFYTYPE_MODE_ON, unit, 4, nullptr, nullptr, nth(0)));
    EXPECT_EQ(session.WorldOrderBytes(nth(0)), 4u);
    EXPECT_EQ(session.ChooseFrame(true), nth(1));
}

// The message lost is a CREATEUNIT: the resync makes the unit the client
// never made, and it is the server's to the bit (its sync CRC, its place),
// so the game goes on in step.
TEST(NetLockstep, AClientThatLostACreateUnitIsResyncedToTheServersUnitBitForBit) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_TRUE(s.JoinAll());
    host->net->Session().ServerInfo().m_cheats = 1;
    ASSERT_TRUE(s.StartGame());
    client->frameTimeout = 0.3f;
    const int32_t owner = LocalPlayerOf(client->net)->m_ownerId;
    // The unit hovers: its height changes every tick, and the height of its
    // first registration in the grid is in its image.
    ASSERT_TRUE(LoseAMessage(s, host, client, NS_NOTIFYTYPE_CREATEUNIT,
                             [&] { host->RequestUnit(host->tank, 13.37f, -7.71f, owner); }));
    CTessarakObject* made = nullptr;
    ASSERT_TRUE(s.RunUntil([&] {
        for (CTessarakObject* o = host->scene->m_allObjects; o && !made; o = o->m_allNext)
            if (o->IsUnit()) made = o;
        return made && !client->FindLine("Resyncing Game").empty() && host->net->Session().SyncState() == 0 &&
               client->net->Session().SyncState() == 0 && client->scene->m_idTable.Find(made->m_objectId);
    })) << client->FindLine("");
    EXPECT_EQ(host->CountLines("names nothing"), 0);
    uint16_t after = std::max(Frame(host), Frame(client));
    ASSERT_TRUE(s.RunUntil([&] { return Frame(client) > after + 20; }));
    EXPECT_GE(CompareFrames(host, client, after, Frame(client)), 15);
    // The host waits for the client: at one frame, the two units to the bit.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         Frame(client) != Frame(host) && std::chrono::steady_clock::now() < end;) {
        host->Step(false);
        client->Step();
    }
    ASSERT_EQ(Frame(client), Frame(host));
    CTessarakObject* copy = client->scene->m_idTable.Find(made->m_objectId);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_template, client->tank);
    EXPECT_EQ(copy->ComputeSyncCRC(), made->ComputeSyncCRC());
    EXPECT_EQ(0, std::memcmp(copy->m_position, made->m_position, sizeof made->m_position));
}

// A client that asks for a resync and then answers none of it (it hangs) is
// dropped once the resync's bound runs out; the host and the other client
// finish the resync and play on in step.
TEST(NetLockstep, AResyncThatCannotBeServedDropsTheClientAndTheOthersPlayOn) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* good = s.Add("good");
    CNetMachine* bad = s.Add("bad");
    ASSERT_TRUE(s.JoinAll());
    host->net->Session().ServerInfo().m_cheats = 1;
    host->net->Server().SetResyncTimeout(1.0f);
    ASSERT_TRUE(s.StartGame());
    bad->frameTimeout = 0.3f;
    // The bad client runs until it asks for its resync, then hangs.
    ASSERT_TRUE(LoseAGift(s, host, bad));
    ASSERT_TRUE(s.RunUntil([&] { return !bad->FindLine("asking server to resync").empty(); }));
    bad->Step(false);  // its request leaves (its network served once more)
    // From here on only the host and the good client are stepped, the host
    // at most four frames ahead of the good one.
    auto run = [&](const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            const int ahead = (Frame(host) - Frame(good) + 8191) % 8191;
            host->Step(ahead <= 4 || ahead > 4000);
            good->Step();
            if (done()) return true;
        }
        return done();
    };
    ASSERT_TRUE(run([&] {
        return !host->FindLine("did not answer the resync and is dropped").empty() &&
               host->net->Session().SyncState() == 0 && good->net->Session().SyncState() == 0;
    })) << host->FindLine("");
    ASSERT_TRUE(run([&] { return host->net->CountPlayers() == 2 && good->net->CountPlayers() == 2; }));
    uint16_t after = std::max(Frame(host), Frame(good));
    ASSERT_TRUE(run([&] { return Frame(good) > after + 30; }));
    EXPECT_GE(CompareFrames(host, good, after, Frame(good)), 25);
}

namespace {
// The longest wait a machine shows while the session runs in step for 2.5 s.
float LongestWaitInStep(CNetSession& s, CNetMachine* of) {
    float most = 0.0f;
    s.RunUntil(
        [&] {
            most = std::max(most, of->net->LargestWait());
            return false;
        },
        2.5);
    return most;
}

// One client held back (its frames stand while its network runs on), the
// others stepped, the host at most 60 frames ahead of it: true once `of`
// shows a wait above `above` seconds (within 30 s). The wait shown never
// passes the real time held plus `already` (a wait that was running).
bool HoldBackUntilWaiting(CNetSession& s, const std::vector<CNetMachine*>& others, CNetMachine* held,
                          CNetMachine* of, float above, float already) {
    s.lead = 60;
    const auto since = std::chrono::steady_clock::now();
    for (auto end = since + std::chrono::seconds(30); std::chrono::steady_clock::now() < end;) {
        s.Host()->Step(s.HostMayTick());
        for (CNetMachine* m : others) m->Step();
        held->Step(false);
        const float wait = of->net->LargestWait();
        const float real = std::chrono::duration<float>(std::chrono::steady_clock::now() - since).count();
        EXPECT_LE(wait, real + already + 0.05f);
        if (wait > real + already + 0.05f) return false;
        if (wait > above) return true;
    }
    return false;
}
}  // namespace

// A client held back keeps the host waiting: the host counts the real
// seconds for that client's player, and the wait goes back to 0 once the
// client has caught up.
TEST(NetLockstep, AHostCountsTheRealSecondsAHeldBackClientKeepsItWaitingUntilItCatchesUp) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    LocalPlayerOf(host->net)->m_name = "Hosting";
    LocalPlayerOf(client->net)->m_name = "Held";
    ASSERT_TRUE(s.JoinAll());
    ASSERT_TRUE(s.StartGame());
    CPlayer* remote = PlayerOf(host->net, LocalPlayerOf(client->net)->m_id);
    ASSERT_TRUE(remote);
    // In step nobody waits.
    EXPECT_EQ(LongestWaitInStep(s, host), 0.0f);

    // Held back: the host runs on until it is far ahead, then stands.
    ASSERT_TRUE(HoldBackUntilWaiting(s, {}, client, host, 2.0f, 0.0f));
    EXPECT_EQ(host->net->LargestWait(), host->net->Lobby().WaitTime(remote->m_id));
    EXPECT_EQ(host->net->Lobby().WaitTime(LocalPlayerOf(host->net)->m_id), 0.0f);
    // The statistics on the console: the held-back player's row shows its
    // wait (PendTime, in milliseconds), the host's own row none.
    host->lines.clear();
    host->net->PrintStats();
    EXPECT_NE(host->FindLine("Pending PendTime"), "");
    int waited = -1, own = -1;
    for (const std::string& line : host->lines) {
        char name[32] = {};
        double ping = 0;
        char team[32] = {}, a[8] = {}, b[8] = {};
        int pending = 0, pendTime = 0;
        if (std::sscanf(line.c_str(), " %31s %lf %31s %7s %7s %d %d", name, &ping, team, a, b, &pending,
                        &pendTime) != 7)
            continue;
        if (std::string(name) == "Held") waited = pendTime;
        if (std::string(name) == "Hosting") own = pendTime;
    }
    EXPECT_GE(waited, 2000);
    EXPECT_EQ(own, 0);

    // Let go, it catches up and the wait is over.
    s.lead = 4;
    const uint16_t heldAt = Frame(client);
    ASSERT_TRUE(s.RunUntil([&] { return host->net->LargestWait() == 0.0f; }, 20.0));
    EXPECT_EQ(host->net->Lobby().WaitTime(remote->m_id), 0.0f);
    EXPECT_GT(NWEFrameTable::Compare(Frame(client), heldAt), 0);
}

// A client does not hear from the server how long a player keeps the game
// waiting; it counts the real seconds its own game stands for the frames that
// player holds back, as its local player's wait (what its game view shows).
TEST(NetLockstep, AClientCountsTheRealSecondsAHeldBackPlayerKeepsItsGameStanding) {
    CNetSession s;
    s.Add("host");
    CNetMachine* good = s.Add("good");
    CNetMachine* held = s.Add("held");
    ASSERT_TRUE(s.JoinAll());
    ASSERT_TRUE(s.StartGame());
    // In step the client waits at most for the next frame's information
    // (this loop ticks far faster than a game, so it often waits for it).
    const float most = LongestWaitInStep(s, good);
    EXPECT_LT(most, 2.0f);

    // The host stands once it is far ahead of the held client, and the
    // other client's game stands with it.
    ASSERT_TRUE(HoldBackUntilWaiting(s, {good}, held, good, 3.0f, most));
    EXPECT_EQ(good->net->LargestWait(), good->net->Lobby().WaitTime(LocalPlayerOf(good->net)->m_id));

    // Let go: the held client catches up, the frames come again, the wait
    // is over.
    s.lead = 4;
    const uint16_t heldAt = Frame(good);
    ASSERT_TRUE(s.RunUntil([&] { return good->net->LargestWait() == 0.0f && Frame(good) != heldAt; }, 20.0));
    EXPECT_GT(NWEFrameTable::Compare(Frame(good), heldAt), 0);
}

// The server's pace can all but stop the game for a player far behind: a
// client whose clock the server slowed below 0.005 has no tick due, and its
// game stands all the same. A pause of the players is no wait.
TEST(NetLockstep, AClientWhoseGameTheServersPaceStopsCountsItsWaitAndAPauseCountsNothing) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_TRUE(s.JoinAll());
    ASSERT_TRUE(s.StartGame());
    const int ticked = client->tickCount;
    ASSERT_TRUE(s.RunUntil([&] { return client->tickCount > ticked + 5; }, 10.0));

    // The speed the server's SETGAMESPEED gives; no tick falls due.
    client->SetGameSpeed(0.001f);
    const auto since = std::chrono::steady_clock::now();
    const auto realSeconds = [&] {
        return std::chrono::duration<float>(std::chrono::steady_clock::now() - since).count();
    };
    float wait = 0.0f;
    for (auto end = since + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < end && wait <= 1.5f;) {
        host->Step(s.HostMayTick());
        client->Step(false);
        wait = client->net->LargestWait();
        ASSERT_LE(wait, realSeconds() + 0.05f);
    }
    EXPECT_GT(wait, 1.5f);

    // Paused by the players: nobody is waited for.
    client->SetPaused(true);
    client->Step(false);
    EXPECT_EQ(client->net->LargestWait(), 0.0f);
    for (int i = 0; i < 20; ++i) client->Step(false);
    EXPECT_EQ(client->net->LargestWait(), 0.0f);

    // Back to speed, the ticks run and nothing waits.
    client->SetPaused(false);
    client->SetGameSpeed(1.0f);
    const int before = client->tickCount;
    ASSERT_TRUE(s.RunUntil([&] { return client->tickCount > before + 5; }, 10.0));
    EXPECT_LT(client->net->LargestWait(), 1.0f);
}

// A client behind its server runs at once the frames it holds past its lead,
// once they come to more than a quarter of a second; within that it keeps
// them in hand.
TEST(NetLockstepPace, AClientRunsAtOnceTheFramesItHoldsPastItsLead) {
    const struct {
        int held;
        float lead, rate;
        int frames;
    } cases[] = {
        {0, 0.2f, 15.0f, 0},  {6, 0.2f, 15.0f, 0},  // 3 in hand, 3 more: 0.2 s
        {7, 0.2f, 15.0f, 4},  {38, 1.0f, 15.0f, 23},
        {38, 1.0f, 5.0f, 33},  // a slowed tick rate: the same frames are more time
        {38, 0.2f, 0.0f, 0},   // no tick rate, nothing to weigh
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lockstep_CatchUpFrames(c.held, c.lead, c.rate), c.frames)
            << c.held << " held, lead " << c.lead << ", rate " << c.rate;
}

// The host's watch over a client that holds the game back, stepped with the
// real seconds between frames as the test gives them: named after 10 s and
// every 10 s after; dropped at 60 s only while it is still behind; a frame
// it does not hold ends the hold.
TEST(NetLockstepPace, AHoldIsNamedEveryTenSecondsAndDroppedAfterAMinuteOnlyWhileBehind) {
    auto run = [](SPaceHold& hold, int steps, bool holding, bool behind, std::vector<float>* named) {
        for (int i = 0; i < steps; ++i) {
            const EPaceVerdict v = PaceHold_Step(hold, holding, behind, 0.25f);
            if (v == EPaceVerdict::kName) named->push_back(hold.heldFor);
            if (v == EPaceVerdict::kDrop) return hold.heldFor;
        }
        return -1.0f;
    };
    SPaceHold slowOnly;
    std::vector<float> named;
    EXPECT_EQ(run(slowOnly, 4 * 100, true, false, &named), -1.0f);  // slow, never behind: never dropped
    EXPECT_EQ(named, (std::vector<float>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));

    SPaceHold behind;
    named.clear();
    EXPECT_EQ(run(behind, 4 * 100, true, true, &named), 60.0f);
    EXPECT_EQ(named, (std::vector<float>{10, 20, 30, 40, 50}));

    // 9.75 s, a frame in step, 9.75 s again: no name.
    SPaceHold broken;
    named.clear();
    run(broken, 39, true, true, &named);
    run(broken, 1, false, true, &named);
    EXPECT_EQ(run(broken, 39, true, true, &named), -1.0f);
    EXPECT_TRUE(named.empty());
    EXPECT_EQ(broken.heldFor, 9.75f);
}

// A client held back far behind the host: the host's pace stops the game for
// it. It is named on every machine after 10 s of the host's time, and
// dropped after 60 s; the host and the other client go on. The machines run
// on a virtual time of 50 ms a frame.
TEST(NetLockstepPace, AClientThatCannotCatchUpIsNamedOnEveryMachineThenDroppedAndTheOthersGoOn) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* good = s.Add("good");
    CNetMachine* held = s.Add("held");
    ASSERT_TRUE(s.JoinAll());
    ASSERT_TRUE(s.StartGame());
    const std::string name = LocalPlayerOf(held->net)->m_name.GetText();
    for (CNetMachine* m : {host, good, held}) m->UseVirtualTime(0.05f);
    s.lead = 200;
    const std::string dropped = name + " cannot catch up with the game and is dropped";
    int frames = 0;
    for (; frames < 4000 && host->FindLine(dropped.c_str()).empty(); ++frames) {
        host->Step(s.HostMayTick());
        good->Step();
        held->Step(false);
    }
    ASSERT_FALSE(host->FindLine(dropped.c_str()).empty()) << host->FindLine("");
    for (int i = 0; i < 200 && good->FindLine(dropped.c_str()).empty(); ++i) {
        host->Step(s.HostMayTick());
        good->Step();
    }
    // 60 s of holding, after the few seconds the host took to run far ahead.
    EXPECT_GE(frames, 60 * 20);
    EXPECT_LE(frames, 70 * 20);
    for (CNetMachine* m : {host, good, held})
        EXPECT_EQ(m->FindLine(("Waiting for " + name + " (10 s)").c_str()), "Waiting for " + name + " (10 s)")
            << m->m_name;
    EXPECT_EQ(host->CountLines(("Waiting for " + name).c_str()), 5);
    EXPECT_FALSE(good->FindLine(dropped.c_str()).empty());
    EXPECT_TRUE(host->FindLine((name + " timed out").c_str()).empty());

    // The others go on without it.
    s.lead = 4;
    const uint16_t at = Frame(good);
    for (int i = 0; i < 2000 && !(host->net->CountPlayers() == 2 && good->net->CountPlayers() == 2 &&
                                  NWEFrameTable::Compare(Frame(good), at + 60) > 0);
         ++i) {
        host->Step(true);
        good->Step();
    }
    EXPECT_EQ(host->net->CountPlayers(), 2);
    EXPECT_EQ(good->net->CountPlayers(), 2);
    EXPECT_GT(NWEFrameTable::Compare(Frame(good), at + 60), 0);

    // The dropped machine says why on its own console.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (held->FindLine(dropped.c_str()).empty() && std::chrono::steady_clock::now() < end)
        held->Step(false);
    EXPECT_FALSE(held->FindLine(dropped.c_str()).empty()) << held->FindLine("");
}

// A client that falls behind makes the frames it holds past its lead due at
// once (its clock's real time moves on to them), whatever the speed the
// host set; one in step leaves its clock alone.
TEST(NetLockstepPace, AClientBehindMakesTheFramesItHoldsDueAtOnce) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_TRUE(s.JoinAll());
    ASSERT_TRUE(s.StartGame());
    s.RunUntil([] { return false; }, 1.0);
    const uint64_t inStep = client->realTime;
    s.RunUntil([] { return false; }, 1.0);
    EXPECT_EQ(client->realTime, inStep);

    // Held back while the host runs 100 frames ahead.
    s.lead = 100;
    for (int i = 0; i < 20000 && (Frame(host) - Frame(client) + 8191) % 8191 < 100; ++i) {
        host->Step(s.HostMayTick());
        client->Step(false);
    }
    ASSERT_GE((Frame(host) - Frame(client) + 8191) % 8191, 100);
    // Its frames come in; then its clock makes them due.
    for (int i = 0; i < 200; ++i) client->Step(false);
    const double lead = client->net->Session().TickLead();
    EXPECT_GE(client->realTime,
              client->NextTickTime() + static_cast<uint64_t>(lead * 1193182.0) + 80 * client->period);
}

// The slowest link bounds the tick rate by the data the frames generate: a
// game asked to run a hundred times real time runs no faster than a client
// at 400 bytes a second carries its frames.
TEST(NetLockstep, TheSlowestLinkBoundsTheGameSpeedByTheDataOfItsFrames) {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    ASSERT_TRUE(s.JoinAll());
    ASSERT_TRUE(s.StartGame());
    client->net->Session().SetClientRate(400.0f);
    client->net->ApplyRate();
    CNetServer& server = host->net->Server();
    server.SetSpeedFactor(100.0f);
    // Each frame carries 40 bytes more than its own: the link carries fewer
    // than 400 / 40 frames a second, far below the 1,500 asked for. Ticks a
    // second (speed x tick rate) times the bytes of a tick come to what the
    // link carries, less 8 bytes a player but 4.
    const float players = static_cast<float>(host->net->Players().Ids().size());
    const float link = 400.0f - (8.0f * players - 4.0f);
    uint16_t counted = 0;
    float carried = 0.0f;
    EXPECT_TRUE(s.RunUntil([&] {
        if (Frame(host) != counted) server.CountSent(40);
        counted = Frame(host);
        carried = host->net->Clock().GameSpeed() * host->net->Clock().TickRate() * server.DataGenerated();
        return server.DataGenerated() > 48.0f && std::fabs(carried - link) < 20.0f;
    })) << carried
        << " bytes a second, " << server.DataGenerated() << " a tick";
    EXPECT_LT(host->net->Clock().GameSpeed(), 1.0f);
}
