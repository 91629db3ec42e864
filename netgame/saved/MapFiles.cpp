/*
 * Checks map folder names and turns them into paths under "Maps". It checksums a map's box and
 * marks or tests it as one that came from a server, through a file beside the box holding that
 * checksum. It also reads the map objects file into the world and exports the world's scene as map
 * files. Every path made from a name passes MapName_IsPlain first, so a refused name gives 0,
 * false or an empty path. The export functions make the folder through MapFolder and write each
 * file through WriteExported, which reports any failure on the console.
 */
#include "core/Determinism.h"
// The map's files as the session finds them: names, boxes and folders.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/CRC32.h"
#include "core/StrBuf.h"
#include "core/SysUtil.h"
#include "core/VFSFile.h"
#include "netgame/saved/MapFiles.h"
#include "platform/sys/Path.h"
#include "world/World.h"
#include "world/WorldEdit.h"
#include "world/WorldRoles.h"

bool MapName_IsPlain(const char* name) {
    if (!name || !name[0]) return false;
    size_t n = std::strlen(name);
    // A name such as "My Map_2" passes, while "a\b" or "c:x" fails at its separator; "." and ".."
    // are refused by name because dots are otherwise allowed.
    if (n > 64 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = name[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                  c == '_' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

uint32_t MapBox_Checksum(IWorldFiles& files, const char* mapFile) {
    if (!MapName_IsPlain(mapFile)) return 0;
    CStrBuf name;
    name.Format("%s\\MapData.box", mapFile);
    CStrBuf path(files.GetPath("Maps", name.GetText()));
    return CRC32_File(path.GetText());
}

namespace {
// "Maps\<map>\MapData.box<suffix>"; empty when the name is not plain.
CStrBuf MapBoxPath(IWorldFiles& files, const char* mapFile, const char* suffix) {
    CStrBuf path;
    if (!MapName_IsPlain(mapFile)) return path;
    CStrBuf name;
    name.Format("%s\\MapData.box%s", mapFile, suffix);
    path.Assign(files.GetPath("Maps", name.GetText()));
    return path;
}
}  // namespace

bool MapBox_MarkFromServer(IWorldFiles& files, const char* mapFile, uint32_t checksum) {
    CStrBuf path = MapBoxPath(files, mapFile, ".server");
    if (path.IsEmpty()) return false;
    CStrBuf text;
    // Always eight digits (0x1A2B gives "00001A2B"), and CameFromServer requires exactly eight.
    text.Format("%08X", (unsigned)checksum);
    CVFSFile file;
    bool ok = file.Open(path.GetText(), CVFSFile::kModeWrite) &&
              file.Write(text.GetText(), (uint32_t)text.GetLength()) == (uint32_t)text.GetLength();
    // Close runs even after a failed open or write, and both it and the write must succeed.
    return file.Close() && ok;
}

bool MapBox_CameFromServer(IWorldFiles& files, const char* mapFile) {
    CStrBuf path = MapBoxPath(files, mapFile, ".server");
    if (path.IsEmpty()) return false;
    CVFSFile file;
    // Nine bytes, zeroed, so the eight bytes read are terminated for strtoul.
    char text[9] = {};
    if (!file.Open(path.GetText(), CVFSFile::kModeRead) || file.Read(text, 8) != 8) return false;
    char* end = nullptr;
    unsigned long mark = std::strtoul(text, &end, 16);
    // A character that is not a hex digit stops strtoul early and refuses the mark.
    if (end != text + 8) return false;
    bool found = false;
    // found is false when the box is missing, so a missing box never matches a mark.
    uint32_t now = CRC32_File(MapBoxPath(files, mapFile, "").GetText(), &found);
    return found && now == static_cast<uint32_t>(mark);
}

// ---- the map objects file and the map export

namespace {
// "Maps\<map>", made with every level; empty when the name is refused.
CStrBuf MapFolder(CWorld& world, const char* mapName) {
    IWorldConsole* console = &world.Console();
    CStrBuf folder;
    if (!MapName_IsPlain(mapName)) {
        console->Printf("Invalid map name: %s", mapName ? mapName : "");
        return folder;
    }
    folder.Format("%s\\%s", world.Files().GetPath("Maps", ""), mapName);
    // Checked before the folder is made, so the message tells only of a new folder.
    bool existed = Sys_IsFolder(folder.GetText());
    if (!CreateDirectoryPath(folder.GetText())) {
        console->Printf("Unable to write file : %s", Sys_ShownPath(folder.GetText(), true).c_str());
        // Emptied so that callers stop before building file paths.
        folder.Assign("");
    } else if (!existed) {
        console->Printf("Created a new map directory at :'%s'",
                        Sys_ShownPath(folder.GetText(), true).c_str());
    }
    return folder;
}

// A file the export writes goes whole through a temporary file and a
// rename: a crash or a full disk never leaves half a map behind.
bool WriteExported(IWorldConsole* console, const CStrBuf& path, const void* data, size_t size) {
    if (Sys_WriteFileAtomic(path.GetText(), data, size)) return true;
    console->Printf("Unable to write file : %s", Sys_ShownPath(path.GetText(), true).c_str());
    return false;
}
}  // namespace

bool LoadMapObjects(CWorld& world, CVFSFile* file) {
    if (!file) return false;
    uint32_t size = file->GetSize();
    std::vector<uint8_t> bytes(size);
    // A short read leaves the world's scene untouched.
    if (file->Read(bytes.data(), size) != size) {
        world.Console().Print("Error loading map: visual.bin is damaged");
        return false;
    }
    return world.Edit().LoadMapObjects(bytes.data(), bytes.size());
}

bool ExportMapScript(CWorld& world, const char* mapName) {
    IWorldConsole* console = &world.Console();
    CStrBuf folder = MapFolder(world, mapName);
    if (folder.IsEmpty()) return false;
    CStrBuf path;
    path.Format("%s\\visual.vxm", folder.GetText());
    console->Printf("Exporting Map To :'%s'", Sys_ShownPath(path.GetText(), true).c_str());
    std::string text = world.Edit().MapScript();
    // ok is kept so that visual.bin is still tried when visual.vxm fails; either failure makes the
    // result false.
    bool ok = WriteExported(console, path, text.data(), text.size());
    path.Format("%s\\visual.bin", folder.GetText());
    console->Printf("Exporting Binary Mapfile To :'%s'", Sys_ShownPath(path.GetText(), true).c_str());
    std::vector<uint8_t> bytes = world.Edit().MapObjectsBytes();
    return WriteExported(console, path, bytes.data(), bytes.size()) && ok;
}

bool ExportUnitCommands(CWorld& world, const char* mapName) {
    IWorldConsole* console = &world.Console();
    CStrBuf folder = MapFolder(world, mapName);
    if (folder.IsEmpty()) return false;
    CStrBuf path;
    path.Format("%s\\orders.vxm", folder.GetText());
    console->Printf("Exporting Unit Commands To :'%s'", Sys_ShownPath(path.GetText(), true).c_str());
    std::string text = world.Edit().UnitOrdersScript();
    return WriteExported(console, path, text.data(), text.size());
}
