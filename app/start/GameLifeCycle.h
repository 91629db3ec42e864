// The game object's life: its start-up, its game directory and shutdown.
//
// Start-up fixes the folders of the installation (the program runs from its
// "System" folder; the content root is the "Tessarak" folder beside it),
// mounts the packs, makes every subsystem in a fixed order, measures the
// machine's speed at its first start and runs the start-up scripts; a broken
// installation or a subsystem that cannot be made ends the process. A game
// directory that a server or a script names later runs its own start-up
// scripts (ExecStartup). Shutdown saves the settings (only when start-up
// completed) and deletes the subsystems in the reverse of their creation
// order. The part keeps the locks of the game (the access guard built first
// and destroyed last), the flags of its life (start-up done, shut down, the
// focus, a display-mode switch) and its folders and names: every relative
// file name resolves below the root with GetPath. CGame owns one
// (CGame::LifeCycle) and forwards what its roles answer.
#pragma once

#include <cstdint>

#include "core/StrBuf.h"
#include "nwe/AccessGuard.h"
#include "platform/sys/Thread.h"

class CGame;

class CGameLifeCycle {
public:
    explicit CGameLifeCycle(CGame& game);
    CGameLifeCycle(const CGameLifeCycle&) = delete;
    CGameLifeCycle& operator=(const CGameLifeCycle&) = delete;

    // The game object's first values: the instance's name, the language (the
    // command line's, else "English"), the code page and the console's
    // character set that follows it, the "Tessarak" game directory.
    void Begin(void* instance, const char* dataFile, const char* commandLine);
    // Start-up sequence; returns 1. Ends the process when the installation
    // is broken or a subsystem cannot be created.
    int Startup();
    // Switches the game directory and runs its start-up scripts.
    bool ExecStartup(const char* name);
    void Shutdown();
    // Measures the machine's speed (BenchmarkSpeed).
    void Benchmark();
    float BenchmarkSpeed() const { return m_benchmarkSpeed; }

    // True when name may be used as a game directory that arrives from
    // outside: one plain folder name below the installation.
    static bool IsPlainFolderName(const char* name);
    // Console lines also go to standard output (on by default).
    void SetConsoleToStdout(bool on) { m_consoleToStdout = on; }
    bool ConsoleToStdout() const { return m_consoleToStdout; }

    // ---- locks
    void Lock() { m_gameLock.Wait(); }
    void Unlock() { m_gameLock.Release(); }
    NWEAccessGuard& AccessGuard() { return m_accessGuard; }
    CSysCriticalSection& CritSect() { return m_critSect; }
    CSysMutex& DrawMutex() { return m_drawMutex; }
    CSysMutex& GameTimeMutex() { return m_gameTimeMutex; }

    // ---- the flags of its life
    // The main window has the keyboard focus (updated every frame).
    bool HasFocus() const { return m_hasFocus != 0; }
    void SetFocus(bool focus) { m_hasFocus = focus ? 1 : 0; }
    bool IsShutDown() const { return m_shutDown != 0; }
    // Set by the game screen while it switches the display mode.
    bool ModeSwitch() const { return m_modeSwitch != 0; }
    void SetModeSwitch(bool on) { m_modeSwitch = on ? 1 : 0; }
    bool StartupDone() const { return m_startupDone != 0; }

    // ---- folders and names
    // Resolves a name below the root; the result lives until the next call.
    const char* GetPath(const char* subFolder, const char* name);
    const CStrBuf& DataFile() const { return m_dataFile; }
    // The game directory's name ("Tessarak" after construction).
    const CStrBuf& GameDir() const { return m_gameDir; }
    void SetGameDir(const char* name) { m_gameDir.Assign(name); }
    // The game directory's full path: every relative name resolves below it.
    const CStrBuf& RootDir() const { return m_rootDir; }
    void SetRootDir(const char* path) { m_rootDir.Assign(path); }
    // The installation: the parent of the current directory.
    const CStrBuf& InstallDir() const { return m_installDir; }
    void SetInstallDir(const char* path) { m_installDir.Assign(path); }
    const CStrBuf& Language() const { return m_language; }
    void SetCodePage(int32_t codePage) { m_codePage = codePage; }
    int CodePage() const { return m_codePage; }

private:
    bool m_consoleToStdout = true;  // lines go to standard output too (and typed ones come from it)
    void CreateSubsystems();

    CGame& m_game;

    // ---- access guard and locks
    NWEAccessGuard m_accessGuard;    // built first, destroyed last
    CSysCriticalSection m_critSect;  // display-mode change, windowed resize
    CSysMutex m_drawMutex;           // scene drawing
    CSysMutex m_gameTimeMutex;       // the clock's advance, ping handlers
    CSysMutex m_gameLock;            // Lock/Unlock

    // ---- language and character set
    int32_t m_codePage = 1252;
    CStrBuf m_language;
    CStrBuf m_installedPath;
    CStrBuf m_setupPath;

    float m_benchmarkSpeed = 0.0f;

    uint8_t m_hasFocus = 0;
    uint8_t m_shutDown = 0;
    uint8_t m_modeSwitch = 0;  // set by the game screen while it switches modes
    uint8_t m_startupDone = 0;

    CStrBuf m_dataFile;
    CStrBuf m_gameDir;     // "Tessarak" after construction
    CStrBuf m_rootDir;     // full path of the game directory
    CStrBuf m_installDir;  // parent of the current directory
    void* m_instance = nullptr;
    CStrBuf m_pathBuf;  // result buffer of GetPath

    bool m_commandsRegistered = false;
};
