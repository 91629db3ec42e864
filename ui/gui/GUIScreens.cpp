// The screens: one top-level GUI of the loaded packfile is shown at a time,
// chosen by its GUI id; the interface's work of each frame (the first frame
// hands "LoadGUI.cfg" to the input manager, which loads the packfiles), the
// panels bound by their "ID", the cursor and unit-status pictures and the
// load screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "console/CommandInterpreter.h"
#include "core/Random.h"
#include "core/VFSTable.h"
#include "e3d/BitmapSurface.h"
#include "e3d/Surface.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/gui/GUISound.h"
#include "world/World.h"
#include "world/WorldQuery.h"

const char* const kGUIPanelNames[kPanelCount] = {"RadarPanel",
                                                 "FullScreenRadar",
                                                 "SelectInfo",
                                                 "BuildInfo",
                                                 "TradeInfo",
                                                 "EnergyPanel",
                                                 "TotalPanel",
                                                 "ResourceBar",
                                                 "Build",
                                                 "MultiSelect",
                                                 "SingleSelect",
                                                 "SingleIcon",
                                                 "SingleUnitName",
                                                 "SingleEnergyPanel",
                                                 "Console",
                                                 "HeldInfo",
                                                 "DummyBar",
                                                 "MainBackground",
                                                 "ConsoleBackground",
                                                 "NormalServerList",
                                                 "StatServerList",
                                                 "PlayerList",
                                                 "PlayerListTitle",
                                                 "TCPEditChild1",
                                                 "TCPEditChild2",
                                                 "JoinServer",
                                                 "ServerChat",
                                                 "ServerChatList",
                                                 "LobbyPlayerList",
                                                 "LobbyChat",
                                                 "CreateTeam",
                                                 "ServerName",
                                                 "MapList",
                                                 "MapView",
                                                 "MapTitle",
                                                 "RejectPlayer",
                                                 "RefreshServer",
                                                 "RefreshProgress",
                                                 "ChannelList",
                                                 "CreateChannel",
                                                 "MultiplayerTitleText",
                                                 "OpenClosedRefreshing",
                                                 "MP1",
                                                 "MP2",
                                                 "MP3",
                                                 "MP4",
                                                 "MP5",
                                                 "MP6",
                                                 "QFOTab1",
                                                 "QFOTab2",
                                                 "QFOTab3",
                                                 "CampaignList",
                                                 "BriefingText",
                                                 "BriefingObjectives",
                                                 "BriefingStatistics",
                                                 "BriefingMovie",
                                                 "BriefingTINAMovie",
                                                 "BriefingAccept",
                                                 "BriefingDecline",
                                                 "GameFinish",
                                                 "PlayerStats",
                                                 "TeamStats",
                                                 "StatPlayerConstructed",
                                                 "StatPlayerResources",
                                                 "StatPlayerScore",
                                                 "StatTeamConstructed",
                                                 "StatTeamResources",
                                                 "StatTeamScore",
                                                 "SaveSlots",
                                                 "LeftRadarArea",
                                                 "ResourceArea"};

namespace {
constexpr int32_t kGameScreenId = 1000;
constexpr int32_t kScoreScreenId = 700;
// Layers above this are never drawn: a packfile cannot make a frame walk
// the tree billions of times.
constexpr int32_t kMaxDrawLayer = 63;
}  // namespace

CScreens::CScreens(CInterface& ui) : m_ui(ui) {
    m_KeyBindingFile.Assign("Commands_GUI.cfg");
    m_TCPAddress.Assign("000.000.000.000");
    InitSystemTextNames();
}

void CScreens::InitSystemTextNames() {
    for (int i = 0; i < kSystemTextCount; ++i) m_SystemTexts[i].name = kSystemTextNames[i];
}

CScreens::~CScreens() {
    FreeGUI();
    FreePictures();
    delete m_GUISurface;
}

void CScreens::ReleaseSurface() {
    delete m_GUISurface;
    m_GUISurface = nullptr;
    m_GUIChanged = 1;
}

void CScreens::RecordSearchMatch(CGUIObject* object) {
    if (m_SearchFound) m_SearchFoundTwice = 1;
    m_SearchFound = 1;
    m_SearchResult = object;
}

void CScreens::BindConsolePanel(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_consolePanel.bound = 1;
    m_consolePanel.x = x;
    m_consolePanel.y = y;
    m_consolePanel.width = width;
    m_consolePanel.height = height;
}

CGUIObject* CScreens::FindActiveGUI() {
    if (!m_GUIRoot) return nullptr;
    for (CGUIObject* screen : m_GUIRoot->m_Children)
        if (screen->m_GUIId == m_ActiveGUIId) return screen;
    // Said once for each id that is missing, not every frame.
    if (m_missingGUIReported != m_ActiveGUIId) {
        m_ui.Console().PrintfColor("Couln't find a GUI with Id : %d. Reset to Id 1.", 255, 255, 255, 0,
                                   (int)m_ActiveGUIId);
        m_missingGUIReported = m_ActiveGUIId;
    }
    m_ActiveGUIId = 1;
    for (CGUIObject* screen : m_GUIRoot->m_Children)
        if (screen->m_GUIId == 1) return screen;
    return nullptr;
}

void CScreens::JumpToGUI(int screenId) {
    if (!m_InGameMenu) m_MenuGUIId = screenId;
    m_ActiveGUIId = screenId;
    m_GUIChanged = 1;
    // Leaving a screen drops an edit under way; an open confirm dialog stays.
    if (m_Mode == 3) LeaveEditMode(true);
    if (m_Mode != 4) m_Mode = 0;
    m_ui.Mouse().DropSelectionBox();
    m_RefreshLists = 1;
    m_ui.Lobby().ScreenChanged();
}

void CScreens::UpdateGUIContext() {
    // Outside a game (a game left: "Leave the game", Disconnect) there is no
    // in-game screen, no menu over it and no end screen: the main menu shows.
    if (m_ui.GuiWord() != 0) {
        if (m_ScoreMenu && m_MenuGUIId == kScoreScreenId) m_MenuGUIId = 1;
        if (m_MenuGUIId == kGameScreenId) m_MenuGUIId = 1;
        m_ScoreMenu = 0;
        m_InGameMenu = 0;
    }
    // The screen asked for: the in-game menu's while it is open (over the end
    // screen too), else the end screen, else the one kept outside the menu.
    const int32_t requested = m_InGameMenu ? m_ActiveGUIId : m_ScoreMenu ? kScoreScreenId : m_MenuGUIId;
    // The end screen takes its place back from any screen a key opened over
    // it (the briefing) as soon as no menu is open.
    const bool endScreenLeft = m_ScoreMenu && !m_InGameMenu && m_ActiveGUIId != kScoreScreenId;
    if (requested != m_RequestedGUIId || endScreenLeft) {
        m_RequestedGUIId = requested;
        JumpToGUI(requested);
    }
    // The key bindings of the GUI context: the edit box's while one is
    // edited, the active screen's own when its "KeyBindingFile" names one.
    if (m_Mode == 3) {
        m_KeyBindingFile = "Commands_GUISetting.cfg";
        return;
    }
    const CGUIProperty* own = nullptr;
    if (m_GUIRoot)
        for (CGUIObject* screen : m_GUIRoot->m_Children)
            if (screen->m_GUIId == m_ActiveGUIId) {
                own = screen->Property("KeyBindingFile");
                break;
            }
    m_KeyBindingFile = own && !own->m_Value.IsEmpty() ? own->m_Value.GetText() : "Commands_GUI.cfg";
}

CGUIObject* CScreens::FindPanel(const char* name) {
    if (!m_GUIRoot) return nullptr;
    m_SearchResult = nullptr;
    m_SearchFound = m_SearchFoundTwice = 0;
    m_GUIRoot->FindByProperty("ID", name);
    return m_SearchFound ? m_SearchResult : nullptr;
}

void CScreens::IdentifyPanels() {
    m_GUIInput = 1;
    m_MultiButtons.clear();
    m_BuildIcons.clear();
    CStrBuf name;
    for (int32_t n = 1; n <= m_MultiSelectButtons; ++n) {
        name.Format("MultiButton%d", (int)n);
        m_MultiButtons.push_back(FindPanel(name.GetText()));
    }
    for (int32_t n = 1; n <= m_BuildIconButtons; ++n) {
        name.Format("BuildIcon%d", (int)n);
        m_BuildIcons.push_back(FindPanel(name.GetText()));
    }
    for (int i = 0; i < kPanelCount; ++i) m_Panels[i] = FindPanel(kGUIPanelNames[i]);
    // The HUD's panels, when the GUI has an in-game screen (GUI 1000): each
    // one missing is named, and the HUD goes without it.
    bool inGame = false;
    for (CGUIObject* screen : m_GUIRoot ? m_GUIRoot->m_Children : std::vector<CGUIObject*>())
        inGame = inGame || screen->m_GUIId == 1000;
    static const int kHudPanels[] = {kPanelRadarPanel,   kPanelBuild,       kPanelMultiSelect,
                                     kPanelSingleSelect, kPanelEnergyPanel, kPanelTotalPanel,
                                     kPanelResourceBar,  kPanelHeldInfo};
    for (int p : kHudPanels)
        if (inGame && !m_Panels[p])
            m_ui.Console().PrintfColor("The in-game screen has no panel '%s': the HUD goes without it", 255,
                                       255, 255, 0, kGUIPanelNames[p]);
    if (CGUIObject* total = m_Panels[kPanelTotalPanel]) total->m_Visible = 0;
    if (CGUIObject* tcp = m_Panels[kPanelTCPEditChild1]) tcp->SetText("");
    // The briefing's texts outlive the screens made again (a video restart).
    if (CGUIObject* text = m_Panels[kPanelBriefingText]; text && !m_missionText.IsEmpty())
        text->SetText(m_missionText.GetText());
    if (CGUIObject* text = m_Panels[kPanelBriefingObjectives]; text && !m_objectiveText.IsEmpty())
        text->SetText(m_objectiveText.GetText());
    // The chat input lines inside the two chat panels start empty.
    CGUIObject* chat = m_Panels[kPanelServerChat];
    if (chat && !chat->m_Children.empty() && !chat->m_Children[0]->m_Children.empty())
        chat->m_Children[0]->m_Children[0]->SetText("");
    CGUIObject* lobbyChat = m_Panels[kPanelLobbyChat];
    if (lobbyChat && !lobbyChat->m_Children.empty() && !lobbyChat->m_Children[0]->m_Children.empty())
        lobbyChat->m_Children[0]->m_Children[0]->SetText("");
    m_consolePanel.bound = 0;
    if (m_MiniConsoleLines > 0) m_ui.Console().m_miniLines = m_MiniConsoleLines;
    m_ui.Lobby().BindSettingsLists();
    CheckSystemTexts();
}

namespace {

CBitmapSurface* LoadPicture(CInterface* ui, const char* path) {
    CE3DScreen* screen = ui->Screen();
    CBitmapSurface* picture = screen ? CBitmapSurface_LoadShared(screen, path) : nullptr;
    if (picture) picture->SetColorKey(0, 255, 255);
    return picture;
}

void Release(CBitmapSurface*& picture) {
    if (picture) picture->Release();
    picture = nullptr;
}

void FreeBitmapSequence(std::vector<CBitmapSurface*>& pictures) {
    for (CBitmapSurface*& p : pictures) Release(p);
    pictures.clear();
}

// A sequence of frames "<base>001.bmp" to "<base>009.bmp", then
// "<base>010.bmp" on ("<base>0100.bmp" for the hundredth): a frame that is
// missing or damaged stays empty, and the console prints its file name.
void LoadBitmapSequence(CInterface* ui, const char* base, int32_t count, std::vector<CBitmapSurface*>& out) {
    FreeBitmapSequence(out);
    count = std::clamp<int32_t>(count, 0, 1024);
    CStrBuf path;
    for (int32_t i = 1; i <= count; ++i) {
        path.Format(i < 10 ? "%s\\%s00%d.bmp" : "%s\\%s0%d.bmp", ui->GUIResourceFolder(), base, (int)i);
        out.push_back(LoadPicture(ui, path.GetText()));
        if (!out.back() && ui->Screen()) ui->Console().Print(path.GetText(), false, 255, 255, 255, false);
    }
}

}  // namespace

void CScreens::LoadMouse() {
    static const char* const kCursors[3] = {"Idle", "IdleAdd", "IdleSub"};
    static const char* const kSequences[5] = {"select", "harvest", "no_select", "attack", "move"};
    // The current cursor becomes none before its pictures are freed: a
    // reload that fails leaves no freed picture drawn.
    m_ui.Hud().ClearCursor();
    CStrBuf path;
    for (int i = 0; i < 3; ++i) {
        Release(m_mouseBitmaps[i]);
        path.Format("%s\\Mouse\\%s.bmp", m_ui.GUIResourceFolder(), kCursors[i]);
        m_mouseBitmaps[i] = LoadPicture(&m_ui, path.GetText());
        if (!m_mouseBitmaps[i]) {
            m_ui.Console().PrintfColor("Failed to load 'Mouse/%s.bmp'", 255, 255, 255, 0, kCursors[i]);
            m_ui.Console().Print(" ", false, 255, 255, 255, false);
        }
    }
    for (int i = 0; i < 5; ++i) {
        path.Format("Mouse\\%s", kSequences[i]);
        LoadBitmapSequence(&m_ui, path.GetText(), m_NumMouseBitmaps, m_mouseSequences[i]);
    }
}

void CScreens::LoadUnitInfo() {
    LoadBitmapSequence(&m_ui, "UnitInfo\\Pathing", m_NumUnitInfoBitmaps, m_unitInfoSequences[0]);
    LoadBitmapSequence(&m_ui, "UnitInfo\\TurnedOff", m_NumUnitInfoBitmaps, m_unitInfoSequences[1]);
    LoadBitmapSequence(&m_ui, "UnitInfo\\NoPath", 8, m_unitInfoSequences[2]);
}

void CScreens::FreePictures() {
    for (CBitmapSurface*& p : m_mouseBitmaps) Release(p);
    for (std::vector<CBitmapSurface*>& s : m_mouseSequences) FreeBitmapSequence(s);
    for (std::vector<CBitmapSurface*>& s : m_unitInfoSequences) FreeBitmapSequence(s);
    Release(m_LoadScreenImage);
}

void CScreens::SetLoadScreenImage() {
    CStrBuf folder(m_ui.GetPath("GUI", "Load"));
    SVFSEntry* entry = VFS_Find(folder.GetText(), m_ui.FileTable());
    int count = 0;
    if (entry && entry->isFolder)
        for (SVFSEntry* e = entry->firstChild; e; e = e->nextSibling)
            if (!e->isFolder) ++count;
    if (count == 0) return;
    const int n = int(m_loadPictureChoice.Next() % uint32_t(count)) + 1;
    CStrBuf path;
    path.Format("%s\\Load%d.jpg", folder.GetText(), n);
    Release(m_LoadScreenImage);
    CE3DScreen* screen = m_ui.Screen();
    m_LoadScreenImage = screen ? CBitmapSurface_LoadShared(screen, path.GetText()) : nullptr;
    if (!m_LoadScreenImage)
        m_ui.Console().PrintfColor("Error loading 'load' bitmap: %s", 255, 255, 255, 0, path.GetText());
}

void CScreens::DrawProgressScreen() {
    CE3DSurface* canvas = m_ui.Surface();
    if (!canvas) return;
    const int32_t w = canvas->m_width, h = canvas->m_height;
    if (m_LoadScreenImage) m_LoadScreenImage->BltStretchTo(0, 0, w, h, canvas);
    const SProgressView progress = m_ui.GUIGame().Progress();
    if (!progress.present || !canvas->Lock()) return;
    auto px = [](double v) { return (int32_t)std::lround(v); };
    canvas->SetFont(m_ui.Font());
    const uint32_t flags = canvas->m_textFlags;
    canvas->m_textFlags = 0;
    canvas->DrawGlyphs(progress.title, px(0.8475 * w), px(0.883 * h), 0, 255, 0, true, false, 0, false);
    canvas->DrawGlyphs(progress.step, px(0.8475 * w), px(0.945 * h), 0, 255, 0, true, false, 0, false);
    canvas->m_textFlags = flags;
    // Two bars in steps of 3 pixels: the whole load, and the current step.
    const int32_t left = px(0.7046875 * w), right = px(0.9872125 * w);
    m_ui.Hud().DrawProgressBar(canvas, left, px(0.90625 * h), right, px(0.9175933 * h), progress.overall);
    m_ui.Hud().DrawProgressBar(canvas, left, px(0.96875 * h), right, px(0.9800933 * h), progress.step01);
    canvas->Unlock();
}

void CScreens::QueueGUICommand(const char* text) {
    if (text && *text) m_guiCommands.emplace_back(text);
}

void CScreens::RunGUICommands() {
    // Taken first: a command may press further buttons or load another GUI.
    std::vector<std::string> commands;
    commands.swap(m_guiCommands);
    const int32_t jump = m_guiJump;
    m_guiJump = -1;
    CCommandInterpreter* ip = m_ui.ConsoleInterpreter();
    for (const std::string& text : commands)
        if (ip) ip->Execute(false, text.c_str());
    if (jump >= 0) JumpToGUI(jump);
}

namespace {

void UpdateLayers(CInterface* ui, CGUIObject* screen, int32_t x, int32_t y, CE3DSurface* canvas) {
    const int32_t highest = std::min(ui->Screens().HighestLayer(), kMaxDrawLayer);
    for (int32_t layer = 0; layer <= highest; ++layer) screen->Update(layer, x, y, canvas);
}

void RefreshAllLists(CInterface* ui, CGUIObject* screen) {
    const int32_t highest = std::min(ui->Screens().HighestLayer(), kMaxDrawLayer);
    for (int32_t layer = 0; layer <= highest; ++layer) screen->RefreshLists(layer);
    ui->Screens().ListsRefreshed();
}

}  // namespace

void CScreens::Update(bool inGame) {
    // The first frame hands the GUI script to the input manager; it runs at
    // the start of the next frame, so this frame shows nothing yet.
    if (!m_scriptsStarted) {
        m_scriptsStarted = 1;
        m_ui.GUIGame().QueueScript("LoadGUI.cfg");
        return;
    }
    m_ui.Mouse().KeepModesToTheGame();
    const float frame = m_ui.GUIGame().FrameTime();
    m_pulse += frame * m_pulseSpeed * m_pulseDirection;
    if (m_pulse < 0.0f) {
        m_pulse = 0.0f;
        m_pulseDirection = 1.0f;
    } else if (m_pulse > 255.0f) {
        m_pulse = 255.0f;
        m_pulseDirection = -1.0f;
    }
    if (m_InGameMenu) m_ui.Mouse().DropSelectionBox();
    if (m_ui.Console().IsVisible() && !m_ui.Console().m_MiniConsole) return;

    CE3DSurface* canvas = m_ui.Surface();
    // The running game's own screen: the in-game screen with the HUD. Any
    // other screen over a running game (the end screen, the briefing, a
    // menu) is drawn as the menus are, over black.
    CGUIObject* active = FindActiveGUI();
    const bool running = inGame && m_ui.GuiWord() == 0 && !m_InGameMenu && m_ActiveGUIId == kGameScreenId;
    if (!active) {
        // No GUI to show: the console is.
        m_ui.Console().Show();
        return;
    }
    const uint64_t now = m_ui.ClockNow(), freq = m_ui.ClockFrequency() ? m_ui.ClockFrequency() : 1;
    if (now - m_joinBlinkTime >= freq / 5) {
        m_joinBlink = !m_joinBlink;
        m_joinBlinkTime = now;
    }
    if (active != m_lastActiveGUI) {
        m_RefreshLists = 1;
        m_GUIChanged = 1;
        m_lastActiveGUI = active;
    }
    if (m_ui.Fields().m_DrawFullScreenRadar != m_lastFullScreenRadar) {
        m_lastFullScreenRadar = m_ui.Fields().m_DrawFullScreenRadar;
        m_GUIChanged = 1;
    }
    // The edit box's caret and the confirm dialog go over the screen.
    auto overlays = [this, canvas] {
        if (m_Mode == 3) DrawEditCaret(canvas);
        if (m_Mode == 4) DrawConfirmDialog(canvas);
    };
    if (running) {
        // After a selection change the panels show the new selection.
        if (m_ui.Fields().m_SelectionChanged) {
            m_ui.Fields().m_SelectionChanged = 0;
            m_ui.Hud().RebuildSelectionPanel();
        }
        if (!m_ui.DrawGUI() && !m_ui.Fields().m_DrawFullScreenRadar) {
            // Only the HUD's live parts, and the radar in the top right
            // corner while cg_DrawRadar is on.
            active->Update(3, 0, 0, canvas);
            if (canvas && m_ui.Fields().m_DrawRadar) {
                const float portion = m_ui.Fields().m_radarScreenPortion;
                const int32_t w = int32_t(std::lround(float(canvas->m_width) * portion));
                const int32_t h = int32_t(std::lround(float(canvas->m_height) * portion));
                CHud::SCost cost(m_ui.Hud(), CHud::kCostRadar);
                m_ui.Hud().Radar().DrawRadar(canvas, canvas->m_width - w, 0, w, h);
            }
            m_ui.Mouse().DrawSelectionBox(canvas);
            overlays();
            return;
        }
        // The in-game screen is drawn into a surface of its own only when it
        // changed; every frame costs one blit of it.
        if (canvas && (!m_GUISurface || m_GUISurface->m_width != canvas->m_width ||
                       m_GUISurface->m_height != canvas->m_height)) {
            delete m_GUISurface;
            m_GUISurface = new CE3DSurface(canvas->Screen());
            if (m_GUISurface->Create(canvas->m_width, canvas->m_height, true) &&
                m_GUISurface->SetColorKey(255, 0, 255)) {
                m_GUIChanged = 1;
            } else {
                delete m_GUISurface;
                m_GUISurface = nullptr;
            }
        }
        if (m_RefreshLists) RefreshAllLists(&m_ui, active);
        if (!m_GUISurface) {
            UpdateLayers(&m_ui, active, 0, 0, canvas);
        } else {
            if (m_GUIChanged) {
                m_GUISurface->ResetClip();
                m_GUISurface->Fill(m_GUISurface->Pack(255, 0, 255));
                m_GUIChanged = 0;
                UpdateLayers(&m_ui, active, 0, 0, m_GUISurface);
            }
            m_GUISurface->ResetClip();
            m_GUISurface->BltTo(0, 0, canvas);
        }
        m_ui.Hud().DrawHUD(canvas);
        m_ui.Mouse().DrawSelectionBox(canvas);
        overlays();
        return;
    }
    // A menu screen: every layer every frame, the 640 x 480 design centred
    // across.
    if (m_RefreshLists) RefreshAllLists(&m_ui, active);
    if ((m_InGameMenu || (inGame && m_ui.GuiWord() == 0)) && canvas) canvas->Fill(0);
    const int32_t x = canvas ? MenuOffsetX(canvas->m_width) : 0;
    UpdateLayers(&m_ui, active, x, 0, canvas);
    // The in-game screen's own surface still holds what was drawn into it
    // before (the last game's end screen, say), and the screen drawn here
    // lies at the menus' place: it is drawn anew when the game's screen
    // shows again.
    m_GUIChanged = 1;
    overlays();
}
