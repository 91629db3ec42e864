/*
 * Lobby steps for a player's race, team and connection kind. Each finds its player in the given
 * list and does nothing when the list or the player is missing.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
// The lobby's requests for the session's players: each a message to the
// server through the world the list was given; nothing changes here.
#include <algorithm>
#include <vector>

#include "world/WorldCommands.h"
#include "world/players/Player.h"

void CWorldCommands::RequestNextRace(CPlayerList* players, int32_t playerId) {
    CPlayer* player = players ? players->FindPlayerById(playerId) : nullptr;
    if (!player) return;
    const std::vector<CRace*>& races = players->m_races;
    size_t at = 0;
    for (size_t i = 0; i < races.size(); ++i)
        if (races[i] == player->m_race) at = i;
    // The search wraps around and ends on the current race. With three races and the current one
    // at index 2, it tries 0, then 1, then 2. Hidden races are skipped, and so are watching races
    // for anyone but the local player. With no races the loop never runs.
    for (size_t step = 1; step <= races.size(); ++step) {
        const CRace* r = races[(at + step) % races.size()];
        if (!r->m_hidden && (player == players->m_local || !r->m_watching)) {
            if (r != player->m_race) player->SetRace(r);
            return;
        }
    }
}

void CWorldCommands::RequestNextTeam(CPlayerList* players, int32_t playerId) {
    CPlayer* player = players ? players->FindPlayerById(playerId) : nullptr;
    if (!player) return;
    // Teams are stepped in reverse list order. Past the last team the player gets no team. A
    // player with no team, or with one not in the list, gets the list's last team.
    const std::vector<CTeam*> teams(players->m_teams.rbegin(), players->m_teams.rend());
    auto it = std::find(teams.begin(), teams.end(), player->m_team);
    const CTeam* next = nullptr;
    if (it == teams.end())
        next = teams.empty() ? nullptr : teams.front();
    else if (it + 1 != teams.end())
        next = *(it + 1);
    player->SetTeam(next);
}

void CWorldCommands::RequestLocalConnection(CPlayerList* players, uint8_t kind) {
    CPlayer* player = players ? players->m_local : nullptr;
    if (player && player->m_connectionKind != kind) player->SetConnection(kind);
}

void CWorldCommands::SendLocalConnection(CPlayerList* players) {
    // The current kind is sent again unchanged.
    if (CPlayer* player = players ? players->m_local : nullptr)
        player->SetConnection(player->m_connectionKind);
}
