// The tree check on small trees of its own: a clean tree passes, and each
// kind of fault (an include or a link that reaches up a layer, a library
// linked twice, the linker's cycle resolution, a world source without the
// lockstep guard first, an engine source naming a type of the game, a console
// variable bound to another object's field or through a reference member, a
// global of the game used above the engine, a file off the project's format)
// fails with its line; and a built library above the engine that keeps state
// in a file or a function is named with the variable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

std::string Source() {
    const char* source = std::getenv("TESSARAK_SOURCE");
    return source ? source : ".";
}

struct SFile {
    const char* path;
    const char* text;
};

// A tree that passes: a world source, an application that includes the world
// and binds a console variable of its own, a program main that includes the
// commands above it and hands the core's file table on, links down only; an
// engine type that the world's header declares ahead; a HUD that holds the
// interface by reference.
const SFile kCleanTree[] = {
    {"world/Scene.cpp", "#include \"core/Determinism.h\"\n\n#include \"world/Scene.h\"\n"},
    {"world/Scene.h", "#pragma once\n\nclass CE3DFrame;\n\nclass CScene {};\n"},
    {"e3d/Frame.h", "#pragma once\n\nclass CE3DFrame {};\n"},
    {"app/Game.cpp", "#include \"world/Scene.h\"\n"},
    {"app/Vars.cpp",
     "void CGame::Register() {\n    Add(SCommandRow::Int(\"x\", &m_vars.x, 0, 1, \"\", \"\"));\n}\n"},
    {"app/Tessarak_main.cpp", "#include \"commands/Areas.h\"\n\nCMainApp app(g_VFS);\n"},
    {"ui/hud/Hud.h", "#pragma once\n\nclass CInterface;\n\nclass CHud {\n    CInterface& m_ui;\n};\n"},
    {"cmake/Tessarak.cmake", "set(TESSARAK_DEPS_world    console nwe)\nset(TESSARAK_DEPS_app      ui)\n"},
    {"CMakeLists.txt", "target_link_libraries(ui PUBLIC netgame)\n"},
};

// Writes the clean tree with one file replaced or added, makes it a git work
// tree and runs the check on it (on the libraries in build too, when given).
int Check(const SFile& change, std::string* out, const std::string& build = "") {
    CTempDir dir;
    std::ifstream format(Source() + "/.clang-format");
    dir.Write(".clang-format", std::string(std::istreambuf_iterator<char>(format), {}));
    for (const SFile& f : kCleanTree)
        if (std::string(f.path) != change.path) dir.Write(f.path, f.text);
    if (change.text) dir.Write(change.path, change.text);
    std::string git;
    if (Test_RunShell("cd '" + dir.Path() + "' && git init -q .", &git) != 0) {
        *out = git;
        return -1;
    }
    std::string command = "bash '" + Source() + "/tools/check/tree.sh' '" + dir.Path() + "'";
    if (!build.empty()) command += " '" + build + "'";
    return Test_RunShell(command, out);
}

}  // namespace

TEST(TreeCheck, PassesACleanTreeAndNamesEachFault) {
    const struct {
        SFile change;
        const char* says;  // null: the tree passes
    } cases[] = {
        {{"README", nullptr}, nullptr},  // the clean tree as it stands
        {{"world/Grid.cpp", "#include \"core/Determinism.h\"\n\n#include \"app/Game.h\"\n"},
         "layer: world/Grid.cpp:3 includes app/Game.h (world may not reach app)"},
        {{"netgame/Net.cpp", "#include \"ui/Interface.h\"\n"},
         "layer: netgame/Net.cpp:1 includes ui/Interface.h (netgame may not reach ui)"},
        {{"core/File.cpp", "#include \"e3d/Screen.h\"\n"}, "(core may not reach e3d)"},
        {{"cmake/Tessarak.cmake", "set(TESSARAK_DEPS_world console app)\n"},
         "link: world links app (world may not reach app)"},
        {{"cmake/Tessarak.cmake", "set(TESSARAK_DEPS_ui ui)\n"}, "link: ui links ui (ui may not reach ui)"},
        {{"CMakeLists.txt", "target_link_libraries(netgame PRIVATE core ai)\n"},
         "link: netgame links ai (netgame may not reach ai)"},
        {{"cmake/Tessarak.cmake", "set(TESSARAK_DEPS_app ui world ui)\n"}, "link: app links ui twice"},
        // The interface and the computer players are siblings.
        {{"CMakeLists.txt", "target_link_libraries(ui PUBLIC ai)\n"},
         "link: ui links ai (ui may not reach ai)"},
        {{"cmake/Tessarak.cmake", "set_property(TARGET app PROPERTY LINK_INTERFACE_MULTIPLICITY 3)\n"},
         "link: LINK_INTERFACE_MULTIPLICITY"},
        {{"world/Radar.cpp", "#include \"core/Determinism.h\"\n\n#include \"ui/InterfaceFields.h\"\n"},
         "layer: world/Radar.cpp:3 includes ui/InterfaceFields.h (world may not reach ui)"},
        // Above world/, the world is reached through its door at world/'s top;
        // its family folders are its own, and a door header does not open them.
        {{"ui/Panel.cpp", "#include \"world/WorldQuery.h\"\n"}, nullptr},
        {{"ui/Panel.cpp", "#include \"world/scene/GameScene.h\"\n"},
         "door: ui/Panel.cpp:1 includes world/scene/GameScene.h"},
        {{"commands/Orders.cpp", "#include \"world/World.h\"\n#include \"world/units/Unit.h\"\n"},
         "door: commands/Orders.cpp:2 includes world/units/Unit.h"},
        // No file above world/ opens the players' family, the session's
        // header included: it holds the players through the door's block.
        {{"netgame/NetGame.h", "#pragma once\n\n#include \"world/players/Player.h\"\n"},
         "door: netgame/NetGame.h:3 includes world/players/Player.h"},
        {{"netgame/NetGame.h", "#pragma once\n\n#include \"world/WorldPlayers.h\"\n"}, nullptr},
        {{"netgame/session/GameSocket.cpp",
          "#include \"core/Determinism.h\"\n#include \"world/players/Player.h\"\n"},
         "door: netgame/session/GameSocket.cpp:2 includes world/players/Player.h"},
        {{"world/WorldMap.h", "#pragma once\n\n#include \"world/space/WorldGrid.h\"\n"},
         "door: world/WorldMap.h:3 includes world/space/WorldGrid.h"},
        {{"world/units/Tank.cpp",
          "#include \"core/Determinism.h\"\n\n#include \"world/scene/GameScene.h\"\n"},
         nullptr},
        {{"console/Interpreter.h", "#pragma once\n\n// The owner.\nclass CScene;\n"},
         "engine: console/Interpreter.h:4 names CScene, a type of the game"},
        {{"app/Vars.cpp",
          "void R(CScene* s) {\n    Add(SCommandRow::Float(\"fog\", &s->m_fog, 0, 1, \"\", \"\"));\n}\n"},
         "console: app/Vars.cpp:2 binds \"fog\" to &s->m_fog, a field of another object"},
        // A field of a member held by value is the owner's own; one reached
        // through the class's reference member is another object's.
        {{"ui/Panel.cpp",
          "void CPanel::Register() {\n    Add(SCommandRow::Int(\"y\", &m_ui.y, 0, 1, \"\", \"\"));\n}\n"},
         nullptr},
        {{"ui/hud/HudSettings.cpp",
          "void CHud::Register() {\n    Add(SCommandRow::Int(\"dup\", &m_ui.m_dup, 0, 1, \"\", \"\"));\n}\n"},
         "console: ui/hud/HudSettings.cpp:2 binds \"dup\" to &m_ui.m_dup, a field of another object"},
        // The game's globals: none above the engine; the calls take the game,
        // clock or stack they act on; the core keeps its own file table.
        {{"app/Load.cpp",
          "void L(CGame* g) {\n    Progress_Pop(g->Progress());\n    Game_Printf(g, \"x\");\n}\n"},
         nullptr},
        {{"core/VFSTable.cpp", "CVFSTable g_VFS;\n"}, nullptr},
        {{"app/Load.cpp", "void L() {\n    Progress_Pop();\n}\n"}, "global: app/Load.cpp:2:"},
        {{"commands/Test.cpp", "void T() {\n    Game_Printf(\"x %d\", 1);\n}\n"},
         "global: commands/Test.cpp:2:"},
        {{"commands/Time.cpp", "void T() {\n    Stopwatch_Start(\"load\");\n}\n"},
         "global: commands/Time.cpp:2:"},
        {{"ui/List.cpp", "SVFSEntry* e = g_VFS.Find(\"Maps\");\n"}, "global: ui/List.cpp:1:"},
        {{"app/Game.cpp", "CGame* g_pGame = nullptr;\n"}, "global: app/Game.cpp:1:"},
        {{"ui/Noise.cpp", "int Pick(int n) {\n    return int(Random01() * n);\n}\n"},
         "global: ui/Noise.cpp:2:"},
        {{"ui/Noise.cpp", "float Pick() {\n    return Random01();\n}\n"}, "global: ui/Noise.cpp:2:"},
        {{"ui/Noise.cpp", "int Pick(CRandomStream& s, int n) {\n    return int(s.Random01() * n);\n}\n"},
         nullptr},
        {{"app/loop/Frame.cpp", "bool F() {\n    return g_pMainWindow && !g_StopFlag;\n}\n"},
         "global: app/loop/Frame.cpp:2:"},
        {{"world/Scene.cpp", "#include \"world/Scene.h\"\n"},
         "lockstep: world/Scene.cpp does not include core/Determinism.h first"},
        {{"app/Game.cpp", "int  f( ) { return 0; }\n"}, "format: these files differ"},
    };
    for (const auto& c : cases) {
        std::string out;
        int code = Check(c.change, &out);
        if (!c.says) {
            EXPECT_EQ(code, 0) << c.change.path << "\n" << out;
        } else {
            EXPECT_EQ(code, 1) << c.change.path << "\n" << out;
            EXPECT_NE(out.find(c.says), std::string::npos) << c.says << "\n" << out;
        }
    }
}

// The state check reads what the compiler made: each case is compiled, with
// the compiler that builds the game and its flags for a library, into
// lib<layer>.a of a build folder of its own.
TEST(TreeCheck, RefusesStateKeptInAFileOrFunctionAboveTheEngine) {
    const char* compiler = std::getenv("TESSARAK_CXX");
    ASSERT_NE(compiler, nullptr) << "the test is run with TESSARAK_CXX set";
    const struct {
        const char* library;
        const char* source;
        const char* says;  // null: the library passes
    } cases[] = {
        {"app", "int g_calls;\nint Next() { return ++g_calls; }\n", "state: app/Part.cpp keeps g_calls"},
        {"ui",
         "namespace {\nint Count() {\n    static int s_count = 0;\n    return ++s_count;\n}\n}  // "
         "namespace\n"
         "int Use() { return Count(); }\n",
         "state: ui/Part.cpp keeps (anonymous namespace)::Count()::s_count"},
        {"world",
         "struct SList { int* items = nullptr; int n = 0; };\nSList& Scratch() {\n"
         "    static SList list;\n    return list;\n}\n",
         "state: world/Part.cpp keeps Scratch()::list"},
        // A constant made once at its first use, and a table of constant
        // pointers, are no state; neither is the engine's own state.
        {"netgame",
         "#include <string>\nconst std::string& Name() {\n    static const std::string kName(\"lobby\");\n"
         "    return kName;\n}\nconst char* const kNames[] = {\"a\", \"b\"};\n"
         "const char* NameOf(int i) { return kNames[i & 1]; }\n",
         nullptr},
        {"core", "int g_counter;\nint Next() { return ++g_counter; }\n", "state: no library of the game"},
    };
    for (const auto& c : cases) {
        CTempDir build;
        build.Write("Part.cpp", c.source);
        std::string made;
        const std::string folder = "'" + build.Path() + "'";
        ASSERT_EQ(Test_RunShell(std::string("'") + compiler + "' -std=c++17 -O2 -fPIE -c " + folder +
                                    "/Part.cpp -o " + folder + "/Part.cpp.o && ar qc " + folder + "/lib" +
                                    c.library + ".a " + folder + "/Part.cpp.o",
                                &made),
                  0)
            << made;
        std::string out;
        int code = Check({"README", nullptr}, &out, build.Path());
        if (!c.says) {
            EXPECT_EQ(code, 0) << c.library << "\n" << out;
        } else {
            EXPECT_EQ(code, 1) << c.library << "\n" << out;
            EXPECT_NE(out.find(c.says), std::string::npos) << c.says << "\n" << out;
        }
    }
}
