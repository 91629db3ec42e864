// The map's files: the map-name check, the map objects file ("visual.bin")
// byte for byte with its damaged forms, and the export of a scene that loads
// back to the same objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/VFSFile.h"
#include "netgame/saved/MapFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorldTestHost.h"
#include "world/editing/MapObjects.h"
#include "world/objects/TessarakObject.h"
#include "world/orders/UnitOrder.h"
#include "world/units/Unit.h"

namespace {
// Each case pairs a name with whether MapName_IsPlain takes it: letters, digits, spaces, dots,
// dashes and underscores pass, while empty or dot-only names, either slash, a drive or server
// prefix, a wildcard, a control character, bytes outside plain ASCII and a null pointer are all
// refused.
TEST(MapFilesTest, MapNamesAreOnePlainFolderName) {
    struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"Skerry", true},
        {"Four Winds 2.1-b_x", true},
        {"", false},
        {".", false},
        {"..", false},
        {"..\\Scripts", false},
        {"a/b", false},
        {"a\\b", false},
        {"C:\\Windows", false},
        {"\\\\server\\x", false},
        {"x*", false},
        {"tab\there", false},
        {"caf\xc3\xa9", false},
        {nullptr, false},
    };
    // A null name is printed as "(null)" because streaming a null char pointer into the failure
    // message would be undefined.
    for (const auto& c : cases) EXPECT_EQ(MapName_IsPlain(c.name), c.plain) << (c.name ? c.name : "(null)");
    // Sixty-four characters is the longest name accepted; the one more added below makes it
    // refused.
    std::string longName(64, 'm');
    EXPECT_TRUE(MapName_IsPlain(longName.c_str()));
    longName += 'm';
    EXPECT_FALSE(MapName_IsPlain(longName.c_str()));
}

// Builds a map with two start positions, two set layer heights (indices 0 and 254, the first and
// last of the 255 layers) and two records: a plain rock and a spot copied from it with its own id,
// scale and first spot value.
SMapObjects TwoObjects() {
    SMapObjects map;
    map.startX = {-20.0f, 20.0f};
    map.startZ = {5.0f, -5.0f};
    map.layers[0] = 0.5f;
    map.layers[254] = -1.25f;
    SMapObjectRecord rock;
    rock.templateId = 20;
    rock.projectId = 1;
    rock.x = 3.0f;
    rock.z = -4.0f;
    rock.owner = 0;
    rock.layer = 254;
    rock.mapId = 7;
    rock.headingIncrement = 1.5f;
    rock.scaleIncrement = 0.5f;  // grown by the editor: the layout keeps no scale for it
    SMapObjectRecord spot = rock;
    spot.kind = kMapObjectSpot;
    spot.mapId = 8;
    spot.scaleIncrement = 0.25f;
    spot.spot[0] = 2.0f;
    map.objects = {rock, spot};
    return map;
}

// Encodes the two-object map, checks its length, decodes it, and re-encodes to prove the bytes
// come back the same.
TEST(MapFilesTest, MapObjectsFileRoundTripsByteForByte) {
    std::vector<uint8_t> bytes;
    MapObjects_Encode(TwoObjects(), bytes);
    // Header 4 + 2 starts x 8 + 255 layers x 4 + count 4, then 28 and 44.
    ASSERT_EQ(bytes.size(), 4u + 16u + 1020u + 4u + 28u + 44u);
    // Worked size: 4 + 16 + 1020 + 4 = 1044 bytes before the records, then the rock's 28 and the
    // spot's 44, so 1116 in all.
    SMapObjects back;
    ASSERT_TRUE(MapObjects_Decode(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.startX, TwoObjects().startX);
    EXPECT_EQ(back.layers[254], -1.25f);
    ASSERT_EQ(back.objects.size(), 2u);
    EXPECT_EQ(back.objects[0].kind, (uint32_t)kMapObjectPlain);
    // The rock's 0.5 scale never reaches the file, so it decodes as zero while the spot's 0.25
    // survives.
    EXPECT_EQ(back.objects[0].scaleIncrement, 0.0f);  // a plain record carries none
    EXPECT_EQ(back.objects[1].spot[0], 2.0f);
    EXPECT_EQ(back.objects[1].scaleIncrement, 0.25f);
    std::vector<uint8_t> again;
    MapObjects_Encode(back, again);
    // Equal bytes after a second encode show the decoder keeps everything the encoder writes,
    // including the dropped scale, which was never written.
    EXPECT_EQ(again, bytes);
    // The kind word of the grown rock is 2, right after its two ids.
    EXPECT_EQ(bytes[4 + 16 + 1020 + 4 + 6], 2);
}

// Each damaged copy of a good file, and each good layout holding a non-finite number, must make
// MapObjects_Decode fail.
TEST(MapFilesTest, DamagedMapObjectsFilesAreRefusedWhole) {
    std::vector<uint8_t> good;
    MapObjects_Encode(TwoObjects(), good);
    // The first record starts four bytes after this, at 1044, and its kind sits six bytes into it,
    // which the edits below rely on.
    const size_t objects = 4 + 16 + 1020;  // offset of the object count
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"cut in the layers", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
        {"cut in the last record", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"bytes left over", good},
        {"kind 3", good},
        {"kind 4", good},
        {"start count past the end", good},
        {"object count past the end", good},
    };
    // One trailing zero byte after a complete file must still be refused.
    cases[3].bytes.push_back(0);
    // Kind 3 written over the first record's kind; the following insert pads it so its length
    // cannot be what rejects it.
    cases[4].bytes[objects + 4 + 6] = 3;
    // A kind 3 record as long as a kind 2 record and its scale: still refused.
    cases[4].bytes.insert(cases[4].bytes.begin() + objects + 4 + 28, 4, 0);
    cases[5].bytes[objects + 4 + 6] = 4;
    // Raising the last header byte makes the start count far larger than the bytes the file holds.
    cases[6].bytes[3] = 0x40;
    // Likewise, the object count's last byte is raised past what the records fill.
    cases[7].bytes[objects + 3] = 0x7f;
    for (const auto& c : cases) {
        SMapObjects out;
        EXPECT_FALSE(MapObjects_Decode(c.bytes.data(), c.bytes.size(), &out)) << c.what;
    }
    // A start, a layer's height, a place, a turn or a field's values that are
    // no finite number (a NaN or an infinity as a box from a server may hold).
    const float nan = std::nanf(""), inf = INFINITY;
    // Each mutation puts a NaN or an infinity into one field of a fresh map; the encoder writes it
    // as is, so only the decoder can refuse it.
    std::vector<std::pair<const char*, std::function<void(SMapObjects&)>>> bad = {
        {"start x NaN", [&](SMapObjects& m) { m.startX[1] = nan; }},
        {"start z infinite", [&](SMapObjects& m) { m.startZ[0] = -inf; }},
        {"layer height NaN", [&](SMapObjects& m) { m.layers[3] = nan; }},
        {"place infinite", [&](SMapObjects& m) { m.objects[0].x = inf; }},
        {"turn NaN", [&](SMapObjects& m) { m.objects[0].headingIncrement = nan; }},
        {"field's scale infinite", [&](SMapObjects& m) { m.objects[1].scaleIncrement = inf; }},
        {"field's value NaN", [&](SMapObjects& m) { m.objects[1].spot[2] = nan; }},
    };
    for (const auto& b : bad) {
        SMapObjects map = TwoObjects();
        b.second(map);
        std::vector<uint8_t> bytes;
        MapObjects_Encode(map, bytes);
        SMapObjects out;
        EXPECT_FALSE(MapObjects_Decode(bytes.data(), bytes.size(), &out)) << b.first;
    }
}

// Exports a scene to a map script and objects file, checks the script's text, then loads the
// objects file into the cleared scene and compares what comes back.
TEST(MapFilesTest, ExportedMapLoadsBackToTheSameObjects) {
    CTempDir dir;
    CWorldTestHost host;
    host.root = dir.Win();
    SDemoTemplates demo(host);
    CGameScene* scene = host.scene;
    // Making the rock the scene's spot template is what gives it the spot values, so its base of
    // 2.5 appears in the script and survives the load.
    scene->m_spotTemplate = demo.rock;
    scene->DefineStartPositions(2);
    scene->SetStartPosition(0, -30.5f, 12.0f);
    scene->SetStartPosition(1, 30.25f, -12.0f);
    // Layer 3's height is set here and reset before the load, so the 2.5 read back later comes
    // from the file.
    scene->m_layerPositions[3] = 2.5f;
    CPlayer* neutral = host.players->m_neutral;
    CTessarakObject* rock = host.Make(demo.rock, scene->m_idTable.NewId(), neutral);
    rock->SetPosition(7.0f, 0.0f, -3.0f);
    rock->m_mapId = 4;
    rock->m_layer = 3;
    rock->m_resourceSpot->m_base = 2.5f;
    CTessarakObject* depot = host.Make(demo.depot, scene->m_idTable.NewId(), neutral);
    depot->SetPosition(-1.0f, 0.0f, 2.0f);
    depot->m_mapId = 9;
    // Grown by the editor, of a team nobody plays: the map script keeps the
    // scale, the objects file (a plain record) does not.
    depot->m_scaleIncrement = 0.5f;
    depot->m_mapTeam = 6;
    CTessarakObject* hidden = host.Make(demo.depot, scene->m_idTable.NewId(), neutral);
    // This third object is left at its default place; the check that no Depot line is written at
    // 0.000000 shows the exporter skipped it.
    hidden->m_flagsA |= kFrameOnUpdateList;  // excluded by the editor

    // The map name holds a space, and the paths below expect it kept in the folder name.
    ASSERT_TRUE(ExportMapScript(scene->World(), "Round Trip"));
    // The messages name the folder as it is on this machine.
    EXPECT_EQ(host.FindLine("Created a new map directory at :'"),
              "Created a new map directory at :'" + dir.File("Maps/Round Trip") + "'");
    EXPECT_EQ(host.FindLine("Exporting Map To :'"),
              "Exporting Map To :'" + dir.File("Maps/Round Trip/visual.vxm") + "'");
    std::string script = dir.Read("Maps/Round Trip/visual.vxm");
    EXPECT_NE(script.find("M_DefineStartPositions (2);\n\nM_SetStartPosition (0,-30.500000,12.000000);\n"),
              std::string::npos);
    // Layer heights are written for indices 0 to 254 only; no line for 255 appears.
    EXPECT_NE(script.find("M_SetLayerPosition (254, 0.000000);\n\n"), std::string::npos);
    EXPECT_EQ(script.find("M_SetLayerPosition (255"), std::string::npos);
    EXPECT_NE(
        script.find("Create (\"Rock\", 7.000000, -3.000000, 0, 3, 4, 0.000, 0.000, 2.500, 3.142, 1.000);"),
        std::string::npos);
    // The depot's 0.5 scale appears in the script line even though the objects file drops it.
    EXPECT_NE(script.find("Create (\"Depot\", -1.000000, 2.000000, 0, 0, 9, 0.000, 0.500);"),
              std::string::npos);
    EXPECT_EQ(script.find("Create (\"Depot\", 0.000000"), std::string::npos);  // the excluded one

    // Into an empty scene, as a map load does.
    scene->Clear();
    scene->DefineStartPositions(0);
    scene->m_layerPositions[3] = 0.0f;
    CVFSFile file;
    ASSERT_TRUE(file.Open(dir.WinFile("Maps/Round Trip/visual.bin").c_str(), CVFSFile::kModeRead));
    // Places each loaded object at its x and z with height 0; the rock's later height of 2.5
    // therefore comes from the loader applying its layer.
    auto create = [&](CTessarakObjectTemplate* t, float x, float z) {
        float at[3] = {x, 0.0f, z};
        return scene->CreateObjectByClass(t, at, neutral, scene->m_idTable.NewId());
    };
    ASSERT_TRUE(LoadMapObjects(scene, &file, create));
    ASSERT_EQ(scene->StartPositionCount(), 2);
    EXPECT_EQ(scene->m_startX[1], 30.25f);
    EXPECT_EQ(scene->m_layerPositions[3], 2.5f);
    // Two, not three: the excluded depot was never written to the objects file.
    ASSERT_EQ(scene->m_objectCount, 2);
    CTessarakObject* rockBack = nullptr;
    CTessarakObject* depotBack = nullptr;
    for (CTessarakObject* o = scene->m_allObjects; o; o = o->m_allNext)
        (o->m_template == demo.rock ? rockBack : depotBack) = o;
    ASSERT_TRUE(rockBack && depotBack);
    EXPECT_EQ(rockBack->m_mapId, 4);
    EXPECT_EQ(rockBack->m_layer, 3u);
    EXPECT_EQ(rockBack->m_position[0], 7.0f);
    EXPECT_EQ(rockBack->m_position[1], 2.5f);  // its layer's height
    EXPECT_EQ(rockBack->m_resourceSpot->m_base, 2.5f);
    EXPECT_EQ(depotBack->m_position[2], 2.0f);
    // The scale is lost because the depot went into a plain record, while its map team of 6 is
    // kept.
    EXPECT_EQ(depotBack->m_scaleIncrement, 0.0f);
    EXPECT_EQ(depotBack->m_scale[0], 1.0f);
    EXPECT_EQ(depotBack->m_mapTeam, 6);
    // Written whole through a temporary file: none is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("Maps/Round Trip")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    // Loading ids up to 9 raises the scene's highest map id to 9.
    EXPECT_EQ(scene->m_highestMapId, 9);
}

// The rock's template id is set to one no template has; the load must still succeed, create only
// the spot and log the bad ids.
TEST(MapFilesTest, UnknownTemplatesAreSkippedAndTheRestLoads) {
    CWorldTestHost host;
    SDemoTemplates demo(host);
    SMapObjects map = TwoObjects();
    map.objects[0].templateId = 999;
    std::vector<uint8_t> bytes;
    MapObjects_Encode(map, bytes);
    CTempDir dir;
    dir.Write("visual.bin", std::string(bytes.begin(), bytes.end()));
    CVFSFile file;
    ASSERT_TRUE(file.Open(dir.WinFile("visual.bin").c_str(), CVFSFile::kModeRead));
    int made = 0;
    auto create = [&](CTessarakObjectTemplate* t, float, float) {
        ++made;
        return host.Make(t, host.scene->m_idTable.NewId());
    };
    EXPECT_TRUE(LoadMapObjects(host.scene, &file, create));
    EXPECT_EQ(made, 1);
    EXPECT_NE(host.FindLine("Received bogus create unit call: ProjectID: 1 TemplateID: 999"), "");
}
}  // namespace

namespace {
// Gives three local tanks different order queues and checks which units get a control line and
// which orders are written, in what order.
TEST(MapFilesTest, UnitCommandsExportTheOrdersGivenHere) {
    CTempDir dir;
    CWorldTestHost host;
    host.root = dir.Win();
    SDemoTemplates demo(host);
    CGameScene* scene = host.scene;
    // Each helper call makes a tank owned by the local player with the given map id.
    auto unit = [&](int32_t mapId) {
        CUnit* u = static_cast<CUnit*>(host.Make(demo.tank, scene->m_idTable.NewId(), host.players->m_local));
        u->m_mapId = mapId;
        return u;
    };
    CUnit* mover = unit(3);
    CUnit* idle = unit(4);
    CUnit* patrol = unit(5);
    // The front of the queue (next to run) is its last child: made last here.
    auto issued = [](CUnitOrder* o, float x, float z) {
        o->m_target[0] = x;
        o->m_target[2] = z;
        o->m_issuedHere = 1;
        return o;
    };
    issued(new CMoveOrder(mover->m_orderList, nullptr, mover, 0.0f, 0.0f, 1), 12.5f, -3.25f);
    // Unmarked, so its 99 target must never appear; the check for "99.00" proves it.
    new CMoveOrder(mover->m_orderList, nullptr, mover, 99.0f, 99.0f, 0);  // a step's own: not written
    issued(new CMoveOrder(mover->m_orderList, mover->m_orderList->LastChild(), mover, 0.0f, 0.0f, 0), 1.0f,
           2.0f);
    issued(new CPatrolOrder(patrol->m_orderList, nullptr, patrol), -4.0f, 6.0f);
    (void)idle;

    ASSERT_TRUE(ExportUnitCommands(scene->World(), "Orders"));
    EXPECT_NE(host.FindLine("Exporting Unit Commands To :'"), "");
    std::string text = dir.Read("Maps/Orders/orders.vxm");
    // The order of the units is the scene's unit list's; find each block.
    const std::string head =
        "// Tessarak Unit Commands\n/////////////////////////////////////\n\n// Unit Control List\n\n";
    // rfind at position 0 returning 0 means the text begins with the fixed header.
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    // The control list runs from the header to the first blank line.
    std::string controls = text.substr(head.size(), text.find("\n\n", head.size()) - head.size());
    EXPECT_NE(controls.find("AddCustomizedControl(3);"), std::string::npos) << text;
    EXPECT_NE(controls.find("AddCustomizedControl(5);"), std::string::npos) << text;
    // The idle tank has no orders, so it gets no control line, though it still gets its own Map ID
    // block.
    EXPECT_EQ(controls.find("AddCustomizedControl(4);"), std::string::npos) << text;
    // The order made last, at the front, is written first, and each line's trailing number matches
    // the constructor's last argument above.
    EXPECT_NE(text.find("\n// Map ID 3 'Tank'\nAddMoveOrder (3, 1.00, 0.00, 2.00, 0);\n"
                        "AddMoveOrder (3, 12.50, 0.00, -3.25, 1);\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("99.00"), std::string::npos) << text;
    EXPECT_NE(text.find("\n// Map ID 4 'Tank'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n// Map ID 5 'Tank'\nAddPatrolOrder (5, -4.00, 6.00);\n"), std::string::npos)
        << text;
}
}  // namespace
