#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "ai/AIGroup.h"
#include "ai/AIManager.h"
#include "console/CommandInterpreter.h"
#include "core/Math.h"
#include "e3d/Screen.h"
#include "netgame/NetGame.h"
#include "platform/display/Display.h"
#include "world/World.h"

namespace {
// The colours computer players take, the first that no player has.
const float kColours[][3] = {{220, 40, 40},  {40, 90, 240},  {40, 190, 60},  {235, 200, 30},
                             {190, 60, 210}, {40, 200, 200}, {240, 130, 30}, {150, 150, 150}};

}  // namespace

uint32_t AIManager_PlayerSeed(uint32_t seed, int32_t id) {
    uint32_t h = seed ^ (static_cast<uint32_t>(id) * 2654435761u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

CAIManager::CAIManager(CWorld* world, CNetGame* net) : m_world(world), m_net(net) {
    ReInitialize();
    if (m_net) {
        m_net->SavedGames().SetComputerPlayers(this);
        m_net->SetGameResetHook([this](bool closing) { ResetOnGameReset(closing); });
    }
}

CAIManager::~CAIManager() {
    if (m_net) {
        m_net->SavedGames().SetComputerPlayers(nullptr);
        m_net->SetGameResetHook(nullptr);
    }
}

void CAIManager::ReInitialize() {
    ForgetTemplates();
    m_active = 1;
    m_players.clear();
    m_learner.reset(new CAILearner(*this));
    m_learner->Attach(*this);
    m_bases.clear();
    m_lastSeenId = -1;
}

void CAIManager::FlushUnit(int32_t id, float x, float z, float valueLost, float valueDestroyed) {
    for (auto& p : m_players) p->FlushUnitToGrid(id, x, z, valueLost, valueDestroyed);
}

void CAIManager::UnitValuesChanged(int32_t id, float x, float z, float valueLost, float valueDestroyed) {
    for (auto& p : m_players) p->FlushUnitToGrid(id, x, z, valueLost, valueDestroyed, false);
}

void CAIManager::ResetOnGameReset(bool shuttingDown) {
    if (!shuttingDown) ReInitialize();
}

void CAIManager::SetMap(const char* mapName, const char* mapFolder) {
    m_mapName = mapName ? mapName : "";
    m_mapFolder = mapFolder ? mapFolder : "";
}

void CAIManager::InitializeCommanders(const char* mapName, const char* mapFolder) {
    SetMap(mapName, mapFolder);
    ForgetTemplates();
    m_bases.clear();
    m_lastSeenId = -1;
    // Computer players whose players left with the last game go.
    DropLostPlayers();
    // A race not chosen yet (the player came before the unit file made the
    // races) is chosen now, on this machine's player at once (its start
    // unit is placed from it) and for every machine through the session.
    if (m_net && m_world && !m_world->Query().Races().empty())
        for (auto& cp : m_players) {
            const int32_t id = cp->PlayerId();
            if (!m_world->Query().Player(id, nullptr) || cp->m_raceChosen) continue;
            const CRace* race = ChooseRace(cp->m_wantedRace.c_str(), id);
            if (!race) race = ChooseRace("", id);
            cp->m_raceChosen = true;
            if (race) m_world->SetPlayerRace(id, race);
        }
    for (auto& p : m_players) p->Reset();
    if (m_world) m_world->Console().RunScriptFile("ai.cfg");
}

const CRace* CAIManager::ChooseRace(const char* name, int32_t selfId) const {
    const CWorldQuery& q = m_world->Query();
    const std::vector<CWorldQuery::SRace> races = q.Races();
    if (name && *name) {
        for (const CWorldQuery::SRace& r : races)
            if (strcasecmp(r.name, name) == 0) return r.race;
        return nullptr;
    }
    // The first race (in the order the unit file made them, the default one
    // aside) whose start unit no other player starts with; the first race
    // when every one is taken.
    const std::vector<SPlayerView> players = q.Players();
    for (auto it = races.rbegin(); it != races.rend(); ++it) {
        const CWorldQuery::SRace& r = *it;
        if (r.hidden || r.watching || !r.startUnit || r.isDefault) continue;
        bool taken = false;
        for (const SPlayerView& p : players)
            taken = taken || (!p.neutral && p.id != selfId && p.startUnit == r.startUnit);
        if (!taken) return r.race;
    }
    return races.empty() ? nullptr : races.front().race;
}

bool CAIManager::PlaysHere(int32_t playerId) const {
    if (m_net) return m_world && m_world->Query().PlayedHere(playerId);
    return m_world && m_world->Query().Player(playerId, nullptr);
}

void CAIManager::DropLostPlayers() {
    std::vector<int32_t> lost;
    for (const auto& p : m_players)
        if (!PlaysHere(p->PlayerId())) lost.push_back(p->PlayerId());
    for (int32_t id : lost) RemovePlayer(id);
}

void CAIManager::RemovePlayer(int32_t playerId) {
    for (auto it = m_players.begin(); it != m_players.end(); ++it)
        if ((*it)->PlayerId() == playerId) {
            m_players.erase(it);
            return;
        }
}

void CAIManager::AddUnit(int32_t id) {
    for (auto& p : m_players) p->AddUnit(id);
}

bool CAIManager::CentreCameraToTeam(int32_t playerId, float* x, float* z) const {
    if (!Find(playerId)) return false;
    // A player without a base yet has its base centre at the map's middle.
    if (!BaseCentre(playerId, x, z)) *x = *z = 0.0f;
    return true;
}

CComputerPlayer* CAIManager::Find(int32_t playerId) const {
    for (const auto& p : m_players)
        if (p->PlayerId() == playerId) return p.get();
    return nullptr;
}

CComputerPlayer* CAIManager::FindByName(const char* name) const {
    for (const auto& p : m_players)
        if (name && p->Name() == name) return p.get();
    return nullptr;
}

CComputerPlayer* CAIManager::AddCommander(int32_t playerId, const char* race) {
    // Only the host adds them: the session makes their players.
    if (!m_world || !m_net || !m_net->IsHosting()) return nullptr;
    // Computer players of an earlier session (a reset deleted their players)
    // give their ids back.
    DropLostPlayers();
    if (playerId < 0) playerId = m_net->NextPlayerId();
    const CWorldQuery& q = m_world->Query();
    if (playerId <= 1 || Find(playerId) || q.Player(playerId, nullptr)) return nullptr;
    // A race named is checked now when the unit file made the races; the
    // first free race is chosen when the map loads (every machine has the
    // races then, and the other players have theirs).
    const CRace* chosen = nullptr;
    if (race && *race && !q.Races().empty()) {
        chosen = ChooseRace(race, -1);
        if (!chosen) return nullptr;
    }
    const float* colour = kColours[0];
    const std::vector<SPlayerView> players = q.Players();
    for (const float* c : kColours) {
        bool taken = false;
        for (const SPlayerView& p : players)
            taken = taken || (Math_Fabs(p.colour[0] - c[0]) + Math_Fabs(p.colour[1] - c[1]) +
                                  Math_Fabs(p.colour[2] - c[2]) <
                              60.0f);
        if (!taken) {
            colour = c;
            break;
        }
    }
    char name[32];
    std::snprintf(name, sizeof name, "Computer %d", static_cast<int>(playerId));
    if (!m_net->AddComputerPlayer(playerId, name, chosen, colour)) return nullptr;
    m_players.emplace_back(
        new CComputerPlayer(*this, *m_world, playerId, AIManager_PlayerSeed(m_seed, playerId)));
    CComputerPlayer* cp = m_players.back().get();
    cp->m_wantedRace = race ? race : "";
    cp->m_raceChosen = chosen != nullptr;
    // With the races made, the race it would play shows at once (the set-up
    // lists it); the map's load chooses again among the players then.
    if (!chosen && !q.Races().empty())
        if (const CRace* shown = ChooseRace("", playerId)) m_world->SetPlayerRace(playerId, shown);
    cp->Reset();
    FeedExistingUnits(*cp);
    if (m_monitor) m_monitor->AddComputerPlayer(cp->Name());
    return cp;
}

void CAIManager::FeedExistingUnits(CComputerPlayer& cp) {
    // The units already in play (none before the map's), in the scene's order.
    for (const SUnitView& u : m_world->Query().AllUnits()) cp.AddUnit(u.id);
}

bool CAIManager::RemoveCommander(int32_t playerId) {
    for (auto it = m_players.begin(); it != m_players.end(); ++it)
        if ((*it)->PlayerId() == playerId) {
            m_players.erase(it);
            if (m_net) m_net->RemoveComputerPlayer(playerId);
            return true;
        }
    return false;
}

void CAIManager::ReadInitParameters() {
    for (auto& p : m_players) p->ReadInitParameters();
}

void CAIManager::AttackWithCommander(int32_t playerId) {
    CComputerPlayer* cp = Find(playerId);
    if (!cp || !m_world) return;
    ForgetTemplates();
    m_units.all = m_world->Query().AllUnits();
    m_units.index.clear();
    for (size_t i = 0; i < m_units.all.size(); ++i) m_units.index[m_units.all[i].id] = i;
    cp->SendGroupToAttack(m_units);
}

void CAIManager::Tick() {
    // Switched off (AI_Active 0), the tick does nothing at all; the cheat's
    // share went to 0 when the row changed (OnActiveChanged).
    if (!m_world || !m_active) return;
    // The templates are read anew each tick (a unit file loaded since makes
    // new ones).
    ForgetTemplates();
    // The monitor's window was closed: the monitor goes; the game runs on.
    if (m_monitor && m_monitor->CloseAsked()) m_monitor.reset();
    // The learner first: it may clear the scene for the next match.
    if (m_learner) m_learner->Tick();
    if (m_players.empty()) {
        if (m_monitor) m_monitor->Refresh();
        return;
    }
    const CWorldQuery& q = m_world->Query();
    m_units.all = q.AllUnits();
    m_units.index.clear();
    m_units.index.reserve(m_units.all.size());
    int32_t highest = m_lastSeenId;
    for (size_t i = 0; i < m_units.all.size(); ++i) {
        const SUnitView& u = m_units.all[i];
        m_units.index[u.id] = i;
        if (u.id > m_lastSeenId) {
            AddUnit(u.id);
            highest = std::max(highest, u.id);
        }
    }
    m_lastSeenId = highest;
    DropLostPlayers();
    for (auto& p : m_players) p->Update(m_units);
    SendCheatShares();
    if (m_monitor) m_monitor->Refresh();
}

void CAIManager::UpdateBases(const SAIUnits& units) {
    struct SSum {
        double x = 0, z = 0;
        int n = 0;
    };
    std::map<int32_t, SSum> sums;
    for (const SUnitView& u : units.all) {
        if (u.mobile || !u.tmpl || Template(u.tmpl).speed > 0.0f) continue;
        SSum& s = sums[u.ownerId];
        s.x += u.x;
        s.z += u.z;
        ++s.n;
    }
    for (const auto& s : sums) {
        SAIBase b;
        b.x = static_cast<float>(s.second.x / s.second.n);
        b.z = static_cast<float>(s.second.z / s.second.n);
        float largest = 0.0f, total = 0.0f;
        for (const SUnitView& u : units.all) {
            if (u.ownerId != s.first || u.mobile || !u.tmpl || Template(u.tmpl).speed > 0.0f) continue;
            const float d = DistanceSquared2D(u.x, u.z, b.x, b.z);
            largest = std::max(largest, d);
            total += d;
        }
        b.radius = Math_Sqrt(largest);
        b.spread = Math_Sqrt(total / static_cast<float>(s.second.n));
        m_bases[s.first] = b;
    }
}

const SAIBase* CAIManager::BaseOf(int32_t playerId) const {
    auto it = m_bases.find(playerId);
    return it == m_bases.end() ? nullptr : &it->second;
}

bool CAIManager::BaseCentre(int32_t playerId, float* x, float* z) const {
    const SAIBase* b = BaseOf(playerId);
    if (!b) return false;
    *x = b->x;
    *z = b->z;
    return true;
}

void CAIManager::OnActiveChanged() {
    SendCheatShares();
}

void CAIManager::SendCheatShares() {
    if (!m_net) return;
    for (auto& p : m_players) {
        const int32_t share = m_active ? p->CheatShare() : 0;
        if (p->m_cheatSent < 0) {
            // Nothing sent yet: the player's record has what every machine
            // plays with (a new player's 0, a loaded game's the file's).
            SSessionPlayer record;
            if (!m_net->Players().Get(p->PlayerId(), &record)) continue;
            p->m_cheatSent = record.attributeWord;
        }
        if (share != p->m_cheatSent && m_net->SetComputerCheat(p->PlayerId(), static_cast<uint16_t>(share)))
            p->m_cheatSent = share;
    }
}

std::string CAIManager::RaceNameOf(int32_t playerId) const {
    CWorldQuery::SRace race;
    return m_world && m_world->Query().RaceOf(playerId, &race) ? race.name : "";
}

std::string CAIManager::ValuesFolder() const {
    return m_world ? m_world->Files().GetPath("AIVALUES", "") : "AIVALUES";
}

std::string CAIManager::StatisticsPath() const {
    return ValuesFolder() + "\\UnitsWithAttackStatistics.ai";
}

bool CAIManager::OpenLearningFile(const std::string& path, int numbers, CAIFile* file) const {
    if (file->Open(path.c_str(), numbers) != CAIFile::kRead) return false;
    // A malformed number is read as it stands; the file and the entry are
    // named once.
    CWorld* world = m_world;
    file->OnMalformed([world, path](const std::string& key) {
        if (world)
            world->Console().Printf("The learning file %s has a malformed number in the entry %s",
                                    path.c_str(), key.c_str());
    });
    return true;
}

void CAIManager::StartMonitor() {
    if (m_monitor && m_monitor->IsOpen()) return;
    m_monitor.reset(new CAIMonitorDialog(*this, m_screen));
    if (!m_monitor->Open()) {
        std::fprintf(stderr, "Can't create AI dialog\n");
        // Without a window it still keeps the players' rows and lines.
        for (const auto& p : m_players) m_monitor->AddComputerPlayer(p->Name());
        return;
    }
    // The game's window beside it: from x 901 to the desktop's right edge,
    // 1000 pixels high (a window in full screen stays).
    if (CDisplayWindow* game = m_screen ? m_screen->m_window : nullptr) {
        int x = 0, y = 0, w = 1024, h = 768;
        Display_GetBounds(0, &x, &y, &w, &h);
        game->Place(x + CAIMonitorDialog::kWidth + 1, y, w - CAIMonitorDialog::kWidth - 1, 1000);
    }
}

void CAIManager::StartLearn() {
    ForgetTemplates();
    if (m_learner) m_learner->StartMatch();
}

void CAIManager::StopLearn() {
    if (m_learner && m_learner->Running()) m_learner->StopMatch();
}

void CAIManager::Execute(const char* text) {
    if (m_interpreter) m_interpreter->Execute(false, text);
}

bool CAIManager::HasCommand(const char* line) const {
    if (!m_interpreter || !line) return false;
    std::string name(line);
    name = name.substr(0, name.find_first_of(" (;"));
    return m_interpreter->GetCommand(name.c_str()) != nullptr;
}

const CWorldQuery::SUnitTemplate& CAIManager::Template(const CUnitTemplate* tmpl) const {
    static const CWorldQuery::SUnitTemplate kNone;
    if (!tmpl || !m_world) return kNone;
    auto it = m_templates.find(tmpl);
    if (it == m_templates.end())
        it = m_templates.emplace(tmpl, m_world->Query().UnitTemplateRecord(tmpl)).first;
    return it->second;
}

bool CAIManager::IsLocalPlayer(int32_t playerId) const {
    SPlayerView local;
    return m_net && m_world && m_world->Query().LocalPlayer(&local) && local.id == playerId;
}

bool CAIManager::CheatsOff() const {
    return m_net && !m_net->Session().ServerInfo().m_cheats;
}

void CAIManager::SetCheats(bool on) {
    if (m_net && m_net->IsHosting()) m_net->Session().ServerInfo().m_cheats = on ? 1 : 0;
}
