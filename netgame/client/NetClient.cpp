// The client's handlers: what every machine (the host's own client
// included) does with what its server sends. The lockstep ones run in the
// frame they carry, in the same tick on every machine. Every payload is
// checked whole before anything is taken from it: a message that does not
// fit, or names an object, player or team that is not there, changes nothing.
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/CRC32.h"
#include "core/SysUtil.h"
#include "core/VFSFile.h"
#include "netgame/NetGame.h"
#include "netgame/saved/MapFiles.h"
#include "netgame/session/NetHandlerKit.h"
#include "netgame/session/NetHandlers.h"
#include "platform/sys/Path.h"
#include "world/OrderMessages.h"
#include "world/WireText.h"

using namespace netkit;

namespace {
// The message came on this machine's link to its server (the host's own
// client's link when hosting): nothing else may act as the server.
bool FromServer(CNetGame* net, NWEPeer* peer) {
    return net->Session().IsServerLink(peer);
}

// A team the server announced, under its id; the next team id goes past it.
void TakeTeam(CNetGame* net, uint32_t id, int32_t leader, const char* name) {
    SSessionTeam t;
    t.id = id;
    t.leaderId = leader;
    t.name = name;
    net->Players().AddTeam(t);
    net->Players().SetNextTeamId(std::max(net->Players().NextTeamId(), id + 1));
}

bool Finite(float v) {
    return v == v && v > -1.0e30f && v < 1.0e30f;
}

// A tick rate a clock can run at.
float SaneRate(float rate) {
    if (!(rate == rate)) return 0.0f;
    return std::min(std::max(rate, 1.5f), 120.0f);
}
}  // namespace

// ---- the join

// CONNECT's answer (81): u32 13, u32 result.
void NetClient_OnConnect(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CGameSocket* link = Conn(peer);
    if (!net->Session().IsClientLink(peer) || m->GetSize() != 8) return;
    uint32_t version = NWE_Get32(m->GetData());
    uint32_t result = NWE_Get32(m->GetData() + 4);
    if (version != kNetProtocolVersion) {
        net->Client().SetJoinFailure(kConnectVersion);
        link->SetTimedOut(true);
        net->PrintColor(255, 0, 0, false, "Error, server has a diffrent protocol version from yours");
        return;
    }
    if (result != kConnectAdmitted) {
        net->Client().SetJoinFailure(static_cast<int32_t>(result));
        link->SetTimedOut(true);
        return;
    }
    if (link->m_joinState >= 1) return;  // the copy through the new connection
    link->SetSendCrcSeed(13);
    link->SetAddress(m->GetSource());
    link->SetActive(true);
    link->m_joinState = 1;
    link->m_subState = 1;
    uint8_t value[4];
    NWE_Put32(value, net->Flow().InstanceValue());
    link->SendOn(NS_NOTIFYTYPE_CONNECTVALIDATE, value, 4);
}

void NetClient_OnConnectvalidate(NWEPeer* peer, NWEMessage*, void* context) {
    if (FromServer(Net(context), peer)) Conn(peer)->m_validated = 1;
}

// PING_AND_GET_TIME's answer (93): u64 the time of the first tick, u16 the
// first frame.
void NetClient_OnPingAndGetTime(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || m->GetSize() != 10) return;
    SPayload ar(m);
    uint64_t time = 0;
    ar.U64(time);
    uint16_t frame = ar.ReadU16();
    if (frame < 1 || frame > kLastFrameNumber) return;
    net->Clock().SetClockTimes(time, time);
    // Frames the server sent meanwhile are kept: they come after this one.
    net->Session().FrameTable()->SetCurrent(frame);
    net->Session().SetFrameExecuted(0);
    Conn(peer)->m_replied = 1;
    net->Flow().SetMenuScreen(600);
    net->Flow().QueueScript("Connected.cfg");
}

void NetClient_OnServerquit(NWEPeer* peer, NWEMessage*, void* context) {
    CNetGame* net = Net(context);
    if (net->Session().Hosting() || !FromServer(net, peer)) return;
    CGameSocket* link = Conn(peer);
    if (link->m_joinState != 5) net->Printf("Server quit");
    link->m_joinState = 5;
    link->SetTimedOut(true);
}

// ASSIGNPLAYERID's answer (96): u32 this machine's player id.
void NetClient_OnAssignplayerid(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || m->GetSize() != 4) return;
    int32_t id = static_cast<int32_t>(NWE_Get32(m->GetData()));
    const int32_t local = net->Players().LocalId();
    if (net->Players().Has(local) && id > 1 && !net->Players().Has(id)) {
        net->Lobby().Renumber(local, id);
        net->Players().Renumber(local, id);
    }
    Conn(peer)->m_replied = 1;
}

// GAMEDIR (97): the game folder's name.
void NetClient_OnGamedir(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer)) return;
    SPayload ar(m);
    CStrBuf folder;
    WireText_Read(ar, &folder, kNetMaxFolder, false);
    Conn(peer)->m_replied = 1;
    if (!ar.End() || net->Session().Hosting()) return;
    if (!net->Flow().ExecStartup(folder.GetText())) {
        net->Printf("The server's game folder is refused");
        return;
    }
    // The lobby's races are the unit files' (their ids those the server
    // sends): loaded before the players' records come.
    net->Flow().LoadUnitFiles();
}

// QUERY_PLAYERS' answer (99): the teams and the players of the game.
void NetClient_OnQueryPlayers(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer)) return;
    Conn(peer)->m_replied = 1;
    if (net->Session().Hosting()) return;
    // Checked whole first (nothing is taken from a list that does not read).
    for (CStateArchive::EMode pass : {CStateArchive::kCheck, CStateArchive::kApply}) {
        CStateArchive ar(m->GetData(), m->GetSize(), pass);
        uint32_t players = 0, teams = 0;
        ar.Count(players, 44);
        ar.Count(teams, 9);
        for (uint32_t i = 0; ar.Ok() && i < teams; ++i) {
            uint32_t id = ar.ReadU32();
            int32_t leader = ar.ReadI32();
            CStrBuf name;
            WireText_Read(ar, &name, CWorldPlayers::kMaxNameLength);
            if (pass == CStateArchive::kApply && ar.Ok() && !net->Players().HasTeam(id))
                TakeTeam(net, id, leader, name.GetText());
        }
        for (uint32_t i = 0; ar.Ok() && i < players; ++i) {
            int32_t id = ar.ReadI32();
            int32_t again = ar.ReadI32();
            // The neutral and this machine's own player are never taken over.
            const bool known = net->Players().Has(id);
            bool own = net->Players().IsNeutral(id) || net->Players().IsLocal(id) || id != again || id < 0;
            if (pass == CStateArchive::kApply && !own && !known) net->Players().NewPlayer(id);
            const int32_t reader = own || pass == CStateArchive::kCheck ? net->Players().NeutralId() : id;
            CStateArchive::EMode mode = ar.SetReadMode(own ? CStateArchive::kCheck : pass);
            net->Players().ReadInfo(reader, ar);
            ar.ReadI32();
            net->Players().ReadAllianceList(reader, ar);
            ar.SetReadMode(mode);
            if (pass == CStateArchive::kApply && !own) net->Players().InsertSorted(id);
        }
        if (!ar.Ok() || ar.GetRemaining() != 0) return;
    }
    net->ResolveTeamLeaders();
}

// PLAYERS (100): u32 count, per player u32 id, u16 latency x 6553.5, u16
// load x 32.
void NetClient_OnPlayers(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer)) return;
    SPayload ar(m);
    uint32_t n = 0;
    ar.Count(n, 8);
    if (!ar.Ok() || ar.GetRemaining() != n * 8) return;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t id = ar.ReadI32();
        uint16_t latency = ar.ReadU16();
        uint16_t load = ar.ReadU16();
        if (!net->Players().Has(id)) continue;
        CNetLobby::SLink& link = net->Lobby().Link(id);
        if (!net->Session().Hosting()) link.latency = latency * 0.00015259022f;
        link.load = load * 0.03125f;
    }
}

// ---- players and teams (in their frames)

namespace {
// The id of the player the message names first, when it comes from the
// server and there is such a player.
bool PlayerOf(CNetGame* net, NWEPeer* peer, NWEMessage* m, uint32_t length, int32_t* id) {
    if (!FromServer(net, peer) || m->GetSize() < length) return false;
    *id = static_cast<int32_t>(NWE_Get32(m->GetData()));
    return net->Players().Has(*id);
}
}  // namespace

void NetClient_OnDeleteplayer(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    int32_t id = -1;
    if (m->GetSize() == 4 && PlayerOf(net, peer, m, 4, &id)) net->DeletePlayer(id);
}

// PLAYER_REGISTER (125): u32 player id, the information record.
void NetClient_OnPlayerRegister(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || m->GetSize() < 4) return;
    CStateArchive check(m->GetData() + 4, m->GetSize() - 4, CStateArchive::kCheck);
    if (!net->Players().CheckInfo(check) || check.GetRemaining() != 0) return;
    int32_t id = static_cast<int32_t>(NWE_Get32(m->GetData()));
    if (id <= 0) return;
    if (!net->Players().Has(id)) net->Players().NewPlayer(id);
    CStateArchive ar(m->GetData() + 4, m->GetSize() - 4, CStateArchive::kApply);
    net->Players().ReadInfo(id, ar);
    net->Players().InsertSorted(id);
}

void NetClient_OnPlayerName(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    int32_t id = -1;
    if (!PlayerOf(net, peer, m, 5, &id)) return;
    SPayload ar(m);
    ar.ReadU32();
    CStrBuf name;
    WireText_Read(ar, &name, CWorldPlayers::kMaxNameLength);
    if (ar.End()) net->Players().SetName(id, name.GetText());
}

void NetClient_OnPlayerTeam(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    int32_t id = -1;
    if (m->GetSize() == 8 && PlayerOf(net, peer, m, 8, &id))
        net->Players().SetTeam(id, NWE_Get32(m->GetData() + 4));
}

void NetClient_OnPlayerRace(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    int32_t id = -1;
    if (m->GetSize() == 8 && PlayerOf(net, peer, m, 8, &id))
        net->Players().SetRaceById(id, NWE_Get32(m->GetData() + 4));
}

void NetClient_OnPlayerColor(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    int32_t id = -1;
    SSessionPlayer p;
    if (m->GetSize() != 16 || !PlayerOf(net, peer, m, 16, &id) || !net->Players().Get(id, &p)) return;
    float c[3];
    std::memcpy(c, m->GetData() + 4, 12);
    for (int i = 0; i < 3; ++i)
        if (Finite(c[i])) p.colour[i] = std::min(std::max(c[i], 0.0f), 255.0f);
    net->Players().SetColour(id, p.colour);
}

void NetClient_OnPlayerConnection(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    int32_t id = -1;
    if (m->GetSize() == 5 && PlayerOf(net, peer, m, 5, &id))
        net->Players().SetConnectionKind(id, m->GetData()[4]);
}

// NEWTEAM (122): u32 team id, u32 leader id, its name.
void NetClient_OnNewteam(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer)) return;
    SPayload ar(m);
    uint32_t id = ar.ReadU32();
    int32_t leader = ar.ReadI32();
    CStrBuf name;
    WireText_Read(ar, &name, CWorldPlayers::kMaxNameLength);
    if (!ar.End() || net->Players().HasTeam(id)) return;
    TakeTeam(net, id, leader, name.GetText());
}

void NetClient_OnDeleteteam(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || m->GetSize() != 4) return;
    net->Players().DeleteTeam(NWE_Get32(m->GetData()));
}

void NetClient_OnAlly(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    int32_t id = -1;
    if (m->GetSize() == 8 && PlayerOf(net, peer, m, 8, &id))
        net->Players().AddAlly(id, static_cast<int32_t>(NWE_Get32(m->GetData() + 4)));
}

void NetClient_OnBreakally(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    int32_t id = -1;
    if (m->GetSize() == 8 && PlayerOf(net, peer, m, 8, &id))
        net->Players().RemoveAlly(id, static_cast<int32_t>(NWE_Get32(m->GetData() + 4)));
}

// ---- the server's description and the map

void NetClient_OnServerinfoAttribs(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer)) return;
    SPayload ar(m);
    CServerInfo scratch;
    if (scratch.ReadAttributes(ar) && ar.GetRemaining() == 0) {
        SPayload again(m);
        net->Session().JoinedInfo().ReadAttributes(again);
        net->Players().SetAlliedVictory(net->Session().JoinedInfo().m_alliedVictory != 0);
    }
}

// SERVERINFO_MAP (118): the map and its checksum. A client with the same
// box says so (119); any other asks for it (120).
void NetClient_OnServerinfoMap(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer)) return;
    SPayload ar(m);
    CServerInfo& info = net->Session().JoinedInfo();
    if (!info.ReadMap(ar) || ar.GetRemaining() != 0) return;
    const char* file = info.m_mapFile.GetText();
    // A campaign's mission names its own folder on this machine's server
    // until the mission's script chooses the map: no map yet, and no error.
    if (file[0] && !MapName_IsPlain(file) && net->IsHosting()) return;
    if (file[0] && !net->Maps().SetMapName(file)) return;
    uint32_t own = MapBox_Checksum(net->Files(), file);
    net->Session().SendBuffer().Reset();
    WireText_Write(net->Session().SendBuffer(), file, 255);
    if (own == info.m_mapChecksum) {
        net->Session().SendBuilt(NS_NOTIFYTYPE_SERVERINFO_MAPCRCMATCH);
        net->Maps().LoadMapInfo(file);
    } else {
        net->Client().RequestMap(info.m_mapFile);
        net->Session().SendBuilt(NS_NOTIFYTYPE_REQUESTMAP);
        // The picture and the details shown were another map's.
        info.ForgetMapDescription();
    }
}

// MAPBOX (121): the map's name, then its box. Only the map this machine
// asked for, from its server, with the checksum the server announced, is
// written; the file object writes the box beside its place and puts it there
// once whole, and enters it in the game's file table, where the map's
// description and its load find it.
void NetClient_OnMapbox(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || net->Session().Hosting()) return;
    SPayload ar(m);
    CStrBuf name;
    WireText_Read(ar, &name, 255, false);
    if (!ar.Ok() || !net->Client().IsRequestedMap(name.GetText()) || !MapName_IsPlain(name.GetText())) return;
    const uint8_t* box = m->GetData() + ar.GetPosition();
    uint32_t size = static_cast<uint32_t>(ar.GetRemaining());
    if (CRC32_Compute(box, size) != net->Session().JoinedInfo().m_mapChecksum) {
        net->PrintColor(255, 0, 0, false, "Error saving dynamicly loaded map");
        return;
    }
    CStrBuf folder(net->Files().GetPath("Maps", name.GetText()));
    CStrBuf path;
    path.Format("%s\\MapData.box", folder.GetText());
    CVFSFile out;
    bool ok = CreateDirectoryPath(folder.GetText()) && out.Open(path.GetText(), CVFSFile::kModeWrite) &&
              out.Write(box, size) == size;
    ok = out.Close() && ok;
    if (!ok) {
        net->PrintColor(255, 0, 0, false, "Error saving dynamicly loaded map");
        return;
    }
    // Its scripts run restricted whenever it is played, also later by this
    // machine's own server.
    if (!MapBox_MarkFromServer(net->Files(), name.GetText(), net->Session().JoinedInfo().m_mapChecksum))
        net->PrintColor(255, 0, 0, false, "Error saving dynamicly loaded map");
    net->Client().MapArrived();
    net->Session().SendBuffer().Reset();
    WireText_Write(net->Session().SendBuffer(), name.GetText(), 255);
    net->Session().SendBuilt(NS_NOTIFYTYPE_SERVERINFO_MAPCRCMATCH);
    if (net->Session().JoinedInfo().m_mapFile.Equals(name.GetText())) net->Maps().LoadMapInfo(name.GetText());
}

// ---- the game start and its timing

void NetClient_OnMapchangestart(NWEPeer* peer, NWEMessage*, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer)) return;
    net->SavedGames().TakeKeptStartRequest();
    // A machine that cannot load the saved game leaves the game before any
    // map is loaded; the others go on without it.
    if (net->SavedGames().SavedGamePending() && !net->SavedGames().SavedGameError().empty()) {
        CStrBuf why;
        why.Format("Error loading saved game '%s': %s", net->SavedGames().PendingSavedGame().GetText(),
                   net->SavedGames().SavedGameError().c_str());
        net->LeaveGame(why.GetText());
        return;
    }
    // Nothing of the scene's orders is drawn until the game loop starts.
    if (CWorld* world = net->World()) world->SuppressOrderOverlay(true);
    net->Maps().LoadMap();
    net->AttachObjectsToPlayers();
}

// MAPFINISHUP (106): no data (bytes that come anyway are not read): the map
// phase ends.
void NetClient_OnMapfinishup(NWEPeer* peer, NWEMessage*, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer)) return;
    net->Maps().AfterMapLoad();
}

// STARTGAME (102): the host's start request as it came: nothing for a new
// game, or u32 the CRC-32 of the saved game's file and its name with the
// zero. This machine keeps the name; MAPCHANGESTART reads and checks its own
// copy (the game's units are loaded by then) and calls the start off when it
// cannot take it, and the game loop's start takes it.
void NetClient_OnStartgame(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer)) return;
    // The saved game is read and checked at MAPCHANGESTART, once this
    // machine has loaded the game's units (CGame::StartGame).
    net->SavedGames().KeepStartRequest(m->GetData(), m->GetSize());
    // The fog of war: a campaign's mission always has it; a skirmish or a
    // network game as its server says.
    if (CWorld* world = net->World())
        world->SetFogOfWar(net->Flow().GameType() == 0 || net->Session().JoinedInfo().m_fogOfWar != 0);
    net->Flow().SetGuiWord(0);
    net->Flow().SetGameState(0);
    net->Players().Sort();
}

// SETGAMELOOP (111): u64 the server's next-tick time: the game runs its
// render frames from here on. The time is read and left: in lockstep every
// machine's clock follows the server's frames and the timing messages
// (PING's answer gives the next tick), so the loop needs nothing of it. A
// message without the 8 bytes (an older server's) starts the loop alike.
void NetClient_OnSetgameloop(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer)) return;
    uint64_t nextTick = 0;
    if (m->GetSize() >= 8)
        nextTick = NWE_Get32(m->GetData()) | static_cast<uint64_t>(NWE_Get32(m->GetData() + 4)) << 32;
    (void)nextTick;
    net->Flow().SetGameLoading(false);
    net->Flow().SetGameState(2);
    net->Flow().SetGuiWord(0);
    net->SavedGames().StartGameLoop();
    net->Flow().EndStartProgress();
    // The map (or the saved game) is whole: its orders may be drawn.
    if (CWorld* world = net->World()) world->SuppressOrderOverlay(false);
}

// SETGAMESPEED (108): f32 the game speed, taken at any value the clock can
// run at: a negative, not finite or absurd one (above a million times real
// time, which would overflow the clock's real time) is refused.
void NetClient_OnSetgamespeed(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || m->GetSize() != 4) return;
    float speed;
    std::memcpy(&speed, m->GetData(), 4);
    if (std::isfinite(speed) && speed >= 0.0f && speed <= kMaxGameSpeed) net->Clock().SetGameSpeed(speed);
}

// SETTARGETFPS (109): f32 ticks per second.
void NetClient_OnSettargetfps(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || m->GetSize() != 4) return;
    float rate;
    std::memcpy(&rate, m->GetData(), 4);
    if (SaneRate(rate) > 0.0f) net->Clock().SetTickRate(SaneRate(rate));
}

// UPDATETIMINGINFO, SYNC_UPDATETIMINGINFO (94, 156): f32 tick rate, u64 the
// next tick's time, u64 the game time.
void NetClient_OnUpdateTimingInfo(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || m->GetSize() != 20 || net->Session().Hosting()) return;
    SPayload ar(m);
    float rate = 0.0f;
    ar.F32(rate);
    uint64_t next = 0, time = 0;
    ar.U64(next);
    ar.U64(time);
    if (SaneRate(rate) > 0.0f) net->Clock().SetTickRate(SaneRate(rate));
    net->Clock().SetClockTimes(next, time);
}

void NetClient_OnPause(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (FromServer(net, peer) && m->GetSize() == 4) net->Clock().SetPaused(NWE_Get32(m->GetData()) != 0);
}

void NetClient_OnFramefinished(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (FromServer(net, peer) && m->GetSize() == 2) net->Client().AwaitFinishMark(NWE_Get16(m->GetData()));
}

// ASKFORFRAME's answer (144): u16 the server's current frame.
void NetClient_OnAskforframe(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || m->GetSize() != 2) return;
    uint16_t frame = NWE_Get16(m->GetData());
    if (frame >= 1 && frame <= kLastFrameNumber) net->Client().TakeServerFrame(frame);
}

// PING's answer (112): u16 slot index; for slot 0 also u16 the game speed to
// the nearest integer and u64 the server's next-tick time.
void NetClient_OnPing(NWEPeer* peer, NWEMessage* m, void* context) {
    // Handled at once on the engine's receiving thread (the table's option
    // D): only a client link's ping slots (under its lock) and two atomic
    // values change. A client link is known by its registry, which a peer
    // keeps for its life.
    CNetGame* net = Net(context);
    if (peer->GetApplicationRegistry() != &net->Session().ClientTypes() ||
        (m->GetSize() != 2 && m->GetSize() != 12))
        return;
    CGameSocket* link = Conn(peer);
    uint16_t index = NWE_Get16(m->GetData());
    if (index >= CGameSocket::kPingSlots) return;
    int64_t now = net->GetClock().Now();
    {
        std::lock_guard<std::mutex> l(link->m_pingLock);
        if (!link->m_pingSent[index]) return;
        link->m_pingTimes[index] = static_cast<float>(net->GetClock().Seconds(now - link->m_pingSent[index]));
        link->m_pingSent[index] = 0;
    }
    if (m->GetSize() == 12) {
        // The server's game speed to the nearest integer, for showing: the
        // speed itself comes with SETGAMESPEED.
        net->Client().TakeServerPace(NWE_Get16(m->GetData() + 2),
                                     static_cast<uint64_t>(NWE_Get32(m->GetData() + 4)) |
                                         (static_cast<uint64_t>(NWE_Get32(m->GetData() + 8)) << 32));
    }
}

void NetClient_OnDummydata(NWEPeer*, NWEMessage*, void*) {}

// ---- the world, in the frames

// The world's orders (CREATEUNIT 110, ORDER 134, UNIT_CONNECT 135,
// UNIT_DISCONNECT 136, STOPCURRENTORDER 137, MODE_ON 138, MODE_OFF 139,
// WAYPOINTLIST 142, SIGNAL 143, GIVERESOURCESTOALL 159, GIVERESOURCES 160,
// KILLUNIT 161): from the server only, they join the orders of the frame
// being executed, in the order they came, and the world takes each whole
// in its turn (CWorld::ApplyOrder checks every payload and id).
void NetClient_OnWorldOrder(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (FromServer(net, peer)) net->Session().AddTurnOrder(m->GetId(), m->GetData(), m->GetSize());
}

// The world's orders, each by its name: the world applies them at its tick
// (world/OrderMessages.cpp and the world's turn), from the turn orders the
// dispatcher takes them into.
#define WORLD_ORDER_HANDLER(name)                            \
    void name(NWEPeer* peer, NWEMessage* m, void* context) { \
        NetClient_OnWorldOrder(peer, m, context);            \
    }
WORLD_ORDER_HANDLER(NetClient_OnCreateunit)
WORLD_ORDER_HANDLER(NetClient_OnOrder)
WORLD_ORDER_HANDLER(NetClient_OnUnitConnect)
WORLD_ORDER_HANDLER(NetClient_OnUnitDisconnect)
WORLD_ORDER_HANDLER(NetClient_OnStopcurrentorder)
WORLD_ORDER_HANDLER(NetClient_OnModeOn)
WORLD_ORDER_HANDLER(NetClient_OnModeOff)
WORLD_ORDER_HANDLER(NetClient_OnWaypointlist)
WORLD_ORDER_HANDLER(NetClient_OnSignal)
WORLD_ORDER_HANDLER(NetClient_OnGiveresourcestoall)
WORLD_ORDER_HANDLER(NetClient_OnGiveresources)
WORLD_ORDER_HANDLER(NetClient_OnKillunit)
#undef WORLD_ORDER_HANDLER

// ---- sync

namespace {
// SYNC_REPORT with what differs (SyncChecks.h).
void Report(CNetGame* net, uint16_t frame, uint8_t kind, int32_t id, uint32_t value) {
    SSyncReport r;
    r.frame = frame;
    r.kind = kind;
    r.id = id;
    r.value = value;
    net->Session().SendBuffer().Reset();
    SyncReport_Write(net->Session().SendBuffer(), r);
    net->Session().SendBuilt(NS_NOTIFYTYPE_SYNC_REPORT);
}
}  // namespace

// CHECKUNIT (145): u32 object id, u32 the server's sync CRC of it.
void NetClient_OnCheckunit(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (net->Session().Hosting() || !FromServer(net, peer) || m->GetSize() != 8) return;
    CWorld* world = net->World();
    int32_t id = static_cast<int32_t>(NWE_Get32(m->GetData()));
    uint32_t own = 0;
    if (!world || !world->FindObjectRecord(id))
        Report(net, m->GetFrame(), kReportNoObject, id, 0);
    else if (!world->CheckObjectSyncCrc(id, NWE_Get32(m->GetData() + 4), &own))
        Report(net, m->GetFrame(), kReportObjectCrc, id, own);
}

// CHECKUNITTREE (146): u32 the server's object-id counter.
void NetClient_OnCheckunittree(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CWorld* world = net->World();
    if (net->Session().Hosting() || !FromServer(net, peer) || m->GetSize() != 4 || !world) return;
    int32_t counter = world->IdCounter();
    if (static_cast<int32_t>(NWE_Get32(m->GetData())) != counter)
        Report(net, m->GetFrame(), kReportIdCounter, -1, static_cast<uint32_t>(counter));
}

// SYNC_INFO_GLOBAL (147): u32 the object-id counter.
void NetClient_OnSyncInfoGlobal(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CWorld* world = net->World();
    if (!FromServer(net, peer) || m->GetSize() != 4 || !world) return;
    int32_t counter = static_cast<int32_t>(NWE_Get32(m->GetData()));
    if (counter < 0) return;
    world->SetIdCounter(counter);
    net->Session().SetSavedIdCounter(counter);
}

// SYNC_INFO_PLAYER (148): a player's sync record.
void NetClient_OnSyncInfoPlayer(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || m->GetSize() < 4) return;
    int32_t id = static_cast<int32_t>(NWE_Get32(m->GetData()));
    CStateArchive check(m->GetData() + 4, m->GetSize() - 4, CStateArchive::kCheck);
    bool changed = false;
    if (id < 0 || net->Players().IsNeutral(id) || !net->Players().CheckSyncInfo(check) ||
        check.GetRemaining() != 0) {
        if (net->Players().Has(id)) net->Printf("Error syncing player %s", net->Players().Name(id));
        return;
    }
    if (!net->Players().Has(id)) net->Players().NewPlayer(id);
    CStateArchive ar(m->GetData() + 4, m->GetSize() - 4, CStateArchive::kApply);
    net->Players().ReadSyncInfo(id, ar, &changed);
    if (changed && !net->Session().NotInSoftSync() && net->Session().Resyncing()) {
        net->Session().SetNotInSoftSync(1);
        net->PrintColor(255, 0, 0, true, "SoftSync. Gametime is %f", (double)net->Clock().GameSeconds());
    }
}

// SYNC_INFO_UNIT_CRC (149): u32 object id, u32 its sync CRC. A differing or
// missing object is asked for (SYNC_INFO_UNIT with its id).
void NetClient_OnSyncInfoUnitCrc(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || m->GetSize() != 8) return;
    int32_t id = static_cast<int32_t>(NWE_Get32(m->GetData()));
    uint32_t crc = 0;
    if (net->World() && net->World()->ObjectSyncCrc(id, &crc)) {
        net->Session().SyncedIds().insert(id);
        if (crc == NWE_Get32(m->GetData() + 4)) return;
    }
    net->Session().SetSyncRequests(net->Session().SyncRequests() + 1);
    net->Send(NS_NOTIFYTYPE_SYNC_INFO_UNIT, m->GetData(), 4);
}

namespace {
// An object's sync state from the server: made when absent, made again when
// its class or template differ.
void NetClient_ApplyUnitSync(CNetGame* net, const uint8_t* data, uint32_t size) {
    CWorld* world = net->World();
    if (!world || size < 14) return;
    int32_t id = static_cast<int32_t>(NWE_Get32(data));
    if (id < 0) return;
    if (world->TakeObjectSyncImage(data, size)) {
        net->Session().SyncedIds().insert(id);
        return;
    }
    net->Printf("Error syncing Unit %d", (int)id);
}

void CountAnswer(CNetGame* net) {
    net->Session().SetSyncAnswers(net->Session().SyncAnswers() + 1);
    if (net->Session().SyncAnswers() == net->Session().SyncRequests())
        net->Send(NS_NOTIFYTYPE_SYNC_GOTALLUNITS, nullptr, 0);
}
}  // namespace

// SYNC_INFO_UNIT (150): an object's sync state, or nothing when it is gone.
void NetClient_OnSyncInfoUnit(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || !net->Session().Resyncing()) return;
    if (m->GetSize() > 0) NetClient_ApplyUnitSync(net, m->GetData(), m->GetSize());
    CountAnswer(net);
}

void NetClient_OnSyncInfoUnitEveryframe(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || m->GetSize() == 0) return;
    NetClient_ApplyUnitSync(net, m->GetData(), m->GetSize());
}

// SYNC_FINISHSYNC (153): every machine puts its lists in one order.
void NetClient_OnSyncFinishsync(NWEPeer* peer, NWEMessage*, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer) || !net->Session().Resyncing()) return;
    CWorld* world = net->World();
    net->Flow().Lock();
    net->Printf("Finishing up sync");
    net->Players().Sort();
    if (world) {
        world->FinishResync();
        if (!net->Session().Hosting()) world->SetIdCounter(net->Session().SavedIdCounter());
    }
    net->Flow().Unlock();
    net->Session().SetSyncState(2);
    net->Send(NS_NOTIFYTYPE_SYNC_SYNCFINISHED, nullptr, 0);
}

// SYNC_GOOUTOFSYNC (155): the resync is over. Every machine stood still for
// it, none is behind: the real time that went by meanwhile is dropped, else
// the clients' lag would slow the server's game to a crawl that never ends
// (no frames come to make up for it).
void NetClient_OnSyncGooutofsync(NWEPeer* peer, NWEMessage*, void* context) {
    CNetGame* net = Net(context);
    if (!FromServer(net, peer)) return;
    net->Printf("Going out of sync mode");
    net->Session().SetSyncState(0);
    net->Session().SetResyncing(0);
    net->Session().SetTouchTimeAfterSync(1);
    net->Clock().SetClockTimes(net->Clock().NextTickTime(), net->Clock().GameTime());
}

// ---- chat

namespace {
// The chat body: sender, text, r, g, b (the sender of MESSAGE is empty, or
// the byte 1 and the name).
bool ReadChat(NWEMessage* m, CStrBuf* sender, CStrBuf* text, uint8_t rgb[3]) {
    SPayload ar(m);
    CStrBuf raw;
    WireText_Read(ar, &raw, CWorldPlayers::kMaxNameLength + 1, false);
    WireText_Read(ar, text, kNetMaxChat);
    for (int i = 0; i < 3; ++i) rgb[i] = ar.ReadU8();
    if (!ar.End()) return false;
    // Colour codes never pass in a name.
    std::string clean;
    for (const char* c = raw.GetText(); *c; ++c)
        if (static_cast<uint8_t>(*c) >= 32) clean.push_back(*c);
    sender->Assign(clean.c_str());
    return true;
}

void PrintChat(CNetGame* net, const uint8_t rgb[3], const char* line) {
    net->Console().PrintColor(rgb[0], rgb[1], rgb[2], true, line);
    net->Lobby().NoteChatLine(line, rgb[0], rgb[1], rgb[2]);
}
}  // namespace

void NetClient_OnMessage(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (FromServer(net, peer)) NetClient_PrintMessage(net, m);
}

void NetClient_PrintMessage(CNetGame* net, NWEMessage* m) {
    CStrBuf sender, text, line;
    uint8_t rgb[3];
    if (!ReadChat(m, &sender, &text, rgb)) return;
    if (sender.IsEmpty())
        line = text;
    else
        line.Format(
            "<%s\x16>\x02"
            "0\x02 %s",
            sender.GetText(), text.GetText());
    PrintChat(net, rgb, line.GetText());
}

void NetClient_OnMessagePersonal(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CStrBuf sender, text, line;
    uint8_t rgb[3];
    if (!FromServer(net, peer) || !ReadChat(m, &sender, &text, rgb)) return;
    line.Format(
        "-> *%s\x16*\x02"
        "9\x02 %s",
        sender.GetText(), text.GetText());
    PrintChat(net, rgb, line.GetText());
}

void NetClient_OnMessageTeam(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CStrBuf sender, text, line;
    uint8_t rgb[3];
    SSessionPlayer local;
    SSessionTeam team;
    if (!FromServer(net, peer) || !ReadChat(m, &sender, &text, rgb) ||
        !net->Players().Get(net->Players().LocalId(), &local) || local.teamId < 0 ||
        !net->Players().GetTeam(static_cast<uint32_t>(local.teamId), &team))
        return;
    line.Format(
        "<%s\x16>\x02"
        "0\x02(%s)\x02"
        "8\x02 %s",
        sender.GetText(), team.name.c_str(), text.GetText());
    PrintChat(net, rgb, line.GetText());
}

void NetClient_OnMessageAllies(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CStrBuf sender, text, line;
    uint8_t rgb[3];
    if (!FromServer(net, peer) || !ReadChat(m, &sender, &text, rgb)) return;
    line.Format(
        "<%s\x16>\x02"
        "0\x02(Allied)\x02"
        "7\x02 %s",
        sender.GetText(), text.GetText());
    PrintChat(net, rgb, line.GetText());
}

void NetClient_OnFrameInfoCopy(NWEPeer*, NWEMessage*, void*) {}
