// The game program played from a test: started in a copy of the
// installation, given console commands on its standard input and read
// through its standard output (the console's lines).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

// One unit as dbg_UnitState prints it.
struct SUnitSeen {
    std::string name;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float power = 0.0f;
    float load = 0.0f;      // what a harvester has on board
    bool shown = false;     // the view draws it
    bool complete = false;  // built (not a site, nor a product still in its factory)
};

// Starts the game of the installation in dir (with a home of its own there),
// its standard input open for commands; without DISPLAY on SDL's offscreen
// driver. env is set last.
bool Test_StartGame(CTestProcess& game, const CTempDir& dir,
                    const std::vector<std::pair<std::string, std::string>>& env = {});
// Starts it on the X server's display (SDL's X11 driver), env set last.
bool Test_StartGameOn(CTestProcess& game, const CTempDir& dir, const CTestXServer& x,
                      const std::vector<std::pair<std::string, std::string>>& env = {});
// The game's window on the X server, focused (xdotool's id); "" when none
// came within 30 seconds.
std::string Test_GameWindow(const CTestXServer& x);
// The shipped start on the X server: the game's window once its interface
// has loaded (the main menu), "" when it did not come.
std::string Test_MenuWindow(CTestProcess& game, const CTempDir& dir, const CTestXServer& x);
// How Test_StartGame starts it (a test changes the program to start it
// another way, through the launcher say).
SProcessOptions Test_GameOptions(const CTempDir& dir);

// The player's own start-up script of the installation in dir: a skirmish
// on the map (Skerry) straight away against a computer player, without the
// menus (the shipped script opens the main menu); lines before it run
// first. Without computerPlays AI_Active(0) is given before the start (the
// map's ai.cfg, which runs as the map loads, switches it on again).
bool Test_WriteSkirmishStart(const CTempDir& dir, const std::string& before = "",
                             const std::string& map = "Skerry", bool computerPlays = false);

// Selects the local player's units (in a running game) and reads their
// template names and positions back; empty when the game gave no answer
// within the seconds.
std::vector<SUnitSeen> Test_ReadUnits(CTestProcess& game, double seconds = 10.0);

// Every unit of the map, whoever owns it (the selection stays), read as
// Test_ReadUnits reads them.
std::vector<SUnitSeen> Test_EveryUnit(CTestProcess& game, double seconds = 10.0);
// The units dbg_UnitState's lines in the text list.
std::vector<SUnitSeen> Test_UnitsIn(const std::string& said);
// The units selected now (no new choice), read as Test_ReadUnits reads them.
std::vector<SUnitSeen> Test_SelectedUnits(CTestProcess& game, double seconds = 10.0);

// The selection once it holds n units, read after each of up to 20 drawn
// frames (a click's selection takes a frame or two); what it holds last.
std::vector<SUnitSeen> Test_SelectionOf(CTestProcess& game, size_t n);

// The skirmish of the start-up script in a window, as a player starts it:
// the installation copied into dir with that script, an X server and the
// game on it started, the player's units there (how many, into units), the
// game's window found and focused. False at the first step that fails.
bool Test_SkirmishInWindow(CTempDir& dir, CTestXServer& x, CTestProcess& game, std::string& window,
                           size_t* units = nullptr);

// Runs the command and returns what its answer says after the last line
// part that begins with `said` ("" without one, or when the game gave no
// answer within the seconds): Test_Answer(game, "Color();", "Your color is ").
std::string Test_Answer(CTestProcess& game, const std::string& command, const std::string& said,
                        double seconds = 10.0);

// Runs the command and waits until a later frame took a command of its own:
// the frame that ran the command has drawn by then.
void Test_RunAndDraw(CTestProcess& game, const std::string& command);
// What dbg_MouseAction says the mouse would do ("4, cursor attack, tooltip
// \"Attack\""), read after drawn frames until it begins with `wanted` (a
// frame or two after the mouse moved) or the seconds ran out: what it said
// last.
std::string Test_MouseActionOnceIs(CTestProcess& game, const std::string& wanted, double seconds = 20.0);
// The map place the HUD's radar shows at the window pixel (px, py): the
// mouse moved there with a real X event and rested while the game reads it
// ("Mouse world ... on the radar"); false when the game never says the
// mouse is on the radar.
bool Test_RadarPlace(const CTestXServer& x, const std::string& window, CTestProcess& game, int px, int py,
                     float* wx, float* wz);
// The HUD's radar (the window's top right 128 x 128 pixels) as the mouse
// reads it, once it has opened on the map (its scale set; until then every
// pixel reads the same place): the place at its middle pixel and the pixels
// a map unit along x and z, the camera turned as kTestCamera turns it (x to
// the right, z up). False when it did not open within 20 seconds.
struct SRadarMapping {
    int cx = 576, cy = 64;  // the middle pixel
    float x = 0.0f, z = 0.0f, perX = 0.0f, perZ = 0.0f;
    void Pixel(float wx, float wz, int* px, int* py) const;
};
bool Test_RadarMapping(const CTestXServer& x, const std::string& window, CTestProcess& game,
                       SRadarMapping* m);
// Puts the camera over the ground point (x, z) and waits until the view
// shows it.
void Test_LookAt(CTestProcess& game, float x, float z);

// The local player's units once the game loop runs (SelectAllUnits waits for
// it): read again until some come or the seconds ran out.
std::vector<SUnitSeen> Test_UnitsOnceRunning(CTestProcess& game, double seconds);

// Whether the unit (when there is one) stands within reach of (x, z).
bool Test_Near(const SUnitSeen* unit, float x, float z, float reach = 0.5f);

// Reads the units until one of the template is within reach of (x, z);
// true when it came before the seconds ran out.
bool Test_WaitForUnitAt(CTestProcess& game, const char* name, float x, float z, float reach, double seconds);

// The unit of the template nearest to (x, z), or null: a pointer into units,
// which must outlive it. A list read for the call alone (Test_EveryUnit's)
// is freed as the statement ends, and what the pointer then reads is freed
// memory, which the tests fill: such a call does not compile.
const SUnitSeen* Test_NearestUnit(const std::vector<SUnitSeen>& units, const char* name, float x, float z);
const SUnitSeen* Test_NearestUnit(std::vector<SUnitSeen>&& units, const char* name, float x,
                                  float z) = delete;

// A newcomer's rule of thumb, repeatable: a generator of the tests' own
// (the same numbers on every machine and run for a seed).
struct STestSeeded {
    uint32_t state;
    explicit STestSeeded(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // A number in [lo, hi).
    double In(double lo, double hi) { return lo + (hi - lo) * double(Next() % 65536u) / 65536.0; }
};

// Where a newcomer following the README tries the base's buildings, in the
// order tried: anywhere on the headquarters' side away from the crystals its
// harvester works at (from), 10 to 40 from the headquarters (at (hqX, hqZ)),
// within a quarter turn either way of straight away and on the island
// (within 44 of its middle), in an order the seed draws. The build cursor
// says where of these a building may go.
std::vector<std::pair<float, float>> Test_BasePlaces(float hqX, float hqZ, float fromX, float fromZ,
                                                     uint32_t seed = 1);

// The running skirmish on Skerry (once its units are in play) saved after its
// first light tank (map id 11) drove to (-8, -22): "" when it was saved as
// "Skerry (2) 1", else what went wrong with the game's output.
std::string Test_DriveOffAndSave(CTestProcess& game);

// The "Sync CRC of frame F: C" lines (dbg_SyncCrc) of a game's output:
// frame to CRC.
std::map<int, std::string> Test_SyncCrcs(const std::string& out);

// The game time the game reports (dbg_FrameStats: seconds; -1 without an
// answer): the time the world's ticks have stepped while a world runs (what
// units drive and work by; the clock's game time runs ahead of it while a
// busy host's pace lowers the tick rate), else the clock's.
double Test_GameSeconds(CTestProcess& game);
// The same read from the rest of dbg_FrameStats's line after "game time ".
double Test_WorldSeconds(const std::string& said);
// Asks done() until it holds or the game's own time has gone on by the
// seconds: a loaded machine runs the game slower, and the wait lasts as much
// longer (a game whose time stood for a minute of real time ends it). What
// done() said last.
bool Test_WaitInGameTime(CTestProcess& game, double seconds, const std::function<bool()>& done);

// Waits until value() reaches target (a frame number, a count the game
// raises as it runs), for as long as it keeps growing: it gives up only once
// the value stood still for `stall` seconds of real time. A loaded machine
// runs the game slower, and only a game that stands fails. True when it
// reached the target.
bool Test_WaitForGrowth(const std::function<long()>& value, long target, double stall = 30.0);

// The host starts the game as a player would: the server refuses a start
// while a client still checks the map it was sent, and the host tries again.
// True once the host's game initializes.
bool Test_StartWhenEveryoneHoldsTheMap(CTestProcess& host);

// The camera's settings Test_GroundPixel assumes (a 640 x 480 window).
extern const char* const kTestCamera;
// The window pixel of the ground point (x, z) while the camera of
// kTestCamera looks at (fx, fz): the game view's placement and lens.
std::vector<int> Test_GroundPixel(float fx, float fz, float x, float z);
// The same in a window of another size (its game view the whole window).
std::vector<int> Test_GroundPixelIn(int width, int height, float fx, float fz, float x, float z);
// The pixel in the 640 x 480 window of the ground point (x, z) while a
// camera of kTestCamera's angles looks at (fx, fz) from the distance through
// the lens (its field of view).
std::vector<int> Test_GroundPixelFrom(float distance, float zoom, float fx, float fz, float x, float z);
