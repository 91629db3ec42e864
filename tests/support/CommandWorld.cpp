/*
 * Builds a world for console-command tests around one game object. The constructor gives the game
 * a clock, a network game, a world and the console, in that order, optionally with a game view on
 * the recording display back end; it then sizes the grid and names the two players. The destructor
 * takes these down again, mostly in reverse. Load reads the demo units into a project list the
 * fixture owns and must come before Spawn can find a demo template. Turn hands what the world sent
 * back to it as lockstep orders and ticks it.
 */
#include "tests/support/CommandWorld.h"

#include "app/GameRoles.h"
#include "app/view/GameView.h"
#include "tests/support/SessionPlayers.h"
#include "tests/support/UnitWorld.h"
#include "ui/Interface.h"
#include "world/GameMessages.h"
#include "world/World.h"
#include "world/WorldCommands.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/space/GridMember.h"
#include "world/space/WorldGrid.h"
#include "world/templates/ObjectTemplate.h"
#include "world/templates/Project.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"

CCommandWorld::CCommandWorld(int32_t half, bool display) {
    if (display) {
        // The recorder becomes the display factory before the view is made, so the display the
        // view chooses comes from the recorder.
        DDraw_SetFactory(&recorder);
        view = new CGameView(&game, 0);
        game.SetGameView(view);
        view->ChooseDisplay();
    }
    game.SetClock(new CGameClock);
    net = new CNetGame(game.Roles().Net());
    game.SetNetGame(net);
    // The world must exist before console.Start, which calls ConnectWorld; the network game is set
    // just before so the commands can reach it.
    game.CreateWorld(&root);
    world = game.World();
    console.Start(game);
    // The world's roles are this test host's: its messages are recorded.
    world->SetRoles(Roles());
    // With the default half of 64 the map runs from -64 to 64 on both axes; the grid is reset only
    // after its rect is set.
    world->Grid().SetMapRect(-half, half, half, -half);
    world->Grid().Reset();
    // The local player and the enemy get ids 2 and 3 and race names only; the races themselves are
    // looked up by these names in Load.
    CPlayerList& players = PlayersOf(net);
    local = players.m_local;
    local->SetId(2);
    local->m_raceName = "Granite";
    enemy = new CPlayer(&players);
    enemy->SetId(3);
    enemy->m_raceName = "Coral";
}

CCommandWorld::~CCommandWorld() {
    // The console goes first, deleting the interface and input manager while the world they point
    // at still exists.
    console.Stop();
    // The objects first, while the grid still stands; the templates go with
    // their projects.
    CGameScene& scene = world->Scene();
    while (scene.m_allObjects) delete scene.m_allObjects;
    // Both holders drop the project list before it is deleted; projectList is still null if Load
    // never ran, and deleting null does nothing.
    world->SetProjects(nullptr);
    game.SetProjects(nullptr);
    delete projectList;
    game.DeleteWorld();
    delete net;
    game.SetNetGame(nullptr);
    delete game.Clock();
    game.SetClock(nullptr);
    if (view) {
        game.SetGameView(nullptr);
        delete view;
        DDraw_SetFactory(nullptr);
    }
}

bool CCommandWorld::Load(std::string& error) {
    // An empty folder means no demo units; error then holds only what Test_DemoUnitsFolder put in
    // it.
    const std::string units = Test_DemoUnitsFolder(error);
    if (units.empty()) return false;
    CGameScene& scene = world->Scene();
    projectList = new CProjectList(nullptr, &scene);
    world->SetProjects(projectList);
    if (!scene.LoadUnits(units.c_str())) {
        // Every captured line is appended to error with its own newline, so the loader's
        // complaints reach the test's message.
        for (const std::string& l : lines) error += l + "\n";
        return false;
    }
    scene.DeriveTemplateSizes();
    // Races can only be found once the units are loaded, so each player's race name from the
    // constructor is resolved here.
    for (CPlayer* p : PlayersOf(net).m_players) p->m_race = PlayersOf(net).FindRace(p->m_raceName.GetText());
    return true;
}

CUnit* CCommandWorld::Spawn(const char* templateName, float x, float z, CPlayer* owner) {
    CGameScene& scene = world->Scene();
    CTessarakObjectTemplate* t = scene.FindTemplate(templateName);
    // Null for an unknown template, and also when the made object is not a unit.
    if (!t) return nullptr;
    const float at[3] = {x, 0.0f, z};
    CTessarakObject* o = scene.CreateObjectByClass(t, at, owner, scene.m_idTable.NewId());
    if (!o || !o->IsUnit()) return nullptr;
    CUnit* unit = static_cast<CUnit*>(o);
    // The complete flag is set by hand, so the unit does not start as a build site.
    unit->m_gridFlags |= CGridMember::kG_Complete;
    return unit;
}

void CCommandWorld::Select(const std::vector<CUnit*>& units) {
    std::vector<int32_t> ids;
    for (CUnit* u : units) ids.push_back(u->m_objectId);
    // The world's SelectUnits decides the selection from the ids; its result, not the raw list,
    // goes to the interface.
    game.Interface()->Orders().Selection().Set(world->Commands().SelectUnits(ids, {}).selection);
}

CUnitTemplate* CCommandWorld::MakeUnitTemplate(const char* name,
                                               const std::vector<std::pair<const char*, const char*>>& keys) {
    CGameScene& scene = world->Scene();
    CUnitTemplate* t = new CUnitTemplate(&scene, &root, 1, nullptr);
    t->m_projectId = 1;
    // Node ids start at 9000 and go up by one per template, so two templates of one fixture never
    // share one.
    t->m_nodeId = nextTemplateId++;
    t->m_name = name;
    t->m_power = 100.0f;
    // Keys go into the config before LoadProperties, which reads them as the loader would.
    for (const auto& k : keys) t->m_config.Add(k.first, k.second);
    t->LoadProperties();
    for (CPlayer* p : PlayersOf(net).m_players)
        if (!t->GetPlayerData(p)) t->AddPlayer(p);
    return t;
}

size_t CCommandWorld::Turn(int count, bool steps) {
    size_t taken = 0;
    for (int i = 0; i < count; ++i) {
        std::vector<SSent> messages;
        // Swapping empties sent first, so messages the world sends during this tick wait for the
        // next turn.
        messages.swap(sent);
        CTurnOrders orders;
        for (SSent& m : messages)
            if (CWorld::IsWorldOrder(static_cast<uint16_t>(m.type)))
                orders.Add(static_cast<uint16_t>(m.type), m.data.data(), m.data.size());
        // The return adds up the orders of all turns, e.g. 3 in the first and none in the second
        // gives 3.
        taken += orders.Count();
        gameTime += 79545;
        STurn turn;
        turn.step = steps ? STurn::kStep : STurn::kOrdersOnly;
        world->Tick(turn, orders);
    }
    return taken;
}

std::vector<CTestGameHost::SSent> CCommandWorld::Sent(int type) const {
    std::vector<SSent> of;
    // A copy of the matching messages; sent itself is left for the next Turn.
    for (const SSent& m : sent)
        if (m.type == type) of.push_back(m);
    return of;
}

void CCommandWorld::LookAt(float x, float z) {
    CGameCamera& camera = game.Interface()->Camera();
    camera.LookAt(x, z);
    // Without a display only the interface's camera moves.
    if (!view) return;
    float eye[3], target[3];
    camera.Placement(eye, target);
    view->PlaceCamera(eye, target, camera.m_zoom);
    view->UpdateCamera();
}

void CCommandWorld::RunningGame() {
    game.SetGuiWord(0);
    game.SetGameState(2);
    game.SetGameLoading(false);
}
