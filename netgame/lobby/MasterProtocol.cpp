/*
 * Holds the master server's message table and the codecs for the payloads that cross the master
 * links. Registration walks the fixed row table and keeps only one link's rows per call, so each
 * socket gets its own ids, and both ends use the same options. The query filter writes a presence
 * byte, then only the fields it flags. Its reader builds into a scratch copy, so a short record
 * leaves the target untouched. List readers first bound the claimed count by the bytes left
 * divided by the smallest record, then read every record but keep only up to the caller's cap.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <cctype>
#include <cstring>

#include "core/StrBuf.h"
#include "netgame/lobby/MasterProtocol.h"
#include "nwe/MessageTypes.h"
#include "world/WireText.h"

namespace {
// id, name, chat link, class, priority, delay, short header.
const SMasterMessageRow kRows[] = {
    {16, "Client2Master NS_VXM_CLIENT_CONNECT", true, 1, 5, 1, 1},
    {17, "Server2Master NS_VXM_SERVER_CONNECT", false, 1, 5, 1, 1},
    {18, "Client2Master NS_VXM_CLIENT_DISCONNECT", true, 1, 5, 0, 1},
    {19, "Client2Master NS_VXM_CLIENT_CHAT_JOINCHANNEL", true, 0, 5, 1, 0},
    {20, "Client2Master NS_VXM_CLIENT_CHAT_PING", true, 0, 5, 1, 0},
    {21, "Client2Master NS_VXM_CLIENT_CHAT_SAY", true, 0, 5, 1, 0},
    {22, "Client2Master NS_VXM_CLIENT_CHAT_CHANNELLIST", true, 0, 5, 1, 0},
    {23, "Client2Master NS_VXM_CLIENT_CHAT_ADDCHANNEL", true, 0, 5, 1, 0},
    {24, "Client2Master NS_VXM_CLIENT_CHAT_REMOVECHANNEL", true, 0, 5, 1, 0},
    {25, "Client2Master NS_VXM_CLIENT_CHAT_USERLIST", true, 0, 5, 1, 0},
    {26, "Client2Master NS_VXM_CLIENT_CHAT_ADDUSER", true, 0, 5, 1, 0},
    {27, "Client2Master NS_VXM_CLIENT_CHAT_REMOVEUSER", true, 0, 5, 1, 0},
    {28, "Client2Master NS_VXM_CLIENT_CHAT_CHANGEUSERNAME", true, 0, 5, 1, 0},
    {29, "Client2Master NS_VXM_CLIENT_CHAT_CHANGEUSERCONNECTION", true, 0, 5, 1, 0},
    {30, "Client2Master NS_VXM_CLIENT_QUERY", true, 0, 5, 1, 0},
    {31, "Client2Master NS_VXM_CLIENT_QUERY_ANSWER_SERVER", true, 0, 5, 1, 0},
    {32, "Server2Master NS_VXM_SERVER_DISCONNECT", false, 1, 5, 0, 1},
    {33, "Server2Master NS_VXM_SERVER_UNIQUEID", false, 0, 5, 1, 1},
    {34, "Server2Master NS_VXM_SERVER_NAME", false, 0, 5, 1, 1},
    {35, "Server2Master NS_VXM_SERVER_LOCATION", false, 0, 5, 1, 1},
    {36, "Server2Master NS_VXM_SERVER_DEDICATED", false, 0, 5, 1, 1},
    {37, "Server2Master NS_VXM_SERVER_SPEED", false, 0, 5, 1, 1},
    {38, "Server2Master NS_VXM_SERVER_CONNECTION", false, 0, 5, 1, 1},
    {39, "Server2Master NS_VXM_SERVER_MAP", false, 0, 5, 1, 1},
    {40, "Server2Master NS_VXM_SERVER_GAME", false, 0, 5, 1, 1},
    {41, "Server2Master NS_VXM_SERVER_INPROGRESS", false, 0, 5, 1, 1},
};

// Bytes the smallest record of a list takes: no count may claim more records
// than the bytes left could hold.
constexpr size_t kChannelRecordMin = 4 + 1;
// A user record is at least a u32 id, a u16 value, a u8 kind and a name that is only its zero
// byte, which is 8 bytes. With 80 bytes left, a list may claim at most 10 users.
constexpr size_t kUserRecordMin = 4 + 2 + 1 + 1;
// A server record has no text, so its size is exact: a u32 address and a u16 port, 6 bytes.
constexpr size_t kServerRecordSize = 4 + 2;

}  // namespace

// Hands out the static table itself, so the pointer stays valid for the program's life; the count
// is 26 and the ids run from 16 to 41.
const SMasterMessageRow* MasterMessage_Table(size_t* count) {
    *count = sizeof kRows / sizeof kRows[0];
    return kRows;
}

// Scans the table in order; an id outside it gives null, which callers must check before reading a
// row.
const SMasterMessageRow* MasterMessage_Find(uint16_t id) {
    for (const SMasterMessageRow& r : kRows)
        if (r.id == id) return &r;
    return nullptr;
}

void MasterMessage_Register(NWEMessageTypes* registry, bool chat, MasterHandler (*handlerFor)(uint16_t),
                            void* context, NWEQueue* queue) {
    for (const SMasterMessageRow& r : kRows) {
        // One call registers only one link's rows, so registering the whole table takes one call
        // with each value of chat.
        if (r.chatLink != chat) continue;
        // A null lookup function, or one that returns null for an id, leaves that message
        // registered without a handler.
        MasterHandler h = handlerFor ? handlerFor(r.id) : nullptr;
        registry->Register(r.name, r.id, h, context, queue, nullptr, nullptr, r.cls, r.priority, r.delay, 0,
                           r.shortHeader);
    }
}

// ---- the query filter

void SServerQueryFilter::Write(CStateArchive& ar) const {
    // Example: location 4 and maxCount 50, with the default inProgress 2, give bits 0x0B. The
    // bytes 04 and 02 and the word 32 00 follow, and nothing else is written.
    uint8_t bits = 0;
    if (location) bits |= 0x01;
    if (inProgress) bits |= 0x02;
    if (connection) bits |= 0x04;
    if (maxCount > 0) bits |= 0x08;
    if (dedicated) bits |= 0x10;
    if (!name.empty()) bits |= 0x20;
    if (!map.empty()) bits |= 0x40;
    if (!game.empty()) bits |= 0x80;
    ar.WriteU8(bits);
    if (bits & 0x01) ar.WriteU8(location);
    if (bits & 0x02) ar.WriteU8(inProgress);
    if (bits & 0x04) ar.WriteU8(connection);
    if (bits & 0x08) {
        // U16 takes a reference, so the count goes through a local copy, which keeps Write const.
        uint16_t n = maxCount;
        ar.U16(n);
    }
    if (bits & 0x10) ar.WriteU8(dedicated);
    if (bits & 0x20) WireText_Write(ar, name.c_str(), kMasterMaxName);
    if (bits & 0x40) WireText_Write(ar, map.c_str(), kMasterMaxText);
    if (bits & 0x80) WireText_Write(ar, game.c_str(), kMasterMaxText);
}

bool SServerQueryFilter::Read(CStateArchive& ar) {
    // Reading into a scratch filter means a record that runs short leaves *this unchanged; only a
    // whole read is copied over at the end.
    SServerQueryFilter f;
    // Without this, the default of 2 would stand for an absent bit, though the writer leaves the
    // byte out exactly when it is 0.
    f.inProgress = 0;  // absent fields are 0
    uint8_t bits = ar.ReadU8();
    if (bits & 0x01) f.location = ar.ReadU8();
    if (bits & 0x02) f.inProgress = ar.ReadU8();
    if (bits & 0x04) f.connection = ar.ReadU8();
    if (bits & 0x08) f.maxCount = ar.ReadU16();
    if (bits & 0x10) f.dedicated = ar.ReadU8();
    if (bits & 0x20) f.name = MasterText_Read(ar, kMasterMaxName);
    if (bits & 0x40) f.map = MasterText_Read(ar, kMasterMaxText);
    if (bits & 0x80) f.game = MasterText_Read(ar, kMasterMaxText);
    // Fields are read without checks between them; one Ok test after the last field catches a
    // short record wherever it broke off.
    if (!ar.Ok()) return false;
    *this = f;
    return true;
}

// Selectors 4, 9 and 10 widen to a range; any other nonzero selector, 5 for instance, matches only
// location 5.
bool MasterFilter_Location(int selector, int location) {
    switch (selector) {
        case 0:
            return true;
        case 4:
            return location >= 4 && location <= 7;
        case 9:
            return location >= 9 && location <= 13;
        case 10:
            return location >= 10 && location <= 13;
        default:
            return location == selector;
    }
}

// Kinds 5 to 8 each belong to two groups: kind 5 passes selectors 1 and 3, and kind 8 passes
// selectors 2 and 4.
bool MasterFilter_Connection(int selector, int kind) {
    switch (selector) {
        case 0:
            return true;
        case 1:
            return kind == 1 || kind == 5 || kind == 6;
        case 2:
            return kind == 2 || kind == 7 || kind == 8;
        case 3:
            return kind == 3 || kind == 5 || kind == 7;
        case 4:
            return kind == 4 || kind == 6 || kind == 8;
        default:
            return kind == selector;
    }
}

bool MasterFilter_Contains(const char* text, const char* part) {
    // An empty part is tested before a null text, so a null text still matches an empty part.
    if (!part || !*part) return true;
    if (!text) return false;
    size_t n = std::strlen(part);
    // Tries each start position in text. The inner loop also stops at the end of text, so a part
    // longer than the rest of text never reads past it.
    for (const char* t = text; *t; ++t) {
        size_t i = 0;
        while (i < n && t[i] &&
               std::tolower(static_cast<unsigned char>(t[i])) ==
                   std::tolower(static_cast<unsigned char>(part[i])))
            ++i;
        if (i == n) return true;
    }
    return false;
}

// Returns the 1-based index of the first limit above the rate. Example: 3000 bytes a second is not
// below 2700 but is below 3150, so i is 1 and the class is 2. A rate of 3,000,000 or more gives
// 13.
uint8_t Net_ConnectionClassFromRate(float rate) {
    const float limits[] = {2700,  3150,   3500,   6000,   12000,   45000,
                            50000, 140000, 180000, 500000, 1000000, 3000000};
    // Zero, negative and NaN rates all fail the comparison and count as 0, which lands in class 1.
    long whole = rate > 0.0f ? static_cast<long>(rate) : 0;
    for (int i = 0; i < 12; ++i)
        if (whole < limits[i]) return static_cast<uint8_t>(i + 1);
    return 13;
}

// ---- list records

bool MasterAddress_Usable(uint32_t ip, uint16_t port) {
    if (port == 0 || ip == 0 || ip == 0xFFFFFFFFu) return false;
    if ((ip >> 28) == 0xE) return false;  // multicast
    if ((ip >> 24) == 0) return false;    // "this network"
    return true;
}

void MasterAnswer_Write(CStateArchive& ar, const std::vector<SMasterServerAddress>& servers) {
    // The count is the full vector size; the reader on the other end bounds it by the bytes it
    // receives.
    ar.WriteU32(static_cast<uint32_t>(servers.size()));
    for (const SMasterServerAddress& s : servers) {
        // The address in network order (its bytes as written a.b.c.d), the
        // port as a little-endian word.
        ar.WriteU8(static_cast<uint8_t>(s.ip >> 24));
        ar.WriteU8(static_cast<uint8_t>(s.ip >> 16));
        ar.WriteU8(static_cast<uint8_t>(s.ip >> 8));
        ar.WriteU8(static_cast<uint8_t>(s.ip));
        // Copied for the same reason as in the filter: U16 takes a reference.
        uint16_t port = s.port;
        ar.U16(port);
    }
}

bool MasterAnswer_Read(CStateArchive& ar, size_t cap, std::vector<SMasterServerAddress>* out) {
    out->clear();
    uint32_t claimed = ar.ReadU32();
    // With 60 bytes left after the count, at most 10 servers fit. A claim of 11 fails the archive
    // before any record is read, so a huge count cannot drive the loop.
    if (!ar.Ok() || claimed > ar.GetRemaining() / kServerRecordSize) {
        ar.Fail();
        return false;
    }
    for (uint32_t i = 0; i < claimed; ++i) {
        uint32_t ip = 0;
        // The bytes arrive most significant first and are shifted back into host order.
        for (int b = 0; b < 4; ++b) ip = (ip << 8) | ar.ReadU8();
        uint16_t port = ar.ReadU16();
        if (!ar.Ok()) return false;
        // Records past the cap, and unusable ones, are still read, so the archive ends after the
        // whole list.
        if (out->size() >= cap || !MasterAddress_Usable(ip, port)) continue;
        bool seen = false;
        // A record whose address and port are already kept is dropped; the scan is bounded by the
        // cap.
        for (const SMasterServerAddress& s : *out) seen = seen || (s.ip == ip && s.port == port);
        if (!seen) out->push_back({ip, port});
    }
    return ar.Ok();
}

void MasterChannels_Write(CStateArchive& ar, const std::vector<SMasterChannelRecord>& channels) {
    ar.WriteU32(static_cast<uint32_t>(channels.size()));
    for (const SMasterChannelRecord& c : channels) {
        ar.WriteU32(c.id);
        WireText_Write(ar, c.name.c_str(), kMasterMaxName);
    }
}

bool MasterChannels_Read(CStateArchive& ar, size_t cap, std::vector<SMasterChannelRecord>* out) {
    out->clear();
    uint32_t claimed = ar.ReadU32();
    // A channel record is at least its u32 id and a name's zero byte, 5 bytes.
    if (!ar.Ok() || claimed > ar.GetRemaining() / kChannelRecordMin) {
        ar.Fail();
        return false;
    }
    for (uint32_t i = 0; i < claimed; ++i) {
        SMasterChannelRecord c;
        c.id = ar.ReadU32();
        c.name = MasterText_Read(ar, kMasterMaxName);
        if (!ar.Ok()) return false;
        // Records past the cap are consumed but discarded, and the result is still true.
        if (out->size() < cap) out->push_back(c);
    }
    return true;
}

void MasterUser_Write(CStateArchive& ar, const SMasterUserRecord& u) {
    ar.WriteU32(u.id);
    // Copied because U16 takes a reference.
    uint16_t value = u.value;
    ar.U16(value);
    ar.WriteU8(u.kind);
    WireText_Write(ar, u.name.c_str(), kMasterMaxName);
}

bool MasterUser_Read(CStateArchive& ar, SMasterUserRecord* u) {
    // Fields are written straight into *u, so on a false return the record may be partly filled.
    u->id = ar.ReadU32();
    u->value = ar.ReadU16();
    u->kind = ar.ReadU8();
    u->name = MasterText_Read(ar, kMasterMaxName);
    return ar.Ok();
}

void MasterUsers_Write(CStateArchive& ar, uint32_t channel, const std::vector<SMasterUserRecord>& users) {
    ar.WriteU32(static_cast<uint32_t>(users.size()));
    ar.WriteU32(channel);
    for (const SMasterUserRecord& u : users) MasterUser_Write(ar, u);
}

bool MasterUsers_Read(CStateArchive& ar, size_t cap, uint32_t* channel, std::vector<SMasterUserRecord>* out) {
    out->clear();
    // The channel id is stored before the count check, so it is written even when the function
    // returns false.
    uint32_t claimed = ar.ReadU32();
    *channel = ar.ReadU32();
    if (!ar.Ok() || claimed > ar.GetRemaining() / kUserRecordMin) {
        ar.Fail();
        return false;
    }
    for (uint32_t i = 0; i < claimed; ++i) {
        SMasterUserRecord u;
        // The first record that fails ends the read; the records kept so far stay in out.
        if (!MasterUser_Read(ar, &u)) return false;
        if (out->size() < cap) out->push_back(u);
    }
    return true;
}

std::string MasterText_Read(CStateArchive& ar, int maxLength) {
    CStrBuf text;
    // A text that does not read gives an empty string; the callers notice the failure through
    // their own Ok test afterwards.
    if (!WireText_Read(ar, &text, maxLength)) return std::string();
    return text.GetText();
}
