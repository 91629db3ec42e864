// Where a factory leads a finished product out. The product is made at the
// exit a template gives (the building's centre plus its exit offset, inside
// the building by its door); once whole it drives out along an exit heading
// searched around the building, starting at the door's.
#pragma once

class CUnit;
class CWorldGrid;

class CFactoryExit {
public:
    CFactoryExit(const CWorldGrid& grid, const CUnit& factory, const CUnit& product);

    // The exit heading (radians, 0 along +z, growing toward +x) and the
    // place on it just outside the building where the product goes: the
    // door's heading (along the exit offset (dirX, dirZ)) first, then the
    // angle stepped by kHeadingStep to either side in turn up to a quarter
    // turn, and farther out by kFartherStep up to kFarther times, then the
    // rest of the turn round the building, until the place is one the
    // product has room at (inside the map, its square of the path grid free,
    // clear of every object that does not move) with a way on from there
    // (WayOut). False when none has (buildings wall the factory in): the
    // place is then the first with room within a quarter turn of the door,
    // else the door's.
    bool Find(float dirX, float dirZ, float& heading, float& outX, float& outZ) const;

    // How far out of the building's centre the place lies: beyond the two
    // radii, so that the product is clear of the building once there.
    float Reach() const;

    // Whether the own unit stands in the way of the product at (x, z).
    bool InTheExit(const CUnit& unit, float x, float z) const;

    // Where an own unit in the exit toward (x, z) along the heading steps
    // aside: off the exit's line, to its own side of it where it has room,
    // else to the other side, else on beyond the place.
    void Aside(const CUnit& unit, float heading, float x, float z, float& outX, float& outZ) const;

    // The angle between two headings tried: a sixteenth of a turn.
    static constexpr float kHeadingStep = 3.1415927f / 8.0f;
    // Places tried farther out than the reach, and the step between them.
    static constexpr int kFarther = 4;
    static constexpr float kFartherStep = 1.5f;

    // How far from a place the cell with room for a way on may lie (path
    // cells): the place has room for the unit itself, a way on a little more.
    static constexpr int kPlaceReach = 3;

private:
    // Whether the unit at (x, z) has a way on to the open ground of the path
    // grid (WayOut.h): not in a pocket that buildings and the map's edge
    // close.
    bool WayOut(const CUnit& who, float x, float z) const;
    // Whether the unit has room at (x, z): inside the map, its square of the
    // path grid free, clear of every object that does not move.
    bool Clear(const CUnit& who, float x, float z) const;

    const CWorldGrid& m_grid;
    const CUnit& m_factory;
    const CUnit& m_product;
};
