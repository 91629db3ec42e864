// The frame loop's logic tick, the end of a mission, the screen captures
// and the HUD texts of the render frame.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/AIManager.h"
#include "app/Game.h"
#include "app/GameConsole.h"
#include "app/GameRoles.h"
#include "app/GameServices.h"
#include "app/loop/GameClock.h"
#include "app/loop/GameFrameLoop.h"
#include "app/sound/SoundEngine.h"
#include "app/start/GameLifeCycle.h"
#include "app/start/MapLoading.h"
#include "app/view/GameScreen.h"
#include "app/view/GameView.h"
#include "core/ImageBMP.h"
#include "core/Math.h"
#include "core/PackedDIB.h"
#include "core/SysUtil.h"
#include "core/VFSFile.h"
#include "e3d/Camera.h"
#include "e3d/Font.h"
#include "e3d/Frame.h"
#include "e3d/Surface.h"
#include "netgame/NetGame.h"
#include "nwe/FrameTable.h"
#include "nwe/Peer.h"
#include "platform/sound/Sound.h"
#include "platform/sys/Path.h"
#include "platform/sys/Thread.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "world/World.h"

namespace {
// The players still in the game against the local one.
int OpponentsPlaying(const CWorldQuery& query) {
    SPlayerView local;
    const int32_t localId = query.LocalPlayer(&local) ? local.id : -1;
    int count = 0;
    for (const SPlayerView& p : query.Players())
        if (!p.outOfGame && !p.neutral && p.id != localId && !p.watching) ++count;
    return count;
}

// Whether the local player's race only watches.
bool LocalWatching(const CWorldQuery& query) {
    SPlayerView local;
    return query.LocalPlayer(&local) && local.watching;
}
}  // namespace

// The end of a mission, checked after every tick: three seconds of game time
// after the win or the loss the finish script runs (a lost skirmish with two
// or more opponents left lets the player watch instead).
void CGameFrameLoop::MissionEnd(int opponents) {
    CWorld* world = m_game.World();
    const CWorldQuery& query = world->Query();
    const bool won = query.MissionWon(), lost = query.MissionLost();
    if (world->MissionFinished() || LocalWatching(query) || !(won || lost)) return;
    // The grace period counts the frames' time: the finish is this
    // machine's own (its scripts and screens), not the lockstep's.
    if (world->CountMissionEndTime(m_game.Clock()->m_frameTime) <= 3.0f) return;
    if (lost && !won && opponents >= 2 &&
        (m_game.Variables().gameType == 1 || m_game.Variables().gameType == 2) && !query.WatchingOnly()) {
        // The player who lost while others play on is asked whether to
        // watch them; a "no" finishes the game. Without an interface to
        // ask with (a game run from a script) the player watches.
        CInterface* ui = m_game.Interface();
        if (!m_watchOffered) {
            m_watchOffered = 1;
            const char* question = m_game.GetSystemText(
                m_game.Variables().gameType == 2 && m_game.NetGame()->IsHosting() ? 28 : 303);
            if (!ui) {
                Game_Print(&m_game, question);
                WatchTheOthers();
                return;
            }
            CStrBuf yes(m_game.GetSystemText(3)), no(m_game.GetSystemText(4));
            ui->Screens().ActivateConfirmDialog(question, yes.GetText(), nullptr, no.GetText(), false);
        }
        if (!ui) return;
        const int32_t answer = ui->Screens().ConfirmAnswer();
        if (answer == 1) {
            ui->Screens().SetConfirmAnswer(0);
            ui->Screens().SetMode(0);
            WatchTheOthers();
        } else if (answer == 3) {
            ui->Screens().SetConfirmAnswer(0);
            ui->Screens().SetMode(0);
            FinishMission();
        }
        return;
    }
    if (query.WatchingOnly()) return;
    FinishMission();
}

void CGameFrameLoop::WatchTheOthers() {
    if (m_game.World()) m_game.World()->WatchTheOthers();
    m_cellMapRevealed = 1;
}

void CGameFrameLoop::FinishMission() {
    Game_RunScript(&m_game, "FinishGame.cfg");
    m_game.World()->SetMissionFinished(true);
    if (m_game.Interface()) m_game.Interface()->Screens().SetMode(0);
    if (m_game.Variables().gameType != 0 || !m_game.Interface() ||
        !*m_game.Interface()->Screens().CampaignName())
        return;
    for (int won = 1; won >= 0; --won) {
        if (won ? !m_game.World()->Query().MissionWon() : !m_game.World()->Query().MissionLost()) continue;
        CStrBuf campaigns(m_game.GetPath("Campaigns", "")), path;
        path.Format("%s\\%s\\%s\\%s", campaigns.GetText(), m_game.Interface()->Screens().CampaignName(),
                    m_game.Interface()->Screens().MissionName(), won ? "Win.cfg" : "Lost.cfg");
        Game_Printf(&m_game, "Executing Mission End Script '%s'.", Sys_ShownPath(path.GetText()).c_str());
        m_game.Roles().Console().RunScriptFile(path.GetText());
    }
}

void CGameFrameLoop::HighlightDuplicates() {
    if (m_highlightStart == -1 || !m_game.World()) return;
    // The copies the map editor asked for carry the map ids after the start
    // (M_DAS): they are marked as they arrive, everything else unmarked,
    // until the last of them is there.
    std::vector<int32_t> marked;
    const bool reached = m_game.World()->HighlightMapIds(m_highlightStart, m_highlightEnd, &marked);
    if (CInterface* ui = m_game.Interface()) ui->Orders().Selection().Set(marked);
    if (reached) m_highlightStart = -1;
}

int CGameFrameLoop::LogicTick() {
    CGameClock* clock = m_game.Clock();
    CNetGame* net = m_game.NetGame();
    if (m_captureMode != 2) {
        clock->AdvanceGameTime(nullptr, false, true);
        if (!(clock->LockedBacklog() >= net->TickLead())) {
            net->RestartFrameCountdown(m_game.FrameTimeout());
            return 1;
        }
    }
    // The lockstep decides: a host ticks unless a resync holds; a client
    // ticks its complete frames (and, after reporting its server ahead, the
    // frame it has).
    if (!net->LogicTickGate()) return 1;

    if (net->IsHosting() && m_game.GameLoading()) m_game.MapLoading().ServerStartStep();
    clock->BeginGameSection();
    clock->AdvanceGameTime(nullptr, true, true);
    // The frame's messages: the session's own run now, then the world's
    // orders, all before anything else of the tick; then the players who
    // left go (the turn manager takes them from the session for the world).
    Turns().Connect(net, m_game.World());
    Turns().BeginTurn();
    // The map editor changes the world directly, which only a game on this
    // machine alone may bear: once another machine shares it, editing ends.
    if (m_game.Variables().mapEditMode && !net->Session().ServerInfo().m_editor &&
        !net->AloneOnThisMachine()) {
        m_game.Variables().mapEditMode = 0;
        Game_Print(&m_game, "Map editing ends: another machine shares the game");
    }
    CWorld* world = m_game.World();
    const bool localWatching = world && LocalWatching(world->Query());
    if (world) {
        const CWorldQuery& query = world->Query();
        bool ended = (query.MissionWon() || query.MissionLost()) && !localWatching &&
                     m_game.Variables().gameType != 2 && world->MissionFinished();
        // The objectives evaluate by the game's type, not in the map editor.
        world->SetObjectivesMode(m_game.Variables().gameType, m_game.Variables().mapEditMode != 0);
        // The frames queued for deletion go before the computer players'
        // turn: they never see what already left.
        Turns().BeginStep(query.DevMapMode() || ended ? STurn::kHeld : STurn::kStep);
    }
    if (m_game.AIManager()) m_game.AIManager()->Tick();
    if (world) Turns().EndStep();
    // The tick's frame matrices go into the next history slot, for the render
    // to blend towards; the tick, stamped with its game time and the real
    // time it ran at, and the one before it are published for the render.
    PublishTick(FrameScene(), *clock);
    clock->EndGameSection();
    // The session's step above closed this tick's frame: the frame the
    // server waits to hear finished may be the one now current, and is
    // answered at once.
    net->FinishMarkReply();
    CountTick();
    // The world's state after the frame, for comparing machines: the same
    // frame gives the same CRC on every machine that is in step.
    if (m_game.Variables().syncCrcEvery > 0) {
        uint16_t frame = net->CurrentFrame();
        if (frame % m_game.Variables().syncCrcEvery == 0)
            Game_Printf(&m_game, "Sync CRC of frame %d: %08X", (int)frame, (unsigned)net->WorldSyncCrc());
    }

    if (world) {
        if (localWatching && !m_cellMapRevealed) {
            m_cellMapRevealed = 1;
            world->ForgetExplored();
        }
        int opponents = OpponentsPlaying(world->Query());
        MissionEnd(opponents);
        if (localWatching) world->SetMissionLost();
        if (!world->MissionFinished() && (localWatching || world->Query().WatchingOnly()) && opponents == 1)
            FinishMission();
    }
    HighlightDuplicates();
    ResyncClients();
    return 1;
}

void CGameFrameLoop::ResyncClients() {
    CSysScopedLock<CSysMutex> hold(m_game.LifeCycle().GameTimeMutex());
    m_game.NetGame()->ResyncClients();
}

namespace {
// The first free number of a screenshot's file name.
bool NextFreeScreenshot(const CStrBuf& folder, CStrBuf& path) {
    for (int i = 0; i < 1000000; ++i) {
        path.Format("%s\\Screen%06d.bmp", folder.GetText(), i);
        if (!FileExists(path.GetText())) return true;
    }
    return false;
}
}  // namespace

// The back buffer's picture: rgb gets width x height pixels of three bytes
// (red, green, blue), rows from the top; false when it could not be read.
bool CGameFrameLoop::ReadScreen(std::vector<uint8_t>& rgb, int* width, int* height) {
    CE3DSurface* surface = Game_BackSurface(&m_game);
    if (!surface || !surface->LockToRead()) return false;
    const int w = surface->m_width, h = surface->m_height;
    const bool ok = w > 0 && h > 0 && surface->Bits() && surface->m_bytesPerPixel >= 2;
    if (ok) {
        rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
        // A channel of loss bits fewer than 8 is stretched back to 0..255.
        auto channel = [](uint32_t p, int32_t shift, int32_t loss) -> uint8_t {
            if (loss >= 8) return 0;
            uint32_t max = (1u << (8u - uint32_t(loss))) - 1u;
            uint32_t v = (p >> (uint32_t(shift) & 31)) & max;
            return uint8_t((v * 255u + max / 2u) / max);
        };
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = surface->Bits() + (size_t)y * (size_t)surface->Pitch();
            uint8_t* dst = &rgb[(size_t)y * (size_t)w * 3];
            for (int x = 0; x < w; ++x) {
                uint32_t p = 0;
                for (uint32_t b = 0; b < surface->m_bytesPerPixel && b < 4; ++b)
                    p |= uint32_t(src[x * surface->m_bytesPerPixel + b]) << (8 * b);
                dst[3 * x + 0] = channel(p, surface->m_shiftR, surface->m_lossR);
                dst[3 * x + 1] = channel(p, surface->m_shiftG, surface->m_lossG);
                dst[3 * x + 2] = channel(p, surface->m_shiftB, surface->m_lossB);
            }
        }
        *width = w;
        *height = h;
    }
    surface->Unlock();
    return ok;
}

// The back buffer as a 24-bit BMP file; false when it could not be read or
// written.
bool CGameFrameLoop::WriteScreenshot(const char* path) {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!ReadScreen(rgb, &w, &h)) return false;
    SPackedDIB* dib = DIB_Create(w, h, 24);
    if (!dib) return false;
    uint8_t* pixels = DIB_Pixels(dib);
    const uint32_t rowBytes = DIB_RowBytes(w, 24);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = &rgb[(size_t)y * (size_t)w * 3];
        uint8_t* dst = pixels + (size_t)(h - 1 - y) * rowBytes;  // bottom-up rows, blue first
        for (int x = 0; x < w; ++x) {
            dst[3 * x + 0] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x + 0];
        }
    }
    const bool ok = DIB_WriteBMP(path, dib);
    DIB_Free(dib);
    return ok;
}

void CGameFrameLoop::StartCaptureAnimation(float rate) {
    m_captureMode = 2;
    m_captureRate = rate;
    m_captureCounter = 0;
}

void CGameFrameLoop::CaptureFrame() {
    CStrBuf folder;
    folder.Format("%s\\ScreenCaptures", m_game.LifeCycle().RootDir().GetText());
    CreateDirectoryPath(folder.GetText());
    CStrBuf path;
    if (m_captureMode == 1) {
        m_captureMode = 0;
        // The file's name follows, also after a failure: where it was meant
        // to go.
        if (!NextFreeScreenshot(folder, path) || !WriteScreenshot(path.GetText()))
            Game_Print(&m_game, "Failed to save screenshot");
        Game_Print(&m_game, path.GetText());
        return;
    }
    // The next picture of the animation, each one frame period of game time
    // after the last (the clock's capture step).
    path.Format("%s\\Anim%06d.bmp", folder.GetText(), (int)m_captureCounter++);
    if (!WriteScreenshot(path.GetText())) Game_Print(&m_game, "Failed to save screenshot");
    Game_Print(&m_game, path.GetText());
}

// The player's stock and energy while the HUD is hidden, in the large
// font: row R the stock as a share of the storage, what comes in (green)
// and goes out (red) a second, and stock/storage; row E the energy made
// against the energy used, made (green) and used (red).
void CGameFrameLoop::DrawFallbackHud(CE3DSurface* surface, const SPlayerView& local) {
    const int32_t height = surface->m_font ? surface->m_font->m_height : 10;
    const int32_t rowR = 2 * height + 7, rowE = rowR + height - 1;
    // An empty storage or no use is full (no share of nothing).
    auto share = [](float part, float whole) {
        CStrBuf text;
        if (whole > 0.0f)
            text.Format("%.1f %%", double(part / whole * 100.0f));
        else
            text.Assign("100.0 %");
        return text;
    };
    const uint32_t flags = surface->m_textFlags;
    surface->m_textFlags = kE3DTextRight;
    CStrBuf text = share(local.resources, local.storage);
    Game_DrawSurfaceText(surface, text.GetText(), 100, rowR, 255, 255, 255);
    text.Format("%.0f", double(local.gainRate));
    Game_DrawSurfaceText(surface, text.GetText(), 170, rowR, 0, 255, 0);
    text.Format("%.0f", double(local.spendRate));
    Game_DrawSurfaceText(surface, text.GetText(), 245, rowR, 255, 0, 0);
    text = share(local.energyProduced, local.energyConsumed);
    Game_DrawSurfaceText(surface, text.GetText(), 100, rowE, 255, 255, 255);
    text.Format("%d", Math_RoundToInt(local.energyProduced));
    Game_DrawSurfaceText(surface, text.GetText(), 170, rowE, 0, 255, 0);
    text.Format("%d", Math_RoundToInt(local.energyConsumed));
    Game_DrawSurfaceText(surface, text.GetText(), 245, rowE, 255, 0, 0);
    surface->m_textFlags = 0;
    Game_DrawSurfaceText(surface, "R", 10, rowR, 255, 255, 255);
    Game_DrawSurfaceText(surface, "E", 10, rowE, 255, 255, 255);
    text.Format("%d/%d", Math_RoundToInt(local.resources), Math_RoundToInt(local.storage));
    Game_DrawSurfaceText(surface, text.GetText(), 300, rowR, 255, 255, 255);
    surface->m_textFlags = flags;
}

// The texts of the running game over the scene: the mission clock, the
// development-map and cheating notices, the statistics read-outs, the
// emitter editor's read-out and the sound channels.
void CGameFrameLoop::DrawHudTexts(CE3DSurface* surface) {
    CInterface* ui = m_game.Interface();
    const CWorldQuery* query = m_game.World() ? &m_game.World()->Query() : nullptr;
    bool menu = ui->Screens().ActiveGUI() != 1000;
    ui->AdvanceBlink(m_game.Clock()->m_frameTime);
    CStrBuf text;
    float left = ui->MissionTimerEnd() - m_game.Clock()->m_gameSeconds;
    // The GUI hidden: for five seconds a notice says how to bring it back.
    if (!ui->DrawGUI() && m_guiWasShown) m_pressF9Timer = 5.0f;
    m_guiWasShown = ui->DrawGUI();
    const bool tracking = ui->Camera().m_followed >= 0;
    if (!menu && !tracking && left > 0.00001f) {
        int seconds = Math_RoundToInt(left);
        text.Format("%.2d:%.2d", seconds / 60, seconds % 60);
        surface->SetFont(ui->ClockFont() ? ui->ClockFont() : ui->Font());
        Game_DrawSurfaceText(surface, text.GetText(), 9, 8, 0, 255, 0);
        surface->SetFont(ui->Font());
    } else if (!menu && !tracking) {
        CE3DFont* large = ui->LargeFont() ? ui->LargeFont() : ui->Font();
        surface->SetFont(large);
        // The HUD hidden (neither the GUI nor the full-screen radar shows):
        // the dummy bar goes with it (hidden, its children too), the notice
        // says how to bring it back, and with the fallback HUD the player's
        // resources and energy show as text lines.
        if (!ui->DrawGUI() && !ui->Fields().m_DrawFullScreenRadar) {
            if (CGUIObject* bar = ui->Screens().Panel(kPanelDummyBar)) {
                bar->m_Visible = 0;
                bar->m_ChildrenHidden = 1;
            }
            if (m_pressF9Timer > 0.0f)
                Game_DrawSurfaceText(surface, "Press F9 to get back and F10 to flip radar", 10, 7, 0, 255, 0);
            SPlayerView local;
            if (ui->FallbackHud() && m_game.World() && m_game.World()->Query().LocalPlayer(&local))
                DrawFallbackHud(surface, local);
        }
        m_pressF9Timer -= m_game.Clock()->m_frameTime;
        surface->SetFont(ui->Font());
    }
    if (!menu && tracking && ui->Blink())
        Game_DrawSurfaceText(surface, m_game.GetSystemText(22), 10, 10, 0, 255, 0);
    if (menu && ui->Blink() && query && !query->MissionWon() && !query->MissionLost())
        Game_DrawSurfaceText(surface, m_game.GetSystemText(21), 10, 10, 0, 255, 0);
    if (query && query->DevMapMode() && ui->Blink())
        Game_DrawSurfaceText(surface, "DVMMODE", 10, 22, 0, 255, 0);
    if (ui->Blink() && m_game.NetGame()->Session().JoinedInfo().m_cheats) {
        surface->SetFont(ui->LargeFont() ? ui->LargeFont() : ui->Font());
        Game_DrawSurfaceText(surface, m_game.GetSystemText(62), 10, 20, 255, 0, 0);
        surface->SetFont(ui->Font());
    }
    if (m_game.Variables().perfDrawFPS) m_game.Clock()->DrawStats(surface, 10);
    // The rows that fit below y 75, ten pixels each.
    const size_t rows = surface->m_height > 75 ? size_t(surface->m_height - 75 + 9) / 10 : 0;
    if (m_game.Variables().perfDrawUpdateList && query) {
        int y = 75;
        for (const CWorldQuery::SNamedObject& o : query->ActiveObjects(rows)) {
            text.Format("%d : %s", (int)o.id, o.templateName.c_str());
            Game_DrawSurfaceText(surface, text.GetText(), 10, y, 255, 255, 255);
            y += 10;
        }
    }
    if (m_game.Variables().perfDrawPathList && query) {
        // The units that wait for the path finder, the one it serves first.
        int y = 75;
        for (const CWorldQuery::SNamedObject& o : query->PathRequesters(rows)) {
            text.Format("%d : %s", (int)o.id, o.templateName.c_str());
            Game_DrawSurfaceText(surface, text.GetText(), 10, y, 255, 255, 255);
            y += 10;
        }
    }
    if (m_game.Variables().showPlayers) m_game.NetGame()->PrintStats(surface);
    // With the statistics, the mixer's load.
    if (m_withStats && m_game.Sound() && m_game.Sound()->HasDriver()) {
        text.Format("SOUND  %d %%", std::max(0, CSoundDevice::MixerCpuPercent()));
        Game_DrawSurfaceText(surface, text.GetText(), 10, 50, 0, 255, 0);
    }
    if (m_game.Variables().emitterEditMode) DrawEmitterEditor(surface);
    // The sound channels (se_Debug): P playing, R a released loop playing
    // out, S stopped, - free.
    if (SoundEngine* sound = m_game.Sound(); sound && sound->m_debug) {
        Game_DrawSurfaceText(surface, SoundEngine_ChannelLine(sound).c_str(), 10, 22, 0, 255, 0);
        text.Format("Special Channels : %s GUI>%s", sound->StreamOpen() ? "MP3>Playing" : "MP3>Holding",
                    sound->m_voiceHead ? "Playing" : "Holding");
        Game_DrawSurfaceText(surface, text.GetText(), 10, 32, 0, 255, 0);
    }
}

void CGameFrameLoop::DrawFrameRateGraph(CE3DSurface* surface) {
    if (!surface->Lock()) return;
    surface->ResetClip();
    const int base = surface->m_height - 100;
    for (int i = 0; i < 400; ++i) {
        surface->PutPixel(400 - i, base, 0, 255, 0);
        surface->PutPixel(400 - i, base - m_frameRateHistory[i], 255, 0, 0);
    }
    surface->Unlock();
}

// Which objects the camera shows: those in view, except what the fog of war
// hides from this player (CWorld::ShowVisibleObjects).
void CGameFrameLoop::ShowVisibleObjects() {
    if (!m_game.World() || !m_game.GameView()) return;
    const SVisibleGround* rows = m_game.GameView()->m_ground;
    auto inView = [rows](float x, float y, float z, float r) {
        int row = Math_RoundToInt(y) + 128;
        row = row < 0 ? 0 : row > 255 ? 255 : row;
        const SVisibleGround& g = rows[row];
        return g.minX - r < x && x < g.maxX + r && g.minZ - r < z && z < g.maxZ + r;
    };
    m_game.World()->ShowVisibleObjects(inView, !m_game.Variables().mapEditMode && m_game.World()->FogOfWar(),
                                       m_foggedObjects, m_foggedNext);
}
