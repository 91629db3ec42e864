/*
 * Supplies quiet defaults for the network game's clock, flow and map roles, and fills in any role
 * a caller leaves null. SetRoles creates the defaults on its first call and keeps them in the
 * game. It points each role at the caller's object or at its default. SetWorld moves this game's
 * player list onto the world it is given. The sender forwards messages to the network.
 * WorldSyncCrc reports the world's state hash.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The quiet defaults of the network game's roles, and its world and roles.
#include <memory>

#include "netgame/NetGame.h"

namespace {

// A clock that stands: 15 ticks a second at speed 1, never paused.
class CStoppedClock : public ILockstepClock {
public:
    uint64_t GameTime() override { return 0; }
    float GameSeconds() override { return 0.0f; }
    uint64_t NextTickTime() override { return 0; }
    // The header gives the period as 1193182 / rate, rounded: 1193182 / 15 = 79545.47, so 79545,
    // in step with TickRate's 15.
    uint64_t TickPeriod() override { return 79545; }
    float TickRate() override { return 15.0f; }
    void SetTickRate(float) override {}
    float GameSpeed() override { return 1.0f; }
    void SetGameSpeed(float) override {}
    void SetClockTimes(uint64_t, uint64_t) override {}
    bool Paused() override { return false; }
    void SetPaused(bool) override {}
    float FrameStep() override { return 0.0f; }
    float Lag() override { return 0.0f; }
    float FrameTimeout() override { return 10.0f; }
};

// A game that stays in the lobby.
class CLobbyFlow : public IGameFlow {
public:
    int32_t GuiWord() override { return 1; }
    int32_t GameState() override { return 0; }
    int32_t GameType() override { return 0; }
    void SetGuiWord(int32_t) override {}
    void SetGameState(int32_t) override {}
    bool IsGameLoading() override { return false; }
    void SetGameLoading(bool) override {}
    void Lock() override {}
    void Unlock() override {}
    const char* GameFolder() override { return "Tessarak"; }
    bool ExecStartup(const char*) override { return true; }
    bool LoadUnitFiles() override { return true; }
    void QueueScript(const char*) override {}
    void ShowNotice(const char*) override {}
    void SetMenuScreen(int32_t) override {}
    void SaveConfigFiles() override {}
    uint32_t InstanceValue() override { return 0; }
    void EndStartProgress() override {}
};

// A session without maps: nothing loads, nothing is answered.
class CNoMaps : public IMapLoader {
public:
    bool SetMapName(const char*) override { return true; }
    void LoadMapInfo(const char*) override {}
    void LoadMap() override {}
    void AfterMapLoad() override {}
    void PlaceStartUnits() override {}
    void RunObjectiveScript() override {}
};

}  // namespace

// The stand-ins a network game keeps for the roles it was not given.
struct CNetGame::SQuietRoles {
    CQuietWorldConsole console;
    CPlainWorldFiles files;
    CStoppedClock clock;
    CLobbyFlow flow;
    CNoMaps maps;
};

// Defined here, where SQuietRoles is a complete type, so the delete runs its members' destructors.
void CNetGame::SQuietRolesDelete::operator()(SQuietRoles* quiet) const {
    delete quiet;
}

void CNetGame::SetRoles(const SNetRoles& roles) {
    // The defaults are made only once and reused on later calls, so pointers into them stay valid
    // if the roles are set again.
    if (!m_quiet) m_quiet.reset(new SQuietRoles);
    m_console = roles.console ? roles.console : &m_quiet->console;
    m_files = roles.files ? roles.files : &m_quiet->files;
    m_clock = roles.clock ? roles.clock : &m_quiet->clock;
    // The chosen clock pointer alone cannot show whether the caller gave a clock or the stopped
    // default took its place, so this flag records it.
    m_clockGiven = roles.clock != nullptr;
    m_flow = roles.flow ? roles.flow : &m_quiet->flow;
    m_maps = roles.maps ? roles.maps : &m_quiet->maps;
}

void CNetGame::SetWorld(CWorld* world) {
    // The old world loses its players only when it is replaced and still holds this game's list.
    // Setting the same world again detaches nothing.
    if (m_world && m_world != world && m_world->Players() == m_players.List()) m_world->SetPlayers(nullptr);
    m_world = world;
    if (world) world->SetPlayers(m_players.List());
}

bool CNetGame::CSender::Send(int type, const void* data, int length) {
    return m_net.Send(type, data, length);
}

bool CNetGame::CSender::SendForPlayer(int32_t playerId, int type, const void* data, int length) {
    // An unknown player id gives a null slot. The same slot goes as both of Send's last two
    // arguments.
    NWEList* slot = m_net.Players().Has(playerId) ? m_net.Lobby().SendSlot(playerId) : nullptr;
    return m_net.Send(type, data, length, slot, slot);
}

uint32_t CNetGame::WorldSyncCrc() {
    // Gives 0 while no world is set.
    return m_world ? m_world->StateHash() : 0;
}
