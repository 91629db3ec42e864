// The central game object.
//
// One CGame exists per process. The application object creates it right
// after the main window and runs CGame::Startup. From then on the idle
// handler calls CGame::Frame once per turn; the two state words (the GUI
// word and the game state) choose between the interface frame, the render
// frame and the game start. The game is a façade over three parts it owns,
// each keeping its own state: its life (CGameLifeCycle, app/start/GameLifeCycle.h:
// start-up, the game directory, shutdown, the locks, the folders and names),
// the map loading (CMapLoading, app/start/MapLoading.h: the game start, the map
// load, the session's IMapLoader, the unit creation, the saved games' glue)
// and the frame loop (CGameFrameLoop, app/loop/GameFrameLoop.h: the interface
// frame, the logic tick, the render frame). The game itself answers the
// session (IGameFlow: the state words, the loading flag, the game folder)
// and holds the subsystems. The layers below the application (the world, the
// network game, the computer players, the interface) reach the game only
// through the narrow roles they are given (app/GameRoles.h); the world is
// one object (CWorld) that the game owns and ticks. The application's own
// parts are handed the game when it makes them: their printer
// (app/GameConsole.h), clock, progress stack and file table are the game's,
// and none is reached through a global. Every relative
// file name is resolved with CGame::GetPath. Deleting the game object shuts
// it down (CGameLifeCycle::Shutdown).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/loop/GameFrameLoop.h"
#include "app/start/GameLifeCycle.h"
#include "app/start/MapLoading.h"
#include "core/StrBuf.h"
#include "netgame/NetGameRoles.h"

class CGameClock;
class CMainDialog;
class CProgressStack;
class CGameRoles;
class CCommandInterpreter;
class CE3DEngine;
class CProjectList;
class CWorld;
class CInputManager;
class CGameView;
class CGameScreen;
class CWorldGrid;
class CExplosionManager;
class CInterface;
class CPhysicsEngine;
class SoundEngine;
class CAIManager;
class CNetGame;
class CE3DVideo;
class CE3DScreen;
class CEditField;
class ICommandHost;
class CVFSTable;
class CE3DFrame;

// Character-set constants of the console (SGameVariables::charSet).
enum {
    CS_DOS = 0,
    CS_WIN_ARABIC = 1,
    CS_WIN_BALTIC = 2,
    CS_WIN_CENTRALEUROPE = 3,
    CS_WIN_CRYLLIC = 4,
    CS_WIN_GREEK = 5,
    CS_WIN_HEBREW = 6,
    CS_WIN_THAI = 7,
    CS_WIN_TURKISH = 8,
    CS_WIN_WESTERN = 9,
    CS_WIN_VIETNAM = 10,
};

// One monitor's video settings; slot 0 is the one the game uses.
struct SVideoSettings {
    uint8_t windowed = 1;
    CStrBuf driverName;  // "display" by default
    int32_t width = 640;
    int32_t height = 480;
    int32_t bitDepth = 16;
    int32_t textureDetail = 0;
    int32_t textureQuality = 32;
    int32_t refreshRate = 0;  // 0: the driver's default
    uint8_t hardware = 1;
    int32_t extra1 = 0;
    int32_t extra2 = 0;
    uint8_t extra3 = 0;
};

enum { kVideoSlots = 8 };

class CE3DGradientPoint;

// One line of the emitter editor's overlay.
struct SEmitterEditorLine {
    std::string text;
    int y;
    uint8_t r, g, b;
};

// The emitter editor's state (the Emitter_ commands). Templates are held by
// number and looked up in the engine on each use, so a template that went
// leaves nothing dangling.
struct SEmitterEditor {
    int32_t selected = 1;    // the selected template's number
    int32_t newEmitter = 1;  // the number Emitter_Create made last
    int32_t variable = 1;    // the setting that Emitter_AddValue changes (1 to 21)
    int32_t current = -1;    // the current template's number (-1: none)
    // The current gradient point of the current template (checked against
    // its table before each use).
    CE3DGradientPoint* point = nullptr;
};

// The game object's values that console variables hold: the command tables
// bind them by address, and the game and its frames read them.
struct SGameVariables {
    int32_t charSet = CS_WIN_WESTERN;  // Vid_Charset
    CStrBuf uniqueInstance;            // ge_UniqueTessarak: computer name and process id
    int32_t gameType = 0;              // GameMode: 0 single-player, 1 skirmish, 2 multiplayer
    uint8_t startMinimized = 0;        // ge_Minimize
    uint8_t mainSleep = 0;             // ge_MainSleep
    int32_t maxFps = 60;               // ge_MaxFPS: frames a second at most (0: as many as it can)
    int32_t binkSoundTrack = 0;        // Vid_BinkSoundTrack
    uint8_t drawGrid = 0;              // cg_DrawGrid
    uint8_t drawGridAfter = 40;
    uint8_t perfRender = 0;          // perf_Render
    uint8_t perfDrawFPS = 0;         // perf_DrawFPS
    uint8_t perfDrawUpdateList = 0;  // perf_DrawUpdateList
    uint8_t perfDrawPathList = 0;    // perf_DrawPathList
    uint8_t showPlayers = 0;         // ShowPlayers
    uint8_t inputDebug = 0;          // InputDebug
    uint8_t disable3DEngine = 0;     // Disable3DEngine
    uint8_t mapEditMode = 0;         // M_EditMode
    int32_t emitterEditMode = 0;     // Emitter_EditMode
    uint8_t guiDisable = 0;          // GUI_Disable
    uint8_t dontDrawConsole = 0;     // g_DontDrawConsole
    uint8_t progressDrawing = 0;     // g_DrawProgressBars: progress bars drawn while loading
    uint8_t kbDirectInput = 1;       // kb_DirectInput
    uint8_t mDirectInput = 1;        // m_DirectInput
    int32_t syncCrcEvery = 0;        // dbg_SyncCrc: the world's sync CRC printed every n frames (0 off)
};

class CGame : public IGameFlow {
public:
    // instance: the process's instance handle (opaque here); dataFile: the
    // application passes "No datafile"; files: the file table the game
    // mounts its content in and hands to its parts; commandLine: the text
    // after the program's name (the language's name; empty: English).
    CGame(void* instance, const char* dataFile, CVFSTable& files, const char* commandLine = "");
    ~CGame() override;
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    // The game's three parts: its life, its map loading, its frames.
    CGameLifeCycle& LifeCycle() { return m_life; }
    CMapLoading& MapLoading() { return m_maps; }
    CGameFrameLoop& FrameLoop() { return m_frameLoop; }

    // Start-up sequence (CGameLifeCycle::Startup); returns 1.
    int Startup(int) { return m_life.Startup(); }
    // Switches the game directory and runs its start-up scripts.
    bool ExecStartup(const char* name) override { return m_life.ExecStartup(name); }
    // Resolves a name below the root; the result lives until the next call.
    const char* GetPath(const char* subFolder, const char* name) { return m_life.GetPath(subFolder, name); }
    void Lock() override { m_life.Lock(); }
    void Unlock() override { m_life.Unlock(); }
    // Sends the pause value to the session (message 162, 4 bytes).
    void SendPause(int32_t value);
    // The text of one system-text entry ("" when unset).
    const char* GetSystemText(int index);
    void ErrorBox(const char* text, const char* caption = "Error");
    // Sets the stop flag (no frame runs from here on), deletes this game
    // object and its main window and ends the process with the exit code: 0
    // unless given (the content loaders' fatal paths end with 1).
    [[noreturn]] void FatalExit(int exitCode = 0);
    // A game message to the session (false without one): what the game
    // asks of every machine goes this way, in a frame.
    bool SendToSession(int type, const void* data, int length);
    static void LogToConsole(const char* text, void* game);
    void UpdateVideoRestartFlag();

    // ---- the session role (IGameFlow): the state words, the loading flag,
    // the game folder, scripts for the next frame, notices (app/GameRoles.cpp)
    int32_t GuiWord() override { return m_guiWord; }
    int32_t GameState() override { return m_gameState; }
    int32_t GameType() override { return m_vars.gameType; }
    void SetGuiWord(int32_t word) override { m_guiWord = word; }
    // The game loop's start (state 2) ends the loading phase.
    void SetGameState(int32_t state) override {
        m_gameState = state;
        if (state == 2) m_gameLoading = 0;
    }
    bool IsGameLoading() override { return m_gameLoading != 0; }
    void SetGameLoading(bool loading) override { m_gameLoading = loading ? 1 : 0; }
    const char* GameFolder() override { return m_life.GameDir().GetText(); }
    bool LoadUnitFiles() override { return m_maps.LoadUnitFiles(); }
    void QueueScript(const char* name) override;
    void ShowNotice(const char* text) override;
    void SetMenuScreen(int32_t id) override;
    void SaveConfigFiles() override;
    uint32_t InstanceValue() override;
    void EndStartProgress() override;
    void NetworkSettingsChanged() override;
    // The local player's event (the HUD's event list and radar markers come
    // with the in-game interface; until then the console's log).
    void PostEventMessage(int code, int32_t ownerId, float x, float z, const char* text);
    // The game's roles handed to the world, the network game and the
    // interface (app/GameRoles.h).
    CGameRoles& Roles() { return *m_roles; }

    // One turn of the main loop (CGameFrameLoop::Frame).
    int Frame() { return m_frameLoop.Frame(); }

    // ---- the values that console variables hold
    // Registers the game's own console variables of the names given (in that
    // order), bound to its values; the command areas list theirs. Returns
    // the number entered.
    int RegisterVariables(CCommandInterpreter* ip, std::initializer_list<const char*> names);
    SGameVariables& Variables() { return m_vars; }
    SEmitterEditor& EmitterEditor() { return m_emitterEditor; }
    // One monitor's video settings (slot 0 to 7; slot 0 is the one in use).
    SVideoSettings& Video(int slot) { return m_video[slot]; }
    bool VideoRestartPending() const { return m_videoRestartPending != 0; }
    void SetVideoRestartPending(bool pending) { m_videoRestartPending = pending ? 1 : 0; }

    // ---- owned subsystems (null before they are made). The setters only
    // store the pointer: the game deletes what it holds at shutdown.
    CGameClock* Clock() { return m_clock; }
    // Takes the clock and hands it the game (the capture mode, the printer).
    void SetClock(CGameClock* clock);
    // The loading-progress stack the game's parts report their loads on.
    CProgressStack* Progress() { return m_progress; }
    // The file table the game's content is mounted in.
    CVFSTable& Files() { return m_files; }
    // The main window the game draws in (null without one: tests, a
    // dedicated server); the application that made both hands it over.
    CMainDialog* MainWindow() const { return m_mainWindow; }
    void SetMainWindow(CMainDialog* window) { m_mainWindow = window; }
    CInputManager* InputManager() { return m_inputManager; }
    void SetInputManager(CInputManager* input) { m_inputManager = input; }
    CGameView* GameView() { return m_gameView; }
    // The 3D engine of the game view (null without a display).
    CE3DEngine* Engine();
    void SetGameView(CGameView* view) { m_gameView = view; }
    // The game screen belongs to the game view, which sets it here.
    CGameScreen* GameScreen() { return m_gameScreen; }
    void SetGameScreen(CGameScreen* screen) { m_gameScreen = screen; }
    CInterface* Interface() { return m_interface; }
    void SetInterface(CInterface* ui) { m_interface = ui; }
    CNetGame* NetGame() { return m_netGame; }
    void SetNetGame(CNetGame* net) { m_netGame = net; }
    // The world: the simulation's door, owning the scene, grid, physics and
    // explosions (made once the display is set up), its objects under root.
    // ConnectWorld hands it to the session (which gives it the players and
    // carries its orders) and to the interface, whichever exist.
    CWorld* World() { return m_world; }
    void CreateWorld(CE3DFrame* root);
    void ConnectWorld();
    void DeleteWorld();
    CProjectList* Projects() { return m_projects; }
    void SetProjects(CProjectList* projects) { m_projects = projects; }
    CAIManager* AIManager() { return m_aiManager; }
    void SetAIManager(CAIManager* manager);
    SoundEngine* Sound() { return m_soundEngine; }
    void SetSound(SoundEngine* sound) { m_soundEngine = sound; }
    // The command interpreter's view of the game.
    ICommandHost* CommandHost() { return m_commandHost; }
    void SetCommandHost(ICommandHost* host) { m_commandHost = host; }

    // ---- state
    bool GameLoading() const { return m_gameLoading != 0; }
    float FrameTimeout() const { return m_frameTimeout; }
    void SetFrameTimeout(float seconds) { m_frameTimeout = seconds; }
    // The full-screen video in play (null when none).
    CE3DVideo* FullScreenVideo() { return m_fullScreenVideo; }
    // Takes a new one (the caller deleted the old one, if any).
    void SetFullScreenVideo(CE3DVideo* video) { m_fullScreenVideo = video; }

private:
    // The life cycle comes first: its access guard is built first and
    // destroyed last.
    CGameLifeCycle m_life;

    SGameVariables m_vars;
    SEmitterEditor m_emitterEditor;

    SVideoSettings m_video[kVideoSlots];
    uint8_t m_videoRestartPending = 0;

    // ---- owned subsystems
    CGameRoles* m_roles = nullptr;  // built first, deleted last
    CWorld* m_world = nullptr;
    CNetGame* m_netGame = nullptr;
    CGameScreen* m_gameScreen = nullptr;  // set by the game view
    CProjectList* m_projects = nullptr;   // the content projects: the unit file
    CGameView* m_gameView = nullptr;
    CInputManager* m_inputManager = nullptr;
    CInterface* m_interface = nullptr;
    CGameClock* m_clock = nullptr;
    CProgressStack* m_progress = nullptr;
    CVFSTable& m_files;
    CMainDialog* m_mainWindow = nullptr;
    CAIManager* m_aiManager = nullptr;
    SoundEngine* m_soundEngine = nullptr;

    ICommandHost* m_commandHost = nullptr;  // the interpreter's view of the game

    CE3DVideo* m_fullScreenVideo = nullptr;
    float m_frameTimeout = 10.0f;
    int32_t m_guiWord = 0;
    int32_t m_gameState = 0;
    uint8_t m_gameLoading = 0;

    // The other two parts.
    CMapLoading m_maps;
    CGameFrameLoop m_frameLoop;
};

// Splits a blank-separated list with double-quoted groups; null when the
// text holds no non-empty string. The caller frees the array with delete[].
CStrBuf* SplitNameList(const char* text, int* count);
