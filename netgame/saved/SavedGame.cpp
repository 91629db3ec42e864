// Saved games: the file (its layout in SavedGame.h) written field by field
// and walked field by field into the sections that the session, the world
// and the computer players read; writing between two turns, checking and
// applying at the game loop's start.
//
// The session's section of a walked file (NETG, built by the reader from
// the network game block and the session's record), little-endian:
//   2 x the description (the current one, then the hosted one):
//     u8 allied victory, u8 fog of war, i32 maximum players, i32 maximum
//     units, i32 start resources, u16 + chars the map file (at most 255)
//   u8    allies win together (the players' list)
//   i32   next owner id, i32 next player id, u32 next team id
//   u64   game time (1/1193182 s) of the tick about to run, f32 ticks a
//         second, f32 game speed, u32 the ticks the world had stepped
//   u32   T teams (at most kMaxTeams), each: u32 id, u16 + chars name (at
//         most 31), i32 leader id, u8 keep, i32 kills, f32 harvested, i32 x 2
//         score counters, f32 score value
//   u32   P players but the neutral one (at most kMaxPlayers), by id, each:
//         i32 id (1 or more, each once), i32 owner id, u16 + chars name and
//         race name (at most 31 each), f32 x 3 colour (0 to 255), u8
//         attribute, u16 attribute word, u8 connection kind, u8 computer
//         player, i32 team id (-1 none; else one of the teams), i32 kills,
//         f32 harvested, f32 docked income, 9 x u64 notice times, u32 A
//         allies (at most kMaxPlayers), A x i32 their ids (players of the file)
// The players' economy and scores go to the world's state (its sync
// records).
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "core/CRC32.h"
#include "core/LittleEndian.h"
#include "core/ShownText.h"
#include "core/StateText.h"
#include "core/VFSFile.h"
#include "netgame/NetGame.h"
#include "netgame/saved/ComputerRecord.h"
#include "netgame/saved/SavedGame.h"
#include "platform/sys/Path.h"
#include "world/WireText.h"

namespace {

constexpr uint32_t kMaxTeams = 256;
constexpr uint32_t kMaxPlayers = 256;
constexpr uint16_t kMaxNameText = 31;
constexpr uint16_t kMaxMapText = 255;

// What a section of a saved game taken apart is in the file.
std::string FieldName(uint32_t tag) {
    switch (tag) {
        case SavedGame::kTagNet:
            return "its network game block";
        case SavedGame::kTagGrid:
            return "its world grid";
        case SavedGame::kTagWorld:
            return "its scene block";
        case SavedGame::kTagView:
            return "its view and music fields";
        case SavedGame::kTagAI:
            return "its computer players' block";
        default:
            break;
    }
    std::string name = "its part ";
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(tag >> (8 * i));
        name += c >= 32 && c < 127 ? c : '?';
    }
    return name;
}

// A description's fields that a saved game keeps.
void SaveDescription(CStateArchive& ar, CServerInfo& info) {
    ar.WriteU8(info.m_alliedVictory);
    ar.WriteU8(info.m_fogOfWar);
    ar.WriteI32(info.m_maxPlayers);
    ar.WriteI32(info.m_maxUnits);
    ar.WriteI32(info.m_startResources);
    StateText_Transfer(ar, info.m_mapFile, kMaxMapText);
}

struct SDescription {
    uint8_t alliedVictory, fog;
    int32_t maxPlayers, maxUnits, startResources;
    CStrBuf mapFile;
    void Read(CStateArchive& ar) {
        alliedVictory = ar.ReadU8();
        fog = ar.ReadU8();
        maxPlayers = ar.ReadI32();
        maxUnits = ar.ReadI32();
        startResources = ar.ReadI32();
        StateText_Transfer(ar, mapFile, kMaxMapText);
    }
    void Apply(CServerInfo& info) const {
        info.m_alliedVictory = alliedVictory ? 1 : 0;
        info.m_fogOfWar = fog ? 1 : 0;
        info.m_maxPlayers = maxPlayers;
        info.m_maxUnits = maxUnits;
        info.m_startResources = startResources;
        info.m_mapFile = mapFile;
    }
};

struct STeamRecord {
    uint32_t id;
    CStrBuf name;
    int32_t leader;
    uint8_t keep;
    int32_t kills;
    float harvested;
    int32_t score[2];
    float scoreValue;
};

struct SPlayerRecord {
    int32_t id, ownerId;
    CStrBuf name, race;
    float colour[3];
    uint8_t attribute;
    uint16_t attributeWord;
    uint8_t connectionKind, computer;
    int32_t team, kills;
    float harvested, dockedIncome;
    uint64_t timers[9];
    std::vector<int32_t> allies;
};

bool Finite(float v) {
    return v == v && v > -1.0e30f && v < 1.0e30f;
}

}  // namespace

// ---- the file

bool SavedGame_IsPlainName(const char* name) {
    if (!name || !*name) return false;
    const size_t n = std::strlen(name);
    if (n > static_cast<size_t>(SavedGame::kMaxNameLength)) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* c = name; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':' || static_cast<unsigned char>(*c) < 32) return false;
    return true;
}

void CSavedGameFile::Clear() {
    m_bytes.clear();
    m_sections.clear();
    m_gameType = 0;
    m_briefing.clear();
}

bool CSavedGameFile::AddSection(uint32_t tag, std::vector<uint8_t> bytes) {
    if (Find(tag)) return false;
    const size_t size = bytes.size();
    m_sections.push_back({tag, std::move(bytes), size});
    return true;
}

const CSavedGameFile::SSection* CSavedGameFile::Find(uint32_t tag) const {
    for (const SSection& s : m_sections)
        if (s.tag == tag) return &s;
    return nullptr;
}

namespace {

constexpr uint16_t kMaxFieldText = 255;

void WriteText(CStateArchive& ar, const char* text, uint16_t maxLength) {
    CStrBuf t(text ? text : "");
    StateText_Transfer(ar, t, maxLength);
}

uint32_t FloatBits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

float BitsFloat(uint32_t u) {
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

// Fields 6 to 11 without the game's view: the world's effects, then the
// other fields as a new game has them.
void WriteDefaultView(CStateArchive& ar, const CWorld& world) {
    world.WriteEffectsField(ar);
    for (int i = 0; i < 6; ++i) ar.WriteU32(0);
    WriteText(ar, "", kMaxFieldText);
    ar.WriteU8(0);
    WriteText(ar, "", kMaxFieldText);
    WriteText(ar, "", kMaxFieldText);
}

bool SkipRestOfView(CStateArchive& ar);

// Walks fields 6 to 11 (their widths and bounds only).
bool SkipView(CStateArchive& ar) {
    const CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kApply);
    for (int i = 0; i < 15 + 3; ++i) ar.ReadU32();
    ar.SetReadMode(mode);
    return ar.Ok() && SkipRestOfView(ar);
}

// Walks fields 7 to 11 (their widths and bounds only).
bool SkipRestOfView(CStateArchive& ar) {
    const CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kApply);
    for (int i = 0; i < 6; ++i) ar.ReadU32();
    CStrBuf text;
    StateText_Transfer(ar, text, kMaxFieldText);
    const uint8_t playing = ar.ReadU8();
    if (playing > 1) ar.Fail();
    if (playing) ar.ReadU32();
    StateText_Transfer(ar, text, kMaxFieldText);
    StateText_Transfer(ar, text, kMaxFieldText);
    ar.SetReadMode(mode);
    return ar.Ok();
}

// A player's record of the network game block with what the session's
// record adds (the player's part of NETG and of the world's state).
struct SFilePlayer {
    int32_t id = 0, team = -1, kills = 0, ownerId = 0;
    uint8_t attribute = 0, connectionKind = 2, computer = 0, out = 0;
    uint16_t attributeWord = 0;
    float scale = 1.0f, harvested = 0.0f, colour[3] = {}, economy[CWorldPlayers::kEconomyValues] = {};
    float scale2 = 0.0f, scoreValue = 0.0f, dockedIncome = 0.0f;
    int32_t gameValues[4] = {}, scoreCounters[2] = {};
    uint64_t timers[9] = {};
    CStrBuf race, name;
    std::vector<int32_t> allies;

    // The player's state record of the network game block: SaveState writes
    // the record of the player of that id from the world's players,
    // LoadState reads one record into this.
    // out: the objectives count the player out of the game (its second
    // flag byte).
    static void SaveState(CStateArchive& ar, const CWorldPlayers& players, int32_t id, bool out);
    void LoadState(CStateArchive& ar);
};

// The economy values of the player's record: the sync record's eleven, from
// the resources on (what a player keeps beside them is derived on every
// machine, from them and the objects, so neither record carries more).
constexpr int kFileEconomy = 11;
static_assert(kFileEconomy == CWorldPlayers::kEconomyValues,
              "the player's record keeps the sync record's economy");

// A player's sync values (its sync record read back).
void SyncValues(const CWorldPlayers& players, int32_t id, SFilePlayer& v) {
    CStateArchive sync;
    players.WriteSyncInfo(id, sync);
    CStateArchive ar(sync.GetData(), sync.GetSize(), CStateArchive::kApply);
    v.id = ar.ReadI32();
    WireText_Read(ar, &v.name, CWorldPlayers::kMaxNameLength, false);
    ar.F32(v.scale);
    for (int32_t& g : v.gameValues) g = ar.ReadI32();
    ar.F32s(v.economy, CWorldPlayers::kEconomyValues);
    ar.F32(v.scale2);
    ar.F32(v.scoreValue);
    v.scoreCounters[0] = ar.ReadI32();
    v.scoreCounters[1] = ar.ReadI32();
}

// The record's two flag bytes: the first is 1 (the player stands), the
// second the objectives' mark of a player out of the game. The attribute
// byte and the connection kind are not in the record: a loaded player keeps
// the session's (its computer bit from the record's computer flag).
void SFilePlayer::SaveState(CStateArchive& ar, const CWorldPlayers& players, int32_t id, bool out) {
    SFilePlayer v;
    SyncValues(players, id, v);
    SSessionPlayer p;
    players.Get(id, &p);
    ar.WriteU32(static_cast<uint32_t>(p.id));
    ar.WriteU8(1);
    ar.WriteU8(out ? 1 : 0);
    for (int i = 0; i < 3; ++i) ar.WriteU32(0);
    ar.WriteI32(p.teamId);
    ar.WriteI32(p.kills);
    ar.WriteU8(p.computer ? 1 : 0);
    ar.WriteU32(FloatBits(v.scale));
    CStrBuf race(p.raceName.c_str());
    StateText_Transfer(ar, race, kMaxNameText);
    for (int32_t g : v.gameValues) ar.WriteI32(g);
    ar.WriteI32(p.ownerId);
    ar.F32s(p.colour, 3);
    ar.WriteU8(0);
    ar.WriteU32(FloatBits(p.harvested));
    for (int i = 0; i < kFileEconomy; ++i) ar.WriteU32(FloatBits(v.economy[i]));
    ar.WriteU32(FloatBits(v.scale2));
    ar.WriteU32(FloatBits(v.scoreValue));
    ar.WriteI32(v.scoreCounters[0]);
    ar.WriteI32(v.scoreCounters[1]);
    ar.WriteU8(static_cast<uint8_t>(p.attributeWord));
    ar.WriteU8(static_cast<uint8_t>(p.attributeWord >> 8));
    for (uint64_t t : p.timers) {
        uint64_t v = t;
        ar.U64(v);
    }
}

void SFilePlayer::LoadState(CStateArchive& ar) {
    SFilePlayer& p = *this;
    p.id = ar.ReadI32();
    ar.ReadU8();  // the first flag: the player stands
    p.out = ar.ReadU8();
    for (int i = 0; i < 3; ++i) ar.ReadU32();  // cleared
    p.team = ar.ReadI32();
    p.kills = ar.ReadI32();
    p.computer = ar.ReadU8();
    p.scale = BitsFloat(ar.ReadU32());
    StateText_Transfer(ar, p.race, kMaxNameText);
    for (int32_t& v : p.gameValues) v = ar.ReadI32();
    p.ownerId = ar.ReadI32();
    ar.F32s(p.colour, 3);
    ar.ReadU8();  // cleared
    p.harvested = BitsFloat(ar.ReadU32());
    for (int i = 0; i < kFileEconomy; ++i) p.economy[i] = BitsFloat(ar.ReadU32());
    p.scale2 = BitsFloat(ar.ReadU32());
    p.scoreValue = BitsFloat(ar.ReadU32());
    p.scoreCounters[0] = ar.ReadI32();
    p.scoreCounters[1] = ar.ReadI32();
    p.attributeWord = static_cast<uint16_t>(ar.ReadU8());
    p.attributeWord = static_cast<uint16_t>(p.attributeWord | ar.ReadU8() << 8);
    for (uint64_t& t : p.timers) ar.U64(t);
}

// A player's sync record (CWorldPlayers::WriteSyncInfo's layout) from its file
// records.
void WriteSyncRecord(CStateArchive& ar, const SFilePlayer& p) {
    ar.WriteI32(p.id);
    WireText_Write(ar, p.name.GetText(), CWorldPlayers::kMaxNameLength);
    float scale = p.scale;
    ar.F32(scale);
    for (int32_t v : p.gameValues) ar.WriteI32(v);
    float economy[CWorldPlayers::kEconomyValues];
    std::memcpy(economy, p.economy, sizeof economy);
    ar.F32s(economy, CWorldPlayers::kEconomyValues);
    float tail[2] = {p.scale2, p.scoreValue};
    ar.F32s(tail, 2);
    ar.WriteI32(p.scoreCounters[0]);
    ar.WriteI32(p.scoreCounters[1]);
}

std::vector<uint8_t> Slice(const CStateArchive& ar, size_t from, size_t to) {
    return std::vector<uint8_t>(ar.GetData() + from, ar.GetData() + to);
}

}  // namespace

// ---- writing

std::vector<int32_t> CSavedGames::SavedPlayers() {
    // The local player first, then the others by id; the neutral one never.
    const CWorldPlayers& all = m_net.Players();
    std::vector<int32_t> players;
    for (int32_t id : all.Ids())
        if (!all.IsNeutral(id) && !all.IsLocal(id)) players.push_back(id);
    std::stable_sort(players.begin(), players.end());
    if (all.Has(all.LocalId()) && !all.IsNeutral(all.LocalId()))
        players.insert(players.begin(), all.LocalId());
    return players;
}

namespace {

// ---- the session's record (its text in SavedGame.h)

std::string FloatText(float v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.9g", static_cast<double>(v));
    return t;
}

std::string NameText(const std::string& name) {
    std::string t;
    for (unsigned char c : name) {
        if (c > 32 && c < 127 && c != '%' && c != ',') {
            t += static_cast<char>(c);
        } else {
            char x[4];
            std::snprintf(x, sizeof x, "%%%02x", c);
            t += x;
        }
    }
    return t;
}

std::string IdsText(const std::vector<uint32_t>& ids, char apart) {
    if (ids.empty()) return "-";
    std::string t;
    for (uint32_t id : ids) {
        if (!t.empty()) t += apart;
        t += std::to_string(static_cast<int32_t>(id));
    }
    return t;
}

// The record read back: every word checked, nothing taken on trust.
struct SSessionRecord {
    uint64_t time = 0;
    float pace[2] = {15.0f, 1.0f};
    uint8_t allied = 0;
    std::vector<uint32_t> outIds, fielded;
    struct STeam {
        uint32_t id = 0;
        int32_t leader = -1, kills = 0, score[2] = {0, 0};
        uint8_t keep = 0;
        float harvested = 0.0f, scoreValue = 0.0f;
        std::string name;
    };
    std::vector<STeam> teams;
    struct SPlayer {
        int32_t id = 0;
        float docked = 0.0f;
        std::vector<int32_t> allies;
        std::string name;
    };
    std::vector<SPlayer> players;
};

std::vector<std::string> Split(const std::string& text, char apart) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(apart, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

bool ReadInt(const std::string& t, int64_t low, int64_t high, int64_t* v) {
    if (t.empty() || t.size() > 20) return false;
    char* end = nullptr;
    const long long n = std::strtoll(t.c_str(), &end, 10);
    if (*end || n < low || n > high) return false;
    *v = n;
    return true;
}

bool ReadFloat(const std::string& t, float* v) {
    if (t.empty() || t.size() > 32) return false;
    char* end = nullptr;
    const float f = std::strtof(t.c_str(), &end);
    if (*end || !Finite(f)) return false;
    *v = f;
    return true;
}

bool ReadName(const std::string& t, std::string* name) {
    name->clear();
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') {
            name->push_back(t[i]);
            continue;
        }
        if (i + 2 >= t.size()) return false;
        const std::string hex = t.substr(i + 1, 2);
        if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        const long c = std::strtol(hex.c_str(), nullptr, 16);
        name->push_back(static_cast<char>(c));
        i += 2;
    }
    return name->size() <= kMaxNameText;
}

bool ReadIds(const std::string& t, char apart, std::vector<int32_t>* ids) {
    ids->clear();
    if (t == "-") return true;
    for (const std::string& p : Split(t, apart)) {
        int64_t v = 0;
        if (!ReadInt(p, INT32_MIN, INT32_MAX, &v) || ids->size() >= kMaxPlayers) return false;
        ids->push_back(static_cast<int32_t>(v));
    }
    return true;
}

bool ParseSessionRecord(const std::string& text, SSessionRecord& r) {
    const std::vector<std::string> words = Split(text, ' ');
    if (words.size() < 2 || words[0] != "session" || words[1] != "1") return false;
    bool time = false, rate = false, speed = false;
    for (size_t w = 2; w < words.size(); ++w) {
        const size_t eq = words[w].find('=');
        if (eq == std::string::npos) return false;
        const std::string key = words[w].substr(0, eq), value = words[w].substr(eq + 1);
        int64_t v = 0;
        if (key == "time") {
            if (value.empty() || value.size() > 20 ||
                value.find_first_not_of("0123456789") != std::string::npos)
                return false;
            r.time = std::strtoull(value.c_str(), nullptr, 10);
            time = true;
        } else if (key == "rate") {
            rate = ReadFloat(value, &r.pace[0]);
            if (!rate) return false;
        } else if (key == "speed") {
            speed = ReadFloat(value, &r.pace[1]);
            if (!speed) return false;
        } else if (key == "allied") {
            if (!ReadInt(value, 0, 1, &v)) return false;
            r.allied = static_cast<uint8_t>(v);
        } else if (key == "out" || key == "fielded") {
            std::vector<int32_t> ids;
            if (!ReadIds(value, ',', &ids)) return false;
            std::vector<uint32_t>& list = key == "out" ? r.outIds : r.fielded;
            list.assign(ids.begin(), ids.end());
        } else if (key == "team") {
            const std::vector<std::string> f = Split(value, ',');
            SSessionRecord::STeam t;
            int64_t n[6];
            if (f.size() != 9 || r.teams.size() >= kMaxTeams || !ReadInt(f[0], 0, UINT32_MAX, &n[0]) ||
                !ReadInt(f[1], INT32_MIN, INT32_MAX, &n[1]) || !ReadInt(f[2], 0, 1, &n[2]) ||
                !ReadInt(f[3], INT32_MIN, INT32_MAX, &n[3]) || !ReadFloat(f[4], &t.harvested) ||
                !ReadInt(f[5], INT32_MIN, INT32_MAX, &n[4]) || !ReadInt(f[6], INT32_MIN, INT32_MAX, &n[5]) ||
                !ReadFloat(f[7], &t.scoreValue) || !ReadName(f[8], &t.name))
                return false;
            t.id = static_cast<uint32_t>(n[0]);
            t.leader = static_cast<int32_t>(n[1]);
            t.keep = static_cast<uint8_t>(n[2]);
            t.kills = static_cast<int32_t>(n[3]);
            t.score[0] = static_cast<int32_t>(n[4]);
            t.score[1] = static_cast<int32_t>(n[5]);
            r.teams.push_back(t);
        } else if (key == "player") {
            // <id>,<docked income>,<allies>,<name>; a word of four more
            // numbers after the docked income (files of earlier versions:
            // economy values that every machine now derives) is read and left.
            const std::vector<std::string> f = Split(value, ',');
            SSessionRecord::SPlayer p;
            const size_t extra = f.size() == 8 ? 4 : 0;
            float left = 0.0f;
            if ((f.size() != 4 && f.size() != 8) || r.players.size() >= kMaxPlayers ||
                !ReadInt(f[0], 1, INT32_MAX, &v) || !ReadFloat(f[1], &p.docked) ||
                !ReadIds(f[2 + extra], ':', &p.allies) || !ReadName(f[3 + extra], &p.name))
                return false;
            p.id = static_cast<int32_t>(v);
            for (size_t i = 0; i < extra; ++i)
                if (!ReadFloat(f[2 + i], &left)) return false;
            r.players.push_back(std::move(p));
        } else {
            return false;
        }
    }
    return time && rate && speed;
}

}  // namespace

std::string CSavedGames::SessionRecord(const std::vector<int32_t>& players,
                                       const std::vector<uint32_t>& outIds,
                                       const std::vector<uint32_t>& fielded) {
    const CWorldPlayers& all = m_net.Players();
    std::string t = "session 1 time=" + std::to_string(m_net.Clock().GameTime());
    t += " rate=" + FloatText(m_net.Clock().TickRate()) + " speed=" + FloatText(m_net.Clock().GameSpeed());
    t += std::string(" allied=") + (all.AlliedVictory() ? "1" : "0");
    t += " out=" + IdsText(outIds, ',') + " fielded=" + IdsText(fielded, ',');
    const std::vector<SSessionTeam> teams = all.Teams();
    for (auto it = teams.rbegin(); it != teams.rend(); ++it) {
        // Oldest first: read back, each new team goes in front.
        const SSessionTeam& m = *it;
        t += " team=" + std::to_string(m.id) + "," + std::to_string(m.leaderId) + "," + (m.keep ? "1" : "0") +
             "," + std::to_string(m.kills) + "," + FloatText(m.harvested) + "," +
             std::to_string(m.scoreCounters[0]) + "," + std::to_string(m.scoreCounters[1]) + "," +
             FloatText(m.scoreValue) + "," + NameText(m.name);
    }
    for (int32_t id : players) {
        SSessionPlayer p;
        all.Get(id, &p);
        t += " player=" + std::to_string(id) + "," + FloatText(p.dockedIncome);
        std::vector<uint32_t> allies(p.allies.begin(), p.allies.end());
        t += "," + IdsText(allies, ':') + "," + NameText(p.name);
    }
    return t;
}

void CSavedGames::SaveState(CStateArchive& f, const std::vector<int32_t>& players, const std::string& session,
                            const std::vector<uint32_t>& outIds) {
    SaveDescription(f, m_net.Session().JoinedInfo());
    SaveDescription(f, m_net.Session().ServerInfo());
    StateText_Transfer(f, m_net.Session().ServerInfo().m_name, kMaxFieldText);
    WriteText(f, session.c_str(), SavedGame::kMaxSessionText);
    WriteText(f, m_savedView ? m_savedView->BriefingAnimation().c_str() : "", kMaxFieldText);
    f.WriteI32(m_net.NextOwnerId());
    f.WriteU32(m_net.Players().NextTeamId());
    auto isOut = [&outIds](int32_t id) {
        return std::find(outIds.begin(), outIds.end(), static_cast<uint32_t>(id)) != outIds.end();
    };
    SFilePlayer::SaveState(f, m_net.Players(), players[0], isOut(players[0]));
    f.WriteU32(static_cast<uint32_t>(players.size() - 1));
    for (size_t i = 1; i < players.size(); ++i)
        SFilePlayer::SaveState(f, m_net.Players(), players[i], isOut(players[i]));
    f.WriteI32(m_net.NextPlayerId());
    WriteText(f, (std::string("Maps\\") + m_net.Session().JoinedInfo().m_mapFile.GetText()).c_str(),
              kMaxFieldText);
}

bool CSavedGames::SaveGame(std::vector<uint8_t>& out) {
    if (!m_net.World()) return false;
    const std::vector<int32_t> players = SavedPlayers();
    if (players.empty()) return false;
    // 4 and 5 first: the session's record takes the objectives' lists.
    CStateArchive blocks;
    std::vector<uint32_t> outIds, fielded;
    m_net.World()->WriteSavedBlocks(blocks, &outIds, &fielded);
    const std::string session = SessionRecord(players, outIds, fielded);
    if (session.size() > SavedGame::kMaxSessionText) return false;
    CStateArchive f;
    // 1, 2
    f.WriteU32(SavedGame::kFormat);
    f.WriteU32(static_cast<uint32_t>(std::max(m_net.Flow().GameType(), 0)));
    // 3: the network game block.
    SaveState(f, players, session, outIds);
    // 4 and 5: the world grid, the scene block.
    f.Bytes(const_cast<uint8_t*>(blocks.GetData()), blocks.GetSize());
    // 6 to 11: the game's own fields.
    if (m_savedView)
        m_savedView->SaveView(f);
    else
        WriteDefaultView(f, *m_net.World());
    // 12: the computer players' block, in the order of the players' ids.
    std::vector<int32_t> computers;
    for (int32_t id : players) {
        SSessionPlayer p;
        if (m_net.Players().Get(id, &p) && p.computer) computers.push_back(id);
    }
    std::sort(computers.begin(), computers.end());
    if (m_computers) {
        m_computers->SaveState(f, computers);
    } else {
        int32_t rect[4];
        m_net.World()->Query().MapRect(&rect[0], &rect[1], &rect[2], &rect[3]);
        for (size_t i = 0; i < computers.size(); ++i) {
            SComputerPlayerRecord r = SComputerPlayerRecord::Fresh(0, rect);
            ComputerRecord_Transfer(f, r);
        }
    }
    // The way searches start again from what the file keeps.
    m_net.World()->RestartWaySearches();
    out = f.GetBuffer();
    return true;
}

// ---- reading

namespace {

// The smallest player's record of the network game block.
constexpr size_t kMinPlayerRecord = 4 + 2 + 12 + 8 + 1 + 4 + 2 + 16 + 4 + 12 + 1 + 4 * 12 + 16 + 2 + 72;

void WriteDescription(CStateArchive& ar, const SDescription& d) {
    ar.WriteU8(d.alliedVictory);
    ar.WriteU8(d.fog);
    ar.WriteI32(d.maxPlayers);
    ar.WriteI32(d.maxUnits);
    ar.WriteI32(d.startResources);
    CStrBuf map = d.mapFile;
    StateText_Transfer(ar, map, kMaxMapText);
}

// Fields 1 and 2 and the network game block's descriptions.
bool ReadHead(CStateArchive& ar, uint32_t& gameType, SDescription& current, SDescription& hosted,
              std::string& error) {
    if (ar.GetRemaining() < 8) {
        error = "it is cut short";
        return false;
    }
    const uint32_t format = ar.ReadU32();
    gameType = ar.ReadU32();
    if (format != SavedGame::kFormat) {
        error = "it is not a saved game";
        return false;
    }
    if (gameType > 2) {
        error = "its game type is unknown";
        return false;
    }
    current.Read(ar);
    hosted.Read(ar);
    if (!ar.Ok()) error = "its network game block is cut short or damaged";
    return ar.Ok();
}

}  // namespace

bool CSavedGames::ReadSavedGameHead(const std::vector<uint8_t>& bytes, SSavedGameInfo& info,
                                    std::string& error) {
    CStateArchive ar(bytes.data(), bytes.size(), CStateArchive::kApply);
    SDescription current, hosted;
    uint32_t type = 0;
    if (!ReadHead(ar, type, current, hosted, error)) return false;
    info.gameType = type;
    info.mapFile = current.mapFile;
    return true;
}

bool CSavedGames::ParseSavedGame(std::vector<uint8_t> bytes, CSavedGameFile& file, std::string& error) {
    file.Clear();
    if (!m_net.World()) {
        error = "no world to load it into";
        return false;
    }
    CStateArchive ar(bytes.data(), bytes.size(), CStateArchive::kApply);
    auto failed = [&](const char* what) {
        error = what;
        return false;
    };
    // 1 to 3
    uint32_t gameType = 0;
    SDescription current, hosted;
    if (!ReadHead(ar, gameType, current, hosted, error)) return false;
    // The hosted server's name is read and left (the running session keeps
    // its own); the briefing animation runs at the end.
    CStrBuf text, briefing, sessionText;
    StateText_Transfer(ar, text, kMaxFieldText);
    StateText_Transfer(ar, sessionText, SavedGame::kMaxSessionText);
    StateText_Transfer(ar, briefing, kMaxFieldText);
    const int32_t nextOwner = ar.ReadI32();
    const uint32_t nextTeam = ar.ReadU32();
    std::vector<SFilePlayer> players(1);
    players[0].LoadState(ar);
    uint32_t others = 0;
    ar.Count(others, kMinPlayerRecord);
    if (others >= kMaxPlayers) ar.Fail();
    for (uint32_t i = 0; ar.Ok() && i < others; ++i) {
        players.emplace_back();
        players.back().LoadState(ar);
    }
    const int32_t nextPlayer = ar.ReadI32();
    CStrBuf mapFolder;
    StateText_Transfer(ar, mapFolder, kMaxFieldText);
    if (!ar.Ok()) return failed("its network game block is cut short or damaged");
    if (!mapFolder.IsEmpty() && !Sys_IsSafeRelativePath(mapFolder.GetText()))
        return failed("its map folder lies outside the game's folder");

    // The session's record: one of each player of the block, each once.
    SSessionRecord session;
    if (!ParseSessionRecord(sessionText.GetText(), session) || session.players.size() != players.size())
        return failed("its session's record is damaged");
    for (SFilePlayer& p : players) {
        const SSessionRecord::SPlayer* r = nullptr;
        for (const SSessionRecord::SPlayer& q : session.players)
            if (q.id == p.id) r = &q;
        if (!r) return failed("its session's record is damaged");
        p.name = r->name.c_str();
        p.dockedIncome = r->docked;
        p.allies = r->allies;
        // The attribute byte and the connection kind: the session's own for a
        // player it has, the computer bit as the record says.
        SSessionPlayer now;
        if (m_net.Players().Get(p.id, &now)) {
            p.attribute = now.attributeByte;
            p.connectionKind = now.connectionKind;
        }
        p.attribute = static_cast<uint8_t>((p.attribute & ~CWorldPlayers::kAttributeComputer) |
                                           (p.computer ? CWorldPlayers::kAttributeComputer : 0));
    }

    // 4 and 5: the world grid (its record is checked whole with the world),
    // the scene block.
    CWorld::SSavedBlocks blocks;
    blocks.outIds = session.outIds;
    blocks.fielded = session.fielded;
    if (!m_net.World()->WalkSavedBlocks(ar, &blocks, &error)) return false;

    // 6 to 11
    const size_t viewAt = ar.GetPosition();
    if (!SkipView(ar)) return failed("its view and music fields are cut short or damaged");
    const size_t viewEnd = ar.GetPosition();

    // 12: the computer players' block, a record for each player that a
    // computer plays; nothing follows it.
    // Each is held against the file's own map and time.
    const size_t computersAt = ar.GetPosition();
    int32_t rect[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && blocks.grid.size() >= 16; ++i)
        rect[i] = static_cast<int32_t>(LE_LoadU32(blocks.grid.data() + 4 * i));
    std::vector<int32_t> computerIds;
    for (const SFilePlayer& p : players)
        if (p.computer) computerIds.push_back(p.id);
    std::sort(computerIds.begin(), computerIds.end());
    for (int32_t id : computerIds) {
        SComputerPlayerRecord r;
        if (!ComputerRecord_Transfer(ar, r))
            return failed("its computer players' block is cut short or damaged");
        std::string why;
        if (!ComputerRecord_Check(r, rect, CWorld::TickGameTime(blocks.frameCounter), &why)) {
            error = "its computer players' block does not fit: computer player " + std::to_string(id) + ": " +
                    why;
            return false;
        }
    }
    if (ar.GetRemaining() != 0) return failed("it has bytes past its end");
    const size_t computersEnd = ar.GetPosition();

    // The sections: the session's records (NETG) by player id.
    std::vector<const SFilePlayer*> byId;
    for (const SFilePlayer& p : players) byId.push_back(&p);
    std::stable_sort(byId.begin(), byId.end(),
                     [](const SFilePlayer* a, const SFilePlayer* b) { return a->id < b->id; });
    CStateArchive net;
    WriteDescription(net, current);
    WriteDescription(net, hosted);
    net.WriteU8(session.allied);
    net.WriteI32(nextOwner);
    net.WriteI32(nextPlayer);
    net.WriteU32(nextTeam);
    net.U64(session.time);
    net.F32s(session.pace, 2);
    net.WriteU32(blocks.frameCounter);
    net.WriteU32(static_cast<uint32_t>(session.teams.size()));
    for (const SSessionRecord::STeam& t : session.teams) {
        net.WriteU32(t.id);
        CStrBuf name(t.name.c_str());
        StateText_Transfer(net, name, kMaxNameText);
        net.WriteI32(t.leader);
        net.WriteU8(t.keep);
        net.WriteI32(t.kills);
        float h = t.harvested;
        net.F32(h);
        net.WriteI32(t.score[0]);
        net.WriteI32(t.score[1]);
        float v = t.scoreValue;
        net.F32(v);
    }
    net.WriteU32(static_cast<uint32_t>(byId.size()));
    for (const SFilePlayer* p : byId) {
        net.WriteI32(p->id);
        net.WriteI32(p->ownerId);
        CStrBuf name = p->name, race = p->race;
        StateText_Transfer(net, name, kMaxNameText);
        StateText_Transfer(net, race, kMaxNameText);
        float colour[3] = {p->colour[0], p->colour[1], p->colour[2]};
        net.F32s(colour, 3);
        net.WriteU8(p->attribute);
        uint16_t word = p->attributeWord;
        net.U16(word);
        net.WriteU8(p->connectionKind);
        net.WriteU8(p->computer);
        net.WriteI32(p->team);
        net.WriteI32(p->kills);
        float v[2] = {p->harvested, p->dockedIncome};
        net.F32s(v, 2);
        for (uint64_t t : p->timers) net.U64(t);
        net.WriteU32(static_cast<uint32_t>(p->allies.size()));
        for (int32_t a : p->allies) net.WriteI32(a);
    }
    // GRID: the player whose fog it is (the saving machine's own, the first
    // record), the grid's record.
    CStateArchive grid;
    grid.WriteI32(players[0].id);
    grid.Bytes(blocks.grid.data(), blocks.grid.size());
    // WRLD: the world's state in CWorld::SaveState's layout.
    CStateArchive world;
    world.WriteI32(blocks.idCounter);
    world.WriteU32(static_cast<uint32_t>(byId.size()));
    for (const SFilePlayer* p : byId) WriteSyncRecord(world, *p);
    world.Bytes(blocks.state.data(), blocks.state.size());

    file.SetGameType(gameType);
    file.SetBriefingAnimation(briefing.GetText());
    file.AddSection(SavedGame::kTagNet, net.GetBuffer());
    file.AddSection(SavedGame::kTagGrid, grid.GetBuffer());
    file.AddSection(SavedGame::kTagWorld, world.GetBuffer());
    file.AddSection(SavedGame::kTagView, Slice(ar, viewAt, viewEnd));
    file.AddSection(
        SavedGame::kTagMapFolder,
        std::vector<uint8_t>(mapFolder.GetText(), mapFolder.GetText() + std::strlen(mapFolder.GetText())));
    file.AddSection(SavedGame::kTagAI, Slice(ar, computersAt, computersEnd));
    file.SetBytes(std::move(bytes));
    return true;
}

// ---- the network game's section

bool CSavedGames::LoadState(CStateArchive& ar, std::vector<int32_t>* playerIds,
                            std::vector<int32_t>* computerIds) {
    const CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kApply);
    SDescription current, hosted;
    current.Read(ar);
    hosted.Read(ar);
    const uint8_t alliedVictory = ar.ReadU8();
    const int32_t nextOwner = ar.ReadI32();
    const int32_t nextPlayer = ar.ReadI32();
    const uint32_t nextTeam = ar.ReadU32();
    uint64_t time = 0;
    ar.U64(time);
    float pace[2] = {};
    ar.F32s(pace, 2);
    ar.ReadU32();  // the ticks (ReadSavedGameInfo)
    uint32_t teamCount = 0;
    ar.Count(teamCount, 31);
    if (teamCount > kMaxTeams) ar.Fail();
    std::vector<STeamRecord> teams;
    for (uint32_t i = 0; ar.Ok() && i < teamCount; ++i) {
        STeamRecord t;
        t.id = ar.ReadU32();
        StateText_Transfer(ar, t.name, kMaxNameText);
        t.leader = ar.ReadI32();
        t.keep = ar.ReadU8();
        t.kills = ar.ReadI32();
        ar.F32s(&t.harvested, 1);
        t.score[0] = ar.ReadI32();
        t.score[1] = ar.ReadI32();
        ar.F32s(&t.scoreValue, 1);
        teams.push_back(t);
    }
    uint32_t playerCount = 0;
    ar.Count(playerCount, 121);
    if (playerCount > kMaxPlayers) ar.Fail();
    std::vector<SPlayerRecord> players;
    for (uint32_t i = 0; ar.Ok() && i < playerCount; ++i) {
        SPlayerRecord p;
        p.id = ar.ReadI32();
        p.ownerId = ar.ReadI32();
        StateText_Transfer(ar, p.name, kMaxNameText);
        StateText_Transfer(ar, p.race, kMaxNameText);
        ar.F32s(p.colour, 3);
        p.attribute = ar.ReadU8();
        p.attributeWord = ar.ReadU16();
        p.connectionKind = ar.ReadU8();
        p.computer = ar.ReadU8();
        p.team = ar.ReadI32();
        p.kills = ar.ReadI32();
        ar.F32s(&p.harvested, 1);
        ar.F32s(&p.dockedIncome, 1);
        for (uint64_t& t : p.timers) ar.U64(t);
        uint32_t allies = 0;
        ar.Count(allies, 4);
        if (allies > kMaxPlayers) ar.Fail();
        for (uint32_t a = 0; ar.Ok() && a < allies; ++a) p.allies.push_back(ar.ReadI32());
        players.push_back(std::move(p));
    }
    ar.SetReadMode(mode);
    // What the records say must hold together: ids once each, teams and
    // allies that are there, values a game can have.
    std::set<int32_t> ids;
    std::set<uint32_t> teamIds;
    bool ok = ar.Ok() && nextOwner >= 0 && nextPlayer >= 0 && Finite(pace[0]) && pace[0] >= 1.5f &&
              pace[0] <= 120.0f && Finite(pace[1]) && pace[1] > 0.0f && pace[1] <= kMaxGameSpeed;
    for (const STeamRecord& t : teams) ok = ok && teamIds.insert(t.id).second;
    for (const SPlayerRecord& p : players) {
        ok = ok && p.id > 0 && ids.insert(p.id).second &&
             (p.team == -1 || teamIds.count(static_cast<uint32_t>(p.team)));
        for (float c : p.colour) ok = ok && Finite(c) && c >= 0.0f && c <= 255.0f;
    }
    for (const SPlayerRecord& p : players)
        for (int32_t a : p.allies) ok = ok && ids.count(a) && a != p.id;
    if (!ok) {
        ar.Fail();
        return false;
    }
    if (playerIds) playerIds->assign(ids.begin(), ids.end());
    if (computerIds) {
        computerIds->clear();
        for (const SPlayerRecord& p : players)
            if (p.computer) computerIds->push_back(p.id);
    }
    if (!ar.IsApplying()) return true;

    current.Apply(m_net.Session().JoinedInfo());
    hosted.Apply(m_net.Session().ServerInfo());
    m_net.Players().SetAlliedVictory(alliedVictory != 0);
    m_net.SetNextOwnerId(std::max(m_net.NextOwnerId(), nextOwner));
    m_net.SetNextPlayerId(std::max(m_net.NextPlayerId(), nextPlayer));
    // The teams of the file take the place of the session's.
    m_net.Players().DeleteTeams();
    for (const STeamRecord& r : teams) {
        SSessionTeam t;
        t.id = r.id;
        t.name = r.name.GetText();
        t.leaderId = r.leader;
        t.keep = r.keep != 0;
        t.kills = r.kills;
        t.harvested = r.harvested;
        t.scoreCounters[0] = r.score[0];
        t.scoreCounters[1] = r.score[1];
        t.scoreValue = r.scoreValue;
        m_net.Players().AddTeam(t);
    }
    m_net.Players().SetNextTeamId(std::max(m_net.Players().NextTeamId(), nextTeam));
    // Every player of the file, made when the session has none of its id
    // (a computer player, a player who has not come back): each machine
    // keeps its own local player.
    CWorldPlayers& session = m_net.Players();
    for (const SPlayerRecord& r : players) {
        if (!session.Has(r.id)) session.NewPlayer(r.id);
        SSessionPlayer p;
        p.ownerId = r.ownerId;
        p.name = r.name.GetText();
        p.raceName = r.race.GetText();
        std::memcpy(p.colour, r.colour, sizeof p.colour);
        p.attributeByte = r.attribute;
        p.attributeWord = r.attributeWord;
        p.connectionKind = r.connectionKind;
        p.computer = r.computer != 0;
        // The host runs the computer players (their orders come from its own
        // client, as when it made them) and the map's units nobody plays.
        p.computerHere =
            m_net.IsHosting() && !session.IsLocal(r.id) && (p.computer || session.IsNeutral(r.id));
        if (p.computerHere && p.computer)
            if (CGameSocket* host = m_net.Session().TakeLocalServerEnd()) {
                m_net.Lobby().SetConnectionRecord(r.id, host);
                host->Release();
            }
        p.teamId = r.team;
        p.kills = r.kills;
        p.harvested = r.harvested;
        p.dockedIncome = r.dockedIncome;
        std::memcpy(p.timers, r.timers, sizeof p.timers);
        session.SetSaved(r.id, p);
    }
    for (const SPlayerRecord& r : players) session.SetAllies(r.id, r.allies);
    m_net.ResolveTeamLeaders();
    // The clock: the saved time is the one of the tick that was about to
    // run, which the next tick here takes on by one period.
    m_net.Clock().SetTickRate(pace[0]);
    m_net.Clock().SetGameSpeed(pace[1]);
    const uint64_t period = m_net.Clock().TickPeriod();
    m_net.Clock().SetClockTimes(time, time > period ? time - period : 0);
    return true;
}

bool CSavedGames::ReadSavedGameInfo(const CSavedGameFile& file, SSavedGameInfo& info) {
    const CSavedGameFile::SSection* net = file.Find(SavedGame::kTagNet);
    if (!net) return false;
    CStateArchive ar(file.Data(*net), net->size, CStateArchive::kApply);
    SDescription current, hosted;
    current.Read(ar);
    hosted.Read(ar);
    ar.ReadU8();
    ar.ReadI32();
    ar.ReadI32();
    ar.ReadU32();
    uint64_t time = 0;
    ar.U64(time);
    float pace[2];
    ar.F32s(pace, 2);
    const uint32_t ticks = ar.ReadU32();
    if (!ar.Ok()) return false;
    info.gameType = file.GameType();
    info.mapFile = current.mapFile;
    info.gameTime = time;
    info.ticks = ticks;
    return true;
}

// ---- saving at a frame's start

bool CSavedGames::RequestSave(const char* path, std::function<void(bool, const std::string&)> done) {
    if (!path || !*path || !m_net.World() || !m_saveRequest.empty()) return false;
    if (m_net.Flow().GuiWord() != 0 || m_net.Flow().GameState() != 2) return false;
    m_saveRequest = path;
    m_saveDone = std::move(done);
    m_saveWait = kSaveSettling;
    m_saveFrame = m_net.Session().CurrentFrame();
    m_saveTurns = 0;
    m_saveSaid.clear();
    // No new way comes into the frames ahead while the save waits.
    m_net.World()->HoldWaySearches(true);
    return true;
}

bool CSavedGames::OrdersBeforeSaveRan() {
    CSession& session = m_net.Session();
    const uint16_t current = session.CurrentFrame();
    if (m_saveWait == kSaveSettling) {
        if (session.Hosting()) {
            // What this machine's players sent before the request reaches
            // its server at once, and the server gives it a frame at the
            // tick gate before the next frame runs.
            if (current == m_saveFrame) return false;
            m_saveFrame = session.LastKnownFrame();
            m_saveWait = kSaveFrames;
        } else {
            // A client: once the server has what it sent, the server gives
            // it a frame at its next tick, which it announces after every
            // frame already announced here.
            if (!session.RequestsDelivered()) return false;
            const uint16_t known = session.LastKnownFrame(true);
            m_saveFrame = known ? known : current;
            m_saveWait = kSaveServer;
        }
    }
    if (m_saveWait == kSaveServer) {
        const uint16_t known = session.LastKnownFrame(true);
        if (!known || NWEFrameTable::Compare(known, m_saveFrame) <= 0) return false;
        m_saveFrame = known;
        m_saveWait = kSaveFrames;
    }
    // Every frame known to hold an order sent before the request has run
    // (this one's orders ran before the save's turn), and no frame to come
    // holds one sent since: the file would miss it.
    if (m_saveFrame != 0 && NWEFrameTable::Compare(current, m_saveFrame) < 0) return false;
    m_saveFrame = 0;
    return session.LastKnownFrame() == 0;
}

void CSavedGames::WriteBetweenTurns() {
    if (m_saveRequest.empty()) return;
    CWorld* world = m_net.World();
    if (!world || m_net.Flow().GuiWord() != 0 || m_net.Flow().GameState() != 2) {
        DropSaveRequest("the game ended before it was saved");
        return;
    }
    const char* waitsFor = nullptr;
    if (!OrdersBeforeSaveRan())
        waitsFor = m_saveWait == kSaveSettling && !m_net.Session().Hosting()
                       ? "the orders given before it to reach the server"
                   : m_saveWait == kSaveServer ? "the server's next frame"
                                               : "the orders given before it to run";
    else if (!world->WaysComeTaken())
        waitsFor = "the ways that came to be taken";
    if (waitsFor) {
        // A save that does not come within a few frames says what it waits
        // for (once, and again when that changes).
        if (++m_saveTurns >= kSaveSayAfter && m_saveSaid != waitsFor) {
            m_saveSaid = waitsFor;
            m_net.PrintColor(255, 255, 255, true, "The save waits for %s", waitsFor);
        }
        return;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    bool written = SaveGame(bytes);
    if (!written)
        error = "no game runs";
    else if (!(written = Sys_WriteFileAtomic(m_saveRequest.c_str(), bytes.data(), bytes.size())))
        error = "it could not be written (the saved game that was there is kept)";
    std::function<void(bool, const std::string&)> done = std::move(m_saveDone);
    m_saveRequest.clear();
    m_saveDone = nullptr;
    world->HoldWaySearches(false);
    if (done) done(written, error);
}

void CSavedGames::DropSaveRequest(const char* why) {
    if (m_saveRequest.empty()) return;
    if (CWorld* world = m_net.World()) world->HoldWaySearches(false);
    std::function<void(bool, const std::string&)> done = std::move(m_saveDone);
    m_saveRequest.clear();
    m_saveDone = nullptr;
    if (done) done(false, why);
}

// ---- reading and checking

std::string CSavedGames::SavedGamePath(const char* name) {
    return m_net.Files().GetPath("Save", name ? name : "");
}

namespace {
// A saved game's file whole (at most kMaxFileSize bytes), from the disk or
// a pack; false with the reason.
bool ReadWhole(const char* path, std::vector<uint8_t>& bytes, std::string& error) {
    CVFSFile f;
    if (!path || !f.Open(path, CVFSFile::kModeRead)) {
        error = "the file is not there";
        return false;
    }
    const uint32_t size = f.GetSize();
    if (size > SavedGame::kMaxFileSize) {
        error = "it is too large for a saved game";
        return false;
    }
    bytes.resize(size);
    const bool read = size == 0 || f.Read(bytes.data(), size) == size;
    f.Close();
    if (!read) error = "it could not be read";
    return read;
}
}  // namespace

bool CSavedGames::ReadSavedGame(const char* path, CSavedGameFile& file, std::string& error) {
    std::vector<uint8_t> bytes;
    return ReadWhole(path, bytes, error) && ParseSavedGame(std::move(bytes), file, error);
}

bool CSavedGames::CheckSavedGame(const CSavedGameFile& file, std::string& error) {
    if (!m_net.World()) {
        error = "no world to load it into";
        return false;
    }
    auto section = [&](const CSavedGameFile::SSection& s) {
        return CStateArchive(file.Data(s), s.size, CStateArchive::kCheck);
    };
    auto fail = [&](uint32_t tag, const std::string& what) {
        error = FieldName(tag) + " " + what;
        return false;
    };
    std::vector<int32_t> playerIds;
    {
        CStateArchive ar = section(*file.Find(SavedGame::kTagNet));
        m_savedGameChecked = SSavedGameChecked();
        if (!LoadState(ar, &playerIds, &m_savedGameChecked.computerPlayers) || ar.GetRemaining() != 0)
            return fail(SavedGame::kTagNet, "does not fit the session");
        SSavedGameInfo info;
        ReadSavedGameInfo(file, info);
        m_savedGameChecked.gameTime = CWorld::TickGameTime(info.ticks);
        if (!m_net.Session().JoinedInfo().m_mapFile.EqualsNoCase(info.mapFile.GetText())) {
            error = "it is a game on the map '" + Text_Shown(info.mapFile.GetText()) + "', not on '" +
                    Text_Shown(m_net.Session().JoinedInfo().m_mapFile.GetText()) + "'";
            return false;
        }
    }
    // The session's players stay too: a record of the world may name them.
    for (int32_t id : m_net.Players().Ids())
        if (!m_net.Players().IsNeutral(id)) playerIds.push_back(id);
    {
        const CSavedGameFile::SSection& s = *file.Find(SavedGame::kTagGrid);
        if (s.size < 4 || !m_net.World()->LoadGridRecord(file.Data(s) + 4, s.size - 4, false))
            return fail(SavedGame::kTagGrid, "does not fit a map");
        for (int i = 0; i < 4; ++i)
            m_savedGameChecked.mapRect[i] = static_cast<int32_t>(LE_LoadU32(file.Data(s) + 4 + 4 * i));
    }
    {
        CStateArchive ar = section(*file.Find(SavedGame::kTagWorld));
        if (!m_net.World()->LoadState(ar, &playerIds) || ar.GetRemaining() != 0)
            return fail(SavedGame::kTagWorld, "does not fit the game's units");
    }
    {
        const CSavedGameFile::SSection& s = *file.Find(SavedGame::kTagView);
        CStateArchive ar = section(s);
        std::string why;
        const bool fits = m_savedView ? m_savedView->LoadView(ar, &why)
                                      : m_net.World()->ReadEffectsField(ar, &why) && SkipRestOfView(ar);
        if (!fits || !ar.Ok() || ar.GetRemaining() != 0)
            return fail(SavedGame::kTagView, "do not fit" + (why.empty() ? std::string() : ": " + why));
    }
    if (m_computers) {
        const CSavedGameFile::SSection& s = *file.Find(SavedGame::kTagAI);
        CStateArchive ar = section(s);
        std::string why;
        if (!m_computers->LoadState(ar, m_savedGameChecked.computerPlayers, &why) || !ar.Ok() ||
            ar.GetRemaining() != 0)
            return fail(s.tag, "does not fit: " + (why.empty() ? std::string("bytes past its end") : why));
    }
    return true;
}

bool CSavedGames::LoadSavedGame(const CSavedGameFile& file, std::string& error) {
    if (!m_net.World()) {
        error = "no world to load it into";
        return false;
    }
    // The map's objects go; the saved game's take their ids. The file was
    // checked whole before the map loaded (nothing of the game had changed),
    // and is checked once more now against the cleared scene.
    m_net.World()->ClearObjects();
    if (!CheckSavedGame(file, error)) return false;
    auto section = [&](uint32_t tag) {
        const CSavedGameFile::SSection* s = file.Find(tag);
        return CStateArchive(file.Data(*s), s->size, CStateArchive::kApply);
    };
    CStateArchive net = section(SavedGame::kTagNet);
    bool ok = LoadState(net, nullptr);
    // The radar from the saved game's map box.
    if (m_savedView)
        if (const CSavedGameFile::SSection* folder = file.Find(SavedGame::kTagMapFolder))
            m_savedView->RestoreMap(std::string(folder->bytes.begin(), folder->bytes.end()).c_str());
    {
        const CSavedGameFile::SSection& s = *file.Find(SavedGame::kTagGrid);
        const int32_t fogOf = static_cast<int32_t>(LE_LoadU32(file.Data(s)));
        ok = ok && m_net.World()->LoadGridRecord(file.Data(s) + 4, s.size - 4, true);
        // The fog is what the saving player saw: another player starts with
        // its own.
        if (ok && (m_net.Players().LocalId() < 0 || m_net.Players().LocalId() != fogOf))
            m_net.World()->ForgetExplored();
    }
    CStateArchive world = section(SavedGame::kTagWorld);
    ok = ok && m_net.World()->LoadState(world);
    if (ok) m_net.World()->ResumeWaySearches(CTurnOrders());
    {
        // Without the game's view the world still takes its effects (field 6).
        CStateArchive view = section(SavedGame::kTagView);
        ok = (m_savedView ? m_savedView->LoadView(view, nullptr)
                          : m_net.World()->ReadEffectsField(view, nullptr)) &&
             ok;
    }
    if (m_computers) {
        CStateArchive ar = section(SavedGame::kTagAI);
        ok = m_computers->LoadState(ar, m_savedGameChecked.computerPlayers, nullptr) && ok;
    }
    if (m_savedView) m_savedView->RestoreBriefingAnimation(file.BriefingAnimation().c_str());
    if (!ok) error = "it could not be taken whole";
    return ok;
}

// ---- the start

bool CSavedGames::HostSavedGame(const char* name, SSavedGameInfo* info, std::string& error) {
    if (!name || !*name) {
        m_hostedSave.Clear();
        m_hostedSaveCrc = 0;
        return true;
    }
    if (!SavedGame_IsPlainName(name)) {
        error = "a saved game is named by its file name alone";
        return false;
    }
    // Its map and game type (the whole file is checked when the start
    // names it, once the game's units are loaded).
    std::vector<uint8_t> bytes;
    SSavedGameInfo read;
    if (!ReadWhole(SavedGamePath(name).c_str(), bytes, error) || !ReadSavedGameHead(bytes, read, error))
        return false;
    if (info) *info = read;
    m_hostedSave = name;
    m_hostedSaveCrc = CRC32_Compute(bytes.data(), bytes.size());
    return true;
}

void CSavedGames::TakeSavedGameAnnouncement(uint32_t crc, const char* name) {
    m_pendingFile.reset();
    m_pendingError.clear();
    m_pendingSave.Clear();
    if (!name || !*name) return;
    m_pendingSave = name;
    // This machine's copy: there, the server's own (the same bytes), and a
    // game this session and its world can take.
    std::unique_ptr<CSavedGameFile> file(new CSavedGameFile);
    std::vector<uint8_t> bytes;
    std::string& error = m_pendingError;
    if (!SavedGame_IsPlainName(name))
        error = "the server named no saved game's file";
    else if (ReadWhole(SavedGamePath(name).c_str(), bytes, error) &&
             CRC32_Compute(bytes.data(), bytes.size()) != crc)
        error = "this machine's copy is not the server's";
    else if (error.empty() && ParseSavedGame(std::move(bytes), *file, error) && CheckSavedGame(*file, error))
        m_pendingFile = std::move(file);
    if (!error.empty() && m_savedView) m_savedView->LoadFailed();
}

bool CSavedGames::SendStartRequest() {
    m_net.Session().SendBuffer().Reset();
    if (!m_hostedSave.IsEmpty()) {
        m_net.Session().SendBuffer().WriteU32(m_hostedSaveCrc);
        WireText_Write(m_net.Session().SendBuffer(), m_hostedSave.GetText(), SavedGame::kMaxNameLength);
    }
    return m_net.Session().SendBuilt(NS_NOTIFYTYPE_STARTGAME);
}

bool CSavedGames::ReadStartRequest(const uint8_t* data, size_t size, uint32_t* crc, CStrBuf* name) {
    *crc = 0;
    name->Clear();
    if (size == 0) return true;
    if (size < 5) return false;
    CStateArchive ar(data, size, CStateArchive::kApply);
    *crc = ar.ReadU32();
    return WireText_Read(ar, name, SavedGame::kMaxNameLength, false) && ar.GetRemaining() == 0 &&
           !name->IsEmpty();
}

void CSavedGames::KeepStartRequest(const uint8_t* data, size_t size) {
    if (!ReadStartRequest(data, size, &m_startSaveCrc, &m_startSave))
        m_startSave = "/";  // names no file: the start is called off
}

void CSavedGames::TakeKeptStartRequest() {
    TakeSavedGameAnnouncement(m_startSaveCrc, m_startSave.GetText());
    m_startSave.Clear();
    m_startSaveCrc = 0;
}

void CSavedGames::HostedGameStarted() {
    m_hostedSave.Clear();
    m_hostedSaveCrc = 0;
}

void CSavedGames::StartGameLoop() {
    // A save asked for in a game that ended before its turn is not written
    // into this one.
    DropSaveRequest("the game ended before it was saved");
    if (!SavedGamePending()) {
        m_net.Maps().RunObjectiveScript();
        return;
    }
    std::string error;
    if (!m_pendingFile || !LoadSavedGame(*m_pendingFile, error)) {
        m_net.PrintColor(255, 0, 0, true, "Error loading saved game '%s': %s", m_pendingSave.GetText(),
                         m_pendingFile ? error.c_str() : m_pendingError.c_str());
        if (m_savedView) m_savedView->LoadFailed();
    }
    m_pendingFile.reset();
    m_pendingSave.Clear();
    m_pendingError.clear();
}

void CSavedGames::Forget() {
    // A save that waits is not written into the next game (nobody is told
    // while the network game goes).
    if (m_net.Session().Closing()) m_saveDone = nullptr;
    DropSaveRequest("the game ended before it was saved");
    m_hostedSave.Clear();
    m_hostedSaveCrc = 0;
    m_pendingSave.Clear();
    m_pendingError.clear();
    m_pendingFile.reset();
}
