// The view, effects (the star field), developer test and debug areas'
// commands through the game's interpreter, with a game view on the
// recording display back end: the camera's turns, tilts and zooms within
// their bounds, centring, events, tracking, the radar's scale and switches,
// the scene's colours, sun and render options as the render takes them,
// the star field over the map, the timings' read-outs, the capture state
// and the local time; one console line for each bad call.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/input/InputManager.h"
#include "app/loop/GameClock.h"
#include "app/view/GameScreen.h"
#include "app/view/GameView.h"
#include "console/CommandInterpreter.h"
#include "core/VFSTable.h"
#include "e3d/Camera.h"
#include "e3d/Emitter.h"
#include "e3d/Frame.h"
#include "e3d/Light.h"
#include "e3d/Viewport.h"
#include "netgame/NetGame.h"
#include "platform/d3d/Recorder.h"
#include "tests/support/CommandConsole.h"
#include "tests/support/SessionPlayers.h"
#include "ui/Interface.h"
#include "world/World.h"
#include "world/WorldCommands.h"
#include "world/objects/TessarakObject.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/sight/ExplosionManager.h"
#include "world/space/WorldGrid.h"
#include "world/templates/ObjectTemplate.h"

namespace {

using Lines = std::vector<std::string>;

class ViewCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        DDraw_SetFactory(&rec);
        view = new CGameView(&game, 0);
        game.SetGameView(view);
        ASSERT_TRUE(view->ChooseDisplay());
        game.SetClock(new CGameClock);
        net = new CNetGame(game.Roles().Net());
        game.SetNetGame(net);
        AddTestRace(net, "Humans");
        game.CreateWorld(&root);
        world = game.World();
        world->Grid().SetMapRect(-64, 64, 64, -64);
        world->Grid().Reset();
        console.Start(game);
        ui = game.Interface();
        game.SetGuiWord(0);
        game.SetGameState(2);
    }
    void TearDown() override {
        console.Stop();
        game.DeleteWorld();
        delete net;
        game.SetNetGame(nullptr);
        delete game.Clock();
        game.SetClock(nullptr);
        game.SetGameView(nullptr);
        delete view;
        DDraw_SetFactory(nullptr);
    }
    Lines Run(const std::string& text) { return console.Run(text.c_str()); }
    // An object of a template of the test's own at (x, 0, z), with an id.
    CTessarakObject* Place(float x, float z) {
        if (!rock) {
            rock = new CTessarakObjectTemplate(&world->Scene(), &root, 1, nullptr);
            rock->m_projectId = 1;
            rock->m_nodeId = 77;
            rock->m_name = "Rock";
        }
        const float at[3] = {x, 0.0f, z};
        return world->Scene().CreateObjectByClass(rock, at, nullptr, world->Scene().m_idTable.NewId());
    }

    CD3DRecorder rec;
    CE3DFrame root{nullptr};
    CGame game{nullptr, "No datafile", g_VFS};
    CGameView* view = nullptr;
    CNetGame* net = nullptr;
    CWorld* world = nullptr;
    CInterface* ui = nullptr;
    CTessarakObjectTemplate* rock = nullptr;
    CCommandConsole console;
};

TEST_F(ViewCommandsTest, TheCameraTurnsTiltsAndZoomsWithinItsBounds) {
    CGameCamera& camera = ui->Camera();
    struct SCase {
        const char* setup;
        const char* command;
        float heading, pitch, zoom;
    };
    // Heading 300 + 100 is 40; 5 - 10 is 355; the tilt stops at 45 and at 1;
    // a zoom that would reach past View_MaxVis (17 x 2.09 > 32) or nearer
    // than 0.3 (17 x 0.0105) keeps the field of view.
    const SCase cases[] = {
        {"View_GameSceneAngle(300);", "MoveSceneAngle(100.0);", 40.0f, 12.0f, 1.0471976f},
        {"View_GameSceneAngle(5);", "MoveSceneAngle(-10.0);", 355.0f, 12.0f, 1.0471976f},
        {"View_GameSceneAngle(10);", "MoveSceneAngle(1070);", 0.0f, 12.0f, 1.0471976f},
        {"View_GameSceneAngleUp(12);", "MoveSceneAngleUp(100.0);", 270.0f, 45.0f, 1.0471976f},
        {"View_GameSceneAngleUp(12);", "MoveSceneAngleUp(-30);", 270.0f, 1.0f, 1.0471976f},
        {"View_GameSceneZoom(1.0471976);", "MultiplyZoom(2.0);", 270.0f, 12.0f, 1.0471976f},
        {"View_GameSceneZoom(1.0471976);", "DivZoom(100.0);", 270.0f, 12.0f, 1.0471976f},
        {"View_GameSceneZoom(1.0);", "DivZoom(2.0);", 270.0f, 12.0f, 0.5f},
        {"View_GameSceneZoom(1.0);", "MultiplyZoom(1.25);", 270.0f, 12.0f, 1.25f},
    };
    for (const SCase& k : cases) {
        Run("View_GameSceneAngle(270); View_GameSceneAngleUp(12); View_GameSceneDistance(17); "
            "View_MaxVis(32);");
        Run(k.setup);
        EXPECT_EQ(Run(k.command), Lines()) << k.command;
        EXPECT_FLOAT_EQ(camera.m_heading, k.heading) << k.command;
        EXPECT_FLOAT_EQ(camera.m_pitch, k.pitch) << k.command;
        EXPECT_FLOAT_EQ(camera.m_zoom, k.zoom) << k.command;
    }
    struct SBad {
        const char* command;
        const char* line;
    };
    const SBad bad[] = {
        {"MoveSceneAngle();", "Error in MoveSceneAngle: To few arguments"},
        {"MoveSceneAngle(abc);", "Error in MoveSceneAngle: Ivalid argument"},
        {"MultiplyRadarScale(abc);", "Error in MultiplyRadarScale: Ivalid argumtent"},
    };
    for (const SBad& k : bad) EXPECT_EQ(Run(k.command), Lines{k.line}) << k.command;
    // A factor of 0 or below, or one that would take the radar's scale out
    // of its range, leaves the view as it was, silently.
    for (const char* call : {"DivZoom(0);", "MultiplyZoom(0);", "MultiplyZoom(-2);", "DivRadarScale(0);",
                             "MultiplyRadarScale(1e30); MultiplyRadarScale(1e30);"})
        EXPECT_EQ(Run(call), Lines()) << call;
    Run("DivRadarScale(1e30);");
    EXPECT_FLOAT_EQ(camera.m_zoom, 1.25f);
    EXPECT_FLOAT_EQ(ui->Hud().Radar().m_RadarScale, 0.5f);
}

TEST_F(ViewCommandsTest, CentringEventsTrackingAndTheRadar) {
    CGameCamera& camera = ui->Camera();
    Run("View_GameSceneCenterX(5); View_GameSceneCenterY(7); Center();");
    EXPECT_EQ(camera.GroundX(), 0.0f);
    EXPECT_EQ(camera.GroundZ(), 0.0f);
    // Over the selected objects' mean place; nothing selected: it stays.
    CTessarakObject* one = Place(10, 20);
    CTessarakObject* two = Place(20, 40);
    camera.LookAt(3, 3);
    Run("CenterSelected();");
    EXPECT_EQ(camera.GroundX(), 3.0f);
    game.Interface()->Orders().Selection().Set({one->m_objectId, two->m_objectId});
    Run("CenterSelected();");
    EXPECT_EQ(camera.GroundX(), 15.0f);
    EXPECT_EQ(camera.GroundZ(), 30.0f);
    // The local player's last event.
    camera.LookAt(0, 0);
    Run("JumpToEvent();");
    EXPECT_EQ(camera.GroundX(), 0.0f);
    game.PostEventMessage(25, PlayersOf(net).m_local->m_ownerId, -12, 9, "");
    Run("JumpToEvent();");
    EXPECT_EQ(camera.GroundX(), -12.0f);
    EXPECT_EQ(camera.GroundZ(), 9.0f);
    // Tracking the first selected object of the list, then not.
    Run("FlipTracking();");
    EXPECT_EQ(camera.m_followed, two->m_objectId);  // the newest is first in the list
    Run("FlipTracking();");
    EXPECT_EQ(camera.m_followed, -1);

    // The radar: the scale it draws by (0.5 before any draw), and its
    // surfaces drawn again after a change of the switches.
    SInterfaceFields& f = ui->Fields();
    f.m_radarSurfaceValid[0] = f.m_radarSurfaceValid[1] = f.m_radarSurfaceValid[2] = 1;
    Run("MultiplyRadarScale(3); DivRadarScale(4);");
    EXPECT_FLOAT_EQ(ui->Hud().Radar().m_RadarScale, 0.375f);
    EXPECT_EQ(f.m_radarSurfaceValid[0], 0);
    EXPECT_EQ(f.m_radarSurfaceValid[1], 1);
    Run("cg_DrawGUI(false);");
    EXPECT_EQ(ui->DrawGUI(), 0);
    EXPECT_EQ(f.m_radarSurfaceValid[1], 0);
    EXPECT_TRUE(ui->Screens().Changed());
    Run("cg_DrawRadar(false); cg_DrawFullScreenRadar(true); cg_RadarScreenPortion(2);");
    EXPECT_EQ(f.m_DrawRadar, 0);
    EXPECT_EQ(f.m_DrawFullScreenRadar, 1);
    EXPECT_FLOAT_EQ(f.m_radarScreenPortion, 0.95f);
}

TEST_F(ViewCommandsTest, TheRenderTakesTheColoursTheSunAndTheRenderOptions) {
    CGameScreen* screen = view->m_screen;
    ASSERT_TRUE(screen && screen->m_mainCamera && screen->m_sun && view->m_viewport);
    const D3DVECTOR sunWas = screen->m_sun->m_light.dvDirection;
    Run("scene_ambinet_red(200); scene_ambinet_green(300); scene_bgcolor_blue(90);"
        "scene_sun_red(128); scene_sun_green(0); scene_sun_heading(2.0); scene_sun_pitch(1.2);"
        "cg_EnableTextures(false); cg_EnableAlphaBlending(0); cg_EnableAntialiasing(1); "
        "cg_EnableDithering(0);"
        "cg_MaxNumLights(3); cg_TextureMagnification(2); cg_TextureMinification(1); cg_TextureMipmapMode(1);"
        "cg_MaxFillMode(2); cg_MaxShadeMode(1);");
    view->ApplySceneSettings();
    EXPECT_EQ(view->m_viewport->m_ambientColor[0], 200);
    EXPECT_EQ(view->m_viewport->m_ambientColor[1], 255);  // the row's range
    EXPECT_EQ(view->m_viewport->m_clearColor[2], 90);
    const SE3DRenderParams& p = screen->m_mainCamera->m_params;
    EXPECT_FALSE(p.texturesOn);
    EXPECT_FALSE(p.alphaBlendingOn);
    EXPECT_TRUE(p.antialiasingOn);
    EXPECT_FALSE(p.ditherOn);
    EXPECT_EQ(p.maxLights, 3);
    EXPECT_EQ(p.maxMagFilter, 2u);
    EXPECT_EQ(p.maxMinFilter, 1u);
    EXPECT_EQ(p.maxMipFilter, uint32_t(D3DTFP_NONE));
    EXPECT_EQ(p.maxFillMode, 2u);
    EXPECT_EQ(p.maxShadeMode, 1u);
    const D3DCOLORVALUE& colour = screen->m_sun->m_light.dcvDiffuse;
    EXPECT_FLOAT_EQ(colour.r, 0.5f);
    EXPECT_FLOAT_EQ(colour.g, 0.0f);
    EXPECT_FLOAT_EQ(colour.b, 1.0f);
    const D3DVECTOR& sunIs = screen->m_sun->m_light.dvDirection;
    EXPECT_TRUE(sunIs.x != sunWas.x || sunIs.y != sunWas.y || sunIs.z != sunWas.z);
    // The far clipping plane follows its row.
    Run("view_FarClipping(40); view_NearClipping(3);");
    EXPECT_EQ(view->m_farMargin, 40.0f);
    EXPECT_EQ(view->m_nearPlane, 3.0f);
}

TEST_F(ViewCommandsTest, TheStarFieldCoversTheMapOnceWhateverItIsMadeAgain) {
    ASSERT_EQ(world->Engine(), view->m_engine);
    CExplosionManager& effects = world->Explosions();
    effects.m_viewEffects = 1;
    // Without a template there is no field.
    Run("Effect_GenerateStars();");
    EXPECT_EQ(effects.StarCount(), 0);
    Run("Emitter_Create (40, 0.0, 0, 1, 0.0, 1.0, 0.0, 50, 0.1, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, "
        "0.0,"
        " 0.0, 0.0, 0.0); Emitter_SetName (\"StarsSmall\");");
    // The map is 128 wide: five cells of 30 each way.
    Run("Effect_GenerateStars();");
    EXPECT_EQ(effects.StarCount(), 25);
    auto emitters = [&] {
        int n = 0;
        for (CE3DFrame* f = root.m_firstChild; f; f = f->m_siblingNext) n += f->m_type == kE3DFrameEmitter;
        return n;
    };
    EXPECT_EQ(emitters(), 25);
    // Again, with one cell of overlap: the old field goes whole.
    Run("Effect_GenerateStars(\"StarsSmall\", 10, -20, 7, 3, 0, 1);");
    EXPECT_EQ(effects.StarCount(), 64);  // from -1 to below 4.27 + 2: 8 each way
    EXPECT_EQ(emitters(), 64);
    // With 1 to 6 arguments "StarsSmall" and the defaults (no overlap), as
    // without any; a name no template has takes "StarsSmall" too; nothing
    // is said.
    for (int n = 1; n <= 6; ++n) {
        std::string call = "Effect_GenerateStars(\"Nothing\"";
        for (int k = 1; k < n; ++k) call += ", 1";
        call += ");";
        EXPECT_EQ(Run(call.c_str()), Lines()) << call;
        EXPECT_EQ(effects.StarCount(), 25) << call;
    }
    EXPECT_EQ(Run("Effect_GenerateStars(\"NoStars\", 10, -20, 7, 3, 0, 1);"), Lines());
    EXPECT_EQ(effects.StarCount(), 64);
}

TEST_F(ViewCommandsTest, DebugAndTestRows) {
    // The capture state the render frame reads.
    Run("Capture_Start();");
    EXPECT_EQ(game.FrameLoop().CaptureMode(), 2);
    EXPECT_EQ(game.FrameLoop().CaptureRate(), 30.0f);
    Run("Capture_Start(12.5);");
    EXPECT_EQ(game.FrameLoop().CaptureRate(), 12.5f);
    Run("SaveScreenCapture();");
    EXPECT_EQ(game.FrameLoop().CaptureMode(), 1);
    Run("Capture_Stop();");
    EXPECT_EQ(game.FrameLoop().CaptureMode(), 0);
    // Capture_Start(0) (and a rate that is no number, which reads 0) starts
    // as the default does: a rate of 0 would divide the clock's step. A rate
    // beyond 1000 is 1000; extra arguments are not read. Nothing is said.
    const struct {
        const char* call;
        float rate;
    } rates[] = {{"Capture_Start(0);", 30.0f},
                 {"Capture_Start(fast);", 30.0f},
                 {"Capture_Start(-5);", 30.0f},
                 {"Capture_Start(5000);", 1000.0f},
                 {"Capture_Start(24, 7);", 24.0f}};
    for (const auto& r : rates) {
        Run("Capture_Stop();");
        EXPECT_EQ(Run(r.call), Lines()) << r.call;
        EXPECT_EQ(game.FrameLoop().CaptureMode(), 2) << r.call;
        EXPECT_EQ(game.FrameLoop().CaptureRate(), r.rate) << r.call;
    }
    Run("Capture_Stop();");

    Lines time = Run("ShowTime();");
    ASSERT_EQ(time.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        time[0], std::regex(R"(Current time is : \d{1,2}:\d{2}:\d{2} \d{1,2}/\d{1,2}, \d{4})")))
        << time[0];
    Lines chars = Run("vid_TestCharSet();");
    ASSERT_EQ(chars.size(), 255u);
    EXPECT_EQ(chars[64], "65 : A");
    EXPECT_EQ(chars[9], "10 :  ");  // a line feed's line stays one line
    Lines sizes = Run("ReportClassSizes();");
    EXPECT_EQ(sizes, (Lines{"CNWEDupPacket 112", "CNWEDataPacket 1712"}));

    // The timings: their stopwatches' lines in their order.
    const std::regex stopwatch(
        R"(([A-Za-z0-9_ ]+) : \d+ \(\d+\.\d{6} s\) \(\d+\.\d{6} ms\) \(\d+\.\d{6} \xB5s\))");
    auto watches = [&](const Lines& lines) {
        Lines names;
        std::smatch m;
        for (const std::string& l : lines)
            if (std::regex_match(l, m, stopwatch)) names.push_back(m[1]);
        return names;
    };
    EXPECT_EQ(watches(Run("TestConsoleCommands();")), (Lines{"Old GetCommand", "New GetCommand"}));
    EXPECT_EQ(watches(Run("TestSQRT();")), (Lines{"NOP", "Normal sqrt", "Fast sqrt"}));
    EXPECT_EQ(watches(Run("TestInt();")),
              (Lines{"Fast conv", "NOP", "Test conv", "Test2 conv", "Threadsafe conv", "Threadsafe 2 conv",
                     "asm conv", "Slow conv"}));
    Lines floats = watches(Run("TestFloat();"));
    ASSERT_EQ(floats.size(), 34u);
    EXPECT_EQ(floats[0], "abs");
    EXPECT_EQ(floats[33], "f_sqrt");
    // The editor's only: never a client's of another machine's game; the
    // host of a game on this machine alone may.
    const uint8_t hosting = net->IsHosting(), connected = net->IsClientConnected();
    net->Session().SetHosting(0);
    net->Session().SetClientConnected(1);
    EXPECT_EQ(Run("ApplyForce(1, 2, 3);"), Lines{"ApplyForce cannot be run at this time or gamestate"});
    net->Session().SetHosting(1);
    net->Session().SetClientConnected(0);
    EXPECT_EQ(Run("ApplyForce(1, 2, 3);"), Lines());  // fewer than four: nothing
    // A mass that is not a number is 0: the wave is started, with nothing
    // to say.
    EXPECT_EQ(Run("ApplyForce(1, \"heavy\", 3, 4);"), Lines());
    net->Session().SetHosting(hosting);
    net->Session().SetClientConnected(connected);
    Run("perf_Render(1);");
    EXPECT_EQ(game.Variables().perfRender, 1);
}

}  // namespace
