#include "commands/TestCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/Game.h"
#include "app/GameConsole.h"
#include "app/GameServices.h"
#include "app/loop/GameClock.h"
#include "commands/CommandArgs.h"
#include "commands/CommandContext.h"
#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "core/Math.h"
#include "ui/Interface.h"
#include "world/World.h"
#include "world/WorldQuery.h"

namespace {

// ---- a pressure wave where the mouse points

void Cmd_ApplyForce(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CGame* game = file ? nullptr : GameOf(record);
    CWorld* world = game ? game->World() : nullptr;
    CInterface* ui = game ? game->Interface() : nullptr;
    if (!world || !record->StateAllows()) return;
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (Args_Count(args) < 4) return;  // fewer than four: nothing
    // A value that is not a number is taken as 0 (a wave of mass 0, say).
    for (int i = 0; i < 4; ++i)
        if (!Args_Float(args, i, v[i])) v[i] = 0.0f;
    // The ground point under the mouse (the pick ray meets the ground).
    float ground[3] = {0.0f, 0.0f, 0.0f};
    // (None where the ray misses the ground: no wave.)
    if (!ui || !ui->GetMouseWorldPosition(ui->Mouse().CursorX(), ui->Mouse().CursorY(), ground)) return;
    world->ApplyPressureWave(ground[0], ground[2], v[0], v[1] * 0.001f, v[2], v[3]);
}

// ---- timings. Each loop's result is printed after its stopwatch stops, so
// no loop can be left out by the compiler; the "NOP" loops time the loop
// alone.

constexpr int kIterations = 10000000;

struct SSlot {
    int32_t value = 0;
    void Store(float f) { value = static_cast<int32_t>(std::lrintf(f)); }
};

void ReportConversion(CGame* game, float value, int32_t slot) {
    Game_Printf(game, "ftol expected %d  actual %d %08X\n", static_cast<int32_t>(value), slot,
                static_cast<uint32_t>(slot));
}

void Cmd_TestInt(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (file) return;
    CGame* game = GameOf(record);
    CGameClock* clock = game ? game->Clock() : nullptr;
    constexpr uint32_t kMarker = 0xDEAFBABE;
    // Where two of the ways store their results: storage that outlives the
    // loop (as a global's would), which the compiler must write each time.
    const std::unique_ptr<int32_t> outliving = std::make_unique<int32_t>(0);
    volatile int32_t& shared = *outliving;
    // Round to nearest under the current rounding, into the slot through a
    // pointer, through a global, through a local, through a member; the loop
    // alone; the library's truncating conversion.
    {
        int32_t slot = static_cast<int32_t>(kMarker);
        int32_t* out = &slot;
        float v = 1234.1212f;
        Stopwatch_Start(clock, "Fast conv");
        for (int i = 0; i < kIterations; ++i, v += 1.0f) *out = static_cast<int32_t>(std::lrintf(v));
        Stopwatch_Stop(clock);
        ReportConversion(game, v, slot);
    }
    {
        int32_t slot = static_cast<int32_t>(kMarker);
        float v = 1234.1212f;
        Stopwatch_Start(clock, "NOP");
        for (int i = 0; i < kIterations; ++i) v += 1.0f;
        Stopwatch_Stop(clock);
        ReportConversion(game, v, slot);
    }
    for (const char* name : {"Test conv", "Test2 conv"}) {
        shared = static_cast<int32_t>(kMarker);
        float v = 1234.1212f;
        Stopwatch_Start(clock, name);
        for (int i = 0; i < kIterations; ++i, v += 1.0f) shared = static_cast<int32_t>(std::lrintf(v));
        Stopwatch_Stop(clock);
        ReportConversion(game, v, shared);
    }
    {
        int32_t slot = static_cast<int32_t>(kMarker);
        float v = 1234.1212f;
        Stopwatch_Start(clock, "Threadsafe conv");
        for (int i = 0; i < kIterations; ++i, v += 1.0f) {
            const int32_t local = static_cast<int32_t>(std::lrintf(v));
            slot = local;
        }
        Stopwatch_Stop(clock);
        ReportConversion(game, v, slot);
    }
    {
        SSlot slot;
        slot.value = static_cast<int32_t>(kMarker);
        float v = 1234.1212f;
        Stopwatch_Start(clock, "Threadsafe 2 conv");
        for (int i = 0; i < kIterations; ++i, v += 1.0f) slot.Store(v);
        Stopwatch_Stop(clock);
        ReportConversion(game, v, slot.value);
    }
    {
        // Keeps its result in a local of its own: the slot stays the marker.
        int32_t slot = static_cast<int32_t>(kMarker), own = 0;
        float v = 1235.1212f;
        Stopwatch_Start(clock, "asm conv");
        for (int i = 0; i < kIterations; ++i) {
            v += 1.0f;
            own += static_cast<int32_t>(std::nearbyintf(v)) & 1;
        }
        Stopwatch_Stop(clock);
        volatile int32_t sink = own;  // the result, kept only for the timing
        (void)sink;
        ReportConversion(game, v, slot);
    }
    {
        int32_t slot = static_cast<int32_t>(kMarker);
        float v = 1234.1212f;
        Stopwatch_Start(clock, "Slow conv");
        for (int i = 0; i < kIterations; ++i, v += 1.0f) slot = static_cast<int32_t>(v);
        Stopwatch_Stop(clock);
        ReportConversion(game, v, slot);
    }
}

// The library's function against our own, for one function of one or two
// arguments (the second, where there is one, is 1.5).
struct SFloatTest {
    const char* checkName;  // in the difference lines
    const char* timeName;   // of the library's stopwatch
    float (*library)(float);
    float (*own)(float);
};

float LibAbs(float x) {
    return static_cast<float>(std::abs(static_cast<int32_t>(x)));
}
float OwnAbs(float x) {
    return static_cast<float>(Math_AbsInt(static_cast<int32_t>(x)));
}
float LibAtan2(float x) {
    return std::atan2(x, 1.5f);
}
float OwnAtan2(float x) {
    return Math_Atan2(x, 1.5f);
}
float LibFmod(float x) {
    return std::fmod(x, 1.5f);
}
float OwnFmod(float x) {
    return Math_Fmod(x, 1.5f);
}
float LibPow(float x) {
    return std::pow(x, 1.5f);
}
float OwnPow(float x) {
    return Math_Pow(x, 1.5f);
}
#define TESSARAK_FLOAT_TEST(check, time, fn, own)                                                           \
    {                                                                                                       \
        check, time, [](float x) { return static_cast<float>(std::fn(x)); }, [](float x) { return own(x); } \
    }

void Cmd_TestFloat(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (file) return;
    CGame* game = GameOf(record);
    CGameClock* clock = game ? game->Clock() : nullptr;
    const SFloatTest tests[] = {
        {"abs", "abs", LibAbs, OwnAbs},
        TESSARAK_FLOAT_TEST("acosf", "acos", acos, Math_Acos),
        TESSARAK_FLOAT_TEST("asin", "asin", asin, Math_Asin),
        {"atan2", "atan2", LibAtan2, OwnAtan2},
        TESSARAK_FLOAT_TEST("cosf", "cos", cos, Math_Cos),
        TESSARAK_FLOAT_TEST("coshf", "cosh", cosh, Math_Cosh),
        TESSARAK_FLOAT_TEST("expf", "exp", exp, Math_Exp),
        TESSARAK_FLOAT_TEST("fabsf", "fabs", fabs, Math_Fabs),
        {"fmod", "fmod", LibFmod, OwnFmod},
        TESSARAK_FLOAT_TEST("logf", "log", log, Math_Log),
        TESSARAK_FLOAT_TEST("log10f", "log10", log10, Math_Log10),
        {"pow", "pow", LibPow, OwnPow},
        TESSARAK_FLOAT_TEST("sinf", "sin", sin, Math_Sin),
        TESSARAK_FLOAT_TEST("sinhf", "sinh", sinh, Math_Sinh),
        TESSARAK_FLOAT_TEST("tanf", "tan", tan, Math_Tan),
        TESSARAK_FLOAT_TEST("tanhf", "tanh", tanh, Math_Tanh),
        TESSARAK_FLOAT_TEST("sqrtf", "sqrt", sqrt, Math_Sqrt),
    };
    for (const SFloatTest& t : tests) {
        const bool exact = std::strcmp(t.checkName, "abs") == 0;
        for (float x = -10000.0f; x < 10000.0f; x += 0.5642454f) {
            const float ref = t.library(x), test = t.own(x);
            const bool differs = exact ? ref != test : std::fabs(ref / test - 1.0f) > 0.0001f;
            if (differs) Game_Printf(game, "%s test(%f) differs from ref(%f)\n", t.checkName, test, ref);
        }
        for (int own = 0; own < 2; ++own) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%s", own ? "f_" : "", t.timeName);
            float (*fn)(float) = own ? t.own : t.library;
            double sum = 0.0;
            float x = 0.0f;
            Stopwatch_Start(clock, name);
            for (int i = 0; i < 1000000; ++i, x += 0.05f) sum += fn(x);
            Stopwatch_Stop(clock);
            Game_Printf(game, "%s result %f\n", name, sum);
        }
        Game_PrintAndRender(game, "");
    }
}
#undef TESSARAK_FLOAT_TEST

void Cmd_TestSQRT(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (file) return;
    CGame* game = GameOf(record);
    CGameClock* clock = game ? game->Clock() : nullptr;
    struct SRun {
        const char* name;
        float (*root)(float);
    };
    const SRun runs[] = {{"NOP", nullptr},
                         {"Normal sqrt", [](float x) { return std::sqrt(x); }},
                         {"Fast sqrt", [](float x) { return Math_Sqrt(x); }}};
    for (const SRun& r : runs) {
        float v = 1234.1212f;
        double sum = 0.0;
        Stopwatch_Start(clock, r.name);
        for (int i = 0; i < kIterations; ++i, v += 1.0f)
            if (r.root) sum += r.root(v);
        Stopwatch_Stop(clock);
        Game_Printf(game, "%s result %f\n", r.name, sum);
    }
}

// Every record's name looked up, ten times by walking the list, nine times
// through the hash.
void Cmd_TestConsoleCommands(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (file) return;
    CGame* game = GameOf(record);
    CGameClock* clock = game ? game->Clock() : nullptr;
    CCommandInterpreter* ip = record->GetInterpreter();
    int found = 0;
    Stopwatch_Start(clock, "Old GetCommand");
    for (int pass = 0; pass < 10; ++pass)
        for (CConsoleCommand* c = ip->First(); c; c = c->Next())
            found += ip->GetCommandLinear(c->GetName()) != nullptr;
    Stopwatch_Stop(clock);
    Stopwatch_Start(clock, "New GetCommand");
    for (int pass = 0; pass < 9; ++pass)
        for (CConsoleCommand* c = ip->First(); c; c = c->Next())
            found += ip->GetCommand(c->GetName()) != nullptr;
    Stopwatch_Stop(clock);
    if (found != 19 * ip->GetCount())
        Game_Printf(game, "TestConsoleCommands: %d lookups failed", 19 * ip->GetCount() - found);
}

// ---- read-outs

// Every selected unit, in the scene's order: its template, its position and
// the force of the pushes that wait to act on it.
void Cmd_UnitOut(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CGame* game = GameOf(record);
    CWorld* world = game ? game->World() : nullptr;
    if (file || !world) return;
    std::vector<CWorldQuery::SUnitReadout> units;
    world->Query().UnitReadouts(SelectedIds(game), false, units);
    for (const CWorldQuery::SUnitReadout& u : units) {
        uint32_t bits;
        std::memcpy(&bits, &u.force[0], 4);
        Game_Print(game, "");
        Game_Print(game, "--------------------");
        Game_Printf(game, "%s", u.tmplName);
        Game_Print(game, "--------------------");
        Game_Printf(game, "Position: %f, %f, %f", u.x, u.y, u.z);
        Game_Printf(game, "Force: %f, %f, %f", u.force[0], u.force[1], u.force[2]);
        Game_Printf(game, "* Force.x : %x", bits);
    }
}

// dbg_UnitState (our own row): for every selected unit, in the scene's
// order, what a test or a player checks of it: its template, position,
// health, a harvester's load, whether the view draws it and whether it is
// built; then the local player's resources and what
// it harvested in all. dbg_UnitState(1); prints every unit of the map,
// whoever owns it, in place of the selected ones.
void Cmd_UnitState(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CGame* game = GameOf(record);
    CWorld* world = game ? game->World() : nullptr;
    if (file || !world) return;
    int32_t every = 0;
    if (args && args->count > 0 && !args->arg[0].GetInt(every)) {
        Game_Print(game, "Syntax: dbg_UnitState(); or dbg_UnitState(1);");
        return;
    }
    std::vector<CWorldQuery::SUnitReadout> units;
    world->Query().UnitReadouts(SelectedIds(game), every != 0, units);
    for (const CWorldQuery::SUnitReadout& u : units) {
        Game_Print(game, "");
        Game_Print(game, "--------------------");
        Game_Printf(game, "%s", u.tmplName);
        Game_Print(game, "--------------------");
        Game_Printf(game, "Position: %f, %f, %f", u.x, u.y, u.z);
        Game_Printf(game, "Power: %.1f", u.power);
        if (u.harvester) Game_Printf(game, "Load: %.1f", u.load);
        Game_Printf(game, "Shown: %d", u.shown ? 1 : 0);
        Game_Printf(game, "Complete: %d", u.complete ? 1 : 0);
    }
    // The stock as the resource panel shows it: rounded, never below 0 (a
    // production that took its last share may leave it a little below).
    float resources = 0.0f, harvested = 0.0f;
    if (world->Query().LocalHarvest(&resources, &harvested))
        Game_Printf(game, "Resources: %d, harvested %.0f", std::max(0, int(std::lround(resources))),
                    harvested);
}

// perf_FlipUnit: nothing (no per-unit read-out is kept; the frame
// statistics of perf_Render cover the render).
void Cmd_FlipUnit(CConsoleCommand*, SCommandArgs*, CVFSFile*) {}

// The render frames drawn per second since the last call (or since the
// start-up), the game time, and the clock's averages of the logic tick and
// the drawing over the last 30 of each; while a world runs, the game time
// its ticks have stepped (a fifteenth of a second each, which the clock's
// game time outruns while a busy host's pace lowers the tick rate); then
// the interface frames (menus, lobby) run per second over the same time.
void Cmd_FrameStats(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CGame* game = GameOf(record);
    CGameClock* clock = game ? game->Clock() : nullptr;
    if (file || !clock || clock->m_frequency <= 0.0f) return;
    const CGameFrameLoop::SFrameRates rates =
        game->FrameLoop().TakeFrameRates(clock->Now(), clock->m_startCounter, double(clock->m_frequency));
    CStrBuf world;
    if (game->World())
        world.Format(", world time %.3f s", double(game->World()->Query().GameTime()) / kGameTimeRate);
    Game_Printf(
        game,
        "Frames per second %.1f over %.1f s; logic tick %.3f ms, drawing %.3f ms (averages of 30); frame "
        "%llu, "
        "game time %.3f s%s",
        rates.render, rates.seconds, (double)clock->m_game.sum / 30.0 * 1000.0,
        (double)clock->m_visual.sum / 30.0 * 1000.0,
        static_cast<unsigned long long>(game->FrameLoop().RenderFrames()), (double)clock->m_gameSeconds,
        world.GetText());
    Game_Printf(game, "Interface frames per second %.1f", rates.interface);
}
}  // namespace

void RegisterTestCommands(CCommandInterpreter* ip) {
    CGame* game = GameOf(ip);
    if (!game) return;
    const SCommandRow rows[] = {
        SCommandRow::Function(
            "ApplyForce", Cmd_ApplyForce, "Starts a preassure wave at the position of the mouse",
            "ApplyForce(float SpreadingSpeed, float Mass, float Damage, float DamageRadius);")
            .Mask(8),
        SCommandRow::Function("TestInt", Cmd_TestInt,
                              "Function for testing the speed of diffrent float to int conversions",
                              "TestInt();"),
        SCommandRow::Function("TestFloat", Cmd_TestFloat,
                              "Function for testing the speed of diffrent float functions", "TestFloat();"),
        SCommandRow::Function("TestSQRT", Cmd_TestSQRT,
                              "Function for testing the speed of diffrent square root table functions",
                              "TestSQRT();"),
        SCommandRow::Function("TestConsoleCommands", Cmd_TestConsoleCommands,
                              "Function for testing the speed of diffrent Name lookup functions",
                              "TestConsoleCommands();"),
    };
    CommandTable_Register(ip, rows);
    game->RegisterVariables(ip, {"perf_Render"});
    const SCommandRow more[] = {
        SCommandRow::Function("perf_FlipUnit", Cmd_FlipUnit,
                              "Flips rendering of performance data for the seleted units",
                              "perf_FlipUnit();"),
        SCommandRow::Function("dbg_UnitOut", Cmd_UnitOut, "Outputs debug data for a unit", "dbg_UnitOut();"),
        // The developer's rows of our own.
        SCommandRow::Function("dbg_FrameStats", Cmd_FrameStats,
                              "Prints the frame rate and the times of the logic tick and the drawing",
                              "dbg_FrameStats();"),
        SCommandRow::Function("dbg_UnitState", Cmd_UnitState,
                              "Prints the selected units' templates, positions, health and loads, and the "
                              "player's resources",
                              "dbg_UnitState();"),
    };
    CommandTable_Register(ip, more);
    game->RegisterVariables(ip, {"dbg_SyncCrc"});
}
