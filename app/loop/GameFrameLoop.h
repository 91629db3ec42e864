// The frame loop's own part of the game object: what stands between the
// logic ticks and the render frames.
//
// The logic tick takes its turn through the turn manager (CTurnManager: the
// session's orders into the world) and then publishes itself here: its
// frame matrices go into the next history slot and it is stamped with its
// game time and the real time it ran at. The render frame takes the last
// two ticks published and draws between them: the share of a tick period
// passed since the newer one and the game time it draws.
//
// It runs the frames themselves: CGame::Frame hands each turn of the main
// loop to Frame, which chooses by the two state words between the interface
// frame (menus, the lobby, a loading game: the lockstep frames go on but
// nothing of the world steps), the render frame (input, every logic tick
// that is due, the scene between the last two ticks, the HUD texts and the
// overlays) and the game start (CMapLoading::StartGame). The logic tick's
// end of a mission, the lost player's watching, the map editor's marked
// copies, the fog of war's pass over what the camera shows and the screen
// captures are the frame loop's too. CGame owns one (CGame::FrameLoop).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/StrBuf.h"
#include "netgame/session/TurnManager.h"
#include "platform/sys/Terminal.h"

class CGame;
class CGameClock;
class CE3DSurface;
class CTessarakObject;
class CWorldQuery;
struct SE3DScene;
struct SEmitterEditorLine;
struct SPlayerView;

// One logic tick as the render frame sees it: the frames' history slot its
// matrices went into (-1: none), its game time and the real time (counter)
// it ran at.
struct SGameTickStamp {
    int32_t slot = -1;
    int64_t gameTime = 0;
    int64_t realTime = 0;
};

// The last two ticks: published by the logic tick, taken by the render frame,
// which draws between them.
struct SGameTickRecord {
    SGameTickStamp previous, latest;
};

// Where the timed screen messages begin in the map editor: right of its
// tables at the left, which end before it.
constexpr int kMapEditorMessagesLeft = 220;

class CGameFrameLoop {
public:
    explicit CGameFrameLoop(CGame& game);
    ~CGameFrameLoop();
    CGameFrameLoop(const CGameFrameLoop&) = delete;
    CGameFrameLoop& operator=(const CGameFrameLoop&) = delete;

    // One turn of the main loop: the interface frame, the render frame or
    // the game start, by the state words.
    int Frame();
    int InterfaceFrame();
    int RenderFrame();
    // The render frame with its statistics: the frame rates of the last 400
    // frames as a scrolling graph and the mixer's load (RenderFrame runs it
    // while perf_Render is on).
    int RenderFrameWithStats();
    // The frame rates the statistics frames kept, the newest first.
    const int32_t* FrameRateHistory() const { return m_frameRateHistory; }
    // At most one tick of the world per call, when the game time is behind
    // real time by the tick lead and the lockstep frame allows it.
    int LogicTick();
    // Every tick that is due, one logic tick after the other, until none
    // is (one only in a fixed-rate capture); the number run.
    int RunDueTicks();
    // The render frame's visibility pass over the world objects (the
    // objects the fog hides or whose remembered look is out of date are
    // kept in m_foggedObjects).
    void ShowVisibleObjects();
    // The scene tree of the game's frames (the main camera's, else the
    // world's root's); null without either.
    SE3DScene* FrameScene();
    // A new map: nobody has been asked to watch, the map is not revealed,
    // and the render draws between the new game's ticks.
    void StartMap();
    // Draws the mouse cursor and presents the back buffer.
    void Redraw();
    // Clears the screen, prints the line, draws the console and presents it.
    void ShowMessageAndRedraw(const char* text);
    // The emitter editor's overlay (Emitter_EditMode): the number the last
    // Emitter_Create made, the current template's number and name (the
    // template numbered 1 while none is current), its 21 settings (the
    // current one in orange), the current gradient point and the number of
    // emitters made from it; each line at x 10, its y and colour.
    std::vector<SEmitterEditorLine> EmitterEditorLines();
    // 1 once the interface frame ran ToConsole.cfg, 0 after a render frame.
    int32_t ConsoleScriptMarker() const { return m_consoleScriptMarker; }

    // Screen capture: 0 off, 1 one screenshot, 2 a recording of the game
    // view at a fixed rate (the game's clock steps by the frame period).
    int32_t CaptureMode() const { return m_captureMode; }
    void SetCaptureMode(int32_t mode) { m_captureMode = mode; }
    // Pictures of the game view at the rate (frames a second of game time)
    // from the next frame on, "ScreenCaptures\AnimNNNNNN.bmp" numbered from
    // 0.
    void StartCaptureAnimation(float rate);
    int32_t CaptureCounter() const { return m_captureCounter; }
    float CaptureRate() const { return m_captureRate; }
    void SetCaptureRate(float rate) { m_captureRate = rate; }

    // The map editor's copies being made (M_DAS): the map ids after start up
    // to end are marked by the ticks as they arrive; start -1 when none.
    void SetHighlightRange(int32_t start, int32_t end) {
        m_highlightStart = start;
        m_highlightEnd = end;
    }
    int32_t HighlightStart() const { return m_highlightStart; }

    // What hands the session's turn orders to the world, for both frames.
    CTurnManager& Turns() { return m_turns; }

    // A new game: no tick published or drawn yet (the first frame takes the
    // clock's game time without a step).
    void RestartTicks();
    // The tick's frame matrices stored (frames: the scene tree of the
    // game's frames, null without one) and the tick published for the
    // render, stamped with the clock's game time and real time.
    void PublishTick(SE3DScene* frames, CGameClock& clock);
    // A logic tick ran (counted once its game section ended).
    void CountTick() { ++m_ticks; }
    // The render frame's interpolation: the last two ticks taken, the share
    // of the tick period passed (standing: a fixed-rate capture, which draws
    // the newer tick) and the game time drawn.
    void InterpolateBetweenTicks(SE3DScene* frames, CGameClock& clock, bool standing);
    // A render frame was drawn.
    void CountRenderFrame() { ++m_renderFrames; }

    // Render frames drawn and logic ticks run since start-up.
    uint64_t RenderFrames() const { return m_renderFrames; }
    // Interface frames run since start-up (while the game lags far behind
    // only every tenth one draws).
    int32_t InterfaceFrames() const { return m_interfaceFrames; }
    // The render and interface frames per second since the rates were last
    // taken (the first time: since the clock started at startCounter), on a
    // clock of the given frequency at now; the seconds they cover.
    struct SFrameRates {
        double seconds = 0.0, render = 0.0, interface = 0.0;
    };
    SFrameRates TakeFrameRates(uint64_t now, uint64_t startCounter, double frequency);
    // The lines typed into the game's standard input run as console
    // commands (a dedicated server's operator types there) from the start
    // of the terminal until its stop.
    void StartTerminal();
    void StopTerminal();
    uint64_t Ticks() const { return m_ticks; }
    // What the last render frame drew: the share of the tick period passed
    // since the newest tick (0 to 1; 1 in a fixed-rate capture), the game time
    // between the last two ticks (-1 before a new game's first frame) and
    // its step since the frame before (seconds, never negative).
    float TickFactor() const { return m_tickFactor; }
    int64_t DrawnGameTime() const { return m_drawnGameTime; }
    const int64_t* DrawnGameTimeOf() const { return &m_drawnGameTime; }
    float DrawnGameStep() const { return m_drawnGameStep; }

private:
    // The end of a mission after a tick (opponents: the players still in the
    // game against the local one); the finish scripts.
    void MissionEnd(int opponents);
    void FinishMission();
    // The lost player watches the others play on: the whole map shows.
    void WatchTheOthers();
    // The tick's marking of the map editor's copies (SetHighlightRange).
    void HighlightDuplicates();
    // The network game's sync checks and resync of the tick, under the game-time
    // mutex (as the clock's advance).
    void ResyncClients();
    // One lockstep tick of the interface frame.
    void InterfaceTickStep();
    // The render frame after its input, with or without the statistics.
    int RunRenderFrame(bool withStats);
    uint8_t m_withStats = 0;  // the frame drawn now is the one with statistics
    // The HUD texts of the render frame on the locked surface.
    void DrawHudTexts(CE3DSurface* surface);
    // The stock and energy lines drawn while the HUD is hidden.
    void DrawFallbackHud(CE3DSurface* surface, const SPlayerView& local);
    // The statistics' scrolling graph of the last 400 frames' rates.
    void DrawFrameRateGraph(CE3DSurface* surface);
    // The render frame's overlays: the emitter editor's lines; the map
    // editor's panel of templates and its settings (map editing mode), with
    // the table of the object under the mouse (the nearest marker of the
    // edited layer within 6 pixels).
    void DrawEmitterEditor(CE3DSurface* surface);
    void DrawMapEditor(CE3DSurface* surface);
    void DrawHoverInfo(CE3DSurface* surface);
    // The screenshot of capture mode 1 or the next frame of mode 2.
    void CaptureFrame();
    bool WriteScreenshot(const char* path);
    bool ReadScreen(std::vector<uint8_t>& rgb, int* width, int* height);

    CGame& m_game;
    CTurnManager m_turns;  // the session's turns into the world
    // The last two ticks the render frame draws between (taken from the
    // published record), the ticks published since the render last took
    // them (slots -1 once taken) and the newest tick.
    SGameTickRecord m_tickPair;
    SGameTickRecord m_publishedTick;
    SGameTickStamp m_lastTick;
    float m_tickFactor = 1.0f;
    int64_t m_drawnGameTime = 0;
    float m_drawnGameStep = 0.0f;
    uint64_t m_ticks = 0;         // ticks executed since start-up
    uint64_t m_renderFrames = 0;  // render frames drawn since start-up
    int32_t m_interfaceFrames = 0;
    // The counts and clock reading when the frame rates were last taken.
    uint64_t m_ratesSince = 0, m_ratesRenderFrames = 0;
    int32_t m_ratesInterfaceFrames = 0;
    std::unique_ptr<CSysLineReader> m_terminal;
    void RunTerminalLines();
    int32_t m_consoleScriptMarker = -1;

    int32_t m_captureMode = 0;  // 0 off, 1 one screenshot, 2 fixed-rate capture
    float m_captureRate = 30.0f;
    int32_t m_captureCounter = 0;

    // The visibility pass's fog bits: the objects the fog hid or whose
    // remembered look is out of date, sorted to be looked up (never walked
    // for anything else), and the next pass's, made in the same storage each
    // drawn frame.
    std::vector<const CTessarakObject*> m_foggedObjects, m_foggedNext;
    uint8_t m_watchOffered = 0;     // the lost player was offered to watch
    uint8_t m_cellMapRevealed = 0;  // the whole map shows (a watcher's)
    int32_t m_highlightStart = -1, m_highlightEnd = -1;
    // The frame rates of the last 400 frames (perf_Render's graph), the
    // newest first; the notice of a hidden GUI ("Press F9") counts down.
    int32_t m_frameRateHistory[400] = {};
    float m_pressF9Timer = 0.0f;
    uint8_t m_guiWasShown = 1;
};
