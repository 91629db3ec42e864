// The lobby's part of the session: the players as the lobby deals with them.
//
// What the session keeps of each player beside the world's record of it, by
// the player's id: the connection the player plays through on the server,
// the message group that keeps the player's requests in order, the latency
// and load the server measures and the time the game has waited for the
// player. The world's player holds only what is simulated (name, colour,
// race, team, economy, ...); none of this is simulated, saved or compared
// between machines.
//
// Beside it: the player's own name and colour that every session is asked
// for (Name, Color, Player.cfg), a lobby row's requests (a name, the next
// colour, race or team), the chat lines the lobby sends and where they go,
// and the host's colour list, from which a player takes the next free
// colour. The network game owns one (CNetGame::Lobby()).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Random.h"
#include "core/StrBuf.h"
#include "nwe/Message.h"
#include "world/WorldView.h"

class CNetGame;
class NWEPeer;

// A colour of the server's colour selection list (srv_Color_Add) and the id
// of the player who holds it (-1: nobody).
struct CServerColor {
    float r, g, b;
    int32_t holder = -1;
};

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

    // ---- each player's link, by id
    // The player's link, made on first use.
    SLink& Link(int32_t id);
    // The player's link; null while it has none.
    const SLink* FindLink(int32_t id) const;
    NWEPeer* Connection(int32_t id) const;
    void SetConnectionRecord(int32_t id, NWEPeer* connection);
    float Latency(int32_t id) const;
    float WaitTime(int32_t id) const;
    // The message group of the player's requests (made on first use).
    NWEList* SendSlot(int32_t id) { return &Link(id).sendSlot; }
    // The host drops the link of a human player of another machine (as
    // timed out); false when the player plays through no such link.
    bool DropLink(int32_t id);
    // Every player lets go of its connection (the links closed).
    void ClearConnections();
    // The player has gone: its link goes, and the colour it held is free.
    void ForgetPlayer(int32_t id);
    // The player's id changed: its link and its colour go with it (what the
    // new id had is dropped).
    void Renumber(int32_t from, int32_t to);

    // ---- the players as the lobby and the statistics list them: the
    // world's rows with what the session measures (the latency)
    void PlayerRows(std::vector<SPlayerRow>& out) const;
    // The local player (out may be null); false when there is none.
    bool LocalPlayerRow(SPlayerRow* out) const;
    void TeamRows(std::vector<STeamRow>& out) const;

    // ---- the player's own name and colour (Name, Color, Player.cfg): asked
    // of every session the local player hosts or joins, and what the
    // settings file keeps whatever a session made of them (a request sent
    // just before a new session starts is lost with the old links)
    // The name is cut to the player records' length (kMaxNameLength).
    void SetWantedName(const char* name);
    void SetWantedColour(float r, float g, float b);
    // The wanted name (empty: none).
    const char* WantedName() const { return m_wantedName.GetText(); }
    // The wanted colour into out; false when the player has none of their
    // own.
    bool WantedColour(float out[3]) const;
    // Asks the session for the wanted name and colour (the colour worn now
    // when the player chose none: a new session never changes it).
    void AskPlayerSettings();
    // The joining client's player (by id) takes the wanted name and colour
    // before it registers with the server.
    void TakeWantedSettings(int32_t local) const;

    // ---- a lobby row's requests
    // A lobby row's player asks for the name (as the player's own is
    // asked); false for no such player. The longest name a session carries.
    bool RenamePlayer(int32_t id, const char* name);
    static int PlayerNameLength();
    // The player asks for the server's next free colour: it becomes the
    // player's, kept as the session gives it.
    void RequestNextColour();
    // The row's player asks for the next race it may take, or the next team.
    void RequestNextRace(int32_t id);
    void RequestNextTeam(int32_t id);
    // The local player's connection class.
    void RequestConnection(uint8_t kind);
    // A joining client's step after its registration: its connection kind
    // to the server.
    void SendLocalConnection();

    // ---- chat
    // The local player says a chat line under its name and colour, to the
    // target (RouteChat); false without a local player.
    bool ChatAsLocal(const char* text, const char* target = "*");
    // A chat line to a target: "*" (or nothing) everyone, "/team" the team,
    // "/allies" the allies, a player's id or name that player, else a user
    // of the master's channel by name.
    void RouteChat(const char* target, const char* name, const char* text, int r, int g, int b);
    // The chat lines heard (the game's, a contacted server's and the
    // master's channel's), newest last, at most kChatLines; the lobby shows
    // them. A line keeps its colour; ChatCount counts every line ever heard.
    struct SChatLine {
        std::string text;
        uint8_t rgb[3] = {255, 255, 255};
    };
    static constexpr size_t kChatLines = 256;
    void NoteChatLine(const char* text, int r, int g, int b);
    const std::deque<SChatLine>& ChatLines() const { return m_chatLines; }
    // The lines heard so far are forgotten (ChatCount goes on counting).
    void ClearChat() { m_chatLines.clear(); }
    uint32_t ChatCount() const { return m_chatCount; }

    // ---- the host's colour list (srv_Color_*)
    void ClearServerColours() { m_colours.clear(); }
    void AddServerColour(float r, float g, float b);
    const std::vector<CServerColor>& ServerColours() const { return m_colours; }
    // The colour of the list the player takes next: the first free one after
    // the colour nearest its own (one it holds counts as free to it; one
    // another player of a machine wears, as a colour its settings gave it
    // at start, is held); it then holds it. False when the list is empty or
    // there is no player of the id.
    bool TakeNextServerColour(int32_t id, float out[3]);
    // A player other than the one of the id wears a colour near this one:
    // a player of a machine, not the neutral player nor a computer player
    // run here (which gives a colour up, ComputersGiveUpColour).
    bool WornByAnotherPlayer(int32_t id, const float colour[3]);
    // A colour of the lobby's own choosing (0 to 255 a channel), when the
    // host's list gives none.
    void RandomColour(float out[3]);
    // Hosting: two players never share a colour. A computer player run here
    // whose colour is near the one the wearer (a player of a machine) takes
    // gives it up for the first of the server's colours that nobody wears,
    // and every machine hears of it (PLAYER_COLOR). The computer players
    // that changed.
    int ComputersGiveUpColour(int32_t wearerId, const float colour[3]);

private:
    CNetGame& m_net;
    // By id; a link is held by pointer, since its message group may not move.
    std::map<int32_t, std::unique_ptr<SLink>> m_links;
    CStrBuf m_wantedName;
    float m_wantedColour[3] = {0.0f, 0.0f, 0.0f};
    bool m_wantedColourSet = false;
    // The connection kind the player chose (0: none yet), kept across a
    // reset of the players until the join registers the player.
    uint8_t m_wantedConnection = 0;
    // The kind last asked for the local player of the id (-1: none since
    // the last reset); it is not asked again while its answer is awaited.
    int32_t m_askedConnectionFor = -1;
    uint8_t m_askedConnection = 0;
    std::vector<CServerColor> m_colours;
    CRandomStream m_colourChoice;  // a colour when the host's list has none
    std::deque<SChatLine> m_chatLines;
    uint32_t m_chatCount = 0;
};
