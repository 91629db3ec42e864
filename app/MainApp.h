// The application object and the main window.
//
// CMainApp is the process: it creates the main window (hidden until start-up
// has run), creates the one CGame and runs its start-up, then drives every
// frame from its idle handler. There is no loop of our own beyond that: each
// turn pumps the window events without waiting and, while the stop flag is
// clear, runs one CGame::Frame. Closing the window sets the stop flag, deletes
// the game (which shuts down in order) and ends the loop with exit code 0.
#pragma once

#include <cstdint>

class CDisplayWindow;
class CGame;
class CMainApp;
class CVFSTable;
struct SDisplayEvent;

class CMainDialog {
public:
    // The smallest client area, across and down, the window can be sized to.
    enum { kMinClientSize = 100 };

    // app: the application whose game the window's events reach (none: the
    // events reach no game).
    explicit CMainDialog(CMainApp* app = nullptr);
    ~CMainDialog();

    // Creates the window; false when no window can be had.
    bool Create();
    // Shows the window once start-up is done, minimized when asked.
    void ShowForGame(bool minimized);
    CDisplayWindow* Window() const { return m_window; }
    CMainApp* App() const { return m_app; }
    bool HasFocus() const { return m_hasFocus; }

    // Window events: close, focus, resize, expose.
    void OnEvent(const SDisplayEvent& event);

private:
    CMainApp* m_app = nullptr;
    CDisplayWindow* m_window = nullptr;
    int m_listener = 0;
    bool m_hasFocus = false;
};

class CMainApp {
public:
    // files: the file table the game mounts its content in.
    explicit CMainApp(CVFSTable& files);
    ~CMainApp();
    CMainApp(const CMainApp&) = delete;
    CMainApp& operator=(const CMainApp&) = delete;

    // Seeds the random generator, creates the main window and the game and
    // runs the game's start-up. False when the window or the game could not
    // be made.
    bool InitInstance(const char* commandLine);
    // Whether the game's console lines go to standard output too and typed
    // lines come from it (on unless set off before InitInstance).
    void SetConsoleToStdout(bool on) { m_consoleToStdout = on; }
    // One idle turn: runs a frame unless the stop flag is set. Always true.
    bool OnIdle(long count);
    // Sets the stop flag: no frame runs from here on (the window closed).
    void Stop() { m_stop = true; }
    bool Stopped() const { return m_stop; }
    // Pumps events and idles until the quit message; returns the exit code.
    int Run();
    // Ends Run with the given code (the quit message).
    void PostQuitMessage(int code);
    // The game (null before InitInstance made it and after the window was
    // closed); deleting it ends the frames.
    CGame* Game() const { return m_game; }
    void DeleteGame();

private:
    CVFSTable& m_files;
    CMainDialog* m_window = nullptr;
    CGame* m_game = nullptr;
    bool m_stop = false;
    bool m_consoleToStdout = true;
    bool m_quit = false;  // Run ends (the quit message came)
    int m_exitCode = 0;
    // When the player last pressed a key or moved or clicked the mouse (the
    // performance counter): the menus run fewer frames while nobody does.
    int64_t m_lastInput = 0;
    static void InputListener(const SDisplayEvent& event, void* app);
};
