// The game's side of saved games: its own fields of the file (what the
// player saw and heard), the save of the running game under its numbered
// name and the saved game the next start continues.
//
// The game's fields (6 to 11 of the file, netgame/saved/SavedGame.h), little-endian:
//   15 x u32  the effects' settings: f32 the cursor light's range, height,
//             strength and variation, f32 the share of polygons a blow
//             throws, u32 0, u32 x 3 the fog's colour, u32 x 3 its half
//             colour, u32 x 3 the sun's colour; then f32 x 3 the sun's angles
//   6 x u32   the camera: f32 focus x and z, heading, pitch, distance, and
//             the pitch again
//   u16 + chars  the music's stream name (at most 255), u8 playing, and
//             when playing u32 its position (milliseconds)
//   u16 + chars  the interface's campaign name and mission name (at most
//             255 each)
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "app/Game.h"
#include "app/GameConsole.h"
#include "app/GameServices.h"
#include "app/loop/GameClock.h"
#include "app/sound/SoundEngine.h"
#include "app/start/MapLoading.h"
#include "console/CommandInterpreter.h"
#include "core/ShownText.h"
#include "core/StateText.h"
#include "core/SysUtil.h"
#include "core/VFSFile.h"
#include "netgame/NetGame.h"
#include "platform/sound/Sound.h"
#include "platform/sys/Path.h"
#include "ui/Interface.h"
#include "world/World.h"
#include "world/WorldQuery.h"

namespace {

constexpr uint16_t kMaxText = 255;

uint32_t Bits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

float Float(uint32_t u) {
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

bool Sane(float v, float limit) {
    return std::isfinite(v) && std::fabs(v) <= limit;
}

class CGameSavedView : public ISavedGameView {
public:
    explicit CGameSavedView(CGame& game) : m_game(game) {}

    void SaveView(CStateArchive& ar) override {
        // 6: the effects (the world's one writer of the field).
        if (CWorld* world = m_game.World()) world->WriteEffectsField(ar);
        // 7: the camera.
        CInterface* ui = m_game.Interface();
        CGameCamera camera;
        if (ui) camera = ui->Camera();
        for (float v : {camera.m_focusX, camera.m_focusZ, camera.m_heading, camera.m_pitch, camera.m_distance,
                        camera.m_pitch})
            ar.WriteU32(Bits(v));
        // 8 to 10: the music.
        SoundEngine* sound = m_game.Sound();
        CStrBuf music = sound && sound->m_music ? sound->m_musicName : CStrBuf();
        StateText_Transfer(ar, music, kMaxText);
        ar.WriteU8(music.IsEmpty() ? 0 : 1);
        if (!music.IsEmpty()) ar.WriteU32(static_cast<uint32_t>(sound->m_music->PositionMs()));
        // 11: the interface's two strings.
        CStrBuf campaign(ui ? ui->Screens().CampaignName() : ""),
            mission(ui ? ui->Screens().MissionName() : "");
        StateText_Transfer(ar, campaign, kMaxText);
        StateText_Transfer(ar, mission, kMaxText);
    }

    bool LoadView(CStateArchive& ar, std::string* why) override {
        // 6: the effects (the world's one reader of the field).
        CWorld* world = m_game.World();
        if (!world) {
            if (why) *why = "no world";
            return false;
        }
        if (!world->ReadEffectsField(ar, why)) return false;
        const CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kApply);
        uint32_t camera[6];
        for (uint32_t& v : camera) v = ar.ReadU32();
        CStrBuf music, campaign, mission;
        StateText_Transfer(ar, music, kMaxText);
        const uint8_t playing = ar.ReadU8();
        const uint32_t position = playing ? ar.ReadU32() : 0;
        StateText_Transfer(ar, campaign, kMaxText);
        StateText_Transfer(ar, mission, kMaxText);
        ar.SetReadMode(mode);
        auto fail = [why](const char* text) {
            if (why) *why = text;
            return false;
        };
        if (!ar.Ok()) return fail("cut short");
        if (playing > 1) return fail("the music is neither playing nor still");
        for (uint32_t v : camera)
            if (!Sane(Float(v), 1.0e6f)) return fail("the camera out of range");
        if (!ar.IsApplying()) return true;
        // The game's shown time goes on from the saved game's.
        if (m_game.Clock()) m_game.Clock()->ResumeGameSeconds(world->Query().GameTime());
        if (CInterface* ui = m_game.Interface()) {
            // The mission's countdown comes back from its objectives' deadline
            // (the file keeps no countdown of its own).
            const uint64_t deadline = world->Query().MissionDeadline();
            ui->SetMissionTimerEnd(
                deadline ? static_cast<float>(static_cast<double>(deadline) / kGameTimeRate) : 0.0f);
            CGameCamera& c = ui->Camera();
            c.m_focusX = Float(camera[0]);
            c.m_focusZ = Float(camera[1]);
            c.m_heading = Float(camera[2]);
            c.m_pitch = Float(camera[3]);
            c.m_distance = Float(camera[4]);
            ui->Screens().SetCampaignName(campaign.GetText());
            ui->Screens().SetMissionName(mission.GetText());
        }
        // The music goes on where it was, from a play list of its own.
        if (SoundEngine* sound = m_game.Sound()) {
            if (sound->m_playlist) sound->m_playlist->Clear();
            if (playing && !music.IsEmpty())
                SoundEngine_Stream(sound, music.GetText(), static_cast<int32_t>(position));
        }
        return true;
    }

    std::string BriefingAnimation() override {
        CInterface* ui = m_game.Interface();
        return ui ? ui->Screens().BriefingAnimation() : "";
    }

    void RestoreMap(const char* mapFolder) override { m_game.MapLoading().RestoreRadar(mapFolder); }

    void RestoreBriefingAnimation(const char* name) override {
        CCommandInterpreter* ip = Game_Interpreter(&m_game);
        if (!ip || !name) return;
        // The name goes in quotes: one that could end them is not run.
        if (std::strchr(name, '"') || std::strchr(name, '\n') || std::strchr(name, '\r')) return;
        CStrBuf line;
        line.Format("g_SetCampaignBriefingAnimation(\"%s\");", name);
        ip->Execute(false, line.GetText());
    }

    void LoadFailed() override {
        if (CInterface* ui = m_game.Interface())
            ui->Screens().ActivateConfirmDialog("Load failed", nullptr, "OK", nullptr, true);
    }

private:
    CGame& m_game;
};

// The first "%s" of a text given the value; every other '%' stands as it is
// (a language script's text is never a format).
std::string WithName(const char* text, const char* name) {
    std::string out = text ? text : "";
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, name ? name : "");
    return out;
}

}  // namespace

void CMapLoading::ConnectSavedGames() {
    if (!m_game.NetGame()) return;
    if (!m_savedView) m_savedView.reset(new CGameSavedView(m_game));
    m_game.NetGame()->SavedGames().SetSavedView(m_savedView.get());
}

void CMapLoading::DisconnectSavedGames() {
    if (m_game.NetGame()) m_game.NetGame()->SavedGames().SetSavedView(nullptr);
    m_savedView.reset();
}

bool CMapLoading::SaveCurrentGame() {
    CWorld* world = m_game.World();
    CNetGame* net = m_game.NetGame();
    // Refused, it says why: a save asked for that neither comes nor answers
    // looks like one that hangs.
    if (!world || !net || m_game.GuiWord() != 0 || m_game.GameState() != 2) {
        Game_PrintColor(&m_game, 255, 0, 0, true, "Unable to save the game now: no game runs");
        return false;
    }
    // A game that is won or lost is over (a spectator's goes on).
    const CWorldQuery& query = world->Query();
    SPlayerView local;
    const bool watching = query.LocalPlayer(&local) && local.watching;
    if ((query.MissionWon() || query.MissionLost()) && !watching) {
        Game_PrintColor(&m_game, 255, 0, 0, true, "Unable to save the game now: the game is over");
        return false;
    }
    // "<map> (<players>) <n>", the first number free. A campaign's mission
    // is named after its mission: the session's map names the mission's
    // folder until the mission chooses the map it plays on.
    const std::string map = net->Session().JoinedInfo().m_mapFile.GetText();
    const size_t slash = map.find_last_of("\\/");
    std::string mapName = slash == std::string::npos ? map : map.substr(slash + 1);
    CInterface* ui = m_game.Interface();
    if (m_game.Variables().gameType == 0 && ui && *ui->Screens().MissionName())
        mapName = ui->Screens().MissionName();
    // The save folder is made, every level of it: a new installation has
    // none.
    CreateDirectoryPath(m_game.GetPath("Save", ""));
    const std::string base = m_game.GetPath("Save", mapName.c_str());
    std::string path;
    for (int n = 1;; ++n) {
        path = base + " (" + std::to_string(net->CountPlayers()) + ") " + std::to_string(n);
        if (!FileExists(path.c_str()) && !m_game.Files().Find(path.c_str())) break;
    }
    // SYSLID_GAMESAVED (23), the language's words, or the English ones.
    const char* text = m_game.GetSystemText(23);
    const std::string saved =
        WithName(text && *text ? text : "Game saved", net->Session().JoinedInfo().m_mapFile.GetText());
    const bool asked = net->SavedGames().RequestSave(
        path.c_str(), [game = &m_game, saved, path](bool written, const std::string& why) {
            // Said once the file is written.
            if (written)
                Game_PrintColor(game, 255, 255, 255, true, "%s", saved.c_str());
            else
                Game_PrintColor(game, 255, 0, 0, true, "Unable to write saved game '%s': %s", path.c_str(),
                                why.c_str());
        });
    if (!asked) {
        Game_PrintColor(&m_game, 255, 0, 0, true, "Unable to save the game now: a save is under way");
        return false;
    }
    if (m_game.Interface() && m_game.Interface()->Screens().ActiveGUI() != 1000 && m_game.InputManager())
        if (CCommandInterpreter* ip = Game_Interpreter(&m_game)) ip->Execute(false, "G_JumpToMenu(1);");
    return true;
}

bool CMapLoading::LoadSavedGame(const char* name) {
    CNetGame* net = m_game.NetGame();
    if (!net) return false;
    std::string error;
    SSavedGameInfo info;
    if (!net->SavedGames().HostSavedGame(name, &info, error)) {
        Game_PrintColor(&m_game, 255, 0, 0, true, "Error loading saved game '%s': %s",
                        Text_Shown(name).c_str(), error.c_str());
        return false;
    }
    if (!name || !*name) {
        Game_Print(&m_game, "The next game starts anew");
        return true;
    }
    // Its game type and its map: every machine loads the map of the game.
    m_game.Variables().gameType = static_cast<int32_t>(info.gameType);
    if (!SetMapName(info.mapFile.GetText())) {
        net->SavedGames().HostSavedGame("", nullptr, error);
        return false;
    }
    net->AnnounceMap(m_mapName.GetText());
    Game_Printf(&m_game, "The next start continues the saved game '%s' on '%s'", name,
                info.mapFile.GetText());
    return true;
}
