// The start of a game and the map load: what the game messages of the start
// handshake call on every machine, and the unit creation that the network
// handlers, the map scripts and the computer players share.
#include "app/start/MapLoading.h"

#include <cstring>
#include <vector>

#include "ai/AIManager.h"
#include "app/Game.h"
#include "app/GameConsole.h"
#include "app/GameRoles.h"
#include "app/GameServices.h"
#include "app/input/InputManager.h"
#include "app/loop/GameClock.h"
#include "app/loop/GameFrameLoop.h"
#include "app/sound/SoundEngine.h"
#include "app/start/Progress.h"
#include "app/view/GameScreen.h"
#include "app/view/GameView.h"
#include "console/CommandInterpreter.h"
#include "core/LittleEndian.h"
#include "core/Math.h"
#include "core/Random.h"
#include "core/ShownText.h"
#include "core/VFSFile.h"
#include "core/VFSTable.h"
#include "e3d/BitmapSurface.h"
#include "e3d/Camera.h"
#include "netgame/NetGame.h"
#include "netgame/saved/MapFiles.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "world/World.h"
#include "world/WorldCommands.h"

// The replies of the start handshake this machine answers
// (NS_NOTIFYTYPE_STARTGAME_REPLY, MAPCHANGESTART_REPLY, MAPFINISHUP_REPLY)
// carry no data. A machine that cannot start the game (its unit files or
// the map's box did not load) does not answer: it leaves the game (LeaveGame)
// and the others go on without it; going on without the map would make a
// game that never agrees with the others'.

CMapLoading::CMapLoading(CGame& game) : m_game(game) {}

// The saved games' view is complete here.
CMapLoading::~CMapLoading() = default;

int CMapLoading::StartGame() {
    EndStartProgress();
    Progress_Push(m_game.Progress(), m_game.GetSystemText(228), 3);
    m_startProgress = 1;
    CStrBuf text;
    text.Format("%s...", m_game.GetSystemText(235));
    Progress_SetText(m_game.Progress(), text.GetText(), "", 1);
    if (m_game.World()) m_game.World()->ClearObjects();
    if (!LoadUnitFiles()) {
        LeaveGame("Error starting game: the unit files did not load");
        return 0;
    }
    Game_Print(&m_game, " ");
    Game_Print(&m_game, "Initializing Game... ");
    Game_Print(&m_game, " ");
    // The battlefield's camera and the view as a game begins: its matrices
    // up to date, the narrow start lens (the player's own camera takes over
    // at the first drawn frame), the screen that started the game released
    // and the cursor in the middle of the view (in a window the pointer
    // moves there with it).
    if (m_game.GameScreen() && m_game.GameScreen()->m_mainCamera)
        m_game.GameScreen()->m_mainCamera->UpdateMatrixDown();
    if (m_game.GameView()) m_game.GameView()->SetFieldOfView(0.3f);
    if (m_game.Interface()) {
        m_game.Interface()->SetInGame(true);
        if (m_game.Interface()->Screens().ActiveGUI() != 1000)
            if (CGUIObject* active = m_game.Interface()->Screens().FindActiveGUI()) active->OnPressed(0);
    }
    if (m_game.InputManager()) m_game.InputManager()->CentreCursor();
    if (m_game.World()) m_game.World()->ResetMap(-128, 128, 128, -128);
    m_game.Variables().drawGrid = 0;
    m_game.Variables().drawGridAfter = 0;
    if (m_game.World()) m_game.World()->RestartExplosions();
    static const char* const kScripts[] = {"Game_Single.cfg", "Game_Skirmish.cfg", "Game_Multi.cfg"};
    if (m_game.Variables().gameType >= 0 && m_game.Variables().gameType <= 2)
        Game_RunScript(&m_game, kScripts[m_game.Variables().gameType]);
    // The interface takes in what the game script set before the start goes
    // on (a game without its GUI has nothing to take it in).
    if (m_game.Interface() && m_game.Interface()->Screens().Root()) m_game.Interface()->Update(0, 0);
    if (m_game.NetGame() && m_game.NetGame()->IsHosting()) ResetClientFlags();
    if (m_game.Interface()) m_game.Interface()->SetGameStarted(true);
    Game_Print(&m_game, " ");
    Game_Print(&m_game, "Starting up game... ");
    Game_Print(&m_game, " ");
    Game_HideConsole(&m_game);
    m_game.SetGameState(1);
    m_game.SendToSession(NS_NOTIFYTYPE_STARTGAME_REPLY, nullptr, 0);
    return 1;
}

void CMapLoading::ResetClientFlags() {
    m_startState = -1;
    m_game.SetGameLoading(true);
    if (m_game.NetGame()) m_game.NetGame()->Server().ResetClientFlags();
}

void CMapLoading::EndStartProgress() {
    if (!m_startProgress) return;
    m_startProgress = 0;
    Progress_Pop(m_game.Progress());
}

void CMapLoading::LeaveGame(const char* message) {
    EndStartProgress();
    if (m_game.NetGame())
        m_game.NetGame()->LeaveGame(message);
    else
        Game_PrintColor(&m_game, 255, 0, 0, true, "%s", message);
    m_game.SetGuiWord(1);
    m_game.SetGameLoading(false);
    m_mapLoading = 0;
    // A host stops its handshake: it leaves, and its game with it.
    if (m_game.NetGame() && m_game.NetGame()->IsHosting()) m_startState = 3;
}

bool CMapLoading::SetMapName(const char* name) {
    if (!MapName_IsPlain(name)) {
        Game_Printf(&m_game, "Invalid map name: %s", Text_Shown(name).c_str());
        return false;
    }
    m_mapName.Assign(name);
    return true;
}

bool CMapLoading::MapFromServer() {
    // A client of another machine's server plays the map that server chose,
    // whose box may have come from it; a box that came from a server once
    // stays a server's box when this machine hosts it later.
    return (m_game.NetGame() && m_game.NetGame()->IsClientConnected() && !m_game.NetGame()->IsHosting()) ||
           MapBox_CameFromServer(m_game.Roles().Files(), m_mapName.GetText());
}

bool CMapLoading::HasMapBox(const char* name) {
    CVFSTable box;
    return MountMapBox(&box, name);
}

bool CMapLoading::CanStartOnMap() {
    const char* name = m_mapName.GetText();
    // The refusal is said on the console and in the confirm dialog: a
    // "Start" pressed in the set-up shows why nothing starts.
    if (!*name) {
        m_game.ShowNotice("No map is chosen; the game does not start");
        return false;
    }
    if (!HasMapBox(name)) {
        CStrBuf text;
        text.Format("The map %s cannot be read (Maps\\%s\\MapData.box); the game does not start", name, name);
        m_game.ShowNotice(text.GetText());
        return false;
    }
    return true;
}

bool CMapLoading::MountMapBox(CVFSTable* box, const char* mapName) {
    if (!mapName) mapName = m_mapName.GetText();
    if (!MapName_IsPlain(mapName)) return false;
    CStrBuf name;
    name.Format("%s\\MapData.box", mapName);
    CStrBuf path(m_game.GetPath("Maps", name.GetText()));
    SVFSEntry* entry = m_game.Files().Find(path.GetText());
    if (!entry || entry->isFolder || !entry->container) return false;
    // A loose box is mounted as it is on the disk now: the size the table
    // keeps is the one it saw when the file was last opened, and a box
    // written again since (a map exported anew) is read whole. A box lying
    // inside another pack is mounted from its container at its own place.
    if (!entry->container->mounted) return box->MountPack(entry->container->fileName.GetText());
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

void CMapLoading::RestoreRadar(const char* mapFolder) {
    // "Maps\<map>": the map's box, as a map load mounts it.
    const char* map = mapFolder ? mapFolder : "";
    if (std::strncmp(map, "Maps\\", 5) == 0) map += 5;
    CVFSTable box;
    if (!MapName_IsPlain(map) || !MountMapBox(&box, map)) {
        Game_Printf(&m_game, "Error loading map: %s\\MapData.box", mapFolder ? mapFolder : "");
        return;
    }
    std::vector<char> radar;
    if (!box.Find("radar.bik") || !ReadMember(&box, "radar.bik", kMaxPictureBytes, radar)) {
        Game_Print(&m_game, "Error loading map: radar.bik not found in map box");
        return;
    }
    if (m_game.Interface() && Game_Screen(&m_game))
        m_game.Interface()->Hud().LoadRadar(radar.data(), radar.size() - 1);
}

bool CMapLoading::RunMapScript(CVFSTable* box, const char* member, bool globalToo) {
    CCommandInterpreter* ip = Game_Interpreter(&m_game);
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
    CStrBuf path(m_game.GetPath("Maps", name.GetText()));
    if (!m_game.Files().Find(path.GetText())) return false;
    if (restricted) ip->BeginRestricted(nullptr);
    m_game.Roles().Console().RunScriptFile(path.GetText());
    if (restricted) ip->EndRestricted();
    return true;
}

void CMapLoading::LoadMapInfo(const char* mapFile) {
    CNetGame* net = m_game.NetGame();
    // No map chosen yet: nothing to describe.
    if (!net || !mapFile || !mapFile[0]) return;
    CServerInfo& info = net->Session().JoinedInfo();
    info.ForgetMapDescription();
    CVFSTable box;
    bool mounted = MountMapBox(&box, mapFile);
    // The description script fills the current description through its
    // si_Map_ variables; a box from a server runs it restricted.
    std::vector<char> text;
    CCommandInterpreter* ip = Game_Interpreter(&m_game);
    if (mounted && ip && ReadMember(&box, "information.vxm", kMaxScriptBytes, text)) {
        bool restricted = (net->IsClientConnected() && !net->IsHosting()) ||
                          MapBox_CameFromServer(m_game.Roles().Files(), mapFile);
        CStrBuf source;
        source.Format("%s\\information.vxm", mapFile);
        if (restricted) ip->BeginRestricted(&box);
        ip->ExecuteScript(source.GetText(), text.data(), (int)text.size() - 1);
        if (restricted) ip->EndRestricted();
        info.m_mapDescribed = true;
    } else {
        Game_Print(&m_game, "Error loading map data");
    }
    std::vector<char> picture;
    CE3DScreen* screen = Game_Screen(&m_game);
    if (mounted && screen && ReadMember(&box, "background.bik", kMaxPictureBytes, picture)) {
        info.m_picture = new CBitmapSurface(screen);
        if (!info.m_picture->LoadVideo(picture.data(), (uint32_t)picture.size() - 1)) {
            delete info.m_picture;
            info.m_picture = nullptr;
        }
    }
    if (!info.m_picture) Game_Print(&m_game, "Error loading map image");
}

void CMapLoading::LoadMap() {
    // Every machine numbers the new map's objects from the start: one that
    // played a game before must not go on from its old count.
    if (m_game.World()) m_game.World()->StartNewMap();
    m_game.SetGameLoading(true);
    // The map editor edits the game it was turned on in: a new game starts
    // without it.
    m_game.Variables().mapEditMode = 0;
    m_game.Variables().emitterEditMode = 0;
    if (m_game.Clock()) {
        m_clockWasFrozen = m_game.Clock()->m_frozen;
        m_game.Clock()->m_frozen = 0;
    }
    m_mapLoading = 1;
    m_mapLoaded = 0;
    // A new game: nobody has been asked to watch, the map is not revealed,
    // and the render draws between this game's ticks, not the last one's.
    m_game.FrameLoop().StartMap();
    m_game.Roles().Console().RunScriptFile(m_game.GetPath("Units", "Special Effects\\Colors.cfg"));
    // The wait for a frame has run out: back from the load (which took what
    // it took), a client whose first due tick finds its frame missing asks
    // the server for it at once rather than after the frame time-out.
    if (m_game.NetGame()) m_game.NetGame()->RestartFrameCountdown(-40.0f);
    if (m_game.NetGame()) m_game.NetGame()->ResetPlayerCounters();
    SoundEngine_FreeQueuedVoices(m_game.Sound());
    if (m_game.Interface()) {
        m_game.Interface()->SetFullConsole(0);
        // The HUD's per-game state: the radar's rings, the warnings, the
        // selection panel's pages, the last event.
        m_game.Interface()->Hud().ResetForGame();
        // The notices of the game before end with it, and so does its
        // mission's countdown.
        m_game.Interface()->Console().ClearScreenMessages();
        m_game.Interface()->SetMissionTimerEnd(0.0f);
    }

    CVFSTable box;
    if (!MountMapBox(&box)) {
        LeaveGame("Error loading map: MapData.box not found");
        return;
    }
    if (!box.Find("init.vxm"))
        Game_Print(&m_game, "Error loading map: init.vxm not found in map box");
    else
        RunMapScript(&box, "init.vxm", false);

    int32_t left = Math_RoundToInt(-0.5f * m_mapWidth), right = Math_RoundToInt(0.5f * m_mapWidth);
    int32_t top = Math_RoundToInt(0.5f * m_mapDepth), bottom = Math_RoundToInt(-0.5f * m_mapDepth);
    if (m_game.World() && !m_game.World()->ResetMap(left, top, right, bottom))
        Game_Printf(&m_game, "Error loading map: the map size %g x %g is refused", m_mapWidth, m_mapDepth);

    // The radar's picture: the map's own, seen from above.
    if (m_game.Interface()) {
        std::vector<char> radar;
        if (!box.Find("radar.bik") || !ReadMember(&box, "radar.bik", kMaxPictureBytes, radar)) {
            Game_Print(&m_game, "Error loading map: radar.bik not found in map box");
            radar.clear();
        }
        if (Game_Screen(&m_game))
            m_game.Interface()->Hud().LoadRadar(radar.empty() ? nullptr : radar.data(),
                                                radar.empty() ? 0 : radar.size() - 1);
    } else if (!box.Find("radar.bik")) {
        Game_Print(&m_game, "Error loading map: radar.bik not found in map box");
    }

    CVFSFile visual;
    if (box.Find("visual.bin") && visual.Open("visual.bin", CVFSFile::kModeRead, &box)) {
        LoadMapObjects(*m_game.World(), &visual);
        visual.Close();
    } else {
        Game_Print(&m_game, "Error loading map: visual.bin not found in map box");
    }
    // The computer players start on the map (their generators seeded from
    // the map loading's, which gives each game a seed of its own; they play
    // on the host only), "ai.cfg" runs, then the map's own script for them: the
    // map box's copy first, else the one in the map's folder. A saved game
    // brings its computer players' own state, which its load puts over
    // these, and runs no script for them.
    if (m_game.AIManager()) {
        CStrBuf folder(m_game.GetPath("Maps", m_mapName.GetText()));
        m_game.AIManager()->m_seed = m_aiSeeds.Next();
        m_game.AIManager()->InitializeCommanders(m_mapName.GetText(), folder.GetText());
    }
    if (!m_game.NetGame() || !m_game.NetGame()->SavedGames().SavedGamePending())
        RunMapScript(&box, "AI.vxm", true);
    m_game.SendToSession(NS_NOTIFYTYPE_MAPCHANGESTART_REPLY, nullptr, 0);
}

void CMapLoading::RunObjectiveScript() {
    // A campaign's mission brings its own objectives.
    if (m_game.Variables().gameType == 0 && m_game.Interface() &&
        *m_game.Interface()->Screens().CampaignName() && *m_game.Interface()->Screens().MissionName()) {
        CStrBuf campaigns(m_game.GetPath("Campaigns", "")), path;
        path.Format("%s\\%s\\%s\\Objective.vxm", campaigns.GetText(),
                    m_game.Interface()->Screens().CampaignName(),
                    m_game.Interface()->Screens().MissionName());
        if (Game_FileExists(&m_game, path.GetText())) {
            m_game.Roles().Console().RunScriptFile(path.GetText());
            // The mission's own harvesters came with its script, after the
            // map's: they set to work as a skirmish's do at the start.
            if (m_game.World()) m_game.World()->StartLocalHarvesters();
            return;
        }
    }
    CVFSTable box;
    bool mounted = MountMapBox(&box);
    RunMapScript(mounted ? &box : nullptr, "Objective.vxm", true);
}

void CMapLoading::PlaceStartUnits() {
    CNetGame* net = m_game.NetGame();
    if (!m_game.World() || !net) return;
    if (m_game.Interface()) m_game.Interface()->Camera().LookAt(0.0f, 0.0f);
    for (const SPlayerView& p : m_game.World()->Query().Players()) {
        if (p.neutral) continue;
        uint8_t data[8];
        LE_StoreU32(data, (uint32_t)p.id);
        float resources = (float)net->Session().ServerInfo().m_startResources;
        uint32_t bits;
        std::memcpy(&bits, &resources, 4);
        LE_StoreU32(data + 4, bits);
        m_game.SendToSession(NS_NOTIFYTYPE_GIVERESOURCES, data, 8);
    }
    if (m_game.Variables().gameType <= 0) return;
    for (const CWorld::SStartUnit& u : m_game.World()->PlanStartUnits())
        RequestCreateUnit(u.tmpl, u.x, 0.0f, u.z, 0.0f, 0.0f, -1, 0, u.ownerId, nullptr);
}

void CMapLoading::AfterMapLoad() {
    // The camera looks at the local player's start unit (or its last unit).
    float x = 0.0f, z = 0.0f;
    if (m_game.World() && m_game.Interface() && m_game.World()->Query().LocalStartView(&x, &z))
        m_game.Interface()->Camera().LookAt(x, z);
    // The local player's harvesters set to work at once, each at the crystal
    // field nearest to it, as a right click on that field sets them: an
    // order of the player's own, through the world's order interface.
    if (m_game.World()) m_game.World()->StartLocalHarvesters();
    if (m_game.Clock()) m_game.Clock()->ResetGameSeconds();
    SoundEngine_ForgetPlayTimes(m_game.Sound());
    m_mapLoading = 0;
    m_mapLoaded = 1;
    // The map is there: the in-game screen from now on.
    m_game.SetMenuScreen(1000);
    CStrBuf text;
    text.Format("%s...", m_game.GetSystemText(236));
    Progress_SetText(m_game.Progress(), text.GetText(), "", 1);
    m_game.SendToSession(NS_NOTIFYTYPE_MAPFINISHUP_REPLY, nullptr, 0);
}

CTessarakObjectTemplate* CMapLoading::FindTemplate(const char* name) {
    return m_game.World() ? m_game.World()->FindTemplate(name) : nullptr;
}

CTessarakObject* CMapLoading::CreateUnitForLocalPlayer(uint16_t projectId, uint32_t templateId, float x,
                                                       float z, int32_t playerId, int32_t objectId) {
    return CreateUnitFor(projectId, templateId, x, z, playerId, nullptr, objectId);
}

CTessarakObject* CMapLoading::CreateUnitFor(uint16_t projectId, uint32_t templateId, float x, float z,
                                            int32_t playerId, CE3DFrame* parent, int32_t objectId) {
    if (!m_game.World()) return nullptr;
    CTessarakObjectTemplate* tmpl = m_game.World()->FindTemplateById(projectId, int32_t(templateId));
    return tmpl ? m_game.World()->CreateUnitForPlayer(tmpl, x, z, parent, playerId, objectId) : nullptr;
}

void CMapLoading::RequestCreateUnit(CTessarakObjectTemplate* tmpl, float x, float y, float z,
                                    float headingIncrement, float scaleIncrement, int32_t mapId,
                                    int32_t layer, int32_t ownerId, const float* spot) {
    if (!tmpl || !m_game.World()) return;
    uint8_t data[50];
    m_game.SendToSession(NS_NOTIFYTYPE_CREATEUNIT, data,
                         m_game.World()->EncodeCreateUnit(tmpl, x, y, z, headingIncrement, scaleIncrement,
                                                          mapId, layer, ownerId, spot, data));
}

void CMapLoading::RequestCreateUnitByName(const char* name, float x, float y, float z, float headingIncrement,
                                          float scaleIncrement, int32_t mapId, int32_t layer, int32_t ownerId,
                                          const float* spot) {
    RequestCreateUnit(FindTemplate(name), x, y, z, headingIncrement, scaleIncrement, mapId, layer, ownerId,
                      spot);
}

bool CMapLoading::LoadUnitFiles() {
    CWorld* world = m_game.World();
    if (!world) {
        m_game.SetGuiWord(1);
        return false;
    }
    // The content projects live on the game screen's registries (a game
    // without a display keeps them headless).
    if (!m_game.Projects()) m_game.SetProjects(world->MakeProjects(m_game.GameScreen()));
    CStrBuf name;
    name.Format("%s\\Units", m_game.LifeCycle().RootDir().GetText());
    // The scene's own source when a script named one, else the root's.
    if (!world->LoadUnitFile(name.GetText())) {
        Game_Print(&m_game, "Failed to load unit file.");
        m_game.SetGuiWord(1);
        return false;
    }
    if (CNetGame* net = m_game.NetGame()) net->RestartFrameCountdown(m_game.FrameTimeout());
    world->DeriveTemplateSizes();
    return true;
}

void CMapLoading::ServerStartStep() {
    if (!m_game.NetGame() || !m_game.NetGame()->IsHosting()) return;
    m_game.NetGame()->Server().StartHandshakeStep(&m_startState);
}
