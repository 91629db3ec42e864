// The interface object: everything drawn over the 3D view and everything
// of the screen the player steers. It holds the console's state, the 2D
// canvas on which the console, the screen messages and the overlays are
// drawn, the interface fonts, and the radar's and the panels' state
// (Fields()), all private behind its methods. It owns its parts: the GUI
// tree, the screens, the system texts and the dialogs (Screens()), the
// lists and settings lists (Lobby()), the HUD (Hud()), the mouse dispatch
// with the cursor and the selection box (Mouse()), the picking and orders
// at the mouse (Orders()) and the camera (Camera()). It gives orders only
// through the world's order interface, in world terms. The game object
// creates it at start-up and deletes it after the network game; its
// destructor frees the console lines. It reaches the game through the roles
// it is given (ui/InterfaceRoles.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/Console.h"
#include "core/StrBuf.h"
#include "ui/InterfaceFields.h"
#include "ui/InterfaceRoles.h"
#include "ui/gui/GUIPanels.h"
#include "ui/gui/Screens.h"
#include "ui/hud/Hud.h"
#include "ui/lists/LobbyLists.h"
#include "ui/mouse/GameCamera.h"
#include "ui/mouse/MouseDispatch.h"
#include "ui/mouse/MouseOrders.h"

class CE3DSurface;
class CE3DFont;
class CNetGame;
class CWorld;
class CBitmapSurface;
class CGUIObject;
class CCommandInterpreter;
class CE3DScreen;
class CE3DViewport;
class IGUIGame;
class IGUISound;
class CSettingsLists;
class CSettingClass;
class CTessarakObjectTemplate;
struct SGUIPack;

class CInterface : public IConsoleHost {
public:
    explicit CInterface(const SInterfaceRoles& roles = SInterfaceRoles());
    ~CInterface() override;
    CInterface(const CInterface&) = delete;
    CInterface& operator=(const CInterface&) = delete;

    // ---- what it is given
    void SetRoles(const SInterfaceRoles& roles);
    // The world it shows and gives orders to (null: none), and the session
    // it chats on (null: none).
    void SetWorld(CWorld* world);
    CWorld* World() const { return m_world; }
    void SetNetGame(CNetGame* net) { m_net = net; }

    // Registers the interface's settings (the console's fonts), bound to its
    // own values.
    void RegisterSettings(CCommandInterpreter* ip);
    // Registers the view area's settings the interface holds (the radar's
    // scale portion and switches, the GUI's switch) of the names given, in
    // that order, or all of them.
    void RegisterViewSettings(CCommandInterpreter* ip, std::initializer_list<const char*> names = {});
    // The radar and the GUI are drawn again (their settings changed).
    void RedrawRadarAndGUI();

    // The console's view of the game.
    uint64_t ConsoleClockNow() override;
    uint64_t ConsoleClockFrequency() override;
    CCommandInterpreter* ConsoleInterpreter() override;
    void ConsoleSendChat(const char* text) override;
    EClipboard ConsoleGetClipboard(CStrBuf& out) override;
    bool ConsoleSetClipboard(const char* text) override;
    void ConsoleVisibilityChanged() override;
    void ConsoleRenderNow(bool flag) override;

    // Draws the full or the mini console on the canvas; with noMouseInfo set
    // the unit information is not drawn over it.
    void DrawConsole(int noMouseInfo);

    // Builds the interface fonts (the console's among them) and sets up the
    // console with its picture from the GUI resource folder.
    void CreateFonts();
    // Builds the console font, or the screen console font, again from its
    // variables, releasing the old one.
    void RebuildConsoleFont();
    void RebuildScreenFont();
    // The rows of a full console page (at least 1).
    int ConsolePageRows();
    void LoadConsoleBackground();
    // After a display set-up or mode change: the canvas and the in-game
    // screen's surface are let go and made again at the new size at their
    // next use; the mouse update then skips a few frames.
    void ReleaseSurfaces();
    enum { kSkipFramesAfterDisplayChange = 3 };
    // Per-frame interface work: (0, 0) from the interface frame, (1, 0) from
    // the render frame.
    void Update(int inGame, int arg);
    void DrawUnitMouseInfo();
    void DrawMouseCursor(CE3DSurface* surface);
    // Clears the screen and draws the load screen (the progress stack's redraw).
    void DrawProgressFrame();
    // The game as the GUI sees it (ui/GUIRoles.h): the given role, or the
    // default without a game; and what the GUI reads of the other roles.
    IGUIGame& GUIGame() { return *m_guiGame; }
    int32_t GuiWord();
    // The order modes held (kCommandQueue and its kin).
    uint32_t OrderModes();
    CE3DScreen* Screen();
    CNetGame* NetGame() { return m_net; }
    const char* GetPath(const char* subFolder, const char* name);
    // The game clock, for the GUI's sequences and blinking.
    uint64_t ClockNow();
    uint64_t ClockFrequency();

    // The world point under the screen point (y = 0): through the radar when
    // the point lies on the radar's map, else the ground under it in the
    // game view; false without a view.
    bool GetMouseWorldPosition(int x, int y, float point[3]);
    // The ground point under the screen point in the game view; false
    // without a view.
    bool GetGroundUnderMouse(int x, int y, float point[3]) const;
    // The screen pixel of a world point in the game view; false without a
    // view or behind the camera.
    bool ProjectToScreen(const float point[3], int32_t pixel[2]) const;
    // The object under the screen point in the game view (its id; -1 none).
    int32_t PickObjectAt(int x, int y);
    // The game view's viewport (null without a display).
    CE3DViewport* Viewport() const;
    // The map-editing mode (M_EditMode).
    bool MapEditMode() const;
    // The pointer stands in the game's window (IInterfaceState).
    bool PointerInWindow() const;
    // Whether a queued build-at-a-point order of any unit has its site
    // within reach of a footprint of the radius at (x, z); false without a
    // world.
    bool IsNearQueuedBuildSite(float x, float z, float radius) const;
    // The local player's complete units whose screen points lie inside the
    // game view join the selection (the selection's panels are rebuilt).
    // The number selected after; -1 without a world.
    int32_t SelectUnitsOnScreen();

    // The surface the interface draws on: the screen's back buffer, or,
    // from the display change after vid_UseSeprate2DSurface was set, a
    // surface of its own, colour-keyed (255, 255, 0), that is laid over the
    // back buffer as it is shown (ComposeCanvas) and cleared again.
    CE3DSurface* Surface();
    void ComposeCanvas(CE3DSurface* target);
    static constexpr uint8_t kCanvasKey[3] = {255, 255, 0};
    // A font of the screen (null without a screen).
    CE3DFont* BuildFont(const char* face, int width, int height, int weight, int attributes, int outline);
    // The screen holds that font among the game's own, so BuildFont finds
    // it instead of making it with a warning.
    void PrepareFont(const char* face, int width, int height, int weight, int attributes, int outline);

    // The console it holds and draws.
    CConsole& Console() { return m_console; }
    // Registers the canvas's switch (vid_UseSeprate2DSurface), bound to its
    // own value; the GUI's rows register it among theirs.
    void RegisterCanvasSettings(CCommandInterpreter* ip);
    // The interface's fonts: the text's (m_TextFont, Tahoma 13), the large
    // outlined captions' (m_LargeOutlineFont, Tahoma 24), the outlined
    // text's (m_OutlineFont, Tahoma 13), the mission clock's and the screen
    // messages' (null until CreateFonts).
    CE3DFont* Font() const { return m_TextFont; }
    CE3DFont* LargeFont() const { return m_LargeOutlineFont; }
    CE3DFont* OutlineFont() const { return m_OutlineFont; }
    CE3DFont* ClockFont() const { return m_clockFont; }
    CE3DFont* ScreenFont() const { return m_ScreenFont; }
    // The GUI resource folder the pictures are read from ("GUI" below the
    // root unless set before CreateFonts).
    const char* GUIResourceFolder() const { return m_GUIDir.GetText(); }
    void SetGUIResourceFolder(const char* folder) { m_GUIDir.Assign(folder); }
    // The blink of the screen texts: it turns every half second of frame
    // time.
    bool Blink() const { return m_blink != 0; }
    void AdvanceBlink(float frameTime);
    // The load screen is shown in place of the GUI (while the progress stack
    // draws), and its status line.
    bool ProgressScreen() const { return m_progressScreen != 0; }
    void SetProgressScreen(bool shown) { m_progressScreen = shown ? 1 : 0; }
    const char* StatusLine() const { return m_statusLine.GetText(); }
    void SetStatusLine(const char* text) { m_statusLine.Assign(text); }
    // The scroll speed the options' step chose (Interfaceopt_ScrollSpeed).
    float ScrollSpeed() const { return m_ScrollSpeed; }
    void SetScrollSpeed(float speed) { m_ScrollSpeed = speed; }
    // The length of the units' animations in frames.
    int32_t AnimLength() const { return m_animLength; }
    // The whole screen is drawn again.
    void RequestRedraw() { m_redraw = 1; }
    // The console is shown over the whole screen.
    bool FullConsole() const { return m_fullConsole != 0; }
    void SetFullConsole(bool full) { m_fullConsole = full ? 1 : 0; }
    // When the mission's timer runs out (game seconds; 0 none).
    float MissionTimerEnd() const { return m_missionTimerEnd; }
    void SetMissionTimerEnd(float seconds) { m_missionTimerEnd = seconds; }
    // The interface's own state about the mouse and the selection (the
    // pending order, the radar, the selected unit), which the mouse orders
    // share.
    SInterfaceFields& Fields() { return m_fields; }
    const SInterfaceFields& Fields() const { return m_fields; }
    // What the frames and the game's start write of the interface:
    // - drawn this frame: set by the running game's frame before the mouse
    //   information is drawn, cleared by the menus' frame and under the full
    //   console; the tooltips of the running game are drawn only while it
    //   is set;
    // - the video overlay: cleared while a full-screen video plays (nothing
    //   of ours sets it: no overlay is drawn over such a video);
    // - in game and game started: set by a game's start as it takes the
    //   view and as it hands over to the running game;
    // - the fallback HUD: while the GUI and the full-screen radar are both
    //   hidden, the player's stock and energy are drawn as text lines in
    //   their place. On from the start; nothing in the game turns it off.
    bool DrawnThisFrame() const { return m_drawnThisFrame != 0; }
    void SetDrawnThisFrame(bool drawn) { m_drawnThisFrame = drawn ? 1 : 0; }
    int32_t VideoOverlay() const { return m_videoOverlay; }
    void SetVideoOverlay(int32_t word) { m_videoOverlay = word; }
    bool InGame() const { return m_inGame != 0; }
    void SetInGame(bool on) { m_inGame = on ? 1 : 0; }
    bool GameStarted() const { return m_gameStarted != 0; }
    void SetGameStarted(bool on) { m_gameStarted = on ? 1 : 0; }
    bool FallbackHud() const { return m_fallbackHud != 0; }
    void SetFallbackHud(bool on) { m_fallbackHud = on ? 1 : 0; }
    // The GUI is drawn (cg_DrawGUI); off, only the HUD's live parts are.
    bool DrawGUI() const { return m_DrawGUI != 0; }
    void SetDrawGUI(bool on) { m_DrawGUI = on ? 1 : 0; }
    // The canvas is a surface of its own from the next display change
    // (vid_UseSeprate2DSurface).
    void SetSeparateCanvas(bool on) { m_UseSeparate2DSurface = on ? 1 : 0; }

    // The file table the lists and pictures are looked up in (null: the one
    // the file readers default to).
    CVFSTable* FileTable() const { return m_table; }

    // The parts the interface owns.
    // The menu screens' lists and the settings lists (ui/lists/LobbyLists.h).
    CLobbyLists& Lobby() { return m_lobby; }
    // The GUI tree and its screens, the system texts, the edit boxes and the
    // confirm dialog (ui/gui/Screens.h).
    CScreens& Screens() { return m_screens; }
    const CScreens& Screens() const { return m_screens; }
    // The in-game HUD: the radar, the panels, the event messages, the mouse
    // action, the cursor, the overlays and their settings (ui/hud/Hud.h).
    CHud& Hud() { return m_hud; }
    // What a click means on the ground: picking, boxing and the orders given
    // at the mouse (ui/mouse/MouseOrders.h), which the mouse dispatch hands the
    // interface's fields.
    CMouseOrders& Orders() { return m_orders; }
    // Who gets a mouse event, the cursor and the buttons, the selection box
    // and the press under way (ui/mouse/MouseDispatch.h).
    CMouseDispatch& Mouse() { return m_mouse; }
    const CMouseDispatch& Mouse() const { return m_mouse; }
    // The game view's camera (ui/mouse/GameCamera.h).
    CGameCamera& Camera() { return m_camera; }

private:
    struct SQuietRoles;
    // First made, last gone: the other members may reach them as they go.
    std::unique_ptr<SQuietRoles> m_quiet;  // stand-ins for roles not given
    // The canvas's own surface (null while the canvas is the back buffer).
    CE3DSurface* m_Canvas = nullptr;
    uint8_t m_separateCanvas = 0;
    CConsole m_console;
    // Console fonts (the console variables Console_Font_* and
    // Console_Screen_Font_*, saved in Console.cfg).
    int32_t m_ConsoleFontHeight = 11;
    int32_t m_ConsoleFontWidth = 6;
    CStrBuf m_ConsoleFontName;  // "MS Mincho"
    int32_t m_ScreenFontHeight = 13;
    int32_t m_ScreenFontWidth = 0;
    CStrBuf m_ScreenFontName;  // "Tahoma"
    uint8_t m_ScreenFontBold = 1;
    int32_t m_ConsoleLineHeight = 11;
    CE3DFont* m_ConsoleFont = nullptr;
    CE3DFont* m_ScreenFont = nullptr;
    CE3DFont* m_TextFont = nullptr;  // normal
    CE3DFont* m_LargeOutlineFont = nullptr;
    CE3DFont* m_OutlineFont = nullptr;
    CE3DFont* m_clockFont = nullptr;
    CStrBuf m_GUIDir;  // "GUI" below the root by default
    float m_blinkTimer = 0.0f;
    uint8_t m_blink = 0;
    uint8_t m_progressScreen = 0;
    CStrBuf m_statusLine;
    float m_ScrollSpeed = 1.0f;
    int32_t m_animLength = 64;
    uint8_t m_redraw = 0;
    uint8_t m_fullConsole = 0;
    float m_missionTimerEnd = 0.0f;

    // The interface's own state about the mouse and the selection (the
    // pending order, the radar, the selected unit), shared with the mouse
    // orders.
    SInterfaceFields m_fields;
    uint8_t m_DrawGUI = 1;  // cg_DrawGUI
    uint8_t m_drawnThisFrame = 0;
    int32_t m_videoOverlay = 0;
    uint8_t m_inGame = 0;
    uint8_t m_gameStarted = 0;
    uint8_t m_fallbackHud = 1;

    uint8_t m_UseSeparate2DSurface = 0;  // vid_UseSeprate2DSurface

    IWorldFiles* m_files = nullptr;
    CVFSTable* m_table = nullptr;
    IGUIGame* m_guiGame = nullptr;
    IInterfaceScreen* m_screen = nullptr;
    IInterfaceConsole* m_consoleRole = nullptr;
    IInterfaceState* m_state = nullptr;
    CWorld* m_world = nullptr;
    CNetGame* m_net = nullptr;
    CLobbyLists m_lobby{*this};
    CMouseOrders m_orders{m_fields};
    CGameCamera m_camera;
    CHud m_hud{*this};
    CScreens m_screens{*this};
    CMouseDispatch m_mouse{*this};
};
