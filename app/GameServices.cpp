/*
 * Implements the free calls through which the game object reaches the platform, its file table,
 * the console, the input manager with its command interpreter, the 3D engine and its screen, and
 * the sound engine. Most calls look the subsystem up through the game's accessors and do nothing,
 * or return null, false or zero, when it does not exist yet, so start-up and shutdown can call
 * them at any stage. The create and delete pairs own those objects. Game_CreateInput makes the
 * command host before the input manager that is given it. Game_CreateView connects the engine
 * hooks before building the view, and Game_CreateSound installs the video sound hooks. The hooks
 * carry the game as an untyped context that each callback casts back, and console lines fall back
 * to standard output until the interface exists.
 */
#include "app/GameServices.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameConsole.h"
#include "app/MainApp.h"
#include "app/input/InputManager.h"
#include "app/input/KeyNames.h"
#include "app/loop/GameClock.h"
#include "app/sound/SoundEngine.h"
#include "app/start/Progress.h"
#include "app/view/GameScreen.h"
#include "app/view/GameView.h"
#include "console/CommandHost.h"
#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "core/SysUtil.h"
#include "core/VFSTable.h"
#include "e3d/Engine.h"
#include "e3d/Font.h"
#include "e3d/Screen.h"
#include "e3d/ScreenFonts.h"
#include "e3d/Surface.h"
#include "e3d/Timer.h"
#include "e3d/Video.h"
#include "netgame/NetGame.h"
#include "platform/display/Display.h"
#include "platform/sound/Sound.h"
#include "platform/sys/Clock.h"
#include "platform/sys/MessageBox.h"
#include "platform/sys/Path.h"
#include "platform/sys/Registry.h"
#include "ui/Interface.h"

// ---------------------------------------------------------------------------
// Platform

int Game_SystemCodePage() {
    // The game's texts are in a Windows code page; a Linux locale names its
    // character set instead. A few map onto the code pages the game knows,
    // everything else (UTF-8 among them) is Western.
    const char* env = std::getenv("TESSARAK_CODEPAGE");
    // An environment value overrides the locale. It is parsed with atoi and returned without being
    // checked against the table below.
    if (env && *env) return std::atoi(env);
    // The user's locale is taken on only long enough to read its character set name. LC_CTYPE then
    // goes back to "C", so the rest of the program keeps the C rules.
    setlocale(LC_CTYPE, "");
    const char* set = nl_langinfo(CODESET);
    setlocale(LC_CTYPE, "C");
    static const struct {
        const char* name;
        int codePage;
    } kSets[] = {{"CP1250", 1250},     {"ISO-8859-2", 1250}, {"CP1251", 1251},      {"KOI8-R", 1251},
                 {"ISO-8859-5", 1251}, {"CP1253", 1253},     {"ISO-8859-7", 1253},  {"CP1254", 1254},
                 {"ISO-8859-9", 1254}, {"CP1255", 1255},     {"ISO-8859-8", 1255},  {"CP1256", 1256},
                 {"ISO-8859-6", 1256}, {"CP1257", 1257},     {"ISO-8859-13", 1257}, {"TIS-620", 874}};
    // Matching ignores case, so "koi8-r" gives 1251 just as "KOI8-R" does. A null set name matches
    // no entry.
    for (const auto& s : kSets)
        if (set && strcasecmp(set, s.name) == 0) return s.codePage;
    // Any name not in the table, for example "UTF-8", lands here.
    return 1252;
}

std::string Game_CurrentDirectory() {
    char buf[4096];
    // If getcwd fails, for example because the path is longer than the 4096-byte buffer, an empty
    // string is returned and no conversion is done.
    if (!getcwd(buf, sizeof buf)) return std::string();
    return Sys_ToWindowsPath(buf);
}

uint64_t Game_CounterNow() {
    return (uint64_t)Sys_QueryPerformanceCounter();
}

[[noreturn]] void Game_NotInstalled(const char* text) {
    // Buffered output is flushed so that it appears before the box blocks.
    std::fflush(stdout);
    Game_MessageBox(text, "Tessarak", false);
    // A broken installation is a failure, whatever the box said.
    std::exit(1);
}

// ---------------------------------------------------------------------------
// File table

void Game_MountRoot(CGame* game, const char* root, const char* language) {
    CVFSTable& files = game->Files();
    // What interrupted writes of settings, saved games and compiled fonts
    // left behind goes first, so the file table never lists it.
    CStrBuf folder;
    // One buffer is reformatted for each folder. The stale temporaries are removed before the tree
    // is added below, so the table is built from what remains.
    folder.Format("%s\\Scripts\\Config", root);
    Sys_RemoveStaleTemporaries(folder.GetText());
    folder.Format("%s\\Save", root);
    Sys_RemoveStaleTemporaries(folder.GetText());
    folder.Format("%s\\CompiledFonts", root);
    Sys_RemoveStaleTemporaries(folder.GetText(), 1);
    files.SetRoot(root);
    files.AddFolderTree(root);
    CStrBuf pack;
    // Example: root "C:\Game" with language "English" gives "C:\Game\Languages\English.box". A
    // missing language pack is skipped without a message.
    pack.Format("%s\\Languages\\%s.box", root, language);
    if (Sys_PathExists(pack.GetText())) files.MountPack(pack.GetText());
    files.MountPacksInFolder(root);
}

bool Game_MountPack(CGame* game, const char* path) {
    return game->Files().MountPack(path);
}

bool Game_FileExists(CGame* game, const char* path) {
    return game->Files().Find(path) != nullptr;
}

// ---------------------------------------------------------------------------
// Console

static CConsole* Console(CGame* game) {
    // A null game, or a game without an interface, yields null, and callers then take the
    // standard-output path.
    return game && game->Interface() ? &game->Interface()->Console() : nullptr;
}

// Before the interface exists, lines go to standard output alone.
static void PrintLine(CGame* game, const char* text, int r, int g, int b, bool echo) {
    // With no console, a null game always prints, and a game prints only when its life cycle
    // routes the console to stdout. Otherwise the line is dropped.
    CConsole* console = Console(game);
    if (console)
        console->Print(text, false, r, g, b, echo);
    else if (!game || game->LifeCycle().ConsoleToStdout())
        std::printf("%s\n", text);
}

void Game_Print(CGame* game, const char* text) {
    PrintLine(game, text, 255, 255, 255, false);
}

static void PrintV(CGame* game, int r, int g, int b, bool echo, const char* fmt, va_list ap) {
    CStrBuf text;
    // The va_list is used exactly once here; the variadic callers start and end it around this
    // call.
    text.FormatV(fmt, ap);
    PrintLine(game, text.GetText(), r, g, b, echo);
}

void Game_Printf(CGame* game, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    PrintV(game, 255, 255, 255, false, fmt, ap);
    va_end(ap);
}

void Game_PrintColor(CGame* game, int r, int g, int b, bool echo, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    PrintV(game, r, g, b, echo, fmt, ap);
    va_end(ap);
}

// This follows the same fallback as PrintLine, but goes through the console's PrintAndRender,
// which takes no colour.
void Game_PrintAndRender(CGame* game, const char* text) {
    CConsole* console = Console(game);
    if (console)
        console->PrintAndRender(text, false, true);
    else if (!game || game->LifeCycle().ConsoleToStdout())
        std::printf("%s\n", text);
}

void Game_DrawSurfaceText(CE3DSurface* surface, const char* text, int x, int y, int r, int g, int b) {
    if (!surface || !text) return;
    // A negative x counts back from the right edge: x = -100 on a 640-pixel-wide surface draws at
    // 540.
    if (x < 0) x += surface->m_width;
    surface->DrawGlyphs(text, x, y, (uint8_t)r, (uint8_t)g, (uint8_t)b, true, false, 0, false);
}

bool Game_ConsoleVisible(CGame* game) {
    return game->Interface() && game->Interface()->Console().IsVisible();
}

void Game_ShowConsole(CGame* game) {
    if (game->Interface()) game->Interface()->Console().Show();
}

void Game_HideConsole(CGame* game) {
    if (game->Interface()) game->Interface()->Console().Hide();
}

void Game_DrawConsole(CGame* game) {
    if (game->Interface()) game->Interface()->DrawConsole(0);
}

// ---------------------------------------------------------------------------
// The command interpreter's view of the game

namespace {
class CGameCommandHost : public ICommandHost {
public:
    explicit CGameCommandHost(CGame* game) : m_game(game) {}
    // The state bits are rebuilt from live game state on every call. The session fields keep their
    // defaults when there is no network game.
    uint32_t GetGameStateBits() override {
        SCommandStateInputs in;
        CNetGame* net = m_game->NetGame();
        in.hasSession = net != nullptr;
        if (net) {
            in.hosting = net->IsHosting() != 0;
            in.clientConnected = net->IsClientConnected() != 0;
            // The editor's state: an editor's server, or a game that runs on
            // this machine alone (no other machine shares its lockstep).
            in.editorServer = net->Session().ServerInfo().m_editor != 0 || net->AloneOnThisMachine();
            in.gameReset = net->Session().GameReset() != 0;
        }
        in.gameState = m_game->GameState();
        in.guiWord = m_game->GuiWord();
        in.gameLoading = m_game->GameLoading() != 0;
        // CommandState_Bits folds the gathered inputs into the word the interpreter tests commands
        // against.
        return CommandState_Bits(in);
    }
    CConsole* GetConsole() override {
        return m_game->Interface() ? &m_game->Interface()->Console() : nullptr;
    }
    const char* GetPath(const char* subFolder, const char* name) override {
        return m_game->GetPath(subFolder, name);
    }
    // The host does not own the game; it only reads through this pointer.
    CGame* m_game;
};
}  // namespace

// The caller owns the returned host, and Game_DeleteInput deletes it.
static ICommandHost* Game_NewCommandHost(CGame* game) {
    return new CGameCommandHost(game);
}

// ---------------------------------------------------------------------------
// Input manager and command interpreter

CCommandInterpreter* Game_Interpreter(CGame* game) {
    return game->InputManager() ? game->InputManager()->Interpreter() : nullptr;
}

void Game_CreateInput(CGame* game) {
    // The host is set first because the input manager is constructed with game->CommandHost().
    game->SetCommandHost(Game_NewCommandHost(game));
    game->SetInputManager(new CInputManager(game, game->CommandHost()));
    // An input manager without an interpreter counts as a failure too. The error goes to stderr
    // and to a box, and then the game exits with code 1.
    if (!game->InputManager() || !game->InputManager()->Interpreter()) {
        std::fprintf(stderr, "Could not create the input manager.\n");
        game->ErrorBox("Could not create the input manager.");
        game->FatalExit(1);
    }
    // The early command area is optional; when one is installed, it runs on the interpreter as
    // soon as the interpreter exists.
    if (CommandAreaFn early = CommandArea_Early()) early(game->InputManager()->Interpreter());
}

void Game_DeleteInput(CGame* game) {
    // The input manager is deleted before the host it was given, and each pointer is cleared right
    // after its delete.
    delete game->InputManager();
    game->SetInputManager(nullptr);
    delete game->CommandHost();
    game->SetCommandHost(nullptr);
}

void Game_StartInput(CGame* game) {
    if (game->InputManager()) game->InputManager()->Startup();
}

void Game_ProcessInput(CGame* game) {
    if (game->InputManager()) game->InputManager()->ProcessInput();
}

void Game_UpdateCommandContext(CGame* game) {
    if (game->InputManager()) game->InputManager()->UpdateCommandContext();
}

void Game_RegisterAllCommands(CGame* game) {
    if (CCommandInterpreter* ip = Game_Interpreter(game)) ip->RegisterAllCommands();
}

void Game_EnableConfigSave(CGame* game) {
    if (CCommandInterpreter* ip = Game_Interpreter(game)) ip->SetConfigSaveEnabled(true);
}

bool Game_RunScript(CGame* game, const char* name) {
    if (!game || !game->InputManager()) return false;
    // The result only reports that an input manager existed; the script's own outcome is not
    // returned.
    game->InputManager()->RunScriptFile(name, false, false);
    return true;
}

void Game_SaveConfigFiles(CGame* game) {
    // Unlike its neighbours, this call accepts a null game.
    if (CCommandInterpreter* ip = game ? Game_Interpreter(game) : nullptr) ip->SaveConfigFiles();
}

bool Game_CommandLineCursor(CGame* game) {
    if (!game->InputManager() || !game->Interface()) return false;
    // The cursor belongs to the command line only while the input manager's one edit field is
    // attached to the console's command line.
    return game->InputManager()->Edit().Attached() == &game->Interface()->Console().CommandLine();
}

const CEditField* Game_CommandLineEdit(CGame* game) {
    return Game_CommandLineCursor(game) ? &game->InputManager()->Edit() : nullptr;
}

int Game_CommandLineCursorX(CGame* game, CE3DFont* font, const char* text) {
    if (!game->InputManager() || !font) return 0;
    int cursor = game->InputManager()->Edit().Cursor();
    int32_t w = 0, h = 0;
    // The prefix length is clamped to between 0 and strlen(text). A cursor of 7 in "abc" measures
    // "abc", and a negative cursor measures "". The text must not be null.
    std::string before(text, (size_t)std::max(0, std::min<int>(cursor, (int)std::strlen(text))));
    font->MeasureText(before.c_str(), &w, &h);
    return w;
}

// ---------------------------------------------------------------------------
// Installation values, message boxes and focus

static const char kSettingsKey[] = "Software\\Zq\\Tessarak Dodo\\Settings";

bool Game_RegistryRead(const char* value, CStrBuf& out) {
    uint32_t type = 0;
    std::vector<uint8_t> data;
    if (!Sys_RegQueryValue(HKEY_LOCAL_MACHINE, kSettingsKey, value, &type, &data)) return false;
    // Only string value types are accepted; any other type reads as absent.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    std::string text(data.begin(), data.end());
    // The stored bytes may include the terminator and anything after it. Reassigning from c_str
    // keeps the part before the first zero, so "abc\0\0" becomes "abc".
    text = text.c_str();  // up to the terminator
    out.Assign(text.c_str());
    return true;
}

void Game_RegistryWrite(const char* value, const char* text) {
    // The length passed includes the terminating zero, which is why it is strlen + 1.
    Sys_RegSetValue(HKEY_LOCAL_MACHINE, kSettingsKey, value, REG_SZ, text, (uint32_t)std::strlen(text) + 1);
}

void Game_MessageBox(const char* text, const char* caption, bool stopIcon, const CGame* owner) {
    std::fflush(stdout);
    uint32_t type = MB_OK;
    if (stopIcon) type |= MB_ICONERROR;
    // The box belongs to the game's window when there is one.
    CMainDialog* window = owner ? owner->MainWindow() : nullptr;
    Sys_MessageBox(text, caption, type, window && window->Window() ? window->Window()->Native() : nullptr);
}

bool Game_WindowHasFocus(const CGame* game) {
    CMainDialog* window = game ? game->MainWindow() : nullptr;
    return window && window->HasFocus();
}

// ---------------------------------------------------------------------------
// Display, view and sound

static CE3DScreen* Screen(CGame* game) {
    if (!game) return nullptr;
    // The game screen is preferred; otherwise the view's screen is used.
    if (game->GameScreen()) return game->GameScreen();
    return game->GameView() ? game->GameView()->m_screen : nullptr;
}

CE3DScreen* Game_Screen(CGame* game) {
    return Screen(game);
}

// The engine's hooks are called with the game they were connected to.
static CGame* HookGame(void* context) {
    // The context is the game stored in the hooks by Game_ConnectEngineHooks.
    return static_cast<CGame*>(context);
}

static void HookProgressPush(void* context, const char* title, int steps) {
    Progress_Push(HookGame(context)->Progress(), title, steps);
}

static void HookProgressStep(void* context, const char* text) {
    Progress_Step(HookGame(context)->Progress(), text);
}

static void HookProgressSetText(void* context, const char* title, const char* text, int steps) {
    Progress_SetText(HookGame(context)->Progress(), title, text, steps);
}

static void HookProgressPop(void* context) {
    Progress_Pop(HookGame(context)->Progress());
}

static const char* HookSystemText(void* context, int index) {
    CGame* game = HookGame(context);
    // Without an interface the hook answers with an empty string, never null.
    return game->Interface() ? game->Interface()->Screens().GetSystemText(index) : "";
}

static void HookFatalExit(void* context) {
    HookGame(context)->FatalExit(1);
}

// A font the screen had to build at run time is worth a line on the console
// (and on the game screen when the engine asks for echo).
static void HookFontNotice(void* context, const char* text, int r, int g, int b, bool echo) {
    Game_PrintColor(HookGame(context), r, g, b, echo, "%s", text);
}

void Game_ConnectEngineHooks(CGame* game) {
    // The engine reports its loading progress, its fatal failures and its
    // notices through the game.
    SE3DGameHooks hooks;
    hooks.context = game;
    hooks.progressPush = &HookProgressPush;
    hooks.progressStep = &HookProgressStep;
    hooks.progressSetText = &HookProgressSetText;
    hooks.progressPop = &HookProgressPop;
    hooks.systemText = &HookSystemText;
    hooks.fatalExit = &HookFatalExit;
    E3D_SetGameHooks(hooks);
    E3DFont_SetNoticeHook(&HookFontNotice, game);
}

void Game_DisconnectEngineHooks(CGame* game) {
    // Hooks are cleared only while they still name this game, so hooks that another game installed
    // later stay in place.
    if (E3D_GameHooks().context == game) {
        E3D_SetGameHooks(SE3DGameHooks());
        E3DFont_SetNoticeHook(nullptr);
    }
    // The video sound hooks are checked on their own, because Game_CreateSound installs them
    // rather than Game_ConnectEngineHooks.
    if (E3DVideo_SoundHooks().context == game) E3DVideo_SetSoundHooks(SE3DVideoSoundHooks());
}

void Game_CreateView(CGame* game) {
    // The hooks go in before the view is built, so progress and fatal failures during engine
    // creation already reach the game.
    Game_ConnectEngineHooks(game);
    game->SetGameView(new CGameView(game, 0));
    // A view without an engine counts as a failure and ends the game with code 1 after the error
    // box.
    if (!game->GameView() || !game->GameView()->m_engine) {
        game->ErrorBox("The 3D engine could not be created.");
        game->FatalExit(1);
    }
}

void Game_DeleteView(CGame* game) {
    delete game->GameView();
    game->SetGameView(nullptr);
    // Only the game screen pointer is cleared here; deleting it is not done by this call.
    game->SetGameScreen(nullptr);
}

bool Game_SetupDisplay(CGame* game) {
    // The result is true only when a view exists, SetupDisplay succeeds and a screen can then be
    // reached.
    return game->GameView() && game->GameView()->SetupDisplay() && Screen(game);
}

void Game_SetCacheFolder(CGame* game, const char* folder) {
    // A null folder is treated as empty. The directory is created even when no screen exists to
    // record it.
    if (!folder) folder = "";
    CreateDirectoryPath(folder);
    if (CE3DScreen* screen = Screen(game)) screen->m_cacheFolder.Assign(folder);
}

static int VideoSoundTrack(void* context) {
    return static_cast<CGame*>(context)->Variables().binkSoundTrack;
}

static int VideoEffectsVolume(void* context) {
    CGame* game = static_cast<CGame*>(context);
    // Without a sound engine, videos play at a volume of 100.
    return game->Sound() ? game->Sound()->m_effectVolume : 100;
}

void Game_CreateSound(CGame* game) {
    game->SetSound(new SoundEngine(game));
    // Videos play their sound through the engine's device, at its volume.
    SE3DVideoSoundHooks hooks;
    hooks.context = game;
    hooks.soundTrack = &VideoSoundTrack;
    hooks.effectsVolume = &VideoEffectsVolume;
    E3DVideo_SetSoundHooks(hooks);
}

void Game_DeleteSound(CGame* game) {
    delete game->Sound();
    game->SetSound(nullptr);
}

void Game_InitSound(CGame* game) {
    // The engine logs through CGame::LogToConsole, with this game as its context.
    if (game->Sound()) SoundEngine_Initialize(game->Sound(), &CGame::LogToConsole, game);
}

void Game_UpdateSoundStream(CGame* game) {
    if (game->Sound()) SoundEngine_UpdateStream(game->Sound());
}

void Game_SoundFullVolume(CGame* game) {
    SoundEngine* e = game->Sound();
    // A sound engine without a device is skipped.
    if (e && e->m_device) e->m_device->SetMasterVolume(1.0f);
}

void Game_UpdateSound(CGame* game) {
    if (game->Sound()) SoundEngine_Update(game->Sound());
}

CE3DSurface* Game_BackSurface(CGame* game) {
    CE3DScreen* screen = Screen(game);
    // A back buffer counts only when it has a platform surface behind it.
    return screen && screen->m_backBuffer && screen->m_backBuffer->Platform() ? screen->m_backBuffer
                                                                              : nullptr;
}

void Game_ClearScreen(CGame* game) {
    if (CE3DSurface* back = Game_BackSurface(game)) {
        back->ResetClip();
        back->Fill(0);
    }
}

void Game_ClearAndPresent(CGame* game) {
    Game_ClearScreen(game);
    Game_Present(game);
}

void Game_Present(CGame* game) {
    if (CE3DScreen* screen = Screen(game)) screen->Present();
}

bool Game_VideoSettingsDiffer(CGame* game) {
    // Video slot 0 is compared with the live state, and any mismatch reports true. A missing view
    // or screen also counts as a difference.
    const SVideoSettings& slot = game->Video(0);
    CGameView* view = game->GameView();
    CE3DScreen* screen = Screen(game);
    if (!view || !screen) return true;
    if ((slot.windowed != 0) != (view->m_windowed != 0)) return true;
    // Bit depth and refresh rate are checked only for full screen. Four bytes per pixel compares
    // as 32, and a requested refresh of 0 accepts any rate.
    if (!slot.windowed) {
        CE3DSurface* back = screen->m_backBuffer;
        if (!back || slot.bitDepth != (int32_t)(back->m_bytesPerPixel * 8)) return true;
        if (slot.refreshRate != 0 && slot.refreshRate != (int32_t)view->m_displayMode.dwRefreshRate)
            return true;
    }
    // The driver's name byte for byte; no driver chosen counts as a change.
    if (!view->m_driver || std::strcmp(slot.driverName.GetText(), view->m_driver->driverName) != 0)
        return true;
    if ((slot.hardware != 0) != (view->m_hardware != 0)) return true;
    if (slot.textureDetail != screen->m_textureDetail || slot.textureQuality != screen->m_textureQuality)
        return true;
    if (slot.width != screen->m_width || slot.height != screen->m_height) return true;
    return false;
}

void Game_ApplyPendingModeChange(CGame* game) {
    if (game->GameScreen()) game->GameScreen()->ApplyPendingModeChange();
}

void Game_ClearViewModeChanged(CGame* game) {
    // This clears the view's m_modeChangeBlocked flag.
    if (game->GameView()) game->GameView()->m_modeChangeBlocked = 0;
}

void Game_UpdateEngineTimer(CGame* game, uint64_t nextTick) {
    CGameView* view = game->GameView();
    if (view && view->m_engine && view->m_engine->m_timer) {
        // The timer takes a signed 64-bit value, so the unsigned tick is passed through a signed
        // copy.
        int64_t t = (int64_t)nextTick;
        view->m_engine->m_timer->Update(&t);
    }
}

bool Game_DrawFullScreenVideo(CGame* game) {
    CE3DVideo* video = game->FullScreenVideo();
    if (!video) return false;
    // A video whose end binding starts another is followed in the same frame.
    for (int chained = 0; video && chained < 8; ++chained) {
        // Nothing of the interface lies over a video, playing or at its end.
        if (CInterface* ui = game->Interface()) ui->SetVideoOverlay(0);
        // A frame is decoded on every pass, including passes for a video that has just been
        // chained.
        video->DecodeFrame();
        CE3DSurface* back = Game_BackSurface(game);
        // A video that is still playing is drawn and ends the call. It is drawn only when the back
        // buffer exists and the size is non-zero, but the call returns true either way.
        if (video->m_playing && video->m_target) {
            if (back && video->Width() && video->Height()) {
                // Scaled to the screen's width, or to its height when that is
                // too tall, and centred.
                int sw = back->m_width, sh = back->m_height;
                // Example: a 640x480 video on a 1280x720 screen gives h = 1280/640*480 = 960,
                // which is more than 720. So h becomes 720, w = 720/480*640 = 960, and the video
                // is drawn at x = (1280-960)/2 = 160.
                int w = sw, h = (int)std::lround((double)sw / video->Width() * video->Height());
                if (h > sh) {
                    h = sh;
                    w = (int)std::lround((double)sh / video->Height() * video->Width());
                }
                back->ResetClip();
                video->m_target->BltStretchTo((sw - w) / 2, (sh - h) / 2, w, h, back);
            }
            return true;
        }
        // A finished video is deleted and cleared. Then the command bound to kKeyAnimEnd (slot 0,
        // 0) runs, and that command may set the next video, which the loop picks up.
        delete video;
        game->SetFullScreenVideo(nullptr);
        CStrBuf text;
        if (game->InputManager())
            text.Assign(game->InputManager()->Keys().Binding(0, 0, kKeyAnimEnd).c_str());
        if (CCommandInterpreter* ip = Game_Interpreter(game)) ip->Execute(false, text.GetText());
        video = game->FullScreenVideo();
    }
    // This is reached when the chain ends without a playing video or after 8 finished videos, and
    // it still reports true.
    return true;
}

void Game_DrawOverlays(CGame* game) {
    CE3DSurface* surface = Game_BackSurface(game);
    CInterface* ui = game->Interface();
    if (!surface || !ui) return;
    // Each overlay locks and unlocks the surface on its own. When a lock fails, only that overlay
    // is skipped.
    if (game->Variables().perfDrawFPS && surface->Lock()) {
        surface->SetFont(ui->Font());
        if (game->NetGame()) game->NetGame()->PrintStats(surface);
        if (game->Clock()) game->Clock()->DrawStats(surface, 10);
        surface->Unlock();
    }
    if (game->Variables().inputDebug && game->InputManager() && surface->Lock()) {
        game->InputManager()->DrawKeyStates(surface);
        surface->Unlock();
    }
    // A server that allows cheats says so, blinking, in the top right corner.
    if (ui->Blink() && game->NetGame() && game->NetGame()->Session().JoinedInfo().m_cheats &&
        surface->Lock()) {
        surface->SetFont(ui->LargeFont());
        // The text flags and the font are saved and restored, so the right alignment and the large
        // font do not carry over to later drawing.
        uint32_t flags = surface->m_textFlags;
        surface->m_textFlags = kE3DTextRight;
        Game_DrawSurfaceText(surface, ui->Screens().GetSystemText(62), surface->m_width - 10, 0, 255, 0, 0);
        surface->m_textFlags = flags;
        surface->SetFont(ui->Font());
        surface->Unlock();
    }
}

void Game_ResetInterfaceClip(CGame* game) {
    if (CE3DSurface* s = Game_BackSurface(game)) s->ResetClip();
}

bool Game_ScreenSwitchingModes(CGame* game) {
    CE3DScreen* screen = Screen(game);
    return screen && screen->Restyling();
}

bool Game_ScreenWindowed(CGame* game) {
    CE3DScreen* screen = Screen(game);
    // The screen counts as windowed only when it is windowed and also has a primary surface.
    return screen && screen->m_windowed && screen->m_primary;
}

void Game_ResizeView(CGame* game, int width, int height) {
    // A resize needs both the view and the game screen; before the game screen exists, the call
    // does nothing.
    if (game->GameView() && game->GameScreen()) game->GameView()->Resize(width, height, 0);
}

void Game_FocusLost(CGame* game) {
    // Full screen gives the desktop its mode back when the window leaves; a
    // window on the desktop has nothing to restore.
    if (game && game->GameView()) game->GameView()->FocusLost();
}

void Game_PrepareFont(CGame* game, const char* face, int width, int height, int weight, int attributes,
                      int outline) {
    if (CE3DScreen* screen = Screen(game)) {
        // The code page is set before every prepare, because the game's character set can change
        // after start-up.
        screen->SetFontCodePage(game->Variables().charSet);
        screen->PrepareFont(face, width, height, weight, attributes, (uint8_t)outline);
    }
}

CE3DFont* Game_GetFont(CGame* game, const char* face, int width, int height, int weight, int attributes,
                       int outline) {
    // Fonts are built in the game's character set; Vid_Charset may have
    // changed it since the game was made.
    CE3DScreen* screen = Screen(game);
    if (!screen) return nullptr;
    screen->SetFontCodePage(game->Variables().charSet);
    return screen->GetFont(face, width, height, weight, attributes, (uint8_t)outline);
}
