// The game's roles for its interface's GUI: the game as the GUI sees it (the
// kind of game, the GUI word, the frame time, the scripts of the next frame,
// the mission's result, the progress stack's top entry) and the sound
// engine's side of the GUI's sound banks.
#include "app/GameInterface.h"

#include <algorithm>
#include <cstring>

#include "ai/AIManager.h"
#include "app/Game.h"
#include "app/input/InputManager.h"
#include "app/loop/GameClock.h"
#include "app/loop/GameFrameLoop.h"
#include "app/sound/SoundEngine.h"
#include "app/start/Progress.h"
#include "app/view/GameView.h"
#include "core/VFSFile.h"
#include "e3d/Engine.h"
#include "netgame/NetGame.h"
#include "platform/sys/Thread.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"
#include "ui/gui/GUISound.h"
#include "world/World.h"

namespace {

class CGameGUIGame : public IGUIGame {
public:
    explicit CGameGUIGame(CGame& game) : m_game(game) {}
    int32_t GameType() override { return m_game.Variables().gameType; }
    void SetGuiWord(int32_t word) override { m_game.SetGuiWord(word); }
    // Without a clock the GUI sees a frame time of 0, as AnimationTime does below.
    float FrameTime() override { return m_game.Clock() ? m_game.Clock()->m_frameTime : 0.0f; }
    float AnimationTime() override { return m_game.Clock() ? m_game.Clock()->m_animPhase : 0.0f; }
    void QueueScript(const char* name) override { m_game.QueueScript(name); }
    // Each query fetches the world from the game again. Without a world, won, lost and watching
    // all answer false.
    bool MissionWon() override { return World() && World()->Query().MissionWon(); }
    void ClearMissionResult() override {
        if (CWorld* world = World()) world->ClearMissionEnd();
    }
    // The clock stands: paused, or its speed all but 0.
    bool Paused() override {
        CGameClock* clock = m_game.Clock();
        // A speed factor of 0.004 counts as standing and 0.01 does not; a frozen clock stands at
        // any speed.
        return clock && (clock->m_frozen || clock->m_speedFactor < 0.005f);
    }
    // Without a net game there is no wait to report, so the answer is 0.
    float LargestWait() override { return m_game.NetGame() ? m_game.NetGame()->LargestWait() : 0.0f; }
    bool MissionLost() override { return World() && World()->Query().MissionLost(); }
    bool Watching() override { return World() && World()->Query().WatchingOnly(); }

    // Fills the request from the game's first video settings slot and always answers true; the
    // integer windowed and hardware flags become bools.
    bool VideoRequest(SVideoRequest& out) override {
        const SVideoSettings& v = m_game.Video(0);
        out.driver = v.driverName.GetText();
        out.width = v.width;
        out.height = v.height;
        out.bitDepth = v.bitDepth;
        out.refreshRate = v.refreshRate;
        out.textureDetail = v.textureDetail;
        out.textureQuality = v.textureQuality;
        out.windowed = v.windowed != 0;
        out.hardware = v.hardware != 0;
        return true;
    }
    // Writes every field into the first slot before asking the game to update its video restart
    // flag, so that call sees the whole new request.
    void SetVideoRequest(const SVideoRequest& r) override {
        SVideoSettings& v = m_game.Video(0);
        v.driverName = r.driver.c_str();
        v.width = r.width;
        v.height = r.height;
        v.bitDepth = r.bitDepth;
        v.refreshRate = r.refreshRate;
        v.textureDetail = r.textureDetail;
        v.textureQuality = r.textureQuality;
        v.windowed = r.windowed ? 1 : 0;
        v.hardware = r.hardware ? 1 : 0;
        m_game.UpdateVideoRestartFlag();
    }
    // Answers false without a view or a display driver, leaving driver and mode as the caller
    // passed them.
    bool DisplayInUse(std::string& driver, SGUIDisplayMode& mode) override {
        CGameView* view = m_game.GameView();
        if (!view || !view->g_DisplayDriver) return false;
        driver = view->g_DisplayDriver->driverName;
        mode.bitDepth = view->g_DisplayBitDepth;
        // A nonzero bit depth with a display mode reports that full-screen mode. A bit depth of 0
        // falls to the window branch, where elements 2 and 3 of the view rectangle give width and
        // height and the refresh rate is 0.
        if (mode.bitDepth != 0 && view->g_DisplayMode) {
            mode.width = int32_t(view->g_DisplayMode->dwWidth);
            mode.height = int32_t(view->g_DisplayMode->dwHeight);
            mode.refreshRate = int32_t(view->g_DisplayMode->dwRefreshRate);
        } else {
            // A window: the size it has.
            mode.width = view->m_viewRect[2];
            mode.height = view->m_viewRect[3];
            mode.refreshRate = 0;
        }
        return true;
    }
    // One entry per engine driver, in the engine's order, each with all of its modes. The list is
    // empty without a view or an engine.
    std::vector<SDisplayDriver> DisplayDrivers() override {
        std::vector<SDisplayDriver> out;
        CE3DEngine* engine = m_game.GameView() ? m_game.GameView()->m_engine : nullptr;
        for (int32_t i = 0; engine && i < engine->m_driverCount; ++i) {
            const SDirectDrawDesc* d = engine->m_drivers[i];
            SDisplayDriver driver;
            driver.name = d->driverName;
            driver.description = d->description;
            driver.primary = d->primary != 0;
            // Compilation fails if the two GUID sizes ever differ, so the memcpy copies exactly
            // one whole GUID.
            static_assert(sizeof driver.guid == sizeof d->guid.bytes, "a driver's GUID");
            std::memcpy(driver.guid, d->guid.bytes, sizeof driver.guid);
            for (int32_t m = 0; m < d->modeCount; ++m) {
                SGUIDisplayMode mode;
                mode.width = int32_t(d->modes[m]->dwWidth);
                mode.height = int32_t(d->modes[m]->dwHeight);
                mode.bitDepth = int32_t(d->modes[m]->ddpfPixelFormat.dwRGBBitCount);
                mode.refreshRate = int32_t(d->modes[m]->dwRefreshRate);
                driver.modes.push_back(mode);
            }
            out.push_back(driver);
        }
        return out;
    }
    // Without a sound engine the playlist name is the empty string.
    std::string MusicPlaylist() override {
        return m_game.Sound() ? m_game.Sound()->m_playlistName.GetText() : "";
    }
    // Stores the name first and then loads the playlist of that name. Without a sound engine this
    // does nothing.
    void SetMusicPlaylist(const std::string& name) override {
        SoundEngine* sound = m_game.Sound();
        if (!sound) return;
        sound->m_playlistName = name.c_str();
        sound->m_playlist->Load(name.c_str());
    }
    // The computer players' difficulty: the index of the learning files
    // their manager reads when the map loads (0 easy, 1 medium, 2 hard).
    int32_t AIDifficulty() override {
        CAIManager* ai = m_game.AIManager();
        return ai ? ai->m_fileIndex : 0;
    }
    void SetAIDifficulty(int32_t level) override {
        if (CAIManager* ai = m_game.AIManager()) ai->m_fileIndex = level;
    }
    // The edit field is handed out only while it is attached to the interface's edit line.
    // Otherwise the GUI gets null, as it does when the input manager or the interface is missing.
    const CEditField* GUIEdit() override {
        CInputManager* input = m_game.InputManager();
        CInterface* ui = m_game.Interface();
        if (!input || !ui || input->Edit().Attached() != &ui->Screens().EditLine()) return nullptr;
        return &input->Edit();
    }
    void ProgressPush(const char* title, int steps) override {
        Progress_Push(m_game.Progress(), title, steps);
    }
    void ProgressSetText(const char* title, int steps) override {
        // The GUI sets only the title and step count; the text is given as empty.
        Progress_SetText(m_game.Progress(), title, "", steps);
    }
    void ProgressStep(const char* text) override { Progress_Step(m_game.Progress(), text); }
    void ProgressPop() override { Progress_Pop(m_game.Progress()); }
    // The text is shown first: as a message with a redraw, or else printed and drawn on the
    // console if an interface exists. The process then waits pauseMs so the text can be read, and
    // only then exits.
    void FatalExit(const char* text, bool asMessage, uint32_t pauseMs) override {
        if (asMessage)
            m_game.FrameLoop().ShowMessageAndRedraw(text);
        else if (CInterface* ui = m_game.Interface())
            ui->Console().PrintAndRender(text, false, false);
        Sys_Sleep(pauseMs);
        // A failure: the process ends with code 1 (the settings are saved
        // all the same).
        m_game.FatalExit(1);
    }
    // With an empty progress stack the view comes back as constructed, with present left at its
    // default.
    SProgressView Progress() override {
        SProgressView view;
        const SProgressEntry* e = m_game.Progress()->Top();
        if (!e) return view;
        view.present = true;
        view.title = e->title;
        view.step = e->stepText;
        // overall takes the top entry's shown value, and step01 its sub-step value.
        view.overall = e->Shown();
        view.step01 = e->subStepValue;
        return view;
    }

private:
    // Reads the game's current world on every call, so a world created or dropped later is seen.
    CWorld* World() { return m_game.World(); }
    // Held by reference, so this object must not outlive the game it was made for.
    CGame& m_game;
};

// A GUI bank is a sound bank of the engine, read from its stored record.
class CGameGUISound : public IGUISound {
public:
    // The GUI holds banks as opaque pointers. Each one is a SoundBank made with new here and
    // deleted only by FreeBank.
    explicit CGameGUISound(CGame& game) : m_game(game) {}
    void* LoadBank(const std::string& record) override {
        SoundEngine* engine = m_game.Sound();
        CVFSFile file;
        // The record's bytes are read as an in-memory file. Null results when there is no sound
        // engine or the memory file cannot be opened.
        if (!engine || !file.OpenMemory(record.data(), uint32_t(record.size()))) return nullptr;
        SoundBank* bank = new SoundBank;
        // A bank the engine cannot read plays nothing; the GUI goes on.
        if (!bank->Load(file, engine)) {
            delete bank;
            return nullptr;
        }
        return bank;
    }
    // Deleting null is a no-op, so freeing a bank that failed to load is harmless.
    void FreeBank(void* bank) override { delete static_cast<SoundBank*>(bank); }
    int SampleCount(void* bank) override { return bank ? static_cast<SoundBank*>(bank)->m_count : 0; }
    bool PlaySample(void* bank, int index) override {
        SoundBank* b = static_cast<SoundBank*>(bank);
        SoundEngine* engine = m_game.Sound();
        // With 4 samples, index 4 or -1 is refused, as is a null bank, a missing engine or an
        // empty sample slot. A valid sample plays in the interface category.
        if (!b || !engine || index < 0 || index >= b->m_count || !b->m_samples[index]) return false;
        return SoundEngine_Play(engine, b->m_samples[index], false, kSoundCategoryInterface);
    }

private:
    CGame& m_game;
};

}  // namespace

// Returns a new adapter bound to the game by reference; the caller owns it.
std::unique_ptr<IGUIGame> Game_NewGUIGame(CGame& game) {
    return std::make_unique<CGameGUIGame>(game);
}

// Same as above for the sound banks; the caller owns the adapter, and the game must outlive it.
std::unique_ptr<IGUISound> Game_NewGUISound(CGame& game) {
    return std::make_unique<CGameGUISound>(game);
}
