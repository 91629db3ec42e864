// The engine under senders that do not play by the rules: junk and unanswering
// senders against a listening socket, messages that claim more than they
// bring, partial messages that stall or crawl, a remote that never
// acknowledges, and a sender whose receipts must keep its window moving.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/nwe/NweLink.h"

namespace {

std::vector<uint8_t> ValidDatagram(uint32_t seq, uint32_t index) {
    return MakeDatagram(EPacketForm::SequencedCrc, 1, seq, true, 127, 13,
                        ShortMessage(kTestShort, IndexedPayload(index, 8)));
}

// A listening server as the echo tool and a game server run one: a peer for
// every valid datagram from a new address.
struct SListener {
    CManualClock& clock;
    SEnd server;
    // With answerAtOnce a new peer sends a reliable message at once, as a
    // server answers a join, so its remote confirms without a check between.
    bool answerAtOnce = false;
    explicit SListener(CManualClock& c) : clock(c), server(&c) {
        server.socket->SetListener(&server.registry, 13, &Accept, this);
    }
    static NWEPeer* Accept(NWESocket* socket, const SNetAddress& from, const SDatagram&, void* context) {
        SListener* l = static_cast<SListener*>(context);
        NWEPeer* p = new NWEPeer(socket, &l->server.registry, "guest");
        p->SetReceiveCrcSeed(13);
        p->SetSendCrcSeed(13);
        p->SetAddress(from);
        p->SetActive(true);
        if (l->answerAtOnce) {
            std::vector<uint8_t> hello = IndexedPayload(0, 8);
            p->SendMessage(kTestShort, hello.data(), 8, nullptr, 65535, 0);
        }
        return NWEEngine::GetPeer(p);
    }
    size_t Peers() { return server.socket->GetPeerCount(); }
    // n strangers that never answer, each its own address (none of the
    // limits of one address holds), read as they come (in runs the
    // socket's buffer holds).
    uint32_t nextStranger = 0x7F010001;
    bool Flood(int n) {
        for (int sent = 0; sent < n; sent += 100) {
            const uint32_t in = server.engine.GetPacketsIn();
            const int run = std::min(100, n - sent);
            for (int i = 0; i < run; ++i)
                CRawEndpoint(nextStranger++).Send(ValidDatagram(1, 1), server.address);
            if (!Pump({&server.engine}, [&] { return server.engine.GetPacketsIn() == in + uint32_t(run); }))
                return false;
        }
        return true;
    }
    // The server has a live peer of that remote (confirmed or not).
    bool Waiting(const SNetAddress& remote) {
        bool yes = false;
        for (NWEPeer* p = server.socket->FirstPeer(); p; p = server.socket->NextPeer(p))
            yes = yes || (p->GetAddress() == remote && !p->IsTimedOut());
        return yes;
    }
    // The server's peer of that remote, once it has confirmed a packet.
    bool Established(const SNetAddress& remote) {
        bool yes = false;
        for (NWEPeer* p = server.socket->FirstPeer(); p; p = server.socket->NextPeer(p))
            yes = yes || (p->GetAddress() == remote && p->IsEstablished() && !p->IsTimedOut());
        return yes;
    }
};

}  // namespace

TEST(NweHostile, JunkMakesNothingAndUnansweringSendersCannotKeepARealOneOut) {
    CManualClock clock;
    SListener l(clock);
    // 64 one-byte datagrams from 64 ports: nothing is made for them.
    std::vector<std::unique_ptr<CRawEndpoint>> junk;
    for (int i = 0; i < 64; ++i) {
        junk.emplace_back(new CRawEndpoint);
        junk.back()->Send({0x42}, l.server.address);
    }
    ASSERT_TRUE(Pump({&l.server.engine}, [&] { return l.server.engine.GetPacketsIn() == 64; }));
    EXPECT_EQ(l.Peers(), 0u);
    EXPECT_EQ(l.server.got.Total(), 0);
    // 64 valid datagrams from 64 ports whose senders never answer: half-open
    // peers, once they had the time to confirm never more than the limit
    // for one address (the ones that gave way go at that check).
    for (int i = 0; i < 64; ++i)
        junk[static_cast<size_t>(i)]->Send(ValidDatagram(1, 1000 + i), l.server.address);
    ASSERT_TRUE(Pump({&l.server.engine}, [&] { return l.server.engine.GetPacketsIn() == 128; }));
    clock.Advance(NWESocket::kHalfOpenGrace + 0.01);
    l.server.engine.Tick(true);
    EXPECT_LE(l.server.socket->GetHalfOpenCount(), static_cast<size_t>(NWESocket::kHalfOpenPerAddress));
    EXPECT_LE(l.Peers(), static_cast<size_t>(NWESocket::kHalfOpenPerAddress));
    // A real sender gets in, is answered, and stays once the half-open ones expire.
    SEnd real(&clock);
    real.Connect(l.server.address);
    NWEList group;
    ASSERT_TRUE(real.Send(kTestShort, 7, 8, &group));
    // Its peer at the server is established once it confirms what the server
    // sent it (the rate request every new link makes).
    auto established = [&] {
        bool yes = false;
        for (NWEPeer* p = l.server.socket->FirstPeer(); p; p = l.server.socket->NextPeer(p))
            yes = yes || (p->GetAddress() == real.address && p->IsEstablished());
        return yes;
    };
    ASSERT_TRUE(Drive({&l.server.engine, &real.engine}, clock, [&] {
        return l.server.got.Count(7) == 1 && NWEQueue::IsEmpty(&group) && established();
    }));
    EXPECT_EQ(group.GetDelivered(), 1);
    clock.Advance(NWESocket::kHalfOpenLife + 0.1);
    l.server.engine.Tick(true);
    l.server.engine.Tick(true);
    EXPECT_EQ(l.Peers(), 1u);
    EXPECT_EQ(l.server.socket->GetHalfOpenCount(), 0u);
    ASSERT_TRUE(real.Send(kTestShort, 8, 8));
    EXPECT_TRUE(Pump({&l.server.engine}, [&] { return l.server.got.Count(8) == 1; }));
}

TEST(NweHostile, HalfOpenPeersAreBoundedPerAddressAndInAll) {
    CManualClock clock;
    SListener l(clock);
    l.server.socket->SetHalfOpenLimits(3, 5, 10.0f);
    std::vector<std::unique_ptr<CRawEndpoint>> senders;
    // Each one comes once the ones before had their time to confirm.
    auto sendFrom = [&](uint32_t ip) {
        senders.emplace_back(new CRawEndpoint(ip));
        senders.back()->Send(ValidDatagram(1, 1), l.server.address);
        uint32_t in = l.server.engine.GetPacketsIn();
        EXPECT_TRUE(Pump({&l.server.engine}, [&] { return l.server.engine.GetPacketsIn() > in; }));
        clock.Advance(NWESocket::kHalfOpenGrace + 0.01);
        l.server.engine.Tick(true);
    };
    for (int i = 0; i < 6; ++i) sendFrom(0x7F000001);  // 127.0.0.1
    EXPECT_EQ(l.server.socket->GetHalfOpenCount(), 3u);
    for (int i = 0; i < 4; ++i) sendFrom(0x7F000002);  // 127.0.0.2
    EXPECT_EQ(l.server.socket->GetHalfOpenCount(), 5u);
    EXPECT_EQ(l.Peers(), 5u);
    // Every newcomer got in (its message was delivered), the oldest gave way.
    EXPECT_EQ(l.server.got.Count(1), 10);
    clock.Advance(10.1);
    l.server.engine.Tick(true);
    l.server.engine.Tick(true);
    EXPECT_EQ(l.Peers(), 0u);
}

// A real remote slower to confirm than strangers that never answer are to
// come, more of them than the limit in all: at the check those that had
// the time to confirm give way, the real one, still within its time, keeps
// its peer and confirms when it answers; once they had their time the
// young strangers are held to the limits too, and younger ones give way
// only over the list's bound.
TEST(NweHostile, ARemoteSlowerThanAFloodKeepsItsLinkWhileItMayAnswer) {
    CManualClock clock;
    SListener l(clock);
    l.answerAtOnce = true;
    l.server.socket->SetHalfOpenLimits(8, 16, 5.0f);
    auto flood = [&](int n) { return l.Flood(n); };
    ASSERT_TRUE(flood(16));
    clock.Advance(NWESocket::kHalfOpenGrace + 0.01);
    SEnd real(&clock);
    real.Connect(l.server.address);
    ASSERT_TRUE(real.Send(kTestShort, 7, 8));
    ASSERT_TRUE(Pump({&l.server.engine}, [&] { return l.server.got.Count(7) == 1; }));
    ASSERT_TRUE(flood(48));
    l.server.engine.Tick(true);
    EXPECT_EQ(l.server.socket->GetHalfOpenCount(), 49u);  // the real one and the young strangers
    ASSERT_TRUE(Pump({&l.server.engine, &real.engine}, [&] { return l.Established(real.address); }));
    l.server.engine.Tick(true);
    EXPECT_EQ(l.server.socket->GetHalfOpenCount(), 48u);
    clock.Advance(NWESocket::kHalfOpenGrace + 0.01);
    l.server.engine.Tick(true);
    EXPECT_EQ(l.server.socket->GetHalfOpenCount(), 16u);
    ASSERT_TRUE(flood(NWESocket::kHalfOpenMost + 100));
    l.server.engine.Tick(true);
    EXPECT_EQ(l.server.socket->GetHalfOpenCount(), static_cast<size_t>(NWESocket::kHalfOpenMost));
    EXPECT_TRUE(l.Established(real.address));
}

// A server that cannot send as fast as strangers come (its rate cap far
// below what answering them takes): the first packets of the new peers wait
// for the budgets. A real remote that connects while the flood goes on is
// asked in its turn, after the strangers that came before it and before
// those that come after, keeps its peer while it waits and while it may
// answer, and confirms; its link carries its messages, each delivered once.
TEST(NweHostile, ARemoteWaitingForTheBudgetBehindAFloodIsAskedInTurnAndKeepsItsLink) {
    CManualClock clock;
    SListener l(clock);
    l.answerAtOnce = true;
    l.server.socket->SetRateCap(8000.0f);
    auto flood = [&](int n) { return l.Flood(n); };
    ASSERT_TRUE(flood(300));
    SEnd real(&clock);
    real.Connect(l.server.address);
    ASSERT_TRUE(real.Send(kTestShort, 7, 8));
    ASSERT_TRUE(Pump({&l.server.engine}, [&] { return l.server.got.Count(7) == 1; }));
    // The flood goes on at 1,000 a second while the budgets refill; the real
    // remote answers what reaches it.
    int step = 0;
    for (; step < 45 && !l.Established(real.address); ++step) {
        clock.Advance(0.1);
        ASSERT_TRUE(flood(100));
        l.server.engine.Tick(true);
        real.engine.Tick(true);
        for (int i = 0; i < 4; ++i)
            for (NWEEngine* e : {&l.server.engine, &real.engine}) e->Poll(1);
        // Its peer is the one its first message made (one made anew would
        // take that message's copy again).
        ASSERT_TRUE(l.Waiting(real.address) && l.server.got.Count(7) == 1)
            << "the real remote lost its peer at step " << step;
    }
    EXPECT_TRUE(l.Established(real.address));
    EXPECT_GT(step, 5);  // it waited past the grace
    EXPECT_LE(l.server.socket->GetHalfOpenCount(), static_cast<size_t>(NWESocket::kHalfOpenMost));
    ASSERT_TRUE(real.Send(kTestShort, 8, 8));
    EXPECT_TRUE(Pump({&l.server.engine, &real.engine}, [&] { return l.server.got.Count(8) == 1; }));
    EXPECT_EQ(l.server.got.Count(7), 1);
}

// Remotes behind one address (a NAT), more than its limit of half-open
// peers: from 127.0.0.1 one after another, each confirming before the next
// comes with no check between, and from 127.0.0.2 all together, a check
// coming before any could confirm. A peer that confirmed is half-open no
// more, and one that had no time to confirm does not give way to its
// address's limit, so every link stays.
TEST(NweHostile, RemotesOfOneAddressThatConnectTogetherKeepTheirLinks) {
    CManualClock clock;
    SListener l(clock);
    l.answerAtOnce = true;
    l.server.socket->SetHalfOpenLimits(3, 8, 5.0f);
    std::vector<std::unique_ptr<SEnd>> remotes;
    auto connect = [&](uint32_t ip, uint32_t index) {
        int err = 0;
        remotes.emplace_back(new SEnd(&clock, Net_OpenUdpSocket(SNetAddress{ip, 0}, &err)));
        remotes.back()->Connect(l.server.address);
        return remotes.back()->Send(kTestShort, index, 8);
    };
    for (uint32_t i = 1; i <= 6; ++i) {
        ASSERT_TRUE(connect(0x7F000001, i));
        SEnd& r = *remotes.back();
        ASSERT_TRUE(Pump({&l.server.engine, &r.engine}, [&] { return l.Established(r.address); })) << i;
    }
    for (uint32_t i = 7; i <= 12; ++i) ASSERT_TRUE(connect(0x7F000002, i));
    ASSERT_TRUE(Pump({&l.server.engine}, [&] { return l.server.got.Total() == 12; }));
    l.server.engine.Tick(true);
    for (size_t i = 6; i < remotes.size(); ++i) {
        SEnd& r = *remotes[i];
        ASSERT_TRUE(Pump({&l.server.engine, &r.engine}, [&] { return l.Established(r.address); })) << i;
    }
    l.server.engine.Tick(true);
    EXPECT_EQ(l.Peers(), remotes.size());
    EXPECT_EQ(l.server.socket->GetHalfOpenCount(), 0u);
    // Each link still carries its remote's messages.
    for (uint32_t i = 0; i < remotes.size(); ++i) ASSERT_TRUE(remotes[i]->Send(kTestShort, 100 + i, 8));
    EXPECT_TRUE(Pump({&l.server.engine}, [&] {
        for (uint32_t i = 0; i < remotes.size(); ++i)
            if (l.server.got.Count(100 + i) != 1) return false;
        return true;
    }));
}

// A peer that answers strangers faster than its budgets let it: what they
// hold back waits, in order, at most kRawWaiting packets (each a record of
// 1,500 bytes); the rest is dropped, counted and told once a second. What
// waits goes as the budgets allow; a send the system refuses (port 0) is
// told once and holds nothing back.
TEST(NweHostile, RawSendsWaitInOrderAndOnlySoManyWait) {
    CManualClock clock;
    SEnd server(&clock);
    server.socket->SetRateCap(2000.0f);
    NWEPeer* answers = new NWEPeer(server.socket, &server.registry, "answers");
    CRawEndpoint stranger;
    const uint32_t kSent = 1000;
    std::vector<uint32_t> kept;  // the indices that were not dropped
    for (uint32_t i = 0; i < kSent; ++i) {
        std::vector<uint8_t> p = IndexedPayload(i, 200);
        // One among those that wait goes where the system sends nothing.
        if (i == 100) {
            EXPECT_TRUE(answers->SendRaw(SNetAddress{kNetLoopback, 0}, kTestShort, p.data(), 200));
        }
        if (answers->SendRaw(stranger.Address(), kTestShort, p.data(), 200)) kept.push_back(i);
    }
    const uint32_t dropped = server.engine.GetRawDroppedCount();
    EXPECT_EQ(kept.size() + dropped, kSent);
    EXPECT_GT(dropped, 0u);
    EXPECT_LE(server.engine.GetRecordPool().GetRecordCount(), NWEPeer::kRawWaiting + 256);
    int lines = 0;
    for (const std::string& r : server.engine.Reports()) lines += r.find("Raw message") != std::string::npos;
    EXPECT_EQ(lines, 1);
    // They arrive in the order sent, as the budgets refill.
    std::vector<uint32_t> got;
    for (int second = 0; second < 200 && got.size() < kept.size(); ++second) {
        for (std::vector<uint8_t> d = stranger.ReceiveNow(); !d.empty(); d = stranger.ReceiveNow())
            for (auto& m : ShortMessagesOf(d, 0)) got.push_back(m.second);
        clock.Advance(1.0);
        server.engine.Tick(true);
    }
    EXPECT_EQ(got, kept);
    int refusedSends = 0;
    for (const std::string& r : server.engine.Reports())
        refusedSends += r.find("SendData") != std::string::npos;
    EXPECT_EQ(refusedSends, 1);
}

// A peer that may hold only so many received messages the application has
// not handled (they wait in a queue it flushes later): a datagram that
// brings more while as many are held is refused whole and counted, one of
// receipts alone is taken, and once the application handled them the next
// ones are taken again.
TEST(NweHostile, ReceivedMessagesHeldForTheApplicationAreBoundedWhereAsked) {
    CManualClock clock;
    SEnd a(&clock);
    NWEQueue later;
    constexpr uint16_t kQueued = 202;
    a.registry.Register("TEST_QUEUED", kQueued, SDeliveries::Handler, &a.got, &later, nullptr, nullptr, 1, 5,
                        0, 0, 1);
    CRawEndpoint raw;
    a.Connect(raw.Address());
    a.peer->SetHeldLimit(3);
    for (uint32_t s = 1; s <= 5; ++s)
        raw.Send(MakeDatagram(EPacketForm::SequencedCrc, 1, s, false, 127, 13,
                              ShortMessage(kQueued, IndexedPayload(s, 8))),
                 a.address);
    ASSERT_TRUE(Pump({&a.engine}, [&] { return a.engine.GetPacketsIn() == 5; }));
    EXPECT_EQ(later.GetCount(), 3u);
    EXPECT_EQ(a.peer->GetHeldMessages(), 3u);
    EXPECT_EQ(a.engine.GetRejectedCount(), 2u);
    EXPECT_TRUE(a.engine.HasReport("3 messages of it wait to be handled"));
    raw.Send(MakeDatagram(EPacketForm::SequencedCrc, 1, 6, false, 127, 13,
                          ShortMessage(NS_NOTIFYTYPE_RECEIPT, U32Payload(99))),
             a.address);
    ASSERT_TRUE(Pump({&a.engine}, [&] { return a.engine.GetPacketsIn() == 6; }));
    EXPECT_EQ(a.engine.GetRejectedCount(), 2u);
    later.Flush();
    EXPECT_EQ(a.got.Total(), 3);
    EXPECT_EQ(a.peer->GetHeldMessages(), 0u);
    raw.Send(MakeDatagram(EPacketForm::SequencedCrc, 1, 7, false, 127, 13,
                          ShortMessage(kQueued, IndexedPayload(7, 8))),
             a.address);
    ASSERT_TRUE(Pump({&a.engine}, [&] { return later.GetCount() == 1; }));
}

TEST(NweHostile, PartialMessagesHoldWhatArrivedAndGiveItBack) {
    CManualClock clock;
    SEnd a(&clock);
    CRawEndpoint raw;
    a.Connect(raw.Address())->SetTimeoutCheck(false);
    // 378 first parts that each claim the largest message (8 MiB) and bring
    // 16 bytes: what is held is what came.
    uint32_t seq = 0;
    for (uint32_t key = 1; key <= 378; ++key)
        raw.Send(MakeDatagram(EPacketForm::SequencedCrc, 1, ++seq, true, 127, 13,
                              FirstPart(kTestLong, key, NWEEngine::kDefaultMaxMessageSize,
                                        std::vector<uint8_t>(16, 1), false)),
                 a.address);
    ASSERT_TRUE(Pump({&a.engine}, [&] { return a.engine.GetPacketsIn() == 378; }));
    EXPECT_EQ(a.peer->GetPartialCount(), 378u);
    EXPECT_EQ(a.peer->GetPartialBytes(), 378u * (16 + NWEPeer::kPieceOverhead));
    EXPECT_EQ(a.socket->GetPartialBytes(), static_cast<int64_t>(a.peer->GetPartialBytes()));
    // 17 s without a new part: they expire and their memory is counted back.
    clock.Advance(17.5);
    a.engine.Tick(true);
    EXPECT_EQ(a.peer->GetPartialCount(), 0u);
    EXPECT_EQ(a.peer->GetPartialBytes(), 0u);
    EXPECT_EQ(a.socket->GetPartialBytes(), 0);
}

TEST(NweHostile, PartialMemoryHasBudgetsPerPeerAndPerSocket) {
    CManualClock clock;
    SEnd a(&clock);
    a.engine.SetMaxMessageSize(16 << 10);  // a peer may hold 48 KiB of parts
    CRawEndpoint r1, r2;
    NWEPeer* p1 = a.Connect(r1.Address());
    NWEPeer* p2 = a.Connect(r2.Address());
    a.socket->SetPartialBudget(60 << 10);
    uint32_t seq1 = 0, seq2 = 0;
    // Sends one 1000-byte first part of a new message; whether it was taken
    // (acknowledged) or refused.
    auto part = [&](CRawEndpoint& from, uint32_t* seq, uint32_t key) {
        uint32_t rejected = a.engine.GetRejectedCount(), out = a.engine.GetPacketsOut();
        from.Send(MakeDatagram(EPacketForm::SequencedCrc, 1, ++*seq, true, 127, 13,
                               FirstPart(kTestLong, key, 16 << 10, std::vector<uint8_t>(1000, 2), false)),
                  a.address);
        EXPECT_TRUE(Pump({&a.engine}, [&] {
            return a.engine.GetRejectedCount() > rejected || a.engine.GetPacketsOut() > out;
        }));
        return a.engine.GetRejectedCount() == rejected;
    };
    int taken1 = 0;
    for (uint32_t key = 1; key <= 60; ++key) taken1 += part(r1, &seq1, key);
    EXPECT_EQ(taken1, static_cast<int>((48u << 10) / (1000 + NWEPeer::kPieceOverhead)));
    EXPECT_LE(p1->GetPartialBytes(), 48u << 10);
    EXPECT_TRUE(a.engine.HasReport("unfinished messages over their memory budget"));
    // The second peer has room of its own, until the socket's budget is used.
    int taken2 = 0;
    for (uint32_t key = 1; key <= 60; ++key) taken2 += part(r2, &seq2, key);
    EXPECT_LT(taken2, taken1);
    EXPECT_LE(a.socket->GetPartialBytes(), 60 << 10);
    EXPECT_EQ(static_cast<uint64_t>(a.socket->GetPartialBytes()),
              p1->GetPartialBytes() + p2->GetPartialBytes());
}

TEST(NweHostile, AnUnfinishedMessageLivesWhileItsPartsKeepComing) {
    CManualClock clock;
    SEnd a(&clock);
    CRawEndpoint raw;
    a.Connect(raw.Address())->SetTimeoutCheck(false);
    std::vector<uint8_t> body = IndexedPayload(5, 4000);
    auto piece = [&](uint32_t from, uint32_t n) {
        return std::vector<uint8_t>(body.begin() + from, body.begin() + from + n);
    };
    uint32_t seq = 0;
    auto send = [&](const std::vector<uint8_t>& part) {
        uint32_t in = a.engine.GetPacketsIn();
        raw.Send(MakeDatagram(EPacketForm::SequencedCrc, 1, ++seq, true, 127, 13, part), a.address);
        EXPECT_TRUE(Pump({&a.engine}, [&] { return a.engine.GetPacketsIn() > in; }));
    };
    // A part every 10 s: 40 s from first to last, longer than the 17 s a
    // stalled message lives, and still delivered.
    send(FirstPart(kTestLong, 3, 4000, piece(0, 1000), false));
    for (uint32_t i = 1; i < 4; ++i) {
        clock.Advance(10.0);
        a.engine.Tick(true);
        ASSERT_EQ(a.peer->GetPartialCount(), 1u) << "after " << i * 10 << " s";
        send(Continuation(3, i * 1000, piece(i * 1000, 1000), i == 3, 4));
    }
    EXPECT_EQ(a.got.Count(5), 1);
    EXPECT_EQ(a.got.Payload(5), body);
    // A repeated part is not progress: a message whose parts stop expires 17 s
    // after its last new one.
    send(FirstPart(kTestLong, 4, 4000, piece(0, 1000), false));
    clock.Advance(10.0);
    send(FirstPart(kTestLong, 4, 4000, piece(0, 1000), false));  // a resent copy under a new number
    clock.Advance(7.5);
    a.engine.Tick(true);
    EXPECT_EQ(a.peer->GetPartialCount(), 0u);
}

TEST(NweHostile, ARemoteThatNeverAcknowledgesIsBoundedAndGivenUp) {
    CManualClock clock;
    SEnd a(&clock);
    CRawEndpoint raw;  // answers nothing
    a.Connect(raw.Address());
    a.peer->SetOwnRate(1e9f);
    a.socket->SetRateCap(1e9f);
    a.peer->SetSendLimits(8 << 10, 100 << 10);
    // The window: reliable packets out without a receipt stay within 8 KiB
    // (and one packet); the rest waits in the queue.
    for (uint32_t i = 0; i < 50; ++i) ASSERT_TRUE(a.Send(kTestLong, i, 500));
    for (int i = 0; i < 20; ++i) {  // time for the budget to let it all go
        clock.Advance(0.01);
        a.engine.Tick(true);
    }
    EXPECT_GT(a.peer->GetUnackedBytes(), 7u << 10);
    EXPECT_LE(a.peer->GetUnackedBytes(), (8u << 10) + 1024);
    EXPECT_GT(a.peer->GetPendingBytes(), 0u);
    // The queue: past its limit the link is given up, and what it held goes.
    bool refused = false;
    for (uint32_t i = 50; i < 200 && !refused; ++i) refused = !a.Send(kTestLong, i, 500);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(a.engine.HasReport("over the limit"));
    EXPECT_TRUE(a.peer->IsTimedOut());
    EXPECT_EQ(a.peer->GetPendingBytes(), 0u);
    EXPECT_EQ(a.peer->GetHeldBytes(), 0u);
    EXPECT_EQ(a.peer->GetUnackedBytes(), 0u);

    // A remote that keeps talking (so it never falls silent) but confirms
    // nothing is given up after the time-out, not after minutes of resends.
    SEnd b(&clock);
    CRawEndpoint chatty;
    b.Connect(chatty.Address());
    b.peer->SetTimeout(2.0f);
    ASSERT_TRUE(b.Send(kTestShort, 1, 8));
    uint32_t seq = 0;
    for (int i = 0; i < 30 && !b.peer->IsTimedOut(); ++i) {
        chatty.Send(MakeDatagram(EPacketForm::SequencedCrc, 1, ++seq, false, 127, 13,
                                 ShortMessage(NS_NOTIFYTYPE_KEEP_ALIVE, {})),
                    b.address);
        uint32_t in = b.engine.GetPacketsIn();
        ASSERT_TRUE(Pump({&b.engine}, [&] { return b.engine.GetPacketsIn() > in; }));
        clock.Advance(0.1);
        b.engine.Tick(true);
    }
    EXPECT_TRUE(b.peer->IsTimedOut());
    EXPECT_TRUE(b.engine.HasReport("nothing confirmed for"));
    EXPECT_LT(b.engine.GetResendCount(), 20u);
}

TEST(NweHostile, MessagesAboveTheLargestSizeAreRefusedBySender) {
    CManualClock clock;
    SEnd a(&clock);
    CRawEndpoint raw;
    a.Connect(raw.Address());
    a.engine.SetMaxMessageSize(1000);
    std::vector<uint8_t> big(1001, 1);
    EXPECT_FALSE(a.peer->SendMessage(kTestLong, big.data(), 1001));
    EXPECT_TRUE(a.engine.HasReport("larger than the largest message (1000 bytes)"));
    EXPECT_TRUE(a.peer->SendMessage(kTestLong, big.data(), 1000));
}

TEST(NweHostile, ReceiptsLeaveEveryFewDatagramsOfABurst) {
    CManualClock clock;
    SEnd a(&clock);
    CRawEndpoint raw;
    a.Connect(raw.Address());
    a.engine.Tick(true);
    raw.Receive();  // the rate request of the new link
    // A burst of 12 datagrams read in one go is acknowledged in several
    // replies, not one at its end: the sender's window moves meanwhile.
    const uint32_t kBurst = 12;
    for (uint32_t s = 1; s <= kBurst; ++s) raw.Send(ValidDatagram(s, s), a.address);
    ASSERT_TRUE(Pump({&a.engine}, [&] { return a.got.Total() == static_cast<int>(kBurst); }));
    std::vector<uint32_t> acked;
    size_t largestReply = 0;
    for (uint32_t n = a.engine.GetPacketsOut() - 1; n > 0; --n) {
        size_t receipts = 0;
        for (auto& m : ShortMessagesOf(raw.Receive()))
            if (m.first == NS_NOTIFYTYPE_RECEIPT) {
                acked.push_back(m.second);
                ++receipts;
            }
        largestReply = std::max(largestReply, receipts);
    }
    std::sort(acked.begin(), acked.end());
    EXPECT_EQ(acked.size(), kBurst);
    EXPECT_LE(largestReply, NWEPeer::kReceiptBatch);
}

// The CRC covers the messages only, so a header damaged on the way passes it;
// what the header must agree with refuses it whole (counted): a sequence
// number of 0 or 0x7FFFFFFF or far ahead of the window, tries below their
// first value on a packet without a receipt, a reliable message in a packet
// that asks for none. None of them moves the receive window: the next real
// packet is taken. A sender that really jumped ahead is followed once its
// next packet confirms the jump.
TEST(NweHostile, ADamagedHeaderIsRefusedByItsChecksAndMovesNothing) {
    CManualClock clock;
    SEnd a(&clock);
    CRawEndpoint raw;
    a.Connect(raw.Address());
    raw.Send(ValidDatagram(1, 1), a.address);
    ASSERT_TRUE(Pump({&a.engine}, [&] { return a.got.Total() == 1; }));
    std::vector<uint8_t> message = ShortMessage(kTestShort, IndexedPayload(7, 8));
    struct SCase {
        const char* name;
        uint32_t seq;
        bool receipt;
        uint8_t tries;
    } cases[] = {
        {"sequence number 0", 0, true, 127},
        {"sequence number 0x7FFFFFFF", 0x7FFFFFFF, true, 127},
        {"far ahead of the window", 2 + 4096, true, 127},
        {"resent without a receipt", 2, false, 126},
        {"reliable message without a receipt", 2, false, 127},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t rejected = a.engine.GetRejectedCount();
        raw.Send(MakeDatagram(EPacketForm::SequencedCrc, 1, c.seq, c.receipt, c.tries, 13, message),
                 a.address);
        ASSERT_TRUE(Pump({&a.engine}, [&] { return a.engine.GetRejectedCount() > rejected; }));
        EXPECT_EQ(a.got.Total(), 1);
    }
    raw.Send(ValidDatagram(2, 2), a.address);
    ASSERT_TRUE(Pump({&a.engine}, [&] { return a.got.Total() == 2; }));
    // A real jump: refused once, then followed.
    uint32_t rejected = a.engine.GetRejectedCount();
    raw.Send(ValidDatagram(3 + 7000, 3), a.address);
    ASSERT_TRUE(Pump({&a.engine}, [&] { return a.engine.GetRejectedCount() > rejected; }));
    raw.Send(ValidDatagram(4 + 7000, 4), a.address);
    ASSERT_TRUE(Pump({&a.engine}, [&] { return a.got.Total() == 3; }));
}
