// The frame loop's dispatch, the interface frame and the render frame.
#include <cmath>
#include <cstring>

#include "ai/AIManager.h"
#include "app/Game.h"
#include "app/GameConsole.h"
#include "app/GameServices.h"
#include "app/input/InputManager.h"
#include "app/loop/GameClock.h"
#include "app/loop/GameFrameLoop.h"
#include "app/start/GameLifeCycle.h"
#include "app/start/MapLoading.h"
#include "app/view/GameScreen.h"
#include "app/view/GameView.h"
#include "console/CommandInterpreter.h"
#include "core/Math.h"
#include "e3d/Camera.h"
#include "e3d/Surface.h"
#include "netgame/NetGame.h"
#include "netgame/session/TurnManager.h"
#include "nwe/Engine.h"
#include "nwe/FrameTable.h"
#include "nwe/Peer.h"
#include "platform/sys/Terminal.h"
#include "platform/sys/Thread.h"
#include "ui/Interface.h"
#include "ui/mouse/MapEditorTools.h"
#include "world/World.h"

void Game_StartTerminal(CGame* game) {
    game->FrameLoop().StartTerminal();
}

void Game_StopTerminal(CGame* game) {
    game->FrameLoop().StopTerminal();
}

void CGameFrameLoop::StartTerminal() {
    if (!m_terminal) m_terminal = std::make_unique<CSysLineReader>();
    m_terminal->Start();
}

void CGameFrameLoop::StopTerminal() {
    m_terminal.reset();
}

void CGameFrameLoop::RunTerminalLines() {
    std::string line;
    size_t typed = 0;
    CCommandInterpreter* ip = Game_Interpreter(&m_game);
    while (m_terminal && ip && m_terminal->Take(&line, &typed)) {
        // A line cut short would run as something else than was typed.
        if (typed > line.size())
            ip->Printf("A line of %zu characters is longer than the %zu a command line holds; it is not run",
                       typed, CSysLineReader::kMaxLine);
        else if (!line.empty())
            ip->Execute(false, line.c_str());
    }
}

int CGameFrameLoop::Frame() {
    SetFPUSinglePrecision();
    RunTerminalLines();
    m_game.LifeCycle().SetFocus(Game_WindowHasFocus(&m_game));
    if (m_game.GuiWord() != 0)
        InterfaceFrame();
    else if (m_game.GameState() == 2)
        RenderFrame();
    else if (m_game.GameState() == 0)
        m_game.MapLoading().StartGame();
    else
        InterfaceFrame();
    Game_ClearViewModeChanged(&m_game);
    return 1;
}

// One lockstep tick of the interface frame: game time moves on and the
// current frame's messages go to their handlers; the host also steps its
// start handshake; then the frame closes.
void CGameFrameLoop::InterfaceTickStep() {
    CNetGame* net = m_game.NetGame();
    if (!net->InterfaceTickGate()) return;
    m_game.Clock()->AdvanceGameTime(nullptr, true, true);
    // The frame's world orders are taken (the start units of a loading
    // game, say); nothing of the world steps.
    m_turns.Connect(net, m_game.World());
    m_turns.RunOrdersOnlyTurn();
    if (net->IsHosting() && m_game.GameLoading()) m_game.MapLoading().ServerStartStep();
    ResyncClients();
}

int CGameFrameLoop::InterfaceFrame() {
    CGameClock* clock = m_game.Clock();
    CNetGame* net = m_game.NetGame();
    CInterface* ui = m_game.Interface();

    clock->EndFrameSection();
    Game_ApplyPendingModeChange(&m_game);
    clock->BeginGameSection();

    if (m_game.Variables().mainSleep) Sys_Sleep(40);
    Game_UpdateCommandContext(&m_game);

    net->FinishMarkReply();
    clock->AdvanceGameTime(nullptr, false, true);
    net->Session().Queue1().Flush();
    net->Session().Queue3().Flush();
    net->Session().Queue2().Flush();
    net->Update(0);

    net->CountDownFrame(clock->m_frameTime);
    bool due = clock->LockedBacklog() > net->TickLead();
    if (!due) net->RestartFrameCountdown(m_game.FrameTimeout());
    if (due) InterfaceTickStep();

    net->RemoveMarkedPlayers();

    clock->EndGameSection();
    clock->BeginVisualSection();

    Game_UpdateSoundStream(&m_game);
    Game_ProcessInput(&m_game);
    Game_UpdateCommandContext(&m_game);

    ui->AdvanceBlink(clock->m_frameTime);

    clock->UpdateFrameTime(0);
    Game_UpdateEngineTimer(&m_game, clock->NextTickTime());

    bool draw = !(clock->Backlog() - net->TickLead() >= 1.0f && m_interfaceFrames % 10 != 0);
    if (draw) {
        Game_ClearScreen(&m_game);
        if (!Game_DrawFullScreenVideo(&m_game)) {
            if (!Game_ConsoleVisible(&m_game)) {
                ui->Update(0, 0);
                ui->SetDrawnThisFrame(false);
                ui->DrawUnitMouseInfo();
            } else {
                Game_DrawConsole(&m_game);
            }
            Game_ResetInterfaceClip(&m_game);
            if (m_consoleScriptMarker != 1) {
                m_consoleScriptMarker = 1;
                Game_RunScript(&m_game, "ToConsole.cfg");
            }
            Game_DrawOverlays(&m_game);
        }
        Redraw();
    }

    ++m_interfaceFrames;
    clock->EndVisualSection();
    clock->BeginFrameSection();
    return 1;
}

SE3DScene* CGameFrameLoop::FrameScene() {
    if (m_game.GameScreen() && m_game.GameScreen()->m_mainCamera)
        return m_game.GameScreen()->m_mainCamera->Scene();
    CE3DFrame* root = m_game.World() ? m_game.World()->Display().RootFrame() : nullptr;
    return root ? root->Scene() : nullptr;
}

int CGameFrameLoop::RunDueTicks() {
    // However fast the game runs, the ticks keep their length: a frame runs
    // as many as have fallen due since the last one. A machine too slow for
    // its game still draws now and then (and a host drops a backlog it
    // cannot catch up).
    CGameClock* clock = m_game.Clock();
    const uint64_t began = clock->Now();
    const double budget = 0.25 * double(clock->m_frequency);
    int ran = 0;
    for (;;) {
        const uint64_t before = Ticks();
        LogicTick();
        if (Ticks() == before) break;
        ++ran;
        if (m_captureMode == 2 || m_game.GameState() != 2 || m_game.GuiWord() != 0) break;
        if (double(int64_t(clock->Now() - began)) > budget) break;
    }
    return ran;
}

// The running game's frame: input, the network game's service, every logic
// tick that is due, then the scene drawn between the last two ticks, the overlays and the HUD under the
// drawing mutex, the flip, and a screenshot when one was asked for. With
// the statistics (perf_Render) the frame is the one with statistics.
int CGameFrameLoop::RenderFrame() {
    Game_UpdateCommandContext(&m_game);
    Game_ProcessInput(&m_game);
    if (m_game.Variables().perfRender) return RenderFrameWithStats();
    return RunRenderFrame(false);
}

// The same frame, and the frame rates of the last 400 frames as a graph and
// the mixer's load.
int CGameFrameLoop::RenderFrameWithStats() {
    return RunRenderFrame(true);
}

int CGameFrameLoop::RunRenderFrame(bool withStats) {
    CGameClock* clock = m_game.Clock();
    CNetGame* net = m_game.NetGame();
    m_withStats = withStats ? 1 : 0;
    net->Update(0);
    net->FinishMarkReply();
    net->Session().Queue3().Flush();
    net->CountDownFrame(clock->m_frameTime);
    // A full-screen video replaces the whole frame while it plays: no tick,
    // only the video and the flip.
    if (m_game.FullScreenVideo()) {
        Game_ClearScreen(&m_game);
        Game_DrawFullScreenVideo(&m_game);
        if (m_game.FullScreenVideo()) {
            Redraw();
            return 1;
        }
    }
    clock->EndFrameSection();
    RunDueTicks();
    clock->BeginVisualSection();
    InterpolateBetweenTicks(FrameScene(), *m_game.Clock(), m_captureMode == 2);
    clock->UpdateFrameTime(0);
    m_consoleScriptMarker = 0;
    Game_ApplyPendingModeChange(&m_game);
    Game_ClearScreen(&m_game);
    if (withStats) {
        // The newest rate first, the oldest of 400 dropped.
        std::memmove(m_frameRateHistory + 1, m_frameRateHistory, sizeof m_frameRateHistory - sizeof(int32_t));
        m_frameRateHistory[0] = Math_RoundToInt(clock->m_frameRate);
    }
    CInterface* ui = m_game.Interface();
    bool fullConsole = ui && ui->Console().IsVisible() && (!ui->Console().m_MiniConsole || ui->FullConsole());
    bool menu = ui && ui->Screens().ActiveGUI() != 1000;
    bool hidden = fullConsole || m_game.Variables().disable3DEngine || menu;
    Game_SoundFullVolume(&m_game);
    // How far the screen reaches past the 640 x 480 the layouts are made for.
    if (m_game.GameView()) {
        CE3DSurface* back = Game_BackSurface(&m_game);
        m_game.GameView()->m_viewOffsetX = back ? back->m_width - 640 : 0;
        m_game.GameView()->m_viewOffsetY = back ? back->m_height - 480 : 0;
    }

    if (m_game.World() && ui) {
        // The camera over its focus (following what it follows) and the
        // view-only timers of the world.
        const float dt = clock->m_frameTime;
        CGameCamera& camera = ui->Camera();
        camera.Step(dt, m_game.World());
        if (m_game.GameView()) {
            float eye[3], target[3];
            camera.Placement(eye, target);
            m_game.GameView()->PlaceCamera(eye, target, camera.m_zoom);
        }
        m_game.World()->StepView(dt);
    }
    m_game.LifeCycle().DrawMutex().Wait();
    if (!hidden && m_game.World() && ui) {
        // The explosions' frame: the cursor light and the newest explosion's
        // flash, on the drawn game time (they stand with a paused game).
        m_game.World()->StepExplosionLight(DrawnGameStep());
        if (m_game.GameScreen()) {
            const SViewLight light = m_game.World()->Display().Light();
            m_game.GameScreen()->SetExplosionLight(light.flashAt, light.flashColour);
        }
    }
    if (m_game.GameView() && !hidden) {
        m_game.GameView()->UpdateCamera();
        if (m_game.InputManager()) m_game.InputManager()->UpdateCursorRay();
        // Debris, sparks and wrecks age on the drawn game time too; the fog
        // overlay follows the camera's focus.
        if (m_game.World() && ui)
            m_game.World()->StepViewEffects(DrawnGameStep(), ui->Camera().GroundX(), ui->Camera().GroundZ());
        // What the camera shows: the objects in view that the fog of war
        // leaves to the local player; what left the view drops out of the
        // render (its frames but the effects', a frame after).
        ShowVisibleObjects();
        if (m_game.GameScreen() && m_game.GameScreen()->m_mainCamera)
            m_game.GameScreen()->m_mainCamera->DeactivateNonEffects();
        m_game.GameView()->RenderScene(TickFactor(), DrawnGameTimeOf());
        // The path grid over the scene (cg_DrawGrid), in map editing too.
        if (m_game.Variables().drawGrid == 1 && m_game.World() && ui && ui->Surface())
            m_game.World()->Display().DrawPathGrid(*ui->Surface());
    }
    if (ui) {
        CE3DSurface* canvas = ui->Surface();
        // What a click would mean at the mouse (its cursor); the selection
        // box's start on the ground it began on; then the overlays of the
        // game view (none while the scene holds them back) and the units'
        // status pictures.
        ui->Hud().UpdateMouseInfo(canvas);
        ui->Mouse().ProjectSelection();
        if (!hidden && m_game.World() && !m_game.World()->Display().OverlaysHeld())
            ui->Hud().DrawOrderLines(canvas);
        if (m_game.World()) ui->Hud().DrawUnitStatusIcons(canvas);
        // The timed screen messages show over the game, not over a finished
        // game's end screen nor under the full console.
        bool finished = m_game.World() && m_game.World()->Display().Finished();
        // In the map editor they stand between its tables at the left and
        // its panel of templates at the right.
        if (!menu && !finished && !fullConsole) {
            const bool editing = m_game.Variables().mapEditMode != 0;
            ui->Console().DrawScreenMessages(canvas, ui->ScreenFont(), editing ? kMapEditorMessagesLeft : -1,
                                             editing ? MapEditorTools_Panel(*ui).left - 8 : -1);
        } else {
            ui->Console().NotShownScreenMessages();
        }
        ui->Update(1, 0);
    }
    CE3DSurface* surface = Game_BackSurface(&m_game);
    if (ui && surface && surface->Lock()) {
        surface->ResetClip();
        surface->SetFont(ui->Font());
        // Map editing draws no HUD texts (the emitter read-out among them).
        if (!m_game.Variables().mapEditMode) DrawHudTexts(surface);
        if (withStats) DrawFrameRateGraph(surface);
        // The map editor's overlay belongs to the game view: not over a
        // menu (the game menu opened while editing).
        if (m_game.Variables().mapEditMode && !menu) DrawMapEditor(surface);
        while (surface->Unlock() > 0) {
        }
        if (!m_game.Variables().mapEditMode) {
            Game_UpdateSound(&m_game);
            Game_UpdateSoundStream(&m_game);
        }
    }
    // The console without the mouse information, which comes over all.
    if (Game_ConsoleVisible(&m_game) && ui) ui->DrawConsole(1);
    if (ui) {
        ui->SetDrawnThisFrame(true);
        ui->DrawUnitMouseInfo();
    }
    // The screenshot is taken of the finished frame before it is shown.
    if (m_captureMode) CaptureFrame();
    Redraw();
    m_game.LifeCycle().DrawMutex().Release();
    CountRenderFrame();
    clock->EndVisualSection();
    clock->BeginFrameSection();
    return 1;
}
