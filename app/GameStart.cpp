// The start of a game and the map load: what the game messages of the start
// handshake call on every machine, and the unit creation that the network
// handlers, the map scripts and the computer players share.
#include <cstring>
#include <vector>

#include "ai/AIManager.h"
#include "app/Game.h"
#include "app/GameClock.h"
#include "app/GameConsole.h"
#include "app/GameRoles.h"
#include "app/GameScreen.h"
#include "app/GameServices.h"
#include "app/GameView.h"
#include "app/InputManager.h"
#include "app/Progress.h"
#include "app/SoundEngine.h"
#include "console/CommandInterpreter.h"
#include "core/LittleEndian.h"
#include "core/Math.h"
#include "core/Random.h"
#include "core/ShownText.h"
#include "core/VFSFile.h"
#include "core/VFSTable.h"
#include "e3d/BitmapSurface.h"
#include "e3d/Camera.h"
#include "netgame/MapFiles.h"
#include "netgame/NetGame.h"
#include "ui/GUIObject.h"
#include "ui/Interface.h"
#include "world/World.h"
#include "world/WorldCommands.h"

// The replies of the start handshake this machine answers
// (NS_NOTIFYTYPE_STARTGAME_REPLY, MAPCHANGESTART_REPLY, MAPFINISHUP_REPLY):
// a reply with one byte of 1 reports a failure, and the host then returns
// everyone to the lobby.

int CGame::StartGame() {
    Progress_Push(m_progress, GetSystemText(228), 3);
    CStrBuf text;
    text.Format("%s...", GetSystemText(235));
    Progress_SetText(m_progress, text.GetText(), "", 1);
    if (m_world) m_world->ClearObjects();
    if (!LoadUnitFiles()) {
        Progress_Pop(m_progress);
        // The host must not wait for a start reply that never comes.
        ReturnToLobby("Error starting game: the unit files did not load", NS_NOTIFYTYPE_STARTGAME_REPLY);
        return 0;
    }
    Game_Print(this, " ");
    Game_Print(this, "Initializing Game... ");
    Game_Print(this, " ");
    // The battlefield's camera and the view as a game begins: its matrices
    // up to date, the narrow start lens (the player's own camera takes over
    // at the first drawn frame), the screen that started the game released
    // and the cursor in the middle of the view (in a window the pointer
    // moves there with it).
    if (m_gameScreen && m_gameScreen->m_mainCamera) m_gameScreen->m_mainCamera->UpdateMatrixDown();
    if (m_gameView) m_gameView->SetFieldOfView(0.3f);
    if (m_interface) {
        if (m_interface->m_activeGUI != 1000)
            if (CGUIObject* active = m_interface->FindActiveGUI()) active->OnPressed(0);
    }
    if (m_inputManager) m_inputManager->CentreCursor();
    if (m_world) m_world->ResetMap(-128, 128, 128, -128);
    m_vars.drawGrid = 0;
    m_vars.drawGridAfter = 0;
    if (m_world) m_world->RestartExplosions();
    static const char* const kScripts[] = {"Game_Single.cfg", "Game_Skirmish.cfg", "Game_Multi.cfg"};
    if (m_vars.gameType >= 0 && m_vars.gameType <= 2) Game_RunScript(this, kScripts[m_vars.gameType]);
    // The interface takes in what the game script set before the start goes
    // on (a game without its GUI has nothing to take it in).
    if (m_interface && m_interface->m_GUIRoot) m_interface->Update(0, 0);
    if (m_netGame && m_netGame->m_hosting) ResetClientFlags();
    Game_Print(this, " ");
    Game_Print(this, "Starting up game... ");
    Game_Print(this, " ");
    Game_HideConsole(this);
    Progress_Pop(m_progress);
    m_gameState = 1;
    SendToSession(NS_NOTIFYTYPE_STARTGAME_REPLY, nullptr, 0);
    return 1;
}

void CGame::ResetClientFlags() {
    m_startState = -1;
    m_gameLoading = 1;
    if (m_netGame) m_netGame->Server().ResetClientFlags();
}

void CGame::ReturnToLobby(const char* message, int replyType) {
    Game_PrintColor(this, 255, 0, 0, true, "%s", message);
    uint8_t failure = 1;
    if (replyType) SendToSession(replyType, &failure, 1);
    m_guiWord = 1;
    m_gameLoading = 0;
    m_mapLoading = 0;
    // A host stops its handshake: nobody waits for replies that never come.
    if (m_netGame && m_netGame->m_hosting) m_startState = 3;
}

void CGame::CallOffGameStart() {
    if (m_world) m_world->ClearObjects();
    m_gameState = 1;
    m_guiWord = 1;
    m_gameLoading = 0;
    m_mapLoading = 0;
    m_mapLoaded = 0;
    m_startState = 3;
}

bool CGame::SetMapName(const char* name) {
    if (!MapName_IsPlain(name)) {
        Game_Printf(this, "Invalid map name: %s", Text_Shown(name).c_str());
        return false;
    }
    m_mapName.Assign(name);
    return true;
}

bool CGame::MapFromServer() {
    // A client of another machine's server plays the map that server chose,
    // whose box may have come from it; a box that came from a server once
    // stays a server's box when this machine hosts it later.
    return (m_netGame && m_netGame->m_clientConnected && !m_netGame->m_hosting) ||
           MapBox_CameFromServer(m_roles->Files(), m_mapName.GetText());
}

bool CGame::HasMapBox(const char* name) {
    CVFSTable box;
    return MountMapBox(&box, name);
}

bool CGame::MountMapBox(CVFSTable* box, const char* mapName) {
    if (!mapName) mapName = m_mapName.GetText();
    if (!MapName_IsPlain(mapName)) return false;
    CStrBuf name;
    name.Format("%s\\MapData.box", mapName);
    CStrBuf path(GetPath("Maps", name.GetText()));
    SVFSEntry* entry = m_files.Find(path.GetText());
    if (!entry || entry->isFolder || !entry->container) return false;
    // The box may itself lie inside another pack: it is mounted from its
    // container at its own place.
    return box->MountPack(entry->container->fileName.GetText(), entry->dataOffset, entry->size);
}

namespace {
// A map's picture larger than this is not one.
constexpr uint32_t kMaxPictureBytes = 32u << 20;

// A member of a map box read whole, with a terminating zero after it; false
// when the box has no such member, it is larger than limit or does not read.
bool ReadMember(CVFSTable* box, const char* member, uint32_t limit, std::vector<char>& out) {
    CVFSFile file;
    if (!box || !box->Find(member) || !file.Open(member, CVFSFile::kModeRead, box)) return false;
    uint32_t size = file.GetSize();
    if (size > limit) return false;
    out.assign(size + 1, 0);
    if (file.Read(out.data(), size) != size) return false;
    out.resize(size);
    out.push_back(0);
    return true;
}
}  // namespace

void CGame::RestoreRadar(const char* mapFolder) {
    // "Maps\<map>": the map's box, as a map load mounts it.
    const char* map = mapFolder ? mapFolder : "";
    if (std::strncmp(map, "Maps\\", 5) == 0) map += 5;
    CVFSTable box;
    if (!MapName_IsPlain(map) || !MountMapBox(&box, map)) {
        Game_Printf(this, "Error loading map: %s\\MapData.box", mapFolder ? mapFolder : "");
        return;
    }
    std::vector<char> radar;
    if (!box.Find("radar.bik") || !ReadMember(&box, "radar.bik", kMaxPictureBytes, radar)) {
        Game_Print(this, "Error loading map: radar.bik not found in map box");
        return;
    }
    if (m_interface && Game_Screen(this)) m_interface->Hud().LoadRadar(radar.data(), radar.size() - 1);
}

bool CGame::RunMapScript(CVFSTable* box, const char* member, bool globalToo) {
    CCommandInterpreter* ip = Game_Interpreter(this);
    if (!ip) return false;
    bool restricted = MapFromServer();
    std::vector<char> text;
    if (ReadMember(box, member, kMaxScriptBytes, text)) {
        CStrBuf source;
        source.Format("%s\\%s", m_mapName.GetText(), member);
        if (restricted) ip->BeginRestricted(box);
        ip->ExecuteScript(source.GetText(), text.data(), (int)text.size() - 1);
        if (restricted) ip->EndRestricted();
        return true;
    }
    if (!globalToo) return false;
    CStrBuf name;
    name.Format("%s\\%s", m_mapName.GetText(), member);
    CStrBuf path(GetPath("Maps", name.GetText()));
    if (!m_files.Find(path.GetText())) return false;
    if (restricted) ip->BeginRestricted(nullptr);
    m_roles->Console().RunScriptFile(path.GetText());
    if (restricted) ip->EndRestricted();
    return true;
}

void CGame::LoadMapInfo(const char* mapFile) {
    CNetGame* net = m_netGame;
    // No map chosen yet: nothing to describe.
    if (!net || !mapFile || !mapFile[0]) return;
    CServerInfo& info = net->m_joinedInfo;
    CVFSTable box;
    bool mounted = MountMapBox(&box, mapFile);
    // The description script fills the current description through its
    // si_Map_ variables; a box from a server runs it restricted.
    std::vector<char> text;
    CCommandInterpreter* ip = Game_Interpreter(this);
    if (mounted && ip && ReadMember(&box, "information.vxm", kMaxScriptBytes, text)) {
        bool restricted =
            (net->m_clientConnected && !net->m_hosting) || MapBox_CameFromServer(m_roles->Files(), mapFile);
        CStrBuf source;
        source.Format("%s\\information.vxm", mapFile);
        if (restricted) ip->BeginRestricted(&box);
        ip->ExecuteScript(source.GetText(), text.data(), (int)text.size() - 1);
        if (restricted) ip->EndRestricted();
    } else {
        Game_Print(this, "Error loading map data");
    }
    delete info.m_picture;
    info.m_picture = nullptr;
    std::vector<char> picture;
    CE3DScreen* screen = Game_Screen(this);
    if (mounted && screen && ReadMember(&box, "background.bik", kMaxPictureBytes, picture)) {
        info.m_picture = new CBitmapSurface(screen);
        if (!info.m_picture->LoadVideo(picture.data(), (uint32_t)picture.size() - 1)) {
            delete info.m_picture;
            info.m_picture = nullptr;
        }
    }
    if (!info.m_picture) Game_Print(this, "Error loading map image");
}

void CGame::LoadMap() {
    // Every machine numbers the new map's objects from the start: one that
    // played a game before must not go on from its old count.
    if (m_world) m_world->StartNewMap();
    m_gameLoading = 1;
    if (m_clock) {
        m_clockWasFrozen = m_clock->m_frozen;
        m_clock->m_frozen = 0;
    }
    m_mapLoading = 1;
    m_mapLoaded = 0;
    // A new game: nobody has been asked to watch, the map is not revealed,
    // and the render draws between this game's ticks, not the last one's.
    m_watchOffered = 0;
    m_cellMapRevealed = 0;
    m_frameLoop.RestartTicks();
    m_roles->Console().RunScriptFile(GetPath("Units", "Special Effects\\Colors.cfg"));
    // The wait for a frame has run out: back from the load (which took what
    // it took), a client whose first due tick finds its frame missing asks
    // the server for it at once rather than after the frame time-out.
    if (m_netGame) m_netGame->RestartFrameCountdown(-40.0f);
    if (m_netGame) m_netGame->ResetPlayerCounters();
    SoundEngine_FreeQueuedVoices(m_soundEngine);
    if (m_interface) {
        m_interface->m_fullConsole = 0;
        // The HUD's per-game state: the radar's rings, the warnings, the
        // selection panel's pages, the last event.
        m_interface->Hud().ResetForGame();
        // The notices of the game before end with it.
        m_interface->m_console.ClearScreenMessages();
    }

    CVFSTable box;
    if (!MountMapBox(&box)) {
        ReturnToLobby("Error loading map: MapData.box not found", NS_NOTIFYTYPE_MAPCHANGESTART_REPLY);
        return;
    }
    if (!box.Find("init.vxm"))
        Game_Print(this, "Error loading map: init.vxm not found in map box");
    else
        RunMapScript(&box, "init.vxm", false);

    int32_t left = Math_RoundToInt(-0.5f * m_mapWidth), right = Math_RoundToInt(0.5f * m_mapWidth);
    int32_t top = Math_RoundToInt(0.5f * m_mapDepth), bottom = Math_RoundToInt(-0.5f * m_mapDepth);
    if (m_world && !m_world->ResetMap(left, top, right, bottom))
        Game_Printf(this, "Error loading map: the map size %g x %g is refused", m_mapWidth, m_mapDepth);

    // The radar's picture: the map's own, seen from above.
    if (m_interface) {
        std::vector<char> radar;
        if (!box.Find("radar.bik") || !ReadMember(&box, "radar.bik", kMaxPictureBytes, radar)) {
            Game_Print(this, "Error loading map: radar.bik not found in map box");
            radar.clear();
        }
        if (Game_Screen(this))
            m_interface->Hud().LoadRadar(radar.empty() ? nullptr : radar.data(),
                                         radar.empty() ? 0 : radar.size() - 1);
    } else if (!box.Find("radar.bik")) {
        Game_Print(this, "Error loading map: radar.bik not found in map box");
    }

    CVFSFile visual;
    if (box.Find("visual.bin") && visual.Open("visual.bin", CVFSFile::kModeRead, &box)) {
        LoadMapObjects(*m_world, &visual);
        visual.Close();
    } else {
        Game_Print(this, "Error loading map: visual.bin not found in map box");
    }
    // The computer players start on the map (their generators seeded from
    // the game's), "ai.cfg" runs, then the map's own script for them: the
    // map box's copy first, else the one in the map's folder. A saved game
    // brings its computer players' own state, which its load puts over
    // these, and runs no script for them.
    if (m_aiManager) {
        CStrBuf folder(GetPath("Maps", m_mapName.GetText()));
        m_aiManager->m_seed = GetRandomSeedState();
        m_aiManager->InitializeCommanders(m_mapName.GetText(), folder.GetText());
    }
    if (!m_netGame || !m_netGame->SavedGames().SavedGamePending()) RunMapScript(&box, "AI.vxm", true);
    SendToSession(NS_NOTIFYTYPE_MAPCHANGESTART_REPLY, nullptr, 0);
}

void CGame::RunObjectiveScript() {
    // A campaign's mission brings its own objectives.
    if (m_vars.gameType == 0 && m_interface && !m_interface->m_campaignName.IsEmpty() &&
        !m_interface->m_missionName.IsEmpty()) {
        CStrBuf campaigns(GetPath("Campaigns", "")), path;
        path.Format("%s\\%s\\%s\\Objective.vxm", campaigns.GetText(), m_interface->m_campaignName.GetText(),
                    m_interface->m_missionName.GetText());
        if (Game_FileExists(this, path.GetText())) {
            m_roles->Console().RunScriptFile(path.GetText());
            return;
        }
    }
    CVFSTable box;
    bool mounted = MountMapBox(&box);
    RunMapScript(mounted ? &box : nullptr, "Objective.vxm", true);
}

void CGame::PlaceStartUnits() {
    CNetGame* net = m_netGame;
    if (!m_world || !net) return;
    if (m_interface) m_interface->Camera().LookAt(0.0f, 0.0f);
    for (const SPlayerView& p : m_world->Query().Players()) {
        if (p.neutral) continue;
        uint8_t data[8];
        LE_StoreU32(data, (uint32_t)p.id);
        float resources = (float)net->m_serverInfo.m_startResources;
        uint32_t bits;
        std::memcpy(&bits, &resources, 4);
        LE_StoreU32(data + 4, bits);
        SendToSession(NS_NOTIFYTYPE_GIVERESOURCES, data, 8);
    }
    if (m_vars.gameType <= 0) return;
    for (const CWorld::SStartUnit& u : m_world->PlanStartUnits())
        RequestCreateUnit(u.tmpl, u.x, 0.0f, u.z, 0.0f, 0.0f, -1, 0, u.ownerId, nullptr);
}

void CGame::AfterMapLoad() {
    // The camera looks at the local player's start unit (or its last unit).
    float x = 0.0f, z = 0.0f;
    if (m_world && m_interface && m_world->Query().LocalStartView(&x, &z)) m_interface->Camera().LookAt(x, z);
    // The local player's harvesters set to work at once, each at the crystal
    // field nearest to it, as a right click on that field sets them: an
    // order of the player's own, through the world's order interface.
    if (m_world) m_world->StartLocalHarvesters();
    if (m_clock) m_clock->ResetGameSeconds();
    SoundEngine_ForgetPlayTimes(m_soundEngine);
    m_mapLoading = 0;
    m_mapLoaded = 1;
    // The map is there: the in-game screen from now on.
    SetMenuScreen(1000);
    CStrBuf text;
    text.Format("%s...", GetSystemText(236));
    Progress_SetText(m_progress, text.GetText(), "", 1);
    SendToSession(NS_NOTIFYTYPE_MAPFINISHUP_REPLY, nullptr, 0);
}

CTessarakObjectTemplate* CGame::FindTemplate(const char* name) {
    return m_world ? m_world->FindTemplate(name) : nullptr;
}

CTessarakObject* CGame::CreateUnitForLocalPlayer(uint16_t projectId, uint32_t templateId, float x, float z,
                                                 int32_t playerId, int32_t objectId) {
    return CreateUnitFor(projectId, templateId, x, z, playerId, nullptr, objectId);
}

CTessarakObject* CGame::CreateUnitFor(uint16_t projectId, uint32_t templateId, float x, float z,
                                      int32_t playerId, CE3DFrame* parent, int32_t objectId) {
    if (!m_world) return nullptr;
    CTessarakObjectTemplate* tmpl = m_world->FindTemplateById(projectId, int32_t(templateId));
    return tmpl ? m_world->CreateUnitForPlayer(tmpl, x, z, parent, playerId, objectId) : nullptr;
}

void CGame::RequestCreateUnit(CTessarakObjectTemplate* tmpl, float x, float y, float z,
                              float headingIncrement, float scaleIncrement, int32_t mapId, int32_t layer,
                              int32_t ownerId, const float* spot) {
    if (!tmpl || !m_world) return;
    uint8_t data[50];
    SendToSession(NS_NOTIFYTYPE_CREATEUNIT, data,
                  m_world->EncodeCreateUnit(tmpl, x, y, z, headingIncrement, scaleIncrement, mapId, layer,
                                            ownerId, spot, data));
}

void CGame::RequestCreateUnitByName(const char* name, float x, float y, float z, float headingIncrement,
                                    float scaleIncrement, int32_t mapId, int32_t layer, int32_t ownerId,
                                    const float* spot) {
    RequestCreateUnit(FindTemplate(name), x, y, z, headingIncrement, scaleIncrement, mapId, layer, ownerId,
                      spot);
}

void CGame::ServerStartStep() {
    if (!m_netGame || !m_netGame->m_hosting) return;
    m_netGame->Server().StartHandshakeStep(&m_startState);
}

bool CGame::SendToSession(int type, const void* data, int length) {
    return m_netGame && m_netGame->Send(type, data, length);
}
