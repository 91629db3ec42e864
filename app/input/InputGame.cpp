// The input manager's view of the running game: focus, screen, cursor,
// interface and console, all over the game it is handed.
#include "app/Game.h"
#include "app/MainApp.h"
#include "app/input/InputManager.h"
#include "app/loop/GameClock.h"
#include "app/start/Progress.h"
#include "app/view/GameView.h"
#include "console/CommandInterpreter.h"
#include "console/Console.h"
#include "platform/display/Display.h"
#include "platform/sys/Clock.h"
#include "ui/Interface.h"

namespace {

// Answers each IInputHost query from the game it wraps, and copes with a null game. Each method
// checks m_game and falls back to a fixed answer: a 640 by 480 windowed screen, code page 1252, a
// scroll speed and view reach of 1, or the bare name from GetPath.
class CGameInputHost : public IInputHost {
public:
    explicit CGameInputHost(CGame* game) : m_game(game) {}

    // The performance counter serves as the game clock; the manager divides its counts by 1193182
    // to get seconds.
    uint64_t Now() override { return static_cast<uint64_t>(Sys_QueryPerformanceCounter()); }
    float FrameTime() override;
    bool HasFocus() override { return m_game && m_game->LifeCycle().HasFocus(); }
    // Without a game the switches point into m_fallback, so commands bound to them still have
    // storage to write.
    uint8_t* KeyboardSwitch() override {
        return m_game ? &m_game->Variables().kbDirectInput : &m_fallback[0];
    }
    uint8_t* MouseSwitch() override { return m_game ? &m_game->Variables().mDirectInput : &m_fallback[1]; }
    uint8_t* InputDebugSwitch() override { return m_game ? &m_game->Variables().inputDebug : &m_fallback[2]; }
    void ScreenSize(int* width, int* height) override {
        CGameView* view = m_game ? m_game->GameView() : nullptr;
        *width = view ? view->m_viewRect[2] : 640;
        *height = view ? view->m_viewRect[3] : 480;
    }
    bool Windowed() override {
        CGameView* view = m_game ? m_game->GameView() : nullptr;
        // Having no view counts as windowed, so SystemCursor still reads the desktop pointer.
        return !view || view->m_windowed;
    }
    bool SystemCursor(int* x, int* y, uint32_t* buttons) override {
        // In full screen there is no system cursor to read, and callers keep their own position.
        if (!Windowed()) return false;
        uint32_t bits = Display_GetMouseState(x, y);
        // Window-system bits: button n is bit n - 1 (left, middle, right).
        *buttons = bits & 7;
        return true;
    }
    void ShowSystemCursor(bool show) override { Display_ShowCursor(show); }
    bool WarpSystemCursor(int x, int y) override {
        CMainDialog* main = m_game ? m_game->MainWindow() : nullptr;
        CDisplayWindow* window = main ? main->Window() : nullptr;
        return window && window->WarpPointer(x, y);
    }
    void SetInterfaceCursor(int x, int y) override {
        if (!m_game || !m_game->Interface()) return;
        // The interface's cursor is written under the life cycle's critical section, as the header
        // requires.
        m_game->LifeCycle().CritSect().Enter();
        m_game->Interface()->Mouse().SetCursor(x, y);
        m_game->LifeCycle().CritSect().Leave();
    }
    void UpdateCursorRay(float x, float y) override {
        if (m_game && m_game->GameView()) m_game->GameView()->UpdateCursorRay(x, y);
    }
    bool RenderFrames() override { return m_game && m_game->GuiWord() == 0 && m_game->GameState() == 2; }
    bool InterfaceScreenActive() override {
        // Active GUI 1000 means no interface screen, the same value SInputContextFacts uses as its
        // default.
        return m_game && m_game->Interface() && m_game->Interface()->Screens().ActiveGUI() != 1000;
    }
    bool FullConsole() override {
        return m_game && m_game->Interface() && m_game->Interface()->FullConsole();
    }
    float ScrollSpeed() override {
        return m_game && m_game->Interface() ? m_game->Interface()->ScrollSpeed() : 1.0f;
    }
    bool PointerInWindow() override { return !Windowed() || Display_PointerInWindow(); }
    float ViewReach() override {
        CInterface* ui = m_game ? m_game->Interface() : nullptr;
        // The camera's distance times its zoom. Without an interface this is 1, so EdgeScroll's
        // limit then rests on the scroll speed alone.
        return ui ? ui->Camera().m_distance * ui->Camera().m_zoom : 1.0f;
    }
    void ScrollView(float vx, float vz, float arrowX, float arrowZ) override {
        if (m_game && m_game->GameView())
            m_game->GameView()->ScrollCamera(vx, vz, arrowX, arrowZ, FrameTime());
    }
    void UpdateInterfaceContext() override {
        CInterface* ui = m_game ? m_game->Interface() : nullptr;
        if (!ui) return;
        ui->Screens().UpdateGUIContext();
        // Outside render frames there is no mini console.
        if (!RenderFrames())
            if (CConsole* console = Console()) console->m_MiniConsole = 0;
    }
    void ContextFacts(SInputContextFacts& f) override {
        // With no game the caller's defaults remain; with gameState 0 those choose
        // Commands_Progress.cfg.
        if (!m_game) return;
        CConsole* console = Console();
        CInterface* ui = m_game->Interface();
        f.progressActive = m_game->Progress()->Top() != nullptr;
        f.consoleVisible = console && console->IsVisible();
        f.miniConsole = console && console->m_MiniConsole;
        f.guiWord = m_game->GuiWord();
        f.gameState = m_game->GameState();
        f.gameScreen = ui && ui->Screens().GameScreen();
        f.activeGUI = ui ? ui->Screens().ActiveGUI() : 1000;
        f.interfaceMode = ui ? ui->Screens().Mode() : 0;
        // Without an interface the mode is 0 and the file is "", so Input_GuiBindingFile falls
        // back to Commands_GUI.cfg.
        f.guiBindingFile = ui ? ui->Screens().BindingFile() : "";
        f.emitterEdit = m_game->Variables().emitterEditMode != 0;
        f.mapEdit = m_game->Variables().mapEditMode != 0;
        f.videoPlaying = m_game->FullScreenVideo() != nullptr;
    }
    CConsole* Console() override {
        // The console is found through the input manager's interpreter, so this is null until the
        // manager and its interpreter exist.
        CInputManager* input = m_game ? m_game->InputManager() : nullptr;
        return input && input->Interpreter() ? input->Interpreter()->GetConsole() : nullptr;
    }
    CStrBuf* SettingsEditString() override {
        CInterface* ui = m_game ? m_game->Interface() : nullptr;
        // Only mode 3 has a settings edit string; UpdateCommandContext attaches the edit field to
        // it when the GUISetting file is chosen.
        return ui && ui->Screens().Mode() == 3 ? &ui->Screens().EditLine() : nullptr;
    }
    // The event is delivered at the interface's own cursor, which SetInterfaceCursor keeps in step
    // with the manager's position.
    void MouseEvent(int code) override {
        CInterface* ui = m_game ? m_game->Interface() : nullptr;
        if (!ui) return;
        // The dispatch reads the buttons and modifiers as they are now.
        if (CInputManager* input = m_game->InputManager()) {
            CMouseDispatch::SMouseState state;
            state.left = input->m_leftButton;
            state.right = input->m_rightButton;
            state.shift = input->Keys().m_shift;
            state.ctrl = input->Keys().m_control;
            // Only the vertical move is passed on; the horizontal one is not part of the state.
            state.dy = input->m_mouseMoveY;
            ui->Mouse().SetMouseState(state);
        }
        ui->Mouse().OnMouseEvent(code, ui->Mouse().CursorX(), ui->Mouse().CursorY());
    }
    int CodePage() override { return m_game ? m_game->LifeCycle().CodePage() : 1252; }
    bool MapEditMode() override { return m_game && m_game->Variables().mapEditMode; }
    const char* GetPath(const char* subFolder, const char* name) override {
        return m_game ? m_game->GetPath(subFolder, name) : name;
    }

private:
    CGame* m_game;
    // The defaults for a host without a game, in the order KeyboardSwitch, MouseSwitch and
    // InputDebugSwitch read them: both device switches on, input debug off.
    uint8_t m_fallback[3] = {1, 1, 0};
};

float CGameInputHost::FrameTime() {
    // Returns 0 without a clock, which leaves EdgeScroll's speed-up and slow-down at a standstill
    // for that frame.
    return m_game && m_game->Clock() ? m_game->Clock()->m_frameTime : 0.0f;
}

}  // namespace

IInputHost* Input_CreateGameHost(CGame* game) {
    // The caller takes the new host; the game constructor below hands it over with ownHost true so
    // the manager keeps it.
    return new CGameInputHost(game);
}

CInputManager::CInputManager(CGame* game, ICommandHost* commandHost)
    : CInputManager(game, Input_CreateGameHost(game), commandHost, true) {}
