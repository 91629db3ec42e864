// What the HUD draws over the game view, read back from a real back buffer
// (OpenGL under Xvfb, Mesa's software renderer): a script point's ring and
// "Point %d" label, the radar's mark of it, the label of a unit that waits
// for a signal, a structure's rally point, how long a player keeps the
// network game waiting with the pause message; and the interface's own canvas
// (vid_UseSeprate2DSurface) laid over the back buffer as the frame is
// shown. Skipped where no display server runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/VFSFile.h"
#include "core/VFSTable.h"
#include "e3d/BitmapSurface.h"
#include "e3d/Font.h"
#include "e3d/Video.h"
#include "e3d/View.h"
#include "e3d/Viewport.h"
#include "platform/d3d/D3DDeviceState.h"
#include "tests/support/GLDisplay.h"
#include "tests/support/UnitWorld.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/gui/GUIPackfile.h"
#include "world/World.h"
#include "world/WorldCommands.h"
#include "world/space/WorldGrid.h"
#include "world/units/Unit.h"

namespace {

constexpr int kW = 320, kH = 240;

class CTestScreen : public IInterfaceScreen {
public:
    CE3DSurface* BackSurface() override { return screen ? screen->m_backBuffer : nullptr; }
    void ClearScreen() override {}
    void Redraw() override {}
    CE3DFont* GetFont(const char* face, int width, int height, int weight, int attributes,
                      int outline) override {
        return screen ? screen->GetFont(face, width, height, weight, attributes, uint8_t(outline)) : nullptr;
    }
    CE3DScreen* Screen() override { return screen; }
    CE3DViewport* Viewport() override { return view; }
    CE3DScreen* screen = nullptr;
    CE3DViewport* view = nullptr;
};

class CTestGame : public IGUIGame {
public:
    float FrameTime() override { return 0.05f; }
    float LargestWait() override { return wait; }
    float wait = 0.0f;
};

// A game running its frames (no menu, no editor).
class CRunningGame : public IInterfaceState {
public:
    int32_t GuiWord() override { return 0; }
    int32_t GameState() override { return 2; }
    uint32_t OrderModes() override { return 0; }
    bool MapEditMode() override { return false; }
};

// The map editor on its map.
class CEditingGame : public CRunningGame {
public:
    bool MapEditMode() override { return true; }
};

// A console that draws, with nothing on its command line.
class CDrawnConsole : public IInterfaceConsole {
public:
    uint64_t ClockNow() override { return 0; }
    uint64_t ClockFrequency() override { return 1193182; }
    CCommandInterpreter* Interpreter() override { return nullptr; }
    int CodePage() override { return 1252; }
    bool ConsoleDrawingOff() override { return false; }
    const CEditField* CommandLineEdit() override { return nullptr; }
};

class HudImage : public TTestGLPictures<kW, kH> {
protected:
    HudImage() : view(nullptr) {}
    void SetUp() override {
        if (!screen) TEST_END_WITHOUT_GL();
        std::string error;
        ASSERT_TRUE(w.LoadDemoTemplates(error)) << error;
        w.players->m_local = w.red;
        view.SetRect(0, 0, kW, kH);
        view.m_view->LookAt(D3DVECTOR{0.0f, 30.0f, -20.0f}, D3DVECTOR{0.0f, 0.0f, 0.0f}, 0.0f);
        view.m_view->SetProjection(1.0f, 200.0f, 1.0471976f, float(kW) / float(kH), true);
        view.m_combined = D3D_Multiply(view.m_view->view, view.m_view->projection);
        role.screen = screen;
        role.view = &view;
        SInterfaceRoles roles;
        roles.screen = &role;
        roles.gui = &game;
        ui = std::make_unique<CInterface>(roles);
        ui->SetWorld(&w.world);
        ui->Hud().CreateFonts();
        ClearBack(0, 0, 0);
    }
    void ClearBack(uint8_t r, uint8_t g, uint8_t b) {
        CE3DSurface* back = screen->m_backBuffer;
        ASSERT_TRUE(back->Lock());
        back->ResetClip();
        back->Fill(back->Pack(r, g, b));
        back->Unlock();
    }
    // Skerry's radar picture (a video), from the installation's map box;
    // empty when it is not there.
    static std::string SkerryRadarVideo() {
        const char* build = std::getenv("TESSARAK_BUILD");
        CVFSTable box;
        CVFSFile file;
        if (!build ||
            !box.MountPack((std::string(build) + "/install/Tessarak/Maps/Skerry/MapData.box").c_str()) ||
            !file.Open("radar.bik", CVFSFile::kModeRead, &box))
            return std::string();
        std::string video(file.GetSize(), '\0');
        video.resize(file.Read(&video[0], uint32_t(video.size())));
        return video;
    }
    void LoadSkerryRadar() {
        const std::string video = SkerryRadarVideo();
        ASSERT_FALSE(video.empty());
        ui->Hud().LoadRadar(video.data(), video.size());
    }
    std::vector<int32_t> Pixel(float x, float y, float z) {
        int32_t p[2] = {0, 0};
        view.ProjectPoint(p, D3DVECTOR{x, y, z});
        return {p[0], p[1]};
    }
    // Pixels of the rectangle (within the picture) that pass the test.
    template <class Test>
    int Count(int x0, int y0, int x1, int y1, Test test) {
        const std::vector<uint32_t> picture = Test_BackPicture(screen, kW, kH);
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(kH, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(kW, x1); ++x)
                n += test(Test_RGB(picture[size_t(y * kW + x)]));
        return n;
    }
    static auto Is(int r, int g, int b) {
        return [=](SRGB p) {
            return std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8;
        };
    }

    // The interface as a game running its frames sees it (no menu, no
    // editor): what it says under the mouse depends on it. A console given
    // draws (the game's own console role does not).
    void RunTheGame(IInterfaceConsole* console = nullptr) {
        SInterfaceRoles roles;
        roles.screen = &role;
        roles.gui = &game;
        roles.state = &running;
        roles.console = console;
        ui->SetRoles(roles);
    }

    // Skerry's radar, the GUI hidden, drawn at (0, 0) 128 x 128 until it
    // has opened; false when it does not.
    bool OpenTheCornerRadar() {
        LoadSkerryRadar();
        ui->SetDrawGUI(0);
        CRadar& radar = ui->Hud().Radar();
        const auto open = [&] { return radar.m_RadarPowerState == 0 && radar.m_RadarCloseY < 0.1f; };
        for (int i = 0; i < 400 && !open(); ++i) radar.DrawRadar(screen->m_backBuffer, 0, 0, 128, 128);
        return open();
    }

    // The game running on its screen (1000), loaded from a packfile; with
    // the radar panel bound when asked.
    void ShowTheGameScreen(bool radarPanel) {
        RunTheGame();
        SGUIPack pack;
        pack.root.kind = -1;
        SGUIObjectRecord hud;
        hud.guiId = 1000;
        hud.kind = 3;
        hud.name = "HUD";
        if (radarPanel) {
            SGUIObjectRecord panel;
            panel.kind = 3;
            panel.name = "Radar";
            panel.properties.push_back({"ID", "RadarPanel"});
            hud.children.push_back(panel);
        }
        pack.root.children.push_back(hud);
        ASSERT_TRUE(ui->Screens().LoadGUIPack(pack, "hud", false));
        ui->Screens().MarkScriptsStarted();
        ui->Screens().SetActiveGUI(1000);
        if (radarPanel) ui->Screens().IdentifyPanels();
    }

    // The game running, a tank of the player's selected and leading, the
    // computer's depot at (4, 2) with the mouse over it and every square
    // around it in the given state: the mouse's pixel.
    std::vector<int32_t> TankAndDepotUnderTheMouse(std::vector<SMapCell*>* around = nullptr,
                                                   float reach = 3.0f) {
        RunTheGame();
        CUnit* tank = w.Spawn("Granite_LightTank", -6.0f, -4.0f, w.red);
        CUnit* depot = w.Spawn("Coral_Depot", 4.0f, 2.0f, w.blue);
        EXPECT_TRUE(tank && depot);
        if (!tank || !depot) return {0, 0};
        ui->Orders().Selection().Set({tank->m_objectId});
        ui->Mouse().SetLeadUnit(tank->m_objectId);
        const std::vector<int32_t> p = Pixel(4.0f, 0.5f, 2.0f);
        ui->Mouse().OnMouseEvent(3, p[0], p[1]);
        if (around)
            for (float dx = -reach; dx <= reach; dx += 1.0f)
                for (float dz = -reach; dz <= reach; dz += 1.0f) {
                    int cx = 0, cy = 0;
                    w.grid->m_cellMap.CellOf(4.0f + dx, 2.0f + dz, cx, cy);
                    if (SMapCell* cell = w.grid->m_cellMap.At(cx, cy)) around->push_back(cell);
                }
        return p;
    }

    CUnitWorld w;
    CE3DViewport view;
    CTestScreen role;
    CTestGame game;
    CRunningGame running;
    CEditingGame editing;
    std::unique_ptr<CInterface> ui;
};

}  // namespace

TEST_F(HudImage, AScriptPointShowsItsRingAndNumberedLabelInTheViewAndItsMarkOnTheRadar) {
    ASSERT_TRUE(w.world.Commands().SetScriptPoint(3, 4.0f, 2.0f));
    CE3DSurface* back = screen->m_backBuffer;
    ui->Hud().DrawOrderLines(back);
    const std::vector<int32_t> p = Pixel(4.0f, 0.0f, 2.0f);
    // The ring of radius 11 in full green, the disc of radius 4 in dark green.
    EXPECT_GT(Count(p[0] - 12, p[1] - 12, p[0] + 13, p[1] + 13, Is(0, 255, 0)), 30);
    EXPECT_GT(Count(p[0] - 3, p[1] - 3, p[0] + 4, p[1] + 4, Is(0, 120, 0)), 20);
    // "Point 3" centred above it, over its dark shadow.
    EXPECT_GT(Count(p[0] - 30, p[1] - 30, p[0] + 30, p[1] - 12, Is(0, 255, 0)), 15);
    EXPECT_GT(Count(p[0] - 30, p[1] - 30, p[0] + 30, p[1] - 12, Is(0, 100, 0)), 5);
    // A point not set draws nothing.
    ClearBack(0, 0, 0);
    w.world.Commands().RemoveScriptPoints();
    ui->Hud().DrawOrderLines(back);
    EXPECT_EQ(Count(0, 0, kW, kH, Is(0, 255, 0)), 0);

    // On the radar (Skerry's picture, the GUI hidden: the whole map in the
    // corner, once it has opened), the point is a green plus.
    ASSERT_TRUE(w.world.Commands().SetScriptPoint(3, 4.0f, 2.0f));
    LoadSkerryRadar();
    CRadar& radar = ui->Hud().Radar();
    ASSERT_FALSE(radar.Disabled());
    ui->SetDrawGUI(0);
    const auto open = [&] { return radar.m_RadarPowerState == 0 && radar.m_RadarCloseY < 0.1f; };
    for (int i = 0; i < 400 && !open(); ++i) radar.DrawRadar(back, 0, 0, 128, 128);
    ASSERT_TRUE(open());
    ClearBack(0, 0, 0);
    radar.DrawRadar(back, 0, 0, 128, 128);
    int32_t sx = 0, sy = 0;
    radar.WorldToRadar(4.0f, 2.0f, &sx, &sy);
    const auto greenish = [](SRGB q) { return q.g > 100 && q.r < 20 && q.b < 20; };
    EXPECT_GE(Count(sx - 1, sy - 1, sx + 2, sy + 2, greenish), 5);
    w.world.Commands().RemoveScriptPoints();
    ClearBack(0, 0, 0);
    radar.DrawRadar(back, 0, 0, 128, 128);
    EXPECT_EQ(Count(sx - 1, sy - 1, sx + 2, sy + 2, greenish), 0);
}

TEST_F(HudImage, AUnitWaitingForASignalShowsItsNumberAndAStructureItsRallyPointWhileShiftIsHeld) {
    CUnit* tank = w.Spawn("Granite_LightTank", -4.0f, 0.0f, w.red);
    CUnit* depot = w.Spawn("Granite_Depot", 6.0f, 4.0f, w.red);
    ASSERT_TRUE(tank && depot);
    CE3DSurface* back = screen->m_backBuffer;
    const std::vector<int32_t> t = Pixel(-4.0f, 0.0f, 0.0f);
    // The label's box (its dark green ground, its frame) lies 34 pixels
    // below the unit's centre; none without a signal.
    const auto box = [&] { return Count(t[0] - 10, t[1] + 20, t[0] + 60, t[1] + 60, Is(0, 40, 0)); };
    ui->Hud().DrawOrderLines(back);
    EXPECT_EQ(box(), 0);
    tank->m_waitSignal = 12;
    ui->Hud().DrawOrderLines(back);
    EXPECT_GT(box(), 40);

    // A structure's rally point: a grey ring and disc, only with Shift.
    ASSERT_TRUE(w.world.Commands().Patrol({depot->m_objectId}, 10.0f, -6.0f, 0));
    const std::vector<int32_t> r = Pixel(10.0f, 0.0f, -6.0f);
    const auto rally = [&] { return Count(r[0] - 8, r[1] - 8, r[0] + 9, r[1] + 9, Is(60, 60, 60)); };
    ClearBack(0, 0, 0);
    ui->Hud().DrawOrderLines(back);
    EXPECT_EQ(rally(), 0);
    CMouseDispatch::SMouseState shifted;
    shifted.shift = 1;
    ui->Mouse().SetMouseState(shifted);
    ui->Hud().DrawOrderLines(back);
    EXPECT_GT(rally(), 20);
    EXPECT_GT(Count(r[0] - 2, r[1] - 2, r[0] + 3, r[1] + 3, Is(40, 40, 40)), 8);
}

// With Shift held over a selected tank's path, a later segment offers a
// waypoint and the first one (from the tank to its first order) nothing.
TEST_F(HudImage, OnlyAPathsLaterSegmentsOfferAWaypoint) {
    RunTheGame();
    ui->Screens().SetActiveGUI(1000);
    CUnit* tank = w.Spawn("Granite_LightTank", -8.0f, 0.0f, w.red);
    ASSERT_TRUE(tank);
    for (SMapCell& cell : w.grid->m_cellMap.Cells()) cell.state = 255;
    ui->Orders().Selection().Set({tank->m_objectId});
    ui->Mouse().SetLeadUnit(tank->m_objectId);
    ASSERT_TRUE(w.world.Commands().Move({tank->m_objectId}, 0.0f, -8.0f, 0));
    ASSERT_TRUE(w.world.Commands().Move({tank->m_objectId}, 8.0f, -8.0f, kCommandQueue));
    w.Run(1);
    CMouseDispatch::SMouseState shifted;
    shifted.shift = 1;
    ui->Mouse().SetMouseState(shifted);
    CE3DSurface* back = screen->m_backBuffer;
    const auto actionAt = [&](float x, float z) {
        const std::vector<int32_t> p = Pixel(x, 0.0f, z);
        ui->Mouse().OnMouseEvent(3, p[0], p[1]);
        ui->Hud().DrawOrderLines(back);
        EXPECT_TRUE(ui->Hud().UpdateMouseInfo(back));
        const std::string report = ui->Hud().MouseActionReport()[0];
        return report.substr(0, report.find(','));
    };
    const SObjectView at = [&] {
        SObjectView v;
        EXPECT_TRUE(w.world.Query().Object(tank->m_objectId, &v));
        return v;
    }();
    EXPECT_EQ(actionAt(4.0f, -8.0f), "Mouse action 6");
    EXPECT_TRUE(ui->Hud().OrderHover().m_HoverLineSeen);
    EXPECT_EQ(actionAt((at.x + 0.0f) * 0.5f, (at.z - 8.0f) * 0.5f), "Mouse action 0");
    EXPECT_TRUE(ui->Hud().OrderHover().m_HoverLineBlocked);
}

// A resource spot under the mouse with Shift held gives its text as the
// game view's tooltip once the mouse rests, with nothing selected to give an
// action's; without Shift, or with the mouse off it, none. The full console
// shows it too.
TEST_F(HudImage, AResourceSpotUnderTheMouseGivesItsTooltipWhileShiftIsHeld) {
    RunTheGame();
    ui->Screens().SetActiveGUI(1000);
    ui->Screens().SetLid("SYSLID_VARIOUS_RESOURCESPOT", "Resource spot");
    // The computer's, on unexplored ground: the mouse offers nothing there.
    CUnit* field = w.Spawn("Coral_Depot", 4.0f, 2.0f, w.blue);
    ASSERT_TRUE(field);
    field->m_resourceSpot = new SResourceSpot();  // the unit's to free
    field->m_resourceAmount = 250.0f;
    CE3DSurface* back = screen->m_backBuffer;
    const std::vector<int32_t> p = Pixel(4.0f, 0.0f, 2.0f);
    const auto tooltip = [&](bool shift, int32_t dx) {
        CMouseDispatch::SMouseState state;
        state.shift = shift ? 1 : 0;
        ui->Mouse().SetMouseState(state);
        ui->Mouse().OnMouseEvent(3, p[0] + dx, p[1]);
        for (int i = 0; i < 30; ++i) ASSERT_TRUE(ui->Hud().UpdateMouseInfo(back));
        ClearBack(0, 0, 0);
        ui->Hud().DrawOrderLines(back);
        EXPECT_EQ(ui->Hud().OrderHover().m_ResourceSpotHover, shift && dx == 0);
        ClearBack(0, 0, 0);
        ui->Hud().DrawTooltips(back);
    };
    // The tooltip's dark green box under the mouse.
    const auto box = [&](int32_t dx) {
        return Count(p[0] + dx - 4, p[1] + 18, p[0] + dx + 80, p[1] + 36, Is(0, 40, 0));
    };
    tooltip(true, 0);
    EXPECT_EQ(ui->Hud().OrderHover().m_HoverText, "Resource spot");
    EXPECT_GT(box(0), 100);
    tooltip(false, 0);
    EXPECT_EQ(box(0), 0);
    tooltip(true, 12);
    EXPECT_EQ(box(12), 0);
    // The full console's draw lays the mouse information over it, unless it
    // is told to leave it to the frame.
    CDrawnConsole drawn;
    RunTheGame(&drawn);
    tooltip(true, 0);
    ui->Console().Show();
    ClearBack(0, 0, 0);
    ui->DrawConsole(0);
    EXPECT_GT(box(0), 100);
    ClearBack(0, 0, 0);
    ui->DrawConsole(1);
    EXPECT_EQ(box(0), 0);
}

TEST_F(HudImage, TheInterfacesOwnCanvasComesWithTheNextDisplayChangeAndIsLaidOverTheBackBufferAsItIsShown) {
    CE3DSurface* back = screen->m_backBuffer;
    ClearBack(0, 0, 200);
    EXPECT_EQ(ui->Surface(), back);
    // Set, it waits for the next display change.
    ui->SetSeparateCanvas(1);
    EXPECT_EQ(ui->Surface(), back);
    ui->ReleaseSurfaces();
    CE3DSurface* canvas = ui->Surface();
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(canvas, back);
    ASSERT_TRUE(canvas->Lock());
    canvas->DrawFilledRect(10, 10, 30, 30, 255, 0, 0);
    canvas->Unlock();
    EXPECT_EQ(Count(10, 10, 30, 30, Is(255, 0, 0)), 0);  // not on the back buffer yet
    ui->DrawMouseCursor(back);                           // the frame is shown
    EXPECT_GT(Count(10, 10, 30, 30, Is(255, 0, 0)), 300);
    EXPECT_EQ(Count(40, 40, kW, kH, Is(0, 0, 200)), (kW - 40) * (kH - 40));  // the rest shows through
    // The canvas starts the next frame clear.
    ClearBack(0, 0, 200);
    ui->DrawMouseCursor(back);
    EXPECT_EQ(Count(0, 0, kW, kH, Is(0, 0, 200)), kW * kH);

    // Cleared, the back buffer again from the next display change on.
    ui->SetSeparateCanvas(0);
    EXPECT_EQ(ui->Surface(), canvas);
    ui->ReleaseSurfaces();
    EXPECT_EQ(ui->Surface(), back);
}

TEST_F(HudImage, APlayerKeepingTheGameWaitingShowsItsSecondsAndThePauseMessageOverABriefWaitNone) {
    CE3DSurface* back = screen->m_backBuffer;
    ui->Screens().SetLid(kSystemTextNames[294], "Game paused");
    // Green text on the centre line at the offset from the screen's middle.
    const auto line = [&](int offset) {
        return Count(kW / 2 - 80, kH / 2 + offset - 2, kW / 2 + 80, kH / 2 + offset + 24, Is(0, 255, 0));
    };
    struct SCase {
        float wait;
        bool shown;
    };
    for (const SCase& c : {SCase{0.0f, false}, SCase{1.2f, false}, SCase{2.5f, true}, SCase{61.0f, true}}) {
        SCOPED_TRACE(c.wait);
        game.wait = c.wait;
        ClearBack(0, 0, 0);
        ui->Hud().DrawOrderLines(back);
        if (c.shown) {
            EXPECT_GT(line(64), 10);  // the seconds
            EXPECT_GT(line(32), 10);  // the pause message
        } else {
            EXPECT_EQ(Count(0, 0, kW, kH, Is(0, 255, 0)), 0);
        }
    }
    // The seconds are the wait's, to a tenth: "2.5 s" is narrower than "61.0 s".
    const auto width = [&](float wait) {
        game.wait = wait;
        ClearBack(0, 0, 0);
        ui->Hud().DrawOrderLines(back);
        const std::vector<uint32_t> picture = Test_BackPicture(screen, kW, kH);
        int left = kW, right = -1;
        for (int y = kH / 2 + 62; y < kH / 2 + 88 && y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (Is(0, 255, 0)(Test_RGB(picture[size_t(y * kW + x)]))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    EXPECT_LT(width(2.5f) + 4, width(61.0f));
}

// The system's warnings name the system computer as their sender: low
// resources from the HUD's frame, low power from the radar's.
TEST_F(HudImage, LowResourcesAndLowPowerAreTheSystemComputersWarnings) {
    std::vector<std::string> lines;
    ui->Console().Init(100, 17, 8);
    ui->Console().SetLineSink([](void* user, const char* text, int, int, int,
                                 bool) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                              &lines);
    ui->Screens().SetLid("SYSLID_GENERAL_SYSTEMCOMPUTER", "Computer");
    ui->Screens().SetLid("SYSLID_EVENT_LOWRESOURCES", "%s Resources are low %s");
    ui->Screens().SetLid("SYSLID_EVENT_LOWPOWER", "%s Low power %s");
    LoadSkerryRadar();
    w.Tick();  // the game's time runs
    w.red->m_resources = 100.0f;
    w.red->m_energyRatio = 0.2f;
    CE3DSurface* back = screen->m_backBuffer;
    ui->Hud().DrawHUD(back);
    ui->Hud().Radar().DrawRadar(back, 0, 0, 128, 128);
    const auto said = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(said("Computer : Resources are low")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(said("Computer : Low power")) << ::testing::PrintToString(lines);
}

// Ground the player has not seen, and ground seen but hidden now, are said
// so under the mouse whatever is selected: with nothing selected too.
TEST_F(HudImage, HiddenAndUnexploredGroundAreSaidWithNothingSelected) {
    RunTheGame();
    const std::vector<int32_t> p = Pixel(2.0f, 0.0f, 1.0f);
    ui->Mouse().OnMouseEvent(3, p[0], p[1]);
    int cx = 0, cy = 0;
    w.grid->m_cellMap.CellOf(2.0f, 1.0f, cx, cy);
    ASSERT_NE(w.grid->m_cellMap.At(cx, cy), nullptr);
    ASSERT_TRUE(ui->Orders().Selection().Ids().empty());
    const struct {
        uint8_t state;
        const char* said;
    } cases[] = {{100, "Mouse action 19,"}, {150, "Mouse action 2,"}, {255, "Mouse action 0,"}};
    for (const auto& c : cases) {
        w.grid->m_cellMap.At(cx, cy)->state = c.state;
        ASSERT_TRUE(ui->Hud().UpdateMouseInfo(screen->m_backBuffer));
        const std::string report = ui->Hud().MouseActionReport()[0];
        EXPECT_EQ(report.rfind(c.said, 0), 0u) << int(c.state) << ": " << report;
    }
}

// With a tank selected, the computer's building under the mouse is offered
// to attack once the view draws it as seen: its ground watched now or
// fading (above 128), whatever the square the mouse's ray meets; a right
// click on ground never seen is a move into the unknown, where no building
// is drawn.
TEST_F(HudImage, ABuildingIsOfferedToAttackOnceTheViewDrawsIt) {
    // Every square the mouse may point at around the building, and the
    // building's own ground.
    std::vector<SMapCell*> cells;
    TankAndDepotUnderTheMouse(&cells, 7.0f);
    ASSERT_FALSE(cells.empty());
    const struct {
        uint8_t state;
        const char* said;
    } cases[] = {{100, "Mouse action 19,"},
                 {150, "Mouse action 4,"},
                 {199, "Mouse action 4,"},
                 {200, "Mouse action 4,"},
                 {255, "Mouse action 4,"}};
    for (const auto& c : cases) {
        for (SMapCell* cell : cells) cell->state = c.state;
        ASSERT_TRUE(ui->Hud().UpdateMouseInfo(screen->m_backBuffer));
        const std::string report = ui->Hud().MouseActionReport()[0];
        EXPECT_EQ(report.rfind(c.said, 0), 0u) << int(c.state) << ": " << report;
    }
}

// A forced attack led by a unit that fires from where it stands (a gun
// tower) says the point is out of reach beyond the tower's fire range, and
// is the attack within it; a tank, which drives there, is never out of
// reach. While the scene halts (a map loads) the update decides nothing;
// in the map editor the mouse's rest counts for no tooltip.
TEST_F(HudImage, AForcedAttackBeyondAStandingUnitsReachIsOutOfReachAndAHaltedSceneDecidesNothing) {
    RunTheGame();
    CUnit* near = w.Spawn("Granite_GunTower", -6.0f, -4.0f, w.red);
    CUnit* far = w.Spawn("Granite_GunTower", -14.0f, -14.0f, w.red);
    CUnit* tank = w.Spawn("Granite_LightTank", -14.0f, -10.0f, w.red);
    ASSERT_TRUE(near && far && tank);
    const float reach = w.UnitTemplate("Granite_GunTower")->m_fireRange;
    ASSERT_LT(std::hypot(10.0f - -6.0f, 4.0f - -4.0f), reach);
    ASSERT_GT(std::hypot(10.0f - -14.0f, 4.0f - -14.0f), reach);
    const std::vector<int32_t> p = Pixel(10.0f, 0.0f, 4.0f);
    ui->Mouse().OnMouseEvent(3, p[0], p[1]);
    ui->Fields().m_ForcedAction = int32_t(CWorldCommands::kOrderAttack);
    const struct {
        CUnit* lead;
        const char* said;
    } cases[] = {{near, "Mouse action 4,"}, {far, "Mouse action 23,"}, {tank, "Mouse action 4,"}};
    for (const auto& c : cases) {
        ui->Orders().Selection().Set({c.lead->m_objectId});
        ui->Mouse().SetLeadUnit(c.lead->m_objectId);
        ASSERT_TRUE(ui->Hud().UpdateMouseInfo(screen->m_backBuffer));
        const std::string report = ui->Hud().MouseActionReport()[0];
        EXPECT_EQ(report.rfind(c.said, 0), 0u) << c.lead->m_objectId << ": " << report;
    }
    // A halted scene: nothing is decided, the cursor's time stands.
    const float time = ui->Hud().CursorTime();
    w.world.SuppressOrderOverlay(true);
    EXPECT_FALSE(ui->Hud().UpdateMouseInfo(screen->m_backBuffer));
    EXPECT_EQ(ui->Hud().CursorTime(), time);
    w.world.SuppressOrderOverlay(false);
    EXPECT_TRUE(ui->Hud().UpdateMouseInfo(screen->m_backBuffer));
    EXPECT_GT(ui->Hud().CursorTime(), time);
    // The resting mouse counts up its time in the game, not in the editor.
    EXPECT_GT(ui->Hud().HoverTime(), 0.0f);
    SInterfaceRoles roles;
    roles.screen = &role;
    roles.gui = &game;
    roles.state = &editing;
    ui->SetRoles(roles);
    const float rested = ui->Hud().HoverTime();
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(ui->Hud().UpdateMouseInfo(screen->m_backBuffer));
    EXPECT_EQ(ui->Hud().HoverTime(), rested);
}

// The interface's fonts: its text in Tahoma 13, its large captions in
// Tahoma 24 outlined and its outlined text in Tahoma 13; the outlined
// caption is ringed, so drawn in green on green ground its letters stand out
// in their outline's dark.
TEST_F(HudImage, TheInterfaceMakesItsTextAndOutlinedFonts) {
    ui->CreateFonts();
    struct SCase {
        const char* what;
        CE3DFont* font;
        int height;
        int outline;
    } cases[] = {{"text", ui->Font(), 13, 0},
                 {"large", ui->LargeFont(), 24, 1},
                 {"outlined", ui->OutlineFont(), 13, 1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.font, nullptr);
        EXPECT_STREQ(c.font->m_name.GetText(), "Tahoma");
        EXPECT_EQ(c.font->m_reqHeight, c.height);
        EXPECT_EQ(c.font->m_outline, c.outline);
    }
    // The screen messages' font, which no setting made before the display
    // was up, and the mission clock's.
    ASSERT_NE(ui->ScreenFont(), nullptr);
    EXPECT_EQ(ui->ScreenFont()->m_reqHeight, 13);
    ASSERT_NE(ui->ClockFont(), nullptr);
    EXPECT_STREQ(ui->ClockFont()->m_name.GetText(), "Arial");
    EXPECT_EQ(ui->ClockFont()->m_reqHeight, 18);
    ClearBack(0, 200, 0);
    CE3DSurface* back = screen->m_backBuffer;
    ASSERT_TRUE(back->Lock());
    back->SetFont(ui->LargeFont());
    back->DrawGlyphs("WWW", 20, 20, 0, 200, 0, true, false, 0, false);
    back->Unlock();
    EXPECT_GT(Count(0, 0, kW, 80, Is(0, 0, 0)), 40);
}

// A build icon's progress trail: 2 pixels a step, 18 steps a side round a
// 36-pixel square centred across the icon, a mark inside the middle of each
// side passed. Half the production is two sides and 4 steps of the third;
// the whole is the four sides and 8 steps over the first again.
TEST_F(HudImage, TheBuildProgressTrailGoesTwoPixelsAStepEighteenStepsASide) {
    CGUIObject icon(ui.get(), nullptr, false);
    icon.m_ScreenX = 100;
    icon.m_ScreenY = 100;
    icon.m_Size[0] = 40;
    icon.m_Size[1] = 36;
    auto green = [&] { return Count(0, 0, kW, kH, Is(0, 255, 0)); };
    struct SCase {
        float fraction;
        int pixels;
    } cases[] = {{0.0f, 0}, {0.5f, 40 + 2 * 6}, {1.0f, 72 + 4 * 6}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.fraction);
        ClearBack(0, 0, 0);
        ui->Hud().DrawBuildProgress(screen->m_backBuffer, &icon, c.fraction);
        EXPECT_EQ(green(), c.pixels);
    }
    // Half way: the head stands 4 steps along the bottom, from the right.
    ClearBack(0, 0, 0);
    ui->Hud().DrawBuildProgress(screen->m_backBuffer, &icon, 0.5f);
    const std::vector<uint32_t> half = Test_BackPicture(screen, kW, kH);
    auto on = [&](int x, int y) { return Is(0, 255, 0)(Test_RGB(half[size_t(y * kW + x)])); };
    EXPECT_TRUE(on(104, 100));  // the first step
    EXPECT_TRUE(on(138, 136));  // the second side's end
    EXPECT_TRUE(on(130, 136));  // the head
    EXPECT_FALSE(on(128, 136));
    EXPECT_TRUE(on(120, 101) && on(120, 102));  // the top's mark, inside
}

// The load screen's bar: dark segments every 3 pixels across, the bright
// ones over them up to the fraction; a fraction past the end fills the bar
// and no more.
TEST_F(HudImage, TheProgressBarLightsItsSegmentsUpToTheFractionAndNoFurther) {
    struct SCase {
        float fraction;
        int brightColumns, darkColumns;
    } cases[] = {{0.0f, 0, 20}, {0.5f, 10, 10}, {1.0005f, 20, 0}, {2.0f, 20, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.fraction);
        ClearBack(0, 0, 0);
        ui->Hud().DrawProgressBar(screen->m_backBuffer, 100, 100, 130, 104, c.fraction);
        // One row across the bar and past its right end.
        EXPECT_EQ(Count(90, 102, 150, 103, Is(0, 255, 0)), c.brightColumns);
        EXPECT_EQ(Count(90, 102, 150, 103, Is(0, 128, 0)), c.darkColumns);
    }
}

// The forced actions over another player's building, each bit over the
// ones before it in their order (attack, patrol, move, guard, connect,
// repair); and over the box a text is being typed into, no action at all.
TEST_F(HudImage, AForcedActionTakesItsLastBitAndATypedBoxHoldsTheMouse) {
    std::vector<SMapCell*> cells;
    const std::vector<int32_t> p = TankAndDepotUnderTheMouse(&cells);
    for (SMapCell* cell : cells) cell->state = 255;
    auto action = [&] {
        EXPECT_TRUE(ui->Hud().UpdateMouseInfo(screen->m_backBuffer));
        return ui->Hud().MouseActionReport()[0];
    };
    const struct {
        int32_t forced;
        const char* said;
    } cases[] = {{0, "Mouse action 4,"},
                 {CWorldCommands::kOrderAttack | CWorldCommands::kOrderMove, "Mouse action 2,"},
                 {CWorldCommands::kOrderGuard | CWorldCommands::kOrderTow, "Mouse action 13,"},
                 {CWorldCommands::kOrderTow | CWorldCommands::kOrderRepair, "Mouse action 16,"}};
    for (const auto& c : cases) {
        ui->Fields().m_ForcedAction = c.forced;
        const std::string report = action();
        EXPECT_EQ(report.rfind(c.said, 0), 0u) << c.forced << ": " << report;
    }
    ui->Fields().m_ForcedAction = 0;
    // A box under the mouse being typed into.
    CGUIObject box(ui.get(), nullptr, false);
    box.m_Visible = 1;
    box.m_ScreenX = p[0] - 10;
    box.m_ScreenY = p[1] - 5;
    box.m_Size[0] = 40;
    box.m_Size[1] = 12;
    ui->Screens().EnterEditMode(&box);
    ASSERT_EQ(ui->Screens().Mode(), 3);
    EXPECT_EQ(action().rfind("Mouse action 0,", 0), 0u) << action();
    ui->Screens().LeaveEditMode(true);
}

// A builder's building site: in white while the builder is selected, in
// blue while it is not, each only while Shift is held; a selected tank's
// move path shows only then too.
TEST_F(HudImage, AnUnselectedBuildersSiteShowsInBlueWhileShiftIsHeld) {
    CUnit* constructor = w.Spawn("Granite_Constructor", -6.0f, -4.0f, w.red);
    ASSERT_TRUE(constructor);
    CTessarakObjectTemplate* plant = w.world.Edit().FindTemplate("Granite_PowerPlant");
    ASSERT_TRUE(plant);
    ASSERT_TRUE(w.world.Commands().Build(constructor->m_objectId, plant, 8.0f, 6.0f, 0));
    CE3DSurface* back = screen->m_backBuffer;
    const std::vector<int32_t> site = Pixel(8.0f, 0.0f, 6.0f);
    auto outline = [&](int r, int g, int b) {
        ClearBack(0, 0, 0);
        ui->Hud().DrawOrderLines(back);
        return Count(site[0] - 60, site[1] - 60, site[0] + 60, site[1] + 60, Is(r, g, b));
    };
    EXPECT_EQ(outline(0, 0, 255), 0);
    CMouseDispatch::SMouseState shifted;
    shifted.shift = 1;
    ui->Mouse().SetMouseState(shifted);
    EXPECT_GT(outline(0, 0, 255), 20);
    ui->Orders().Selection().Set({constructor->m_objectId});
    EXPECT_EQ(outline(0, 0, 255), 0);
    EXPECT_GT(outline(255, 255, 255), 20);
    ui->Mouse().SetMouseState(CMouseDispatch::SMouseState());
    EXPECT_EQ(outline(255, 255, 255), 0);

    // A selected tank's move: its marker (a green ring) with Shift alone.
    CUnit* tank = w.Spawn("Granite_LightTank", -8.0f, 0.0f, w.red);
    ASSERT_TRUE(tank);
    ui->Orders().Selection().Set({tank->m_objectId});
    ASSERT_TRUE(w.world.Commands().Move({tank->m_objectId}, 4.0f, -6.0f, 0));
    w.Run(1);
    const std::vector<int32_t> to = Pixel(4.0f, 0.0f, -6.0f);
    auto marker = [&] {
        ClearBack(0, 0, 0);
        ui->Hud().DrawOrderLines(back);
        return Count(to[0] - 9, to[1] - 9, to[0] + 10, to[1] + 10, Is(0, 150, 0));
    };
    EXPECT_EQ(marker(), 0);
    ui->Mouse().SetMouseState(shifted);
    EXPECT_GT(marker(), 10);
}

// Over the computer's depot on the radar (the GUI hidden: the whole map in
// the corner) with a tank selected the mouse offers a move, as a right click
// there moves the tank to the radar's place; over the depot in the view it
// offers the attack.
TEST_F(HudImage, OverTheRadarAnEnemysDotIsAPlaceToMoveTo) {
    std::vector<SMapCell*> cells;
    TankAndDepotUnderTheMouse(&cells);
    for (SMapCell* cell : cells) cell->state = 255;
    CE3DSurface* back = screen->m_backBuffer;
    auto said = [&] {
        ui->Hud().DrawOrderLines(back);
        EXPECT_TRUE(ui->Hud().UpdateMouseInfo(back));
        return ui->Hud().MouseActionReport()[0];
    };
    EXPECT_EQ(said().rfind("Mouse action 4,", 0), 0u) << said();
    LoadSkerryRadar();
    CRadar& radar = ui->Hud().Radar();
    ui->SetDrawGUI(0);
    const auto open = [&] { return radar.m_RadarPowerState == 0 && radar.m_RadarCloseY < 0.1f; };
    for (int i = 0; i < 400 && !open(); ++i) radar.DrawRadar(back, 0, 0, 128, 128);
    ASSERT_TRUE(open());
    int32_t sx = 0, sy = 0;
    radar.WorldToRadar(4.0f, 2.0f, &sx, &sy);
    ui->Mouse().OnMouseEvent(3, sx, sy);
    const std::string report = said();
    EXPECT_EQ(report.rfind("Mouse action 2,", 0), 0u) << report;
    EXPECT_NE(ui->Hud().MouseActionReport()[1].find("on the radar"), std::string::npos);
    // A click there (a forced attack's) picks the depot the radar shows, not
    // what stands by the map's corner.
    SObjectView picked;
    ASSERT_TRUE(w.world.Query().Object(ui->Orders().PickObject(sx, sy), &picked));
    EXPECT_NEAR(picked.x, 4.0f, 0.5f);
    EXPECT_NEAR(picked.z, 2.0f, 0.5f);
}

// A selected radar shows its range whoever owns it (here the computer's
// headquarters, selected to look at), and an event's six rings all show
// from the frame they are made, the last and darkest too.
TEST_F(HudImage, ASelectedRadarShowsItsRangeWhoeverOwnsItAndAnEventsRingsShowAtOnce) {
    CUnit* hq = w.Spawn("Coral_Headquarters", 0.0f, 0.0f, w.blue);
    ASSERT_TRUE(hq);
    ui->Orders().Selection().Set({hq->m_objectId});
    CE3DSurface* back = screen->m_backBuffer;
    ui->Hud().DrawOrderLines(back);
    ASSERT_TRUE(OpenTheCornerRadar());
    CRadar& radar = ui->Hud().Radar();
    ClearBack(0, 0, 0);
    radar.DrawRadar(back, 0, 0, 128, 128);
    EXPECT_GT(Count(0, 0, 128, 128, Is(0, 200, 0)), 20);
    radar.m_RadarMessages.clear();
    radar.AddRadarMarker(0.0f, 0.0f, 0);
    ClearBack(0, 0, 0);
    radar.DrawRadar(back, 0, 0, 128, 128);
    EXPECT_GT(Count(0, 0, 128, 128, Is(255, 0, 0)), 20);
    EXPECT_GT(Count(0, 0, 128, 128, Is(55, 0, 0)), 20);
}

// The radar's three surfaces are drawn again once they are marked not
// valid: the explored ground from the cell map, the static objects and the
// composite the radar shows; marked valid, what they hold stands. A square
// the cell map paints shows at the next draw.
TEST_F(HudImage, TheRadarDrawsItsSurfacesAgainOnceTheyAreMarkedNotValid) {
    RunTheGame();
    SMapCell* cells[2] = {nullptr, nullptr};
    int32_t blocks[2][2] = {{0, 0}, {0, 0}};
    const float places[2][2] = {{4.0f, 2.0f}, {-20.0f, 10.0f}};
    for (int i = 0; i < 2; ++i) {
        int cx = 0, cy = 0;
        w.grid->m_cellMap.CellOf(places[i][0], places[i][1], cx, cy);
        cells[i] = w.grid->m_cellMap.At(cx, cy);
        ASSERT_NE(cells[i], nullptr);
        blocks[i][0] = 2 * cx;
        blocks[i][1] = 2 * cy;
    }
    // Fog of war: nothing explored but the first square.
    CCellMap& map = w.grid->m_cellMap;
    for (SMapCell& c : map.Cells()) c.state = c.paint = 0;
    map.m_fogOfWar = true;
    map.m_finished = 0;
    cells[0]->state = 255;
    ASSERT_TRUE(OpenTheCornerRadar());
    CRadar& radar = ui->Hud().Radar();
    CE3DSurface* back = screen->m_backBuffer;
    // The surfaces are laid together while the GUI shows.
    ui->SetDrawGUI(1);
    radar.DrawRadar(back, 0, 0, 128, 128);
    // Whether the composite's block of the square holds any light.
    const auto lit = [&](int i) {
        CE3DSurface* c = radar.m_RadarComposite;
        if (!c->Lock()) return false;
        bool any = false;
        const uint8_t* row = c->Bits() + size_t(blocks[i][1]) * size_t(c->Pitch());
        for (uint32_t b = 0; b < 2 * c->m_bytesPerPixel; ++b)
            any |= row[size_t(blocks[i][0]) * c->m_bytesPerPixel + b] != 0;
        c->Unlock();
        return any;
    };
    uint8_t* valid = ui->Fields().m_radarSurfaceValid;
    EXPECT_TRUE(lit(0));
    EXPECT_FALSE(lit(1));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(valid[i], 1) << i;
    // The surfaces' pictures lost: marked valid, nothing is drawn again ...
    for (CE3DSurface* s : {radar.m_RadarExplored, radar.m_RadarComposite}) {
        s->ResetClip();
        s->Fill(0);
    }
    radar.DrawRadar(back, 0, 0, 128, 128);
    EXPECT_FALSE(lit(0));
    // ... marked not valid (as the HUD's frame does while the radar has no
    // power), the explored ground comes back from the cell map.
    for (int i = 0; i < 3; ++i) valid[i] = 0;
    radar.DrawRadar(back, 0, 0, 128, 128);
    EXPECT_TRUE(lit(0));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(valid[i], 1) << i;
    // The cell map sees a new square: the composite shows it at the next draw.
    cells[1]->state = 255;
    map.Rebuild();
    EXPECT_EQ(valid[SInterfaceFields::kRadarComposite], 0);
    radar.DrawRadar(back, 0, 0, 128, 128);
    EXPECT_TRUE(lit(1));
}

// With control type 1 a left press on the radar moves the camera to the
// place it shows while the button is held; slipping off the radar's edge the
// camera stops at the edge and no selection box starts in the view behind.
// After the release a press in the view starts its box again.
TEST_F(HudImage, ADragOnTheRadarMovesTheCameraUntilTheRelease) {
    ShowTheGameScreen(true);
    ASSERT_NE(ui->Screens().Panel(kPanelRadarPanel), nullptr);
    ASSERT_EQ(w.world.Query().ControlType(), 1);
    ASSERT_TRUE(OpenTheCornerRadar());
    CRadar& radar = ui->Hud().Radar();
    CMouseDispatch::SMouseState held;
    held.left = 1;
    ui->Mouse().SetMouseState(held);
    int32_t sx = 0, sy = 0;
    radar.WorldToRadar(4.0f, 2.0f, &sx, &sy);
    ui->Mouse().OnMouseEvent(0, sx, sy);
    EXPECT_NEAR(ui->Camera().GroundX(), 4.0f, 1.0f);
    EXPECT_NEAR(ui->Camera().GroundZ(), 2.0f, 1.0f);
    EXPECT_EQ(ui->Fields().m_radarDrag, 1);
    // Off the radar's right edge, held: the camera at the edge's place.
    ui->Mouse().OnMouseEvent(0, kW - 20, sy);
    float ex = 0.0f, ez = 0.0f;
    radar.RadarToWorld(127, sy, &ex, &ez);
    EXPECT_NEAR(ui->Camera().GroundX(), ex, 0.01f);
    EXPECT_NEAR(ui->Camera().GroundZ(), ez, 0.01f);
    EXPECT_FALSE(ui->Mouse().BoxActive());
    // The release ends the drag; a press in the view is a box's.
    ui->Mouse().SetMouseState(CMouseDispatch::SMouseState());
    ui->Mouse().OnMouseEvent(1, kW - 20, sy);
    EXPECT_EQ(ui->Fields().m_radarDrag, 0);
    ui->Mouse().SetMouseState(held);
    ui->Mouse().OnMouseEvent(0, kW - 20, sy);
    EXPECT_TRUE(ui->Mouse().BoxActive());
    EXPECT_NEAR(ui->Camera().GroundX(), ex, 0.01f);
}

// With the GUI hidden the running game's frame draws the radar in the top
// right corner (its size the screen portion's) while cg_DrawRadar is on, and
// leaves it out when it is off.
TEST_F(HudImage, TheHiddenGUIsCornerRadarFollowsItsSwitch) {
    ShowTheGameScreen(false);
    LoadSkerryRadar();
    ui->SetDrawGUI(0);
    CRadar& radar = ui->Hud().Radar();
    SInterfaceFields& f = ui->Fields();
    f.m_radarScreenPortion = 0.25f;
    const auto open = [&] { return radar.m_RadarPowerState == 0 && radar.m_RadarCloseY < 0.1f; };
    for (int i = 0; i < 400 && !open(); ++i) ui->Update(1, 0);
    ASSERT_TRUE(open());
    EXPECT_EQ(radar.m_RadarX, kW - kW / 4);
    EXPECT_EQ(radar.m_RadarY, 0);
    EXPECT_EQ(radar.m_RadarWidth, kW / 4);
    EXPECT_EQ(radar.m_RadarHeight, kH / 4);
    ClearBack(0, 0, 0);
    ui->Update(1, 0);
    const auto lit = [](SRGB q) { return q.r + q.g + q.b > 60; };
    const int shown = Count(kW - kW / 4, 0, kW, kH / 4, lit);
    EXPECT_GT(shown, 100);
    // Switched off: the corner stays as the view left it.
    f.m_DrawRadar = 0;
    radar.m_RadarWidth = 0;
    ClearBack(0, 0, 0);
    ui->Update(1, 0);
    EXPECT_EQ(Count(kW - kW / 4, 0, kW, kH / 4, lit), 0);
    EXPECT_EQ(radar.m_RadarWidth, 0);
}

// A GUI object's sequence started sets the movies of its resource table back
// to their first frame (the demo's intro movie).
TEST_F(HudImage, AStartedSequenceRewindsTheMoviesOfItsResources) {
    const char* build = std::getenv("TESSARAK_BUILD");
    ASSERT_TRUE(build);
    std::ifstream in(std::string(build) + "/install/Tessarak/Movies/Intro.bik", std::ios::binary);
    const std::string video((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(video.empty());
    CBitmapSurface* movie = new CBitmapSurface(screen);
    ASSERT_TRUE(movie->LoadVideo(video.data(), uint32_t(video.size())));
    ASSERT_TRUE(movie->m_video && movie->m_video->FrameCount() > 4) << "the picture is no movie of frames";
    CGUIObject owner(ui.get(), nullptr, true);
    owner.m_Resources.push_back(std::make_unique<CImageHandle>());
    owner.m_Resources.back()->m_bitmap = movie;
    movie->m_video->GotoFrame(0);
    const uint32_t first = movie->m_video->FrameNumber();
    movie->m_video->GotoFrame(3);
    ASSERT_GT(movie->m_video->FrameNumber(), first);
    owner.StartSequence();
    EXPECT_EQ(movie->m_video->FrameNumber(), first);
    EXPECT_EQ(owner.m_SequenceRunning, 1);
}

// The mini console writes only inside the GUI's "Console" panel: where the
// screen has none (a menu of its own, this bare game), nothing of it is
// drawn, not even a band of its own.
TEST_F(HudImage, TheMiniConsoleDrawsNothingWithoutAConsolePanel) {
    CDrawnConsole drawn;
    RunTheGame(&drawn);
    ui->CreateFonts();
    CConsole& console = ui->Console();
    console.Init(CConsole::kScrollBackLines, 17, 8);
    for (int i = 0; i < 8; ++i) console.Print("a line of the mini console", false, 255, 255, 255, false);
    console.Show();
    console.m_MiniConsole = 1;
    console.m_miniLines = 5;
    ui->DrawConsole(1);
    EXPECT_EQ(Count(0, 0, kW, kH, [](SRGB p) { return p.r + p.g + p.b > 24; }), 0);
    // The full console over the same lines draws them.
    console.m_MiniConsole = 0;
    ui->DrawConsole(1);
    EXPECT_GT(Count(0, 0, kW, kH, [](SRGB p) { return p.r + p.g + p.b > 24; }), 0);
    ui->SetRoles(SInterfaceRoles{});
}
