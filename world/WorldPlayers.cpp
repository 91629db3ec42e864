/*
 * Wraps a CPlayerList that m_list owns and exposes its players, teams and races by id and by
 * value. Most calls look the player or team up by id and act on the CPlayer or CTeam they find;
 * when the lookup fails they do nothing, or return false, -1 or an empty string. Records leave as
 * SSessionPlayer and SSessionTeam copies built field by field. The byte records are handed to
 * CPlayer's own Write and Read methods. Ids, MarkedForRemoval and Unsynced report in the list's
 * current order, which Sort and InsertSorted put back in order by id.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/StateArchive.h"
#include "world/WorldPlayers.h"
#include "world/players/Player.h"

// The records written and read here are CPlayer's, so the header's constants must match CPlayer's.
// These checks stop the build if either side alone changes its name length, economy count or
// computer bit.
static_assert(CWorldPlayers::kMaxNameLength == CPlayer::kMaxNameLength, "the records' name length");
static_assert(CWorldPlayers::kEconomyValues == CPlayer::kEconomyValues, "the sync record's economy");
static_assert(int(CWorldPlayers::kAttributeComputer) == int(CPlayer::kAttributeComputer), "the computer bit");

namespace {
// Maps kNoTeam to no team without a lookup, so SetTeam and RequestTeam hand the player a null team
// for it. Any other id goes through FindTeamById.
CTeam* TeamOf(const CPlayerList& list, uint32_t id) {
    return id == CWorldPlayers::kNoTeam ? nullptr : list.FindTeamById(id);
}
}  // namespace

// The list is made on construction and owned only by m_list. List() hands out the raw pointer
// without giving up ownership, so the world's use of it must end before this object is destroyed.
CWorldPlayers::CWorldPlayers() : m_list(new CPlayerList) {}

// Defaulted here rather than in the header so unique_ptr can destroy the CPlayerList, which the
// header only forward-declares.
CWorldPlayers::~CWorldPlayers() = default;

// ---- players by id

bool CWorldPlayers::Has(int32_t id) const {
    return m_list->FindPlayerById(id) != nullptr;
}

int32_t CWorldPlayers::LocalId() const {
    return m_list->m_local ? m_list->m_local->m_id : -1;
}

int32_t CWorldPlayers::NeutralId() const {
    return m_list->m_neutral ? m_list->m_neutral->m_id : -1;
}

int32_t CWorldPlayers::FindByName(const char* name) const {
    const CPlayer* p = m_list->FindPlayerByName(name);
    return p ? p->m_id : -1;
}

// Copies the ids in the list's current order. After Renumber that order is by id only once Sort or
// InsertSorted has run.
std::vector<int32_t> CWorldPlayers::Ids() const {
    std::vector<int32_t> ids;
    ids.reserve(m_list->m_players.size());
    for (const CPlayer* p : m_list->m_players) ids.push_back(p->m_id);
    return ids;
}

// Leaves out the neutral player by comparing pointers with m_neutral, not ids, so a list without a
// neutral player counts every entry. For example, neutral, local and two remote players give 3.
int CWorldPlayers::Count() const {
    int n = 0;
    for (const CPlayer* p : m_list->m_players)
        if (p != m_list->m_neutral) ++n;
    return n;
}

// With a null out this still reports whether the player exists. Otherwise every field is copied:
// team -1 for no team, and the local and neutral flags come from comparing pointers with the
// list's. allies is cleared first so a reused record drops a previous player's allies, and the
// timers are copied bytewise at the size of the record's 9-value array.
bool CWorldPlayers::Get(int32_t id, SSessionPlayer* out) const {
    const CPlayer* p = m_list->FindPlayerById(id);
    if (!p || !out) return p != nullptr;
    out->id = p->m_id;
    out->ownerId = p->m_ownerId;
    out->name = p->m_name.GetText();
    out->raceName = p->m_raceName.GetText();
    out->race = p->m_race;
    for (int i = 0; i < 3; ++i) out->colour[i] = p->m_colour[i];
    out->teamId = p->m_team ? static_cast<int32_t>(p->m_team->m_id) : -1;
    out->local = p == m_list->m_local;
    out->neutral = p == m_list->m_neutral;
    out->computer = p->m_computer != 0;
    out->computerHere = p->m_computerHere != 0;
    out->synced = p->m_synced != 0;
    out->markedForRemoval = p->m_markedForRemoval != 0;
    out->attributeByte = p->m_attributeByte;
    out->attributeWord = p->m_attributeWord;
    out->connectionKind = p->m_connectionKind;
    out->kills = p->m_kills;
    out->harvested = p->m_harvested;
    out->dockedIncome = p->m_dockedIncome;
    std::memcpy(out->timers, p->m_timers, sizeof out->timers);
    out->allies.clear();
    for (const CPlayer* a : p->m_allies) out->allies.push_back(a->m_id);
    return true;
}

// The pointer is into the player's own name storage, so it is not valid after a later name change
// or Delete. An unknown id gives a string literal.
const char* CWorldPlayers::Name(int32_t id) const {
    const CPlayer* p = m_list->FindPlayerById(id);
    return p ? p->m_name.GetText() : "";
}

bool CWorldPlayers::IsComputer(int32_t id) const {
    const CPlayer* p = m_list->FindPlayerById(id);
    return p && p->m_computer;
}

bool CWorldPlayers::ComputerHere(int32_t id) const {
    const CPlayer* p = m_list->FindPlayerById(id);
    return p && p->m_computerHere;
}

// other is looked up even when it is missing, and CPlayer::IsAlliedWith then receives null, so
// that method decides what a missing partner means.
bool CWorldPlayers::IsAlliedWith(int32_t id, int32_t other) const {
    const CPlayer* p = m_list->FindPlayerById(id);
    return p && p->IsAlliedWith(m_list->FindPlayerById(other));
}

// ---- making and removing

void CWorldPlayers::NewPlayer(int32_t id) {
    // Nothing here keeps the new pointer; later calls reach the player only through the list it
    // was constructed with, by id. ResetCounters runs after SetId so the player starts with a
    // fresh game's counters.
    CPlayer* player = new CPlayer(m_list.get());
    player->SetId(id);
    player->ResetCounters();
}

void CWorldPlayers::Renumber(int32_t id, int32_t newId) {
    if (CPlayer* p = m_list->FindPlayerById(id)) p->SetId(newId);
}

void CWorldPlayers::Delete(int32_t id) {
    // An unknown id deletes a null pointer, which C++ makes a no-op.
    delete m_list->FindPlayerById(id);
}

void CWorldPlayers::InsertSorted(int32_t id) {
    if (CPlayer* p = m_list->FindPlayerById(id)) p->InsertSorted();
}

void CWorldPlayers::Sort() {
    // A stable sort keeps players with equal ids in their current relative order, so the same
    // input list always gives the same order.
    std::stable_sort(m_list->m_players.begin(), m_list->m_players.end(), &CPlayer::CompareById);
}

// Only reports the marked players. The marks stay until ClearRemovalMark clears them one by one.
std::vector<int32_t> CWorldPlayers::MarkedForRemoval() const {
    std::vector<int32_t> ids;
    for (const CPlayer* p : m_list->m_players)
        if (p->m_markedForRemoval) ids.push_back(p->m_id);
    return ids;
}

void CWorldPlayers::ClearRemovalMark(int32_t id) {
    if (CPlayer* p = m_list->FindPlayerById(id)) p->m_markedForRemoval = 0;
}

// These three calls make up a resync. ClearSynced clears every mark, reading sync records marks
// the players whose records arrive, Unsynced lists the rest, and MarkAllSynced closes the round.
void CWorldPlayers::ClearSynced() {
    for (CPlayer* p : m_list->m_players) p->m_synced = 0;
}

std::vector<int32_t> CWorldPlayers::Unsynced() const {
    std::vector<int32_t> ids;
    for (const CPlayer* p : m_list->m_players)
        if (!p->m_synced) ids.push_back(p->m_id);
    return ids;
}

void CWorldPlayers::MarkAllSynced() {
    for (CPlayer* p : m_list->m_players) p->m_synced = 1;
}

// Each player's own ResetCounters covers the player side. Teams are zeroed in place, but only
// their harvest and both score counters: kills and scoreValue keep their values.
void CWorldPlayers::ResetCounters() {
    for (CPlayer* p : m_list->m_players) p->ResetCounters();
    // A kept team's harvest of an earlier game counts in no later one.
    for (CTeam* t : m_list->m_teams) {
        t->m_harvested = 0.0f;
        t->m_scoreCounters[0] = t->m_scoreCounters[1] = 0;
    }
}

void CWorldPlayers::Reset(int32_t id) {
    if (CPlayer* p = m_list->FindPlayerById(id)) p->Reset();
}

void CWorldPlayers::AttachOwnedObjects() {
    for (CPlayer* p : m_list->m_players) p->AttachOwnedObjects();
}

// ---- values by id

void CWorldPlayers::SetName(int32_t id, const char* name) {
    // The record holds what the messages carry: kMaxNameLength characters.
    const std::string whole = name ? name : "";
    // A null name counts as empty, and the copy is cut at kMaxNameLength characters. For example,
    // a 40-character name keeps its first 31.
    if (CPlayer* p = m_list->FindPlayerById(id))
        p->m_name.Assign(whole.substr(0, size_t(kMaxNameLength)).c_str());
}

void CWorldPlayers::SetColour(int32_t id, const float colour[3]) {
    if (CPlayer* p = m_list->FindPlayerById(id))
        for (int i = 0; i < 3; ++i) p->m_colour[i] = colour[i];
}

void CWorldPlayers::SetOwnerId(int32_t id, int32_t ownerId) {
    if (CPlayer* p = m_list->FindPlayerById(id)) p->m_ownerId = ownerId;
}

void CWorldPlayers::SetRace(int32_t id, const CRace* race) {
    // Unlike SetRaceById, this leaves the race name untouched, so ResolvePlayerRaces and saved
    // games still see the earlier name. The const_cast is needed only because CPlayer's field is
    // not const.
    if (CPlayer* p = m_list->FindPlayerById(id)) p->m_race = const_cast<CRace*>(race);
}

// The race name follows the race only when a race comes back. Otherwise m_race takes whatever
// FindRaceById returns for that id, and the old name stays.
void CWorldPlayers::SetRaceById(int32_t id, uint32_t raceId) {
    CPlayer* p = m_list->FindPlayerById(id);
    if (!p) return;
    p->m_race = m_list->FindRaceById(raceId);
    if (p->m_race) p->m_raceName = p->m_race->m_name;
}

void CWorldPlayers::SetTeam(int32_t id, uint32_t teamId) {
    // Sets the team through SetTeamRecord, while RequestTeam goes through CPlayer::SetTeam
    // instead.
    if (CPlayer* p = m_list->FindPlayerById(id)) p->SetTeamRecord(TeamOf(*m_list, teamId));
}

void CWorldPlayers::SetConnectionKind(int32_t id, uint8_t kind) {
    if (CPlayer* p = m_list->FindPlayerById(id)) p->m_connectionKind = kind;
}

void CWorldPlayers::SetComputerHere(int32_t id, bool here) {
    if (CPlayer* p = m_list->FindPlayerById(id)) p->m_computerHere = here ? 1 : 0;
}

// The attribute byte is overwritten with the computer bit alone, which clears any other bits it
// carried. m_computer mirrors that bit.
void CWorldPlayers::MakeComputer(int32_t id, bool here) {
    CPlayer* p = m_list->FindPlayerById(id);
    if (!p) return;
    p->m_attributeByte = CPlayer::kAttributeComputer;
    p->m_computer = 1;
    p->m_computerHere = here ? 1 : 0;
}

// The race is found by its saved name, not by id. A negative team id means none; any other id is
// looked up now, so saved teams must be added with AddTeam before their players are set. The id,
// allies and local or neutral pointers are not touched.
void CWorldPlayers::SetSaved(int32_t id, const SSessionPlayer& r) {
    CPlayer* p = m_list->FindPlayerById(id);
    if (!p) return;
    p->m_ownerId = r.ownerId;
    p->m_name = r.name.c_str();
    p->m_raceName = r.raceName.c_str();
    p->m_race = m_list->FindRace(r.raceName.c_str());
    for (int i = 0; i < 3; ++i) p->m_colour[i] = r.colour[i];
    p->m_attributeByte = r.attributeByte;
    p->m_attributeWord = r.attributeWord;
    p->m_connectionKind = r.connectionKind;
    p->m_computer = r.computer ? 1 : 0;
    p->m_computerHere = r.computerHere ? 1 : 0;
    p->SetTeamRecord(r.teamId >= 0 ? m_list->FindTeamById(static_cast<uint32_t>(r.teamId)) : nullptr);
    p->m_kills = r.kills;
    p->m_harvested = r.harvested;
    p->m_dockedIncome = r.dockedIncome;
    std::memcpy(p->m_timers, r.timers, sizeof p->m_timers);
}

// Current allies are removed one at a time from the back through RemoveAlly, so the player's own
// bookkeeping runs for each. The new ones are then added in the given order, and an id of nobody
// hands null to CPlayer::AddAlly.
void CWorldPlayers::SetAllies(int32_t id, const std::vector<int32_t>& allies) {
    CPlayer* p = m_list->FindPlayerById(id);
    if (!p) return;
    while (!p->m_allies.empty()) p->RemoveAlly(p->m_allies.back());
    for (int32_t a : allies) p->AddAlly(m_list->FindPlayerById(a));
}

// Removing before adding moves an existing ally to the end instead of listing it twice. For
// example, allies [4, 7] followed by AddAlly(id, 4) give [7, 4]. A missing player on either side
// does nothing.
void CWorldPlayers::AddAlly(int32_t id, int32_t other) {
    CPlayer* p = m_list->FindPlayerById(id);
    CPlayer* o = m_list->FindPlayerById(other);
    if (!p || !o) return;
    p->RemoveAlly(o);
    p->AddAlly(o);
}

void CWorldPlayers::RemoveAlly(int32_t id, int32_t other) {
    CPlayer* p = m_list->FindPlayerById(id);
    CPlayer* o = m_list->FindPlayerById(other);
    if (p && o) p->RemoveAlly(o);
}

bool CWorldPlayers::AlliedVictory() const {
    return m_list->m_alliedVictory != 0;
}

void CWorldPlayers::SetAlliedVictory(bool on) {
    m_list->m_alliedVictory = on ? 1 : 0;
}

// ---- records

bool CWorldPlayers::WriteInfo(int32_t id, CStateArchive& ar) const {
    // For an unknown id nothing is written and the result is false, so the archive then holds no
    // record for that player.
    const CPlayer* p = m_list->FindPlayerById(id);
    if (p) p->WriteInfo(ar);
    return p != nullptr;
}

bool CWorldPlayers::ReadInfo(int32_t id, CStateArchive& ar) {
    CPlayer* p = m_list->FindPlayerById(id);
    return p && p->ReadInfo(ar);
}

bool CWorldPlayers::CheckInfo(CStateArchive& ar) const {
    // A checking archive takes nothing: any player reads it alike.
    const CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kCheck);
    // The neutral player reads the check when there is one, otherwise the local player does; with
    // neither, the check fails. The result is kept in ok so the archive's earlier mode is restored
    // whether the read succeeded or not.
    CPlayer* reader = m_list->m_neutral ? m_list->m_neutral : m_list->m_local;
    const bool ok = reader && reader->ReadInfo(ar);
    ar.SetReadMode(mode);
    return ok;
}

bool CWorldPlayers::WriteAllianceList(int32_t id, CStateArchive& ar) const {
    const CPlayer* p = m_list->FindPlayerById(id);
    if (p) p->WriteAllianceList(ar);
    return p != nullptr;
}

bool CWorldPlayers::ReadAllianceList(int32_t id, CStateArchive& ar) {
    CPlayer* p = m_list->FindPlayerById(id);
    return p && p->ReadAllianceList(ar);
}

bool CWorldPlayers::WriteSyncInfo(int32_t id, CStateArchive& ar) const {
    const CPlayer* p = m_list->FindPlayerById(id);
    if (p) p->WriteSyncInfo(ar);
    return p != nullptr;
}

bool CWorldPlayers::ReadSyncInfo(int32_t id, CStateArchive& ar, bool* changed) {
    CPlayer* p = m_list->FindPlayerById(id);
    return p && p->ReadSyncInfo(ar, changed);
}

bool CWorldPlayers::CheckSyncInfo(CStateArchive& ar) const {
    // Works like CheckInfo for the sync record. ReadSyncInfo needs somewhere to report a change,
    // but here that value is thrown away.
    const CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kCheck);
    CPlayer* reader = m_list->m_neutral ? m_list->m_neutral : m_list->m_local;
    bool changed = false;
    const bool ok = reader && reader->ReadSyncInfo(ar, &changed);
    ar.SetReadMode(mode);
    return ok;
}

// ---- requests

void CWorldPlayers::RequestName(int32_t id, const char* name) {
    // The requests go through CPlayer's own SetName, SetColor, RequestNextColor and SetTeam, not
    // the direct field writes of the Set methods above. This name is not cut to kMaxNameLength
    // here. An unknown id does nothing.
    if (CPlayer* p = m_list->FindPlayerById(id)) p->SetName(name);
}

void CWorldPlayers::RequestColour(int32_t id, float r, float g, float b) {
    if (CPlayer* p = m_list->FindPlayerById(id)) p->SetColor(r, g, b);
}

void CWorldPlayers::RequestNextColour(int32_t id) {
    if (CPlayer* p = m_list->FindPlayerById(id)) p->RequestNextColor();
}

void CWorldPlayers::RequestTeam(int32_t id, uint32_t teamId) {
    if (CPlayer* p = m_list->FindPlayerById(id)) p->SetTeam(TeamOf(*m_list, teamId));
}

// ---- teams

namespace {
// While the leader is present its live id is used; otherwise the stored m_leaderId is, so a team
// whose leader left still reports who led it.
SSessionTeam TeamRecord(const CTeam* t) {
    SSessionTeam r;
    r.id = t->m_id;
    r.name = t->m_name.GetText();
    r.leaderPresent = t->m_leader != nullptr;
    r.leaderId = t->m_leader ? t->m_leader->m_id : t->m_leaderId;
    r.keep = t->m_keep != 0;
    r.kills = t->m_kills;
    r.harvested = t->m_harvested;
    r.scoreCounters[0] = t->m_scoreCounters[0];
    r.scoreCounters[1] = t->m_scoreCounters[1];
    r.scoreValue = t->m_scoreValue;
    return r;
}
}  // namespace

std::vector<SSessionTeam> CWorldPlayers::Teams() const {
    std::vector<SSessionTeam> teams;
    // Each team is copied through TeamRecord, so these entries match what GetTeam gives for the
    // same id.
    for (const CTeam* t : m_list->m_teams) teams.push_back(TeamRecord(t));
    return teams;
}

size_t CWorldPlayers::TeamCount() const {
    return m_list->m_teams.size();
}

bool CWorldPlayers::HasTeam(uint32_t id) const {
    return m_list->FindTeamById(id) != nullptr;
}

bool CWorldPlayers::GetTeam(uint32_t id, SSessionTeam* out) const {
    const CTeam* t = m_list->FindTeamById(id);
    if (t && out) *out = TeamRecord(t);
    return t != nullptr;
}

bool CWorldPlayers::FindTeamByName(const char* name, uint32_t* id) const {
    const CTeam* t = m_list->FindTeamByName(name);
    if (t && id) *id = t->m_id;
    return t != nullptr;
}

uint32_t CWorldPlayers::NewTeam(int32_t leaderId, const char* name) {
    // Only the new team's id is returned. Callers reach the team later through the list by that
    // id.
    return (new CTeam(m_list.get(), m_list->FindPlayerById(leaderId), name))->m_id;
}

void CWorldPlayers::AddTeam(const SSessionTeam& r) {
    // The record's id replaces whatever id the constructor gave. m_leaderId keeps the record's
    // value even when no such player exists yet, so ResolveTeamLeaders can find the leader once
    // the players are in.
    CTeam* t = new CTeam(m_list.get(), m_list->FindPlayerById(r.leaderId), r.name.c_str());
    t->m_id = r.id;
    t->m_leaderId = r.leaderId;
    t->m_keep = r.keep ? 1 : 0;
    t->m_kills = r.kills;
    t->m_harvested = r.harvested;
    t->m_scoreCounters[0] = r.scoreCounters[0];
    t->m_scoreCounters[1] = r.scoreCounters[1];
    t->m_scoreValue = r.scoreValue;
}

void CWorldPlayers::DeleteTeam(uint32_t id) {
    // An unknown id deletes a null pointer, which does nothing.
    delete m_list->FindTeamById(id);
}

// The loop ends only because deleting a team takes it off m_teams. Each pass deletes the current
// front.
void CWorldPlayers::DeleteTeams() {
    while (!m_list->m_teams.empty()) delete m_list->m_teams.front();
}

void CWorldPlayers::ResolveTeamLeaders() {
    // Run this after players are added or renumbered following AddTeam. A leader id with no player
    // gives the team whatever FindPlayerById returns for a miss, while m_leaderId is kept for a
    // later pass.
    for (CTeam* t : m_list->m_teams) t->m_leader = m_list->FindPlayerById(t->m_leaderId);
}

uint32_t CWorldPlayers::NextTeamId() const {
    return m_list->m_nextTeamId;
}

void CWorldPlayers::SetNextTeamId(uint32_t id) {
    m_list->m_nextTeamId = id;
}

// ---- races

std::vector<SSessionRace> CWorldPlayers::Races() const {
    std::vector<SSessionRace> races;
    // Each entry carries the race pointer beside its id and name, so callers can pass it straight
    // back to SetRace.
    for (const CRace* r : m_list->m_races) races.push_back({r->m_id, r->m_name.GetText(), r});
    return races;
}

void CWorldPlayers::ResolvePlayerRaces() {
    m_list->ResolvePlayerRaces();
}
