// A skirmish on Skerry against the easiest computer player, headless, from
// the game's whole start (each side's headquarters, depot, factory,
// harvester and the map's three light tanks): a player who builds and
// fights wins it; a player who does nothing loses it. The player here plays
// as a person does, through the world's order interface alone, reading the
// battlefield as the screen shows it: its own units and the enemies near
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/ai/AIGame.h"
#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/SessionPlayers.h"
#include "tests/support/TempDir.h"
#include "world/World.h"
#include "world/WorldCommands.h"
#include "world/WorldQuery.h"
#include "world/templates/UnitTemplate.h"

namespace {

constexpr int kTicksPerSecond = 15;
constexpr int kTicksPerMinute = kTicksPerSecond * 60;
// The computer player's id; the player's start is Skerry's first (south
// west), the computer's the second.
constexpr int32_t kComputer = 2;
constexpr float kEnemyStartX = 30.0f, kEnemyStartZ = 30.0f;

float Distance(float x1, float z1, float x2, float z2) {
    return std::hypot(x1 - x2, z1 - z2);
}

// A player who builds and fights, deciding every two seconds of game time:
// the headquarters makes a constructor and a second harvester; the
// constructor puts up power plants while the energy runs short and a second
// factory; the factories make tanks while the stock pays for them; the
// tanks gather in front of the base, fight off what comes near it, and once
// there are enough of them attack the enemies they see, on toward the
// enemy's base until nothing of it is left.
class CBuildingPlayer {
public:
    explicit CBuildingPlayer(CAIMachine* machine) : m_machine(machine) {}

    void Think() {
        const CWorldQuery& q = m_machine->m_world->Query();
        SPlayerView me;
        if (!q.LocalPlayer(&me)) return;
        m_units = q.UnitsOf(me.id);
        m_seen.clear();
        for (const SUnitView& e : q.UnitsOf(kComputer))
            for (const SUnitView& u : m_units)
                if (Distance(e.x, e.z, u.x, u.z) < 20.0f) {
                    m_seen.push_back(e);
                    break;
                }
        const SUnitView* hq = First("Granite_Headquarters");
        if (hq) {
            m_baseX = hq->x;
            m_baseZ = hq->z;
        }
        Economy(me, hq);
        Army();
    }

    int attacks = 0;  // times the army set out for the enemy's base

private:
    const SUnitView* First(const char* name) const {
        for (const SUnitView& u : m_units)
            if (u.tmpl && u.tmpl->m_name.Equals(name)) return &u;
        return nullptr;
    }
    int Count(const char* name) const {
        int n = 0;
        for (const SUnitView& u : m_units) n += u.tmpl && u.tmpl->m_name.Equals(name) ? 1 : 0;
        return n;
    }
    CTessarakObjectTemplate* Template(const char* name) const { return m_machine->scene->FindTemplate(name); }

    void Economy(SPlayerView& me, const SUnitView* hq) {
        CWorldCommands& c = m_machine->m_world->Commands();
        float stock = me.resources;
        if (hq && hq->complete && hq->orders == 0) {
            if (!First("Granite_Constructor") && stock >= 400.0f) {
                c.Produce(hq->id, Template("Granite_Constructor"), 0, 0);
                stock -= 400.0f;
            } else if (Count("Granite_Harvester") < 2 && stock >= 300.0f) {
                c.Produce(hq->id, Template("Granite_Harvester"), 0, 0);
                stock -= 300.0f;
            }
        }
        const float surplus = me.energyProduced - me.energyConsumed;
        // The constructor first: two power plants, as the README's plan
        // has them, and more while the energy runs short, come before more
        // tanks.
        for (const SUnitView& u : m_units) {
            if (!u.complete || !u.tmpl || u.orders != 0 || !u.tmpl->m_name.Equals("Granite_Constructor"))
                continue;
            if (surplus < 12.0f || Count("Granite_PowerPlant") < 2) {
                if (stock >= 350.0f && BuildNearBase(u.id, "Granite_PowerPlant")) stock -= 350.0f;
                stock = std::min(stock, 0.0f);  // saved up for the plant
            } else if (Count("Granite_Factory") < 2 && stock >= 800.0f) {
                if (BuildNearBase(u.id, "Granite_Factory")) stock -= 800.0f;
            }
        }
        for (const SUnitView& u : m_units) {
            if (!u.complete || !u.tmpl || u.orders != 0) continue;
            if (u.tmpl->m_name.Equals("Granite_Factory")) {
                // Heavy tanks while the stock pays for them, light ones else.
                const char* tank = stock >= 600.0f ? "Granite_HeavyTank" : "Granite_LightTank";
                const float cost = stock >= 600.0f ? 600.0f : 250.0f;
                if (stock >= cost && c.Produce(u.id, Template(tank), 0, 0)) stock -= cost;
            }
        }
    }

    // A place for the structure behind the base (away from the enemy).
    bool BuildNearBase(int32_t builder, const char* name) {
        const CWorldQuery& q = m_machine->m_world->Query();
        const CUnitTemplate* t = q.FindUnitTemplate(name);
        float x = 0.0f, z = 0.0f;
        if (!t || !q.FindBuildSite(t, m_baseX - 8.0f, m_baseZ + 2.0f, 32.0f, &x, &z)) return false;
        return m_machine->m_world->Commands().Build(builder, Template(name), x, z, 0);
    }

    // The enemy seen nearest to (x, z) within reach, or null; the armed
    // ones first (they shoot back).
    const SUnitView* NearestSeen(float x, float z, float reach) const {
        const SUnitView* best = nullptr;
        float bestScore = 0.0f;
        for (const SUnitView& e : m_seen) {
            const float d = Distance(e.x, e.z, x, z);
            if (d > reach) continue;
            const float score = d + (e.armed && e.mobile ? 0.0f : 12.0f);
            if (!best || score < bestScore) {
                best = &e;
                bestScore = score;
            }
        }
        return best;
    }

    void Army() {
        CWorldCommands& c = m_machine->m_world->Commands();
        // The enemy's buildings once seen stay known until they fall.
        for (const SUnitView& e : m_seen)
            if (!e.mobile) m_buildings[e.id] = {e.x, e.z};
        std::vector<int32_t> alive;
        for (const SUnitView& e : m_machine->m_world->Query().UnitsOf(kComputer)) alive.push_back(e.id);
        for (auto it = m_buildings.begin(); it != m_buildings.end();)
            it = std::find(alive.begin(), alive.end(), it->first) == alive.end() ? m_buildings.erase(it)
                                                                                 : ++it;

        std::vector<const SUnitView*> army;
        for (const SUnitView& u : m_units)
            if (u.complete && u.armed && u.mobile) army.push_back(&u);
        if (m_attacking && army.size() < 4) m_attacking = false;
        if (!m_attacking && army.size() >= 10) {
            m_attacking = true;
            ++attacks;
        }
        // Gathered in front of the base, toward the enemy.
        const float rallyX = m_baseX + 12.0f, rallyZ = m_baseZ + 12.0f;
        const SUnitView* threat = NearestSeen(m_baseX, m_baseZ, 30.0f);
        for (const SUnitView* u : army) {
            const bool home = Distance(u->x, u->z, m_baseX, m_baseZ) < 45.0f;
            // What it fights: an enemy by the base while it is at home (or
            // the army waits there), else the enemy nearest in its sight.
            const SUnitView* target = nullptr;
            if (threat && (home || !m_attacking)) {
                target = NearestSeen(u->x, u->z, 22.0f);
                if (!target) target = threat;
            } else if (m_attacking) {
                target = NearestSeen(u->x, u->z, 22.0f);
            }
            if (target) {
                if (u->running == 0 || m_target[u->id] != target->id) {
                    c.Attack({u->id}, target->id, 0);
                    m_target[u->id] = target->id;
                }
                continue;
            }
            if (m_attacking) {
                // On to the enemy's nearest known building; with none known,
                // to the ground before its base, then its crystal fields.
                int32_t building = -1;
                float best = 0.0f;
                for (const auto& b : m_buildings) {
                    const float d = Distance(u->x, u->z, b.second.first, b.second.second);
                    if (building < 0 || d < best) {
                        building = b.first;
                        best = d;
                    }
                }
                if (building >= 0) {
                    if (u->running == 0 || m_target[u->id] != building) {
                        c.Attack({u->id}, building, 0);
                        m_target[u->id] = building;
                    }
                } else if (u->running == 0) {
                    static const float kGoals[3][2] = {{18.0f, 18.0f}, {34.0f, 12.0f}, {4.0f, 4.0f}};
                    const float* g = kGoals[m_sweep % 3];
                    if (Distance(u->x, u->z, g[0], g[1]) < 6.0f) ++m_sweep;
                    c.Move({u->id}, g[0], g[1], 0);
                    m_target[u->id] = -1;
                }
                continue;
            }
            if (u->running == 0 && Distance(u->x, u->z, rallyX, rallyZ) > 8.0f) {
                c.Move({u->id}, rallyX, rallyZ, 0);
                m_target[u->id] = -1;
            }
        }
    }

    CAIMachine* m_machine;
    std::vector<SUnitView> m_units, m_seen;
    std::map<int32_t, int32_t> m_target;                     // each tank's last target
    std::map<int32_t, std::pair<float, float>> m_buildings;  // the enemy's known buildings
    float m_baseX = -30.0f, m_baseZ = -30.0f;
    bool m_attacking = false;
    int m_sweep = 0;
};

// A player who follows the README's first plan as a person with the mouse
// does, looking at the game and giving orders once every `pace` seconds of
// game time: the headquarters makes a constructor; the constructor puts up
// two power plants and a second factory, each at the first place on the
// headquarters' side away from its harvester's crystals that the build
// cursor offers; both factories keep
// making heavy tanks; the harvester, once its field is empty (it brought
// nothing home for a minute), goes to the middle's crystals. Once the
// start's three tanks and ten of the factories' stand, the army (every
// armed unit) is selected and right-clicked: on the enemy it sees that
// fights back and is weakest and nearest (within 24 of its middle; what
// does not fight back within 20), else on the ground a step of 12 toward
// the nearest enemy seen, the last building seen, the computer's start.
// Each decision is one right click for the whole army, as the mouse gives
// it: a move on the ground, an attack on an enemy. `log` gets a line for
// each look that sees enemies.
class CPlanPlayer {
public:
    CPlanPlayer(CAIMachine* machine, int pace) : m_machine(machine), m_pace(pace) {}

    void Think(int now) {
        const CWorldQuery& q = m_machine->m_world->Query();
        CWorldCommands& c = m_machine->m_world->Commands();
        SPlayerView me;
        if (!q.LocalPlayer(&me)) return;
        m_units = q.UnitsOf(me.id);
        const SUnitView* hq = Find("Granite_Headquarters");
        if (hq) m_hq = {hq->x, hq->z};
        if (hq && hq->complete && hq->orders == 0 && !Find("Granite_Constructor") && !m_constructorOrdered) {
            m_constructorOrdered = c.Produce(hq->id, Template("Granite_Constructor"), 0, 0);
        }
        // The buildings, one at a time, each once it stands whole.
        static const char* const kPlan[3] = {"Granite_PowerPlant", "Granite_PowerPlant", "Granite_Factory"};
        const SUnitView* builder = Find("Granite_Constructor");
        if (builder && builder->complete && builder->orders == 0 && m_built < 3) {
            const int have = Count(kPlan[m_built], true);
            const int wanted = m_built == 2 ? 2 : m_built + 1;
            if (have >= wanted) {
                ++m_built;
            } else if (Count(kPlan[m_built], false) < wanted) {
                PutUp(builder->id, kPlan[m_built]);
            }
        }
        // Both factories keep making heavy tanks (a few queued each).
        for (const SUnitView& u : m_units)
            if (u.complete && u.tmpl && u.tmpl->m_name.Equals("Granite_Factory") && u.orders < 2)
                for (int i = 0; i < 3; ++i) c.Produce(u.id, Template("Granite_HeavyTank"), 0, 0);
        // The harvester to the middle's crystals once its field is empty.
        float stock = 0.0f, harvested = 0.0f;
        q.LocalHarvest(&stock, &harvested);
        if (harvested > m_harvested) {
            m_harvested = harvested;
            m_harvestedAt = now;
        } else if (!m_sent && now - m_harvestedAt >= 60) {
            if (const SUnitView* h = Find("Granite_Harvester")) m_sent = c.HarvestAt({h->id}, 4.0f, -5.0f, 0);
        }
        Army(now);
    }

    std::string log;
    int firstFight = -1;  // when the army was first sent (s)
    int mostArmy = 0;

private:
    struct SPlace {
        float x, z;
    };
    const SUnitView* Find(const char* name) const {
        for (const SUnitView& u : m_units)
            if (u.tmpl && u.tmpl->m_name.Equals(name)) return &u;
        return nullptr;
    }
    int Count(const char* name, bool complete) const {
        int n = 0;
        for (const SUnitView& u : m_units)
            n += u.tmpl && u.tmpl->m_name.Equals(name) && (u.complete || !complete) ? 1 : 0;
        return n;
    }
    CTessarakObjectTemplate* Template(const char* name) const { return m_machine->scene->FindTemplate(name); }

    // At the first of the README's places (on the headquarters' side away
    // from the crystals its harvester works at, as the player saw it when
    // the first building was due) that the build cursor offers. The place
    // given last is tried no more: a building stands there, or the
    // constructor could not reach it.
    void PutUp(int32_t builder, const char* name) {
        const CWorldQuery& q = m_machine->m_world->Query();
        CTessarakObjectTemplate* t = Template(name);
        if (m_given < m_places.size()) m_places.erase(m_places.begin() + std::ptrdiff_t(m_given));
        m_given = m_places.size();
        if (m_places.empty()) {
            const SUnitView* harvester = nullptr;
            for (const SUnitView& u : m_units)
                if (u.tmpl && u.tmpl->m_name.Equals("Granite_Harvester") &&
                    (!harvester || Distance(u.x, u.z, m_hq.x, m_hq.z) <
                                       Distance(harvester->x, harvester->z, m_hq.x, m_hq.z)))
                    harvester = &u;
            if (!harvester) return;
            m_places = Test_BasePlaces(m_hq.x, m_hq.z, harvester->x, harvester->z);
        }
        for (size_t i = 0; i < m_places.size(); ++i)
            if (!q.SiteBlocked(builder, t, m_places[i].first, m_places[i].second)) {
                if (m_machine->m_world->Commands().Build(builder, t, m_places[i].first, m_places[i].second,
                                                         0))
                    m_given = i;
                return;
            }
    }

    static bool Fights(const SUnitView& u) { return u.armed; }

    void Army(int now) {
        const CWorldQuery& q = m_machine->m_world->Query();
        std::vector<int32_t> army;
        float cx = 0.0f, cz = 0.0f, power = 0.0f;
        for (const SUnitView& u : m_units)
            if (u.complete && u.armed && u.mobile) {
                army.push_back(u.id);
                cx += u.x;
                cz += u.z;
                power += u.power;
            }
        mostArmy = std::max(mostArmy, int(army.size()));
        if (army.empty()) return;
        cx /= float(army.size());
        cz /= float(army.size());
        // How far it is strung out: its unit farthest from its middle.
        float spread = 0.0f;
        for (const SUnitView& u : m_units)
            if (u.complete && u.armed && u.mobile) spread = std::max(spread, Distance(u.x, u.z, cx, cz));
        // What the radar shows: the enemies within sight of a unit.
        std::vector<SUnitView> seen;
        for (const SUnitView& e : q.UnitsOf(kComputer))
            for (const SUnitView& u : m_units)
                if (Distance(e.x, e.z, u.x, u.z) < 20.0f) {
                    seen.push_back(e);
                    break;
                }
        for (const SUnitView& e : seen)
            if (!e.mobile && std::none_of(m_lastSeen.begin(), m_lastSeen.end(), [&](const SPlace& p) {
                    return Distance(e.x, e.z, p.x, p.z) < 3.0f;
                }))
                m_lastSeen.push_back({e.x, e.z});
        m_lastSeen.erase(std::remove_if(m_lastSeen.begin(), m_lastSeen.end(),
                                        [&](const SPlace& p) {
                                            bool near = false, there = false;
                                            for (const SUnitView& u : m_units)
                                                near = near || Distance(u.x, u.z, p.x, p.z) < 12.0f;
                                            for (const SUnitView& e : seen)
                                                there = there || Distance(e.x, e.z, p.x, p.z) < 3.0f;
                                            return near && !there;
                                        }),
                         m_lastSeen.end());
        if (!seen.empty()) {
            std::map<std::string, int> kinds;
            for (const SUnitView& e : seen)
                if (e.tmpl) ++kinds[e.tmpl->m_name.GetText()];
            char line[160];
            std::snprintf(line, sizeof line, "%4d s: army %zu (power %.0f) at %.0f, %.0f (within %.0f) sees",
                          now, army.size(), double(power), double(cx), double(cz), double(spread));
            log += line;
            for (const auto& k : kinds) log += " " + std::to_string(k.second) + " " + k.first;
            log += "\n";
        }
        if (firstFight < 0 && int(army.size()) < 13)
            return;  // gathering: ten heavy tanks and the start's three
        if (firstFight < 0) firstFight = now;
        CWorldCommands& c = m_machine->m_world->Commands();
        const SUnitView* target = nullptr;
        float best = 0.0f;
        for (const SUnitView& e : seen) {
            const float d = Distance(e.x, e.z, cx, cz);
            if (d > (Fights(e) ? 24.0f : 20.0f)) continue;
            const float score = e.power + 15.0f * d + (Fights(e) ? 0.0f : 100000.0f);
            if (!target || score < best) {
                target = &e;
                best = score;
            }
        }
        if (target) {
            c.Attack(army, target->id, 0);
            log +=
                "        attack " + std::string(target->tmpl ? target->tmpl->m_name.GetText() : "?") + "\n";
            return;
        }
        SPlace goal = {kEnemyStartX, kEnemyStartZ};
        float nearest = -1.0f;
        for (const SUnitView& e : seen)
            if (nearest < 0.0f || Distance(e.x, e.z, cx, cz) < nearest) {
                nearest = Distance(e.x, e.z, cx, cz);
                goal = {e.x, e.z};
            }
        if (nearest < 0.0f)
            for (const SPlace& p : m_lastSeen)
                if (nearest < 0.0f || Distance(p.x, p.z, cx, cz) < nearest) {
                    nearest = Distance(p.x, p.z, cx, cz);
                    goal = p;
                }
        const float away = Distance(goal.x, goal.z, cx, cz), step = std::min(12.0f, away);
        std::sort(army.begin(), army.end());  // a selection, as the interface keeps it
        if (away > 0.5f && c.OrderSelectedToMove(army, cx + (goal.x - cx) / away * step,
                                                 cz + (goal.z - cz) / away * step, 0)) {
            char line[120];
            std::snprintf(line, sizeof line,
                          "%4d s: army %zu (power %.0f) at %.0f, %.0f steps toward %.0f, %.0f\n", now,
                          army.size(), double(power), double(cx), double(cz), double(goal.x), double(goal.z));
            log += line;
        }
    }

    CAIMachine* m_machine;
    int m_pace;
    std::vector<SUnitView> m_units;
    SPlace m_hq = {-30.0f, -30.0f};
    std::vector<SPlace> m_lastSeen;
    std::vector<std::pair<float, float>> m_places;  // where the base's buildings may go
    size_t m_given = 0;                             // the place given last (none: past the end)
    bool m_constructorOrdered = false, m_sent = false;
    int m_built = 0, m_harvestedAt = 0;
    float m_harvested = 0.0f;
};

// How a game on Skerry went: the host's player of the Granite race against
// the computer player of the Coral race at a difficulty (the files of that
// number).
struct SSkirmish {
    bool started = false;
    bool won = false, lost = false;  // as the game judged it
    int seconds = 0;                 // of game time played
    int headquartersFell = -1;       // the player's, seconds into the game (-1: it stands)
    int firstAttack = -1;            // the computer's first attack group set out (-1: none)
    int computerLeft = 0;            // the computer's units at the end
    int attacks = 0;                 // times the player's army set out
    int mostPlants = 0, mostFactories = 0, mostTanks = 0;  // the player's, at most
    int armyLeft = 0;                                      // the player's armed units at the end
};

// Skerry started on a headless host from the game's whole start, the
// computer player at the difficulty with its generators seeded from the
// seed, on a virtual time (so that the game is the same on every run);
// false when it did not start.
bool StartSkerry(CAISession& s, CAIMachine*& host, int difficulty, uint32_t seed = 7) {
    host = s.AddAI("host", "Skerry", 48);
    if (!host->ok || !host->net->IsHosting()) return false;
    host->UseVirtualTime(1.0f / 15.0f);
    host->fullStart = true;
    host->gameType = 1;  // a skirmish: the last side standing wins
    host->SetRace(LocalPlayerOf(host->net), "Granite");
    host->ai->m_seed = seed;
    // Its debug lines tell when an attack group sets out.
    host->ai->m_debug = 1;
    host->ai->m_fileIndex = difficulty;
    if (!host->ai->AddCommander(kComputer, "Coral") || !s.StartGame() ||
        !s.RunUntil([&] { return host->UnitsOf(kComputer, "Coral_Factory") == 1; }))
        return false;
    // The player's harvester sets to work at the crystals nearest to it, as
    // the game program sets it once the map is loaded.
    host->m_world->StartLocalHarvesters();
    return true;
}

// The game played by a player who builds and fights (building) or by one
// who does nothing, until one side has no unit left or the minutes passed.
SSkirmish PlaySkerry(int difficulty, bool building, int minutes, uint32_t seed = 7) {
    SSkirmish r;
    CAISession s;
    CAIMachine* host = nullptr;
    if (!StartSkerry(s, host, difficulty, seed)) return r;
    const int32_t me = LocalPlayerOf(host->net)->m_id;
    // The whole start: headquarters, depot, factory, harvester, three tanks.
    r.started = host->UnitsOf(me, "Granite_Factory") == 1 && host->UnitsOf(me, "Granite_LightTank") == 3 &&
                host->UnitsOf(me, "Granite_Depot") == 1 && host->UnitsOf(kComputer, "Coral_LightTank") == 3;
    CBuildingPlayer player(host);
    for (; r.seconds < minutes * 60 && host->UnitsOf(kComputer) > 0 && host->UnitsOf(me) > 0;
         r.seconds += 2) {
        if (building) player.Think();
        if (!s.RunTicks(2 * kTicksPerSecond)) break;
        if (r.headquartersFell < 0 && host->UnitsOf(me, "Granite_Headquarters") == 0)
            r.headquartersFell = r.seconds + 2;
        if (r.firstAttack < 0 && host->CountLines("Sending group to attack") >
                                     host->CountLines("Sending group to attack dangerous unit"))
            r.firstAttack = r.seconds + 2;
        r.mostPlants = std::max(r.mostPlants, host->UnitsOf(me, "Granite_PowerPlant"));
        r.mostFactories = std::max(r.mostFactories, host->UnitsOf(me, "Granite_Factory"));
        r.mostTanks = std::max(
            r.mostTanks, host->UnitsOf(me, "Granite_HeavyTank") + host->UnitsOf(me, "Granite_LightTank"));
    }
    // The judgement comes within a few ticks.
    s.RunTicks(kTicksPerSecond);
    r.won = host->m_world->Query().MissionWon();
    r.lost = host->m_world->Query().MissionLost();
    r.computerLeft = host->UnitsOf(kComputer);
    r.attacks = player.attacks;
    return r;
}

// The README's plan played at the pace (seconds of game time between two
// looks) against the level, until one side has no unit left or the minutes
// passed; what the computer fielded at most of each armed kind, and the
// fights, in log.
SSkirmish PlayPlan(int difficulty, int pace, int minutes, std::string* log) {
    SSkirmish r;
    CAISession s;
    CAIMachine* host = nullptr;
    if (!StartSkerry(s, host, difficulty)) return r;
    r.started = true;
    const int32_t me = LocalPlayerOf(host->net)->m_id;
    CPlanPlayer player(host, pace);
    std::map<std::string, int> most;
    for (; r.seconds < minutes * 60 && host->UnitsOf(kComputer) > 0 && host->UnitsOf(me) > 0;
         r.seconds += pace) {
        player.Think(r.seconds);
        if (!s.RunTicks(pace * kTicksPerSecond)) break;
        if (r.headquartersFell < 0 && host->UnitsOf(me, "Granite_Headquarters") == 0)
            r.headquartersFell = r.seconds + pace;
        std::map<std::string, int> now;
        for (const SUnitView& e : host->m_world->Query().UnitsOf(kComputer))
            if (e.armed && e.tmpl) ++now[e.tmpl->m_name.GetText()];
        for (const auto& k : now) most[k.first] = std::max(most[k.first], k.second);
    }
    s.RunTicks(kTicksPerSecond);
    r.won = host->m_world->Query().MissionWon();
    r.lost = host->m_world->Query().MissionLost();
    r.computerLeft = host->UnitsOf(kComputer);
    r.mostTanks = player.mostArmy;
    for (const SUnitView& u : host->m_world->Query().UnitsOf(me)) r.armyLeft += u.armed && u.mobile ? 1 : 0;
    r.attacks = player.firstFight;
    if (log) {
        *log = player.log + "the computer's armed units at most:";
        for (const auto& k : most) *log += " " + std::to_string(k.second) + " " + k.first;
        *log += "\n";
    }
    return r;
}

}  // namespace

// A player who builds and fights beats the easiest computer player within
// 20 minutes of game time: it builds power and a second factory, makes
// tanks, fights off the attacks and destroys the computer's base; the game
// counts it as won. The same seed plays the same game again.
TEST(NewPlayer, APlayerWhoBuildsAndFightsBeatsTheEasiestComputerPlayer) {
    const SSkirmish r = PlaySkerry(0, true, 30);
    ASSERT_TRUE(r.started)
        << "the installation is not built, or the game did not start as the game starts it";
    std::printf(
        "Skerry, easiest: the player who builds and fights won after %d:%02d of game time (%d attacks)\n",
        r.seconds / 60, r.seconds % 60, r.attacks);
    EXPECT_TRUE(r.won);
    EXPECT_FALSE(r.lost);
    EXPECT_EQ(r.computerLeft, 0);
    EXPECT_EQ(r.headquartersFell, -1);
    EXPECT_LE(r.seconds, 20 * 60);
    EXPECT_GE(r.mostPlants, 1);
    EXPECT_GE(r.mostFactories, 2);
    EXPECT_GE(r.mostTanks, 10);
    EXPECT_EQ(PlaySkerry(0, true, 30).seconds, r.seconds);
}

// The higher levels stay hard: the same player loses to them.
TEST(NewPlayer, TheHigherLevelsBeatTheSamePlayer) {
    for (int difficulty : {1, 2}) {
        const SSkirmish r = PlaySkerry(difficulty, true, 30);
        ASSERT_TRUE(r.started);
        std::printf("Skerry, level %d: the same player lost after %d:%02d of game time\n", difficulty,
                    r.seconds / 60, r.seconds % 60);
        EXPECT_TRUE(r.lost) << "level " << difficulty;
        EXPECT_FALSE(r.won) << "level " << difficulty;
    }
}

// A player who does nothing loses to the easiest computer player, whatever
// its draws: over games of ten seeds the first attack group sets out after
// about three minutes, the player's headquarters falls within the README's
// six to twelve minutes, then its last unit, and the game counts it as lost.
TEST(NewPlayer, APlayerWhoDoesNothingLosesToTheEasiestComputerPlayer) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        const SSkirmish r = PlaySkerry(0, false, 20, seed);
        ASSERT_TRUE(r.started);
        std::printf(
            "Skerry, easiest, seed %u: the first attack group after %d:%02d, an idle player's headquarters "
            "fell "
            "after %d:%02d, its last unit after %d:%02d\n",
            seed, r.firstAttack / 60, r.firstAttack % 60, r.headquartersFell / 60, r.headquartersFell % 60,
            r.seconds / 60, r.seconds % 60);
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        EXPECT_GE(r.firstAttack, 150);
        EXPECT_LE(r.firstAttack, 270);
        EXPECT_GE(r.headquartersFell, 330);
        EXPECT_LE(r.headquartersFell, 12 * 60);
        EXPECT_TRUE(r.lost);
        EXPECT_FALSE(r.won);
    }
}

// The player's first unit of the template on Skerry (an id of -1: none).
SUnitView FirstOf(const CAIMachine* host, const char* name) {
    const CWorldQuery& q = host->m_world->Query();
    for (const SUnitView& u : q.UnitsOf(LocalPlayerOf(host->net)->m_id))
        if (u.tmpl && u.tmpl->m_name.Equals(name)) return u;
    return SUnitView();
}

// Skerry started against the easiest computer player, and the constructor
// made at the player's headquarters and out of it: its id (-1: the game did
// not start or no constructor came within two minutes of game time).
int32_t StartWithConstructor(CAISession& s, CAIMachine*& host) {
    if (!StartSkerry(s, host, 0)) return -1;
    const SUnitView hq = FirstOf(host, "Granite_Headquarters");
    if (hq.id < 0 ||
        !host->m_world->Commands().Produce(hq.id, host->scene->FindTemplate("Granite_Constructor"), 0, 0))
        return -1;
    const bool out = s.RunUntilTicks(
        [&] {
            const SUnitView u = FirstOf(host, "Granite_Constructor");
            return u.id >= 0 && u.complete && Distance(u.x, u.z, hq.x, hq.z) > 5.0f;
        },
        2 * kTicksPerMinute);
    return out ? FirstOf(host, "Granite_Constructor").id : -1;
}

// The README's base as a newcomer lays it out on Skerry: the headquarters
// makes the constructor; the constructor puts up two power plants and a
// second factory, each at the first of the places a newcomer tries on the
// headquarters' side away from its harvester's crystals (Test_BasePlaces)
// that the build cursor offers (CWorldQuery::SiteBlocked; a place the
// constructor cannot reach is given up for the next). Each begins where it
// was offered, within a minute of game time, and rises.
TEST(NewPlayer, TheConstructorPutsUpTheReadmesBuildingsWhereTheCursorOffersThem) {
    CAISession s;
    CAIMachine* host = nullptr;
    const int32_t builder = StartWithConstructor(s, host);
    ASSERT_GE(builder, 0) << "the installation is not built, or no constructor came";
    const int32_t me = LocalPlayerOf(host->net)->m_id;
    const CWorldQuery& q = host->m_world->Query();
    CWorldCommands& c = host->m_world->Commands();
    auto first = [&](const char* name) { return FirstOf(host, name); };
    const SUnitView hq = first("Granite_Headquarters");
    const SUnitView harvester = first("Granite_Harvester");
    ASSERT_GE(harvester.id, 0);
    std::vector<std::pair<float, float>> places = Test_BasePlaces(hq.x, hq.z, harvester.x, harvester.z);
    for (const char* name : {"Granite_PowerPlant", "Granite_PowerPlant", "Granite_Factory"}) {
        CTessarakObjectTemplate* t = host->scene->FindTemplate(name);
        std::pair<float, float> at;
        auto site = [&] {
            for (const SUnitView& u : q.UnitsOf(me))
                if (u.tmpl == t && Distance(u.x, u.z, at.first, at.second) < 0.5f) return u;
            return SUnitView();
        };
        // A place the constructor cannot reach (it gives the order up) is
        // given up for the next one offered, as the player gives it up.
        for (int tries = 0; tries < 3 && site().id < 0; ++tries) {
            const auto offered =
                std::find_if(places.begin(), places.end(), [&](const std::pair<float, float>& p) {
                    return !q.SiteBlocked(builder, t, p.first, p.second);
                });
            ASSERT_NE(offered, places.end()) << name << " offered nowhere";
            at = *offered;
            places.erase(offered);
            ASSERT_TRUE(c.Build(builder, t, at.first, at.second, 0));
            s.RunUntilTicks([&] { return site().id >= 0; }, kTicksPerMinute);
            const SUnitView by = first("Granite_Constructor");
            if (site().id < 0)
                std::printf(
                    "%s not begun at %.1f, %.1f within a minute; the constructor stands at %.1f, %.1f with "
                    "%u "
                    "orders\n",
                    name, double(at.first), double(at.second), double(by.x), double(by.z), by.orders);
        }
        SCOPED_TRACE(::testing::Message() << name << " at " << at.first << ", " << at.second);
        ASSERT_GE(site().id, 0) << "not begun at three places offered";
        ASSERT_TRUE(
            s.RunUntilTicks([&] { return site().complete && first("Granite_Constructor").orders == 0; },
                            5 * kTicksPerMinute));
        std::printf("%s stands at %.1f, %.1f after %.0f s\n", name, double(at.first), double(at.second),
                    double(host->tickCount) / kTicksPerSecond);
    }
}

// The start's three light tanks stand on open ground north-east of the
// headquarters, where a newcomer puts the second factory: the build cursor
// offers the place (the side's own tanks do not keep a building off it),
// and the constructor sent there has them driven off the site, says that
// it waits for the site to clear meanwhile, and begins the factory there.
// A place where a tree stands stays refused.
TEST(NewPlayer, TheConstructorClearsTheSidesOwnTanksOffASiteTheCursorOffers) {
    CAISession s;
    CAIMachine* host = nullptr;
    const int32_t builder = StartWithConstructor(s, host);
    ASSERT_GE(builder, 0) << "the installation is not built, or no constructor came";
    const int32_t me = LocalPlayerOf(host->net)->m_id;
    const CWorldQuery& q = host->m_world->Query();
    CWorldCommands& c = host->m_world->Commands();
    auto all = [&](const char* name) {
        std::vector<SUnitView> out;
        for (const SUnitView& u : q.UnitsOf(me))
            if (u.tmpl && u.tmpl->m_name.Equals(name)) out.push_back(u);
        return out;
    };
    CTessarakObjectTemplate* factory = host->scene->FindTemplate("Granite_Factory");
    const float reach = q.FootprintOf(factory);
    // The three tanks, each within the factory's footprint of the place.
    const float x = -20.0f, z = -18.5f;
    const std::vector<SUnitView> tanks = all("Granite_LightTank");
    ASSERT_EQ(tanks.size(), 3u);
    for (const SUnitView& t : tanks) ASSERT_LT(Distance(t.x, t.z, x, z), reach) << t.x << ", " << t.z;
    EXPECT_TRUE(q.SiteBlocked(builder, factory, -40.0f, -10.0f)) << "a pine stands there";
    ASSERT_FALSE(q.SiteBlocked(builder, factory, x, z));

    host->events.clear();
    ASSERT_TRUE(c.Build(builder, factory, x, z, 0));
    auto begun = [&] {
        for (const SUnitView& f : all("Granite_Factory"))
            if (Distance(f.x, f.z, x, z) < 0.5f) return true;
        return false;
    };
    ASSERT_TRUE(s.RunUntilTicks(begun, kTicksPerMinute)) << "no factory begun within a minute of game time";
    for (const SUnitView& t : all("Granite_LightTank"))
        EXPECT_GE(Distance(t.x, t.z, x, z), reach) << t.x << ", " << t.z;
    bool waited = false;
    for (const auto& e : host->events) {
        EXPECT_NE(e.code, 24) << "the site refused";
        EXPECT_NE(e.code, 15) << "the site given up";
        waited = waited || e.code == 17;
    }
    EXPECT_TRUE(waited) << "the wait for the site was not said";
}

// The headless games above start as the game program does: its skirmish on
// Skerry (the player and a computer player added as the set-up adds one)
// puts every side's units where the headless host puts them.
TEST(NewPlayer, TheHeadlessGamesStartAsTheGameProgramsSkirmish) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    ASSERT_TRUE(Test_WriteSkirmishStart(dir));
    CTestProcess game;
    ASSERT_TRUE(Test_StartGame(game, dir));
    auto sides = [](const std::vector<SUnitSeen>& units) {
        std::vector<SUnitSeen> out;
        for (const SUnitSeen& u : units)
            if (u.name.rfind("Granite_", 0) == 0 || u.name.rfind("Coral_", 0) == 0) out.push_back(u);
        return out;
    };
    // Once the game runs, every start unit comes within its first seconds
    // of game time (the map's start script's units among them), however
    // slowly the machine runs it (a loaded machine takes longer to load it).
    ASSERT_FALSE(Test_UnitsOnceRunning(game, 120.0).empty()) << game.Output();
    std::vector<SUnitSeen> played;
    double time = 0.0;
    while (played.size() < 14 && time >= 0.0 && time < 3.0) {
        played = sides(Test_EveryUnit(game));
        time = -1.0;
        std::sscanf(Test_Answer(game, "dbg_FrameStats();", "game time ").c_str(), "%lf", &time);
    }
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();

    CAISession s;
    CAIMachine* host = nullptr;
    ASSERT_TRUE(StartSkerry(s, host, 0));
    std::vector<SUnitView> headless;
    for (const SUnitView& u : host->m_world->Query().AllUnits())
        if (u.ownerId >= 0 && u.tmpl && sides({SUnitSeen{u.tmpl->m_name.GetText()}}).size() == 1)
            headless.push_back(u);
    // Each side: headquarters, depot, factory, harvester and three tanks,
    // at the same places (the harvesters set to work at once: they are
    // somewhere).
    ASSERT_EQ(played.size(), 14u) << game.Output();
    ASSERT_EQ(headless.size(), played.size());
    for (const SUnitView& u : headless) {
        bool found = false;
        for (const SUnitSeen& p : played)
            found = found ||
                    (p.name == u.tmpl->m_name.GetText() &&
                     (std::strstr(p.name.c_str(), "_Harvester") || std::hypot(p.x - u.x, p.z - u.z) < 0.05f));
        EXPECT_TRUE(found) << u.tmpl->m_name.GetText() << " at " << u.x << ", " << u.z;
    }
}

// The README's plan, played as a person with the mouse plays it, looking
// and clicking once every 15 seconds of game time, beats the easiest
// computer player within 20 minutes of game time with tanks to spare; so
// does the same player looking every 2 seconds. (Its army, standing by the
// base between two looks, once fell to two light tanks and an artillery
// without a shot.)
TEST(NewPlayer, TheReadmesPlanAtAMousePlayersPaceBeatsTheEasiestComputer) {
    for (int pace : {15, 2}) {
        std::string log;
        const SSkirmish r = PlayPlan(0, pace, 30, &log);
        ASSERT_TRUE(r.started) << "the installation is not built";
        std::printf("%s", log.c_str());
        std::printf(
            "Skerry, easiest, a look every %d s: %s after %d:%02d of game time (army of %d at most, "
            "sent at %d s, %d left)\n",
            pace,
            r.won    ? "won"
            : r.lost ? "lost"
                     : "undecided",
            r.seconds / 60, r.seconds % 60, r.mostTanks, r.attacks, r.armyLeft);
        EXPECT_TRUE(r.won) << "a look every " << pace << " s";
        EXPECT_EQ(r.headquartersFell, -1) << "a look every " << pace << " s";
        // With margin: within 20 minutes, five tanks or more left.
        EXPECT_LE(r.seconds, 20 * 60) << "a look every " << pace << " s";
        EXPECT_GE(r.armyLeft, 5) << "a look every " << pace << " s";
    }
}
