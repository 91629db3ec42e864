#include "app/start/GameLifeCycle.h"

#include <strings.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/AIManager.h"
#include "app/Game.h"
#include "app/GameConsole.h"
#include "app/GameRoles.h"
#include "app/GameServices.h"
#include "app/MainApp.h"
#include "app/loop/GameClock.h"
#include "app/loop/GameFrameLoop.h"
#include "app/start/MapLoading.h"
#include "app/view/GameScreen.h"
#include "app/view/GameView.h"
#include "e3d/Camera.h"
#include "netgame/NetGame.h"
#include "netgame/lobby/MasterClient.h"
#include "platform/sys/Memory.h"
#include "platform/sys/Path.h"
#include "platform/sys/Thread.h"
#include "ui/Interface.h"
#include "world/World.h"

static const char kNotInstalled[] = "Tessarak has not been properly installed, please reinstall";

// Ends a start that found the installation incomplete: the box says the
// installation is broken; what is wrong goes to the terminal before it (a
// game started from another folder than its System folder is told so,
// otherwise the line names what is missing or damaged).
[[noreturn]] static void InstallFault(const CStrBuf& what) {
    std::string cwd = Game_CurrentDirectory();
    size_t cut = cwd.rfind('\\');
    if (strcasecmp(cwd.c_str() + (cut == std::string::npos ? 0 : cut + 1), "System") != 0) {
        std::string exe = Sys_ToWindowsPath(Sys_GetExecutableFolder().c_str());
        size_t exeCut = exe.rfind('\\');
        bool exeInSystem =
            strcasecmp(exe.c_str() + (exeCut == std::string::npos ? 0 : exeCut + 1), "System") == 0;
        std::fprintf(stderr, "Tessarak was started from %s; start it from its System folder%s%s\n",
                     cwd.c_str(), exeInSystem ? ", " : "", exeInSystem ? exe.c_str() : "");
    } else {
        std::fprintf(stderr, "Tessarak: %s\n", what.GetText());
    }
    Game_NotInstalled(kNotInstalled);
}

// The pack the game looked for first, or the one of the setup folder looked
// for after it: the first that is there but did not mount is damaged;
// otherwise both are missing.
static CStrBuf PackFault(const char* kind, const char* first, const char* second) {
    CStrBuf what;
    if (Sys_PathExists(first))
        what.Format("the %s %s is damaged", kind, first);
    else if (second && *second && Sys_PathExists(second))
        what.Format("the %s %s is damaged", kind, second);
    else if (second && *second)
        what.Format("the %s %s is missing, and so is %s", kind, first, second);
    else
        what.Format("the %s %s is missing", kind, first);
    return what;
}

// ---------------------------------------------------------------------------
// Construction

CGameLifeCycle::CGameLifeCycle(CGame& game) : m_game(game), m_critSect(4000) {}

void CGameLifeCycle::Begin(void* instance, const char* dataFile, const char* commandLine) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "localhost");
    m_game.Variables().uniqueInstance.Format("%s %d", host, (int)Sys_GetCurrentProcessId());

    m_language.Assign(commandLine && commandLine[0] ? commandLine : "English");

    m_codePage = Game_SystemCodePage();
    switch (m_codePage) {
        case 874:
            m_game.Variables().charSet = CS_WIN_THAI;
            break;
        case 1250:
            m_game.Variables().charSet = CS_WIN_CENTRALEUROPE;
            break;
        case 1251:
            m_game.Variables().charSet = CS_WIN_CRYLLIC;
            break;
        case 1253:
            m_game.Variables().charSet = CS_WIN_GREEK;
            break;
        case 1254:
            m_game.Variables().charSet = CS_WIN_TURKISH;
            break;
        case 1255:
            m_game.Variables().charSet = CS_WIN_HEBREW;
            break;
        case 1256:
            m_game.Variables().charSet = CS_WIN_ARABIC;
            break;
        case 1257:
            m_game.Variables().charSet = CS_WIN_BALTIC;
            break;
        default:
            m_codePage = 1252;
            m_game.Variables().charSet = CS_WIN_WESTERN;
            break;
    }

    // Fonts take their glyphs from this character set (the game view's
    // screen is given it, and again each time the game asks for a font).

    m_gameDir.Assign("Tessarak");
    m_instance = instance;
    m_dataFile.Assign(dataFile ? dataFile : "");
}

// ---------------------------------------------------------------------------
// Start-up

// Ends the process when a subsystem could not be made: later code relies on
// every member being there.
template <typename T>
static T* Require(CGame& game, T* object, const char* what) {
    if (!object) {
        CStrBuf text;
        text.Format("Could not create the %s.", what);
        std::fprintf(stderr, "%s\n", text.GetText());
        game.ErrorBox(text.GetText());
        game.FatalExit(1);
    }
    return object;
}

int CGameLifeCycle::Startup() {
    // The program runs from its System folder; the installation is its parent.
    m_installDir.Assign(Game_CurrentDirectory().c_str());
    const char* slash = std::strrchr(m_installDir.GetText(), '\\');
    if (slash) m_installDir.SetAt((int32_t)(slash - m_installDir.GetText()), 0);

    // Writes below the installation go to the user's data folder when the
    // installation cannot be written; the machine's values live beside it.
    Sys_SetInstallFolder(m_installDir.GetText());

    if (std::strchr(m_gameDir.GetText(), ':'))
        m_rootDir.Assign(m_gameDir);
    else
        m_rootDir.Format("%s\\%s", m_installDir.GetText(), m_gameDir.GetText());

    // Installation values.
    CStrBuf value;
    const bool installedPathKnown = Game_RegistryRead("InstalledPath", value);
    m_installedPath.Assign(installedPathKnown ? value : m_installDir);
    if (Game_RegistryRead("SetupPath", value) && !value.IsEmpty())
        m_setupPath.Format("%s\\Tessarak", value.GetText());

    // Without a setup folder to take packs from, the content folder must be there.
    if (m_setupPath.IsEmpty() && !Sys_IsFolder(m_rootDir.GetText())) {
        CStrBuf what;
        what.Format("the folder %s is missing", m_rootDir.GetText());
        InstallFault(what);
    }
    // File table: the loose tree first, so loose files win over packed ones.
    Game_MountRoot(&m_game, m_rootDir.GetText(), m_language.GetText());

    CStrBuf name;
    name.Format("%s.cfg", m_language.GetText());
    if (!Game_FileExists(&m_game, GetPath("Scripts", name.GetText()))) {
        CStrBuf rootPack, setupPack;
        rootPack.Format("%s\\Languages\\%s.box", m_rootDir.GetText(), m_language.GetText());
        if (!m_setupPath.IsEmpty())
            setupPack.Format("%s\\Languages\\%s.box", m_setupPath.GetText(), m_language.GetText());
        // A setup folder without the pack is as broken as no setup folder.
        if (m_setupPath.IsEmpty() || !Game_MountPack(&m_game, setupPack.GetText()) ||
            !Game_FileExists(&m_game, GetPath("Scripts", name.GetText())))
            InstallFault(PackFault("language pack", rootPack.GetText(), setupPack.GetText()));
    }
    static const char* const kPacks[] = {"Content", "Campaigns", "Campaigns_Movies", "Intro", "Music"};
    for (const char* pack : kPacks) {
        CStrBuf marker;
        marker.Format("%s.id", pack);
        if (Game_FileExists(&m_game, GetPath(nullptr, marker.GetText()))) continue;
        CStrBuf rootPack, setupPack;
        rootPack.Format("%s\\%s.box", m_rootDir.GetText(), pack);
        if (!m_setupPath.IsEmpty()) setupPack.Format("%s\\%s.box", m_setupPath.GetText(), pack);
        if (m_setupPath.IsEmpty() || !Game_MountPack(&m_game, setupPack.GetText()) ||
            !Game_FileExists(&m_game, GetPath(nullptr, marker.GetText())))
            InstallFault(PackFault("pack", rootPack.GetText(), setupPack.GetText()));
    }

    // Only an installation found sound is entered in the machine's values.
    if (!installedPathKnown) Game_RegistryWrite("InstalledPath", m_installedPath.GetText());

    CreateSubsystems();

    m_game.Clock()->Start();
    // The machine's speed, measured at every start (the servers show it), as
    // soon as the clock runs: the measurement's block, given back, is where
    // the heap's next allocations land (the display's surfaces, the network
    // game's tables, the fonts), so the system clears those pages once for
    // both rather than once for each.
    Benchmark();
    Game_RunScript(&m_game, name.GetText());
    if (!Game_SetupDisplay(&m_game)) {
        m_game.ErrorBox("The display could not be set up.");
        m_game.FatalExit(1);
    }
    Game_ClearAndPresent(&m_game);

    // The world: the scene, the grid, the physics and the explosions. The
    // battlefield's objects are frames of the screen's main camera: what the
    // game view renders. So the grid, the physics and the explosions come
    // with the scene here, once the display is up, rather than before the
    // interface. A change of the display mode keeps the camera.
    m_game.CreateWorld(m_game.GameScreen() ? m_game.GameScreen()->m_mainCamera : nullptr);
    Require(m_game, m_game.World(), "world");
    m_game.SetProjects(m_game.World()->MakeProjects(m_game.GameScreen()));
    // The computer players send their orders through the network game: it
    // comes before them.
    m_game.SetNetGame(Require(m_game, new CNetGame(m_game.Roles().Net()), "network game"));
    m_game.SetAIManager(
        Require(m_game, new CAIManager(m_game.World(), m_game.NetGame()), "computer-player manager"));
    m_game.AIManager()->SetScreen(m_game.GameScreen());
    m_game.ConnectWorld();
    m_game.MapLoading().ConnectSavedGames();

    // The interface's faces come from the compiled-fonts file when an
    // earlier start kept them there; those rendered now are kept for the
    // next start.
    CE3DScreen* screen = Game_Screen(&m_game);
    const int32_t fontsLoaded = screen ? screen->m_fontCount : 0;
    m_game.Interface()->CreateFonts();
    if (screen && screen->m_fontCount > fontsLoaded && m_game.GameView())
        m_game.GameView()->SaveCompiledFonts();
    Game_ShowConsole(&m_game);
    Game_Print(&m_game, " ");
    Game_Print(&m_game, "Starting Tessarak Windows 2000 version");

    Game_StartInput(&m_game);
    Game_Print(&m_game, " ");
    m_game.Clock()->PrintResolution();
    m_game.NetGame()->SetBenchmarkSpeed(m_benchmarkSpeed);
    Game_Printf(&m_game, "Benchmark speed %f", (double)m_benchmarkSpeed);
    Game_Print(&m_game, " ");

    m_startupDone = 1;
    if (m_consoleToStdout) Game_StartTerminal(&m_game);
    m_gameDir.Assign("None");
    // The start-up scripts read the saved settings back: only after they ran
    // may settings be written, or an exit half-way would save defaults.
    if (ExecStartup("Tessarak")) Game_EnableConfigSave(&m_game);

    Game_RunScript(&m_game, "Autoexec.cfg");

    if (CMainDialog* window = m_game.MainWindow())
        window->ShowForGame(m_game.Variables().startMinimized != 0);
    return 1;
}

void CGameLifeCycle::CreateSubsystems() {
    m_game.SetClock(Require(m_game, new CGameClock(), "game clock"));
    Game_CreateInput(&m_game);
    Game_CreateView(&m_game);
    m_game.SetInterface(Require(m_game, new CInterface(m_game.Roles().Interface()), "interface"));
    // The interface's GUI rows come at once: the language script, the first
    // of all scripts, gives the texts with SetLid.
    m_game.Interface()->Screens().RegisterGUICommands(Game_Interpreter(&m_game));
    // Whoever started the game from a terminal reads the console there too.
    m_game.Interface()->Console().SetEchoToStdout(m_consoleToStdout);
    Game_CreateSound(&m_game);
}

bool CGameLifeCycle::IsPlainFolderName(const char* name) {
    // The path check every name from outside goes through, narrowed to one
    // folder name: no separators, no wildcards, no dots run together.
    if (!Sys_IsSafeRelativePath(name) || std::strlen(name) > 255) return false;
    if (std::strcmp(name, ".") == 0 || std::strstr(name, "..")) return false;
    return std::strpbrk(name, "\\/*?\"<>|") == nullptr;
}

bool CGameLifeCycle::ExecStartup(const char* name) {
    if (!name || m_gameDir.EqualsNoCase(name)) return true;
    // The name may come from a server or a map script: it must name one plain
    // folder of the installation, never a path elsewhere on the machine.
    if (!IsPlainFolderName(name)) {
        Game_Printf(&m_game, "Invalid game directory: %s", name);
        return false;
    }
    CStrBuf root;
    root.Format("%s\\%s", m_installDir.GetText(), name);
    // The game's own directory may live wholly in the setup folder's packs.
    if (!Sys_IsFolder(root.GetText()) && strcasecmp(name, "Tessarak") != 0) {
        Game_Printf(&m_game, "Game directory not found: %s", name);
        return false;
    }

    if (m_game.NetGame()) m_game.NetGame()->SendGameDir(name);
    m_gameDir.Assign(name);
    MasterClient_SendGame(m_game.NetGame());
    m_rootDir.Assign(root);

    CStrBuf cache;
    cache.Format("%s\\Cache", m_rootDir.GetText());
    Game_SetCacheFolder(&m_game, cache.GetText());

    // Each line that announces a step is drawn before the step runs; a blank
    // line goes on the screen with the next frame (drawn alone, it was a
    // frame of its own, shown a few milliseconds until the next one).
    Game_Print(&m_game, " ");
    Game_PrintAndRender(&m_game, "Executing 'Startup.cfg'...");
    // Commands are registered once; a later switch of the game directory only
    // runs the new directory's scripts.
    if (!m_commandsRegistered) {
        Game_RegisterAllCommands(&m_game);
        m_commandsRegistered = true;
    }
    Game_RunScript(&m_game, "Startup.cfg");

    Game_Print(&m_game, " ");
    Game_PrintAndRender(&m_game, "Initialzing sound engine...");
    Game_InitSound(&m_game);
    Game_Print(&m_game, " ");

    m_game.SetGuiWord(1);
    Game_ShowConsole(&m_game);
    if (m_game.Interface()) m_game.Interface()->LoadConsoleBackground();
    // In a session of a skirmish or a network game the units of the new
    // directory load at once.
    if (m_game.NetGame() && (m_game.NetGame()->IsHosting() || m_game.NetGame()->IsClientConnected()) &&
        m_game.Variables().gameType > 0)
        m_game.MapLoading().LoadUnitFiles();
    return true;
}

// ---------------------------------------------------------------------------
// Paths

const char* CGameLifeCycle::GetPath(const char* subFolder, const char* name) {
    if (!name) name = "";
    const char* root = m_rootDir.GetText();
    if (std::strchr(name, ':')) return name;
    if (name[0] == '!' && name[1] == '!') {
        m_pathBuf.Format("%s\\%s", root, name + 2);
    } else if (name[0] == '!') {
        const char* rest = std::strchr(name + 1, '\\');
        size_t len = rest ? (size_t)(rest - (name + 1)) : std::strlen(name + 1);
        CStrBuf folder;
        folder.Assign("");
        folder.Append(name + 1, (int32_t)len);
        if (!rest) rest = "";
        if (folder.EqualsNoCase("Campaign")) {
            const char* campaign = m_game.Interface() ? m_game.Interface()->Screens().CampaignName() : "";
            m_pathBuf.Format("%s\\Campaigns\\%s%s", root, campaign, rest);
        } else if (folder.EqualsNoCase("Locale")) {
            m_pathBuf.Format("%s\\Local\\%s%s", root, m_language.GetText(), rest);
        } else {
            Game_Printf(&m_game, "Error, unknown dir %s", folder.GetText());
            return name;
        }
    } else if (name[0] == '\\' && name[1] == '\\') {
        m_pathBuf.Assign(name);
    } else if (name[0] == '\\') {
        m_pathBuf.Format("%c:%s", root[0], name);
    } else if (subFolder) {
        if (name[0])
            m_pathBuf.Format("%s\\%s\\%s", root, subFolder, name);
        else
            m_pathBuf.Format("%s\\%s", root, subFolder);
    } else {
        if (name[0])
            m_pathBuf.Format("%s\\%s", root, name);
        else
            m_pathBuf.Assign(root);
    }
    return m_pathBuf.GetText();
}

// ---------------------------------------------------------------------------
// Benchmark

// Writes count items of value v one after another from p on, a 256-byte run
// of them at a time (one wide copy where a loop of single items stored one
// at a time); returns the end.
template <class T>
static unsigned char* WriteItems(unsigned char* p, T v, size_t count) {
    unsigned char run[256];
    static_assert(sizeof run % sizeof(T) == 0, "whole items in a run");
    for (size_t i = 0; i < sizeof run; i += sizeof(T)) std::memcpy(run + i, &v, sizeof(T));
    const size_t bytes = count * sizeof(T);
    const size_t whole = bytes - bytes % sizeof run;
    for (size_t i = 0; i < whole; i += sizeof run) std::memcpy(p + i, run, sizeof run);
    std::memcpy(p + whole, run, bytes - whole);
    return p + bytes;
}

// The sum of count items read one after another from q on. Each run of 256
// items is summed in 32 bits (256 items of 32 bits below 2^24 cannot carry
// out of it), which lets the compiler read many items at once.
template <class T>
static uint64_t SumItems(const unsigned char* q, size_t count) {
    constexpr size_t kRun = 256;
    const size_t runs = count / kRun, rest = count % kRun;
    uint64_t sum = 0;
    for (size_t r = 0; r < runs; ++r, q += kRun * sizeof(T)) {
        uint32_t part = 0;
        for (size_t j = 0; j < kRun; ++j) {
            T v;
            std::memcpy(&v, q + j * sizeof(T), sizeof(T));
            part += v;
        }
        sum += part;
    }
    for (size_t j = 0; j < rest; ++j) {
        T v;
        std::memcpy(&v, q + j * sizeof(T), sizeof(T));
        sum += v;
    }
    return sum;
}

void CGameLifeCycle::Benchmark() {
    CGameClock* clock = m_game.Clock();
    double freq = clock && clock->m_frequency > 0.0f ? clock->m_frequency : 1193182.0;
    auto now = [clock]() { return clock ? clock->Now() : (uint64_t)0; };
    // The arithmetic and memory phases score (1 / ticks) / F, a vanishing
    // share beside the random reads' runs per second, 1 / (ticks / F): the
    // speed that servers show and compare is the random-read speed.
    auto perTickScore = [freq](uint64_t ticks) { return ticks ? (1.0 / (double)ticks) / freq : 0.0; };
    auto perSecondScore = [freq](uint64_t ticks) { return ticks ? 1.0 / ((double)ticks / freq) : 0.0; };

    uint64_t t0 = now();
    volatile float sink = 0.0f;
    for (float x = 0.0f; x < 65535.0f; x += 0.2315828f) {
        float y = std::fmod(x, 1351.2452f);
        sink = sink + std::sqrt(y);
    }
    double a = perTickScore(now() - t0);

    // Memory: bytes, 16-bit words and 32-bit words written and summed. The
    // block comes mapped in large pages and backed before the clock runs:
    // a fresh block of small pages faulted in one by one cost many times
    // the whole measurement (on a virtual machine most of all) and measured
    // the system's page faults rather than the memory.
    const size_t kBlock = 0xFFFFFF;
    const size_t kMapped = kBlock + 16;
    bool large = true;
    unsigned char* block = static_cast<unsigned char*>(Sys_AllocateLargeBlock(kMapped));
    if (!block) {
        large = false;
        block = static_cast<unsigned char*>(std::malloc(kMapped));
    }
    double m = 0.0, r = 0.0;
    if (block) {
        // Bytes, 16-bit words and 32-bit words, 0xFFFFFD bytes in all.
        constexpr size_t kBytes = 0xFFFFF, kWords = 0xFFFFF, kDwords = 0x340000;
        static_assert(kBytes + 2 * kWords + 4 * kDwords <= kBlock, "the items fit in the block");
        t0 = now();
        unsigned char* p = WriteItems<uint8_t>(block, 3, kBytes);
        p = WriteItems<uint16_t>(p, 0x0932, kWords);
        WriteItems<uint32_t>(p, 0x3BDEA, kDwords);
        const unsigned char* q = block;
        uint64_t sum = SumItems<uint8_t>(q, kBytes);
        q += kBytes;
        sum += SumItems<uint16_t>(q, kWords);
        q += 2 * kWords;
        sum += SumItems<uint32_t>(q, kDwords);
        m = perTickScore(now() - t0);

        // Random reads, with the runtime's 15-bit generator.
        uint32_t seed = 1;
        auto rnd = [&seed]() {
            seed = seed * 214013u + 2531011u;
            return (int)((seed >> 16) & 0x7FFF);
        };
        t0 = now();
        for (int i = 0; i < 0x4FFFF; ++i) {
            int lo = rnd();
            int hi = rnd() % 255;
            size_t index = (size_t)(lo | (hi << 16));
            sum += block[index % kBlock];
        }
        r = perSecondScore(now() - t0);
        sink = sink + (float)(sum & 1);
        if (large)
            Sys_FreeLargeBlock(block, kMapped);
        else
            std::free(block);
    }
    m_benchmarkSpeed = (float)((a + a + m + r) / 4.0 * 100.0);
}

// ---------------------------------------------------------------------------
// Shutdown

void CGameLifeCycle::Shutdown() {
    if (m_shutDown) return;
    // Settings are saved only after a complete start-up: an early fatal exit
    // must not overwrite the player's files with defaults.
    if (m_startupDone) Game_SaveConfigFiles(&m_game);
    m_shutDown = 1;
    Game_StopTerminal(&m_game);

    // The scene, then the computer players (they are told of every unit
    // that leaves play, so they are there while the scene's units go), the
    // grid and the physics, the network game, the interface, the explosions.
    CWorld* world = m_game.World();
    if (world) {
        if (m_game.Interface()) m_game.Interface()->SetWorld(nullptr);
        if (m_game.NetGame()) m_game.NetGame()->SetWorld(nullptr);
        world->DeleteScene();
    }
    delete m_game.AIManager();
    m_game.SetAIManager(nullptr);
    if (world) world->DeleteGridAndPhysics();
    // The content's textures and materials live on the screen: before it.
    CWorld::DeleteProjects(m_game.Projects());
    m_game.SetProjects(nullptr);
    m_game.MapLoading().DisconnectSavedGames();
    delete m_game.NetGame();
    m_game.SetNetGame(nullptr);
    delete m_game.Interface();
    m_game.SetInterface(nullptr);
    m_game.DeleteWorld();
    Game_DeleteView(&m_game);
    Game_DeleteInput(&m_game);
    delete m_game.Clock();
    m_game.SetClock(nullptr);
    Game_DeleteSound(&m_game);
}
