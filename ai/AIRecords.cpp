#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The computer players' saved records (AIRecords.h): a player's record
// taken and given back, and the manager's side of saving and loading.
#include <algorithm>
#include <limits>

#include "ai/AIGroup.h"
#include "ai/AIManager.h"
#include "ai/AIRecords.h"
#include "ai/ComputerPlayer.h"
#include "core/StateArchive.h"
#include "netgame/NetGame.h"
#include "world/World.h"

// ---- the danger grid

void CAreaGrid::Save(SComputerPlayerRecord& r) const {
    r.rows = static_cast<uint32_t>(m_rows);
    r.columns = static_cast<uint32_t>(m_columns);
    r.count = static_cast<uint32_t>(m_cells.size());
    r.scale = 1;
    const int32_t rect[4] = {m_left, m_top, m_right, m_bottom};
    std::copy(rect, rect + 4, r.rect);
    std::copy(rect, rect + 4, r.bounds);
    r.cells = m_cells;
}

void CAreaGrid::Load(const SComputerPlayerRecord& r) {
    Init(r.rect[0], r.rect[1], r.rect[2], r.rect[3]);
    if (r.cells.size() == m_cells.size()) m_cells = r.cells;
}

// ---- a computer player

void CComputerPlayer::SaveState(SComputerPlayerRecord& r) const {
    const uint64_t now = m_world.Query().GameTime();
    auto since = [now](uint64_t t) { return t <= now ? now - t : 0; };
    r = SComputerPlayerRecord();
    r.fileIndex = static_cast<uint32_t>(m_manager.FileIndex());
    r.learningMatch = m_learningMatch ? 1 : 0;
    r.harvestPossible = m_harvestPossible ? 1 : 0;
    r.sinceAttack = since(m_lastAttack);
    r.sinceDecay = since(m_lastDecay);
    r.sinceWarp = since(m_lastWarp);
    r.sinceBuild = since(m_lastBuild);
    m_grid.Save(r);
}

bool CComputerPlayer::CheckState(const SComputerPlayerRecord& r, std::string* why, const uint64_t* now,
                                 const int32_t* mapRect) const {
    // The map the record is held against: the one given (a saved game's
    // own, known before its map has loaded), else the world's.
    int32_t rect[4];
    if (mapRect)
        std::copy(mapRect, mapRect + 4, rect);
    else
        m_world.Query().MapRect(&rect[0], &rect[1], &rect[2], &rect[3]);
    return ComputerRecord_Check(r, rect, now ? *now : std::numeric_limits<uint64_t>::max(), why);
}

void CComputerPlayer::LoadState(const SComputerPlayerRecord& r, uint64_t now) {
    const CWorldQuery& q = m_world.Query();
    // The generator starts again from the game time and the player, so the
    // game that saved and every game loaded from its file draw alike; the
    // parameters are rolled again from it, as a new computer player's are.
    m_random.Seed(AIManager_PlayerSeed(static_cast<uint32_t>(now ^ (now >> 32)), m_playerId));
    m_parameters = AIParameter_Defaults();
    for (CAIParameter& p : m_parameters) Reroll(p);
    // Then as a map load starts it (its race, its build tree, the learning
    // files of the saved difficulty), and the record's values.
    m_manager.m_fileIndex = static_cast<int32_t>(r.fileIndex);
    m_raceChosen = true;
    Reset();
    m_learningMatch = r.learningMatch != 0;
    m_harvestPossible = r.harvestPossible != 0;
    m_lastAttack = now - r.sinceAttack;
    m_lastDecay = now - r.sinceDecay;
    m_lastWarp = now - r.sinceWarp;
    m_lastBuild = now - r.sinceBuild;
    m_grid.Load(r);
    // The start is the game's: the delays from the start count from there.
    m_phase = 0;
    m_start = 0;
    m_now = now;
    m_elapsed = now;
    // Every unit of the game is new to it (sorted into groups again); what
    // the units lost and destroyed so far counts as folded into the grid.
    m_newUnits.clear();
    m_folded.clear();
    for (const SUnitView& u : q.AllUnits()) {
        m_newUnits.push_back(u.id);
        m_folded[u.id] = {u.valueLost, u.valueDestroyed};
    }
}

// ---- the manager

void CAIManager::SaveState(CStateArchive& ar) {
    std::vector<int32_t> players;
    if (m_world)
        for (const SPlayerView& p : m_world->Query().Players())
            if (p.computer && !p.neutral) players.push_back(p.id);
    SaveState(ar, players);
}

void CAIManager::SaveState(CStateArchive& ar, const std::vector<int32_t>& players) {
    ForgetTemplates();
    int32_t rect[4] = {0, 0, 0, 0};
    if (m_world) m_world->Query().MapRect(&rect[0], &rect[1], &rect[2], &rect[3]);
    std::vector<std::pair<CComputerPlayer*, SComputerPlayerRecord>> restart;
    for (int32_t id : players) {
        CComputerPlayer* cp = Find(id);
        SComputerPlayerRecord r = SComputerPlayerRecord::Fresh(static_cast<uint32_t>(m_fileIndex), rect);
        if (cp && cp->Active()) {
            cp->SaveState(r);
            restart.emplace_back(cp, r);
        }
        ComputerRecord_Transfer(ar, r);
    }
    // The computer players this machine runs go on from what the file keeps,
    // as a game loaded from it does.
    if (!restart.empty() && m_world) {
        const uint64_t now = m_world->Query().GameTime();
        for (auto& e : restart) e.first->LoadState(e.second, now);
        RestartShared();
    }
}

void CAIManager::RestartShared() {
    ForgetTemplates();
    m_units.all = m_world->Query().AllUnits();
    m_units.index.clear();
    m_lastSeenId = -1;
    for (size_t i = 0; i < m_units.all.size(); ++i) {
        m_units.index[m_units.all[i].id] = i;
        m_lastSeenId = std::max(m_lastSeenId, m_units.all[i].id);
    }
    m_bases.clear();
    UpdateBases(m_units);
}

bool CAIManager::LoadState(CStateArchive& ar, const std::vector<int32_t>& players, std::string* why) {
    if (!m_world || !m_net) {
        if (why) *why = "no session";
        return false;
    }
    // What the records are held against: the saved game's own map and the
    // time it resumes with (the file is checked before its map has loaded
    // here).
    const CSavedGames::SSavedGameChecked& saved = m_net->SavedGames().SavedGameChecked();
    return ReadState(ar, players, why, saved.gameTime, saved.mapRect);
}

bool CAIManager::ReadState(CStateArchive& ar, const std::vector<int32_t>& players, std::string* why,
                           uint64_t now, const int32_t rect[4]) {
    ForgetTemplates();
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    if (!m_world) return fail("no world");
    std::vector<SComputerPlayerRecord> records(players.size());
    for (SComputerPlayerRecord& r : records)
        if (!ComputerRecord_Transfer(ar, r))
            return fail("the computer players' records are damaged or cut short");
    for (size_t i = 0; i < records.size(); ++i) {
        std::string reason;
        if (!ComputerRecord_Check(records[i], rect, now, &reason))
            return fail("computer player " + std::to_string(players[i]) + ": " + reason);
    }
    // Only the host plays computer players: another machine reads the block
    // and leaves it.
    if (!ar.IsApplying() || (m_net && !m_net->IsHosting())) return true;
    // The computer players are the file's: one it does not name plays no
    // more.
    m_players.erase(std::remove_if(m_players.begin(), m_players.end(),
                                   [&players](const std::unique_ptr<CComputerPlayer>& p) {
                                       return std::find(players.begin(), players.end(), p->PlayerId()) ==
                                              players.end();
                                   }),
                    m_players.end());
    for (size_t i = 0; i < players.size(); ++i) {
        CComputerPlayer* cp = Find(players[i]);
        if (!cp) {
            // A player of the saved game that a computer played: this
            // machine plays it again.
            if (m_net) m_world->MarkPlayedHere(players[i]);
            m_players.emplace_back(
                new CComputerPlayer(*this, *m_world, players[i], AIManager_PlayerSeed(m_seed, players[i])));
            cp = m_players.back().get();
        }
        cp->LoadState(records[i], now);
    }
    RestartShared();
    return true;
}

bool CAIManager::LoadState(const uint8_t* data, size_t size, std::string* why) {
    if (!m_world) return false;
    std::vector<int32_t> players;
    for (const SPlayerView& p : m_world->Query().Players())
        if (p.computer && !p.neutral) players.push_back(p.id);
    // Held against the world as it stands.
    const uint64_t now = m_world->Query().GameTime();
    int32_t rect[4];
    m_world->Query().MapRect(&rect[0], &rect[1], &rect[2], &rect[3]);
    CStateArchive check(data, size, CStateArchive::kCheck);
    if (!ReadState(check, players, why, now, rect)) return false;
    if (check.GetRemaining() != 0) {
        if (why) *why = "bytes after the computer players' records";
        return false;
    }
    CStateArchive apply(data, size, CStateArchive::kApply);
    return ReadState(apply, players, why, now, rect);
}
