// Frame dispatch and the interface frame.
#include <cmath>

#include "ai/AIManager.h"
#include "app/Game.h"
#include "app/GameClock.h"
#include "app/GameConsole.h"
#include "app/GameScreen.h"
#include "app/GameServices.h"
#include "app/GameView.h"
#include "app/InputManager.h"
#include "console/CommandInterpreter.h"
#include "e3d/Camera.h"
#include "e3d/Surface.h"
#include "netgame/NetGame.h"
#include "netgame/TurnManager.h"
#include "nwe/Engine.h"
#include "nwe/FrameTable.h"
#include "nwe/Peer.h"
#include "platform/sys/Terminal.h"
#include "platform/sys/Thread.h"
#include "ui/Interface.h"
#include "world/World.h"

// Counts interface frames; while the game lags far behind only every tenth
// one draws.
static int32_t s_interfaceFrames = 0;

int32_t Game_InterfaceFrames() {
    return s_interfaceFrames;
}

// The lines typed into the game's standard input run as console commands
// (a dedicated server's operator types there).
static CSysLineReader* s_terminal = nullptr;

void Game_StartTerminal() {
    if (!s_terminal) s_terminal = new CSysLineReader;
    s_terminal->Start();
}

void Game_StopTerminal() {
    delete s_terminal;
    s_terminal = nullptr;
}

static void RunTerminalLines(CGame* game) {
    std::string line;
    size_t typed = 0;
    CCommandInterpreter* ip = Game_Interpreter(game);
    while (s_terminal && ip && s_terminal->Take(&line, &typed)) {
        // A line cut short would run as something else than was typed.
        if (typed > line.size())
            ip->Printf("A line of %zu characters is longer than the %zu a command line holds; it is not run",
                       typed, CSysLineReader::kMaxLine);
        else if (!line.empty())
            ip->Execute(false, line.c_str());
    }
}

int CGame::Frame() {
    Game_SetFloatMode();
    RunTerminalLines(this);
    m_hasFocus = Game_WindowHasFocus(this) ? 1 : 0;
    if (m_guiWord != 0)
        InterfaceFrame();
    else if (m_gameState == 2)
        RenderFrame();
    else if (m_gameState == 0)
        StartGame();
    else
        InterfaceFrame();
    Game_ClearViewModeChanged(this);
    return 1;
}

// One lockstep tick of the interface frame: game time moves on and the
// current frame's messages go to their handlers; the host also steps its
// start handshake; then the frame closes.
static void InterfaceTickStep(CGame* game) {
    CNetGame* net = game->NetGame();
    if (!net->InterfaceTickGate()) return;
    game->Clock()->AdvanceGameTime(nullptr, true, true);
    // The frame's world orders are taken (the start units of a loading
    // game, say); nothing of the world steps.
    CTurnManager& turns = game->FrameLoop().Turns();
    turns.Connect(net, game->World());
    turns.RunOrdersOnlyTurn();
    if (net->IsHosting() && game->GameLoading()) game->ServerStartStep();
    net->ResyncClients();
}

int CGame::InterfaceFrame() {
    CGameClock* clock = m_clock;
    CNetGame* net = m_netGame;
    CInterface* ui = m_interface;

    clock->EndFrameSection();
    Game_ApplyPendingModeChange(this);
    clock->BeginGameSection();

    if (m_vars.mainSleep) Sys_Sleep(40);
    Game_UpdateCommandContext(this);

    net->FinishMarkReply();
    clock->AdvanceGameTime(nullptr, false, true);
    net->Session().Queue1().Flush();
    net->Session().Queue3().Flush();
    net->Session().Queue2().Flush();
    net->Update(0);

    net->CountDownFrame(clock->m_frameTime);
    bool due = clock->LockedBacklog() > net->TickLead();
    if (!due) net->RestartFrameCountdown(m_frameTimeout);
    if (due) InterfaceTickStep(this);

    net->RemoveMarkedPlayers();

    clock->EndGameSection();
    clock->BeginVisualSection();

    Game_UpdateSoundStream(this);
    Game_ProcessInput(this);
    Game_UpdateCommandContext(this);

    ui->m_blinkTimer += clock->m_frameTime;
    if (ui->m_blinkTimer > 0.5f) {
        ui->m_blinkTimer = 0.0f;
        ui->m_blink = !ui->m_blink;
    }

    clock->UpdateFrameTime(0);
    Game_UpdateEngineTimer(this, clock->NextTickTime());

    bool draw = !(clock->Backlog() - net->TickLead() >= 1.0f && s_interfaceFrames % 10 != 0);
    if (draw) {
        Game_ClearScreen(this);
        if (!Game_DrawFullScreenVideo(this)) {
            if (!Game_ConsoleVisible(this)) {
                ui->Update(0, 0);
                ui->m_drawnThisFrame = 0;
                ui->DrawUnitMouseInfo();
            } else {
                Game_DrawConsole(this);
            }
            Game_ResetInterfaceClip(this);
            if (m_consoleScriptMarker != 1) {
                m_consoleScriptMarker = 1;
                Game_RunScript(this, "ToConsole.cfg");
            }
            Game_DrawOverlays(this);
        }
        Redraw();
    }

    ++s_interfaceFrames;
    clock->EndVisualSection();
    clock->BeginFrameSection();
    return 1;
}

SE3DScene* CGame::FrameScene() {
    if (m_gameScreen && m_gameScreen->m_mainCamera) return m_gameScreen->m_mainCamera->Scene();
    CE3DFrame* root = m_world ? m_world->Display().RootFrame() : nullptr;
    return root ? root->Scene() : nullptr;
}

int CGame::RunDueTicks() {
    // However fast the game runs, the ticks keep their length: a frame runs
    // as many as have fallen due since the last one. A machine too slow for
    // its game still draws now and then (and a host drops a backlog it
    // cannot catch up).
    CGameClock* clock = m_clock;
    const uint64_t began = clock->Now();
    const double budget = 0.25 * double(clock->m_frequency);
    int ran = 0;
    for (;;) {
        const uint64_t before = m_frameLoop.Ticks();
        LogicTick();
        if (m_frameLoop.Ticks() == before) break;
        ++ran;
        if (m_captureMode == 2 || m_gameState != 2 || m_guiWord != 0) break;
        if (double(int64_t(clock->Now() - began)) > budget) break;
    }
    return ran;
}

// The running game's frame: input, the network game's service, every logic
// tick that is due, then the scene drawn between the last two ticks, the overlays and the HUD under the
// drawing mutex, the flip, and a screenshot when one was asked for.
int CGame::RenderFrame() {
    CGameClock* clock = m_clock;
    CNetGame* net = m_netGame;
    Game_UpdateCommandContext(this);
    Game_ProcessInput(this);
    net->Update(0);
    net->FinishMarkReply();
    net->Session().Queue3().Flush();
    net->CountDownFrame(clock->m_frameTime);
    // A full-screen video replaces the whole frame while it plays: no tick,
    // only the video and the flip.
    if (m_fullScreenVideo) {
        Game_ClearScreen(this);
        Game_DrawFullScreenVideo(this);
        if (m_fullScreenVideo) {
            Redraw();
            return 1;
        }
    }
    clock->EndFrameSection();
    RunDueTicks();
    clock->BeginVisualSection();
    clock->UpdateFrameTime(0);
    m_frameLoop.InterpolateBetweenTicks(FrameScene(), *m_clock, m_captureMode == 2);
    m_consoleScriptMarker = 0;
    Game_ApplyPendingModeChange(this);
    Game_ClearScreen(this);
    CInterface* ui = m_interface;
    bool fullConsole = ui && ui->m_console.IsVisible() && (!ui->m_console.m_mini || ui->m_fullConsole);
    bool menu = ui && ui->m_activeGUI != 1000;
    bool hidden = fullConsole || m_vars.disable3DEngine || menu;
    Game_SoundFullVolume(this);
    // How far the screen reaches past the 640 x 480 the layouts are made for.
    if (m_gameView) {
        CE3DSurface* back = Game_BackSurface(this);
        m_gameView->m_viewOffsetX = back ? back->m_width - 640 : 0;
        m_gameView->m_viewOffsetY = back ? back->m_height - 480 : 0;
    }

    if (m_world && ui) {
        // The camera over its focus (following what it follows) and the
        // view-only timers of the world.
        const float dt = clock->m_frameTime;
        CGameCamera& camera = ui->Camera();
        camera.Step(dt, m_world);
        if (m_gameView) {
            float eye[3], target[3];
            camera.Placement(eye, target);
            m_gameView->PlaceCamera(eye, target, camera.m_zoom);
        }
        m_world->StepView(dt);
    }
    m_drawMutex.Wait();
    if (!hidden && m_world && ui) {
        // The explosions' frame: the cursor light and the newest explosion's
        // flash, on the drawn game time (they stand with a paused game).
        m_world->StepExplosionLight(m_frameLoop.DrawnGameStep());
        if (m_gameScreen) {
            const SViewLight light = m_world->Display().Light();
            m_gameScreen->SetExplosionLight(light.flashAt, light.flashColour);
        }
    }
    if (m_gameView && !hidden) {
        m_gameView->UpdateCamera();
        if (m_inputManager) m_inputManager->UpdateCursorRay();
        // Debris, sparks and wrecks age on the drawn game time too; the fog
        // overlay follows the camera's focus.
        if (m_world && ui)
            m_world->StepViewEffects(m_frameLoop.DrawnGameStep(), ui->Camera().GroundX(),
                                     ui->Camera().GroundZ());
        // What the camera shows: the objects in view that the fog of war
        // leaves to the local player; what left the view drops out of the
        // render (its frames but the effects', a frame after).
        ShowVisibleObjects();
        if (m_gameScreen && m_gameScreen->m_mainCamera) m_gameScreen->m_mainCamera->DeactivateNonEffects();
        m_gameView->RenderScene(m_frameLoop.TickFactor(), m_frameLoop.DrawnGameTimeOf());
        // The path grid over the scene (cg_DrawGrid), in map editing too.
        if (m_vars.drawGrid == 1 && m_world && ui && ui->Surface())
            m_world->Display().DrawPathGrid(*ui->Surface());
    }
    if (ui) {
        CE3DSurface* canvas = ui->Surface();
        // What a click would mean at the mouse (its cursor); the selection
        // box's start on the ground it began on; then the overlays of the
        // game view (none while the scene holds them back) and the units'
        // status pictures.
        ui->Hud().UpdateMouseInfo(canvas);
        ui->ProjectSelection();
        if (!hidden && m_world && !m_world->Display().OverlaysHeld()) ui->Hud().DrawSelectedOrders(canvas);
        if (m_world) ui->Hud().DrawUnitStatusIcons(canvas);
        // The timed screen messages show over the game, not over a finished
        // game's end screen nor under the full console.
        bool finished = m_world && m_world->Display().Finished();
        if (!menu && !finished && !fullConsole) ui->m_console.DrawScreenMessages(canvas, ui->m_screenFont);
        ui->Update(1, 0);
    }
    CE3DSurface* surface = Game_BackSurface(this);
    if (ui && surface && surface->Lock()) {
        surface->ResetClip();
        surface->SetFont(ui->m_font);
        if (!m_vars.mapEditMode) DrawHudTexts(surface);
        if (m_vars.emitterEditMode) DrawEmitterEditor(surface);
        if (m_vars.perfRender) DrawFrameRateGraph(surface);
        if (m_vars.mapEditMode) DrawMapEditor(surface);
        while (surface->Unlock() > 0) {
        }
        if (!m_vars.mapEditMode) {
            Game_UpdateSound(this);
            Game_UpdateSoundStream(this);
        }
    }
    if (Game_ConsoleVisible(this)) Game_DrawConsole(this);
    if (ui) {
        ui->m_drawnThisFrame = 1;
        ui->DrawUnitMouseInfo();
    }
    // The screenshot is taken of the finished frame before it is shown.
    if (m_captureMode)
        CaptureFrame();
    else if (m_captureVideo)
        FinishCaptureVideo();
    Redraw();
    m_drawMutex.Release();
    m_frameLoop.CountRenderFrame();
    clock->EndVisualSection();
    clock->BeginFrameSection();
    return 1;
}
