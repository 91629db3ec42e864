// The emitter editor's commands through the game's interpreter: a script in
// the form of the content's Emitters.cfg and EmitterMaterials.cfg builds the
// engine's emitter templates (settings, names, gradients, materials); bad
// arguments are refused with their console line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameServices.h"
#include "app/input/InputManager.h"
#include "app/view/GameView.h"
#include "commands/CommandAreas.h"
#include "console/CommandInterpreter.h"
#include "core/VFSTable.h"
#include "e3d/ColorTable.h"
#include "e3d/Emitter.h"
#include "e3d/EmitterTemplate.h"
#include "e3d/Engine.h"
#include "e3d/Frame.h"
#include "platform/d3d/Recorder.h"
#include "tests/support/CommandConsole.h"
#include "tests/support/TempDir.h"
#include "ui/Interface.h"
#include "world/scene/GameScene.h"
#include "world/templates/GameMaterial.h"
#include "world/templates/Project.h"

namespace {

// Each test gets a game whose view is created while the recorder is the DDraw factory, a project
// list holding the two particle materials, and a console started on the game. TearDown undoes this
// in reverse: the console stops first, then projects and view are unset before they are deleted,
// and the factory is cleared last.
class EmitterCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory is set before the view exists and cleared only after the view is deleted, so
        // the view sees the recorder for its whole life.
        DDraw_SetFactory(&rec);
        view = new CGameView(&game, 0);
        game.SetGameView(view);
        projects = new CProjectList(nullptr, nullptr);
        CProject* project = new CProject(projects, nullptr);
        // Two materials: "SoftParticle" for kScript's lower-case "softparticle" (found regardless
        // of case), and "Particle", which the installed EmitterMaterials.cfg names.
        CGameMaterial* soft = new CGameMaterial(projects, project);
        soft->m_name = "SoftParticle";
        (new CGameMaterial(projects, project))->m_name = "Particle";  // the demo project's
        // The projects must be in place before commands run, because Emitter_SetMaterial resolves
        // its name through them.
        game.SetProjects(projects);
        ip = console.Start(game);
    }
    void TearDown() override {
        console.Stop();
        // The game is detached from the list before the list is deleted, so no command or teardown
        // step reaches a freed list.
        game.SetProjects(nullptr);
        delete projects;
        game.SetGameView(nullptr);
        delete view;
        DDraw_SetFactory(nullptr);
    }
    std::vector<std::string> Run(const char* text) { return console.Run(text); }
    // Template names match regardless of case: "unitsmoke" finds the template named "UnitSmoke".
    CE3DEmitterTemplate* ByName(const char* name) {
        return CE3DEmitterTemplate::From(view->m_engine->FindEmitterTemplateByName(name));
    }
    // Walks every node of the view's engine and counts only those that From() accepts as emitter
    // templates; other kinds of node add nothing.
    int TemplateCount() const {
        int n = 0;
        for (CE3DNode* node = view->m_engine->m_nodes; node; node = node->m_next)
            n += CE3DEmitterTemplate::From(node) != nullptr;
        return n;
    }

    CD3DRecorder rec;
    CGame game{nullptr, "No datafile", g_VFS};
    CGameView* view = nullptr;
    CProjectList* projects = nullptr;
    CCommandInterpreter* ip = nullptr;
    CCommandConsole console;
    std::vector<std::string>& lines = console.lines;
};

using Lines = std::vector<std::string>;

// Two templates, each an Emitter_Create of an id and 21 settings followed by its points and name;
// these apply to the template of the latest create. UnitSmoke's points come with index 1000 before
// 0. Puff's first point has only four values. The material line picks its template by id 3, not by
// the latest create.
const char* const kScript =
    "Emitter_Create (3, 40.0, 0, 1, 0.5, 2.0, 0.5, 200, 0.2, 0.4, 1.5, 6.28, 0.0, 0.1, 0.1, 0.2, 0.3, "
    "-0.2, 0.05, 0.3, 0.1, 2.0);\n"
    "Emitter_AddGradientPoint (1000, 0.2, 0.2, 0.2, 0.0);\n"
    "Emitter_AddGradientPoint (0, 0.5, 0.5, 0.5, 0.8);\n"
    "Emitter_SetName (\"UnitSmoke\");\n"
    "Emitter_Create (7, 10.0, 2, 0, 1.0, 1.0, 0.0, 50, 0.1, 3.14, 1.0, 6.28, 0.0, 1.0, 0.0, 0.0, 0.0, "
    "0.0, 0.0, 0.0, 0.0, 1.0);\n"
    "Emitter_AddGradientPoint (500, 1.0, 0.9, 0.6);\n"
    "Emitter_AddGradientPoint (400, 1.0, 0.9, 0.6, 0.7);\n"
    "Emitter_SetName (\"Puff\");\n"
    "Emitter_SetMaterial (3, \"softparticle\");   // UnitSmoke\n";

TEST_F(EmitterCommandsTest, AScriptBuildsTemplates) {
    EXPECT_EQ(Run(kScript), Lines());
    EXPECT_EQ(TemplateCount(), 2);
    CE3DEmitterTemplate* smoke = ByName("unitsmoke");
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->m_id, 3);
    EXPECT_FLOAT_EQ(smoke->BirthRate, 40.0f);
    EXPECT_EQ(smoke->DeathWish, 0);
    EXPECT_TRUE(smoke->ReuseParticles);
    EXPECT_FLOAT_EQ(smoke->Speed, 0.5f);
    EXPECT_FLOAT_EQ(smoke->LifeTime, 2.0f);
    EXPECT_FLOAT_EQ(smoke->VariableLifeTime, 0.5f);
    EXPECT_EQ(smoke->NumParticles, 200);
    EXPECT_FLOAT_EQ(smoke->Size, 0.2f);
    EXPECT_FLOAT_EQ(smoke->Spread, 0.4f);
    EXPECT_FLOAT_EQ(smoke->SpreadCoofficient, 1.5f);
    EXPECT_FLOAT_EQ(smoke->SpreadAround, 6.28f);
    EXPECT_FLOAT_EQ(smoke->SpreadAroundStart, 0.0f);
    EXPECT_FLOAT_EQ(smoke->SpeedModifier, 0.1f);
    EXPECT_FLOAT_EQ(smoke->PosVariationX, 0.1f);
    EXPECT_FLOAT_EQ(smoke->PosVariationY, 0.2f);
    EXPECT_FLOAT_EQ(smoke->PosVariationZ, 0.3f);
    EXPECT_FLOAT_EQ(smoke->Acceleration, -0.2f);
    EXPECT_FLOAT_EQ(smoke->SizeVariation, 0.05f);
    EXPECT_FLOAT_EQ(smoke->Shrink, 0.3f);
    EXPECT_FLOAT_EQ(smoke->SpeedVariation, 0.1f);
    EXPECT_FLOAT_EQ(smoke->SpeedVariationCoefficient, 2.0f);
    // The gradient in index order, the table filled from it.
    ASSERT_NE(smoke->m_colorTable, nullptr);
    // Points are kept sorted by position, so the head is the one at 0 even though it was added
    // second.
    ASSERT_EQ(smoke->m_colorTable->PointCount(), 2);
    EXPECT_EQ(smoke->m_colorTable->m_points->m_position, 0);
    EXPECT_FLOAT_EQ(smoke->m_colorTable->m_points->m_alpha, 0.8f);
    // Table entries run opposite to positions: entry 999 is position 0 (red 0.5), and entry 0 is
    // position 1000.
    EXPECT_FLOAT_EQ(smoke->m_colorTable->Entry(999)[0], 0.5f);  // gradient position 0
    // The material's name keeps the script's spelling, while the material itself is found
    // case-insensitively.
    EXPECT_STREQ(smoke->m_materialName.GetText(), "softparticle");
    EXPECT_EQ(smoke->m_material, projects->FindMaterialByName("SoftParticle"));

    CE3DEmitterTemplate* puff = ByName("Puff");
    ASSERT_NE(puff, nullptr);
    EXPECT_EQ(puff->m_id, 7);
    EXPECT_EQ(puff->DeathWish, 2);
    EXPECT_FALSE(puff->ReuseParticles);
    // A point takes five values: the line with four adds nothing.
    ASSERT_EQ(puff->m_colorTable->PointCount(), 1);
    EXPECT_EQ(puff->m_colorTable->m_points->m_position, 400);
    EXPECT_FLOAT_EQ(puff->m_colorTable->m_points->m_alpha, 0.7f);
    // No material line names id 7, so Puff has none.
    EXPECT_EQ(puff->m_material, nullptr);

    // Run again: the same numbers are overwritten, one line each.
    EXPECT_EQ(Run("Emitter_Create (3, 5.0, 0, 0, 0.5, 2.0, 0.5, 20, 0.2, 0.4, 1.5, 6.28, 0.0, 0.1, 0.1, "
                  "0.2, 0.3, -0.2, 0.05, 0.3, 0.1, 2.0);"),
              Lines{"Already Created"});
    // A create with an id already in use changes the existing template in place: same object and
    // same count, only the settings are rewritten.
    EXPECT_EQ(TemplateCount(), 2);
    EXPECT_EQ(ByName("UnitSmoke"), smoke);
    EXPECT_FLOAT_EQ(smoke->BirthRate, 5.0f);
    EXPECT_EQ(smoke->NumParticles, 20);
}

TEST_F(EmitterCommandsTest, BadArgumentsAreRefused) {
    Run(kScript);
    CE3DEmitterTemplate* smoke = ByName("UnitSmoke");
    ASSERT_NE(smoke, nullptr);
    // Only an id and 19 settings, two short of Emitter_Create's 22 values.
    const char* const create20 =
        "Emitter_Create (9, 1, 0, 1, 0.5, 2, 0.5, 20, 0.2, 0.4, 1.5, 6.28, 0, 0.1, 0.1, 0.2, 0.3, -0.2, "
        "0.05, "
        "0.3);";
    const struct {
        const char* command;
        Lines lines;
    } cases[] = {
        {"Emitter_Create (9, 1, 0, 1);", {"To few arguments"}},
        {create20, {}},  // the last two settings missing: nothing, silently
        {"Emitter_Create (9, \"many\", 0, 1, 0.5, 2, 0.5, 20, 0.2, 0.4, 1.5, 6.28, 0, 0.1, 0.1, 0.2, 0.3, "
         "-0.2, "
         "0.05, 0.3, 0.1, 2.0);",
         {}},
        {"Emitter_SetMaterial (3);", {"To few arguments"}},
        {"Emitter_SetMaterial (44, \"SoftParticle\");", {"Emitter Template not found"}},
        {"Emitter_SetMaterial (7, \"Glass\");", {"Material Object Not found"}},
        {"Emitter_SetName ();", {"To few arguments"}},
        {"Emitter_AddGradientPoint (1001, 1, 1, 1, 1);", {"Index is not in range (0-1000)"}},
        {"Emitter_AddGradientPoint (-1, 1, 1, 1, 1);", {"Index is not in range (0-1000)"}},
        {"Emitter_AddGradientPoint (-1, 1, 1, 1);", {}},
        {"Emitter_AddGradientPoint (10, 1, 1);", {"To few arguments"}},
        {"Emitter_AddGradientPoint (10, 1, 1, \"red\");", {}},
    };
    // None of the refused lines changes anything: no template 9, Puff still without material,
    // point counts as before. AddGradientPoint with three values says too few. With four values,
    // or with a value that does not read, it is silently ignored. With five values it checks the
    // range.
    for (const auto& c : cases) EXPECT_EQ(Run(c.command), c.lines) << c.command;
    EXPECT_EQ(TemplateCount(), 2);
    EXPECT_EQ(ByName("Puff")->m_material, nullptr);
    EXPECT_EQ(ByName("Puff")->m_colorTable->PointCount(), 1);
    EXPECT_EQ(smoke->m_colorTable->PointCount(), 2);
}

// Any id makes a template; every one of 0 or more is saved (an id beyond
// the editor's stepping range too), one below 0 is not.
TEST_F(EmitterCommandsTest, AnyIdMakesATemplateAndEveryIdOfZeroOrMoreIsSaved) {
    CTempDir dir;
    // The placeholder file creates the Special Effects folder under the temporary root that the
    // save writes into.
    ASSERT_TRUE(dir.Write("Units/Special Effects/keep", ""));
    game.LifeCycle().SetRootDir(dir.Win().c_str());
    const std::string settings =
        ", 1, 0, 1, 0.5, 2, 0.5, 20, 0.2, 0.4, 1.5, 6.28, 0, 0.1, 0.1, 0.2, 0.3, -0.2, 0.05, 0.3, 0.1, 2.0);";
    // 1001 and 70000 lie beyond the gradient's 0-1000 index range, and -1 is below it. Each create
    // still becomes the editor's newEmitter.
    for (int id : {1001, -1, 0, 70000}) {
        EXPECT_EQ(Run(("Emitter_Create (" + std::to_string(id) + settings).c_str()), Lines()) << id;
        EXPECT_EQ(game.EmitterEditor().newEmitter, id);
    }
    EXPECT_EQ(TemplateCount(), 4);
    Run("Emitter_SaveSettings();");
    const std::string saved = dir.Read("Units/Special Effects/Emitters.cfg");
    for (const char* id : {"(1001,", "(0,", "(70000,"})
        EXPECT_NE(saved.find(std::string("Emitter_Create ") + id), std::string::npos) << id << saved;
    // A template with a negative id exists in the engine but is left out of the saved file.
    EXPECT_EQ(saved.find("Emitter_Create (-1,"), std::string::npos) << saved;
}

TEST_F(EmitterCommandsTest, TheDemoScriptsMakeTheTemplatesTheGameLooksFor) {
    const char* build = std::getenv("TESSARAK_BUILD");
    ASSERT_NE(build, nullptr) << "run through ctest";
    // The installed copies of the content scripts, under the build's install tree.
    const std::string folder = std::string("Z:") + build + "/install/Tessarak/Units/Special Effects/";
    lines.clear();
    ASSERT_TRUE(ip->ExecuteFile((folder + "Emitters.cfg").c_str()));
    ASSERT_TRUE(ip->ExecuteFile((folder + "EmitterMaterials.cfg").c_str()));
    EXPECT_EQ(lines, Lines());
    for (const char* name : {"UnitSmoke", "Puff", "HarvestEmitter"}) {
        CE3DEmitterTemplate* t = ByName(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_GT(t->m_colorTable->PointCount(), 0) << name;
        // EmitterMaterials.cfg gives all three templates the project's "Particle" material.
        EXPECT_EQ(t->m_material, projects->FindMaterialByName("Particle")) << name;
        EXPECT_TRUE(t->Check()) << name;  // nothing an emitter cannot use
    }
    // Grey smoke: every point of its gradient has equal components.
    for (CE3DGradientPoint* p = ByName("UnitSmoke")->m_colorTable->m_points; p; p = p->m_next) {
        EXPECT_FLOAT_EQ(p->m_red, p->m_green);
        EXPECT_FLOAT_EQ(p->m_green, p->m_blue);
    }
}

TEST_F(EmitterCommandsTest, SavedSettingsRebuildTheSameTemplates) {
    CTempDir dir;
    ASSERT_TRUE(dir.Write("Units/Special Effects/keep", ""));
    game.LifeCycle().SetRootDir(dir.Win().c_str());
    Run(kScript);
    // A template with neither name nor points is still saved, which gives three templates on
    // reload.
    Run("Emitter_Create (5, 1, 0, 1, 0.5, 2, 0.5, 20, 0.2, 0.4, 1.5, 6.28, 0, 0.1, 0.1, 0.2, 0.3, -0.2, "
        "0.05, "
        "0.3, 0.1, 2.0);");  // without a name or points
    const Lines saved = Run("Emitter_SaveSettings();");
    // The save reports two console lines, the first naming the emitters file by its full path.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], "Saving settings to :'" + dir.WinFile("Units/Special Effects/Emitters.cfg") + "'");
    const std::string emitters = dir.Read("Units/Special Effects/Emitters.cfg");
    const std::string materials = dir.Read("Units/Special Effects/EmitterMaterials.cfg");
    // Each saved template starts with a comment line holding its name, and its floats are written
    // with six decimals.
    EXPECT_NE(
        emitters.find("// UnitSmoke\nEmitter_Create (3, 40.000000, 0, 1, 0.500000, 2.000000, 0.500000, 200, "
                      "0.200000,"),
        std::string::npos)
        << emitters;
    // Points are saved in position order (0 before 1000), whatever order they were added in, then
    // the name, then a blank line.
    EXPECT_NE(emitters.find("Emitter_AddGradientPoint (0, 0.500000, 0.500000, 0.500000, 0.800000);\n"
                            "Emitter_AddGradientPoint (1000, 0.200000, 0.200000, 0.200000, 0.000000);\n"
                            "Emitter_SetName (\"UnitSmoke\");\n\n"),
              std::string::npos)
        << emitters;
    // Only templates that have a material get a line in the materials file, here only id 3.
    EXPECT_EQ(materials, "Emitter_SetMaterial (3, \"softparticle\");   // UnitSmoke\n");

    // Into an engine without templates, then saved again: the same files.
    game.SetGameView(nullptr);
    delete view;
    view = new CGameView(&game, 0);
    game.SetGameView(view);
    ASSERT_EQ(TemplateCount(), 0);
    ASSERT_TRUE(ip->ExecuteFile(dir.WinFile("Units/Special Effects/Emitters.cfg").c_str()));
    ASSERT_TRUE(ip->ExecuteFile(dir.WinFile("Units/Special Effects/EmitterMaterials.cfg").c_str()));
    EXPECT_EQ(TemplateCount(), 3);
    EXPECT_EQ(ByName("UnitSmoke")->m_colorTable->PointCount(), 2);
    Run("Emitter_SaveSettings();");
    // Saving what was reloaded reproduces both files byte for byte, so save and load lose nothing
    // between them.
    EXPECT_EQ(dir.Read("Units/Special Effects/Emitters.cfg"), emitters);
    EXPECT_EQ(dir.Read("Units/Special Effects/EmitterMaterials.cfg"), materials);
}

TEST_F(EmitterCommandsTest, EditingSettingsAndGradientPoints) {
    Run(kScript);
    SEmitterEditor& editor = game.EmitterEditor();
    // newEmitter holds the id of the latest create, Puff's 7.
    EXPECT_EQ(editor.newEmitter, 7);
    // Stepping through the templates (numbers 3 and 7) from the selected 1.
    Run("Emitter_PrevEmitter();");
    // Stepping back from 1 stays at 1, since no template has a lower id.
    EXPECT_EQ(editor.selected, 1);
    Run("Emitter_NextEmitter();");
    EXPECT_EQ(editor.selected, 3);
    CE3DEmitterTemplate* smoke = ByName("UnitSmoke");
    Run("Emitter_NextEmitter(); Emitter_NextEmitter();");
    // Two steps from 3 end on 7, the last id.
    EXPECT_EQ(editor.selected, 7);
    Run("Emitter_PrevEmitter();");
    EXPECT_EQ(editor.current, 3);
    // The settings by number: 1 never below 0, 2 always 0, 3 by sign, 7
    // rounded, the rest added.
    const struct {
        int steps;  // NextVariable calls from 1
        const char* value;
    } edits[] = {{0, "-100"}, {1, "5"}, {2, "-1"}, {6, "2.6"}, {7, "0.5"}, {20, "1"}};
    for (const auto& e : edits) {
        editor.variable = 1;
        for (int i = 0; i < e.steps; ++i) Run("Emitter_NextVariable();");
        Run((std::string("Emitter_AddValue(") + e.value + ");").c_str());
    }
    EXPECT_FLOAT_EQ(smoke->BirthRate, 0.0f);
    EXPECT_EQ(smoke->DeathWish, 0);
    EXPECT_FALSE(smoke->ReuseParticles);
    EXPECT_EQ(smoke->NumParticles, 203);
    EXPECT_FLOAT_EQ(smoke->Size, 0.7f);
    EXPECT_FLOAT_EQ(smoke->SpeedVariationCoefficient, 3.0f);
    // Variable 21 is the last: NextVariable stays there, and PrevVariable at 1 stays at 1.
    EXPECT_EQ(editor.variable, 21);
    Run("Emitter_NextVariable();");
    EXPECT_EQ(editor.variable, 21);
    editor.variable = 1;
    Run("Emitter_PrevVariable();");
    EXPECT_EQ(editor.variable, 1);

    // Gradient points: the first without a current one, then by index.
    Run("Emitter_AddRedValue(0.1);");  // no current point: nothing
    EXPECT_FLOAT_EQ(smoke->m_colorTable->m_points->m_red, 0.5f);
    Run("Emitter_NextGradientPoint();");
    // With no current point, the first step takes the lowest position, 0.
    EXPECT_EQ(editor.point, smoke->m_colorTable->m_points);
    Run("Emitter_NextGradientPoint(); Emitter_AddRedValue(0.5); Emitter_AddBlueValue(-0.1);");
    ASSERT_EQ(editor.point->m_position, 1000);
    // Position 1000's red 0.2 + 0.5 = 0.7 and blue 0.2 - 0.1 = 0.1. Entry 0 reflects this at once,
    // because it maps to position 1000.
    EXPECT_FLOAT_EQ(editor.point->m_red, 0.7f);
    EXPECT_FLOAT_EQ(editor.point->m_blue, 0.1f);
    EXPECT_NEAR(smoke->m_colorTable->Entry(0)[0], 0.7f, 1e-3f);  // the table filled again
    Run("Emitter_NextGradientPoint();");                         // none above 1000: the first
    EXPECT_EQ(editor.point->m_position, 0);
    Run("Emitter_PrevGradientPoint();");  // none above 0 below it: the first
    EXPECT_EQ(editor.point->m_position, 0);

    // The overlay shows what the commands work on, each line in its place
    // and colour: the current setting in orange, the point and the count in
    // bright green below the settings.
    const std::vector<SEmitterEditorLine> overlay = game.FrameLoop().EmitterEditorLines();
    // Lines are spaced 10 apart. The settings run from y 100 (BirthRate) to 300 (variable 21).
    // Only variable 1, the current one, is drawn in 255,200,0.
    ASSERT_EQ(overlay.size(), 30u);
    auto is = [&](size_t i, const char* text, int y, int r, int g, int b) {
        EXPECT_EQ(overlay[i].text, text);
        EXPECT_EQ(overlay[i].y, y) << text;
        EXPECT_EQ(overlay[i].r, r) << text;
        EXPECT_EQ(overlay[i].g, g) << text;
        EXPECT_EQ(overlay[i].b, b) << text;
    };
    is(1, "Emitter Template number   : 3", 40, 0, 200, 0);
    is(2, "Name                      : UnitSmoke", 50, 0, 200, 0);
    is(3, "(To change template name write 'Emitter_SetName [TheNameHare]' in the console)", 60, 0, 200, 0);
    is(4, "BirthRate                 : 0.000000", 100, 255, 200, 0);
    is(10, "NumParticles              : 203", 160, 0, 200, 0);
    is(19, "PosVariation Z            : 0.300000", 250, 0, 200, 0);
    is(24, "SpeedVariationCoefficient : 3.000000", 300, 0, 200, 0);
    is(25, "Gradient Point Position   : 0", 330, 0, 255, 0);
    is(26, "Red Value                 : 0.500000", 340, 0, 255, 0);
    // No emitter has been made from any template yet.
    is(29, "Number of Emitters        : 0", 380, 0, 255, 0);
    // The edit mode is the game's variable (0 or 1).
    Run("Emitter_EditMode(1);");
    EXPECT_EQ(game.Variables().emitterEditMode, 1);
    Run("Emitter_EditMode(5);");
    // 5 is outside 0 or 1, and the mode stays 1.
    EXPECT_EQ(game.Variables().emitterEditMode, 1);

    // The emitters made from a template take its settings again.
    CE3DFrame* root = new CE3DFrame(nullptr);
    // The emitter needs a world with a root frame. DeleteWorld runs before the root is deleted.
    game.CreateWorld(root);
    CE3DEmitter* emitter = new CE3DEmitter(root, smoke);
    // editor.variable is still 1 after the steps above, so the template's birth rate goes from 0
    // to 0.25. The existing emitter keeps its copy until Emitter_UpdateSettings pushes the
    // template's settings into it.
    Run("Emitter_AddValue(0.25);");  // variable 1: the birth rate
    EXPECT_FLOAT_EQ(emitter->m_birthRate, 0.0f);
    Run("Emitter_UpdateSettings();");
    EXPECT_FLOAT_EQ(emitter->m_birthRate, 0.25f);
    game.DeleteWorld();
    delete root;
}

TEST(EmitterCommandsNoTemplate, NameAndPointsWaitForACreate) {
    // Before any Emitter_Create there is no current template: nothing
    // changes, nothing breaks, also without a 3D engine.
    CGame game{nullptr, "No datafile", g_VFS};
    // Commands are installed before the interpreter registers them. No view is made, so the game
    // has no engine.
    Commands_Install();
    Game_CreateInput(&game);
    CCommandInterpreter* ip = game.InputManager()->Interpreter();
    ip->RegisterAllCommands();
    // The name, point and material lines come before any create, and the create itself has no
    // engine to hold a template. The test passes if the run returns and the engine is still
    // absent.
    ip->Execute(
        false,
        "Emitter_SetName(\"X\"); Emitter_AddGradientPoint(0, 1, 1, 1, 1); Emitter_SetMaterial(1, \"X\");"
        "Emitter_Create (3, 40.0, 0, 1, 0.5, 2.0, 0.5, 200, 0.2, 0.4, 1.5, 6.28, 0.0, 0.1, 0.1, 0.2, "
        "0.3, -0.2, 0.05, 0.3, 0.1, 2.0);");
    EXPECT_EQ(game.Engine(), nullptr);
    Game_DeleteInput(&game);
}

}  // namespace
