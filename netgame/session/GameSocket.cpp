#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <cmath>

#include "netgame/NetGame.h"
#include "netgame/session/GameSocket.h"
#include "nwe/Socket.h"

CGameSocket::CGameSocket(CNetGame* net, NWESocket* socket, NWEMessageTypes* registry)
    : NWEPeer(socket, registry, "Tessarak Socket"), m_net(net) {
    m_lastPing = net->GetClock().Now();
}

CGameSocket::~CGameSocket() {
    // Nobody reaches the connection any more from here on.
    m_guard.Close();
    DetachEntries();
    CNetGame* net = m_net;
    std::vector<int32_t> gone;
    for (int32_t id : net->Players().Ids())
        if (net->Lobby().Connection(id) == this) gone.push_back(id);
    bool timedOut = IsTimedOut() && !m_leftCleanly;
    for (int32_t id : gone) {
        net->Lobby().SetConnectionRecord(id, nullptr);
        if (!net->IsHosting() || net->Session().Closing() || net->Players().IsLocal(id) ||
            net->Players().IsNeutral(id))
            continue;
        // Every client, the host's own included, deletes the player in one frame.
        if (timedOut) {
            CStrBuf line;
            line.Format("%s timed out", net->Players().Name(id));
            net->Session().BroadcastMessage(nullptr, line.GetText(), 233, 137, 0);
        }
        uint8_t payload[4];
        NWE_Put32(payload, static_cast<uint32_t>(id));
        net->Send(NS_NOTIFYTYPE_DELETEPLAYER, payload, 4);
    }
}

bool CGameSocket::SendOn(uint16_t id, const void* data, uint32_t size, uint16_t frame) {
    return SendMessage(id, data, size, &m_group, 65535, 65535, 65535, frame);
}

bool CGameSocket::IsSenderOf(int32_t ownerId) const {
    if (ownerId < 0 || !m_net->Players().Has(ownerId)) return false;
    // The map's units that nobody plays (the neutral player's) take the
    // orders of its scripts from the host, which runs them as every machine
    // does.
    if (m_net->Players().IsNeutral(ownerId)) return m_net->Session().IsLocalServerEnd(this);
    return m_net->Lobby().Connection(ownerId) == this;
}

bool CGameSocket::OwnsPlayer(int32_t id) const {
    if (!m_net->Players().Has(id)) return false;
    return m_net->Lobby().Connection(id) == this || m_net->Session().IsLocalServerEnd(this);
}

int32_t CGameSocket::FirstPlayer() const {
    for (int32_t id : m_net->Players().Ids())
        if (m_net->Lobby().Connection(id) == this) return id;
    return -1;
}

int CGameSocket::CountPlayers() const {
    int n = 0;
    for (int32_t id : m_net->Players().Ids())
        if (m_net->Lobby().Connection(id) == this) ++n;
    return n;
}

void CGameSocket::Update(bool fromTickThread) {
    NWEPeer::Update(fromTickThread);
    if (fromTickThread) return;
    // A sender that never confirms (a forged address) is never announced.
    if (!m_confirmedLine.IsEmpty() && IsEstablished()) {
        m_net->Session().BroadcastMessage(nullptr, m_confirmedLine.GetText(), 233, 137, 0);
        m_confirmedLine = "";
    }
    if (!m_statusChanged) return;
    m_statusChanged = 0;
    // PLAYERS: u32 the number of records that follow; per player other than
    // the neutral one and the server's own (its local player): u32 id, u16
    // latency x 6553.5, u16 load x 32 (each rounded and held to 16 bits).
    CStateArchive& ar = m_net->Session().SendBuffer();
    ar.Reset();
    uint32_t count = 0;
    const CWorldPlayers& players = m_net->Players();
    for (int32_t id : players.Ids())
        if (!players.IsNeutral(id) && !players.IsLocal(id)) ++count;
    ar.WriteU32(count);
    auto u16 = [](float v) -> uint16_t {
        if (!(v > 0.0f)) return 0;
        return v >= 65535.0f ? 65535 : static_cast<uint16_t>(std::lround(v));
    };
    for (int32_t id : players.Ids()) {
        if (players.IsNeutral(id) || players.IsLocal(id)) continue;
        ar.WriteI32(id);
        uint16_t latency = u16(m_net->Lobby().Latency(id) * 6553.5f);
        float load = 0.0f;
        if (NWEPeer* c = m_net->Lobby().Connection(id)) {
            float rate = c->GetSendRate();
            load = rate > 0.0f ? static_cast<float>(c->GetPendingBytes()) / rate : 0.0f;
        }
        uint16_t loadWord = u16(load * 32.0f);
        ar.U16(latency);
        ar.U16(loadWord);
    }
    SendMessage(NS_NOTIFYTYPE_PLAYERS, ar.GetData(), static_cast<uint32_t>(ar.GetBuffer().size()));
}
