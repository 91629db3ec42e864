/*
 * Builds a small world for unit tests: a square map, two players, and templates that are either
 * loaded from the demo installation or made from keys. The units it spawns run through ticks.
 * Messages the world sends are kept in sent. TakeOrders moves the order messages out into a
 * CTurnOrders, and Deliver or Run hand those orders back to the world, so an order only takes
 * effect on a later call. UnitWorld_TickTogether merges what several worlds sent and gives each of
 * them the same orders.
 */
#include "tests/support/UnitWorld.h"

#include <cstdlib>

#include "world/GameMessages.h"
#include "world/space/GridMember.h"
#include "world/space/WorldGrid.h"
#include "world/templates/Project.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"
#include "world/units/UnitWeapon.h"

CUnitWorld::CUnitWorld(int32_t half) {
    // No game sets the fog of war here: the map is seen whole.
    world.SetFogOfWar(false);
    // The map spans -half to half on both axes; for example, half 64 gives a square 128 wide.
    // Reset follows the new rect.
    grid->SetMapRect(-half, half, half, -half);
    grid->Reset();
    red = new CPlayer(players);
    // The players get ids 2 and 3. Their races are matched by these names only after
    // LoadDemoTemplates.
    red->SetId(2);
    red->m_raceName = "Granite";
    blue = new CPlayer(players);
    blue->SetId(3);
    blue->m_raceName = "Coral";
}

CUnitWorld::~CUnitWorld() {
    // The objects first, while the grid still stands; the templates go with
    // their projects.
    while (scene->m_allObjects) delete scene->m_allObjects;
    // The world lets go of the projects before the list is freed, and projects is cleared so that
    // nothing points at it.
    world.SetProjects(nullptr);
    delete projectList;
    projects = nullptr;
}

std::string Test_DemoUnitsFolder(std::string& error) {
    // The environment variable wins over the build-time folder. For example, a build of "/b" gives
    // "Z:/b/install/Tessarak/Units".
    const char* build = std::getenv("TESSARAK_BUILD");
#ifdef TESSARAK_BUILD_DIR
    if (!build) build = TESSARAK_BUILD_DIR;  // a program of the build (a benchmark)
#endif
    if (!build) {
        error = "TESSARAK_BUILD is not set: run through ctest";
        return "";
    }
    return std::string("Z:") + build + "/install/Tessarak/Units";
}

bool CUnitWorld::LoadDemoTemplates(std::string& error) {
    const std::string units = Test_DemoUnitsFolder(error);
    if (units.empty()) return false;
    // The project list is made on the first call only; later calls load into the same list.
    if (!projectList) {
        projectList = new CProjectList(nullptr, scene);
        projects = projectList;
        world.SetProjects(projectList);
    }
    if (!scene->LoadUnits(units.c_str())) {
        // On failure, the console lines printed during loading become the error.
        for (const std::string& l : lines) error += l + "\n";
        return false;
    }
    scene->DeriveTemplateSizes();
    // Races exist only once the units are loaded, so each player's race is looked up by its name
    // here.
    for (CPlayer* p : players->m_players) p->m_race = players->FindRace(p->m_raceName.GetText());
    return true;
}

CUnitTemplate* CUnitWorld::UnitTemplate(const char* name) const {
    CTessarakObjectTemplate* t = scene->FindTemplate(name);
    // This returns null for an unknown name and for a template without the unit class bit.
    return t && (t->m_classMask & kClassUnit) ? static_cast<CUnitTemplate*>(t) : nullptr;
}

CUnit* CUnitWorld::Spawn(const char* templateName, float x, float z, CPlayer* owner, bool complete) {
    CTessarakObjectTemplate* t = scene->FindTemplate(templateName);
    return t ? Spawn(t, x, z, owner, complete) : nullptr;
}

CUnit* CUnitWorld::Spawn(CTessarakObjectTemplate* t, float x, float z, CPlayer* owner, bool complete) {
    const float at[3] = {x, 0.0f, z};
    CTessarakObject* o = scene->CreateObjectByClass(t, at, owner, scene->m_idTable.NewId());
    if (!o || !o->IsUnit()) return nullptr;
    CUnit* unit = static_cast<CUnit*>(o);
    // With complete set, the unit is flagged as finished in the grid.
    if (complete) unit->m_gridFlags |= CGridMember::kG_Complete;
    return unit;
}

CUnitTemplate* CUnitWorld::MakeUnitTemplate(const char* name,
                                            const std::vector<std::pair<const char*, const char*>>& keys) {
    // Ids come from m_nextTemplateId in order. The keys go into the config before LoadProperties
    // reads them, and each player that lacks player data gets it.
    CUnitTemplate* t = MakeTemplate<CUnitTemplate>(m_root, m_nextTemplateId++, name);
    for (const auto& k : keys) t->m_config.Add(k.first, k.second);
    t->LoadProperties();
    for (CPlayer* p : players->m_players)
        if (!t->GetPlayerData(p)) t->AddPlayer(p);
    return t;
}

void CUnitWorld::Tick(int count) {
    for (int i = 0; i < count; ++i) TickWorld();
}

CTurnOrders CUnitWorld::TakeOrders() {
    std::vector<SSent> messages;
    messages.swap(sent);
    CTurnOrders orders;
    for (SSent& m : messages) {
        if (m.type == NS_NOTIFYTYPE_ORDER || m.type == NS_NOTIFYTYPE_STOPCURRENTORDER ||
            m.type == NS_NOTIFYTYPE_WAYPOINTLIST)
            orders.Add(static_cast<uint16_t>(m.type), m.data.data(), m.data.size());
        else
            sent.push_back(std::move(m));
    }
    return orders;
}

size_t CUnitWorld::Deliver() {
    const CTurnOrders orders = TakeOrders();
    STurn turn;
    turn.step = STurn::kOrdersOnly;
    // The world gets a kOrdersOnly turn with the orders taken. The count of those orders is
    // returned.
    world.Tick(turn, orders);
    return orders.Count();
}

size_t CUnitWorld::Run(int count) {
    size_t taken = 0;
    for (int i = 0; i < count; ++i) {
        // Each tick takes what was sent before it, so an order sent during tick i reaches the
        // world on tick i+1.
        const CTurnOrders orders = TakeOrders();
        taken += orders.Count();
        TickWorld(orders);
    }
    return taken;
}

void UnitWorld_TickTogether(const std::vector<CUnitWorld*>& machines) {
    std::vector<CTestGameHost::SSent> frame;
    for (CUnitWorld* m : machines) {
        // Every machine's messages are gathered in machine order. For example, two machines that
        // sent one order each both deliver 2.
        frame.insert(frame.end(), m->sent.begin(), m->sent.end());
        m->sent.clear();
    }
    for (CUnitWorld* m : machines) {
        m->sent = frame;
        m->Deliver();
        // TakeOrders put the frame's non-order messages back into sent; clearing drops them before
        // the tick.
        m->sent.clear();
        m->Tick();
    }
}
