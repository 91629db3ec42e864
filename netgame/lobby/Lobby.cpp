#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <string>

#include "netgame/NetGame.h"
#include "netgame/lobby/Lobby.h"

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

void CNetLobby::SetConnectionRecord(int32_t id, NWEPeer* connection) {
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
    if (!link || m_net.Session().IsLocalServerEnd(link)) return false;
    link->SetTimedOut(true);
    return true;
}

void CNetLobby::ClearConnections() {
    for (auto& entry : m_links) entry.second->connection = nullptr;
    // A request still on its way went with its link.
    m_askedConnectionFor = -1;
}

void CNetLobby::ForgetPlayer(int32_t id) {
    m_links.erase(id);
    for (CServerColor& c : m_colours)
        if (c.holder == id) c.holder = -1;
}

void CNetLobby::Renumber(int32_t from, int32_t to) {
    if (from == to) return;
    auto it = m_links.find(from);
    for (CServerColor& c : m_colours)
        if (c.holder == to)
            c.holder = -1;
        else if (c.holder == from)
            c.holder = to;
    if (it == m_links.end()) {
        m_links.erase(to);
        return;
    }
    std::unique_ptr<SLink> link = std::move(it->second);
    m_links.erase(it);
    m_links[to] = std::move(link);
}

void CNetLobby::PlayerRows(std::vector<SPlayerRow>& out) const {
    CWorldView::PlayerRows(m_net.Players().List(), out);
    for (SPlayerRow& row : out) row.latency = Latency(row.id);
}

bool CNetLobby::LocalPlayerRow(SPlayerRow* out) const {
    if (!CWorldView::LocalPlayerRow(m_net.Players().List(), out)) return false;
    if (out) out->latency = Latency(out->id);
    return true;
}

void CNetLobby::TeamRows(std::vector<STeamRow>& out) const {
    CWorldView::TeamRows(m_net.Players().List(), out);
}

// ---- the player's own name and colour

void CNetLobby::SetWantedName(const char* name) {
    // The player's records hold a name of kMaxNameLength characters: the
    // name kept, shown here and sent is that much of what was given.
    const std::string whole = name ? name : "";
    m_wantedName.Assign(whole.substr(0, size_t(CWorldPlayers::kMaxNameLength)).c_str());
    m_net.Players().RequestName(m_net.Players().LocalId(), m_wantedName.GetText());
}

void CNetLobby::SetWantedColour(float r, float g, float b) {
    m_wantedColour[0] = r;
    m_wantedColour[1] = g;
    m_wantedColour[2] = b;
    m_wantedColourSet = true;
    m_net.Players().RequestColour(m_net.Players().LocalId(), r, g, b);
}

bool CNetLobby::WantedColour(float out[3]) const {
    if (!m_wantedColourSet) return false;
    for (int i = 0; i < 3; ++i) out[i] = m_wantedColour[i];
    return true;
}

void CNetLobby::AskPlayerSettings() {
    CWorldPlayers& players = m_net.Players();
    const int32_t local = players.LocalId();
    if (local < 0) return;
    if (!m_wantedName.IsEmpty()) players.RequestName(local, m_wantedName.GetText());
    // The colour stays the player's: the one chosen, else the one worn now
    // (asked of the server all the same, so that a computer player wearing
    // it gives it up). Only a click asks for the next one.
    SSessionPlayer p;
    if (m_wantedColourSet)
        players.RequestColour(local, m_wantedColour[0], m_wantedColour[1], m_wantedColour[2]);
    else if (players.Get(local, &p))
        players.RequestColour(local, p.colour[0], p.colour[1], p.colour[2]);
}

void CNetLobby::TakeWantedSettings(int32_t local) const {
    if (!m_net.Players().Has(local)) return;
    if (!m_wantedName.IsEmpty()) m_net.Players().SetName(local, m_wantedName.GetText());
    if (m_wantedColourSet) m_net.Players().SetColour(local, m_wantedColour);
}

// ---- a lobby row's requests

bool CNetLobby::RenamePlayer(int32_t id, const char* name) {
    const bool known = m_net.Players().Has(id);
    if (known) m_net.Players().RequestName(id, name);
    return known;
}

int CNetLobby::PlayerNameLength() {
    return CWorldPlayers::kMaxNameLength;
}

void CNetLobby::RequestNextColour() {
    m_wantedColourSet = false;
    m_net.Players().RequestNextColour(m_net.Players().LocalId());
}

void CNetLobby::RequestNextRace(int32_t id) {
    CWorldCommands::RequestNextRace(m_net.Players().List(), id);
}

void CNetLobby::RequestNextTeam(int32_t id) {
    CWorldCommands::RequestNextTeam(m_net.Players().List(), id);
}

// The request names the local player by its id: a client that has not
// joined yet (its id not given) only keeps the kind, which goes to the
// server once the join has registered the player (SendLocalConnection).
// The player's kind changes only when the server's answer comes back, so a
// kind is asked for once: the service asks every frame, and a request each
// frame until the answer came flooded a slow link, and went on for as long
// as a link the server had dropped still stood.
void CNetLobby::RequestConnection(uint8_t kind) {
    m_wantedConnection = kind;
    const int32_t local = m_net.Players().LocalId();
    if (!m_net.IsHosting() && !m_net.IsJoined()) {
        m_net.Players().SetConnectionKind(local, kind);
        return;
    }
    if (m_askedConnectionFor == local && m_askedConnection == kind) return;
    m_askedConnectionFor = local;
    m_askedConnection = kind;
    CWorldCommands::RequestLocalConnection(m_net.Players().List(), kind);
}

void CNetLobby::SendLocalConnection() {
    const int32_t local = m_net.Players().LocalId();
    if (m_wantedConnection) m_net.Players().SetConnectionKind(local, m_wantedConnection);
    SSessionPlayer player;
    if (m_net.Players().Get(local, &player)) {
        m_askedConnectionFor = local;
        m_askedConnection = player.connectionKind;
    }
    CWorldCommands::SendLocalConnection(m_net.Players().List());
}

// ---- the host's colour list

void CNetLobby::AddServerColour(float r, float g, float b) {
    CServerColor c{r, g, b};
    m_colours.push_back(c);
}

void CNetLobby::RandomColour(float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = m_colourChoice.Random01() * 255.0f;
}

namespace {
bool NearColour(const float a[3], const float b[3]) {
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) < 60.0f;
}
}  // namespace

bool CNetLobby::WornByAnotherPlayer(int32_t id, const float colour[3]) {
    CWorldPlayers& players = m_net.Players();
    for (int32_t o : players.Ids()) {
        SSessionPlayer other;
        if (o == id || !players.Get(o, &other) || other.neutral || other.computerHere) continue;
        if (NearColour(other.colour, colour)) return true;
    }
    return false;
}

bool CNetLobby::TakeNextServerColour(int32_t id, float out[3]) {
    std::vector<CServerColor>& list = m_colours;
    SSessionPlayer p;
    if (list.empty() || !m_net.Players().Get(id, &p)) return false;
    size_t start = 0;
    float best = 1e30f;
    for (size_t i = 0; i < list.size(); ++i) {
        float d = std::fabs(list[i].r - p.colour[0]) + std::fabs(list[i].g - p.colour[1]) +
                  std::fabs(list[i].b - p.colour[2]);
        if (d < best || (d == best && list[i].holder == p.id)) {
            best = d;
            start = i;
        }
    }
    size_t pick = start;
    for (size_t k = 1; k <= list.size(); ++k) {
        size_t i = (start + k) % list.size();
        const float colour[3] = {list[i].r, list[i].g, list[i].b};
        if (list[i].holder < 0 && !WornByAnotherPlayer(p.id, colour)) {
            pick = i;
            break;
        }
    }
    for (CServerColor& c : list)
        if (c.holder == p.id) c.holder = -1;
    list[pick].holder = p.id;
    out[0] = list[pick].r;
    out[1] = list[pick].g;
    out[2] = list[pick].b;
    return true;
}

int CNetLobby::ComputersGiveUpColour(int32_t wearerId, const float colour[3]) {
    if (!m_net.Session().Hosting()) return 0;
    CWorldPlayers& players = m_net.Players();
    const bool wearerKnown = players.Has(wearerId);
    int changed = 0;
    for (int32_t c : players.Ids()) {
        SSessionPlayer computer;
        players.Get(c, &computer);
        if ((wearerKnown && c == wearerId) || !computer.computerHere || !NearColour(computer.colour, colour))
            continue;
        for (CServerColor& candidate : m_colours) {
            float free[3] = {candidate.r, candidate.g, candidate.b};
            bool worn = NearColour(free, colour);
            for (int32_t o : players.Ids()) {
                SSessionPlayer other;
                players.Get(o, &other);
                worn = worn || (o != c && !(wearerKnown && o == wearerId) && !other.neutral &&
                                NearColour(free, other.colour));
            }
            if (worn) continue;
            for (CServerColor& held : m_colours)
                if (held.holder == c) held.holder = -1;
            candidate.holder = c;
            players.SetColour(c, free);
            m_net.Session().SendBuffer().Reset();
            m_net.Session().SendBuffer().WriteI32(c);
            m_net.Session().SendBuffer().F32s(free, 3);
            m_net.Session().SendBuiltToAll(NS_NOTIFYTYPE_PLAYER_COLOR, SendSlot(c));
            ++changed;
            break;
        }
    }
    return changed;
}
