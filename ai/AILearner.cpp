#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cstdio>

#include "ai/AILearner.h"
#include "ai/AIManager.h"
#include "ai/LearningFiles.h"
#include "core/Math.h"
#include "core/VFSFile.h"
#include "world/World.h"

namespace {
// The sides' player ids.
constexpr int32_t kSides[2] = {2, 3};

// A share of matches won (0 of none) for the order of the file.
double Share(const CAILearner::SRecord& r) {
    return r.matches > 0 ? static_cast<double>(r.wins) / r.matches : 0.0;
}
}  // namespace

CAILearner::CAILearner(CAIManager& manager) : m_manager(manager), m_random(manager.m_seed ^ 0x5EA12u) {}

void CAILearner::Attach(CAIManager& manager) {
    // One manager owns one learner for its life.
    if (&manager != &m_manager) return;
    CWorld* world = m_manager.World();
    m_matchStart = world ? world->Query().GameTime() : 0;
    m_running = false;
    m_setUp = false;
    m_budget = kBudget;
}

void CAILearner::Execute(const std::string& line) {
    if (m_execute)
        m_execute(line);
    else
        m_manager.Execute(line.c_str());
}

void CAILearner::Print(const std::string& line) {
    if (CWorld* world = m_manager.World()) world->Console().Print(line.c_str());
}

int32_t CAILearner::UnitCount(int32_t playerId) const {
    CWorld* world = m_manager.World();
    return world ? static_cast<int32_t>(world->Query().UnitsOf(playerId).size()) : 0;
}

// ---- the statistics

bool CAILearner::OpenStatistics(const CAIManager& manager, CAIFile& file) {
    return manager.OpenLearningFile(manager.StatisticsPath(), AIFile_StatisticsNumbers, &file);
}

bool CAILearner::CreateStatistics(const char* path, CVFSFile& file) {
    return file.Open(path, CVFSFile::kModeWrite);
}

void CAILearner::ReadStatistics() {
    // Every fighting template takes part, with the counts the file gives it.
    m_records.clear();
    CWorld* world = m_manager.World();
    if (!world) return;
    for (const CUnitTemplate* t : world->Query().UnitTemplates())
        if (m_manager.Template(t).weaponCount != 0) m_records.push_back({t, 0, 0});
    CAIFile file;
    if (!OpenStatistics(m_manager, file)) return;
    for (SRecord& r : m_records) {
        float wins = 0.0f, matches = 0.0f;
        if (!file.AIFile_FindEntry(m_manager.Template(r.tmpl).name, &wins, &matches)) continue;
        // Counts that cannot be (more wins than matches, fewer than none)
        // start again from nothing.
        if (wins < 0.0f || matches < wins) continue;
        r.wins = Math_Truncate(wins);
        r.matches = Math_Truncate(matches);
    }
}

// Each place takes, in turn, every later record with a higher share than
// its own: equal shares come in the order the exchanges leave them.
void CAILearner::SortByShare(std::vector<SRecord>& records) {
    for (size_t i = 0; i < records.size(); ++i)
        for (size_t j = i + 1; j < records.size(); ++j)
            if (Share(records[j]) > Share(records[i])) std::swap(records[i], records[j]);
}

void CAILearner::WriteStatistics() {
    SortByShare(m_records);
    std::string text;
    for (const SRecord& r : m_records) {
        const float numbers[2] = {static_cast<float>(r.wins), static_cast<float>(r.matches)};
        text += AIFile_Line(m_manager.Template(r.tmpl).name, numbers, 2);
    }
    // Through a temporary file and a rename: a file cut short never stands.
    const std::string path = m_manager.StatisticsPath();
    CVFSFile file;
    bool written = CreateStatistics(path.c_str(), file);
    if (written) {
        written = file.Write(text.data(), static_cast<uint32_t>(text.size())) == text.size();
        written = file.Close() && written;
    }
    if (!written && !m_writeFailed) {
        m_writeFailed = true;
        Print("Cannot write " + path + ": the learning goes on without it");
    }
}

// ---- the matches

bool CAILearner::Pick() {
    m_side[0] = m_side[1] = nullptr;
    const int32_t count = static_cast<int32_t>(m_records.size());
    if (count < 2) return false;
    bool mobile = false;
    for (const SRecord& r : m_records) mobile = mobile || m_manager.Template(r.tmpl).speed > 0.0f;
    if (!mobile) return false;
    int32_t first = 0;
    do {
        first = m_random.Rand() % count;
    } while (!(m_manager.Template(m_records[static_cast<size_t>(first)].tmpl).speed > 0.0f));
    int32_t second = first;
    while (second == first) second = m_random.Rand() % count;
    m_side[0] = m_records[static_cast<size_t>(first)].tmpl;
    m_side[1] = m_records[static_cast<size_t>(second)].tmpl;
    return true;
}

bool CAILearner::SetUp() {
    CWorld* world = m_manager.World();
    if (!world || !m_side[0] || !m_side[1]) return false;
    for (const char* line :
         {"View_GameSceneCenterX (0);", "View_GameSceneCenterY (0);", "scene_bgcolor_red (64);",
          "scene_bgcolor_green (0);", "scene_bgcolor_blue (120);", "srv_GameSpeed (20);"})
        Execute(line);
    int32_t left, top, right, bottom;
    world->Query().MapRect(&left, &top, &right, &bottom);
    float corner[2][2];
    corner[0][0] = m_random.Random01() * static_cast<float>(left) + 20.0f;
    corner[0][1] = m_random.Random01() * static_cast<float>(top) - 20.0f;
    corner[1][0] = m_random.Random01() * static_cast<float>(right) - 20.0f;
    corner[1][1] = m_random.Random01() * static_cast<float>(bottom) + 20.0f;
    int32_t id = kFirstUnitId;
    for (int side = 0; side < 2; ++side) {
        const CWorldQuery::SUnitTemplate t = m_manager.Template(m_side[side]);  // a copy: the rows run below
        SPlayerView player;
        if (!world->Query().Player(kSides[side], &player)) return false;
        const int32_t spacing = 2 - Math_Truncate(t.footprint * -2.0f);
        const float cost = t.expense;
        // A cost of -10 or less would divide by nothing or less: such a
        // template's rows are as long as the most units a side has.
        const float divisor = cost + 10.0f > 0.0f ? cost + 10.0f : 1.0f;
        const int32_t bought = std::min(kMaxUnits, Math_Truncate(static_cast<float>(m_budget) / divisor));
        const int32_t perRow = std::max(1, Math_Truncate(Math_Sqrt(static_cast<float>(bought))));
        float spent = 0.0f;
        for (int32_t i = 0; i < kMaxUnits && m_budget > 0; ++i) {
            spent += cost;
            const float x = static_cast<float>(i / perRow * spacing) + corner[side][0];
            const float z = static_cast<float>(i % perRow * spacing) + corner[side][1];
            char line[400];
            std::snprintf(line, sizeof line, "AI_Create(\"%s\", %f, %f, %d, %d, %d, 0.000, 0.000);\n", t.name,
                          static_cast<double>(x), static_cast<double>(z), static_cast<int>(player.ownerId), 3,
                          static_cast<int>(id++));
            Execute(line);
            if (spent >= static_cast<float>(m_budget)) break;
        }
    }
    m_setUp = true;
    return true;
}

bool CAILearner::IsWaitingForUnits() {
    if (!m_setUp) return false;
    for (int32_t side : kSides)
        if (m_manager.Find(side) && UnitCount(side) < 1) return true;
    m_setUp = false;
    return false;
}

bool CAILearner::StartMatch() {
    CWorld* world = m_manager.World();
    if (!world || m_manager.MapName().empty()) {
        Print("AI_StartLearn: learning matches need a map");
        return false;
    }
    // The scene is cleared on this machine alone: no other machine may play.
    for (const SPlayerView& p : world->Query().Players())
        if (!p.neutral && !p.computer && !m_manager.IsLocalPlayer(p.id)) {
            Print("AI_StartLearn: learning matches run in a game of this machine alone");
            return false;
        }
    m_writeFailed = false;
    m_matches = 0;
    ReadStatistics();
    if (!Pick()) {
        Print("AI_StartLearn: fewer than two fighting units, or none that moves");
        // (a learning under way ends whole)
        if (m_running) Finish();
        return false;
    }
    // From here on learning has begun: whatever stops it ends it whole
    // (Finish), as AI_StopLearn does.
    m_running = true;
    world->ClearObjects();
    // Units made from nothing in a running game are cheats: the session
    // takes them only with cheats on.
    if (m_manager.CheatsOff()) {
        m_manager.SetCheats(true);
        m_cheatsTurnedOn = true;
    }
    // The two sides: computer players of the races of their first units
    // (the row says why one cannot be added).
    for (int side = 0; side < 2; ++side) {
        if (m_manager.Find(kSides[side])) continue;
        char line[300];
        std::snprintf(line, sizeof line, "AI_AddCommander(%d, \"%s\");", static_cast<int>(kSides[side]),
                      m_manager.Template(m_side[side]).raceName);
        Execute(line);
    }
    for (const auto& cp : m_manager.Players()) cp->m_learningMatch = true;
    m_matchStart = world->Query().GameTime();
    if (!m_manager.Find(kSides[0]) || !m_manager.Find(kSides[1]) || !SetUp()) {
        Finish();
        return false;
    }
    return true;
}

void CAILearner::StopMatch() {
    // At once: the match under way counts for neither side.
    if (m_running) Finish();
}

void CAILearner::Finish() {
    m_running = false;
    m_setUp = false;
    if (CWorld* world = m_manager.World()) world->ClearObjects();
    for (int32_t side : kSides) m_manager.RemoveCommander(side);
    Execute("srv_GameSpeed (1);");
    if (m_cheatsTurnedOn) m_manager.SetCheats(false);
    m_cheatsTurnedOn = false;
    Print("Learning stopped after " + std::to_string(m_matches) + " matches");
}

void CAILearner::NextMatch() {
    CWorld* world = m_manager.World();
    if (!world) return;
    world->ClearObjects();
    m_matchStart = world->Query().GameTime();
    if (Pick() && SetUp()) return;
    Print("Learning stops: no match can be staged");
    Finish();
}

void CAILearner::End(int winner) {
    ++m_matches;
    if (winner < 0) return;
    for (SRecord& r : m_records)
        for (int side = 0; side < 2; ++side)
            if (r.tmpl == m_side[side]) {
                ++r.matches;
                if (winner == kSides[side]) ++r.wins;
            }
    WriteStatistics();
}

void CAILearner::Tick() {
    if (!m_running) return;
    CWorld* world = m_manager.World();
    if (!world) return;
    const uint64_t elapsed = world->Query().GameTime() - m_matchStart;
    // A match runs out after its time, the wait for its units included.
    if (elapsed > m_matchTime) {
        End(-1);
    } else {
        if (IsWaitingForUnits()) return;
        const bool gone[2] = {UnitCount(kSides[0]) < 1, UnitCount(kSides[1]) < 1};
        if (!gone[0] && !gone[1]) return;
        End(gone[0] && gone[1] ? 0 : gone[0] ? kSides[1] : kSides[0]);
    }
    NextMatch();
}
