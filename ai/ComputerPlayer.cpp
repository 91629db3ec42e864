#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "ai/AIGroup.h"
#include "ai/AIManager.h"
#include "ai/ComputerPlayer.h"
#include "ai/LearningFiles.h"
#include "core/Math.h"
#include "core/StrBuf.h"
#include "world/World.h"

namespace {
constexpr uint64_t kSecond = 1000000;  // an "AI second" of game time
// Whether more than the delay (in AI seconds, of either sign) passed in the
// game time: a delay below 0 has always passed.
bool Passed(uint64_t passed, int32_t delay) {
    return delay < 0 || passed > static_cast<uint64_t>(delay) * kSecond;
}
constexpr uint64_t kDecayTime = 5000000;  // game time between two fadings of the grid
constexpr int32_t kPhaseCount = CComputerPlayer::kPhases;
constexpr float kParameterLimit = 1000000.0f;

// The parameters in the order they are made: name, kind, default, spread.
const CAIParameter kParameters[AIParameter_Count] = {
    {"minDistanceBetweenBuildings", CAIParameter::kInt, 4, 1, 0},
    {"minDistanceForGroup", CAIParameter::kInt, 3, 1, 0},
    {"DefendRadius", CAIParameter::kInt, 15, 5, 0},
    {"buildDelay", CAIParameter::kInt, 0, 0, 0},
    {"FirstAttackDelay", CAIParameter::kInt, 180, 30, 0},
    {"FirstSpyDelay", CAIParameter::kInt, 60, 0, 0},
    {"AttackDelay", CAIParameter::kInt, 10, 3, 0},
    {"InstantAttack", CAIParameter::kBool, 0, 0, 0},
    {"NrOfGroupsAttackingTogether", CAIParameter::kInt, 1, 0, 0},  // read from the files; no decision uses it
    {"wantNumberOfAttackingGroups", CAIParameter::kInt, 5, 2, 0},
    {"wantNumberOfDefendingGroups", CAIParameter::kInt, 5, 2, 0},
    {"wantNumberOfSpyingGroups", CAIParameter::kInt, 5, 2, 0},
    {"numberInAttackGroups", CAIParameter::kInt, 8, 2, 0},
    {"numberInDefendGroups", CAIParameter::kInt, 4, 1, 0},
    {"numberInSpyGroups", CAIParameter::kInt, 2, 1, 0},
    {"cheating", CAIParameter::kInt, 70, 0, 0},
    {"lowResources", CAIParameter::kInt, 4000, 1000, 0},
    {"lowEnergy", CAIParameter::kInt, 100, 20, 0},
    {"attackDistanceIncrement", CAIParameter::kFloat, 25.0f, 5.0f, 0},
    {"forgettingForCollisionGrid", CAIParameter::kInt, 5, 1, 0},
    {"minDistanceToOwnUnitsForWarpNukeToLaunch", CAIParameter::kInt, 10, 2, 0},
    {"timeBetweenWarpTargetUpdates", CAIParameter::kInt, 10, 0, 0},
};
}  // namespace

static_assert(static_cast<int>(CComputerPlayer::kParameterCount) == AIParameter_Count,
              "one row per parameter");

std::vector<CAIParameter> AIParameter_Defaults() {
    return std::vector<CAIParameter>(kParameters, kParameters + AIParameter_Count);
}

void AIParameter_Reroll(CAIParameter& p, CRandomStream& random) {
    switch (p.kind) {
        case CAIParameter::kInt: {
            const int32_t def = static_cast<int32_t>(p.def), spread = static_cast<int32_t>(p.spread);
            p.value = static_cast<float>(spread < 1 ? def : random.Rand() % (2 * spread) + def - spread);
            break;
        }
        case CAIParameter::kFloat:
            p.value = p.spread <= 0.0f ? p.def : random.Random01() * p.spread * 2.0f + p.def - p.spread;
            break;
        case CAIParameter::kBool:
            p.value = p.def != 0.0f ? 1.0f : 0.0f;
            break;
    }
}

bool CAIParameter::Read(const CAIFile& file) {
    CAIParameter& p = *this;
    float first = 0.0f, second = 0.0f;
    if (!(kind == kFloat ? file.AIFile_FindFloatEntry(name, &first, &second)
                         : file.AIFile_FindEntry(name, &first, &second)))
        return false;
    // A number the file cannot mean (not finite, or beyond what any
    // setting needs) is cut to +-1,000,000; an int parameter is whole.
    auto sane = [&p](float v) {
        v = v == v && v < kParameterLimit ? (v > -kParameterLimit ? v : -kParameterLimit) : kParameterLimit;
        return p.kind == CAIParameter::kFloat ? v : static_cast<float>(Math_Truncate(v));
    };
    first = sane(first);
    second = sane(second);
    if (p.kind == CAIParameter::kBool) {
        // A first number other than 0 switches it on; 0 leaves it as it is.
        if (first != 0.0f) p.def = 1.0f;
    } else {
        // A spread above the default is cut to the default.
        p.def = first;
        p.spread = second > first ? first : second;
    }
    return true;
}

CComputerPlayer::CComputerPlayer(CAIManager& manager, CWorld& world, int32_t playerId, uint32_t seed)
    : m_manager(manager), m_world(world), m_playerId(playerId), m_random(seed) {
    char name[32];
    std::snprintf(name, sizeof name, "Computer %d", static_cast<int>(playerId));
    m_name = name;
    m_parameters = AIParameter_Defaults();
    for (CAIParameter& p : m_parameters) Reroll(p);
    m_units = &m_noUnits;
}

CComputerPlayer::~CComputerPlayer() = default;

void CComputerPlayer::Reroll(CAIParameter& p) {
    AIParameter_Reroll(p, m_random);
}

void CComputerPlayer::Reset() {
    // The templates as they are now (a script may have changed them).
    m_manager.ForgetTemplates();
    const std::string& map = m_manager.MapName();
    if (map.empty()) return;
    const CWorldQuery& q = m_world.Query();
    SPlayerView player;
    if (!q.Player(m_playerId, &player)) return;
    m_raceName = m_manager.RaceNameOf(m_playerId);
    m_newUnits.clear();
    m_groups.clear();
    for (int32_t& c : m_groupCount) c = 0;
    int32_t left, top, right, bottom;
    q.MapRect(&left, &top, &right, &bottom);
    m_grid.Init(left, top, right, bottom);
    m_folded.clear();
    m_now = m_start = m_lastAttack = m_lastBuild = m_lastDecay = m_lastWarp = q.GameTime();
    m_harvestPossible = true;
    m_sites.clear();
    m_helpers.clear();
    BuildBuildableList();
    BuildTree();
    ReadInitParameters();
    ReadTemplateFiles();
    m_active = true;
    m_learningMatch = false;
}

void CComputerPlayer::AddUnit(int32_t id) {
    if (m_active) m_newUnits.push_back(id);
}

std::vector<const SUnitView*> CComputerPlayer::Own() const {
    std::vector<const SUnitView*> own;
    for (const SUnitView& u : m_units->all)
        if (u.ownerId == m_playerId) own.push_back(&u);
    return own;
}

const SAIBase* CComputerPlayer::BaseOf(int32_t playerId) const {
    return m_manager.BaseOf(playerId);
}

// ---- the tick

int32_t CComputerPlayer::CheatShare() const {
    if (!m_active) return 0;
    const int32_t share = IntParameter(kCheating);
    return share < 0 ? 0 : share > 100 ? 100 : share;
}

void CComputerPlayer::Update(const SAIUnits& units) {
    if (!m_active) return;
    m_units = &units;
    const uint64_t time = m_world.Query().GameTime();
    m_now = time;
    m_elapsed = m_now - m_start;
    // The cheat (a share of what the player spends and of its energy
    // deficit given back) is the world's, on every machine in the same tick
    // (CPlayer::CheatFactor); the manager sends the share when it changes.
    BuildStep();
    switch (m_phase) {
        case 0:
            PhaseBases();
            break;
        case 1:
            PhaseCensus();
            break;
        case 2:
            PhaseSort();
            break;
        case 4:
            PhaseDefend();
            break;
        case 5:
            PhaseHarvest();
            break;
        case 6:
            PhaseGroups();
            break;
        case 7:
            PhaseDangerGrid();
            break;
        case 8:
            PhaseWarp();
            break;
        default:
            // 3, 9 and 10: nothing.
            break;
    }
    m_phase = m_phase + 1 >= kPhaseCount ? 0 : m_phase + 1;
    m_units = &m_noUnits;
}

void CComputerPlayer::PhaseBases() {
    m_manager.UpdateBases(*m_units);
}

void CComputerPlayer::DropLostMembers() {
    std::vector<std::unique_ptr<CAIGroup>> kept;
    for (auto& g : m_groups) {
        g->m_members.erase(std::remove_if(g->m_members.begin(), g->m_members.end(),
                                          [this](int32_t id) { return !m_units->Find(id); }),
                           g->m_members.end());
        if (!g->IsEmpty()) kept.push_back(std::move(g));
    }
    m_groups.swap(kept);
}

void CComputerPlayer::PhaseCensus() {
    DropLostMembers();
    for (int32_t& c : m_groupCount) c = 0;
    for (auto& g : m_groups)
        if (g->m_role >= 0 && g->m_role < 4) ++m_groupCount[g->m_role];
}

void CComputerPlayer::PhaseSort() {
    std::vector<int32_t> waiting;
    for (int32_t id : m_newUnits) {
        const SUnitView* u = m_units->Find(id);
        if (!u) continue;  // gone
        if (u->ownerId != m_playerId) continue;
        if (u->scripted || !u->complete) {
            waiting.push_back(id);  // a script's, or still being built: a later sorting
            continue;
        }
        if (u->mobile && u->armed) SortUnit(*u);
    }
    m_newUnits.swap(waiting);
}

void CComputerPlayer::SortUnit(const SUnitView& u) {
    int32_t role = kRoleAttack;
    if (!m_learningMatch) {
        const int32_t attack = Passed(m_elapsed, IntParameter(kFirstAttackDelay))
                                   ? IntParameter(kWantAttackingGroups) / (m_groupCount[kRoleAttack] + 1)
                                   : -1;
        const int32_t spy = Passed(m_elapsed, IntParameter(kFirstSpyDelay)) && u.radius <= 0.5f
                                ? IntParameter(kWantSpyingGroups) / (m_groupCount[kRoleSpy] + 1)
                                : -1;
        const int32_t defend = IntParameter(kWantDefendingGroups) / (m_groupCount[kRoleDefend] + 1);
        role = defend >= spy && defend >= attack ? kRoleDefend
               : spy >= defend && spy >= attack  ? kRoleSpy
                                                 : kRoleAttack;
    }
    for (auto& g : m_groups)
        if (g->m_role == role && !g->m_full) {
            g->AddUnit(u.id);
            return;
        }
    std::unique_ptr<CAIGroup> g(new CAIGroup(*this));
    g->m_role = role;
    const EParameter size = role == kRoleAttack   ? kNumberInAttackGroups
                            : role == kRoleDefend ? kNumberInDefendGroups
                                                  : kNumberInSpyGroups;
    Reroll(m_parameters[size]);
    g->m_size = IntParameter(size);
    ++m_groupCount[role];
    g->AddUnit(u.id);
    m_groups.push_back(std::move(g));
}

void CComputerPlayer::PhaseDefend() {
    const CWorldQuery& q = m_world.Query();
    // The intruder: the enemy's armed unit nearest to one of the player's
    // structures, within the defend radius.
    const float radius = static_cast<float>(IntParameter(kDefendRadius));
    float nearest = radius * radius;
    int32_t intruder = -1;
    std::vector<const SUnitView*> own = Own();
    std::vector<const SUnitView*> enemies;
    for (const SUnitView& e : m_units->all)
        if (e.armed && e.ownerId != m_playerId && !q.Allied(m_playerId, e.ownerId)) enemies.push_back(&e);
    for (const SUnitView* s : own) {
        if (s->mobile || (s->tmpl && Tmpl(s->tmpl).friendly)) continue;
        for (const SUnitView* e : enemies) {
            const float d = DistanceSquared2D(s->x, s->z, e->x, e->z);
            if (d < nearest) {
                nearest = d;
                intruder = e->id;
            }
        }
    }
    if (intruder >= 0) {
        bool taken = false;
        for (auto& g : m_groups) taken = taken || g->m_target == intruder;
        if (!taken) {
            const SUnitView* e = m_units->Find(intruder);
            CAIGroup* best = nullptr;
            float bestD = radius * 4.0f * radius * 4.0f;
            for (auto& g : m_groups) {
                const SUnitView* leader = m_units->Find(g->m_leader);
                if (g->m_state == CAIGroup::kAttacking || !leader) continue;
                const float d = DistanceSquared2D(leader->x, leader->z, e->x, e->z);
                if (d < bestD) {
                    bestD = d;
                    best = g.get();
                }
            }
            if (best) {
                DebugPrintf("Sending group to attack dangerous unit!");
                best->SetAttackTarget(intruder, true);
            }
        }
    }
    // Every idle group that is full acts by its role; in a learning match
    // an attack group that is not full goes too (no more units come, and a
    // side's last few units would wait for ever).
    for (auto& g : m_groups) {
        if (g->m_state != CAIGroup::kIdle || !(g->m_full || (m_learningMatch && g->m_role == kRoleAttack)))
            continue;
        if (g->m_role == kRoleAttack) {
            if (!m_learningMatch) {
                if (!Passed(m_elapsed, IntParameter(kFirstAttackDelay))) {
                    DebugPrintf("Haven\xB4t reached first attack time!");
                    continue;
                }
                if (!Passed(m_now - m_lastAttack, IntParameter(kAttackDelay))) continue;
            }
            const int32_t target = g->PickAttackTarget();
            if (target < 0) continue;
            const SUnitView* t = m_units->Find(target);
            DebugPrintf("Sending group to attack %s!", t && t->tmpl ? Tmpl(t->tmpl).name : "");
            const bool instant = m_parameters[kInstantAttack].value != 0.0f;
            g->SetAttackTarget(target, instant);
            m_lastAttack = m_now;
        } else if (g->m_role == kRoleDefend) {
            // The most valuable structure or harvester that no group guards.
            const SUnitView* best = nullptr;
            for (const SUnitView* u : own) {
                bool guarded = false;
                for (auto& o : m_groups) guarded = guarded || o->m_guarded == u->id;
                if (guarded || ((u->mobile || u->armed) && !u->harvester)) continue;
                if (!best || u->cost > best->cost) best = u;
            }
            if (best) {
                DebugPrintf("Sending group to defend %s!", best->tmpl ? Tmpl(best->tmpl).name : "");
                g->Guard(best->id);
            }
        } else if (g->m_role == kRoleSpy) {
            DebugPrintf("Sending group to spy!");
            g->StartSpy();
        }
    }
}

void CComputerPlayer::PhaseHarvest() {
    // An idle harvester is told to harvest where it stands: its order finds
    // the nearest field of its kind from there.
    for (const SUnitView* u : Own()) {
        if (!u->harvester || !u->complete || u->running || u->orders || u->scripted) continue;
        m_world.Commands().HarvestAt({u->id}, u->x, u->z, 0);
    }
}

void CComputerPlayer::PhaseGroups() {
    DropLostMembers();
    for (size_t i = 0; i < m_groups.size(); ++i) m_groups[i]->Update();
}

void CComputerPlayer::FlushUnitToGrid(int32_t id, float x, float z, float valueLost, float valueDestroyed,
                                      bool left) {
    std::pair<float, float>& folded = m_folded[id];
    const float lost = valueLost - folded.first;
    if (lost > 10.0f) {
        m_grid.AddAround(x, z, Math_Truncate(lost * 0.1f));
        folded.first = valueLost;
    }
    const float destroyed = valueDestroyed - folded.second;
    if (destroyed > 10.0f) {
        m_grid.AddAround(x, z, Math_Truncate(destroyed * -0.1f));
        folded.second = valueDestroyed;
    }
    if (left) m_folded.erase(id);
}

void CComputerPlayer::PhaseDangerGrid() {
    // Each of the player's own units: what it lost or destroyed since the
    // grid last took it, once it is more than 10 (lost value raises the
    // cells around it, destroyed value lowers them). Every unit's changes
    // reach the grid as they happen too (CAIManager::UnitValuesChanged).
    for (const SUnitView* u : Own())
        FlushUnitToGrid(u->id, u->x, u->z, u->valueLost, u->valueDestroyed, false);
    if (m_now - m_lastDecay > kDecayTime) {
        m_grid.Fade();
        m_lastDecay = m_now;
    }
}

// ---- warp nukes and warp units

// Each own nuke without an order is launched at the target it finds among
// the units of an enemy drawn for it; a warp unit moves toward the enemy
// drawn for it once more than "timeBetweenWarpTargetUpdates" game-time
// units (not AI seconds) passed since the last warp move, and the period
// starts again whether it found a target or not (so the first warp unit
// due moves). A nuke that has an order already is on its way.
void CComputerPlayer::PhaseWarp() {
    SPlayerView player;
    const float ratio = m_world.Query().Player(m_playerId, &player) ? player.energyRatio : 0.0f;
    const int32_t period = IntParameter(kTimeBetweenWarpTargetUpdates);
    float x, z;
    for (const SUnitView* u : Own()) {
        if (!u->tmpl || !u->complete || u->scripted) continue;
        if (Tmpl(u->tmpl).warpNuke) {
            if (u->running || u->orders) continue;
            const int32_t enemy = PickTargetPlayer();
            if (enemy >= 0 && PickNukeTarget(*u, enemy, ratio, &x, &z))
                m_world.Commands().AttackGround({u->id}, x, z, 0);
        } else if (Tmpl(u->tmpl).canWarp &&
                   (period < 0 || m_now - m_lastWarp > static_cast<uint64_t>(period))) {
            const int32_t enemy = PickTargetPlayer();
            if (enemy >= 0 && PickWarpTarget(enemy, &x, &z)) IssueMoveNear(u->id, x, z, 0.0f);
            m_lastWarp = m_now;
        }
    }
}

// The enemy's unit whose burst destroys most: the nuke value of a unit is
// the cost of the enemy's units within the nuke's DamageRadius of it. Units
// within "minDistanceToOwnUnitsForWarpNukeToLaunch" of an own unit are
// passed over, and so are those an enemy's anti-warp unit covers (its
// WarpMaxRange, finished or still being built) and those beyond the nuke's reach (WarpMaxRange x the
// energy ratio), where the world would refuse the jump.
bool CComputerPlayer::PickNukeTarget(const SUnitView& nuke, int32_t enemy, float ratio, float* x,
                                     float* z) const {
    const CWorldQuery& q = m_world.Query();
    const float minDistance = static_cast<float>(IntParameter(kMinDistanceToOwnUnitsForWarpNuke));
    const float reach = Tmpl(nuke.tmpl).warpMaxRange * ratio;
    const float blast = Tmpl(nuke.tmpl).damageRadius;
    std::vector<const SUnitView*> own, theirs, jammers;
    for (const SUnitView& u : m_units->all) {
        if (u.ownerId == m_playerId)
            own.push_back(&u);
        else if (u.ownerId == enemy)
            theirs.push_back(&u);
        if (u.tmpl && Tmpl(u.tmpl).antiWarp && u.ownerId != m_playerId && !q.Allied(m_playerId, u.ownerId))
            jammers.push_back(&u);
    }
    const SUnitView* best = nullptr;
    float bestValue = 0.0f;
    for (const SUnitView* t : theirs) {
        if (DistanceSquared2D(nuke.x, nuke.z, t->x, t->z) > reach * reach) continue;
        bool skip = false;
        for (const SUnitView* o : own)
            skip = skip || DistanceSquared2D(o->x, o->z, t->x, t->z) < minDistance * minDistance;
        for (const SUnitView* j : jammers) {
            const float r = Tmpl(j->tmpl).warpMaxRange;
            skip = skip || DistanceSquared2D(j->x, j->z, t->x, t->z) < r * r;
        }
        if (skip) continue;
        float value = 0.0f;
        for (const SUnitView* o : theirs)
            if (DistanceSquared2D(o->x, o->z, t->x, t->z) < blast * blast) value += o->cost;
        if (!best || value > bestValue) {
            best = t;
            bestValue = value;
        }
    }
    if (!best) return false;
    *x = best->x;
    *z = best->z;
    return true;
}

// The enemy's first unit that harvesters serve (its template has a
// harvester that can harvest: a depot); without one, the unit whose
// template gives the most energy (the first of those that give as much).
bool CComputerPlayer::PickWarpTarget(int32_t enemy, float* x, float* z) const {
    const SUnitView* best = nullptr;
    for (const SUnitView& u : m_units->all) {
        if (u.ownerId != enemy || !u.tmpl) continue;
        if (Tmpl(u.tmpl).harvester) {
            best = &u;
            break;
        }
        if (!best || Tmpl(u.tmpl).givesEnergy > Tmpl(best->tmpl).givesEnergy) best = &u;
    }
    if (!best) return false;
    *x = best->x;
    *z = best->z;
    return true;
}

// ---- orders

void CComputerPlayer::IssueMove(int32_t unit, float x, float z) {
    // A unit a map script commands is left to it (the world moves only
    // units that drive or warp).
    const SUnitView* u = m_units->Find(unit);
    if (!u || u->scripted) return;
    int32_t left, top, right, bottom;
    m_world.Query().MapRect(&left, &top, &right, &bottom);
    const float r = u->radius;
    x = std::max(static_cast<float>(left) + r, std::min(static_cast<float>(right) - r, x));
    z = std::max(static_cast<float>(bottom) + r, std::min(static_cast<float>(top) - r, z));
    m_world.Commands().Move({unit}, x, z, 0);
}

void CComputerPlayer::IssueMoveNear(int32_t unit, float x, float z, float radius) {
    const float angle = DegToRad(static_cast<float>(m_random.Rand() % 360));
    IssueMove(unit, x + Math_Sin(angle) * radius, z + Math_Cos(angle) * radius);
}

void CComputerPlayer::IssueAttack(const std::vector<int32_t>& units, int32_t target) {
    if (!units.empty()) m_world.Commands().Attack(units, target, 0);
}

void CComputerPlayer::StopUnits(const std::vector<int32_t>& units) {
    std::vector<int32_t> free;
    for (int32_t id : units) {
        const SUnitView* u = m_units->Find(id);
        if (u && !u->scripted) free.push_back(id);
    }
    if (!free.empty()) m_world.Commands().Stop(free);
}

int32_t CComputerPlayer::PickTargetPlayer() {
    // Among the players not allied with this one (the neutral player, the
    // map's own objects, is listed with no side).
    const CWorldQuery& q = m_world.Query();
    std::vector<int32_t> enemies;
    for (const SPlayerView& p : q.Players())
        if (!p.neutral && p.id != m_playerId && !q.Allied(m_playerId, p.id)) enemies.push_back(p.id);
    if (enemies.empty()) {
        DebugPrintf("No player to attack!!!");
        return -1;
    }
    return enemies[static_cast<size_t>(m_random.Rand()) % enemies.size()];
}

void CComputerPlayer::SendGroupToAttack(const SAIUnits& units) {
    if (!m_active) return;
    m_units = &units;
    m_now = m_world.Query().GameTime();
    for (auto& g : m_groups) {
        const int32_t target = g->PickAttackTarget();
        if (target < 0) continue;
        const SUnitView* t = m_units->Find(target);
        DebugPrintf("Sending group to attack %s!", t && t->tmpl ? Tmpl(t->tmpl).name : "");
        g->SetAttackTarget(target, m_parameters[kInstantAttack].value != 0.0f);
    }
    m_units = &m_noUnits;
}

void CComputerPlayer::DebugPrintf(const char* format, ...) {
    if (!m_manager.Debug()) return;
    char text[200];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    int rgb[3] = {255, 255, 255};
    SPlayerView p;
    if (m_world.Query().Player(m_playerId, &p))
        for (int i = 0; i < 3; ++i) rgb[i] = Math_Truncate(p.colour[i]);
    if (CAIMonitorDialog* monitor = m_manager.Monitor()) monitor->AppendHistory(m_name, text);
    CStrBuf line;
    line.Format("%s: %s", m_name.c_str(), text);
    m_world.Console().PrintColor(rgb[0], rgb[1], rgb[2], true, line.GetText());
}

// ---- the learning files

bool CComputerPlayer::OpenMapAIFile(const char* name, int numbers, CAIFile* file) {
    const std::string& folder = m_manager.MapFolder();
    if (folder.empty()) return false;
    return m_manager.OpenLearningFile(folder + "\\AI\\" + m_raceName + "\\" + name, numbers, file);
}

bool CComputerPlayer::OpenValuesFile(const char* name, int numbers, CAIFile* file) {
    return m_manager.OpenLearningFile(m_manager.ValuesFolder() + "\\" + m_raceName + "\\" + name, numbers,
                                      file);
}

bool CComputerPlayer::OpenLearningFile(const char* name, int numbers, bool mapFirst, bool mapOnly,
                                       CAIFile* file) {
    if (mapOnly) return OpenMapAIFile(name, numbers, file);
    if (mapFirst) return OpenMapAIFile(name, numbers, file) || OpenValuesFile(name, numbers, file);
    return OpenValuesFile(name, numbers, file) || OpenMapAIFile(name, numbers, file);
}

void CComputerPlayer::ReadInitParameters() {
    // Only on a map (the shared file too).
    if (m_manager.MapFolder().empty()) return;
    CAIFile file;
    const std::string name = AIFile_Name("InitParameters", m_manager.FileIndex());
    if (!OpenLearningFile(name.c_str(), AIFile_InitParameterNumbers, true, false, &file)) return;
    // The int parameters, then the float ones, then the bool ones, each in
    // the list's order: the re-rolls draw in that order.
    for (CAIParameter::EKind kind : {CAIParameter::kInt, CAIParameter::kFloat, CAIParameter::kBool})
        for (CAIParameter& p : m_parameters)
            if (p.kind == kind && p.Read(file)) Reroll(p);
}
