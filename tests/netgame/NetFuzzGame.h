// What the game protocol's payload fuzz targets share: a running game of two
// machines on 127.0.0.1 with a unit each, made once per process and played
// again when it comes apart, and the handing of one input to the handler of
// its row, on the connection the row is registered for: on the server a
// joined client's connection, its first contact (the socket's default peer)
// or a new contact; on the client its link to the server or a new contact.
// The first input byte chooses the side (bit 7) and the second of a row's
// registries (bit 6), the second byte the row (its id less 80); the rest is
// the payload. An order of the world (which a client's handler only gathers
// for the turn of the frame it runs in) is also handed to the machine's
// world as a turn would hand it. The machines' clocks run on virtual time, a
// 60th of a second a frame: a game's timers (pings, time-outs, retries)
// follow the frames run, not the load of the machine or how long an input
// took, and a new game takes the same frames each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "netgame/session/NetHandlers.h"
#include "netgame/session/NetMessages.h"
#include "nwe/Message.h"
#include "tests/netgame/NetTestMachine.h"
#include "tests/support/SessionPlayers.h"

struct SNetFuzzGame {
    CNetSession s;
    CNetMachine* host = s.Add("host");
    CNetMachine* client = s.Add("client");
    bool ok = false;
    // A game that does not run yet takes its orders and steps no world, as
    // the game's interface frame does.
    SNetFuzzGame() {
        for (CNetMachine* m : {host, client}) {
            m->ordersOnlyWhileLoading = true;
            m->UseVirtualTime(1.0f / 60.0f);
        }
        ok = Start();
    }
    // The client joins, the host starts the game and makes a unit for each.
    // Meanwhile the machines send their answers within the frame that made
    // them: a join or a start takes half the frames it took when each answer
    // waited for the next frame.
    bool Start() {
        for (CNetMachine* m : {host, client}) m->sendAtOnce = true;
        bool started = s.JoinAll() && s.StartGame();
        if (started) {
            host->net->Session().ServerInfo().m_cheats = 1;
            host->RequestUnit(host->tank, 1.0f, 1.0f, LocalPlayerOf(host->net)->m_ownerId);
            host->RequestUnit(host->tank, -1.0f, 1.0f, LocalPlayerOf(client->net)->m_ownerId);
            started = s.RunUntil(
                [&] { return host->scene->m_objectCount == 2 && client->scene->m_objectCount == 2; });
        }
        for (CNetMachine* m : {host, client}) m->sendAtOnce = false;
        return started;
    }
    // A game that came apart (a payload may end it: a goodbye, a new start)
    // is played again by the same machines: both leave what is left of it,
    // and the game starts anew. The machines, their worlds and their engines
    // are made once per process; making them is most of what a new game
    // costs.
    bool Restart() {
        for (CNetMachine* m : {client, host}) {
            m->net->Disconnect();
            m->paused = false;
            m->loading = false;
            m->startState = 3;
        }
        ok = Start();
        return ok;
    }
    // Both run the game and each still has the other.
    bool Whole() const {
        if (!ok || !host->Running() || !client->Running() || !client->net->IsJoined()) return false;
        std::vector<CGameSocket*> clients = host->net->Session().TakeClients();
        bool listed = clients.size() == 2;
        CSession::ReleaseAll(clients);
        return listed;
    }
    // The game's links: the host's ends of its clients and the client's link
    // to the host, taken shared (CSession::ReleaseAll gives them back).
    std::vector<CGameSocket*> TakeLinks() {
        std::vector<CGameSocket*> links = host->net->Session().TakeClients();
        if (CGameSocket* l = client->net->Session().TakeClientLink()) links.push_back(l);
        return links;
    }
    // What the test machines keep of every input (lines, ticks, messages)
    // goes, so an input leaves no more memory taken than it found.
    void ClearRecords() {
        for (CNetMachine* m : {host, client}) {
            m->lines.clear();
            m->scripts.clear();
            m->sent.clear();
            m->events.clear();
            m->notices.clear();
            m->ticks.clear();
        }
    }
};

// The row and side an input names, if that side has a handler.
struct SNetFuzzInput {
    const SNetMessageRow* row = nullptr;
    bool server = false;
};

// The game of the process for an input that names a handler (in `in`),
// whole: made at the first such input, played again when it came apart.
// Null for an input that names none, or if no game could be made.
inline SNetFuzzGame* NetFuzz_Game(std::unique_ptr<SNetFuzzGame>& game, const uint8_t* data, size_t size,
                                  SNetFuzzInput* in) {
    if (size < 2) return nullptr;
    in->server = (data[0] & 0x80) == 0;
    in->row = NetMessage_Find(static_cast<uint16_t>(80 + data[1]));
    if (!in->row || !(in->server ? in->row->server : in->row->client).handler) return nullptr;
    if (!game || !game->Whole()) {
        if (!game || !game->Restart()) {
            game.reset();  // the old game's sockets go before the new one's
            game.reset(new SNetFuzzGame);
        }
        if (!game->ok) return nullptr;
    }
    return game.get();
}

// Hands the input's payload to its handler; true if it came on a new
// contact (which is given up at once, and goes at the machine's next frame).
inline bool NetFuzz_Deliver(SNetFuzzGame& g, const SNetFuzzInput& in, const uint8_t* data, size_t size) {
    const SNetMessageRow* row = in.row;
    const bool server = in.server;
    const SNetSide& side = server ? row->server : row->client;
    const ENetRegistry registry =
        (data[0] & 0x40) && side.registry2 != ENetRegistry::None ? side.registry2 : side.registry;
    CNetMachine* m = server ? g.host : g.client;
    CNetGame* net = m->net.get();

    // The connection the payload came on, taken shared.
    const SNetAddress nowhere{kNetLoopback, 9};
    CGameSocket* from = nullptr;
    bool contact = false;
    std::vector<CGameSocket*> clients;
    switch (registry) {
        case ENetRegistry::ServerGame:
            clients = net->Session().TakeClients();
            for (CGameSocket* c : clients)
                if (!net->Session().IsLocalServerEnd(c)) from = c;
            break;
        case ENetRegistry::ServerConnect:
            from = net->Session().TakeContact();
            break;
        case ENetRegistry::ClientGame:
            from = net->Session().TakeClientLink();
            break;
        case ENetRegistry::ServerContact:
        case ENetRegistry::ClientContact:
            from = net->Session().NewConnection(registry == ENetRegistry::ServerContact
                                                    ? &net->Session().ServerPreTypes()
                                                    : &net->Session().ClientPreTypes(),
                                                "fuzz contact");
            from->SetAddress(nowhere);
            contact = true;
            break;
        case ENetRegistry::None:
            break;
    }
    if (from) {
        NWEMessagePtr msg = NWE_NewMessage();
        msg->m_id = row->id;
        msg->m_peer = from;
        msg->m_source = nowhere;
        msg->m_frame = net->Session().FrameTable()->GetCurrentNumber();
        msg->SetPayload(data + 2, static_cast<uint32_t>(size - 2));
        side.handler(from, msg.get(), net);
        if (!server && CWorld::IsWorldOrder(row->id)) m->m_world->ApplyOrder(row->id, data + 2, size - 2);
        if (contact) from->SetTimedOut(true);  // a contact goes once its time is up
        if (registry != ENetRegistry::ServerGame) from->Release();
    }
    CSession::ReleaseAll(clients);
    return contact;
}

// The game's state grows with the game by design (objects, players, queued
// messages), so nearly every input allocates more than it frees; libFuzzer
// would search the whole heap of both machines for leaks after each one,
// which cost nine tenths of the time. Leaks are searched for once, at the
// end of the run, unless -detect_leaks is given.
//
// libFuzzer's entropic schedule weighs every feature of every run (its
// feature frequencies): with a step of two whole games per input (tens of
// thousands of features each time) it took two thirds of the time (31
// inputs a second with it, 62 without), and without the step as much
// (1,286 a second with it, 4,106 without, edges alike). It is off
// unless -entropic is given. (This header is included by one file of each
// target: the target's own initialisation.)
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    bool leaksGiven = false, entropicGiven = false;
    for (int i = 0; i < *argc; ++i) {
        args.push_back((*argv)[i]);
        leaksGiven = leaksGiven || std::strncmp((*argv)[i], "-detect_leaks=", 14) == 0;
        entropicGiven = entropicGiven || std::strncmp((*argv)[i], "-entropic=", 10) == 0;
    }
    static char off[] = "-detect_leaks=0";
    static char entropicOff[] = "-entropic=0";
    if (!leaksGiven) args.push_back(off);
    if (!entropicGiven) args.push_back(entropicOff);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}
