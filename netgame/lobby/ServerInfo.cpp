/*
 * Writes and reads a server description as two wire records, its attributes (name, description,
 * rules) and its map (file and checksum), and sends them from the host. Broadcast and SendMap each
 * reset the session's shared send buffer, write one record into it and pass it to SendDescription,
 * which sends to one connection or to all clients through m_sendSlot. The readers take fields into
 * locals and assign them only when the archive is still good. SendAll sends the attributes first,
 * then the map.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include "core/StateArchive.h"
#include "e3d/BitmapSurface.h"
#include "netgame/NetGame.h"
#include "netgame/lobby/MasterClient.h"
#include "netgame/lobby/ServerInfo.h"
#include "netgame/saved/MapFiles.h"
#include "netgame/session/NetSession.h"
#include "world/WireText.h"

namespace {
// The writer and the reader use the same text caps, so both sides agree on the longest name (63)
// and the longest description or map file (255).
constexpr int kMaxName = 63;
constexpr int kMaxText = 255;
}  // namespace

CServerInfo::~CServerInfo() {
    // Copying is deleted, so no second description holds the same picture.
    delete m_picture;
}

void CServerInfo::ForgetMapDescription() {
    delete m_picture;
    // Nulled so that the destructor or a later forget does not delete it twice.
    m_picture = nullptr;
    m_mapDescribed = false;
}

// The field order here is the wire layout, and ReadAttributes reads in the same order, so the two
// must change together.
void CServerInfo::WriteAttributes(CStateArchive& ar) const {
    WireText_Write(ar, m_name.GetText(), kMaxName);
    WireText_Write(ar, m_serverDescription.GetText(), kMaxText);
    ar.WriteI32(m_startResources);
    ar.WriteI32(m_location);
    ar.WriteI32(m_maxPlayers);
    ar.WriteI32(m_maxUnits);
    ar.WriteU32(m_flags);
    ar.WriteU8(m_fogOfWar);
    ar.WriteU8(m_alliedVictory);
    ar.WriteU8(m_cheats);
}

bool CServerInfo::ReadAttributes(CStateArchive& ar) {
    CStrBuf name, description;
    WireText_Read(ar, &name, kMaxName);
    WireText_Read(ar, &description, kMaxText);
    int32_t resources = ar.ReadI32();
    int32_t location = ar.ReadI32();
    int32_t maxPlayers = ar.ReadI32();
    int32_t maxUnits = ar.ReadI32();
    uint32_t flags = ar.ReadU32();
    uint8_t fog = ar.ReadU8();
    uint8_t allied = ar.ReadU8();
    uint8_t cheats = ar.ReadU8();
    if (!ar.Ok()) return false;
    m_name = name;
    m_serverDescription = description;
    m_startResources = resources;
    m_location = location;
    m_maxPlayers = maxPlayers;
    m_maxUnits = maxUnits;
    m_flags = flags;
    m_fogOfWar = fog;
    m_alliedVictory = allied;
    m_cheats = cheats;
    return true;
}

void CServerInfo::WriteMap(CStateArchive& ar) const {
    WireText_Write(ar, m_mapFile.GetText(), kMaxText);
    ar.WriteU32(m_mapChecksum);
}

bool CServerInfo::ReadMap(CStateArchive& ar) {
    CStrBuf file;
    WireText_Read(ar, &file, kMaxText);
    uint32_t checksum = ar.ReadU32();
    if (!ar.Ok()) return false;
    m_mapFile = file;
    m_mapChecksum = checksum;
    return true;
}

void CServerInfo::ComputeMapChecksum(IWorldFiles& files) {
    m_mapChecksum = MapBox_Checksum(files, m_mapFile.GetText());
}

namespace {
// The payload built in the session's send buffer, on one connection or to
// every client, in the description's send slot (its messages keep their order).
void SendDescription(CSession& session, CServerInfo& info, uint16_t type, CGameSocket* to) {
    CStateArchive& out = session.SendBuffer();
    if (to)
        to->SendMessage(type, out.GetData(), static_cast<uint32_t>(out.GetBuffer().size()), &info.m_sendSlot,
                        65535, 65535, 65535, 0, &info.m_sendSlot);
    else
        session.SendBuiltToAll(type, &info.m_sendSlot);
}
}  // namespace

void CServerInfo::Broadcast(CSession& session, CGameSocket* to) {
    // Every send in the session shares this buffer, so without the reset an earlier message's
    // leftover bytes would come before this one.
    session.SendBuffer().Reset();
    WriteAttributes(session.SendBuffer());
    SendDescription(session, *this, NS_NOTIFYTYPE_SERVERINFO_ATTRIBS, to);
    // A send to one connection stops here, so the master hears only of broadcasts.
    if (to) return;
    // The master's entry hears of the name and the location as well.
    MasterClient_SendServerName(&session.Net());
    MasterClient_SendServerLocation(&session.Net());
}

void CServerInfo::SendMap(CSession& session, CGameSocket* to) {
    // Recomputed from this machine's box, so a box changed on disk goes out with its current
    // checksum.
    ComputeMapChecksum(session.Net().Files());
    session.SendBuffer().Reset();
    WriteMap(session.SendBuffer());
    if (to) {
        to->m_mapPresent = 0;
    } else {
        // Each client's mark is cleared before the message goes, and the list taken from the
        // session is handed back through ReleaseAll.
        std::vector<CGameSocket*> clients = session.TakeClients();
        for (CGameSocket* c : clients) c->m_mapPresent = 0;
        CSession::ReleaseAll(clients);
    }
    SendDescription(session, *this, NS_NOTIFYTYPE_SERVERINFO_MAP, to);
}

void CServerInfo::SendAll(CSession& session, CGameSocket* to) {
    Broadcast(session, to);
    SendMap(session, to);
}
