// The files of a map: its name, its box's checksum, the map objects file
// ("visual.bin") and the map export.
//
// A map is a folder under "Maps" holding "MapData.box", a pack whose members
// the map load reads: "information.vxm" (the map's description), "init.vxm"
// (the map script that places its objects), "visual.bin" (the placed
// objects in binary form), "radar.bik" (the radar picture), "AI.vxm" and
// "Objective.vxm". A map name comes from scripts, from the console and from
// servers, so it is checked before any path is made of it.
//
// The map objects file's layout and its reading and writing of the scene are
// the world's (world/editing/MapObjects.h); the session reads and writes the
// files through the world's door.
#pragma once

#include <cstdint>

class CWorld;
class IWorldFiles;
class CVFSFile;

// True when name is one plain folder name: 1 to 64 letters, digits, blanks,
// "_", "." and "-", and neither "." nor "..".
bool MapName_IsPlain(const char* name);

// The map box's checksum: the CRC-32 of "Maps\<map>\MapData.box" (through
// the game's files role); 0 when the name is not plain or the file cannot
// be read.
uint32_t MapBox_Checksum(IWorldFiles& files, const char* mapFile);

// A map box that came from a server is marked: "MapData.box.server" beside
// it holds the box's checksum as eight hexadecimal digits. Its scripts run
// restricted whenever the box is played, also later by this machine's own
// server, as long as the box is the one that came; a box put there
// otherwise (the player's own copy) is not marked by an old mark.
bool MapBox_MarkFromServer(IWorldFiles& files, const char* mapFile, uint32_t checksum);
bool MapBox_CameFromServer(IWorldFiles& files, const char* mapFile);

// Reads "visual.bin" from an open file into the world's scene (see
// CWorldEdit::LoadMapObjects); a file that does not read whole changes
// nothing and gives false.
bool LoadMapObjects(CWorld& world, CVFSFile* file);

// Writes "visual.vxm" and "visual.bin" of the world's scene into
// "Maps\<map>" (the world's files and console), making the folder; false when
// the name is not plain or a file could not be written (each is reported on
// the console).
bool ExportMapScript(CWorld& world, const char* mapName);

// Writes "orders.vxm" of the world's scene into "Maps\<map>": the units'
// move and patrol orders as a map script; false when the name is not plain or
// the file could not be written.
bool ExportUnitCommands(CWorld& world, const char* mapName);
