// The game's map loading: the start of a game and the load of its map.
//
// The session drives a game's start by the messages of its start handshake
// (STARTGAME, MAPCHANGESTART, MAPFINISHUP, SETGAMELOOP) and reaches this part
// as its map loader (IMapLoader): on every machine the map's box
// ("Maps\<map>\MapData.box") mounts, its scripts run (restricted for a box
// that came from a server), its objects load into the world and each machine
// answers the step's reply; a failure returns everyone to the lobby. The
// frame loop starts a game here (StartGame) when the game state asks for it;
// the unit files, the unit creation that the network handlers, the map
// scripts and the computer players share, and the game's glue to saved games
// (the save of the running game, the saved game the next start continues,
// the game's own fields of every saved game) are here too. CGame owns one
// (CGame::MapLoading).
#pragma once

#include <cstdint>
#include <memory>

#include "core/Random.h"
#include "core/StrBuf.h"
#include "netgame/NetGameRoles.h"

class CE3DFrame;
class CGame;
class CTessarakObject;
class CTessarakObjectTemplate;
class CVFSTable;
class ISavedGameView;

class CMapLoading : public IMapLoader {
public:
    explicit CMapLoading(CGame& game);
    ~CMapLoading() override;
    CMapLoading(const CMapLoading&) = delete;
    CMapLoading& operator=(const CMapLoading&) = delete;

    // The game start (state 0): the unit files, the game script of the game
    // type, the start reply; 0 when the start failed (back to the lobby).
    int StartGame();
    // The game start's progress entry (pushed by StartGame, its steps set
    // through the map load) goes once the game loop runs (SETGAMELOOP), or
    // when the start fails; nothing when none stands.
    void EndStartProgress();
    // Loads the unit files (the scene's unit source, or the root's "Units"
    // folder) and derives the templates' sizes; false, with the interface
    // back, when they do not load.
    bool LoadUnitFiles();
    // One step of the server's start handshake (hosting only).
    void ServerStartStep();
    // Clears the start replies of every client and starts the handshake.
    void ResetClientFlags();

    // ---- the session's map loader (IMapLoader)
    // Loads the current map from "Maps\<map>\MapData.box" (every machine, at
    // MAPCHANGESTART) and answers MAPCHANGESTART_REPLY.
    void LoadMap() override;
    // The map's description from its box: "information.vxm" run (restricted
    // for a box from a server) fills the current description, and the
    // picture of "background.bik" becomes its picture.
    void LoadMapInfo(const char* mapFile) override;
    // The server's start resources and start units.
    void PlaceStartUnits() override;
    // Finishes the map load (every machine, at MAPFINISHUP).
    void AfterMapLoad() override;
    // The mission's objectives when the game loop starts (every machine, in
    // the frame of SETGAMELOOP): a campaign mission's own "Objective.vxm",
    // else the map's.
    void RunObjectiveScript() override;
    // The map to load: one plain folder name under "Maps" (refused otherwise,
    // with a console line).
    bool SetMapName(const char* name) override;

    // Whether the map's box is there (in the maps' folder or a pack).
    bool HasMapBox(const char* name);
    // Whether the host may start a game on the current map: one is chosen
    // and its box mounts. When not, says why and the set-up stays.
    bool CanStartOnMap();
    const CStrBuf& MapName() const { return m_mapName; }
    void SetMapSize(float width, float depth) {
        m_mapWidth = width;
        m_mapDepth = depth;
    }
    float MapWidth() const { return m_mapWidth; }
    float MapDepth() const { return m_mapDepth; }
    int32_t StartState() const { return m_startState; }
    bool MapLoaded() const { return m_mapLoaded != 0; }

    // ---- units
    CTessarakObjectTemplate* FindTemplate(const char* name);
    // Makes an object of the template with the id pair (project id, template
    // id) at (x, 0, z) for the owner under the object id (-1: none), at once
    // on this machine alone (a map's objects, which every machine loads the
    // same): under the scene's root frame, or under the given engine frame
    // (CreateUnitFor; an object that hangs on another). Null when no
    // template has that id pair or the object cannot be made.
    CTessarakObject* CreateUnitForLocalPlayer(uint16_t projectId, uint32_t templateId, float x, float z,
                                              int32_t playerId, int32_t objectId);
    CTessarakObject* CreateUnitFor(uint16_t projectId, uint32_t templateId, float x, float z,
                                   int32_t playerId, CE3DFrame* parent, int32_t objectId);
    // Asks the session to make the unit on every machine (CREATEUNIT); a null
    // template sends nothing. The unit takes the next object id on every
    // machine, placed as a map places it (CGameScene::PlaceObject): at (x,
    // y, z), turned by the heading increment, grown by the scale increment,
    // with the map's own id (-1: the next map id), its layer and the owner
    // id; a spot with its three values (null: the defaults).
    void RequestCreateUnit(CTessarakObjectTemplate* tmpl, float x, float y, float z, float headingIncrement,
                           float scaleIncrement, int32_t mapId, int32_t layer, int32_t ownerId,
                           const float* spot);
    void RequestCreateUnitByName(const char* name, float x, float y, float z, float headingIncrement,
                                 float scaleIncrement, int32_t mapId, int32_t layer, int32_t ownerId,
                                 const float* spot);

    // ---- saved games (app/start/GameSave.cpp)
    // SaveCurrentGame: the running game into "Save\<map> (<players>) <n>",
    // the first number free (written between two turns once the orders
    // sent before it ran; the console says when it is, or that the game
    // ended first). False when no game runs as render frames, the game is
    // won or lost, or a save is under way.
    bool SaveCurrentGame();
    // LoadSavedGame: the next start continues the saved game of that name
    // (in "Save"): its game type and map become the game's. An empty name:
    // the next start is a new game. Hosting only; false (said) when the file
    // cannot be loaded.
    bool LoadSavedGame(const char* name);
    // A saved game's load: the radar from the map box of its map folder
    // ("Maps\<map>"), with "Error loading map: ..." when it cannot.
    void RestoreRadar(const char* mapFolder);
    // The game's own part of every saved game, handed to the session (once
    // it exists) and taken back before it goes.
    void ConnectSavedGames();
    void DisconnectSavedGames();

private:
    // The map box of the map (the current one without a name) mounted into
    // box; false when the name is not plain or the box is missing.
    bool MountMapBox(CVFSTable* box, const char* mapName = nullptr);
    // Runs a member script of the map box (and, with globalToo, the map
    // folder's copy when the box has none); a box that came from a server
    // runs restricted. False when there was no such script.
    bool RunMapScript(CVFSTable* box, const char* member, bool globalToo);
    // True while this machine plays a map that another machine's server chose.
    bool MapFromServer();
    // A failed game start or map load: the message in red, and this machine
    // leaves the game (CNetGame::LeaveGame) instead of answering the host.
    void LeaveGame(const char* message);

    CGame& m_game;
    std::unique_ptr<ISavedGameView> m_savedView;  // the game's part of saved games
    float m_mapWidth = 128.0f;
    float m_mapDepth = 128.0f;
    CStrBuf m_mapName;
    int32_t m_startState = -1;
    uint8_t m_mapLoading = 0;
    uint8_t m_mapLoaded = 0;
    uint8_t m_clockWasFrozen = 0;
    uint8_t m_startProgress = 0;  // StartGame's progress entry stands
    CRandomStream m_aiSeeds;      // each game's seed of the computer players
};
