// The session's players as tests reach them: the world's player records
// behind the network game's players block (which code above the world reaches
// only by id), for a test that sets or inspects a player's fields directly.
// Each takes the network game as a pointer, a reference or its owner.
#pragma once

#include <cstdint>
#include <memory>

#include "netgame/NetGame.h"
#include "world/players/Player.h"

inline CNetGame* NetOf(CNetGame* net) {
    return net;
}
inline CNetGame* NetOf(CNetGame& net) {
    return &net;
}
inline CNetGame* NetOf(const std::unique_ptr<CNetGame>& net) {
    return net.get();
}

template <class N>
CPlayerList& PlayersOf(N&& net) {
    return *NetOf(net)->Players().List();
}
template <class N>
CPlayer* LocalPlayerOf(N&& net) {
    return PlayersOf(net).m_local;
}
template <class N>
CPlayer* PlayerOf(N&& net, int32_t id) {
    return PlayersOf(net).FindPlayerById(id);
}
template <class N>
CPlayer* PlayerNamed(N&& net, const char* name) {
    return PlayersOf(net).FindPlayerByName(name);
}
// A player of the session under the id, with the counters of a fresh game.
template <class N>
CPlayer* NewPlayerOf(N&& net, int32_t id) {
    NetOf(net)->Players().NewPlayer(id);
    return PlayerOf(net, id);
}
// A player without an id (-1) under the name, as a lobby row before the
// server numbers it.
template <class N>
CPlayer* AddTestPlayer(N&& net, const char* name) {
    CPlayer* player = new CPlayer(&PlayersOf(net));
    player->m_name.Assign(name ? name : "");
    return player;
}

// A race of the session, as the unit files make one for each race they hold,
// and every player's race looked up again by its name. A session without unit
// files has only the two races made with it, the newer of which is the
// watchers': a player given no race of its own would watch.
template <class N>
CRace* AddTestRace(N&& net, const char* name) {
    CRace* race = new CRace(&PlayersOf(net), name);
    PlayersOf(net).ResolvePlayerRaces();
    return race;
}
