/*
 * Each player's session data lives behind a unique_ptr in a map ordered by id. The readers look up
 * without inserting and return null or 0 for an absent id, while Link and SendSlot make the entry
 * on first use. The world's rows come from CWorldView and get the measured latency added here.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include "netgame/Lobby.h"
#include "netgame/NetGame.h"

CNetLobby::SLink& CNetLobby::Link(int32_t id) {
    std::unique_ptr<SLink>& link = m_links[id];
    if (!link) link = std::make_unique<SLink>();
    return *link;
}

const CNetLobby::SLink* CNetLobby::FindLink(int32_t id) const {
    auto it = m_links.find(id);
    return it == m_links.end() ? nullptr : it->second.get();
}

NWEPeer* CNetLobby::Connection(int32_t id) const {
    const SLink* link = FindLink(id);
    return link ? link->connection : nullptr;
}

void CNetLobby::SetConnection(int32_t id, NWEPeer* connection) {
    // Clearing the connection of an id that has no link creates none.
    if (connection || FindLink(id)) Link(id).connection = connection;
}

float CNetLobby::Latency(int32_t id) const {
    const SLink* link = FindLink(id);
    return link ? link->latency : 0.0f;
}

float CNetLobby::WaitTime(int32_t id) const {
    const SLink* link = FindLink(id);
    return link ? link->waitTime : 0.0f;
}

bool CNetLobby::DropLink(int32_t id) {
    NWEPeer* link = Connection(id);
    // The server's own end of the local loop is never dropped.
    if (!link || m_net.IsLocalServerEnd(link)) return false;
    link->SetTimedOut(true);
    return true;
}

void CNetLobby::ClearConnections() {
    for (auto& entry : m_links) entry.second->connection = nullptr;
}

void CNetLobby::ForgetPlayer(int32_t id) {
    m_links.erase(id);
}

void CNetLobby::Renumber(int32_t from, int32_t to) {
    if (from == to) return;
    auto it = m_links.find(from);
    // An unknown old id still clears the new id's link, so the new id never keeps stale data.
    if (it == m_links.end()) {
        m_links.erase(to);
        return;
    }
    std::unique_ptr<SLink> link = std::move(it->second);
    m_links.erase(it);
    m_links[to] = std::move(link);
}

void CNetLobby::PlayerRows(std::vector<SPlayerRow>& out) const {
    CWorldView::PlayerRows(&m_net.m_players, out);
    // Players without a link show a latency of 0.
    for (SPlayerRow& row : out) row.latency = Latency(row.id);
}

bool CNetLobby::LocalPlayerRow(SPlayerRow* out) const {
    if (!CWorldView::LocalPlayerRow(&m_net.m_players, out)) return false;
    if (out) out->latency = Latency(out->id);
    return true;
}

void CNetLobby::TeamRows(std::vector<STeamRow>& out) const {
    CWorldView::TeamRows(&m_net.m_players, out);
}
