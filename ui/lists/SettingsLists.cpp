/*
 * Builds the settings classes that the option screens, the lobby and the server search list, and
 * holds the callbacks their entries run after a change. Parse throws every class away and builds
 * them again in the order of kClassNames. Each class has this object as its owner, so a callback
 * reaches it through the entry's class, and the display rows' entry pointers are kept for the
 * refills. The display rows form a chain: a driver change refills the screen modes, which refill
 * the resolutions, which refill the refresh rates; each step corrects its own value to one the
 * driver offers and updates the game's video request, and the chain ends by finding the graphics
 * preset the display now matches. Connection presets write the rate and packet-size variables and
 * tell the master the rate classes, and the search and filter rows are copied into the server
 * browser under its lock.
 */
#include "ui/lists/SettingsLists.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "console/CommandInterpreter.h"
#include "netgame/NetGame.h"
#include "netgame/lobby/MasterClient.h"
#include "netgame/lobby/MasterProtocol.h"
#include "netgame/lobby/ServerBrowser.h"
#include "ui/Interface.h"
#include "world/WorldCommands.h"
#include "world/WorldView.h"

// The names in the order Parse creates the classes; the first names a class that Parse adds with
// no entries.
const char* const CSettingsLists::kClassNames[9] = {
    "GraphicsClass",       "GraphicsGraphicsClass", "SoundClass",  "MusicClass",  "InterfaceClass",
    "MultiplayerSettings", "MultiplayerLobby",      "ServerStats", "MatchServers"};

namespace {

// A system text by its identifier's name (the tables read as the texts do).
int32_t Lid(const char* name) {
    std::string full = std::string("SYSLID_") + name;
    // A linear search over all system text names on each call; -1 when no name matches, which a
    // choice takes as using its own text.
    for (int i = 0; i < kSystemTextCount; ++i)
        if (full == kSystemTextNames[i]) return i;
    return -1;
}

CSettingsLists* Lists(CSettingEntry* e) {
    // Holds because NewClass makes this object the owner of each class it creates, so any entry
    // built here reaches its CSettingsLists through its class.
    return static_cast<CSettingsLists*>(e->m_class->m_owner);
}

CNetGame* Net(CSettingsLists* s) {
    return s->m_ui->NetGame();
}

CCommandInterpreter* Interpreter(CSettingsLists* s) {
    return s->m_ui->ConsoleInterpreter();
}

// Runs a command line as a script line would (the owner's own road).
void Run(CSettingsLists* s, const std::string& text) {
    // Nothing runs when the interface has no console interpreter.
    if (CCommandInterpreter* ip = Interpreter(s)) ip->Execute(true, text.c_str());
}

double Variable(CSettingsLists* s, const char* name) {
    // A new variable binding on each call; a name that is not registered reads 0.
    return SettingValue_Variable(Interpreter(s), name).Shown();
}

void SetVariable(CSettingsLists* s, const char* name, double value) {
    // Writes only when the value differs, so setting a variable to the value it already has never
    // reaches the variable's setter, with its clamping and change callback.
    if (Variable(s, name) != value) SettingValue_Variable(Interpreter(s), name).set(value);
}

// The graphics presets: screen mode, width, height, the three filters,
// texture detail and texture quality.
struct SGraphicsPreset {
    int32_t screenMode, width, height, magnification, minification, mipmap, detail, quality;
};
// Indexed by the quality row's choice values 0 to 3; value 4 (Other) names no preset. Detail uses
// the texture detail row's values (high 0 to poor 3) and quality the texture quality row's (16,
// 32, 64). Presets 0 and 1 differ only in texture detail.
constexpr SGraphicsPreset kGraphicsPresets[4] = {
    {16, 640, 480, 2, 2, 2, 2, 32},
    {16, 640, 480, 2, 2, 2, 1, 32},
    {16, 800, 600, 2, 2, 2, 0, 32},
    {32, 1024, 768, 2, 2, 3, 0, 64},
};

// The connection presets: both rates and the packet size.
struct SConnectionPreset {
    float rate;
    int32_t packetSize;
};
// The index is the connection row's choice value, and each preset sets the client and the server
// rate to the same value. Index 0 is the custom entry: ApplyConnectionPreset writes nothing for it
// and the detection never matches it.
constexpr SConnectionPreset kConnectionPresets[14] = {
    {0, 0},         {1350, 384},    {2700, 512},     {3150, 512},     {3500, 512},
    {6000, 768},    {12000, 768},   {45000, 768},    {50000, 768},    {140000, 1024},
    {180000, 1024}, {500000, 1024}, {1000000, 1024}, {3000000, 1350},
};

// Parallel to kConnectionPresets: name i labels preset i.
const char* const kConnectionNames[14] = {
    "CONNECTION_CUSTOM", "CONNECTION_144",      "CONNECTION_288",   "CONNECTION_336",    "CONNECTION_576",
    "CONNECTION_ISDN",   "CONNECTION_DUALISDN", "CONNECTION_CABLE", "CONNECTION_ASDL",   "CONNECTION_T1",
    "CONNECTION_2MBIT",  "CONNECTION_10MBIT",   "CONNECTION_T3",    "CONNECTION_100MBIT"};

// The thirteen locations in list order, with their values.
const struct {
    const char* name;
    int32_t value;
} kLocations[13] = {
    {"LOCATION_US", 10},          {"LOCATION_WESTUS", 11},       {"LOCATION_CENTRALUS", 12},
    {"LOCATION_EASTUS", 13},      {"LOCATION_EUROPE", 4},        {"LOCATION_CENTRALEUROPE", 6},
    {"LOCATION_SCANDINAVIA", 5},  {"LOCATION_EASTERNEUROPE", 7}, {"LOCATION_SOUTHAMERICA", 8},
    {"LOCATION_NORTHAMERICA", 9}, {"LOCATION_AUSTRALIA", 3},     {"LOCATION_AFRICA", 1},
    {"LOCATION_ASIA", 2}};

// The choice values are the table's location values, not list positions: the fifth choice writes
// 4, the first writes 10.
void AddLocations(CSettingEntry* e) {
    for (const auto& l : kLocations) e->AddChoice(Lid(l.name), l.value);
}

void AddDedicated(CSettingEntry* e) {
    // Value 0 means no preference; the kinds follow as 1 to 8 in the table's order, nine choices
    // in all.
    e->AddChoice(Lid("GENERAL_DONTCARE"), 0);
    const char* const names[8] = {"GUISETTING_DEDICATED_NOTDEDICATED",
                                  "GUISETTING_DEDICATED_DEDICATED",
                                  "GUISETTING_DEDICATED_WIN9x",
                                  "GUISETTING_DEDICATED_WIN2000",
                                  "GUISETTING_DEDICATED_NOTDEDICATEDWIN9X",
                                  "GUISETTING_DEDICATED_NOTDEDICATEDWIN2000",
                                  "GUISETTING_DEDICATED_DEDICATEDWIN9X",
                                  "GUISETTING_DEDICATED_DEDICATEDWIN2000"};
    for (int i = 0; i < 8; ++i) e->AddChoice(Lid(names[i]), i + 1);
}

void AddConnections(CSettingEntry* e, bool dontCare) {
    // With dontCare, the custom entry (index 0) gives way to "don't care" at the same value 0;
    // without it the row holds all 14 presets, 0 to 13.
    if (dontCare) e->AddChoice(Lid("GENERAL_DONTCARE"), 0);
    for (int i = dontCare ? 1 : 0; i < 14; ++i) e->AddChoice(Lid(kConnectionNames[i]), i);
}

// ---- the callbacks

void Settings_OnGraphicsQuality(CSettingEntry* e) {
    // m_qualityPreset already holds the chosen value: the row's binding writes it before the
    // callback runs.
    CSettingsLists* s = Lists(e);
    // "Other" applies the first preset.
    s->ApplyGraphicsPreset(s->m_qualityPreset == 4 ? 0 : s->m_qualityPreset);
}

void Settings_OnDisplayDriver(CSettingEntry* e) {
    CSettingsLists* s = Lists(e);
    SVideoRequest request;
    // The driver name is written only when the row's index names a kept driver and the game has a
    // request; the refill below runs either way, so the screen modes follow m_driver even without
    // a request.
    if (const SDisplayDriver* d = s->m_driver >= 0 && s->m_driver < (int32_t)s->m_drivers.size()
                                      ? &s->m_drivers[s->m_driver]
                                      : nullptr;
        d && s->m_ui->GUIGame().VideoRequest(request)) {
        request.driver = d->name;
        s->m_ui->GUIGame().SetVideoRequest(request);
    }
    s->FillScreenModes();
}

void Settings_OnScreenMode(CSettingEntry* e) {
    CSettingsLists* s = Lists(e);
    SVideoRequest request;
    if (s->m_ui->GUIGame().VideoRequest(request)) {
        // Screen mode 0 is a window, any other value a full-screen bit depth; a windowed request
        // keeps the bit depth it had before.
        request.windowed = s->m_screenMode == 0;
        if (s->m_screenMode != 0) request.bitDepth = s->m_screenMode;
        s->m_ui->GUIGame().SetVideoRequest(request);
    }
    // Refills the resolutions for the new depth, which in turn refills the refresh rates and finds
    // the preset again.
    s->FillResolutions();
}

void Settings_OnResolution(CSettingEntry* e) {
    CSettingsLists* s = Lists(e);
    SVideoRequest request;
    // m_resolution is an index into m_sizes, not a size; an index out of range writes nothing but
    // still refills the refresh rates.
    if (s->m_resolution >= 0 && s->m_resolution < (int32_t)s->m_sizes.size() &&
        s->m_ui->GUIGame().VideoRequest(request)) {
        request.width = s->m_sizes[s->m_resolution].width;
        request.height = s->m_sizes[s->m_resolution].height;
        s->m_ui->GUIGame().SetVideoRequest(request);
    }
    s->FillRefreshRates();
}

void Settings_OnRefreshRate(CSettingEntry* e) {
    CSettingsLists* s = Lists(e);
    SVideoRequest request;
    if (s->m_ui->GUIGame().VideoRequest(request)) {
        // m_refreshRate holds the rate itself, which is the choice's value; 0 is the Default
        // choice.
        request.refreshRate = s->m_refreshRate;
        s->m_ui->GUIGame().SetVideoRequest(request);
    }
    s->Settings_DetectGraphicsPreset();
}

void Settings_OnDisplayOption(CSettingEntry* e) {
    Lists(e)->Settings_DetectGraphicsPreset();
}

void Settings_UpdateTextureFilter(CSettingEntry* e) {
    Lists(e)->UpdateTextureFilter();
}

void Settings_OnTextureFilter(CSettingEntry* e) {
    CSettingsLists* s = Lists(e);
    // "Other" is no filter of its own: stepping on from trilinear returns to
    // bilinear.
    if (s->m_textureFilter == 2) s->m_textureFilter = 0;
    // Bilinear and trilinear both use filter 2 for magnification and minification and differ only
    // in the mipmap mode, 2 or 3. This is the mapping UpdateTextureFilter reads back: choosing
    // trilinear writes 2, 2, 3, and the row then reads 1.
    SetVariable(s, "cg_TextureMagnification", 2);
    SetVariable(s, "cg_TextureMinification", 2);
    SetVariable(s, "cg_TextureMipmapMode", s->m_textureFilter == 1 ? 3 : 2);
    s->Settings_DetectGraphicsPreset();
}

void Settings_OnSoundQuality(CSettingEntry* e) {
    Run(Lists(e), "se_Quality();");
}

void Settings_OnPlayMusic(CSettingEntry* e) {
    Run(Lists(e), "se_MusicActive();");
}

void Settings_OnMusicVolume(CSettingEntry* e) {
    // The stream's volume follows at once.
    CSettingsLists* s = Lists(e);
    // The variable's value is rounded to an integer for the command: 55.0 becomes
    // "se_MusicVolume(55);".
    Run(s, "se_MusicVolume(" + std::to_string((int)std::lround(Variable(s, "musicopt_Volume"))) + ");");
}

void Settings_OnPlaylist(CSettingEntry* e) {
    CSettingsLists* s = Lists(e);
    // m_playlist holds the typed name, written there by the row's text binding before this
    // callback runs.
    s->m_ui->GUIGame().SetMusicPlaylist(s->m_playlist);
}

// The name typed is the player's own (Name): every game it hosts or joins
// takes it, and the next start too. Blanks alone name nobody: the name
// stays.
void Settings_OnPlayerName(CSettingEntry* e) {
    CSettingsLists* s = Lists(e);
    CNetGame* net = Net(s);
    // Without a network game nothing is sent; a name with any other character than a blank is sent
    // as it stands, so " bob " keeps its blanks.
    if (net && s->m_playerName.find_first_not_of(' ') != std::string::npos)
        net->Lobby().SetWantedName(s->m_playerName.c_str());
}

void Settings_OnGameSpeed(CSettingEntry* e) {
    Lists(e)->m_ui->Screens().ApplyGameSpeedSetting();
}

void Settings_OnScrollSpeed(CSettingEntry* e) {
    Lists(e)->m_ui->Screens().ApplyScrollSpeedSetting();
}

// A host tells its clients and the master server its changed description;
// a client's change goes nowhere.
void Settings_OnServerOption(CSettingEntry* e) {
    CNetGame* net = Net(Lists(e));
    if (net && net->Session().Hosting()) net->Session().ServerInfo().Broadcast(net->Session());
}

void Settings_OnConnection(CSettingEntry* e) {
    CSettingsLists* s = Lists(e);
    // Preset 0 (custom) writes no variables but still reapplies the rates and detects the preset,
    // so the row may move to a preset that the current values match.
    s->ApplyConnectionPreset(s->m_connectionPreset);
}

void Settings_OnRate(CSettingEntry* e) {
    Lists(e)->Settings_DetectConnectionPreset();
}

// The server is asked for packets of the new size by the variable's own
// change (nw_MaxPacketSize); the row finds the preset that matches now.
void Settings_OnPacketSize(CSettingEntry* e) {
    Settings_OnRate(e);
}

void Settings_ResetFindServers(CSettingEntry* e) {
    CSettingsLists* s = Lists(e);
    // Assigning a default SFind keeps m_find at its address, so the search rows' bindings, which
    // point into m_find, stay valid; this row's own value is reset with the rest.
    s->m_find = CSettingsLists::SFind();
    s->ApplyFindServers();
}

void OnFindServers(CSettingEntry* e) {
    Lists(e)->ApplyFindServers();
}

void Settings_ResetServerFilter(CSettingEntry* e) {
    CSettingsLists* s = Lists(e);
    // As for the search rows: m_filter is overwritten in place, so the filter rows' pointers into
    // it stay valid, and the default row is reset too.
    s->m_filter = CSettingsLists::SFilter();
    s->ApplyServerFilter();
}

void Settings_OnServerFilter(CSettingEntry* e) {
    Lists(e)->ApplyServerFilter();
}

// A value of the network game's current (announced) description, and the
// host's own setting it is written to.
SSettingValue Announced(CSettingsLists* s, int32_t (*get)(const CServerInfo&), const char* variable) {
    // Starts from the variable's binding, so a write goes to the host's own console variable; only
    // the shown value is replaced.
    SSettingValue v = SettingValue_Variable(Interpreter(s), variable);
    // Without a network game the row shows 0.
    v.shown = [s, get]() -> double {
        CNetGame* net = Net(s);
        return net ? get(net->Session().JoinedInfo()) : 0.0;
    };
    return v;
}

}  // namespace

int32_t CSettingsLists::Settings_ConnectionClassFromRate(float rate) {
    return Net_ConnectionClassFromRate(rate);
}

CSettingClass* CSettingsLists::Find(const char* name) {
    // A null name finds nothing; otherwise the first class whose name matches exactly, letter case
    // included.
    if (!name) return nullptr;
    for (std::unique_ptr<CSettingClass>& c : m_classes)
        if (c->m_name == name) return c.get();
    return nullptr;
}

CSettingClass* CSettingsLists::NewClass(const char* name) {
    // This object owns the class and is its owner pointer, which Lists() casts back in each
    // callback.
    m_classes.push_back(std::make_unique<CSettingClass>(name, this));
    CSettingClass* c = m_classes.back().get();
    CInterface* ui = m_ui;
    // The lookup captures the interface pointer, not this object, and asks the screens for the
    // text each time a label is needed.
    c->m_systemText = [ui](int32_t index) { return ui->Screens().GetSystemText(index); };
    return c;
}

void CSettingsLists::Parse() {
    // Destroys every class and its entries, so the cached entry pointers are cleared before
    // anything can reach them; the builders set them again.
    m_classes.clear();
    m_driverEntry = m_screenModeEntry = m_resolutionEntry = m_refreshEntry = nullptr;
    m_searchClass = nullptr;
    // The classes are created in the order of kClassNames; this first one gets no entries.
    NewClass(kClassNames[0]);
    // BuildGraphics fills the display rows before any other builder runs; the Fill functions skip
    // the work of a row whose pointer is still null.
    BuildGraphics();
    BuildSound();
    BuildInterface();
    BuildMultiplayer();
    BuildLobby();
    BuildSearch();
}

void CSettingsLists::BuildGraphics() {
    CSettingClass* c = NewClass("GraphicsGraphicsClass");
    CCommandInterpreter* ip = Interpreter(this);
    CSettingEntry* e = c->InitChoice(Lid("GUISETTING_GRAPHICS_QUALITY"), Settings_OnGraphicsQuality,
                                     kSettingBoth, SettingValue_Int(&m_qualityPreset));
    // The values are 0 to 3 in list order (the size before each add), the preset indices; Other is
    // 4, the value the detection gives when no preset matches.
    for (const char* n : {"GENERAL_POOR", "GENERAL_LOW", "GENERAL_MEDIUM", "GENERAL_HIGH"})
        e->AddChoice(Lid(n), int32_t(e->m_choices.size()));
    e->AddChoice(Lid("GUISETTING_GRAPHICS_TEXTUREFILTER_OTHER"), 4);

    // The drivers: one choice each (the same GUID once; none without modes),
    // its value the driver's index in the list.
    m_drivers.clear();
    m_driverEntry = c->InitChoice(Lid("GUISETTING_VIDEO_DRIVER"), Settings_OnDisplayDriver, kSettingBoth,
                                  SettingValue_Int(&m_driver));
    // Drivers without modes and drivers whose GUID is already kept are skipped, so the choice
    // values, the indices in m_drivers, run 0, 1, 2 without gaps.
    for (const SDisplayDriver& d : m_ui->GUIGame().DisplayDrivers()) {
        if (d.modes.empty()) continue;
        bool seen = false;
        for (const SDisplayDriver& o : m_drivers)
            seen = seen || std::memcmp(o.guid, d.guid, sizeof d.guid) == 0;
        if (seen) continue;
        m_drivers.push_back(d);
        // The description is compared in any letter case; other descriptions are shown as they
        // are.
        const char* label = strcasecmp(d.description.c_str(), "Primary Display Driver") == 0
                                ? "Primary"
                                : d.description.c_str();
        m_driverEntry->AddChoiceText(label, int32_t(m_drivers.size()) - 1);
    }
    // These three rows are created empty; their choices come from the refill chain that starts
    // below.
    m_screenModeEntry = c->InitChoice(Lid("GUISETTING_VIDEO_SCREENMODE"), Settings_OnScreenMode, kSettingBoth,
                                      SettingValue_Int(&m_screenMode));
    m_resolutionEntry = c->InitChoice(Lid("GUISETTING_VIDEO_RESOLUTION"), Settings_OnResolution, kSettingBoth,
                                      SettingValue_Int(&m_resolution));
    m_refreshEntry = c->InitChoice(Lid("GUISETTING_VIDEO_REFRESHRATE"), Settings_OnRefreshRate,
                                   kSettingAdvanced, SettingValue_Int(&m_refreshRate));

    // The requested display's own values, through the game.
    IGUIGame* game = &m_ui->GUIGame();
    // field maps a request to a reference to one of its members. The binding reads that member (0
    // when the game has no request) and writes it by fetching the request, setting the rounded
    // value in the member's own type and handing the whole request back.
    auto request = [game](auto field) {
        SSettingValue v;
        v.shown = [game, field]() -> double {
            SVideoRequest r;
            return game->VideoRequest(r) ? double(field(r)) : 0.0;
        };
        v.set = [game, field](double x) {
            SVideoRequest r;
            if (!game->VideoRequest(r)) return;
            // For a bool member, 1.0 rounds to 1 and gives true; 0.4 rounds to 0 and gives false.
            field(r) = std::remove_reference_t<decltype(field(r))>(std::lround(x));
            game->SetVideoRequest(r);
        };
        return v;
    };
    c->InitBool(Lid("GUISETTING_VIDEO_USEHARDWARE"), Settings_OnDisplayOption, kSettingAdvanced,
                request([](SVideoRequest& r) -> bool& { return r.hardware; }));
    // The preset the display matches, and the chosen driver's modes.
    SyncFromVideoRequest();
    Settings_DetectGraphicsPreset();
    // Runs the driver callback directly, although the row did not change, to fill the screen
    // modes, resolutions and refresh rates in that order; it needs the three rows created above
    // and also writes the driver's name into the request.
    Settings_OnDisplayDriver(m_driverEntry);
    e = c->InitChoice(Lid("GUISETTING_GRAPHICS_TEXTUREDETAIL"), Settings_OnDisplayOption, kSettingBoth,
                      request([](SVideoRequest& r) -> int32_t& { return r.textureDetail; }));
    // The values fall as the label rises, from poor 3 to high 0: the values kGraphicsPresets uses
    // for detail.
    e->AddChoice(Lid("GENERAL_POOR"), 3);
    e->AddChoice(Lid("GENERAL_LOW"), 2);
    e->AddChoice(Lid("GENERAL_MEDIUM"), 1);
    e->AddChoice(Lid("GENERAL_HIGH"), 0);
    e = c->InitChoice(Lid("GUISETTING_GRAPHICS_TEXTUREQUALITY"), Settings_OnDisplayOption, kSettingAdvanced,
                      request([](SVideoRequest& r) -> int32_t& { return r.textureQuality; }));
    // The values are the request's texture quality as the presets hold it: 32 or 64.
    e->AddChoice(Lid("GUISETTING_GRAPHICS_TEXTUREQUALITY_16BIT"), 16);
    e->AddChoice(Lid("GUISETTING_GRAPHICS_TEXTUREQUALITY_DEFAULT"), 32);
    e->AddChoice(Lid("GUISETTING_GRAPHICS_TEXTUREQUALITY_32BITOVERIDE"), 64);

    e = c->InitChoice(Lid("GUISETTING_GRAPHICS_TEXTUREFILTER"), Settings_OnTextureFilter, kSettingBoth,
                      SettingValue_Int(&m_textureFilter));
    // These are m_textureFilter's values, which UpdateTextureFilter derives from the three filter
    // variables and the callback turns back into them.
    e->AddChoice(Lid("GUISETTING_GRAPHICS_TEXTUREFILTER_BILINEAR"), 0);
    e->AddChoice(Lid("GUISETTING_GRAPHICS_TEXTUREFILTER_TRILINEAR"), 1);
    e->AddChoice(Lid("GUISETTING_GRAPHICS_TEXTUREFILTER_OTHER"), 2);
    c->InitBool(Lid("GUISETTING_GRAPHICS_TEXTURES"), nullptr, kSettingAdvanced,
                SettingValue_Variable(ip, "cg_EnableTextures"));
    const char* const filters[3] = {"GUISETTING_GRAPHICS_GENERAL_FILTER_POINT",
                                    "GUISETTING_GRAPHICS_GENERAL_FILTER_LINEAR",
                                    "GUISETTING_GRAPHICS_GENERAL_FILTER_ANISIOTROPHIC"};
    // Magnification's values are 1, 2 and 5, minification's 1 to 3; a variable holding a value
    // that no choice has shows "|Error|".
    e = c->InitChoice(Lid("GUISETTING_GRAPHICS_TEXTUREMAGNIFICATION"), Settings_UpdateTextureFilter,
                      kSettingAdvanced, SettingValue_Variable(ip, "cg_TextureMagnification"));
    e->AddChoice(Lid(filters[0]), 1);
    e->AddChoice(Lid(filters[1]), 2);
    e->AddChoice(Lid(filters[2]), 5);
    e = c->InitChoice(Lid("GUISETTING_GRAPHICS_TEXTUREMINIFICATION"), Settings_UpdateTextureFilter,
                      kSettingAdvanced, SettingValue_Variable(ip, "cg_TextureMinification"));
    for (int i = 0; i < 3; ++i) e->AddChoice(Lid(filters[i]), i + 1);
    // Mipmap values 1 (off) to 3; the filter row treats 2 as bilinear and 3 as trilinear when both
    // filters are 2.
    e = c->InitChoice(Lid("GUISETTING_GRAPHICS_TEXTUREMIPMAP"), Settings_UpdateTextureFilter,
                      kSettingAdvanced, SettingValue_Variable(ip, "cg_TextureMipmapMode"));
    e->AddChoice(Lid("GENERAL_OFF"), 1);
    e->AddChoice(Lid(filters[0]), 2);
    e->AddChoice(Lid(filters[1]), 3);
    e = c->InitChoice(Lid("GUISETTING_GRAPHICS_FILLMODE"), nullptr, kSettingAdvanced,
                      SettingValue_Variable(ip, "cg_MaxFillMode"));
    // The values are 1 to 3 in list order: the size before each add, plus one.
    for (const char* n : {"GUISETTING_GRAPHICS_FILLMODE_POINT", "GUISETTING_GRAPHICS_FILLMODE_WIRE",
                          "GUISETTING_GRAPHICS_FILLMODE_SOLID"})
        e->AddChoice(Lid(n), int32_t(e->m_choices.size()) + 1);
    e = c->InitChoice(Lid("GUISETTING_GRAPHICS_SHADEMODE"), nullptr, kSettingAdvanced,
                      SettingValue_Variable(ip, "cg_MaxShadeMode"));
    for (const char* n : {"GUISETTING_GRAPHICS_SHADEMODE_FLAT", "GUISETTING_GRAPHICS_SHADEMODE_GOURAUD",
                          "GUISETTING_GRAPHICS_SHADEMODE_PHONG"})
        e->AddChoice(Lid(n), int32_t(e->m_choices.size()) + 1);
    c->InitBool(Lid("GUISETTING_GRAPHICS_ALPHABLENDING"), nullptr, kSettingAdvanced,
                SettingValue_Variable(ip, "cg_EnableAlphaBlending"));
    c->InitBool(Lid("GUISETTING_GRAPHICS_ANTIALIASING"), nullptr, kSettingAdvanced,
                SettingValue_Variable(ip, "cg_EnableAntialiasing"));
    c->InitBool(Lid("GUISETTING_GRAPHICS_DITHERING"), nullptr, kSettingAdvanced,
                SettingValue_Variable(ip, "cg_EnableDithering"));
    // InitInt clamps the variable to 1 to 32 at once if it holds a value outside.
    c->InitInt(Lid("GUISETTING_GRAPHICS_MAXNUMBEROFLIGHTS"), nullptr, kSettingAdvanced,
               SettingValue_Variable(ip, "cg_MaxNumLights"), 1, 32, 1);
    // Sets the filter row's value from the variables now that all texture rows exist; it also
    // detects the preset again.
    UpdateTextureFilter();
}

void CSettingsLists::BuildSound() {
    CCommandInterpreter* ip = Interpreter(this);
    CSettingClass* c = NewClass("SoundClass");
    CSettingEntry* e = c->InitChoice(Lid("GENERAL_QUALITY"), Settings_OnSoundQuality, kSettingBasic,
                                     SettingValue_Variable(ip, "sndopt_Quality"));
    // Quality values 1 (poor) to 4 (high).
    for (const char* n : {"GENERAL_POOR", "GENERAL_LOW", "GENERAL_MEDIUM", "GENERAL_HIGH"})
        e->AddChoice(Lid(n), int32_t(e->m_choices.size()) + 1);
    c->InitBool(Lid("GUISETTING_SOUNDEFFECTS"), nullptr, kSettingBasic,
                SettingValue_Variable(ip, "sndopt_EffectsActive"));
    // The volumes move in steps of 5 within 0 to 100.
    c->InitInt(Lid("GUISETTING_SOUNDEFFECTSVOLUME"), nullptr, kSettingBasic,
               SettingValue_Variable(ip, "sndopt_EffectsVolume"), 0, 100, 5);
    c->InitBool(Lid("GUISETTING_INTERFACESOUND"), nullptr, kSettingBasic,
                SettingValue_Variable(ip, "sndopt_InterfaceSoundsActive"));
    c->InitInt(Lid("GUISETTING_INTERFACEVOLUME"), nullptr, kSettingBasic,
               SettingValue_Variable(ip, "sndopt_InterfaceVolume"), 0, 100, 5);

    c = NewClass("MusicClass");
    c->InitBool(Lid("GUISETTING_PLAYMUSIC"), Settings_OnPlayMusic, kSettingBasic,
                SettingValue_Variable(ip, "musicopt_Active"));
    c->InitInt(Lid("GUISETTING_MUSICVOLUME"), Settings_OnMusicVolume, kSettingBasic,
               SettingValue_Variable(ip, "musicopt_Volume"), 0, 100, 5);
    // The row shows the play list the music plays; a name typed is loaded
    // by its callback.
    IGUIGame* game = &m_ui->GUIGame();
    SSettingValue playlist = SettingValue_Text(&m_playlist);
    // Only the shown text is replaced: a typed name still lands in m_playlist through
    // SettingValue_Text's writer before the callback.
    playlist.shownText = [game] { return game->MusicPlaylist(); };
    // Names up to 1024 characters.
    c->InitString(Lid("GUISETTING_MP3PLAYLIST"), Settings_OnPlaylist, kSettingBasic, playlist, 1024);
}

void CSettingsLists::BuildInterface() {
    CCommandInterpreter* ip = Interpreter(this);
    CSettingClass* c = NewClass("InterfaceClass");
    c->InitBool(Lid("GUISETTING_CONTROLTYPE"), nullptr, kSettingBasic,
                SettingValue_Variable(ip, "Interfaceopt_ControlType"));
    c->InitBool(Lid("GUISETTING_MAJORITYSELECTION"), nullptr, kSettingBasic,
                SettingValue_Variable(ip, "Interfaceopt_MajoritySelection"));
    const char* const speeds[5] = {"GENERAL_VERYSLOW", "GENERAL_SLOW", "GENERAL_NORMAL", "GENERAL_HIGH",
                                   "GENERAL_VERYHIGH"};
    // variable[13] is the first letter after the 13-character prefix "Interfaceopt_": 'G' picks
    // the game speed's label and callback, any other letter the scroll speed's.
    for (const char* variable : {"Interfaceopt_GameSpeed", "Interfaceopt_ScrollSpeed"}) {
        CSettingEntry* e =
            c->InitChoice(Lid(variable[13] == 'G' ? "GUISETTING_GAMESPEED" : "GUISETTING_SCROLLSPEED"),
                          variable[13] == 'G' ? Settings_OnGameSpeed : Settings_OnScrollSpeed, kSettingBasic,
                          SettingValue_Variable(ip, variable));
        // The speeds are stored as 1 (very slow) to 5 (very high).
        for (int i = 0; i < 5; ++i) e->AddChoice(Lid(speeds[i]), i + 1);
    }
    c->InitBool(Lid("GUISETTING_SHOWTOOLTIP"), nullptr, kSettingBasic,
                SettingValue_Variable(ip, "Interfaceopt_ToolTips"));
    c->InitInt(Lid("GUISETTING_MESSAGELINES"), nullptr, kSettingBasic,
               SettingValue_Variable(ip, "Interfaceopt_NumMessagesLines"), 1, 10, 1);
}

void CSettingsLists::BuildMultiplayer() {
    CCommandInterpreter* ip = Interpreter(this);
    CSettingClass* c = NewClass("MultiplayerSettings");
    // The local player of the moment (the session makes it again when it
    // resets); the name typed goes to the row's callback.
    SSettingValue name = SettingValue_Text(&m_playerName);
    // The row shows the local player's name as the lobby holds it, or an empty text without a
    // network game or local player; a typed name is kept in m_playerName for the callback.
    name.shownText = [this]() -> std::string {
        CNetGame* net = Net(this);
        SPlayerRow local;
        return net && net->Lobby().LocalPlayerRow(&local) ? local.name : "";
    };
    c->InitString(Lid("GUISETTING_MULTIPLAYER_NAME"), Settings_OnPlayerName, kSettingBoth, name, 64);
    CSettingEntry* e = c->InitChoice(Lid("GUISETTING_MULTIPLAYER_CONNECTION"), Settings_OnConnection,
                                     kSettingBoth, SettingValue_Int(&m_connectionPreset));
    // Values 0 (custom) to 13, the kConnectionPresets indices; m_connectionPreset is set by the
    // detection below, not read from a variable.
    AddConnections(e, false);
    e = c->InitChoice(Lid("GUISETTING_MULTIPLAYER_LOCATION"), Settings_OnServerOption, kSettingBoth,
                      SettingValue_Variable(ip, "si_Location"));
    AddLocations(e);
    // With 0 decimals a rate reads as the nearest whole number; the limits 1350 to 9000000 hold
    // each preset rate.
    c->InitFloat(Lid("GUISETTING_MULTIPLAYER_CLIENTRATE"), Settings_OnRate, kSettingAdvanced,
                 SettingValue_Variable(ip, "cl_Rate"), 1350.0f, 9000000.0f, 1000.0f, 0, false);
    c->InitFloat(Lid("GUISETTING_MULTIPLAYER_SERVERRATE"), Settings_OnRate, kSettingAdvanced,
                 SettingValue_Variable(ip, "srv_Rate"), 1350.0f, 9000000.0f, 1000.0f, 0, false);
    // 256 to 1600 in steps of 16; each preset packet size lies in this range.
    c->InitInt(Lid("GUISETTING_MULTIPLAYER_PACKETSIZE"), Settings_OnPacketSize, kSettingAdvanced,
               SettingValue_Variable(ip, "nw_MaxPacketSize"), 256, 1600, 16);
    // Sets the connection row to the preset the variables already match and tells the master the
    // rate classes.
    Settings_DetectConnectionPreset();
}

void CSettingsLists::BuildLobby() {
    CSettingClass* lobby = NewClass("MultiplayerLobby");
    CSettingClass* stats = NewClass("ServerStats");
    // The lobby shows what the server announced and writes the host's
    // settings; a host's change goes to its clients with its description.
    // The statistics show the contacted server's values when the browser
    // holds a contact, else the current server's, and change nothing.
    auto closedOf = [](const CServerInfo& i) { return int32_t(i.m_flags & 3u); };
    auto playersOf = [](const CServerInfo& i) { return i.m_maxPlayers; };
    auto resourcesOf = [](const CServerInfo& i) { return i.m_startResources; };
    auto fogOf = [](const CServerInfo& i) { return int32_t(i.m_fogOfWar); };
    auto unitsOf = [](const CServerInfo& i) { return i.m_maxUnits; };
    auto alliedOf = [](const CServerInfo& i) { return int32_t(i.m_alliedVictory); };

    // closed and players take their shown value from Announced; their target and writer are
    // replaced by the host's own description and the server's setters.
    SSettingValue closed = Announced(this, closedOf, "");
    closed.target = [this]() -> double {
        CNetGame* net = Net(this);
        return net ? double(net->Session().ServerInfo().m_flags & 3u) : 0.0;
    };
    closed.set = [this](double v) {
        if (CNetGame* net = Net(this)) net->Server().SetAccess(uint32_t(std::lround(v)));
    };
    SSettingValue players = Announced(this, playersOf, "");
    players.target = [this]() -> double {
        CNetGame* net = Net(this);
        return net ? double(net->Session().ServerInfo().m_maxPlayers) : 0.0;
    };
    players.set = [this](double v) {
        if (CNetGame* net = Net(this)) net->Server().SetMaxPlayers(int32_t(std::lround(v)));
    };
    auto closedChoices = [](CSettingEntry* e) {
        // Values 3 open, 1 new connections closed, 2 chat closed, 0 closed: flags whose low bits
        // are both set show the first choice.
        e->AddChoice(Lid("GAMECLOSED_OPEN"), 3);
        e->AddChoice(Lid("GAMECLOSED_NEWCONNECTIONCLOSED"), 1);
        e->AddChoice(Lid("GAMECLOSED_CHATCLOSED"), 2);
        e->AddChoice(Lid("GAMECLOSED_CLOSED"), 0);
    };
    closedChoices(lobby->InitChoice(Lid("GUISETTING_SERVER_GAMECLOSED"), Settings_OnServerOption,
                                    kSettingBasic, closed));
    // 2 to 64 players, in steps of 1.
    lobby->InitInt(Lid("GUISETTING_SERVER_MAXPLAYERS"), Settings_OnServerOption, kSettingBasic, players, 2,
                   64, 1);
    lobby->InitInt(Lid("GUISETTING_SERVER_STARTRESOURCES"), Settings_OnServerOption, kSettingBoth,
                   Announced(this, resourcesOf, "si_StartResources"), 0, 10000, 500);
    lobby->InitBool(Lid("GUISETTING_SERVER_FOGOFWAR"), Settings_OnServerOption, kSettingBoth,
                    Announced(this, fogOf, "si_FogOfWar"));
    lobby->InitInt(Lid("GUISETTING_SERVER_MAXUNITS"), Settings_OnServerOption, kSettingBoth,
                   Announced(this, unitsOf, "si_MaxUnits"), 0, 1000, 5);
    IGUIGame* game = &m_ui->GUIGame();
    // The AI difficulty is read from and written to the game, not the server description, and no
    // callback follows a change.
    SSettingValue difficulty;
    difficulty.shown = [game] { return double(game->AIDifficulty()); };
    difficulty.set = [game](double v) { game->SetAIDifficulty(int32_t(std::lround(v))); };
    CSettingEntry* e = lobby->InitChoice(Lid("DIFFICULTY"), nullptr, kSettingAdvanced, difficulty);
    e->AddChoice(Lid("EASY"), 0);
    e->AddChoice(Lid("MEDIUM"), 1);
    e->AddChoice(Lid("HARD"), 2);
    lobby->InitBool(Lid("GUISETTING_SERVER_ALLIEDVICTORY"), Settings_OnServerOption, kSettingBoth,
                    Announced(this, alliedOf, "si_AlliedVictory"));

    // The statistics: no target, nothing written.
    auto shown = [this](int32_t (*get)(const CServerInfo&), int32_t (*entry)(const CServerListEntry&)) {
        SSettingValue v;
        v.shown = [this, get, entry]() -> double {
            CNetGame* net = Net(this);
            if (!net) return 0.0;
            if (net->Session().Browser()) {
                // The browser's recursive lock is held only while the contact is read, and is
                // released before the fallback below.
                std::lock_guard<std::recursive_mutex> hold(net->Session().Browser()->m_lock);
                if (const CServerListEntry* contact = net->Session().Browser()->Contact())
                    return entry(*contact);
            }
            return get(net->Session().JoinedInfo());
        };
        return v;
    };
    closedChoices(stats->InitChoice(
        Lid("GUISETTING_SERVER_GAMECLOSED"), nullptr, kSettingBasic,
        shown(closedOf, [](const CServerListEntry& s) { return s.m_inProgress ? 0 : 3; }), true));
    stats->InitInt(Lid("GUISETTING_SERVER_MAXUNITS"), nullptr, kSettingBasic,
                   shown(unitsOf, [](const CServerListEntry& s) { return s.m_maxUnits; }), 0, 1000, 5, true);
    stats->InitInt(Lid("GUISETTING_SERVER_STARTRESOURCES"), nullptr, kSettingBasic,
                   shown(resourcesOf, [](const CServerListEntry& s) { return s.m_startResources; }), 0, 10000,
                   500, true);
    stats->InitBool(Lid("GUISETTING_SERVER_FOGOFWAR"), nullptr, kSettingBasic,
                    shown(fogOf, [](const CServerListEntry& s) { return int32_t(s.m_fogOfWar); }), true);
    stats->InitInt(Lid("GUISETTING_SERVER_MAXPLAYERS"), nullptr, kSettingBasic,
                   shown(playersOf, [](const CServerListEntry& s) { return int32_t(s.m_maxPlayers); }), 2, 64,
                   1, true);
    stats->InitBool(Lid("GUISETTING_SERVER_ALLIEDVICTORY"), nullptr, kSettingBasic,
                    shown(alliedOf, [](const CServerListEntry& s) { return int32_t(s.m_alliedVictory); }),
                    true);
}

void CSettingsLists::BuildSearch() {
    CSettingClass* c = NewClass("MatchServers");
    m_searchClass = c;
    // B rows make the basic view (finding servers), A rows the advanced view (filtering the list)
    // of the same class.
    const uint32_t B = kSettingBasic, A = kSettingAdvanced;
    // No 2, yes 1, don't care 0; both appliers keep 0 and 1 and turn any other value into 2.
    auto yesNo = [](CSettingEntry* e) {
        e->AddChoice(Lid("GENERAL_NO"), 2);
        e->AddChoice(Lid("GENERAL_YES"), 1);
        e->AddChoice(Lid("GENERAL_DONTCARE"), 0);
    };
    // LAN 1, Internet 2, both 3: the appliers keep the low two bits, so 3 asks both sources.
    auto net = [](CSettingEntry* e) {
        e->AddChoice(Lid("GUISETTING_NET_LAN"), 1);
        e->AddChoice(Lid("GUISETTING_NET_INTERNET"), 2);
        e->AddChoice(Lid("GUISETTING_NET_BOTH"), 3);
    };
    // The find-servers rows.
    CSettingEntry* e = c->InitChoice(Lid("GENERAL_DEFAULT"), Settings_ResetFindServers, B,
                                     SettingValue_Int(&m_find.defaultChoice));
    // Changing this row runs the reset: each find field, this one included, returns to SFind's
    // defaults and is applied.
    e->AddChoice(Lid("GENERAL_SAYWHAT"), 1);
    e->AddChoice(Lid("GENERAL_YES"), 0);
    net(c->InitChoice(Lid("GUISETTING_JOIN_FINDSERVERS_NET"), OnFindServers, B,
                      SettingValue_Int(&m_find.network)));
    e = c->InitChoice(Lid("GUISETTING_JOIN_FINDSERVERS_LOCATION"), OnFindServers, B,
                      SettingValue_Int(&m_find.location));
    e->AddChoice(Lid("LOCATION_ANYWHERE"), 0);
    AddLocations(e);
    yesNo(c->InitChoice(Lid("GUISETTING_JOIN_FINDSERVERS_GAMEINPROGRESS"), OnFindServers, B,
                        SettingValue_Int(&m_find.inProgress)));
    AddDedicated(c->InitChoice(Lid("GUISETTING_JOIN_FINDSERVERS_DEDICATED"), OnFindServers, B,
                               SettingValue_Int(&m_find.dedicated)));
    // 0 to 2000 in steps of 50.
    c->InitInt(Lid("GUISETTING_JOIN_FINDSERVERS_SPEED"), OnFindServers, B, SettingValue_Int(&m_find.speed), 0,
               2000, 50);
    AddConnections(c->InitChoice(Lid("GUISETTING_JOIN_FINDSERVERS_CONNECTION"), OnFindServers, B,
                                 SettingValue_Int(&m_find.connection)),
                   true);
    // Texts up to 256 characters, cut when they are written.
    c->InitString(Lid("GUISETTING_JOIN_FINDSERVERS_MAP"), OnFindServers, B, SettingValue_Text(&m_find.map),
                  256);
    c->InitString(Lid("GUISETTING_JOIN_FINDSERVERS_GAME"), OnFindServers, B, SettingValue_Text(&m_find.game),
                  256);
    c->InitString(Lid("GUISETTING_JOIN_FINDSERVERS_SERVERNAME"), OnFindServers, B,
                  SettingValue_Text(&m_find.serverName), 256);

    // The server-list filters.
    SFilter& f = m_filter;
    e = c->InitChoice(Lid("GENERAL_DEFAULT"), Settings_ResetServerFilter, A,
                      SettingValue_Int(&f.defaultChoice));
    e->AddChoice(Lid("GENERAL_SAYWHAT"), 1);
    e->AddChoice(Lid("GENERAL_YES"), 0);
    net(c->InitChoice(Lid("GUISETTING_JOIN_FILTERSERVERS_NET"), Settings_OnServerFilter, A,
                      SettingValue_Int(&f.network)));
    e = c->InitChoice(Lid("GUISETTING_JOIN_FILTERSERVERS_FAVO"), Settings_OnServerFilter, A,
                      SettingValue_Int(&f.favourites));
    e->AddChoice(Lid("GENERAL_OFF"), 0);
    e->AddChoice(Lid("GUISETTING_JOIN_FILTERSERVERS_FAVO_DISPLAY"), 1);
    e->AddChoice(Lid("GUISETTING_JOIN_FILTERSERVERS_FAVO_HIDE"), 2);
    e = c->InitChoice(Lid("GUISETTING_JOIN_FILTERSERVERS_LOCATION"), Settings_OnServerFilter, A,
                      SettingValue_Int(&f.location));
    e->AddChoice(Lid("LOCATION_ANYWHERE"), 0);
    AddLocations(e);
    yesNo(c->InitChoice(Lid("GUISETTING_JOIN_FILTERSERVERS_GAMEINPROGRESS"), Settings_OnServerFilter, A,
                        SettingValue_Int(&f.inProgress)));
    AddDedicated(c->InitChoice(Lid("GUISETTING_JOIN_FILTERSERVERS_DEDICATED"), Settings_OnServerFilter, A,
                               SettingValue_Int(&f.dedicated)));
    c->InitInt(Lid("GUISETTING_JOIN_FILTERSERVERS_SPEED"), Settings_OnServerFilter, A,
               SettingValue_Int(&f.speed), 0, 2000, 50);
    AddConnections(c->InitChoice(Lid("GUISETTING_JOIN_FILTERSERVERS_CONNECTION"), Settings_OnServerFilter, A,
                                 SettingValue_Int(&f.connection)),
                   true);
    c->InitString(Lid("GUISETTING_JOIN_FILTERSERVERS_MAP"), Settings_OnServerFilter, A,
                  SettingValue_Text(&f.map), 256);
    c->InitString(Lid("GUISETTING_JOIN_FILTERSERVERS_GAME"), Settings_OnServerFilter, A,
                  SettingValue_Text(&f.game), 256);
    c->InitString(Lid("GUISETTING_JOIN_FILTERSERVERS_SERVERNAME"), Settings_OnServerFilter, A,
                  SettingValue_Text(&f.serverName), 256);
    c->InitString(Lid("GUISETTING_JOIN_FILTERSERVERS_PLAYER"), Settings_OnServerFilter, A,
                  SettingValue_Text(&f.player), 256);
    struct {
        const char* label;
        int32_t* value;
    } counts[5] = {{"GUISETTING_JOIN_FILTERSERVERS_FREESPOTS", &f.freeSpots},
                   {"GUISETTING_JOIN_FILTERSERVERS_MINPLAYERS", &f.minPlayers},
                   {"GUISETTING_JOIN_FILTERSERVERS_MINMAXPLAYERS", &f.minMaxPlayers},
                   {"GUISETTING_JOIN_FILTERSERVERS_MAXPLAYERS", &f.maxPlayers},
                   {"GUISETTING_JOIN_FILTERSERVERS_MAXMAXPLAYERS", &f.maxMaxPlayers}};
    // Five counts, each 0 to 128 in steps of 1.
    for (const auto& n : counts)
        c->InitInt(Lid(n.label), Settings_OnServerFilter, A, SettingValue_Int(n.value), 0, 128, 1);
    // f.ping is a float, so it gets its own binding rather than SettingValue_Int; the lambdas
    // reach m_filter through f, which lives as long as this object.
    SSettingValue ping;
    ping.shown = [&f] { return double(f.ping); };
    ping.set = [&f](double v) { f.ping = float(v); };
    c->InitFloat(Lid("GUISETTING_JOIN_FILTERSERVERS_PING"), Settings_OnServerFilter, A, ping, 0.0f, 2000.0f,
                 10.0f, 0, false);
    c->InitInt(Lid("GUISETTING_JOIN_FILTERSERVERS_PLAYERSMINSPEED"), Settings_OnServerFilter, A,
               SettingValue_Int(&f.playersMinSpeed), 0, 2000, 50);
    AddConnections(c->InitChoice(Lid("GUISETTING_JOIN_FILTERSERVERS_PLAYERSMINCONNECTION"),
                                 Settings_OnServerFilter, A, SettingValue_Int(&f.playersMinConnection)),
                   true);
    // Fog of war and allied victory: don't care 0, on 1, off 2, copied unchanged into the
    // browser's filter.
    for (auto* v : {&f.fogOfWar, &f.alliedVictory}) {
        e = c->InitChoice(Lid(v == &f.fogOfWar ? "GUISETTING_JOIN_FILTERSERVERS_FOGOFWAR"
                                               : "GUISETTING_JOIN_FILTERSERVERS_ALLIEDVICTORY"),
                          Settings_OnServerFilter, A, SettingValue_Int(v));
        e->AddChoice(Lid("GENERAL_DONTCARE"), 0);
        e->AddChoice(Lid("GENERAL_ON"), 1);
        e->AddChoice(Lid("GENERAL_OFF"), 2);
    }
    // Resources run 0 to 50000 in steps of 100, units 0 to 5000 in steps of 20.
    c->InitInt(Lid("GUISETTING_JOIN_FILTERSERVERS_RESOURCESGREATERTHAN"), Settings_OnServerFilter, A,
               SettingValue_Int(&f.resourcesAbove), 0, 50000, 100);
    c->InitInt(Lid("GUISETTING_JOIN_FILTERSERVERS_RESOURCESLESSERTHAN"), Settings_OnServerFilter, A,
               SettingValue_Int(&f.resourcesBelow), 0, 50000, 100);
    c->InitInt(Lid("GUISETTING_JOIN_FILTERSERVERS_MAXUNITSGREATERTHAN"), Settings_OnServerFilter, A,
               SettingValue_Int(&f.maxUnitsAbove), 0, 5000, 20);
    c->InitInt(Lid("GUISETTING_JOIN_FILTERSERVERS_MAXUNITSLESSERTHAN"), Settings_OnServerFilter, A,
               SettingValue_Int(&f.maxUnitsBelow), 0, 5000, 20);
}

// ---------------------------------------------------------------------------
// Presets and the display chain

const SDisplayDriver* CSettingsLists::Driver() const {
    // Null when m_driver is -1 (no drivers) or out of range.
    return m_driver >= 0 && m_driver < (int32_t)m_drivers.size() ? &m_drivers[m_driver] : nullptr;
}

const SGUIDisplayMode* CSettingsLists::Resolution() const {
    // Null while m_resolution is -1, as ListResolutions leaves it when no size is added.
    return m_resolution >= 0 && m_resolution < (int32_t)m_sizes.size() ? &m_sizes[m_resolution] : nullptr;
}

void CSettingsLists::SyncFromVideoRequest() {
    SVideoRequest r;
    // Without a request the members keep their values.
    if (!m_ui->GUIGame().VideoRequest(r)) return;
    // Falls back to the first driver; a name match in any letter case overrides it, and with
    // several matches the last one wins.
    m_driver = m_drivers.empty() ? -1 : 0;
    for (size_t i = 0; i < m_drivers.size(); ++i)
        if (strcasecmp(m_drivers[i].name.c_str(), r.driver.c_str()) == 0) m_driver = int32_t(i);
    // A windowed request gives screen mode 0 whatever bit depth it holds.
    m_screenMode = r.windowed ? 0 : r.bitDepth;
    m_refreshRate = r.refreshRate;
}

void CSettingsLists::Settings_DetectGraphicsPreset() {
    SVideoRequest r;
    const bool have = m_ui->GUIGame().VideoRequest(r);
    const int32_t mag = int32_t(Variable(this, "cg_TextureMagnification"));
    const int32_t min = int32_t(Variable(this, "cg_TextureMinification"));
    const int32_t mip = int32_t(Variable(this, "cg_TextureMipmapMode"));
    // Starts at 4 (Other), so no request or no match leaves the row on Other.
    m_qualityPreset = 4;
    if (!have) return;
    for (int i = 0; i < 4; ++i) {
        const SGraphicsPreset& p = kGraphicsPresets[i];
        // The preset's own screen mode and size, or those it came to when it
        // was applied on a driver that lacks them.
        const bool ownDisplay = p.screenMode == m_screenMode && p.width == r.width && p.height == r.height;
        // appliedDisplay lets the preset applied last still match after the chain moved its depth
        // or size, e.g. preset 3 asking 1024x768 but landing on 800x600; it holds for that one
        // preset only.
        const bool appliedDisplay = i == m_appliedPreset && m_appliedDisplay.bitDepth == m_screenMode &&
                                    m_appliedDisplay.width == r.width && m_appliedDisplay.height == r.height;
        // Example: a request of 800x600 at screen mode 16 with filters 2, 2, 2, detail 0 and
        // quality 32 matches preset 2.
        if ((ownDisplay || appliedDisplay) && p.magnification == mag && p.minification == min &&
            p.mipmap == mip && p.detail == r.textureDetail && p.quality == r.textureQuality) {
            m_qualityPreset = i;
            return;
        }
    }
}

void CSettingsLists::ApplyGraphicsPreset(int32_t preset) {
    // Only 0 to 3 apply; 4 (Other) and any other value change nothing.
    if (preset < 0 || preset > 3) return;
    const SGraphicsPreset& p = kGraphicsPresets[preset];
    m_qualityPreset = preset;
    // m_screenMode takes the preset's depth before FillScreenModes, which turns a depth the driver
    // lacks into one it has.
    m_screenMode = p.screenMode;
    SVideoRequest r;
    if (m_ui->GUIGame().VideoRequest(r)) {
        r.windowed = p.screenMode == 0;
        if (p.screenMode) r.bitDepth = p.screenMode;
        r.width = p.width;
        r.height = p.height;
        r.textureDetail = p.detail;
        r.textureQuality = p.quality;
        m_ui->GUIGame().SetVideoRequest(r);
    }
    // The filters go through the variables as a script would set them; the filter row is then
    // derived from them.
    SetVariable(this, "cg_TextureMagnification", p.magnification);
    SetVariable(this, "cg_TextureMinification", p.minification);
    SetVariable(this, "cg_TextureMipmapMode", p.mipmap);
    UpdateTextureFilter();
    // The screen mode's road: a full-screen depth the driver lacks becomes
    // the last one it has, then the resolutions of that depth, the preset's
    // size among them or else the nearest one offered.
    FillScreenModes();
    // Takes the size with the smallest sum of width and height differences, the first on a tie
    // (the smallest width, as the list is sorted). Example: asking 1024x768 with 800x600 and
    // 1280x1024 offered gives 392 against 512, so 800x600.
    if (m_resolutionEntry && !m_sizes.empty()) {
        int32_t nearest = 0, best = -1;
        for (size_t i = 0; i < m_sizes.size(); ++i) {
            const int32_t off = std::abs(m_sizes[i].width - p.width) + std::abs(m_sizes[i].height - p.height);
            if (best < 0 || off < best) {
                best = off;
                nearest = int32_t(i);
            }
        }
        // Only a different index runs the resolution callback, which writes the size into the
        // request and refills the refresh rates; for the same index FillResolutions has already
        // made the request match.
        if (nearest != m_resolution) {
            m_resolution = nearest;
            Settings_OnResolution(m_resolutionEntry);
        }
    }
    // The row shows this preset while the display stays where it came to.
    m_appliedPreset = preset;
    // The recorded display uses the corrected screen mode and the request's size after the chain,
    // so the detection matches what the preset came to; without a request it stays a default mode.
    m_appliedDisplay = SGUIDisplayMode();
    if (m_ui->GUIGame().VideoRequest(r)) {
        m_appliedDisplay.width = r.width;
        m_appliedDisplay.height = r.height;
        m_appliedDisplay.bitDepth = m_screenMode;
    }
    Settings_DetectGraphicsPreset();
}

void CSettingsLists::FillScreenModes() {
    // The choices are rebuilt from the current driver on each call.
    if (m_screenModeEntry) m_screenModeEntry->ClearChoices();
    const SDisplayDriver* d = Driver();
    const int32_t windowed = Lid("GUISETTING_VIDEO_WINDOWED");
    // No driver or no modes leaves only the window, screen mode 0.
    if (!d || d->modes.empty()) {
        m_screenMode = 0;
        if (m_screenModeEntry) m_screenModeEntry->AddChoice(windowed, 0);
    } else {
        int32_t last = 0;
        bool has16 = false, has32 = false, current = false;
        for (const SGUIDisplayMode& m : d->modes) {
            // has refers to the flag of this mode's depth, so 16 and 32 are each listed once, in
            // the order the modes first show them; other depths are skipped.
            bool& has = m.bitDepth == 16 ? has16 : has32;
            if ((m.bitDepth != 16 && m.bitDepth != 32) || has) continue;
            has = true;
            last = m.bitDepth;
            current = current || m.bitDepth == m_screenMode;
            if (m_screenModeEntry)
                m_screenModeEntry->AddChoice(Lid(m.bitDepth == 16 ? "GUISETTING_VIDEO_16BITFULLSCREEN"
                                                                  : "GUISETTING_VIDEO_32BITFULLSCREEN"),
                                             m.bitDepth);
        }
        // A full-screen depth the driver lacks becomes the last one it has.
        if (m_screenMode != 0 && !current) m_screenMode = last;
        // The window choice comes after the full-screen depths.
        if (m_screenModeEntry) m_screenModeEntry->AddChoice(windowed, 0);
    }
    // The request follows the corrected mode only when the row exists.
    if (m_screenModeEntry) {
        SVideoRequest r;
        if (m_ui->GUIGame().VideoRequest(r)) {
            r.windowed = m_screenMode == 0;
            if (m_screenMode) r.bitDepth = m_screenMode;
            m_ui->GUIGame().SetVideoRequest(r);
        }
    }
    FillResolutions();
}

void CSettingsLists::FillResolutions() {
    // Without the row only the preset is detected again.
    if (!m_resolutionEntry) {
        Settings_DetectGraphicsPreset();
        return;
    }
    SVideoRequest r;
    const bool have = m_ui->GUIGame().VideoRequest(r);
    // The request's size is the one to select; a size that is not offered selects the first,
    // smallest one.
    ListResolutions(have ? r.width : 0, have ? r.height : 0);
    // The request then takes the selected size: a full-screen depth without the requested 1152x864
    // moves the request to the smallest size offered.
    if (const SGUIDisplayMode* m = Resolution();
        m && have && (m->width != r.width || m->height != r.height)) {
        r.width = m->width;
        r.height = m->height;
        m_ui->GUIGame().SetVideoRequest(r);
    }
    FillRefreshRates();
}

void CSettingsLists::TakeDisplayInUse() {
    std::string driver;
    SGUIDisplayMode mode;
    // Only when the game reports a display in use; nothing is refilled or written to the request
    // here, as RebuildResolutions builds the lists.
    if (!m_ui->GUIGame().DisplayInUse(driver, mode)) return;
    for (size_t i = 0; i < m_drivers.size(); ++i)
        if (strcasecmp(m_drivers[i].name.c_str(), driver.c_str()) == 0) m_driver = int32_t(i);
    // A bit depth of 0 becomes screen mode 0 (a window) with the default refresh rate 0.
    m_screenMode = mode.bitDepth;
    m_refreshRate = mode.bitDepth ? mode.refreshRate : 0;
    // Kept for RebuildResolutions, which prefers this size to the request's.
    m_inUse = mode;
}

void CSettingsLists::RebuildResolutions() {
    if (!m_resolutionEntry) return;
    SVideoRequest r;
    const bool have = m_ui->GUIGame().VideoRequest(r);
    const bool known = m_inUse.width > 0 && m_inUse.height > 0;
    // The size to select: the display in use when it has a width and a height, else the request's,
    // else 0x0, which selects the first size.
    ListResolutions(known ? m_inUse.width : have ? r.width : 0, known ? m_inUse.height : have ? r.height : 0);
    // The refresh rates of the running size, the running rate chosen.
    if (m_refreshEntry) {
        m_refreshEntry->ClearChoices();
        m_refreshEntry->AddChoice(Lid("GENERAL_DEFAULT"), 0);
        const SDisplayDriver* d = Driver();
        const SGUIDisplayMode* chosen = Resolution();
        bool found = false;
        // Works like FillRefreshRates, but keeps the m_refreshRate that TakeDisplayInUse set when
        // it is offered and does not write the request; a window or no driver lists only Default
        // and sets 0.
        for (const SGUIDisplayMode& m : d&& m_screenMode != 0 ? d->modes : std::vector<SGUIDisplayMode>()) {
            if ((chosen && (m.width != chosen->width || m.height != chosen->height)) ||
                m_refreshEntry->FindChoice(m.refreshRate))
                continue;
            char text[16];
            std::snprintf(text, sizeof text, "%d", (int)m.refreshRate);
            m_refreshEntry->AddChoiceText(text, m.refreshRate);
            found = found || m.refreshRate == m_refreshRate;
        }
        if (!found) m_refreshRate = 0;
    }
    Settings_DetectGraphicsPreset();
}

void Settings_ApplyResolution(CSettingEntry* resolution) {
    // The entry's class must have a CSettingsLists as its owner, as each class NewClass makes
    // does.
    if (resolution && resolution->m_class) Lists(resolution)->TakeDisplayInUse();
}

void Settings_RebuildResolutionList(CSettingEntry* resolutionList) {
    // Reads the size that TakeDisplayInUse recorded, so it follows Settings_ApplyResolution to
    // show the display in use.
    if (resolutionList && resolutionList->m_class) Lists(resolutionList)->RebuildResolutions();
}

void CSettingsLists::ListResolutions(int32_t width, int32_t height) {
    // Callers check m_resolutionEntry first; the list, the sizes and the index start empty, and
    // the index stays -1 if no size is added.
    m_resolutionEntry->ClearChoices();
    m_resolution = -1;
    m_sizes.clear();
    SVideoRequest r;
    const bool have = m_ui->GUIGame().VideoRequest(r);
    // Sizes below 640x480 and sizes already listed are dropped, so each size appears once, with
    // the depth it was first added with.
    auto add = [this](int32_t w, int32_t h, int32_t depth) {
        if (w < 640 || h < 480) return;
        for (const SGUIDisplayMode& s : m_sizes)
            if (s.width == w && s.height == h) return;
        SGUIDisplayMode m;
        m.width = w;
        m.height = h;
        m.bitDepth = depth;
        m_sizes.push_back(m);
    };
    if (const SDisplayDriver* d = Driver()) {
        int32_t largestW = 0, largestH = 0;
        for (const SGUIDisplayMode& m : d->modes) {
            // Full screen lists only the modes of its depth; a window lists the size of each mode.
            if (m_screenMode != 0 && m.bitDepth != m_screenMode) continue;
            add(m.width, m.height, m.bitDepth);
            // The largest mode by area bounds the window sizes below.
            if (m.width * m.height > largestW * largestH) {
                largestW = m.width;
                largestH = m.height;
            }
        }
        if (m_screenMode == 0) {
            // A window takes any size the display holds.
            const int32_t usual[][2] = {{640, 480},  {800, 600},   {1024, 768}, {1152, 864},
                                        {1280, 960}, {1280, 1024}, {1600, 1200}};
            // With 1280x1024 the largest, the usual sizes up to 1280x1024 are added, 1280x960
            // among them, and 1600x1200 is not.
            for (const auto& u : usual)
                if (u[0] <= largestW && u[1] <= largestH) add(u[0], u[1], 0);
            // The request's size and the wanted size are added so they can be selected even when
            // no mode has them.
            if (have) add(r.width, r.height, 0);
            add(width, height, 0);
        }
    }
    // Sorted by width, then height, so the choice values (the indices) follow that order.
    std::sort(m_sizes.begin(), m_sizes.end(), [](const SGUIDisplayMode& a, const SGUIDisplayMode& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
    for (size_t i = 0; i < m_sizes.size(); ++i) {
        const SGUIDisplayMode& m = m_sizes[i];
        char text[32];
        std::snprintf(text, sizeof text, "%dx%d", (int)m.width, (int)m.height);
        m_resolutionEntry->AddChoiceText(text, int32_t(i));
        // The first size is selected unless a later one matches the wanted size exactly.
        if (m_resolution < 0 || (m.width == width && m.height == height)) m_resolution = int32_t(i);
    }
}

void CSettingsLists::FillRefreshRates() {
    if (!m_refreshEntry) {
        Settings_DetectGraphicsPreset();
        return;
    }
    m_refreshEntry->ClearChoices();
    SVideoRequest r;
    const bool have = m_ui->GUIGame().VideoRequest(r);
    // Starts from the request's rate, kept only if the selected size offers it.
    m_refreshRate = have ? r.refreshRate : 0;
    m_refreshEntry->AddChoice(Lid("GENERAL_DEFAULT"), 0);
    const SDisplayDriver* d = Driver();
    // A window, no driver or no modes offer only Default (0).
    if (m_screenMode == 0 || !d || d->modes.empty()) {
        m_refreshRate = 0;
    } else {
        const SGUIDisplayMode* chosen = Resolution();
        bool found = false;
        for (const SGUIDisplayMode& m : d->modes) {
            // Only rates of the selected size, each once, in mode order; with no size selected,
            // the rates of all sizes.
            if (chosen && (m.width != chosen->width || m.height != chosen->height)) continue;
            if (m_refreshEntry->FindChoice(m.refreshRate)) continue;
            char text[16];
            std::snprintf(text, sizeof text, "%d", (int)m.refreshRate);
            m_refreshEntry->AddChoiceText(text, m.refreshRate);
            found = found || m.refreshRate == m_refreshRate;
        }
        if (!found) m_refreshRate = 0;
    }
    // Example: a request of 85 where the size offers 60 and 75 lists Default, 60 and 75, sets 0
    // and writes 0 into the request.
    if (have && r.refreshRate != m_refreshRate) {
        r.refreshRate = m_refreshRate;
        m_ui->GUIGame().SetVideoRequest(r);
    }
    Settings_DetectGraphicsPreset();
}

void CSettingsLists::UpdateTextureFilter() {
    const int32_t mag = int32_t(Variable(this, "cg_TextureMagnification"));
    const int32_t min = int32_t(Variable(this, "cg_TextureMinification"));
    const int32_t mip = int32_t(Variable(this, "cg_TextureMipmapMode"));
    // Filter 2 for both magnification and minification maps mipmap 2 to bilinear (0) and 3 to
    // trilinear (1); any other combination is Other (2).
    m_textureFilter = mag == 2 && min == 2 ? (mip == 2 ? 0 : mip == 3 ? 1 : 2) : 2;
    Settings_DetectGraphicsPreset();
}

void CSettingsLists::ApplyConnectionPreset(int32_t preset) {
    // Presets 1 to 13 write both rates and the packet size; 0 (custom) and values out of range
    // keep the variables as they are.
    if (preset >= 1 && preset <= 13) {
        const SConnectionPreset& p = kConnectionPresets[preset];
        SetVariable(this, "cl_Rate", p.rate);
        SetVariable(this, "srv_Rate", p.rate);
        SetVariable(this, "nw_MaxPacketSize", p.packetSize);
    }
    // The network game takes the rates whether or not a preset was written.
    if (CNetGame* net = Net(this)) net->ApplyRate();
    Settings_DetectConnectionPreset();
}

void CSettingsLists::Settings_DetectConnectionPreset() {
    // The rates are compared as floats for exact equality with the preset's.
    const float client = float(Variable(this, "cl_Rate")), server = float(Variable(this, "srv_Rate"));
    const int32_t packet = int32_t(Variable(this, "nw_MaxPacketSize"));
    m_connectionPreset = 0;
    // The first preset whose rates and packet size all match, else 0 (custom). Example: cl_Rate
    // 6000, srv_Rate 6000 and packet size 768 give 5; a client rate of 6001 gives 0.
    for (int i = 1; i <= 13; ++i)
        if (kConnectionPresets[i].rate == client && kConnectionPresets[i].rate == server &&
            kConnectionPresets[i].packetSize == packet) {
            m_connectionPreset = i;
            break;
        }
    // The classes of the rates are the network game's (the master shows
    // them; the local player's connection follows the client's): a change
    // is told at once.
    if (CNetGame* net = Net(this); net && net->Session().Master())
        net->Session().Master()->SetConnectionClasses(uint8_t(Settings_ConnectionClassFromRate(server)),
                                                      uint8_t(Settings_ConnectionClassFromRate(client)));
}

void CSettingsLists::ApplyFindServers() {
    CNetGame* net = Net(this);
    if (!net || !net->Session().Browser()) return;
    CServerBrowser* b = net->Session().Browser();
    // The browser's lock is held while its query is rewritten; the query is only stored in the
    // browser, and no search starts here.
    std::lock_guard<std::recursive_mutex> hold(b->m_lock);
    b->m_querySources = uint8_t(m_find.network & 3);
    SServerQueryFilter& q = b->m_query;
    q.location = uint8_t(m_find.location);
    // 0 stays 0, 1 stays 1, and any other value (the no choice, 2) becomes 2.
    q.inProgress = uint8_t(m_find.inProgress == 0 ? 0 : m_find.inProgress == 1 ? 1 : 2);
    q.connection = uint8_t(m_find.connection);
    // The dedicated kinds 1, 3 and 4 are no server of its own, 2, 5 and 6 ... are.
    q.dedicated = uint8_t(m_find.dedicated == 0                              ? 0
                          : (m_find.dedicated == 2 || m_find.dedicated >= 7) ? 1
                                                                             : 2);
    q.name = m_find.serverName;
    q.map = m_find.map;
    q.game = m_find.game;
}

void CSettingsLists::ApplyServerFilter() {
    CNetGame* net = Net(this);
    if (!net || !net->Session().Browser()) return;
    CServerBrowser* b = net->Session().Browser();
    {
        std::lock_guard<std::recursive_mutex> hold(b->m_lock);
        SServerListFilter& f = b->m_filter;
        const SFilter& s = m_filter;
        f.sources = uint8_t(s.network & 3);
        f.location = uint8_t(s.location);
        // The in-progress choice maps as in the query: 0 and 1 stay, other values become 2.
        f.flag = uint8_t(s.inProgress == 0 ? 0 : s.inProgress == 1 ? 1 : 2);
        f.connection = uint8_t(s.connection);
        f.minPlayers = s.minPlayers;
        f.minMaxPlayers = s.minMaxPlayers;
        f.maxPlayers = s.maxPlayers;
        f.maxMaxPlayers = s.maxMaxPlayers;
        f.freeSpots = s.freeSpots;
        // The float ping rounds to the nearest integer: 149.6 becomes 150.
        f.maxPing = int(std::lround(s.ping));
        f.name = s.serverName;
        f.map = s.map;
        f.game = s.game;
        f.player = s.player;
        f.favourites = uint8_t(s.favourites);
        f.minSpeed = s.speed;
        f.playersMinSpeed = s.playersMinSpeed;
        f.playersMinConnection = uint8_t(s.playersMinConnection);
        f.fogOfWar = uint8_t(s.fogOfWar);
        f.alliedVictory = uint8_t(s.alliedVictory);
        f.resourcesAbove = s.resourcesAbove;
        f.resourcesBelow = s.resourcesBelow;
        f.maxUnitsAbove = s.maxUnitsAbove;
        f.maxUnitsBelow = s.maxUnitsBelow;
        // Unlike the query, the dedicated kind is passed as chosen, 0 to 8.
        f.dedicated = uint8_t(s.dedicated);
    }
    b->FilterServerList();
}
