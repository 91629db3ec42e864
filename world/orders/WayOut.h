// Whether units have a way on from where they are, or from where a building
// sends them out (a factory's product, a harvester at its depot), to the
// open ground of the path grid (space/OpenGround.h): the ways run there, and
// a unit off it, in a pocket that buildings and the map's edge close, finds
// none, whatever it is sent to. And whether a building put up at a place
// would wall any of a side's units or exits in.
#pragma once

class CGameScene;
class CPlayer;
class CTessarakObjectTemplate;
class CUnit;
class CWorldGrid;
struct SCellRect;

// The room a way on keeps beyond a unit's least clearance (path cells): a
// lane one cell wider on each side holds nodes of every way search's
// lattice, whatever cell the unit sets out from.
constexpr int kWayMargin = 1;

// Whether a unit of the least clearance at (x, z) has a way on: the nearest
// cell with room for it, within reach cells, lies on the open ground (with
// taken, with that rectangle taken as well).
bool WayOut_From(const CWorldGrid& grid, int leastClearance, float x, float z, int reach,
                 const SCellRect* taken = nullptr);

// Whether the building lets out, or takes in, units of the template: a
// place round it where such a unit stands just clear of it (the two radii
// and 1.0 out, and farther as its exit is searched) has a way on.
bool WayOut_Round(const CWorldGrid& grid, const CUnit& building, const CTessarakObjectTemplate& unit,
                  const SCellRect* taken = nullptr);

// Whether a building of the template put up at (x, z) walls in what the
// owner's units need a way for: one of its mobile units that has a way on
// now, or a building of it that lets its products out (a factory) or takes
// its harvesters in (a depot) now, would have none with the building's
// footprint on the path grid.
bool WayOut_WallsIn(const CWorldGrid& grid, const CGameScene& scene, const CPlayer* owner,
                    const CTessarakObjectTemplate& structure, float x, float z);
