#include "ui/Interface.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "e3d/BitmapSurface.h"
#include "e3d/Font.h"
#include "e3d/Surface.h"
#include "netgame/NetGame.h"
#include "netgame/lobby/MasterClient.h"
#include "platform/input/Clipboard.h"
#include "ui/GUIRoles.h"
#include "ui/lists/SettingsLists.h"
#include "world/World.h"
#include "world/WorldRoles.h"

namespace {

class CNoScreen : public IInterfaceScreen {
public:
    CE3DSurface* BackSurface() override { return nullptr; }
    void ClearScreen() override {}
    void Redraw() override {}
    CE3DFont* GetFont(const char*, int, int, int, int, int) override { return nullptr; }
    CE3DScreen* Screen() override { return nullptr; }
    CE3DViewport* Viewport() override { return nullptr; }
};

// A console that never draws, on a clock of its own rate that stands.
class CNoConsole : public IInterfaceConsole {
public:
    uint64_t ClockNow() override { return 0; }
    uint64_t ClockFrequency() override { return 1193182; }
    CCommandInterpreter* Interpreter() override { return nullptr; }
    int CodePage() override { return 1252; }
    bool ConsoleDrawingOff() override { return true; }
    const CEditField* CommandLineEdit() override { return nullptr; }
};

// The lobby, with no modes held.
class CLobbyState : public IInterfaceState {
public:
    int32_t GuiWord() override { return 1; }
    int32_t GameState() override { return 0; }
    uint32_t OrderModes() override { return 0; }
    bool MapEditMode() override { return false; }
};

}  // namespace

// The stand-ins an interface keeps for the roles it was not given.
struct CInterface::SQuietRoles {
    CPlainWorldFiles files;
    CNoScreen screen;
    CNoConsole console;
    CLobbyState state;
    IGUIGame game;
};

CInterface::CInterface(const SInterfaceRoles& roles) {
    SetRoles(roles);
    m_console.SetHost(this);
    m_console.m_messageLinesSetting = m_hud.MessageLinesSetting();
    m_ConsoleFontName.Assign("MS Mincho");
    m_ScreenFontName.Assign("Tahoma");
}

CInterface::~CInterface() {
    // The GUI tree goes while the parts its objects reach are still here.
    m_screens.FreeGUI();
    m_screens.FreePictures();
    delete m_Canvas;
    if (m_ConsoleFont) m_ConsoleFont->Release();
    if (m_ScreenFont) m_ScreenFont->Release();
    for (CE3DFont* f : {m_TextFont, m_LargeOutlineFont, m_OutlineFont, m_clockFont})
        if (f) f->Release();
}

void CInterface::SetRoles(const SInterfaceRoles& roles) {
    if (!m_quiet) m_quiet = std::make_unique<SQuietRoles>();
    m_files = roles.files ? roles.files : &m_quiet->files;
    m_screen = roles.screen ? roles.screen : &m_quiet->screen;
    m_consoleRole = roles.console ? roles.console : &m_quiet->console;
    m_state = roles.state ? roles.state : &m_quiet->state;
    m_guiGame = roles.gui ? roles.gui : &m_quiet->game;
    m_screens.SetSound(roles.guiSound);
    m_table = roles.table;
}

int32_t CInterface::GuiWord() {
    return m_state->GuiWord();
}

CE3DScreen* CInterface::Screen() {
    return m_screen->Screen();
}

const char* CInterface::GetPath(const char* subFolder, const char* name) {
    return m_files->GetPath(subFolder, name);
}

void CInterface::SetWorld(CWorld* world) {
    // The old world's cell map paints no radar of this interface any more.
    if (m_world && m_world != world) m_world->SetRadarPainter(nullptr);
    m_world = world;
    m_orders.SetWorld(world);
    m_orders.SetRadar(&m_hud.Radar());
    if (world && !m_hud.Radar().Disabled()) world->SetRadarPainter(&m_hud.Radar());
}

// ---------------------------------------------------------------------------
// The console's host

uint64_t CInterface::ConsoleClockNow() {
    return m_consoleRole->ClockNow();
}

uint64_t CInterface::ConsoleClockFrequency() {
    return m_consoleRole->ClockFrequency();
}

CCommandInterpreter* CInterface::ConsoleInterpreter() {
    return m_consoleRole->Interpreter();
}

void CInterface::ConsoleSendChat(const char* text) {
    CNetGame* net = m_net;
    if (!net) return;
    net->Lobby().ChatAsLocal(text,
                             net->Session().Master() ? net->Session().Master()->m_chatWith.GetText() : "*");
}

IConsoleHost::EClipboard CInterface::ConsoleGetClipboard(CStrBuf& out) {
    std::string text;
    EClipboardResult result = Clipboard_GetText(text, m_consoleRole->CodePage());
    if (result == CLIPBOARD_NOT_TEXT) return kClipboardNotText;
    if (result != CLIPBOARD_OK) return kClipboardOpenFailed;
    out.Assign(text.c_str());
    return kClipboardOk;
}

bool CInterface::ConsoleSetClipboard(const char* text) {
    return Clipboard_SetText(text, std::strlen(text), m_consoleRole->CodePage()) == CLIPBOARD_OK;
}

void CInterface::ConsoleVisibilityChanged() {
    m_redraw = 1;
}

void CInterface::ConsoleRenderNow(bool flag) {
    if (m_consoleRole->ConsoleDrawingOff()) return;
    m_screen->ClearScreen();
    DrawConsole(flag ? 1 : 0);
    m_screen->Redraw();
}

// ---------------------------------------------------------------------------

CE3DSurface* CInterface::Surface() {
    CE3DSurface* back = m_screen->BackSurface();
    if (!m_separateCanvas || !back) return back;
    if (m_Canvas && (m_Canvas->m_width != back->m_width || m_Canvas->m_height != back->m_height)) {
        delete m_Canvas;
        m_Canvas = nullptr;
    }
    if (!m_Canvas) {
        // A surface of its own, transparent where nothing was drawn; when it
        // cannot be had the back buffer it is.
        m_Canvas = new CE3DSurface(back->Screen());
        if (!m_Canvas->Create(back->m_width, back->m_height, false) ||
            !m_Canvas->SetColorKey(kCanvasKey[0], kCanvasKey[1], kCanvasKey[2])) {
            delete m_Canvas;
            m_Canvas = nullptr;
            m_separateCanvas = 0;
            return back;
        }
        m_Canvas->ResetClip();
        m_Canvas->Fill(m_Canvas->Pack(kCanvasKey[0], kCanvasKey[1], kCanvasKey[2]));
    }
    return m_Canvas;
}

void CInterface::ComposeCanvas(CE3DSurface* target) {
    if (!m_Canvas || !target || target == m_Canvas) return;
    m_Canvas->ResetClip();
    m_Canvas->BltTo(0, 0, target);
    m_Canvas->Fill(m_Canvas->Pack(kCanvasKey[0], kCanvasKey[1], kCanvasKey[2]));
}

CE3DFont* CInterface::BuildFont(const char* face, int width, int height, int weight, int attributes,
                                int outline) {
    return m_screen->GetFont(face, width, height, weight, attributes, outline);
}

void CInterface::PrepareFont(const char* face, int width, int height, int weight, int attributes,
                             int outline) {
    m_screen->PrepareFont(face, width, height, weight, attributes, outline);
}

// The new font is asked for before the old one is let go: a setting that did
// not change (the saved settings are read back at every start) finds the font
// it already has instead of building it again with a warning each time.
void CInterface::RebuildConsoleFont() {
    CE3DFont* old = m_ConsoleFont;
    m_ConsoleFont =
        BuildFont(m_ConsoleFontName.GetText(), m_ConsoleFontWidth, m_ConsoleFontHeight, 400, 4, 0);
    if (old) old->Release();
    if (m_ConsoleFont && m_ConsoleFont->m_height > 0) m_ConsoleLineHeight = m_ConsoleFont->m_height;
}

void CInterface::RebuildScreenFont() {
    CE3DFont* old = m_ScreenFont;
    m_ScreenFont = BuildFont(m_ScreenFontName.GetText(), m_ScreenFontWidth, m_ScreenFontHeight,
                             m_ScreenFontBold ? 700 : 400, 0, 1);
    if (old) old->Release();
}

int CInterface::ConsolePageRows() {
    CE3DSurface* surface = Surface();
    int height = surface ? surface->m_height : 480;
    int line = m_ConsoleLineHeight > 0 ? m_ConsoleLineHeight : 1;
    int rows = height / line - 2;
    return rows > 0 ? rows : 1;
}

void CInterface::CreateFonts() {
    // The interface's faces come with the game: the text and small faces
    // (Tahoma 13), the Asian one (MS Mincho 6 x 11), the outlined set
    // (Tahoma 24 and 13), the console's and the screen messages' as they
    // are set now, and the mission clock's; each is found below, none made
    // with a warning.
    struct SFace {
        const char* name;
        int width, height, weight, attributes, outline;
    };
    const SFace faces[] = {
        {"Tahoma", 0, 13, 400, 0, 0},
        {"MS Mincho", 6, 11, 400, 4, 0},
        {"Tahoma", 0, 24, 400, 0, 1},
        {"Tahoma", 0, 13, 400, 0, 1},
        {m_ConsoleFontName.GetText(), m_ConsoleFontWidth, m_ConsoleFontHeight, 400, 4, 0},
        {m_ScreenFontName.GetText(), m_ScreenFontWidth, m_ScreenFontHeight, m_ScreenFontBold ? 700 : 400, 0,
         1},
        {"Arial", 0, 18, 700, 0, 0},
    };
    for (const SFace& f : faces) PrepareFont(f.name, f.width, f.height, f.weight, f.attributes, f.outline);
    for (CE3DFont** f : {&m_TextFont, &m_LargeOutlineFont, &m_OutlineFont, &m_clockFont})
        if (*f) {
            (*f)->Release();
            *f = nullptr;
        }
    m_TextFont = BuildFont("Tahoma", 0, 13, 400, 0, 0);
    m_LargeOutlineFont = BuildFont("Tahoma", 0, 24, 400, 0, 1);
    m_OutlineFont = BuildFont("Tahoma", 0, 13, 400, 0, 1);
    m_clockFont = BuildFont("Arial", 0, 18, 700, 0, 0);
    if (!m_ConsoleFont) RebuildConsoleFont();
    if (!m_ScreenFont) RebuildScreenFont();
    if (m_GUIDir.IsEmpty()) m_GUIDir.Assign(m_files->GetPath(nullptr, "GUI"));
    m_console.Init(CConsole::kScrollBackLines, 17, 8);
    m_console.LoadPictures(m_screen->Screen(), m_GUIDir.GetText());
    m_hud.CreateFonts();
    // The load screen has its picture before the first load.
    m_screens.SetLoadScreenImage();
}

void CInterface::LoadConsoleBackground() {
    m_console.LoadBackgroundPicture(m_screen->Screen(), m_GUIDir.GetText());
}

void CInterface::ReleaseSurfaces() {
    // The in-game screen's surface is made again at the new size, and the
    // canvas is the back buffer or, when vid_UseSeprate2DSurface is set now,
    // a surface of its own.
    m_screens.ReleaseSurface();
    delete m_Canvas;
    m_Canvas = nullptr;
    m_separateCanvas = m_UseSeparate2DSurface;
    // The first frames at the new size show no cursor.
    m_hud.SkipFrames(kSkipFramesAfterDisplayChange);
}

void CInterface::DrawUnitMouseInfo() {
    // The tooltips of the running game over everything else: the frame that
    // drew it, or the full console.
    if (m_state->GuiWord() == 0 && m_state->GameState() == 2) m_hud.DrawTooltips(Surface());
}

void CInterface::DrawMouseCursor(CE3DSurface* surface) {
    // Outside a running game (the menus) the idle arrow.
    if (m_state->GuiWord() != 0 || m_state->GameState() != 2) m_hud.ShowIdleCursor(m_screens.IdleCursor());
    ComposeCanvas(surface);
    m_hud.DrawMouseCursor(surface);
}

void CInterface::DrawProgressFrame() {
    // The screen's back buffer black; the interface's own surface, when it
    // has one, clear (its colour key), laid over the back buffer as shown.
    CE3DSurface* back = m_screen->BackSurface();
    if (!back) return;
    back->ResetClip();
    back->Fill(0);
    CE3DSurface* surface = Surface();
    if (surface && surface != back) {
        surface->ResetClip();
        surface->Fill(surface->Pack(kCanvasKey[0], kCanvasKey[1], kCanvasKey[2]));
    }
    m_screens.DrawProgressScreen();
}

void CInterface::DrawConsole(int noMouseInfo) {
    CSysScopedLock<CSysMutex> hold(m_console.Mutex());
    if (m_progressScreen) {
        m_screens.DrawProgressScreen();
        return;
    }
    if (m_consoleRole->ConsoleDrawingOff()) return;
    SConsoleDraw d;
    d.canvas = Surface();
    d.font = m_ConsoleFont;
    d.lineHeight = m_ConsoleLineHeight > 0 ? m_ConsoleLineHeight : 11;
    d.commandLine = (m_state->GameState() == 2 && m_state->GuiWord() == 0) || m_state->GuiWord() == 1;
    d.edit = m_consoleRole->CommandLineEdit();
    if (m_fullConsole) m_console.m_MiniConsole = 0;
    // The mini console writes inside the GUI's "Console" panel only: a
    // screen without one shows none of it.
    const CScreens::SPanelRect panel = m_screens.ConsolePanel();
    d.hasPanel = panel.bound != 0;
    d.panelLeft = panel.x;
    d.panelTop = panel.y;
    d.panelRight = panel.x + panel.width;
    d.panelBottom = panel.y + panel.height;
    m_console.Draw(d);
    if (m_console.IsVisible() && !m_console.m_MiniConsole && !noMouseInfo) {
        // The mouse information over the full console.
        m_drawnThisFrame = 0;
        DrawUnitMouseInfo();
    }
}
uint64_t CInterface::ClockNow() {
    return m_consoleRole->ClockNow();
}

uint64_t CInterface::ClockFrequency() {
    return m_consoleRole->ClockFrequency();
}

void CInterface::Update(int inGame, int) {
    m_console.UpdateBlink();
    if (m_progressScreen) {
        m_screens.DrawProgressScreen();
        return;
    }
    m_screens.Update(inGame != 0);
}

void CInterface::AdvanceBlink(float frameTime) {
    m_blinkTimer += frameTime;
    if (m_blinkTimer > 0.5f) {
        m_blinkTimer = 0.0f;
        m_blink = !m_blink;
    }
}
