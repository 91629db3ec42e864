/*
 * Runs the real game as a child process in a temporary copy of the installation and talks to it
 * through its console. Most queries write statements followed by an echo of a fresh mark, wait for
 * that mark in the output written since, and parse what came before it. On this stand readers of
 * the units dbg_UnitState prints, waits bounded by wall time or by game time, and mouse and radar
 * probes through xdotool on a test X server. A camera projection predicts where a ground point
 * falls in a window without the game. Each asking function keeps its own static serial, so a mark
 * from an earlier call never satisfies a later wait.
 */
#include "tests/support/GameRun.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "e3d/View.h"
#include "e3d/Viewport.h"
#include "platform/d3d/D3DDeviceState.h"
#include "tests/support/Installation.h"
#include "ui/mouse/GameCamera.h"

SProcessOptions Test_GameOptions(const CTempDir& dir) {
    SProcessOptions options;
    options.program = dir.File("System/Tessarak");
    options.workDir = dir.File("System");
    options.input = true;
    // The home, config and data folders all point into dir, so the game's settings and saves stay
    // in the temporary copy.
    options.env = {{"XDG_CONFIG_HOME", dir.File("home/config")},
                   {"XDG_DATA_HOME", dir.File("home/data")},
                   {"HOME", dir.File("home")},
                   {"LIBGL_ALWAYS_SOFTWARE", "1"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"ALSOFT_DRIVERS", "null"},
                   {"TESSARAK_HEADLESS_DIALOGS", "1"}};
    // Without an X display SDL is told to render offscreen; Test_StartGameOn supplies a display of
    // its own.
    if (!std::getenv("DISPLAY")) options.env.push_back({"SDL_VIDEODRIVER", "offscreen"});
    return options;
}

bool Test_StartGame(CTestProcess& game, const CTempDir& dir,
                    const std::vector<std::pair<std::string, std::string>>& env) {
    SProcessOptions options = Test_GameOptions(dir);
    options.env.insert(options.env.end(), env.begin(), env.end());
    return game.Start(options);
}

bool Test_WriteSkirmishStart(const CTempDir& dir, const std::string& before, const std::string& map,
                             bool computerPlays) {
    // For before empty, map "M" and computerPlays false the script reads GameMode(GM_Skirmish);
    // StartLocalServer(); Map("M"); AI_AddCommander(); AI_Active(0); StartGame(); one statement
    // per line.
    return dir.Write("Tessarak/Scripts/Autoexec.cfg",
                     before + "GameMode(GM_Skirmish);\nStartLocalServer();\nMap(\"" + map +
                         "\");\nAI_AddCommander();\n" + (computerPlays ? "" : "AI_Active(0);\n") +
                         "StartGame();\n");
}

bool Test_StartGameOn(CTestProcess& game, const CTempDir& dir, const CTestXServer& x,
                      const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::pair<std::string, std::string>> all = {{"DISPLAY", x.Display()},
                                                            {"SDL_VIDEODRIVER", "x11"}};
    all.insert(all.end(), env.begin(), env.end());
    return Test_StartGame(game, dir, all);
}

std::string Test_GameWindow(const CTestXServer& x) {
    // xdotool waits up to 30 seconds for a window titled exactly Tessarak and head keeps the first
    // id; pop_back drops the newline after it.
    std::string window = x.Shell("timeout 30 xdotool search --sync --name '^Tessarak$' | head -1");
    if (window.empty()) return window;
    window.pop_back();
    x.Shell("xdotool windowfocus --sync " + window);
    return window;
}

std::string Test_MenuWindow(CTestProcess& game, const CTempDir& dir, const CTestXServer& x) {
    // Empty when the game does not start or the GUI has not finished loading within 60 seconds.
    if (!Test_StartGameOn(game, dir, x) || !game.WaitForOutput("Loading GUI Finished...", 60)) return "";
    return Test_GameWindow(x);
}

namespace {
// The units dbg_UnitState prints after the statements of before, read between
// two marks of their own; empty when the game gave no answer within the
// seconds.
// What ReadUnitOut is given to read every unit of the map, whoever owns it
// (dbg_UnitState(1)).
const char* const kEveryUnit = "every unit";

std::vector<SUnitSeen> ReadUnitOut(CTestProcess& game, const std::string& before, double seconds) {
    static int s_serial = 0;
    // For serial 3 the marks are "units-begin 3" and "units-end 3"; the mark lines themselves are
    // never parsed as units.
    const std::string begin = "units-begin " + std::to_string(++s_serial);
    const std::string end = "units-end " + std::to_string(s_serial);
    // The kEveryUnit text asks for every unit; any other before is written ahead of the plain
    // selection dump.
    const std::string ask = before == kEveryUnit ? "dbg_UnitState(1); " : before + "dbg_UnitState(); ";
    // Output before this size is ignored, so an answer to an earlier question cannot be taken for
    // this one.
    const size_t written = game.OutputSize();
    game.Write("echo(\"" + begin + "\"); " + ask + "echo(\"" + end + "\");\n");
    std::vector<SUnitSeen> units;
    if (!game.WaitForLine(end, seconds, false, written)) return units;
    const std::string out = game.OutputFrom(written);
    const size_t from = out.find(begin + "\n");
    // The end mark is searched for only after the begin mark; either missing gives no units.
    const size_t to = out.find(end + "\n", from);
    if (from == std::string::npos || to == std::string::npos) return units;
    return Test_UnitsIn(out.substr(from, to - from));
}
}  // namespace

std::vector<SUnitSeen> Test_UnitsIn(const std::string& said) {
    std::vector<SUnitSeen> units;
    // Each unit: an empty line, a rule, its template, a rule, its position.
    std::istringstream in(said);
    std::string line, previous, name;
    while (std::getline(in, line)) {
        // A line just before a rule names the unit when it is neither empty nor a rule itself,
        // which picks the template line that sits between two rules.
        if (line == "--------------------" && !previous.empty() && previous != "--------------------")
            name = previous;
        SUnitSeen u;
        // A position line records a new unit under the last name seen; the power, load, shown and
        // complete lines that follow fill in that last unit only.
        if (std::sscanf(line.c_str(), "Position: %f, %f, %f", &u.x, &u.y, &u.z) == 3) {
            u.name = name;
            units.push_back(u);
        }
        float power = 0.0f;
        if (!units.empty() && std::sscanf(line.c_str(), "Power: %f", &power) == 1) units.back().power = power;
        float load = 0.0f;
        if (!units.empty() && std::sscanf(line.c_str(), "Load: %f", &load) == 1) units.back().load = load;
        int shown = 0;
        if (!units.empty() && std::sscanf(line.c_str(), "Shown: %d", &shown) == 1)
            units.back().shown = shown != 0;
        int complete = 0;
        if (!units.empty() && std::sscanf(line.c_str(), "Complete: %d", &complete) == 1)
            units.back().complete = complete != 0;
        previous = line;
    }
    return units;
}

std::vector<SUnitSeen> Test_ReadUnits(CTestProcess& game, double seconds) {
    // An argument (which the row does not read) holds the selection to a
    // running game: the row's state mask stands for calls with arguments.
    return ReadUnitOut(game, "SelectAllUnits(1); ", seconds);
}

std::vector<SUnitSeen> Test_EveryUnit(CTestProcess& game, double seconds) {
    return ReadUnitOut(game, kEveryUnit, seconds);
}

std::vector<SUnitSeen> Test_SelectedUnits(CTestProcess& game, double seconds) {
    return ReadUnitOut(game, "", seconds);
}

std::vector<SUnitSeen> Test_SelectionOf(CTestProcess& game, size_t n) {
    std::vector<SUnitSeen> selected;
    // Up to 20 rounds of drawing and reading; the last reading comes back even when its size never
    // reached n.
    for (int i = 0; i < 20 && selected.size() != n; ++i) {
        Test_RunAndDraw(game, "");
        selected = Test_SelectedUnits(game);
    }
    return selected;
}

bool Test_SkirmishInWindow(CTempDir& dir, CTestXServer& x, CTestProcess& game, std::string& window,
                           size_t* units) {
    if (!Test_CopyInstallation(dir) || !Test_WriteSkirmishStart(dir) || !x.Start() ||
        !Test_StartGameOn(game, dir, x))
        return false;
    // The window is looked for only once units have come, so a game that never got running gives
    // false.
    const size_t count = Test_UnitsOnceRunning(game, 60.0).size();
    if (units) *units = count;
    window = count ? Test_GameWindow(x) : std::string();
    return !window.empty();
}

std::string Test_Answer(CTestProcess& game, const std::string& command, const std::string& said,
                        double seconds) {
    static int s_serial = 0;
    const std::string end = "answer-end " + std::to_string(++s_serial);
    const size_t before = game.OutputSize();
    game.Write(command + " echo(\"" + end + "\");\n");
    if (!game.WaitForLine(end, seconds, false, before)) return std::string();
    const std::string out = game.OutputFrom(before);
    // The last occurrence of said before the end mark is taken, so older answers in the same
    // output are passed over.
    const size_t at = out.rfind(said, out.rfind(end));
    if (at == std::string::npos) return std::string();
    const size_t from = at + said.size();
    // The rest of that line: "Mouse action drag" with said "Mouse action " gives "drag"; without a
    // newline the substring runs to the end.
    return out.substr(from, out.find('\n', from) - from);
}

void Test_RunAndDraw(CTestProcess& game, const std::string& command) {
    static int s_serial = 0;
    // The second round writes only a mark, so the call waits for one more answer after the
    // command's own; a wait that times out after 10 seconds just moves on.
    for (int round = 0; round < 2; ++round) {
        std::string mark = "drawn-" + std::to_string(++s_serial);
        const size_t before = game.OutputSize();
        game.Write((round == 0 ? command : std::string()) + "echo(\"" + mark + "\");\n");
        game.WaitForLine(mark, 10.0, false, before);
    }
}

std::string Test_MouseActionOnceIs(CTestProcess& game, const std::string& wanted, double seconds) {
    std::string said;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        said = Test_Answer(game, "dbg_MouseAction();", "Mouse action ");
        // rfind from 0 tests for a prefix; the last answer comes back even when no answer matched
        // before the time ran out.
        if (said.rfind(wanted, 0) == 0) break;
        Test_RunAndDraw(game, "");
    } while (std::chrono::steady_clock::now() < end);
    return said;
}

bool Test_RadarPlace(const CTestXServer& x, const std::string& window, CTestProcess& game, int px, int py,
                     float* wx, float* wz) {
    x.Shell("xdotool mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py));
    // The same place read twice over drawn frames: the mouse's move has come.
    std::string said, before;
    // At most 20 readings; the mouse counts as settled once two readings in a row are equal and on
    // the radar.
    for (int i = 0; i < 20 && !(said == before && said.find("on the radar") != std::string::npos); ++i) {
        Test_RunAndDraw(game, "");
        before = said;
        said = Test_Answer(game, "dbg_MouseAction();", "Mouse world ");
    }
    return said == before && said.find("on the radar") != std::string::npos &&
           std::sscanf(said.c_str(), "%f %f", wx, wz) == 2;
}

void SRadarMapping::Pixel(float wx, float wz, int* px, int* py) const {
    *px = cx + int(std::lround((wx - x) * perX));
    *py = cy - int(std::lround((wz - z) * perZ));
}

bool Test_RadarMapping(const CTestXServer& x, const std::string& window, CTestProcess& game,
                       SRadarMapping* m) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    float bx = 0.0f, bz = 0.0f;
    do {
        // Two probes, the centre and 40 pixels left and 40 down, must both lie on the radar and
        // differ by more than 5 world units on each axis.
        if (Test_RadarPlace(x, window, game, m->cx, m->cy, &m->x, &m->z) &&
            Test_RadarPlace(x, window, game, m->cx - 40, m->cy + 40, &bx, &bz) && m->x - bx > 5.0f &&
            m->z - bz > 5.0f) {
            // Pixels per world unit: a difference of 20 gives perX 40 / 20 = 2.
            m->perX = 40.0f / (m->x - bx);
            m->perZ = 40.0f / (m->z - bz);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void Test_LookAt(CTestProcess& game, float x, float z) {
    char command[128];
    // The view looks at (centre x, 0, -centre y).
    std::snprintf(command, sizeof command, "View_GameSceneCenterX(%g); View_GameSceneCenterY(%g);", x, -z);
    Test_RunAndDraw(game, command);
}

const SUnitSeen* Test_NearestUnit(const std::vector<SUnitSeen>& units, const char* name, float x, float z) {
    // Null when no unit has exactly that name; of equally near units the first is kept.
    const SUnitSeen* best = nullptr;
    float bestDistance = 0.0f;
    for (const SUnitSeen& u : units) {
        if (u.name != name) continue;
        float d = std::hypot(u.x - x, u.z - z);
        if (!best || d < bestDistance) {
            best = &u;
            bestDistance = d;
        }
    }
    return best;
}

bool Test_WaitForUnitAt(CTestProcess& game, const char* name, float x, float z, float reach, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        // Each reading goes through the selection dump with 5 seconds to answer, so one round can
        // take well over 250 ms.
        std::vector<SUnitSeen> units = Test_ReadUnits(game, 5.0);
        const SUnitSeen* u = Test_NearestUnit(units, name, x, z);
        if (u && std::hypot(u->x - x, u->z - z) <= reach) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

std::vector<std::pair<float, float>> Test_BasePlaces(float hqX, float hqZ, float fromX, float fromZ,
                                                     uint32_t seed) {
    // The angle points from (fromX, fromZ) through the headquarters, so the places lie on its far
    // side.
    const float away = std::atan2(hqZ - fromZ, hqX - fromX);
    std::vector<std::pair<float, float>> places;
    // Thirteen rings from 10 to 40 times 19 directions give at most 247 places, and only those
    // within 44 of the origin on both axes are kept.
    for (float r = 10.0f; r <= 40.0f; r += 2.5f)
        for (int a = -9; a <= 9; ++a) {
            const float turn = away + float(a) * 0.1745329f;
            const float x = hqX + r * std::cos(turn), z = hqZ + r * std::sin(turn);
            if (std::abs(x) < 44.0f && std::abs(z) < 44.0f) places.push_back({x, z});
        }
    STestSeeded draw(seed);
    // A Fisher-Yates shuffle by the seeded draw: the same seed always gives the same order.
    for (size_t i = places.size(); i > 1; --i) std::swap(places[i - 1], places[draw.Next() % i]);
    return places;
}

std::vector<SUnitSeen> Test_UnitsOnceRunning(CTestProcess& game, double seconds) {
    std::vector<SUnitSeen> units;
    // seconds times 4 attempts with a 250 ms pause each; reads that take time of their own can
    // stretch this beyond seconds.
    for (int i = 0; i < int(seconds * 4) && units.empty(); ++i) {
        units = Test_ReadUnits(game, 5.0);
        if (units.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return units;
}

bool Test_Near(const SUnitSeen* unit, float x, float z, float reach) {
    return unit && std::hypot(unit->x - x, unit->z - z) <= reach;
}

double Test_GameSeconds(CTestProcess& game) {
    return Test_WorldSeconds(Test_Answer(game, "dbg_FrameStats();", "game time "));
}

double Test_WorldSeconds(const std::string& said) {
    double t = -1.0;
    const size_t world = said.find("world time ");
    // The number after "world time " when it appears, else from the start of said; -1 when no
    // number is read.
    std::sscanf(said.c_str() + (world == std::string::npos ? 0 : world + 11), "%lf", &t);
    return t;
}

bool Test_WaitInGameTime(CTestProcess& game, double seconds, const std::function<bool()>& done) {
    using Clock = std::chrono::steady_clock;
    // Game seconds count from the first reading; start stays negative while the game reports no
    // time, so then only the stall limit ends the wait.
    double start = -1.0, last = -1.0;
    auto moved = Clock::now();
    for (;;) {
        if (done()) return true;
        const double now = Test_GameSeconds(game);
        if (start < 0.0) start = last = now;
        if (now > last) {
            last = now;
            moved = Clock::now();
        }
        // Gives up after seconds of game time or 60 wall seconds without game time moving, and
        // then answers with one last look at done.
        if ((start >= 0.0 && last - start >= seconds) || Clock::now() - moved > std::chrono::seconds(60))
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool Test_WaitForGrowth(const std::function<long()>& value, long target, double stall) {
    using Clock = std::chrono::steady_clock;
    long last = value();
    auto moved = Clock::now();
    while (last < target) {
        if (Clock::now() - moved > std::chrono::duration<double>(stall)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long now = value();
        // Any change, even a drop, counts as movement and resets the stall clock.
        if (now != last) moved = Clock::now();
        last = now;
    }
    return true;
}

std::map<int, std::string> Test_SyncCrcs(const std::string& out) {
    std::map<int, std::string> crcs;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int frame = 0;
        char crc[16] = {};
        // The checksum takes at most 15 characters; a later line for the same frame replaces the
        // earlier one.
        if (std::sscanf(line.c_str(), "Sync CRC of frame %d: %15s", &frame, crc) == 2) crcs[frame] = crc;
    }
    return crcs;
}

bool Test_StartWhenEveryoneHoldsTheMap(CTestProcess& host) {
    // Up to 60 starts, each watched for about 30 seconds; a refusal or a silent timeout both lead
    // to the next try.
    for (int attempt = 0; attempt < 60; ++attempt) {
        // Only output after this point is searched, so an earlier refusal is not read again.
        const size_t from = host.Output().size();
        host.Write("StartGame();\n");
        for (int i = 0; i < 300; ++i) {
            const std::string out = host.Output();
            if (out.find("Initializing Game...", from) != std::string::npos) return true;
            if (out.find("Cannot start game", from) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return false;
}

std::string Test_DriveOffAndSave(CTestProcess& game) {
    // Empty on success, otherwise the reason followed by the game's whole output.
    if (Test_UnitsOnceRunning(game, 30.0).empty())
        return "the skirmish's units did not come\n" + game.Output();
    game.Write("AddMoveOrder(11, -8, 0, -22, 0);\n");
    if (!Test_WaitForUnitAt(game, "Granite_LightTank", -8.0f, -22.0f, 2.5f, 20.0))
        return "the tank did not arrive\n" + game.Output();
    game.Write("SaveCurrentGame;\n");
    if (!game.WaitForOutput("Game saved", 20)) return "not saved\n" + game.Output();
    return "";
}

// The near clipping plane of 2 matches the one Seen projects with.
const char* const kTestCamera =
    "View_GameSceneAngle(270); View_GameSceneAngleUp(12); View_GameSceneDistance(17); "
    "View_GameSceneZoom(1.0471976); View_MaxVis(32); view_NearClipping(2); view_FarClipping(222);";

std::vector<int> Test_GroundPixel(float fx, float fz, float x, float z) {
    return Test_GroundPixelIn(640, 480, fx, fz, x, z);
}

namespace {
// The window pixel of the ground point (x, z) through the camera (its
// distance and lens) looking at (fx, fz), the game view the whole window.
std::vector<int> Seen(CGameCamera camera, int width, int height, float fx, float fz, float x, float z) {
    // The camera comes by value, so the caller's copy keeps its own aim.
    camera.LookAt(fx, fz);
    float eye[3], target[3];
    camera.Placement(eye, target);
    CE3DViewport view(nullptr);
    view.SetRect(0, 0, width, height);
    view.m_view->LookAt(D3DVECTOR{eye[0], eye[1], eye[2]}, D3DVECTOR{target[0], target[1], target[2]}, 0.0f);
    view.m_view->SetProjection(2.0f, camera.m_distance + 222.0f, camera.m_zoom, float(width) / float(height),
                               true);
    // The combined matrix is view times projection, filled by hand before ProjectPoint is called.
    view.m_combined = D3D_Multiply(view.m_view->view, view.m_view->projection);
    int32_t p[2] = {0, 0};
    view.ProjectPoint(p, D3DVECTOR{x, 0.0f, z});
    return {p[0], p[1]};
}
}  // namespace

std::vector<int> Test_GroundPixelIn(int width, int height, float fx, float fz, float x, float z) {
    const CGameCamera camera;
    return Seen(camera, width, height, fx, fz, x, z);
}

std::vector<int> Test_GroundPixelFrom(float distance, float zoom, float fx, float fz, float x, float z) {
    CGameCamera camera;
    // Only distance and zoom differ from a default camera; the window stays 640 by 480.
    camera.m_distance = distance;
    camera.m_zoom = zoom;
    return Seen(camera, 640, 480, fx, fz, x, z);
}
