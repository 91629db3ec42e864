// Where the races' further start units stand (a depot, a factory, a
// harvester): each by its player's start unit, clear of the map's objects.
// The game's start and the headless games of the tests place them alike.
#pragma once

#include <vector>

class CGameScene;
class CPlayer;
class CTessarakObjectTemplate;
class CWorldGrid;

// A player's start unit: where it stands and its reach.
struct SStartSite {
    CPlayer* player = nullptr;
    float x = 0.0f, z = 0.0f, radius = 1.0f;
};

// One further start unit to make.
struct SStartUnitPlace {
    CPlayer* player = nullptr;
    CTessarakObjectTemplate* tmpl = nullptr;
    float x = 0.0f, z = 0.0f;
};

// The reach a start unit of the template keeps (1 without a template).
float StartPlaces_Reach(const CTessarakObjectTemplate* t);

// The further start units of every site's race, in the order they are to
// be made: a harvester and its depot on the side of the crystal field
// nearest the start (short ways to carry), the others behind it, away from
// the map's middle (the way forward stays open for the army). The world
// grid knows none of the start units yet (they come with the create
// messages): the scene's grid members and the places taken here count.
std::vector<SStartUnitPlace> StartPlaces_Further(const CGameScene& scene, const CWorldGrid& grid,
                                                 const std::vector<SStartSite>& starts);
