#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <cmath>

#include "netgame/NetGame.h"

bool CNetGame::RequestAlliance(int32_t otherId, bool ally) {
    const int32_t local = m_players.LocalId();
    if (!m_players.Has(local) || otherId < 0 || !m_players.Has(otherId) || m_players.IsNeutral(otherId))
        return false;
    // ALLY, BREAKALLY: u32 the asking player's id, u32 the other's.
    m_session.SendBuffer().Reset();
    m_session.SendBuffer().WriteI32(local);
    m_session.SendBuffer().WriteI32(otherId);
    return m_session.SendBuilt(ally ? NS_NOTIFYTYPE_ALLY : NS_NOTIFYTYPE_BREAKALLY, Lobby().SendSlot(local));
}

bool CNetServer::GiveResourcesToAll(float amount) {
    // GIVERESOURCESTOALL: u32 the amount (whole units, as the message table
    // lays it out); the server (with cheats on) sends every player's share in
    // one frame.
    if (!std::isfinite(amount) || amount < 0.0f || amount > 4.0e9f) return false;
    uint8_t data[4];
    NWE_Put32(data, static_cast<uint32_t>(std::lround(amount)));
    return m_net.Send(NS_NOTIFYTYPE_GIVERESOURCESTOALL, data, 4);
}

void CNetServer::SetSpeedFactor(float speed) {
    if (!(speed >= 0.0f)) speed = 0.0f;
    m_speedFactor = speed >= 99999.0f ? 99999.0f : speed;
}

void CNetServer::SetSettingSpeed(float speed) {
    SetSpeedFactor(speed);
    m_settingSpeed = m_speedFactor;
}
