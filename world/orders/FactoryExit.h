// Where a factory lets a finished product out. The exit a template gives
// lies inside the building's own footprint (its centre plus the exit
// offset): the product is made there, but it is led out onto the ground
// beside the building, where it has room and a way on.
#pragma once

#include <cstdint>
#include <vector>

class CUnit;
class CWorldGrid;

class CFactoryExit {
public:
    enum EAnswer {
        kOut,   // the product goes out at the place found
        kWait,  // units crowd the door: the product waits inside for a place
    };

    CFactoryExit(const CWorldGrid& grid, const CUnit& product);

    // The place for the product, searched around the exit (x, z), nearest
    // first. A place before the door (not behind the exit as seen along
    // (dirX, dirZ)) comes first; when only units stand on every such place
    // the product waits for one of them to go, unless it has waited long
    // enough (crowdWaited). A door walled in for good (by buildings, the
    // map's edge or other obstacles), or crowded past the wait, lets the
    // product out at the nearest place around the building instead. A place
    // is on the ground, inside the map, outside every building's footprint,
    // clear of every object and leads on: a way for the product runs from
    // it to 16 away. A building walled in with its door (a base grown shut
    // around it) lets the product out onto the nearest free ground around
    // it even so. kWait also when there is no place at all.
    EAnswer Find(float x, float z, float dirX, float dirZ, bool crowdWaited, float& outX, float& outZ) const;

    // How far around the exit the places are searched: before the door, and
    // all around when the door is walled in.
    static constexpr int kDoorReach = 16;
    static constexpr int kAroundReach = 24;
    // How long a product waits for units that crowd the door: three
    // seconds of the game's 15 ticks (a player's idle army before the door
    // holds up the next product no longer).
    static constexpr uint32_t kCrowdWaitTicks = 45;

private:
    // The nearest place within reach of (x, z) (lattice points 1.0 apart, of
    // equal distances the first in row order), only before the door when
    // asked, seeing units that move as no obstacle when asked, and one that
    // leads on when asked.
    bool Nearest(float x, float z, float dirX, float dirZ, int reach, bool beforeDoor, bool ignoreMobile,
                 bool wayOn, float& outX, float& outZ) const;
    bool Stands(float x, float z, bool ignoreMobile) const;
    bool LeadsOn(float x, float z) const;

    const CWorldGrid& m_grid;
    const CUnit& m_product;
    int m_clearance;
    // LeadsOn's walk, kept for the places of one search.
    mutable std::vector<uint8_t> m_seen;
    mutable std::vector<int> m_open;
};
