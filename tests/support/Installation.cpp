/*
 * Builds a scratch installation for a test from the build's install tree, and reads a map's start
 * positions from its packed map data. Test_CopyInstallation links the program files instead of
 * copying them and copies the data folder one top-level entry at a time, skipping the cache.
 * Test_MapStarts mounts the map's pack, reads one file into memory and decodes its object list.
 */
#include "tests/support/Installation.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/VFSFile.h"
#include "core/VFSTable.h"
#include "world/editing/MapObjects.h"

namespace fs = std::filesystem;

bool Test_CopyInstallation(const CTempDir& dir) {
    // Without TESSARAK_BUILD the install tree is looked for under the current directory.
    const char* build = std::getenv("TESSARAK_BUILD");
    fs::path built = fs::path(build ? build : ".") / "install";
    // Nothing is created in dir when the built program is missing.
    if (!fs::exists(built / "System" / "Tessarak")) return false;
    std::error_code ec;
    fs::create_directories(dir.File("System"), ec);
    fs::create_symlink(built / "System" / "Tessarak", dir.File("System/Tessarak"), ec);
    if (ec) return false;
    // The debug build too, when this build makes it.
    if (fs::exists(built / "System" / "Tessarak_debug")) {
        fs::create_symlink(built / "System" / "Tessarak_debug", dir.File("System/Tessarak_debug"), ec);
        if (ec) return false;
    }
    // Only the shipped packs and scripts: what a run of the game writes beside
    // them (saved settings, the texture cache) may change under a copy.
    fs::create_directories(dir.File("Tessarak"), ec);
    for (const fs::directory_entry& e : fs::directory_iterator(built / "Tessarak", ec)) {
        std::string name = e.path().filename().string();
        // The texture cache is left out, since a running game may rewrite it while the copy is
        // made.
        if (name == "Cache") continue;
        fs::copy(e.path(), dir.File("Tessarak/" + name), fs::copy_options::recursive, ec);
        if (ec) return false;
    }
    // The copied script config folder is dropped so that no saved settings reach the copy. This
    // removal does not change the result.
    fs::remove_all(dir.File("Tessarak/Scripts/Config"), ec);
    return true;
}

std::vector<std::pair<float, float>> Test_MapStarts(const CTempDir& dir, const std::string& map) {
    std::vector<std::pair<float, float>> starts;
    CVFSTable box;
    CVFSFile file;
    if (!box.MountPack(dir.File("Tessarak/Maps/" + map + "/MapData.box").c_str()) ||
        !file.Open("visual.bin", CVFSFile::kModeRead, &box))
        return starts;
    std::vector<uint8_t> bytes(file.GetSize());
    // The buffer is cut down to the bytes actually read, so a short read never hands zeroed tail
    // bytes to the decoder.
    bytes.resize(file.Read(bytes.data(), uint32_t(bytes.size())));
    SMapObjects objects;
    if (!MapObjects_Decode(bytes.data(), bytes.size(), &objects)) return starts;
    // Only as many pairs are built as the shorter of the two coordinate lists holds.
    for (size_t i = 0; i < objects.startX.size() && i < objects.startZ.size(); ++i)
        starts.emplace_back(objects.startX[i], objects.startZ[i]);
    return starts;
}
