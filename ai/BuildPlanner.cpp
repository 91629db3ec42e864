#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The build planner of a computer player: at most once per "buildDelay" it
// scores what its race can build (resource and energy demand, the build
// fitness from the learning files over the number alive, a push for the
// builders of what it wants), orders the best it can afford from a free
// builder (inside the builder, or at a free site the builder can reach), and
// sends idle site builders to help constructions under way.
#include <cstdio>
#include <functional>

#include "ai/AILearner.h"
#include "ai/AIManager.h"
#include "ai/ComputerPlayer.h"
#include "ai/LearningFiles.h"
#include "core/Math.h"
#include "world/World.h"

namespace {
constexpr uint64_t kSecond = 1000000;
using STemplate = CWorldQuery::SUnitTemplate;

bool Builds(const STemplate& builder, const CUnitTemplate* t) {
    return std::find(builder.builds.begin(), builder.builds.end(), t) != builder.builds.end();
}
}  // namespace

bool CComputerPlayer::Helping(const SUnitView& u) const {
    return (u.running & CWorldQuery::ConstructOrderBit()) &&
           std::find(m_helpers.begin(), m_helpers.end(), u.id) != m_helpers.end();
}

bool CComputerPlayer::Busy(const SUnitView& u) const {
    return ((u.running & CWorldQuery::BuildOrderBits()) && !Helping(u)) || u.orders > 0;
}

const CWorldQuery::SUnitTemplate& CComputerPlayer::Tmpl(const CUnitTemplate* t) const {
    return m_manager.Template(t);
}

// ---- the build tree

bool CComputerPlayer::Allowed(const CUnitTemplate* t) const {
    // What the map's build restriction leaves out, and what is built only
    // in a single-player game, the world refuses.
    if (!m_world.Commands().BuildAllowed(Tmpl(t).product)) return false;
    return !Tmpl(t).singlePlayerBuild || m_world.Query().GameType() == 0;
}

void CComputerPlayer::WalkBuildLists(
    const CUnitTemplate* root,
    const std::function<bool(const CUnitTemplate*, const CUnitTemplate*)>& take) const {
    // Depth first down the build lists from the root, the first child
    // first; take says whether a template met under a builder is walked.
    std::vector<const CUnitTemplate*> walk{root};
    while (!walk.empty()) {
        const CUnitTemplate* b = walk.back();
        walk.pop_back();
        std::vector<const CUnitTemplate*> children;
        for (const CUnitTemplate* e : Tmpl(b).builds)
            if (take(b, e)) children.push_back(e);
        for (auto it = children.rbegin(); it != children.rend(); ++it) walk.push_back(*it);
    }
}

CComputerPlayer::SKnowledge* CComputerPlayer::KnowledgeOf(const CUnitTemplate* t) {
    for (SKnowledge& x : m_knowledge)
        if (x.tmpl == t) return &x;
    return nullptr;
}

const CUnitTemplate* CComputerPlayer::RaceRoot() const {
    SPlayerView player;
    STemplate rootRecord;
    if (!m_world.Query().Player(m_playerId, &player) ||
        !m_world.Query().UnitTemplate(player.startUnit, &rootRecord))
        return nullptr;
    return rootRecord.tmpl;
}

void CComputerPlayer::BuildBuildableList() {
    // The buildable templates: the race's root, then each template once.
    m_knowledge.clear();
    const CUnitTemplate* root = RaceRoot();
    if (!root) return;
    SKnowledge k;
    k.tmpl = root;
    m_knowledge.push_back(k);
    WalkBuildLists(root, [&](const CUnitTemplate*, const CUnitTemplate* t) {
        if (KnowledgeOf(t)) return false;
        SKnowledge c;
        c.tmpl = t;
        m_knowledge.push_back(c);
        return true;
    });
}

void CComputerPlayer::BuildTree() {
    // The build tree: from the root down what the player may build (not
    // what the map's restriction or the game's kind leaves out); each
    // template hangs under the builder where the walk first meets it, so no
    // template comes back on its own path.
    const CUnitTemplate* root = RaceRoot();
    if (!root) return;
    for (SKnowledge& x : m_knowledge) x.parent = nullptr;
    WalkBuildLists(root, [&](const CUnitTemplate* b, const CUnitTemplate* t) {
        SKnowledge* c = t != root && Allowed(t) ? KnowledgeOf(t) : nullptr;
        if (!c || c->parent) return false;
        c->parent = b;
        return true;
    });
}

void CComputerPlayer::ReadTemplateFiles() {
    ReadMaxUnits();
    ReadMaxUnitsPerGame();
    ReadBuildFitness();
    ReadAttackStatistics();
}

void CComputerPlayer::ReadMaxUnits() {
    // The most alive at once: the map's file, else the shared one.
    CAIFile file;
    const bool open = OpenLearningFile(AIFile_Name("MaxNumberOfUnits", m_manager.FileIndex()).c_str(),
                                       AIFile_TemplateNumbers, true, false, &file);
    for (SKnowledge& k : m_knowledge) {
        float v = 0.0f;
        k.aliveMax = open && file.AIFile_FindTemplateValue(Tmpl(k.tmpl).name, &v) ? Math_Truncate(v) : 10000;
    }
}

void CComputerPlayer::ReadMaxUnitsPerGame() {
    // The most built in one game: the map's file only.
    CAIFile file;
    const bool open = OpenLearningFile(AIFile_Name("MaxNumberOfUnitsPerGame", m_manager.FileIndex()).c_str(),
                                       AIFile_TemplateNumbers, true, true, &file);
    for (SKnowledge& k : m_knowledge) {
        float v = 0.0f;
        k.gameMax = open && file.AIFile_FindTemplateValue(Tmpl(k.tmpl).name, &v) ? Math_Truncate(v) : 10000;
    }
}

void CComputerPlayer::ReadBuildFitness() {
    // The shared file, else the map's; a template the file does not name
    // gets the mean of those it names (50 of none).
    CAIFile file;
    const bool open = OpenLearningFile(AIFile_Name("BuildFitness", m_manager.FileIndex()).c_str(),
                                       AIFile_TemplateNumbers, false, false, &file);
    int32_t sum = 0, count = 0;
    for (SKnowledge& k : m_knowledge) {
        float v = 0.0f;
        k.fitnessFound = open && file.AIFile_FindTemplateValue(Tmpl(k.tmpl).name, &v);
        if (k.fitnessFound) {
            k.fitness = Math_Truncate(v);
            sum += k.fitness;
            ++count;
        }
    }
    const int32_t mean = count ? sum / count : 50;
    for (SKnowledge& k : m_knowledge)
        if (!k.fitnessFound) k.fitness = mean;
}

void CComputerPlayer::ReadAttackStatistics() {
    // A mobile template that wins more than it loses is built more (a
    // structure a third as much): wins x 200 / matches - 100 is added.
    CAIFile stats;
    if (!CAILearner::OpenStatistics(m_manager, stats)) return;
    for (SKnowledge& k : m_knowledge) {
        float wins = 0.0f, matches = 0.0f;
        if (!Tmpl(k.tmpl).tmpl || !stats.AIFile_FindEntry(Tmpl(k.tmpl).name, &wins, &matches) ||
            matches < 1.0f)
            continue;
        const int32_t delta = Math_Truncate(wins) * 200 / Math_Truncate(matches) - 100;
        k.fitness += Tmpl(k.tmpl).speed <= 0.0f ? delta / 3 : delta;
    }
}

int32_t CComputerPlayer::AliveCount(const CUnitTemplate* t) const {
    int32_t n = 0;
    for (const SUnitView& u : m_units->all)
        if (u.ownerId == m_playerId && u.tmpl == t) ++n;
    return n;
}

// ---- the decision

bool CComputerPlayer::IsWorthBuilding(const CUnitTemplate* tmpl) const {
    if (!tmpl) return false;
    const STemplate& t = Tmpl(tmpl);
    if (t.canTow || t.noAttackScan) return false;
    return (t.harvester && Tmpl(t.harvester).harvestType > 0) || t.harvestType > 0 || t.hasSpot ||
           t.givesEnergy > 0.0f || t.givesResources > 0.0f || t.weaponCount > 0 || t.canBuild || t.hasRadar ||
           t.antiWarp || t.warpNuke;
}

bool CComputerPlayer::CanBuild(const SKnowledge& k, bool skipBusy) const {
    if (!Allowed(k.tmpl)) return false;
    if (AliveCount(k.tmpl) >= k.aliveMax ||
        m_world.Query().MadeInGame(m_playerId, Tmpl(k.tmpl).product) >= k.gameMax)
        return false;
    for (const SUnitView& u : m_units->all) {
        if (u.ownerId != m_playerId || !u.builder || !u.complete) continue;
        if (skipBusy && Busy(u)) continue;
        if (Builds(Tmpl(u.tmpl), k.tmpl)) return true;
    }
    return false;
}

void CComputerPlayer::BuildStep() {
    bool anyBuilder = false;
    for (const SUnitView& u : m_units->all) anyBuilder = anyBuilder || (u.ownerId == m_playerId && u.builder);
    if (!anyBuilder || m_knowledge.empty()) return;
    Reroll(m_parameters[kBuildDelay]);
    if (m_now - m_lastBuild < static_cast<uint64_t>(std::max(0, IntParameter(kBuildDelay))) * kSecond) return;
    m_lastBuild = m_now;

    SPlayerView player;
    m_world.Query().Player(m_playerId, &player);
    const float resources = player.resources;
    for (SKnowledge& k : m_knowledge) k.score = 0;
    // Resource demand.
    const int32_t lowResources = IntParameter(kLowResources);
    if (resources < static_cast<float>(lowResources)) {
        const int32_t need = (lowResources - Math_Truncate(resources)) * 10;
        for (SKnowledge& k : m_knowledge) {
            // A building that one harvests for: more harvesters once it
            // stands, else the building itself; a resource site also by
            // what it gives for its cost.
            const CUnitTemplate* h = Tmpl(k.tmpl).harvester;
            if (!h || Tmpl(h).harvestType <= 0) continue;
            if (AliveCount(k.tmpl) > 0) {
                if (SKnowledge* harvester = KnowledgeOf(h)) harvester->score += need;
            } else {
                k.score += need;
            }
            // (a template that costs nothing divides by nothing: no demand)
            const STemplate& t = Tmpl(k.tmpl);
            if (t.hasSpot && m_harvestPossible && t.expense > 0.0f)
                k.score += Math_Truncate(t.givesResources / t.expense) * need;
        }
    }
    // Energy demand.
    const float produced = player.energyProduced, used = player.energyConsumed;
    if (produced > 1.0f && produced < 10000.0f && used > 1.0f && used < 10000.0f) {
        const int32_t deficit = IntParameter(kLowEnergy) - Math_Truncate(produced - used);
        if (deficit > 0)
            for (SKnowledge& k : m_knowledge)
                if (Tmpl(k.tmpl).givesEnergy > 0.0f && Tmpl(k.tmpl).expense > 0.0f)
                    k.score += Math_Truncate(static_cast<float>(deficit) * Tmpl(k.tmpl).givesEnergy /
                                             Tmpl(k.tmpl).expense);
    }
    // A push for the builder of what has none.
    for (SKnowledge& k : m_knowledge) {
        if (!k.parent) continue;
        bool hasBuilder = false;
        for (const SUnitView& u : m_units->all)
            hasBuilder = hasBuilder || (u.ownerId == m_playerId && u.tmpl == k.parent);
        if (hasBuilder) continue;
        for (SKnowledge& p : m_knowledge)
            if (p.tmpl == k.parent) p.score += (k.fitness + k.score) / 10;
    }
    // The choice.
    const bool rich = resources > static_cast<float>(lowResources) &&
                      produced - used > -static_cast<float>(IntParameter(kCheating));
    const SKnowledge* best = nullptr;
    const SKnowledge* bestMobile = nullptr;
    float bestValue = 0.0f, bestMobileValue = 0.0f;
    for (const SKnowledge& k : m_knowledge) {
        if (!IsWorthBuilding(k.tmpl) || !CanBuild(k, rich)) continue;
        const float value = static_cast<float>(k.fitness) / static_cast<float>(AliveCount(k.tmpl) + 1) +
                            static_cast<float>(k.score);
        if (value > bestValue) {
            bestValue = value;
            best = &k;
        }
        if (Tmpl(k.tmpl).speed > 0.0f && value > bestMobileValue) {
            bestMobileValue = value;
            bestMobile = &k;
        }
    }
    // Only what the player can pay for.
    bool built = best && Tmpl(best->tmpl).expense < resources && Build(*best);
    if (!built && bestMobile && bestMobile != best && Tmpl(bestMobile->tmpl).expense < resources)
        Build(*bestMobile);
    SendHelpBuilding();
}

bool CComputerPlayer::Build(const SKnowledge& k) {
    const CUnitTemplate* t = k.tmpl;
    const SUnitView* builder = nullptr;
    for (const SUnitView& u : m_units->all)
        if (u.ownerId == m_playerId && u.builder && u.complete && !u.scripted && !Busy(u) &&
            Builds(Tmpl(u.tmpl), t)) {
            builder = &u;
            break;
        }
    if (!builder) return false;
    const STemplate& record = Tmpl(t);
    CTessarakObjectTemplate* product = record.product;
    // An order of its own ends the builder's help.
    m_helpers.erase(std::remove(m_helpers.begin(), m_helpers.end(), builder->id), m_helpers.end());
    if (Tmpl(builder->tmpl).buildMethod != STemplate::kBuildExternal) {
        if (!OrderBuild(builder->id, product)) return false;
        DebugPrintf("Building %s...", record.name);
        return true;
    }
    float x = 0.0f, z = 0.0f;
    bool found = record.hasSpot ? FindResourceSite(t, &x, &z) : FindBuildSite(t, &x, &z);
    // The builder must be able to drive there.
    if (found && !m_world.Query().Reachable(builder->x, builder->z, x, z, record.footprint + 2.0f))
        found = false;
    if (!found) {
        DebugPrintf("Couldn\xB4t find build position for %s...", record.name);
        return false;
    }
    const SAIBase* enemy = NearestEnemyBase();
    if (!record.canBuild && record.weaponCount > 0) {
        // A line of 1 to 5 weapon buildings across the way to the enemy.
        const int32_t n = m_random.Rand() % 5 + 1;
        if (!enemy) return false;
        DebugPrintf("Building %d %s...", static_cast<int>(n), record.name);
        float dx = enemy->x - x, dz = enemy->z - z;
        const float length = Math_Sqrt(dx * dx + dz * dz);
        if (length > 0.0f) {
            dx /= length;
            dz /= length;
        }
        const float step = record.footprint * 2.0f + 1.0f;
        for (int32_t i = 0; i < n; ++i) {
            const float offset = (static_cast<float>(i) - static_cast<float>(n - 1) * 0.5f) * step;
            OrderBuildAt(builder->id, product, x - dz * offset, z + dx * offset,
                         i ? uint32_t(kCommandQueue) : 0u);
        }
    } else {
        DebugPrintf("Building %s...", record.name);
        if (!OrderBuildAt(builder->id, product, x, z, 0)) return false;
    }
    return true;
}

bool CComputerPlayer::OrderBuild(int32_t builder, CTessarakObjectTemplate* product) {
    return m_world.Commands().Produce(builder, product, 0, 0);
}

bool CComputerPlayer::OrderBuildAt(int32_t builder, CTessarakObjectTemplate* product, float x, float z,
                                   uint32_t modes) {
    return m_world.Commands().Build(builder, product, x, z, modes);
}

bool CComputerPlayer::OrderHelpBuild(int32_t builder, int32_t site) {
    // Behind the builder's orders (the help orders of one decision queue up).
    return m_world.Commands().HelpBuild(builder, site, kCommandQueue);
}

void CComputerPlayer::SendHelpBuilding() {
    // Helpers gone, or idle with nothing waiting, help no more.
    m_helpers.erase(
        std::remove_if(m_helpers.begin(), m_helpers.end(),
                       [this](int32_t id) {
                           const SUnitView* h = m_units->Find(id);
                           return !h || (!(h->running & CWorldQuery::ConstructOrderBit()) && h->orders == 0);
                       }),
        m_helpers.end());
    // Every construction under way (a builder that runs a build order of its
    // own and works on an object) gets every site builder that was free when
    // the decision began: one free builder gets a help order for each, and
    // they queue one behind the other.
    for (const SUnitView& b : m_units->all) {
        if (b.ownerId != m_playerId || !b.builder || !(b.running & CWorldQuery::BuildOrderBits()) ||
            Helping(b))
            continue;
        const SUnitView* site = m_units->Find(b.building);
        if (!site) continue;
        for (const SUnitView& h : m_units->all) {
            if (h.ownerId != m_playerId || h.id == b.id || !h.builder || !h.complete || h.scripted ||
                Busy(h) || Helping(h) || Tmpl(h.tmpl).buildMethod != STemplate::kBuildExternal)
                continue;
            DebugPrintf("Sending %s to help building...", Tmpl(h.tmpl).name);
            if (OrderHelpBuild(h.id, site->id)) m_helpers.push_back(h.id);
        }
    }
}

// ---- sites

SAIBase CComputerPlayer::OwnBase() const {
    // (a player without structures yet has its base at the map's middle)
    const SAIBase* own = BaseOf(m_playerId);
    return own ? *own : SAIBase();
}

const SAIBase* CComputerPlayer::NearestEnemyBase() const {
    const SAIBase own = OwnBase();
    if (own.x == 0.0f && own.z == 0.0f) return nullptr;
    const SAIBase* best = nullptr;
    float nearest = 10000000.0f;
    for (const SPlayerView& p : m_world.Query().Players()) {
        if (p.neutral || p.id == m_playerId || m_world.Query().Allied(m_playerId, p.id)) continue;
        const SAIBase* b = BaseOf(p.id);
        if (!b || (b->x == 0.0f && b->z == 0.0f)) continue;
        const float d = DistanceSquared2D(own.x, own.z, b->x, b->z);
        if (d < nearest) {
            nearest = d;
            best = b;
        }
    }
    return best;
}

void CComputerPlayer::ReadPendingSites() {
    m_sites.clear();
    const CWorldQuery& q = m_world.Query();
    std::vector<SOrderView> orders;
    // The queues as they stand now: this tick's orders among them.
    for (const SUnitView& b : q.UnitsOf(m_playerId)) {
        if (!b.builder) continue;
        q.Orders(b.id, orders);
        for (const SOrderView& o : orders)
            if (o.type == CWorldQuery::ConstructOrderBit() && o.hasPoint && o.item)
                m_sites.push_back({o.x, o.z, q.FootprintOf(o.item)});
    }
}

bool CComputerPlayer::FindBuildSite(const CUnitTemplate* t, float* x, float* z) {
    const SAIBase own = OwnBase();
    float cx = own.x, cz = own.z;
    if (!Tmpl(t).canBuild && Tmpl(t).weaponCount > 0)
        if (const SAIBase* enemy = NearestEnemyBase()) {
            // Toward the enemy, at the base's spread from its centre.
            float dx = enemy->x - own.x, dz = enemy->z - own.z;
            const float length = Math_Sqrt(dx * dx + dz * dz);
            if (length > 0.0f) {
                cx += dx / length * own.spread;
                cz += dz / length * own.spread;
            }
        }
    return SpiralSearch(t, cx, cz, x, z);
}

bool CComputerPlayer::SpiralSearch(const CUnitTemplate* t, float cx, float cz, float* x, float* z) {
    ReadPendingSites();
    Reroll(m_parameters[kMinDistanceBetweenBuildings]);
    const float clearance = m_parameters[kMinDistanceBetweenBuildings].value;
    if (IsSiteFree(t, clearance, cx, cz)) {
        *x = cx;
        *z = cz;
        return true;
    }
    int32_t left, top, right, bottom;
    m_world.Query().MapRect(&left, &top, &right, &bottom);
    auto inside = [&](float px, float pz) {
        return px >= static_cast<float>(left) && px <= static_cast<float>(right) &&
               pz >= static_cast<float>(bottom) && pz <= static_cast<float>(top);
    };
    for (int32_t r = 1;; ++r) {
        const float fr = static_cast<float>(r);
        // The four sides of the ring: lower z, upper z, lower x, upper x.
        const bool sides[4] = {inside(cx, cz - fr), inside(cx, cz + fr), inside(cx - fr, cz),
                               inside(cx + fr, cz)};
        // The search ends once the lower-z, upper-z and lower-x sides all
        // lie outside, whatever the upper-x side would still find.
        if (!sides[0] && !sides[1] && !sides[2]) return false;
        for (int side = 0; side < 4; ++side) {
            if (!sides[side]) continue;
            for (float s = -fr; s < fr; s += 1.0f) {
                const float px = side < 2 ? cx + s : cx + (side == 2 ? -fr : fr);
                const float pz = side < 2 ? cz + (side == 0 ? -fr : fr) : cz + s;
                if (IsSiteFree(t, clearance, px, pz)) {
                    *x = px;
                    *z = pz;
                    return true;
                }
            }
        }
    }
}

bool CComputerPlayer::IsSiteFree(const CUnitTemplate* t, float clearance, float x, float z) const {
    const CWorldQuery& q = m_world.Query();
    const float footprint = Tmpl(t).footprint;
    const float r = clearance + footprint;
    int32_t left, top, right, bottom;
    q.MapRect(&left, &top, &right, &bottom);
    // The map's edge is kept at the clearance as another building is: a
    // building closer to it would close the way behind it and wall in
    // the harvesters and products of the buildings beside it.
    const float edge = std::max(r, footprint + 1.0f);
    if (x < static_cast<float>(left) + edge || x > static_cast<float>(right) - edge ||
        z < static_cast<float>(bottom) + edge || z > static_cast<float>(top) - edge)
        return false;
    if (!q.IsAreaFree(r, x, z) || !q.IsFreeOfEnemyUnits(m_playerId, 10.0f, x, z)) return false;
    // Clear of the sites the player's builders are ordered to.
    for (const SSite& s : m_sites) {
        const float d = r + s.footprint;
        if (DistanceSquared2D(x, z, s.x, s.z) < d * d) return false;
    }
    return true;
}

bool CComputerPlayer::FindResourceSite(const CUnitTemplate* t, float* x, float* z) {
    const SAIBase own = OwnBase();
    const CWorldQuery& q = m_world.Query();
    bool found = false;
    ReadPendingSites();
    float nearest = (own.radius + 20.0f) * (own.radius + 20.0f);
    const float clearance = m_parameters[kMinDistanceBetweenBuildings].value;
    for (int32_t f : q.ResourceFields()) {
        float fx, fz;
        if (!q.Position(f, &fx, &fz) || !IsSiteFree(t, clearance, fx, fz)) continue;
        const float d = DistanceSquared2D(own.x, own.z, fx, fz);
        if (d < nearest) {
            nearest = d;
            *x = fx;
            *z = fz;
            found = true;
        }
    }
    if (!found) m_harvestPossible = false;
    return found;
}
