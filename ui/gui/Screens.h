// The screens: the loaded GUI tree and which of its screens is shown, the
// panels bound by their "ID", the cursor and unit-status pictures, the load
// screen, the system texts, the edit boxes and the confirm dialog, and the
// GUI's rows of the command set. The interface owns one
// (CInterface::Screens()); it reaches the rest of the interface (the HUD,
// the lists, the console, the roles) through it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "core/Random.h"
#include "core/StrBuf.h"
#include "ui/gui/GUIPanels.h"
#include "ui/gui/SystemTexts.h"

class CInterface;
class CGUIObject;
class CBitmapSurface;
class CE3DSurface;
class CCommandInterpreter;
class IGUISound;
struct SGUIPack;

class CScreens {
public:
    explicit CScreens(CInterface& ui);
    ~CScreens();
    CScreens(const CScreens&) = delete;
    CScreens& operator=(const CScreens&) = delete;

    // The sound engine's side of the GUI's banks (null: no sound).
    void SetSound(IGUISound* sound) { m_guiSound = sound; }
    size_t SoundBankCount() const { return m_SoundBanks.size(); }
    IGUISound* Sound() const { return m_guiSound; }
    // A sound bank of the loaded packfile (null outside them).
    void* SoundBank(int32_t bank) const {
        return bank >= 0 && bank < (int32_t)m_SoundBanks.size() ? m_SoundBanks[size_t(bank)] : nullptr;
    }

    // ---- system texts (ui/gui/SystemTexts.cpp)
    // The text of an index: "" while the language has given it none and
    // outside the table, "*LOC*" for every index while TestLocalization is
    // on.
    const char* GetSystemText(int index);
    // The text with its "%s" filled by the values ("" for a text never
    // given), or its identifier's name when its conversions do not match
    // them (said once per text on the console).
    std::string FormatSystemText(int index, std::initializer_list<const char*> values);
    // Gives a text to the GUI localization object of that "LID", or else to
    // the system text of that name (any letter case).
    void SetLid(const char* lid, const char* text);
    // Reports GUI localization objects below object that have no text.
    void CheckLocalization(CGUIObject* object);
    // Reports system texts without a name or a text.
    void CheckSystemTexts();
    // The entry of an index (its name, whether it was given, its text).
    const SSystemTextEntry& SystemTextEntry(int index) const { return m_SystemTexts[index]; }
    bool TestLocalization() const { return m_TestLocalization != 0; }

    // ---- the GUI tree (ui/gui/GUILoad.cpp, ui/gui/GUIScreens.cpp)
    // g_Load: the interface of the packfile (below the GUI folder) replaces
    // the loaded one; g_Append adds its screens. A file that cannot be read
    // is refused with a console line naming it, and the loaded interface
    // stays as it was. False when refused.
    bool LoadGUI(const char* name);
    bool AppendGUI(const char* name);
    // The same from a packfile's records (tests, benchmarks); name is what
    // the console lines call it.
    bool LoadGUIPack(const SGUIPack& pack, const char* name, bool append);
    void FreeGUI();
    // The loaded tree: the root's children are the screens (null: none).
    CGUIObject* Root() const { return m_GUIRoot; }
    // The top-level GUI of the active id; a missing id falls back to 1.
    CGUIObject* FindActiveGUI();
    // The last object in depth-first order whose "ID" is the name, or null.
    CGUIObject* FindPanel(const char* name);
    // The search bookkeeping of CGUIObject::FindByProperty: a match is
    // recorded (the last one wins; a second one is noted).
    void RecordSearchMatch(CGUIObject* object);
    bool SearchFoundTwice() const { return m_SearchFoundTwice != 0; }
    // Binds the panels, the multi-select buttons and the build icons by
    // their "ID" (g_IdentifyPanels).
    void IdentifyPanels();
    // A bound panel (null: the GUI has none).
    CGUIObject* Panel(int panel) const { return m_Panels[panel]; }
    CGUIObject* const* Panels() const { return m_Panels; }
    bool PanelsIdentified() const { return m_GUIInput != 0; }
    // The HUD's buttons (bound by IdentifyPanels; an entry may be null), the
    // numbers the GUI asked for and their scroll offsets.
    const std::vector<CGUIObject*>& MultiButtons() const { return m_MultiButtons; }
    const std::vector<CGUIObject*>& BuildIcons() const { return m_BuildIcons; }
    // The build icons given in place of the bound ones (the tree keeps
    // owning them).
    void SetBuildIcons(std::vector<CGUIObject*> icons) { m_BuildIcons = std::move(icons); }
    int32_t MultiSelectButtons() const { return m_MultiSelectButtons; }
    void SetMultiSelectButtons(int32_t n) { m_MultiSelectButtons = n; }
    int32_t BuildIconButtons() const { return m_BuildIconButtons; }
    void SetBuildIconButtons(int32_t n) { m_BuildIconButtons = n; }
    int32_t MultiSelectOffset() const { return m_MultiSelectOffset; }
    void SetMultiSelectOffset(int32_t n) { m_MultiSelectOffset = n; }
    int32_t BuildIconOffset() const { return m_BuildIconOffset; }
    void SetBuildIconOffset(int32_t n) { m_BuildIconOffset = n; }
    void SetMiniConsoleLines(int32_t n) { m_MiniConsoleLines = n; }
    // The highest layer an object of the tree is drawn in.
    int32_t HighestLayer() const { return m_HighestLayer; }
    void RaiseHighestLayer(int32_t layer) { m_HighestLayer = std::max(m_HighestLayer, layer); }
    // The screen drawn last (null before the first).
    CGUIObject* LastShown() const { return m_lastActiveGUI; }
    // The full-screen radar's switch at the last frame: a change draws the
    // screen again.
    uint8_t m_lastFullScreenRadar = 0;
    // The GUI object under the mouse (null none).
    CGUIObject* Hovered() const { return m_HoveredGUIObject; }
    void SetHovered(CGUIObject* object) { m_HoveredGUIObject = object; }

    // ---- the screens
    // Shows the screen of the id (kept as the menu's outside the in-game
    // menu); an edit under way is dropped.
    void JumpToGUI(int screenId);
    // The command-context step of each frame: the screen asked for (the
    // score screen, the in-game menu's or the one kept outside it) becomes
    // the active one when it changed, and the GUI context's binding file is
    // chosen (the edit box's, the active screen's "KeyBindingFile", or
    // "Commands_GUI.cfg").
    void UpdateGUIContext();
    // The screen shown (1000 the game's; none at first).
    int32_t ActiveGUI() const { return m_ActiveGUIId; }
    void SetActiveGUI(int32_t id) { m_ActiveGUIId = id; }
    // The id kept outside the in-game menu, and the in-game menu.
    int32_t MenuGUI() const { return m_MenuGUIId; }
    void SetMenuGUI(int32_t id) { m_MenuGUIId = id; }
    bool InGameMenu() const { return m_InGameMenu != 0; }
    void SetInGameMenu(bool on) { m_InGameMenu = on ? 1 : 0; }
    int32_t MenuPage() const { return m_menuPage; }
    void SetMenuPage(int32_t page) { m_menuPage = page; }
    // The end screen (G_ScoreMenu) is asked for.
    bool GameScreen() const { return m_ScoreMenu != 0; }
    void SetGameScreen(bool on) { m_ScoreMenu = on ? 1 : 0; }
    // The binding file of the GUI context.
    const char* BindingFile() const { return m_KeyBindingFile.GetText(); }
    // The shown screen is drawn again (MarkChanged), and its lists are
    // filled again (RefreshLists).
    void MarkChanged() { m_GUIChanged = 1; }
    bool Changed() const { return m_GUIChanged != 0; }
    void RefreshLists() { m_RefreshLists = 1; }
    bool ListsToRefresh() const { return m_RefreshLists != 0; }
    void ListsRefreshed() { m_RefreshLists = 0; }
    // Draws the shown screen (with the HUD in a running game) and the
    // dialogs over it; the first frame hands "LoadGUI.cfg" to the input
    // manager.
    void Update(bool inGame);
    // The first frame's "LoadGUI.cfg" counts as handed: for a caller that
    // loads the GUI itself.
    void MarkScriptsStarted() { m_scriptsStarted = 1; }
    // The in-game screen's own surface goes: it is made again at the canvas's
    // size.
    void ReleaseSurface();
    // Runs a command text of the GUI after the mouse walk that pressed it;
    // a jump of a release goes after them.
    void QueueGUICommand(const char* text);
    void QueueJump(int32_t screenId) { m_guiJump = screenId; }
    void RunGUICommands();
    // The pulsing colour (0 to 255 and back) and the join button's blink.
    float Pulse() const { return m_pulse; }
    bool JoinBlink() const { return m_joinBlink != 0; }
    void SetJoinBlink(bool on) { m_joinBlink = on ? 1 : 0; }
    // A press on a GUI object is under way; a GUI object's command ran.
    int32_t Pressing() const { return m_GUIPressing; }
    void SetPressing(int32_t pressing) { m_GUIPressing = pressing; }
    bool CommandRan() const { return m_CommandRan != 0; }
    void SetCommandRan(bool ran) { m_CommandRan = ran ? 1 : 0; }

    // ---- pictures
    void LoadMouse();
    void LoadUnitInfo();
    void FreePictures();
    // The idle arrow and the unit-status sequences (Pathing, TurnedOff,
    // NoPath).
    CBitmapSurface* IdleCursor() const { return m_mouseBitmaps[0]; }
    CBitmapSurface* Cursor(int index) const { return m_mouseBitmaps[index]; }
    const std::vector<CBitmapSurface*>& MouseSequence(int index) const { return m_mouseSequences[index]; }
    const std::vector<CBitmapSurface*>& UnitInfoSequence(int index) const {
        return m_unitInfoSequences[index];
    }

    // ---- the load screen
    void SetLoadScreenImage();
    void DrawProgressScreen();
    // The layout values (g_SetLoadScreenConfig).
    int32_t LoadScreenLayout(int index) const { return m_loadScreenLayout[index]; }
    void SetLoadScreenLayout(const int32_t values[20]) { std::copy(values, values + 20, m_loadScreenLayout); }

    // ---- the interface's modes: 0 none, 1 placing a building, 3 editing a
    // text, 4 the confirm dialog
    int32_t Mode() const { return m_Mode; }
    void SetMode(int32_t mode) { m_Mode = mode; }

    // ---- edit boxes and the confirm dialog (ui/gui/GUIEdit.cpp)
    // Editing starts on the object's first text line (the input's edit field
    // works on the edit line meanwhile; mode 3); leaving it acts on the text
    // unless cancelled: a settings value, the edit target, an address to
    // join, a player's name, a new team, a channel, the server's name, a
    // chat line.
    void EnterEditMode(CGUIObject* object);
    void LeaveEditMode(bool cancel);
    // The edited text kept to its field's length, and the caret.
    void DrawEditCaret(CE3DSurface* canvas);
    // The longest text the edit box takes (0: any).
    int32_t EditLimit(const CGUIObject* object) const;
    CGUIObject* EditObject() const { return m_editObject; }
    // The text a leaving edit gives to a target (null: none) of that length.
    void SetEditTarget(CStrBuf* target, int32_t limit) {
        m_editTarget = target;
        m_editTargetLimit = limit;
    }
    // The join screen's address box edits the address (g_TCPAdress): an
    // IPv4 address with its port, "255.255.255.255:65535" at the longest.
    static constexpr int32_t kAddressLength = 21;
    void EditAddress() { SetEditTarget(&m_TCPAddress, kAddressLength); }
    // A press completed on another object takes the address the box shows,
    // as Return does, before the press acts ("Join" joins what was typed).
    void TakeAddressEdit(const CGUIObject* pressed) {
        if (m_Mode == 3 && m_editObject && m_editObject != pressed && m_editTarget == &m_TCPAddress)
            LeaveEditMode(false);
    }
    // The line the input's edit field works on while an edit is under way.
    CStrBuf& EditLine() { return m_settingsEdit; }
    // The name of the team the lobby's "CreateTeam" box made last.
    const char* CreatedTeam() const { return m_createdTeam.GetText(); }
    // The confirm dialog (mode 4): a message and up to three buttons (left,
    // middle, right), each with a command run when it is chosen; closed at
    // once after a choice when closeOnPress is set or the button has a
    // command, else the caller reads ConfirmAnswer().
    void ActivateConfirmDialog(const char* message, const char* left, const char* middle, const char* right,
                               bool closeOnPress, const char* commands[3] = nullptr);
    void DrawConfirmDialog(CE3DSurface* canvas);
    // The button under the mouse on a canvas of that size (0 none).
    void ConfirmHoverAt(int32_t width, int32_t height);
    // A left press while the dialog is open.
    void ConfirmPress();
    // The press answered the dialog; the release lets the next one.
    bool ConfirmPressed() const { return m_ConfirmPressed != 0; }
    void ReleaseConfirmPress() { m_ConfirmPressed = 0; }
    int32_t ConfirmAnswer() const { return m_ConfirmAnswer; }
    void SetConfirmAnswer(int32_t answer) { m_ConfirmAnswer = answer; }
    int32_t ConfirmHover() const { return m_ConfirmHover; }
    const char* ConfirmMessage() const { return m_confirmMessage.GetText(); }
    // The button's caption ("" when the dialog has none there).
    const char* ConfirmButton(int index) const {
        return m_confirmPresent[index] ? m_confirmButtons[index].GetText() : "";
    }
    // Where a menu screen's 640 x 480 design lies on a canvas of the width:
    // centred across, from the top (its objects aligned to the right or the
    // bottom follow the canvas's edges themselves).
    static int32_t MenuOffsetX(int32_t width) { return (width - 640) / 2; }
    // Whether the point lies in the rectangle of a menu screen's design
    // where the screen is drawn; the join screen's areas (1 to 5, 0 none).
    bool IsInLayoutRect(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom);
    int32_t HitTestJoinAreas(int32_t x, int32_t y);

    // ---- the briefing and the mission's texts
    int32_t BriefingScroll() const { return m_briefingScroll; }
    void SetBriefingScroll(int32_t line) { m_briefingScroll = line; }
    const char* BriefingAnimation() const { return m_briefingAnimation.GetText(); }
    void SetBriefingAnimation(const char* name) { m_briefingAnimation.Assign(name); }
    // The mission's and its objectives' texts, kept for the briefing's
    // panels when they are made again.
    void SetMissionText(const char* text) { m_missionText.Assign(text); }
    void SetObjectiveText(const char* text) { m_objectiveText.Assign(text); }
    const char* CampaignName() const { return m_campaignName.GetText(); }
    void SetCampaignName(const char* name) { m_campaignName.Assign(name); }
    const char* MissionName() const { return m_missionName.GetText(); }
    void SetMissionName(const char* name) { m_missionName.Assign(name); }

    // ---- the multiplayer join screen's address and the options' steps
    const char* TCPAddress() const { return m_TCPAddress.GetText(); }
    void SetTCPAddress(const char* address) { m_TCPAddress.Assign(address); }
    int32_t GameSpeedSetting() const { return m_GameSpeedSetting; }
    int32_t ScrollSpeedSetting() const { return m_ScrollSpeedSetting; }
    // The network game's speed and the camera's scroll speed of the options.
    void ApplyGameSpeedSetting();
    void ApplyScrollSpeedSetting();

    // ---- the GUI panel "Console" (its place on the canvas), in which the
    // mini console draws; bound by the GUI when it names such a panel. Until
    // then the mini console draws nothing.
    struct SPanelRect {
        uint8_t bound = 0;
        int32_t x = 0, y = 0, width = 0, height = 0;
    };
    const SPanelRect& ConsolePanel() const { return m_consolePanel; }
    void BindConsolePanel(int32_t x, int32_t y, int32_t width, int32_t height);

    // The GUI's rows of the command set (ui/gui/GUICommands.cpp), entered into an
    // interpreter; the game registers them as soon as the interface exists,
    // so that the language script can give the texts. The rows work on the
    // interface (their context).
    void RegisterGUICommands(CCommandInterpreter* ip);

private:
    // Every system text takes its SYSLID_ name, by index.
    void InitSystemTextNames();
    // The sound engine's banks of a packfile (null for a bank it could not
    // make), in the packfile's order, each a step of the progress screen.
    std::vector<void*> LoadGUISoundBanks(const SGUIPack& pack);

    CInterface& m_ui;
    // The loaded tree: the root's children are the screens.
    CGUIObject* m_GUIRoot = nullptr;
    // The sound engine's side of the GUI's banks (set by the game), and the
    // banks of the loaded packfile.
    IGUISound* m_guiSound = nullptr;  // the given role; null: no sound
    std::vector<void*> m_SoundBanks;
    SSystemTextEntry m_SystemTexts[kSystemTextCount];
    uint8_t m_TestLocalization = 0;  // TestLocalization
    std::set<int> m_formatRefused;   // texts whose conversions were reported
    // Screens: the one shown, the id kept outside the in-game menu (the main
    // menu until a game or a script says otherwise), the in-game menu, the
    // id the context step asked for last.
    int32_t m_ActiveGUIId = 1000;  // none
    int32_t m_MenuGUIId = 1;
    uint8_t m_InGameMenu = 0;
    int32_t m_RequestedGUIId = 0;
    int32_t m_menuPage = 0;
    uint8_t m_ScoreMenu = 0;
    CStrBuf m_KeyBindingFile;  // "Commands_GUI.cfg"
    // Picks the load screen's picture, "Load\Load<n>.jpg" below the GUI
    // folder (a view's own generator, never the world's).
    CRandomStream m_loadPictureChoice{0x2F6E2B1u};
    uint8_t m_GUIChanged = 1;
    uint8_t m_RefreshLists = 0;
    int32_t m_HighestLayer = 0;
    int32_t m_missingGUIReported = -1;  // the missing id said last
    CGUIObject* m_lastActiveGUI = nullptr;
    // The search bookkeeping of CGUIObject::FindByProperty.
    CGUIObject* m_SearchResult = nullptr;
    uint8_t m_SearchFound = 0;
    uint8_t m_SearchFoundTwice = 0;
    // Set by GUI properties: the HUD's button counts (their scroll offsets
    // apart) and the mini console's rows.
    int32_t m_MultiSelectButtons = 0, m_MultiSelectOffset = 0;
    int32_t m_BuildIconButtons = 0, m_BuildIconOffset = 0;
    int32_t m_MiniConsoleLines = 0;
    uint8_t m_GUIInput = 0;  // set by g_IdentifyPanels
    CGUIObject* m_HoveredGUIObject = nullptr;
    CGUIObject* m_Panels[kPanelCount] = {};
    std::vector<CGUIObject*> m_MultiButtons, m_BuildIcons;
    SPanelRect m_consolePanel;
    uint8_t m_scriptsStarted = 0;
    // The pulsing colour (0 to 255 and back) and the join button's blink.
    float m_pulse = 0.0f, m_pulseSpeed = 255.0f, m_pulseDirection = 1.0f;
    uint8_t m_joinBlink = 0;
    uint64_t m_joinBlinkTime = 0;
    // Command texts and the jump of a release, run after the mouse walk.
    std::vector<std::string> m_guiCommands;
    int32_t m_guiJump = -1;
    int32_t m_GUIPressing = 0;
    int32_t m_CommandRan = 0;
    // Cursors (Mouse\Idle.bmp, IdleAdd.bmp, IdleSub.bmp and the sequences
    // select, harvest, no_select, attack, move) and the unit-status
    // sequences (UnitInfo\Pathing, TurnedOff, NoPath).
    CBitmapSurface* m_mouseBitmaps[3] = {nullptr, nullptr, nullptr};
    std::vector<CBitmapSurface*> m_mouseSequences[5];
    std::vector<CBitmapSurface*> m_unitInfoSequences[3];
    int32_t m_NumMouseBitmaps = 0;     // g_NumMouseBitmaps
    int32_t m_NumUnitInfoBitmaps = 0;  // g_NumUnitInfoBitmaps
    CBitmapSurface* m_LoadScreenImage = nullptr;
    // The in-game screen between its changes (colour key 255, 0, 255).
    CE3DSurface* m_GUISurface = nullptr;
    CStrBuf m_TCPAddress;  // g_TCPAdress
    int32_t m_GameSpeedSetting = 3, m_ScrollSpeedSetting = 3;
    int32_t m_Mode = 0;

    // The edit box and its caret.
    CGUIObject* m_editObject = nullptr;
    CStrBuf m_settingsEdit;
    CStrBuf* m_editTarget = nullptr;  // receives the text when editing ends
    int32_t m_editTargetLimit = 0;
    int32_t m_caretX = 0;
    uint8_t m_caretOn = 1;
    uint64_t m_caretTime = 0;
    CStrBuf m_createdTeam;
    // The confirm dialog: its message, buttons and their commands, the
    // answer chosen and the one under the mouse.
    CStrBuf m_confirmMessage;
    CStrBuf m_confirmButtons[3];
    uint8_t m_confirmPresent[3] = {0, 0, 0};
    std::string m_confirmCommands[3];
    int32_t m_ConfirmAnswer = 0;
    int32_t m_ConfirmHover = 0;
    uint8_t m_ConfirmCloseOnPress = 0;
    uint8_t m_ConfirmPressed = 0;

    // The briefing: its first shown line, the mission's texts and picture.
    int32_t m_briefingScroll = 0;
    CStrBuf m_missionText, m_objectiveText, m_briefingAnimation;
    CStrBuf m_campaignName;
    CStrBuf m_missionName;
    // The load screen's layout values (g_SetLoadScreenConfig).
    int32_t m_loadScreenLayout[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2};
};
