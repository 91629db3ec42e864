/*
 * Keeps the players, teams and races of one player list linked to each other and to the world's
 * scene. Constructors register each record in the list's vectors, and destructors unlink it from
 * every vector and pointer here that names it. The player setters only build a CStateArchive
 * request and send it through the world's sender; state changes later, when ReadInfo,
 * ReadAllianceList or ReadSyncInfo apply the server's record. Each reader switches the archive to
 * apply mode, reads the whole record into locals and restores the caller's mode. Only then, if the
 * archive is still good and the caller's mode was apply, does it write members.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cmath>

#include "core/Random.h"
#include "world/GameMessages.h"
#include "world/WireText.h"
#include "world/World.h"
#include "world/objects/TessarakObject.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"

namespace {
// Null when there is no list or the list has no world; every scene step below is then skipped.
CGameScene* SceneOf(const CPlayerList* list) {
    return list && list->World() ? &list->World()->Scene() : nullptr;
}

// Erase-remove drops every occurrence of item, so a duplicate entry goes too; an absent item
// changes nothing.
template <class T>
void Erase(std::vector<T*>& v, T* item) {
    v.erase(std::remove(v.begin(), v.end(), item), v.end());
}
}  // namespace

// The player must already be in m_players, because InsertSorted first erases it and then reinserts
// it by id. With the default id -1 it lands after any other -1 players and before the rest.
CPlayer::CPlayer(CPlayerList* list) : m_list(list) {
    list->m_players.push_back(this);
    InsertSorted();
    if (CGameScene* scene = SceneOf(list)) scene->AddPlayerToTemplates(this);
    // The colour is picked here and then sent to every machine by the lobby,
    // so the list's own generator, outside the simulation, may choose it.
    for (float& c : m_colour)
        c = static_cast<float>(static_cast<int>(list->m_colourChoice.Random01() * 256.0f) & 0xFF);
    // No race named m_raceName falls back to the list's first (newest) race. For the list's own
    // two players this is the watching race, made last in CPlayerList's constructor.
    m_race = list->FindRace(m_raceName.GetText());
}

CPlayer::~CPlayer() {
    CGameScene* scene = SceneOf(m_list);
    // The neutral player has no heir, so its objects are only made to forget it below.
    CPlayer* heir = m_list->m_neutral != this ? m_list->m_neutral : nullptr;
    // While the list is being deleted (m_deleting), objects are not handed over; they only forget
    // their owner in the next loop.
    if (scene && heir && !m_list->m_deleting) {
        // Every object of the player goes to the neutral player; a structure
        // or a unit that does not stay in play leaves the grid first.
        for (CTessarakObject* o = scene->m_allObjects; o; o = o->m_allNext) {
            if (o->m_owner != this) continue;
            // The grid removal comes before SetOwner, while the object still belongs to this
            // player.
            if (!o->KeepsPlaceForNewOwner()) o->RemoveFromGrid();
            o->SetOwner(heir);
        }
    }
    // Whatever still names this player (objects of a list being torn down)
    // forgets it.
    if (scene)
        for (CTessarakObject* o = scene->m_allObjects; o; o = o->m_allNext)
            if (o->m_owner == this) o->ForgetOwner();
    for (CObjectGroup& g : m_categories) g.DeleteAll();
    // Only the leader pointer is cleared; the team keeps its m_leaderId.
    for (CTeam* t : m_list->m_teams)
        if (t->m_leader == this) t->m_leader = nullptr;
    // Every player's ally list drops this one, so no ally pointer outlives it.
    for (CPlayer* p : m_list->m_players) Erase(p->m_allies, this);
    // This also removes the player from its team's m_members.
    SetTeamRecord(nullptr);
    if (scene) scene->RemovePlayerFromTemplates(this);
    Erase(m_list->m_players, this);
    // Cleared last so that IsNeutral and IsLocal still answered for this player during the steps
    // above.
    if (m_list->m_neutral == this) m_list->m_neutral = nullptr;
    if (m_list->m_local == this) m_list->m_local = nullptr;
}

// Example: ids 0, 1, 5 and this player's id 3; the first id above 3 is 5, so it goes before 5.
// With id 1 it would go after the existing 1.
void CPlayer::InsertSorted() {
    std::vector<CPlayer*>& v = m_list->m_players;
    Erase(v, this);
    auto at = std::find_if(v.begin(), v.end(), [this](const CPlayer* p) { return p->m_id > m_id; });
    v.insert(at, this);
}

void CPlayer::SetId(int32_t id) {
    m_id = id;
    InsertSorted();
}

// A player joins the front of m_members, which keeps members newest first; rejoining the same team
// just moves it to the front.
void CPlayer::SetTeamRecord(CTeam* team) {
    if (m_team) Erase(m_team->m_members, this);
    m_team = team;
    if (team) team->m_members.insert(team->m_members.begin(), this);
}

// A neutral other always counts. Alliances are one-way: only this player's m_allies is searched.
bool CPlayer::IsAlliedWith(const CPlayer* other) const {
    if (!other) return false;
    if (other == this || other->IsNeutral()) return true;
    if (m_team && other->m_team == m_team) return true;
    return std::find(m_allies.begin(), m_allies.end(), other) != m_allies.end();
}

// The same checks as IsAlliedWith, except that the ally list counts only while the list's
// m_alliedVictory is set.
bool CPlayer::IsVictoryAlly(const CPlayer* other) const {
    if (!other) return false;
    if (other == this || other->IsNeutral()) return true;
    if (m_team && other->m_team == m_team) return true;
    return m_list->m_alliedVictory && std::find(m_allies.begin(), m_allies.end(), other) != m_allies.end();
}

void CPlayer::AddAlly(CPlayer* ally) {
    // Null, itself and an ally already listed are ignored, so the list holds no duplicates.
    if (ally && ally != this && std::find(m_allies.begin(), m_allies.end(), ally) == m_allies.end())
        m_allies.push_back(ally);
}

void CPlayer::RemoveAlly(CPlayer* ally) {
    Erase(m_allies, ally);
}

bool CPlayer::IsNeutral() const {
    return m_list->m_neutral == this;
}

bool CPlayer::IsLocal() const {
    return m_list->m_local == this;
}

// Ids come from the list's counter, so each team of a list gets a distinct id; a missing leader is
// stored as leader id -1.
CTeam::CTeam(CPlayerList* list, CPlayer* leader, const char* name)
    : m_list(list),
      m_id(list->m_nextTeamId++),
      m_name(name),
      m_leader(leader),
      m_leaderId(leader ? leader->m_id : -1) {
    list->m_teams.insert(list->m_teams.begin(), this);
}

CTeam::~CTeam() {
    while (!m_members.empty()) m_members.front()->SetTeamRecord(nullptr);
    Erase(m_list->m_teams, this);
}

CRace::CRace(CPlayerList* list, const char* name) : m_list(list), m_id(list->m_nextRaceId++), m_name(name) {
    list->m_races.insert(list->m_races.begin(), this);
    MakeSounds();
}

// Only empty slots get a sample, so a second call keeps the samples already made and loaded.
void CRace::MakeSounds() {
    CWorld* world = m_list ? m_list->World() : nullptr;
    if (!world) return;
    for (SWorldSample*& s : m_announcer)
        if (!s) s = world->Sound().NewSample();
}

const char* const CRace::kAnnouncerEvents[CRace::kAnnouncerCount] = {"BaseUnderAttack",
                                                                     "CentralDestroyed",
                                                                     "CentralUnderAttack",
                                                                     "HarvesterUnderAttack",
                                                                     "LowPower",
                                                                     "LowResources",
                                                                     "MissionCompleted",
                                                                     "MissionFailed",
                                                                     "ModuleConstructionFinished",
                                                                     "RadarDisabled",
                                                                     "UnitConstructionFinished",
                                                                     "UnitUnderAttack"};

void CPlayerList::SetWorld(CWorld* world) {
    // FreeSounds reaches the old world through World(), so it must run before m_world changes.
    // Setting the same world again only fills empty slots; setting null frees the samples, and
    // MakeSounds then returns at once.
    if (m_world && m_world != world)
        for (CRace* r : m_races) r->FreeSounds();
    m_world = world;
    for (CRace* r : m_races) r->MakeSounds();
}

void CRace::FreeSounds() {
    CWorld* world = m_list ? m_list->World() : nullptr;
    // Without a world, the slots are only cleared, not freed.
    for (SWorldSample*& s : m_announcer) {
        if (s && world) world->Sound().FreeSample(s);
        s = nullptr;
    }
    for (SWorldSample* s : m_autoExplosionSounds)
        if (s && world) world->Sound().FreeSample(s);
    m_autoExplosionSounds.clear();
}

CRace::~CRace() {
    // Sounds go first, while m_list still reaches the world; then every reference from the list
    // and its players is cleared.
    FreeSounds();
    Erase(m_list->m_races, this);
    if (m_list->m_defaultRace == this) m_list->m_defaultRace = nullptr;
    if (m_list->m_watchingRace == this) m_list->m_watchingRace = nullptr;
    for (CPlayer* p : m_list->m_players)
        if (p->m_race == this) p->m_race = nullptr;
}

CPlayerList::CPlayerList() {
    // Races come first so that the players' constructors find a race; "Watching" is made last and
    // so heads m_races.
    m_defaultRace = new CRace(this, "Default");
    m_watchingRace = new CRace(this, "Watching");
    m_watchingRace->m_watching = 1;
    // The neutral player owns the map's unowned objects; white. The local
    // player starts light blue, until its settings or a lobby give it
    // another colour.
    m_neutral = new CPlayer(this);
    // SetId re-sorts, leaving m_players as neutral (id 0) then local (id 1).
    m_neutral->SetId(0);
    m_neutral->m_ownerId = 0;
    m_neutral->m_name = "DefaultPlayer";
    for (float& c : m_neutral->m_colour) c = 255.0f;
    m_local = new CPlayer(this);
    m_local->SetId(1);
    m_local->m_ownerId = 1;
    m_local->m_colour[0] = m_local->m_colour[1] = 130.0f;
    m_local->m_colour[2] = 255.0f;
}

CPlayerList::~CPlayerList() {
    // With m_deleting set, player destructors skip the hand-over to the neutral player. Each
    // deleted player erases itself from m_players, which ends the loop. Teams go after players,
    // and races last, when no player refers to them any more.
    m_deleting = 1;
    while (!m_players.empty()) delete m_players.back();
    while (!m_teams.empty()) delete m_teams.front();
    while (!m_races.empty()) delete m_races.front();
}

// Linear scans that return the first match.
CPlayer* CPlayerList::FindPlayerById(int32_t id) const {
    for (CPlayer* p : m_players)
        if (p->m_id == id) return p;
    return nullptr;
}

CPlayer* CPlayerList::FindPlayerByOwnerId(int32_t ownerId) const {
    for (CPlayer* p : m_players)
        if (p->m_ownerId == ownerId) return p;
    return nullptr;
}

// A null name or no match gives the first race, which is null only with an empty race list.
CRace* CPlayerList::FindRace(const char* name) const {
    if (name)
        for (CRace* r : m_races)
            if (r->m_name.EqualsNoCase(name)) return r;
    return GetFirstRace();
}

// An unknown id, including the wire's 0xFFFFFFFF for none, still gives the first race, not null.
CRace* CPlayerList::FindRaceById(uint32_t id) const {
    for (CRace* r : m_races)
        if (r->m_id == id) return r;
    return GetFirstRace();
}

// Unlike the race lookups, an unknown team id gives null.
CTeam* CPlayerList::FindTeamById(uint32_t id) const {
    for (CTeam* t : m_teams)
        if (t->m_id == id) return t;
    return nullptr;
}

CRace* CPlayerList::GetFirstRace() const {
    return m_races.empty() ? nullptr : m_races.front();
}

// ---- the network game's part

namespace {
// The team and race ids of the records: -1 for none.
uint32_t TeamId(const CTeam* t) {
    // 0xFFFFFFFF is the -1 that means none on the wire.
    return t ? t->m_id : 0xFFFFFFFFu;
}
uint32_t RaceId(const CRace* r) {
    return r ? r->m_id : 0xFFFFFFFFu;
}

// Sends a request built in ar for the player.
void SendRequest(CPlayer* player, int type, const CStateArchive& ar) {
    // Nothing is sent without a world; the request goes out under the player's id and carries the
    // archive's whole buffer.
    if (CWorld* world = player->m_list->World())
        world->Sender().SendForPlayer(player->m_id, type, ar.GetData(),
                                      static_cast<int>(ar.GetBuffer().size()));
}

// The economy values of the sync record, in its order.
float* EconomyValue(CPlayer* p, int i) {
    // The order must be the sync record's, and i must be below kEconomyValues.
    float* const values[CPlayer::kEconomyValues] = {&p->m_resources,
                                                    &p->m_energyProduced,
                                                    &p->m_energyConsumed,
                                                    &p->m_energyProducedSmooth,
                                                    &p->m_energyConsumedSmooth,
                                                    &p->m_storage,
                                                    &p->m_storageLast,
                                                    &p->m_resourcesGained,
                                                    &p->m_resourcesSpent,
                                                    &p->m_gainRate,
                                                    &p->m_spendRate};
    return values[i];
}

// Float values of the records must be numbers a machine can use.
bool Usable(float v) {
    // v == v is false only for NaN; infinities and magnitudes of 1e30 or more are rejected too.
    return v == v && v > -1.0e30f && v < 1.0e30f;
}
}  // namespace

float CPlayer::CheatFactor() const {
    if (!m_computer) return 0.0f;
    // Example: attribute word 40 gives 0.4 and 250 gives 1.0, for a computer player only.
    return static_cast<float>(m_attributeWord < 100 ? m_attributeWord : 100) * 0.01f;
}

void CPlayer::SetName(const char* name) {
    CStateArchive ar;
    // Every request starts with the player's id so the server can find the player.
    ar.WriteI32(m_id);
    WireText_Write(ar, name, kMaxNameLength);
    SendRequest(this, NS_NOTIFYTYPE_PLAYER_NAME, ar);
}

void CPlayer::SetTeam(const CTeam* team) {
    CStateArchive ar;
    ar.WriteI32(m_id);
    // A null team is sent as 0xFFFFFFFF.
    ar.WriteU32(TeamId(team));
    SendRequest(this, NS_NOTIFYTYPE_PLAYER_TEAM, ar);
}

void CPlayer::SetRace(const CRace* race) {
    CStateArchive ar;
    ar.WriteI32(m_id);
    ar.WriteU32(RaceId(race));
    SendRequest(this, NS_NOTIFYTYPE_PLAYER_RACE, ar);
}

void CPlayer::SetColor(float r, float g, float b) {
    CStateArchive ar;
    ar.WriteI32(m_id);
    float c[3] = {r, g, b};
    ar.F32s(c, 3);
    SendRequest(this, NS_NOTIFYTYPE_PLAYER_COLOR, ar);
}

void CPlayer::SetConnection(uint8_t kind) {
    CStateArchive ar;
    ar.WriteI32(m_id);
    ar.WriteU8(kind);
    SendRequest(this, NS_NOTIFYTYPE_PLAYER_CONNECTION, ar);
}

void CPlayer::RequestNextColor() {
    CStateArchive ar;
    ar.WriteI32(m_id);
    SendRequest(this, NS_NOTIFYTYPE_PLAYER_NEXTCOLOR, ar);
}

// The field order must match ReadInfo, which starts after this id.
void CPlayer::WriteInfo(CStateArchive& ar) const {
    ar.WriteI32(m_id);
    ar.WriteU32(TeamId(m_team));
    ar.WriteU32(RaceId(m_race));
    // F32s is used here for writing and in ReadInfo for reading, so the const member colour is
    // copied into a local array first.
    float colour[3] = {m_colour[0], m_colour[1], m_colour[2]};
    ar.F32s(colour, 3);
    ar.WriteU8(m_attributeByte);
    uint16_t word = m_attributeWord;
    ar.U16(word);
    WireText_Write(ar, m_name.GetText(), kMaxNameLength);
    ar.WriteI32(m_ownerId);
}

bool CPlayer::ReadInfo(CStateArchive& ar) {
    uint32_t team = ar.ReadU32();
    uint32_t race = ar.ReadU32();
    float colour[3];
    for (float& c : colour) c = 0.0f;
    CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kApply);
    ar.F32s(colour, 3);
    uint8_t attributeByte = ar.ReadU8();
    uint16_t attributeWord = ar.ReadU16();
    CStrBuf name;
    WireText_Read(ar, &name, kMaxNameLength);
    int32_t owner = ar.ReadI32();
    ar.SetReadMode(mode);
    // A failed read of any field leaves the player unchanged; an archive that was not in apply
    // mode only checks the record.
    if (!ar.Ok()) return false;
    if (mode != CStateArchive::kApply) return true;
    CWorld* world = m_list->World();
    // The team is taken only while the session is in the lobby; an unknown team id leaves the
    // player without a team.
    if (world && world->Session().InLobby())
        SetTeamRecord(team == 0xFFFFFFFFu ? nullptr : m_list->FindTeamById(team));
    m_race = m_list->FindRaceById(race);
    // The race name follows the id, so a later ResolvePlayerRaces keeps the same race.
    if (m_race) m_raceName = m_race->m_name;
    // A channel that is not usable keeps its old value; the others are clamped, so 300 becomes 255
    // and -4 becomes 0.
    for (int i = 0; i < 3; ++i)
        if (Usable(colour[i]))
            m_colour[i] = colour[i] < 0.0f ? 0.0f : colour[i] > 255.0f ? 255.0f : colour[i];
    m_attributeByte = attributeByte;
    // Only this bit sets the computer flag; the whole byte is still stored unchanged.
    m_computer = (attributeByte & kAttributeComputer) ? 1 : 0;
    m_attributeWord = attributeWord;
    m_name = name;
    m_ownerId = owner;
    return true;
}

void CPlayer::WriteAllianceList(CStateArchive& ar) const {
    ar.WriteI32(m_id);
    ar.WriteU32(static_cast<uint32_t>(m_allies.size()));
    // Ids go out in m_allies' current order.
    for (const CPlayer* a : m_allies) ar.WriteI32(a->m_id);
}

bool CPlayer::ReadAllianceList(CStateArchive& ar) {
    uint32_t n = 0;
    CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kApply);
    ar.Count(n, 4);
    std::vector<int32_t> ids;
    // The loop stops at the first failed read, so a short record cannot add ids past its end.
    for (uint32_t i = 0; ar.Ok() && i < n; ++i) ids.push_back(ar.ReadI32());
    ar.SetReadMode(mode);
    if (!ar.Ok()) return false;
    if (mode != CStateArchive::kApply) return true;
    // Allies are only added: ones already listed stay, and unknown ids (null) are skipped by
    // AddAlly.
    for (int32_t id : ids) AddAlly(m_list->FindPlayerById(id));
    return true;
}

// The record keeps its eleven economy values; what the player keeps beside
// them is derived on every machine (ReadSyncInfo, the scene's tick), so a
// peer that reads the eleven and a resync that carries no more leave every
// machine alike.
void CPlayer::WriteSyncInfo(CStateArchive& ar) const {
    // The field order must match ReadSyncInfo, which starts after this id.
    ar.WriteI32(m_id);
    WireText_Write(ar, m_name.GetText(), kMaxNameLength);
    float scale = m_scale;
    ar.F32(scale);
    for (int32_t v : m_gameValues) ar.WriteI32(v);
    float economy[kEconomyValues];
    // The const_cast only lets EconomyValue be shared with the writers; values are read here.
    for (int i = 0; i < kEconomyValues; ++i) economy[i] = *EconomyValue(const_cast<CPlayer*>(this), i);
    ar.F32s(economy, kEconomyValues);
    float tail[2] = {m_scale2, m_scoreValue};
    ar.F32s(tail, 2);
    ar.WriteI32(m_scoreCounters[0]);
    ar.WriteI32(m_scoreCounters[1]);
}

bool CPlayer::ReadSyncInfo(CStateArchive& ar, bool* changed) {
    CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kApply);
    CStrBuf name;
    WireText_Read(ar, &name, kMaxNameLength);
    float scale = 0.0f;
    ar.F32(scale);
    int32_t values[4];
    for (int32_t& v : values) v = ar.ReadI32();
    float economy[kEconomyValues] = {};
    ar.F32s(economy, kEconomyValues);
    float tail[2] = {0.0f, 0.0f};
    ar.F32s(tail, 2);
    int32_t counters[2];
    counters[0] = ar.ReadI32();
    counters[1] = ar.ReadI32();
    ar.SetReadMode(mode);
    if (!ar.Ok()) return false;
    if (mode != CStateArchive::kApply) return true;
    bool differs = false;
    // A field is assigned and marked changed only when it differs; floats are compared exactly.
    auto take = [&differs](auto& field, auto value) {
        if (field != value) {
            field = value;
            differs = true;
        }
    };
    // The player counts as synced even when nothing differed.
    m_synced = 1;
    if (!m_name.Equals(name.GetText())) {
        m_name = name;
        differs = true;
    }
    take(m_scale, scale);
    for (int i = 0; i < 4; ++i) take(m_gameValues[i], values[i]);
    for (int i = 0; i < kEconomyValues; ++i) take(*EconomyValue(this, i), economy[i]);
    // Not in the record: the power level follows the smoothed energy values
    // just taken, as the tick leaves it on every machine. The accelerator
    // factor and the cheat's help are the tick's own, made anew before use.
    UpdateEnergyRatio();
    take(m_scale2, tail[0]);
    take(m_scoreValue, tail[1]);
    take(m_scoreCounters[0], counters[0]);
    take(m_scoreCounters[1], counters[1]);
    // After a sync, m_allies is in id order rather than the order allies were added.
    std::sort(m_allies.begin(), m_allies.end(), &CPlayer::CompareById);
    if (changed) *changed = differs;
    return true;
}

void CPlayer::UpdateEnergyRatio() {
    // Example: produced 50, consumed 200 gives 0.25. Any use not above production gives 1.0, so no
    // zero division is reached.
    m_energyRatio = m_energyConsumedSmooth <= m_energyProducedSmooth
                        ? 1.0f
                        : m_energyProducedSmooth / m_energyConsumedSmooth;
}

int32_t CPlayer::GetScore() const {
    // Example: counters 2 and 1 with value 10 give 232 + 148 = 380; adding 15 gives 395, and 395 ×
    // 11.521342 ≈ 4550.93 rounds to 4551.
    int32_t base = m_scoreCounters[0] * 116 + m_scoreCounters[1] * 148;
    return static_cast<int32_t>(std::lround((static_cast<float>(base) + m_scoreValue * 1.5f) * 11.521342f));
}

int32_t CTeam::GetScore() const {
    // The same example gives 395 × 10 = 3950.
    int32_t base = m_scoreCounters[0] * 116 + m_scoreCounters[1] * 148;
    return static_cast<int32_t>(std::lround((static_cast<float>(base) + m_scoreValue * 1.5f) * 10.0f));
}

void CPlayer::AttachOwnedObjects() {
    CGameScene* scene = SceneOf(m_list);
    if (!scene || IsNeutral()) return;
    for (CTessarakObject* o = scene->m_allObjects; o; o = o->m_allNext) {
        // Dying objects, ones it already owns and those of non-neutral players are skipped;
        // unowned and neutral objects are taken when their map team equals this player's owner id.
        if (o->Dying() || o->m_owner == this || (o->m_owner && !o->m_owner->IsNeutral())) continue;
        if (static_cast<int32_t>(o->m_mapTeam) == m_ownerId) o->SetOwner(this);
    }
}

void CPlayer::ResetCounters() {
    for (int32_t& v : m_gameValues) v = 0;
    // Resources are part of the eleven values, so they drop to 0, not to the member's default of
    // 10000.
    for (int i = 0; i < kEconomyValues; ++i) *EconomyValue(this, i) = 0.0f;
    m_energyRatio = 1.0f;
    m_energyAccelerator = 1.0f;
    m_energyHelp = 0.0f;
    m_scoreCounters[0] = m_scoreCounters[1] = 0;
    m_scoreValue = 0.0f;
    m_kills = 0;
    m_harvested = 0.0f;
    m_dockedIncome = 0.0f;
    m_incomeTotal = 0.0f;
    for (uint64_t& t : m_timers) t = 0;
    m_outOfGame = 0;
    m_scale = m_scale2 = 1.0f;
}

void CPlayer::Reset() {
    ResetCounters();
    SetTeamRecord(nullptr);
    m_raceName = "Humans";
    // With no race named "Humans", the list's first race is used.
    m_race = m_list->FindRace(m_raceName.GetText());
    m_ownerId = 1;
}

void CPlayer::PlayEventSound(SWorldSample* sample, int kind) {
    CWorld* world = m_list->World();
    // Volume 127 is the queue's full volume, as the header describes.
    if (world && sample) world->Sound().QueueVoice(sample, 127, kind);
}

// Useful after races are added, since the lookups fall back to the newest race at the time they
// run.
void CPlayerList::ResolvePlayerRaces() {
    for (CPlayer* p : m_players) {
        p->m_race = FindRace(p->m_raceName.GetText());
    }
}

CPlayer* CPlayerList::FindPlayerByName(const char* name) const {
    if (!name) return nullptr;
    // The first player whose name matches, ignoring case.
    for (CPlayer* p : m_players)
        if (p->m_name.EqualsNoCase(name)) return p;
    return nullptr;
}

CTeam* CPlayerList::FindTeamByName(const char* name) const {
    if (!name) return nullptr;
    for (CTeam* t : m_teams)
        if (t->m_name.EqualsNoCase(name)) return t;
    return nullptr;
}
