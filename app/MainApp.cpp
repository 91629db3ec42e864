/*
 * Runs the game process. CMainDialog owns the display window and a listener that passes window
 * events to OnEvent, while CMainApp creates that dialog and then the game in InitInstance, and
 * drives the game in Run. Each turn of Run pumps events, runs one frame through OnIdle, then waits
 * for events until Game_MillisecondsToNextFrame says the next frame is due, and records the time
 * waited on the game's clock. Closing the window stops frames, deletes the game and sets the quit
 * flag that ends Run.
 */
#include "app/MainApp.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/Game.h"
#include "app/GameServices.h"
#include "app/loop/FramePacing.h"
#include "app/loop/GameClock.h"
#include "core/Math.h"
#include "platform/display/Display.h"
#include "platform/sys/Clock.h"

// ---------------------------------------------------------------------------

static void MainWindowListener(const SDisplayEvent& event, void* context) {
    // The context is the dialog that Create registered.
    static_cast<CMainDialog*>(context)->OnEvent(event);
}

CMainDialog::CMainDialog(CMainApp* app) : m_app(app) {}

CMainDialog::~CMainDialog() {
    // The listener is removed first, so no event can reach the dialog while its window is deleted.
    if (m_listener) Display_RemoveListener(m_listener);
    delete m_window;
}

bool CMainDialog::Create() {
    if (!Display_Init()) return false;
    m_window = CDisplayWindow::Create("Tessarak", 640, 480);
    if (!m_window) return false;
    // Dragging an edge stops at this size; the game view is never smaller.
    m_window->SetMinimumSize(kMinClientSize, kMinClientSize);
    m_listener = Display_AddListener(MainWindowListener, this);
    return true;
}

void CMainDialog::ShowForGame(bool minimized) {
    if (!m_window) return;
    if (minimized)
        m_window->Minimize();
    else
        m_window->Raise();
}

void CMainDialog::OnEvent(const SDisplayEvent& event) {
    CGame* game = m_app ? m_app->Game() : nullptr;
    switch (event.type) {
        // The order matters: Stop keeps OnIdle from running a frame, the game is deleted, and only
        // then does the quit flag end Run. Events after this find no game.
        case EDisplayEvent::Quit:
        case EDisplayEvent::WindowClose:
            if (m_app) {
                m_app->Stop();
                m_app->DeleteGame();
                m_app->PostQuitMessage(0);
            }
            break;
        case EDisplayEvent::WindowResized:
            // Resizing is skipped while the game shuts down or switches modes, and is done under
            // the game's lock.
            if (game && !game->LifeCycle().IsShutDown() && !game->LifeCycle().ModeSwitch() &&
                !Game_ScreenSwitchingModes(game)) {
                game->Lock();
                Game_ResizeView(game, event.width, event.height);
                game->Unlock();
            }
            break;
        case EDisplayEvent::FocusGained:
            m_hasFocus = true;
            break;
        case EDisplayEvent::FocusLost:
            m_hasFocus = false;
            if (game && !game->LifeCycle().IsShutDown() && !game->LifeCycle().ModeSwitch())
                Game_FocusLost(game);
            break;
        case EDisplayEvent::Exposed:
            if (game && !Game_ScreenSwitchingModes(game) && Game_ScreenWindowed(game))
                game->FrameLoop().Redraw();
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------

CMainApp::CMainApp(CVFSTable& files) : m_files(files) {}

CMainApp::~CMainApp() {
    // The game is deleted before the window it was given in InitInstance.
    DeleteGame();
    delete m_window;
    m_window = nullptr;
}

void CMainApp::DeleteGame() {
    delete m_game;
    m_game = nullptr;
}

bool CMainApp::InitInstance(const char* commandLine) {
    std::srand((unsigned)Sys_GetWallTime());
    SetFPUSinglePrecision();

    m_window = new CMainDialog(this);
    // On failure the dialog is deleted and no game is made, so Game() stays null.
    if (!m_window->Create()) {
        const char* why = Display_LastError();
        if (*why)
            std::fprintf(stderr, "Tessarak: the main window could not be created: %s\n", why);
        else
            std::fprintf(stderr, "Tessarak: the main window could not be created.\n");
        delete m_window;
        m_window = nullptr;
        return false;
    }
    m_game = new CGame(nullptr, "No datafile", m_files, commandLine ? commandLine : "");
    m_game->LifeCycle().SetConsoleToStdout(m_consoleToStdout);
    m_game->SetMainWindow(m_window);
    m_game->Startup(1);
    return true;
}

bool CMainApp::OnIdle(long) {
    if (!m_stop && m_game) m_game->Frame();
    return true;
}

void CMainApp::InputListener(const SDisplayEvent& event, void* app) {
    // Any event type at or after KeyDown in the enum counts as input, which depends on the input
    // events being declared from KeyDown onward.
    if (event.type >= EDisplayEvent::KeyDown)
        static_cast<CMainApp*>(app)->m_lastInput = Sys_QueryPerformanceCounter();
}

int CMainApp::Run() {
    // Nobody has touched anything yet.
    m_lastInput = Sys_QueryPerformanceCounter() - 60 * Sys_QueryPerformanceFrequency();
    int listener = Display_AddListener(InputListener, this);
    for (long count = 0; !m_quit; ++count) {
        Display_PumpEvents();
        // A close handled during the pump has already deleted the game, so no frame may follow it.
        if (m_quit) break;
        int64_t frameStart = Sys_QueryPerformanceCounter();
        OnIdle(count);
        // Until the next frame or tick is due, the loop waits for events
        // (and hands them on as they come) instead of spinning; the clock
        // learns how long, which is no cost of the frame.
        int64_t waitStart = Sys_QueryPerformanceCounter();
        for (;;) {
            int64_t now = Sys_QueryPerformanceCounter();
            // A stop or quit makes the wait zero, so the inner loop ends at once.
            int wait =
                m_quit || m_stop ? 0 : Game_MillisecondsToNextFrame(m_game, frameStart, now, m_lastInput);
            if (wait <= 0) break;
            Display_WaitEvents(wait);
        }
        // Ticks divided by the frequency gives seconds; 5,000,000 ticks at 10,000,000 per second
        // stores 0.5.
        if (!m_quit && !m_stop && m_game && m_game->Clock())
            m_game->Clock()->m_waitBefore =
                static_cast<float>(static_cast<double>(Sys_QueryPerformanceCounter() - waitStart) /
                                   static_cast<double>(Sys_QueryPerformanceFrequency()));
    }
    Display_RemoveListener(listener);
    return m_exitCode;
}

void CMainApp::PostQuitMessage(int code) {
    m_quit = true;
    m_exitCode = code;
}
