/*
 * Builds and tears down the game object and wires the world it owns to the session, the interface
 * and the computer players. The constructor makes the progress stack and the roles before the life
 * cycle begins, and the destructor shuts the life cycle down before deleting them. CreateWorld
 * makes the world once and ConnectWorld hands it out; ConnectWorld may run again once the session
 * or interface exists, and DeleteWorld takes the world back from both before freeing it.
 */
#include "app/Game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/AIManager.h"
#include "app/GameConsole.h"
#include "app/GameRoles.h"
#include "app/GameServices.h"
#include "app/MainApp.h"
#include "app/loop/GameClock.h"
#include "app/start/Progress.h"
#include "app/view/GameView.h"
#include "netgame/NetGame.h"
#include "ui/Interface.h"
#include "world/World.h"

// ---------------------------------------------------------------------------
// Construction

CGame::CGame(void* instance, const char* dataFile, CVFSTable& files, const char* commandLine)
    : m_life(*this), m_files(files), m_maps(*this), m_frameLoop(*this) {
    // Both are made before m_life.Begin so that they exist while it runs.
    m_progress = new CProgressStack(this);
    m_roles = new CGameRoles(*this);
    m_life.Begin(instance, dataFile, commandLine);
    for (SVideoSettings& slot : m_video) slot.driverName.Assign("display");
}

CGame::~CGame() {
    m_life.Shutdown();
    Game_DisconnectEngineHooks(this);
    delete m_roles;
    m_roles = nullptr;
    delete m_progress;
    m_progress = nullptr;
}

void CGame::SetClock(CGameClock* clock) {
    m_clock = clock;
    if (clock) clock->SetGame(this);
}

// ---------------------------------------------------------------------------
// Boxes, the console and the session

void CGame::SendPause(int32_t value) {
    if (m_netGame) m_netGame->SendPause(value);
}

void CGame::ErrorBox(const char* text, const char* caption) {
    Game_MessageBox(text, caption, true, this);
}

void CGame::LogToConsole(const char* text, void* game) {
    Game_Print(static_cast<CGame*>(game), text);
}

void CGame::FatalExit(int exitCode) {
    // The window and the application are read into locals first, because once this object is
    // deleted below no member may be touched.
    CMainDialog* window = m_mainWindow;
    CMainApp* app = window ? window->App() : nullptr;
    if (app) app->Stop();
    if (app && app->Game() == this)
        app->DeleteGame();
    else
        delete this;
    delete window;
    std::fflush(stdout);
    std::exit(exitCode);
}

// ---------------------------------------------------------------------------

CStrBuf* SplitNameList(const char* text, int* count) {
    if (count) *count = 0;
    if (!text || !text[0]) return nullptr;
    char copy[256];
    // Text past 255 characters is cut off.
    std::strncpy(copy, text, 255);
    copy[255] = 0;

    // First pass: each blank outside quotes starts a new part, so n is one more than those blanks;
    // the quote marks themselves are never kept.
    int n = 1;
    bool quoted = false;
    for (const char* p = copy; *p; ++p) {
        if (*p == '"')
            quoted = !quoted;
        else if (*p == ' ' && !quoted)
            ++n;
    }
    CStrBuf* all = new CStrBuf[n];
    int index = 0;
    quoted = false;
    for (const char* p = copy; *p; ++p) {
        if (*p == '"')
            quoted = !quoted;
        else if (*p == ' ' && !quoted)
            ++index;
        else if (all[index].GetLength() < 254) {
            // Each part stops growing at 254 characters.
            char c[2] = {*p, 0};
            all[index].Append(c);
        }
    }
    // Empty parts from doubled blanks or an empty quoted group are dropped: for a "b c"  d, n is
    // 4, the parts are a, b c, an empty one and d, and 3 are kept.
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (!all[i].IsEmpty()) ++kept;
    CStrBuf* result = nullptr;
    if (kept) {
        result = new CStrBuf[kept];
        int j = 0;
        for (int i = 0; i < n; ++i)
            if (!all[i].IsEmpty()) result[j++].Assign(all[i]);
    }
    delete[] all;
    if (count) *count = kept;
    return result;
}

const char* CGame::GetSystemText(int index) {
    return m_interface ? m_interface->Screens().GetSystemText(index) : "";
}

CE3DEngine* CGame::Engine() {
    return m_gameView ? m_gameView->m_engine : nullptr;
}

void CGame::CreateWorld(CE3DFrame* root) {
    if (m_world) return;
    // The world starts with roles that have no session sender; ConnectWorld swaps in the sender's
    // roles when a network game exists.
    m_world = new CWorld(m_roles->World(nullptr));
    m_world->SetRootFrame(root);
    if (m_gameView) m_world->SetEngine(m_gameView->m_engine);
    if (m_projects) m_world->SetProjects(m_projects);
    ConnectWorld();
}

void CGame::ConnectWorld() {
    if (!m_world) return;
    // The session keeps the players and carries the world's orders.
    if (m_netGame) {
        m_netGame->SetWorld(m_world);
        m_world->SetRoles(m_roles->World(&m_netGame->Sender()));
    }
    if (m_interface) {
        m_interface->SetWorld(m_world);
        m_interface->SetNetGame(m_netGame);
    }
    // The computer players keep account of every unit that leaves play.
    m_world->SetUnitWatcher(m_aiManager);
}

void CGame::SetAIManager(CAIManager* manager) {
    m_aiManager = manager;
    // Without a world yet, ConnectWorld hands the manager to it once CreateWorld makes one.
    if (m_world) m_world->SetUnitWatcher(manager);
}

void CGame::DeleteWorld() {
    // Both drop their reference before the delete so that neither keeps a dangling world.
    if (m_interface) m_interface->SetWorld(nullptr);
    if (m_netGame) m_netGame->SetWorld(nullptr);
    delete m_world;
    m_world = nullptr;
}

bool CGame::SendToSession(int type, const void* data, int length) {
    return m_netGame && m_netGame->Send(type, data, length);
}

void CGame::UpdateVideoRestartFlag() {
    m_videoRestartPending = Game_VideoSettingsDiffer(this) ? 1 : 0;
}
