// The world as the renderer and the HUD draw it: read, never written.
//
// Each object of the battlefield comes as a drawing record (SDrawState): what
// it is, whose it is, where it stands and where it was last drawn, its
// heading, its health, its marks, and the engine frame it is drawn as. The
// frame tree the objects live in is the 3D engine's: the view hands the
// renderer its root and each object's frame, and the renderer draws and
// hides frames as it does any other (it never moves one). Besides the
// objects the view gives the map's fog cells, the lights of the sun and of
// the newest explosion, the scene's display marks, what the HUD shows of a
// template, and the session's players as the lobby and the statistics list
// them (the lobby has them before there is a world to play).
//
// A view is made over its world (CWorld::Display) and costs nothing to make;
// records are copies, read before the next turn. What the view's own effects
// do per drawn frame (the units' flashes, the explosions' light and debris)
// the world steps itself (CWorld::StepView and its kin): nothing simulated
// changes there either.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "world/WorldCommands.h"

class CWorld;
class CPlayerList;
class CE3DFrame;
class CE3DSurface;
class CTessarakObjectTemplate;
class CUnitTemplate;

// Where the cell map paints the radar's fog: 2 x 2 pixel blocks, one per
// cell. The interface supplies it once it has a radar
// (CWorld::SetRadarPainter).
class CCellMapPainter {
public:
    enum : uint8_t { kPaintVisible = 1, kPaintExplored = 2 };
    virtual ~CCellMapPainter() = default;
    // Around a run of paints (lock and unlock the surface); false when the
    // surface cannot be painted now.
    virtual bool BeginPaint() = 0;
    virtual void EndPaint() = 0;
    // The 2 x 2 block at pixel (x, y): the radar picture for a visible cell,
    // grey (128, 128, 128) for an explored one.
    virtual void PaintBlock(int x, int y, uint8_t paint) = 0;
};

// One object as the renderer draws it.
struct SDrawState {
    enum : uint32_t {
        kUnit = 0x1,
        kGridMember = 0x2,
        kWorldObject = 0x4,  // in the world's lists (not an effect of the view)
        kReleased = 0x8,     // it left the scene: nothing to draw or follow
        kDestroyed = 0x10,   // destroyed, lingering until it goes
        kMobile = 0x20,      // a unit that moves
        kLocal = 0x40,       // the local player's
        kSelected = 0x80,    // drawn as selected (the selection MarkSelection last took)
    };
    int32_t id = -1;
    int32_t playerId = -1;  // its owner's player id (-1: none)
    uint32_t flags = 0;
    const CTessarakObjectTemplate* tmpl = nullptr;
    // The engine frame it is drawn as (the object's own).
    CE3DFrame* frame = nullptr;
    float place[3] = {0.0f, 0.0f, 0.0f};  // where it stands now
    float drawn[3] = {0.0f, 0.0f, 0.0f};  // where it was last drawn (between two ticks)
    // Where the fog of war looks for it: a grid member's last place on the
    // grid, any other object's place.
    float ground[3] = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;   // collision radius
    float heading = 0.0f;  // radians about the vertical
    float health = 0.0f;   // power over its template's, 0 to 1
    int16_t group = 0;     // a unit's control group (0 none)
    bool Is(uint32_t f) const { return (flags & f) != 0; }
};

// The scene's lights as the screen takes them each render.
struct SViewLight {
    // The sun: heading, pitch and a third angle (radians); red, green, blue
    // (256 is full strength).
    float sunAngles[3] = {0.0f, 0.0f, 0.0f};
    int32_t sunColour[3] = {0, 0, 0};
    // The newest explosion's flash: its place and colour (0 to 255 a
    // component, all 0 once it went out).
    float flashAt[3] = {0.0f, 0.0f, 0.0f};
    int32_t flashColour[3] = {0, 0, 0};
};

// What the HUD shows and weighs of a unit's template.
struct SUnitKindView {
    bool canWarp = false;   // a warp unit (a gate takes a selection through)
    bool warpNuke = false;  // it warps a charge to a point
    bool friendly = false;  // it never attacks
    float fireRange = 0.0f;
    float warpMaxRange = 0.0f;
};

// One player of the session as the lobby and the statistics list it.
struct SPlayerRow {
    static constexpr int kMaxNameLength = 31;  // a player's name, without its zero
    int32_t id = -1;
    std::string name;
    bool local = false;                    // this machine's player
    bool computer = false;                 // a computer player plays it
    float colour[3] = {0.0f, 0.0f, 0.0f};  // 0 to 255
    // Its race (empty: none), whether that race only watches, and the race
    // it plays: a player on the unit file's default race plays the race its
    // start unit belongs to.
    bool hasRace = false;
    std::string race;
    bool raceWatches = false;
    std::string playedRace;
    uint32_t teamId = 0;
    bool inTeam = false;
    std::string team;  // its team's name (empty: none)
    // Seconds, as the server measures it: the session's measure, which the
    // network game's lobby rows give (the world's rows leave it 0).
    float latency = 0.0f;
    uint8_t connectionKind = 0;
    // The local player allies with it; it allies with the local player.
    bool alliedByLocal = false;
    bool alliesLocal = false;
    int32_t objects = 0;  // every object it owns (its wrecks and shots too)
    // The world judged it out: it lost its last unit that counts.
    bool outOfGame = false;
    int32_t scoreCounters[2] = {0, 0};
    float scoreValue = 0.0f;
    int32_t score = 0;
};

// One team of the session.
struct STeamRow {
    uint32_t id = 0;
    std::string name;
    int32_t scoreCounters[2] = {0, 0};
    float scoreValue = 0.0f;
    int32_t score = 0;
};

class CWorldView {
public:
    // The order types (the bits of SOrderView::type and of an order the
    // interface holds pending) are CWorldCommands::kOrder*.
    // How a builder builds an entry of its list (SBuildItemView::method).
    enum : int32_t { kBuildNone = 0, kBuildInternal = 1, kBuildExternal = 2 };

    explicit CWorldView(const CWorld& world) : m_world(world) {}

    // ---- the engine's frames
    // The root of the frame tree the world's objects are drawn under (null
    // before the game screen gave one).
    CE3DFrame* RootFrame() const;

    // ---- the objects to draw
    // One object by id; false when there is none or it left the scene.
    bool Drawn(int32_t id, SDrawState* out) const;
    // Every object of the world's lists, each one's drawing state, in the
    // scene's list order: with kinds SDrawState::kUnit the units (the
    // scene's unit list), else every object. Objects lingering after their
    // end come too (flags say so).
    void Drawn(uint32_t kinds, std::vector<SDrawState>& out) const;

    // ---- the fog of war
    // Whether the map has fog cells at all.
    bool HasFogCells() const;
    // The visibility state of the cell under a ground point (0 unexplored,
    // 128 explored but not watched, up to 255 watched); -1 outside the map.
    int32_t FogState(float x, float z) const;

    // ---- the scene's display marks
    // The scene holds the game view's overlays back (while a map loads).
    bool OverlaysHeld() const;
    // The game has finished (its end screen shows).
    bool Finished() const;
    // The sun and the newest explosion's flash, as the last drawn frame left
    // them (CWorld::StepExplosionLight).
    SViewLight Light() const;
    // Draws the path grid over the canvas at (25, 25): green where free,
    // white where blocked (a developer's view).
    void DrawPathGrid(CE3DSurface& canvas) const;

    // ---- templates, as the HUD names and weighs them
    // A template's own name (its icon's file name) and the name it shows.
    static const char* TemplateName(const CTessarakObjectTemplate* tmpl);
    static const char* DisplayName(const CTessarakObjectTemplate* tmpl);
    // A unit's template as an object template (the same object).
    static const CTessarakObjectTemplate* ObjectTemplate(const CUnitTemplate* tmpl);
    // What the HUD weighs of a unit's template; false for none.
    static bool UnitKind(const CUnitTemplate* tmpl, SUnitKindView* out);

    // ---- the session's players (over the session's list: the lobby has
    // one before the world plays)
    // The players but the neutral one, by id.
    static void PlayerRows(const CPlayerList* players, std::vector<SPlayerRow>& out);
    // The local player; false when there is none.
    static bool LocalPlayerRow(const CPlayerList* players, SPlayerRow* out);
    // The teams in the order they were made.
    static void TeamRows(const CPlayerList* players, std::vector<STeamRow>& out);

private:
    const CWorld& m_world;
};
