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
    // angle stepped by kHeadingStep to either side in turn, at most half a
    // turn in all, until nothing but a mobile unit blocks the place (inside
    // the map, its square of the path grid free, clear of every object that
    // does not move). False when every heading is blocked: the place is
    // then the door's.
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

private:
    // Whether the unit has room at (x, z): inside the map, its square of the
    // path grid free, clear of every object that does not move.
    bool Clear(const CUnit& who, float x, float z) const;

    const CWorldGrid& m_grid;
    const CUnit& m_factory;
    const CUnit& m_product;
};
