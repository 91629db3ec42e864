// The lobby's part of the session: what the session keeps of each player
// beside the world's record of it, by the player's id.
//
// The world's player holds only what is simulated (name, colour, race, team,
// economy, ...). What only the session reads lives here: the connection the
// player plays through on the server, the message group that keeps the
// player's requests in order, the latency and load the server measures and
// the time the game has waited for the player. None of it is simulated,
// saved or compared between machines.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "nwe/Message.h"
#include "world/WorldView.h"

class CNetGame;
class NWEPeer;

class CNetLobby {
public:
    // What the session keeps of one player.
    struct SLink {
        // The connection the player plays through on the server (none for a
        // computer player of another machine, and on every client). The
        // connection keeps itself; the session clears this when it goes.
        NWEPeer* connection = nullptr;
        // Keeps this player's messages in order (passed with every one it
        // sends).
        NWEList sendSlot;
        float latency = 0.0f;  // seconds, as the server measures it
        // Real seconds the host has been waiting for this player's frames
        // (0 while it keeps up); what the game view shows.
        float waitTime = 0.0f;
        float load = 0.0f;  // the connection's queued data over its rate
    };

    explicit CNetLobby(CNetGame& net) : m_net(net) {}
    CNetLobby(const CNetLobby&) = delete;
    CNetLobby& operator=(const CNetLobby&) = delete;

    // The player's link, made on first use.
    SLink& Link(int32_t id);
    // The player's link; null while it has none.
    const SLink* FindLink(int32_t id) const;
    NWEPeer* Connection(int32_t id) const;
    void SetConnection(int32_t id, NWEPeer* connection);
    float Latency(int32_t id) const;
    float WaitTime(int32_t id) const;
    // The message group of the player's requests (made on first use).
    NWEList* SendSlot(int32_t id) { return &Link(id).sendSlot; }
    // The host drops the link of a human player of another machine (as
    // timed out); false when the player plays through no such link.
    bool DropLink(int32_t id);
    // Every player lets go of its connection (the links closed).
    void ClearConnections();
    // The player has gone: what the session kept of it goes too.
    void ForgetPlayer(int32_t id);
    // The player's id changed: its link goes with it (one the new id had is
    // dropped).
    void Renumber(int32_t from, int32_t to);

    // ---- the players as the lobby and the statistics list them: the
    // world's rows with what the session measures (the latency)
    void PlayerRows(std::vector<SPlayerRow>& out) const;
    // The local player; false when there is none.
    bool LocalPlayerRow(SPlayerRow* out) const;
    void TeamRows(std::vector<STeamRow>& out) const;

private:
    CNetGame& m_net;
    // By id; a link is held by pointer, since its message group may not move.
    std::map<int32_t, std::unique_ptr<SLink>> m_links;
};
