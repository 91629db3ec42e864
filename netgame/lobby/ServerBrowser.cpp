/*
 * Builds the lobby's list of game servers from LAN broadcasts, the master's query answers and
 * typed addresses, and asks each server for its details and its ping. m_entries owns the entries,
 * each of which joins it from its constructor; m_visible holds non-owning pointers to the
 * filtered, sorted subset. One side socket carries everything: its default peer sends broadcasts
 * and raw pings and receives unlinked answers, and each entry may hold one link, either a short
 * details request or the chat contact. Update runs one step at a time (1 query the master, 2
 * request details, 3 ping), then services links and refilters when flagged. A recursive mutex
 * guards all of it, and the network handlers take it too.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "netgame/NetGame.h"
#include "netgame/lobby/ConnectionTexts.h"
#include "netgame/lobby/ServerBrowser.h"
#include "netgame/session/GameSocket.h"
#include "netgame/session/NetHandlers.h"
#include "nwe/Socket.h"
#include "world/WireText.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// The handlers' context is the network game; a null context gives no browser.
CServerBrowser* Browser(void* context) {
    CNetGame* net = static_cast<CNetGame*>(context);
    return net ? net->Session().Browser() : nullptr;
}

struct SReader : CStateArchive {
    // Reads the message's bytes in place; End is true only when the record read without error and
    // consumed every byte.
    explicit SReader(NWEMessage* m) : CStateArchive(m->GetData(), m->GetSize(), kApply) {}
    bool End() const { return Ok() && GetRemaining() == 0; }
};

// A contact that only asks for a server's details, and one that chats.
constexpr float kChatContactTimeout = 10.0f;
// The smallest description record (EXTERNAL_REQUESTSERVER's answer), and a
// player's record in it.
constexpr uint32_t kRecordMin = 31;
// A player record is at least a name that is only its zero byte, a u16 value, a u8 kind and an f32
// latency, which is 8 bytes.
constexpr uint32_t kPlayerRecordMin = 1 + 2 + 1 + 4;
constexpr int kServerNameLength = 63;
constexpr size_t kMaxPlayers = 256;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

// ---- entries

std::string CServerListEntry::AddressText() const {
    return Net_FormatAddress(m_address);
}

void CServerListEntry::ResetInfo() {
    m_playerList.clear();
    // 9.999 seconds is the ping an unanswered server carries; PingServersStep puts it back when a
    // ping times out.
    m_ping = 9.999f;
    m_uniqueId = 0;
    m_location = m_inProgress = m_systemKind = m_connection = 0;
    m_speed = m_players = m_maxPlayers = 0;
    m_name.clear();
    m_map.clear();
    m_game.clear();
    m_answered = 0;
}

CServerBrowser::CServerBrowser(CNetGame* net) : m_net(net), m_lanPort(kNetDefaultServerPort) {
    ReadLocalAddresses();
}

CServerBrowser::~CServerBrowser() {
    // The network game closed every socket first: the links are gone, their
    // entries with them (m_holders).
}

void CServerBrowser::ReadLocalAddresses() {
    m_localAddresses.clear();
    m_lanTargets.clear();
    for (const SNetInterfaceAddress& a : Net_LocalAddresses()) {
        // Each interface's broadcast address is added once.
        m_localAddresses.push_back(a.ip);
        if (a.broadcast &&
            std::find(m_lanTargets.begin(), m_lanTargets.end(), a.broadcast) == m_lanTargets.end())
            m_lanTargets.push_back(a.broadcast);
    }
    // The limited broadcast always comes last, so there is at least one LAN target even with no
    // interfaces.
    m_lanTargets.push_back(0xFFFFFFFFu);
}

CServerListEntry* CServerBrowser::FindServerListEntry(int32_t id) {
    Lock l(m_lock);
    for (auto& e : m_entries)
        if (e->m_id == id) return e.get();
    return nullptr;
}

CServerListEntry* CServerBrowser::FindServerListEntry(const SNetAddress& a) {
    Lock l(m_lock);
    for (auto& e : m_entries)
        if (e->m_address == a) return e.get();
    return nullptr;
}

CServerListEntry* CServerBrowser::AddEntry(const SNetAddress& a) {
    Lock l(m_lock);
    // An address already listed returns its entry, so repeated broadcasts or answers never
    // duplicate a server.
    if (CServerListEntry* e = FindServerListEntry(a)) return e;
    // A full list, or an address that MasterAddress_Usable rejects, gives null, which every caller
    // checks.
    if (m_entries.size() >= kMaxEntries || !MasterAddress_Usable(a.ip, a.port)) return nullptr;
    m_listChanged = true;
    // The new entry hands itself to m_entries in its constructor, which is where ownership lands.
    return new CServerListEntry(*this, a);
}

CServerListEntry::CServerListEntry(CServerBrowser& browser, const SNetAddress& address)
    : m_id(browser.m_nextId++), m_address(address), m_browser(&browser) {
    browser.m_entries.emplace_back(this);
    ResetInfo();
}

// The m_browser test keeps a destroyed entry away from the browser's list; the find makes adding
// twice a no-op.
void CServerListEntry::SetVisible(bool on) {
    if (!m_browser) return;
    std::vector<CServerListEntry*>& visible = m_browser->m_visible;
    auto at = std::find(visible.begin(), visible.end(), this);
    if (on && at == visible.end()) visible.push_back(this);
    if (!on && at != visible.end()) visible.erase(at);
}

void CServerListEntry::Destroy() {
    CServerBrowser* b = m_browser;
    if (!b) return;
    std::lock_guard<std::recursive_mutex> l(b->m_lock);
    SetVisible(false);
    SetPinging(false);
    // Dropping the contact closes its link already, so the CloseLink below finds no link and does
    // nothing.
    if (m_id == b->m_contact) b->Disconnect();
    b->CloseLink(this, true);
    // The owning pointer lets go without deleting, and its null slot is then erased; DestroyEntry
    // deletes the memory afterwards.
    for (auto& p : b->m_entries)
        if (p.get() == this) p.release();
    b->m_entries.erase(std::remove(b->m_entries.begin(), b->m_entries.end(), nullptr), b->m_entries.end());
    m_playerList.clear();
    // With m_browser null, a second Destroy returns at once.
    m_browser = nullptr;
    b->m_listChanged = true;
}

void CServerBrowser::DestroyEntry(CServerListEntry* e) {
    Lock l(m_lock);
    if (!e) return;
    e->Destroy();
    delete e;
}

CServerListEntry* CServerBrowser::AddAddress(const char* text) {
    SNetAddress a;
    std::string t = text ? text : "";
    if (!Net_ParseAddress(t, &a)) return nullptr;
    // An address typed without a port gets the server default.
    if (a.port == 0) a.port = kNetDefaultServerPort;
    Lock l(m_lock);
    CServerListEntry* e = AddEntry(a);
    if (!e) return nullptr;
    e->m_sources |= CServerListEntry::kSourceLan;
    // m_keep 1 lets the entry survive the next UpdateServerBrowser round even if no broadcast
    // answer arrives first.
    e->m_keep = 1;
    RequestInfo(e);
    return e;
}

// A link's own peer is matched first. Falling back to the source address catches answers that
// arrive through the default peer.
CServerListEntry* CServerBrowser::EntryOf(NWEPeer* peer, const SNetAddress& from) {
    Lock l(m_lock);
    for (auto& e : m_entries)
        if (e->m_link && e->m_link->Names(peer)) return e.get();
    return FindServerListEntry(from);
}

// ---- links to servers

void CServerBrowser::ApplyRate(float rateCap) {
    if (m_socket) m_socket->SetRateCap(rateCap);
}

bool CServerBrowser::EnsureSocket() {
    if (m_socket) return true;
    NWESocket* s = new NWESocket(m_net);
    // Prefers the client port plus 200 when that still fits in 16 bits, so client ports up to
    // 65335; otherwise 0. If the preferred port cannot be opened, any free port is taken.
    int port = m_net->Session().ClientPort() > 0 && m_net->Session().ClientPort() <= 65335
                   ? m_net->Session().ClientPort() + 200
                   : 0;
    if (!s->TryOpen(SNetAddress{0, static_cast<uint16_t>(port)}) && !s->Open(SNetAddress{0, 0})) {
        s->Destroy();
        return false;
    }
    s->SetRateCap(m_net->Session().SideSocketRate());
    // Answers from servers without a link (the broadcast's, pings) come to
    // the socket's default peer.
    CGameSocket* any = new CGameSocket(m_net, s, &m_net->Session().ClientPreTypes());
    any->m_guard.TryShared();
    // The default peer uses seed 13 both ways and skips the timeout check.
    any->SetReceiveCrcSeed(13);
    any->SetSendCrcSeed(13);
    any->SetTimeoutCheck(false);
    s->SetDefaultPeer(any);
    m_default = new NWEListEntry(&m_holders, any);
    // The holder in m_holders now refers to the peer, so the local reference is released.
    any->Release();
    m_socket = s;
    return true;
}

CGameSocket* CServerBrowser::OpenLink(CServerListEntry* e, bool chat) {
    if (!EnsureSocket()) return nullptr;
    // Any old link of the entry is dropped without a goodbye before the new one replaces it.
    CloseLink(e, false);
    CGameSocket* link = new CGameSocket(m_net, m_socket, &m_net->Session().ClientPreTypes());
    link->m_guard.TryShared();
    // Only the receive seed is set here; NetClient_OnExternalConnect sets the send seed to 13 once
    // the server accepts.
    link->SetReceiveCrcSeed(13);
    link->SetAddress(e->m_address);
    // A link gets a fifth of the client rate.
    link->SetOwnRate(m_net->Session().ClientRate() * 0.2f);
    link->SetKeepAlive(true);
    // A chat contact times out after 10 seconds; a details request times out after the server ping
    // timeout, but never in under one second.
    link->SetTimeout(chat ? kChatContactTimeout : std::max(m_net->Session().ServerUpdatePingTimeout(), 1.0f));
    link->m_joinState = 4;
    e->m_link = new NWEListEntry(&m_holders, link);
    e->m_chat = chat ? 1 : 0;
    // EXTERNAL_CONNECT: u32 protocol version, u8 chat, [the player's name].
    CStateArchive ar;
    ar.WriteU32(kNetProtocolVersion);
    ar.WriteU8(chat ? 1 : 0);
    // Only a chat contact sends the local player's name, limited to 31 characters.
    if (chat) WireText_Write(ar, m_net->Players().Name(m_net->Players().LocalId()), 31);
    link->SendMessage(NS_NOTIFYTYPE_EXTERNAL_CONNECT, ar.GetData(), static_cast<uint32_t>(ar.GetSize()));
    link->Flush();
    // The caller gets the link with a reference it must release, and every caller here does.
    return link;
}

void CServerBrowser::CloseLink(CServerListEntry* e, bool sayGoodbye) {
    Lock l(m_lock);
    if (!e || !e->m_link) return;
    if (NWEPeer* link = NWEEngine::GetPeer(e->m_link)) {
        // A link already timed out gets no goodbye. Either way it is marked timed out and its
        // holder destroyed, so ServiceLinks will not see it again.
        if (sayGoodbye && !link->IsTimedOut()) {
            link->SendMessage(NS_NOTIFYTYPE_EXTERNAL_DISCONNECT, nullptr, 0);
            link->Flush();
        }
        link->SetKeepAlive(false);
        link->SetTimedOut(true);
        link->Release();
    }
    e->m_link->Destroy();
    e->m_link = nullptr;
    e->m_chat = 0;
}

void CServerBrowser::RequestInfo(CServerListEntry* e) {
    Lock l(m_lock);
    if (!e) return;
    // A live link is reused for another details request. Otherwise a new details-only link opens,
    // and its request goes out once the server accepts the connect.
    if (NWEPeer* link = e->m_link ? NWEEngine::GetPeer(e->m_link) : nullptr) {
        if (!link->IsTimedOut()) {
            link->SendMessage(NS_NOTIFYTYPE_EXTERNAL_REQUESTSERVER, nullptr, 0);
            link->Release();
            return;
        }
        link->Release();
    }
    if (CGameSocket* link = OpenLink(e, false)) link->Release();
}

void CServerBrowser::Ping(CServerListEntry* e) {
    Lock l(m_lock);
    if (!e || !EnsureSocket()) return;
    e->SetPinging(true);
    // Each ping gets a new number, and NetClient_OnExternalPing ignores an echo with an older one,
    // so a late echo cannot shorten a later ping.
    ++e->m_pingCounter;
    e->m_pingSent = m_net->GetClock().Now();
    uint8_t word[4];
    NWE_Put32(word, e->m_pingCounter);
    if (NWEPeer* any = NWEEngine::GetPeer(m_default)) {
        // Pings go raw through the default peer, without a link.
        any->SendRaw(e->m_address, NS_NOTIFYTYPE_EXTERNAL_PING, word, 4);
        any->Release();
    }
}

void CServerBrowser::Connect(CServerListEntry* e) {
    Lock l(m_lock);
    // There is one contact at a time, so any previous one is closed first; m_contact is set only
    // when the new link opened.
    Disconnect();
    if (!e) return;
    if (CGameSocket* link = OpenLink(e, true)) {
        m_contact = e->m_id;
        m_lastContactRequest = m_net->GetClock().Now();
        link->Release();
    }
}

void CServerBrowser::Disconnect() {
    Lock l(m_lock);
    CServerListEntry* e = FindServerListEntry(m_contact);
    // Cleared even when no entry has that id any more.
    m_contact = 0;
    if (e) CloseLink(e, true);
}

CServerListEntry* CServerBrowser::Contact() {
    // Id 0 means no contact.
    return m_contact ? FindServerListEntry(m_contact) : nullptr;
}

bool CServerBrowser::HasContact() {
    Lock l(m_lock);
    return Contact() != nullptr;
}

bool CServerBrowser::IsContactLink(NWEPeer* peer) {
    Lock l(m_lock);
    CServerListEntry* e = Contact();
    return e && e->m_link && e->m_link->Names(peer);
}

bool CServerBrowser::SendToContact(const char* text) {
    Lock l(m_lock);
    CServerListEntry* e = Contact();
    NWEPeer* link = e && e->m_link ? NWEEngine::GetPeer(e->m_link) : nullptr;
    if (!link) return false;
    // SM_MESSAGE: the line; the server says it under the name this contact gave.
    CStateArchive ar;
    WireText_Write(ar, text, kNetMaxChat);
    link->SendMessage(NS_NOTIFYTYPE_SM_MESSAGE, ar.GetData(), static_cast<uint32_t>(ar.GetSize()));
    link->Release();
    return true;
}

// ---- the steps

void CServerBrowser::SetStatusText(int textIndex, const char* extra, bool flag) {
    // Only the first %s is replaced, with extra or with nothing.
    std::string text = NetGame_Text(m_net, textIndex);
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, extra ? extra : "");
    Lock l(m_lock);
    m_StatusText = text;
    m_StatusFlag = flag;
}

void CServerBrowser::SetProgress(float value) {
    Lock l(m_lock);
    // Clamped at the top only.
    m_StatusProgress = std::min(value, 1.0f);
}

void CServerBrowser::FindServers() {
    Lock l(m_lock);
    SNetAddress master;
    // Bit 2 of m_querySources is the master and bit 1 the LAN. The master's chat link opens only
    // when its address is known.
    if ((m_querySources & 2) && m_net->Session().Master() &&
        m_net->Session().Master()->MasterAddress(&master))
        m_net->Session().Master()->OpenChat();
    UpdateServerBrowser();
    m_requestedStep = 1;
}

void CServerBrowser::UpdateServerBrowser() {
    Lock l(m_lock);
    // A LAN server that did not answer the last broadcast is no LAN entry
    // any more; one that did is asked for its details again.
    std::vector<CServerListEntry*> gone;
    // An entry not kept since the last round keeps only its master source. One left with no source
    // is collected and destroyed after the loop, because DestroyEntry erases from m_entries.
    for (auto& e : m_entries) {
        if (!e->m_keep) {
            e->m_sources &= CServerListEntry::kSourceMaster;
            if (!e->m_sources) gone.push_back(e.get());
        } else if (e->m_sources & CServerListEntry::kSourceLan) {
            // Kept LAN entries are asked for their details again.
            RequestInfo(e.get());
        }
        // m_keep is reset for every entry; only a fresh broadcast answer, a master listing or
        // AddAddress sets it again.
        e->m_keep = 0;
    }
    for (CServerListEntry* e : gone) DestroyEntry(e);
    if ((m_querySources & 1) && EnsureSocket()) {
        if (NWEPeer* any = NWEEngine::GetPeer(m_default)) {
            // One AREYOUTHERE goes to each LAN target at m_lanPort; the answers reach
            // NetClient_OnExternalBroadcastImhere.
            for (uint32_t ip : m_lanTargets)
                any->SendRaw(SNetAddress{ip, m_lanPort}, NS_NOTIFYTYPE_EXTERNAL_BROADCAST_AREYOUTHERE,
                             nullptr, 0);
            any->Release();
        }
    }
}

void CServerBrowser::OnMasterAnswer(const std::vector<SMasterServerAddress>& servers) {
    Lock l(m_lock);
    // m_queried is reused here to mark the servers listed in this answer.
    for (auto& e : m_entries) e->m_queried = 0;
    for (const SMasterServerAddress& s : servers) {
        CServerListEntry* e = AddEntry(SNetAddress{s.ip, s.port});
        if (!e) continue;
        e->m_queried = 1;
        e->m_sources |= CServerListEntry::kSourceMaster;
        e->m_keep = 1;
    }
    // What the master no longer lists goes, unless the LAN knows it.
    std::vector<CServerListEntry*> gone;
    for (auto& e : m_entries) {
        // An unlisted entry that came from the master loses that source. If the LAN also knows it,
        // it stays as a LAN entry; otherwise it is destroyed.
        if (e->m_queried || !(e->m_sources & CServerListEntry::kSourceMaster)) continue;
        if (e->m_sources & CServerListEntry::kSourceLan)
            e->m_sources = CServerListEntry::kSourceLan;
        else
            gone.push_back(e.get());
    }
    for (CServerListEntry* e : gone) DestroyEntry(e);
    // State 2 tells QueryMasterStep that the answer has arrived.
    if (m_step == 1) m_queryState = 2;
    m_listChanged = true;
}

void CServerBrowser::EndStep(int next) {
    m_step = 0;
    m_stepStarted = false;
    // A negative next leaves the requested step as it was.
    if (next >= 0) m_requestedStep = next;
    for (auto& e : m_entries) e->SetPinging(false);
    SetProgress(0.0f);
    SetStatusText(SYSLID_CONNECTION_MASTER_DONE);
}

// m_queryState is 0 when the query has not been sent, 1 while it waits for an answer, and 2 once
// the answer is in.
void CServerBrowser::QueryMasterStep() {
    CMasterClient* mc = m_net->Session().Master();
    int64_t now = m_net->GetClock().Now();
    if (!m_stepStarted) {
        m_stepStarted = true;
        m_queryState = 0;
        m_stepSince = now;
    }
    // With the master source off, or no master client, the step passes straight to requesting
    // details.
    if (!(m_querySources & 2) || !mc) return EndStep(2);
    if (mc->IsChatUp()) {
        if (m_queryState == 0) {
            SetStatusText(SYSLID_CONNECTION_MASTER_GETTINGLIST);
            // The wait for the answer starts when the query is sent and lasts the master's
            // timeout, at least two seconds.
            mc->Query(m_query);
            m_queryState = 1;
            m_stepSince = now;
        } else if (m_queryState == 2 ||
                   now - m_stepSince > m_net->GetClock().Ticks(std::max(mc->m_timeout, 2.0f))) {
            EndStep(2);
        }
        return;
    }
    // The chat link is still being made: the step waits for it a few
    // seconds, unless the master cannot be reached (then the LAN's servers
    // are what there is; the next look asks the master again).
    SetProgress(0.0f);
    // Resetting to 0 makes the query go out as soon as the chat link is up.
    m_queryState = 0;
    if (!mc->IsChatOpen() || mc->m_chat.reportedDown ||
        now - m_stepSince > m_net->GetClock().Ticks(kMasterWait))
        EndStep(2);
}

void CServerBrowser::UpdateServersStep() {
    if (!m_stepStarted) {
        m_stepStarted = true;
        SetProgress(0.0f);
        m_finished = 0;
        SetStatusText(SYSLID_CONNECTION_MASTER_UPDATINGSERVERS);
        for (auto& e : m_entries) {
            e->m_queried = 0;
            e->m_requesting = 0;
        }
    }
    // One server more is asked each frame while fewer than kMaxInFlight wait.
    int inFlight = 0;
    // At most one new request starts per frame. m_requesting marks a request still waiting; the
    // answer or ServiceLinks clears it when it ends.
    for (auto& e : m_entries) inFlight += e->m_requesting;
    if (inFlight < kMaxInFlight)
        for (auto& e : m_entries) {
            if (e->m_queried) continue;
            e->m_queried = 1;
            e->m_requesting = 1;
            ++inFlight;
            RequestInfo(e.get());
            break;
        }
    bool all = std::all_of(m_entries.begin(), m_entries.end(),
                           [](const std::unique_ptr<CServerListEntry>& e) { return e->m_queried != 0; });
    // The step moves on to pinging once every entry has been asked and at most one request is
    // still waiting; it does not go through EndStep.
    if (all && inFlight < 2) {
        m_step = 0;
        m_stepStarted = false;
        m_requestedStep = 3;
        m_listChanged = true;
    }
}

void CServerBrowser::PingServersStep() {
    NWEClock& clock = m_net->GetClock();
    int64_t now = clock.Now();
    if (!m_stepStarted) {
        m_stepStarted = true;
        SetProgress(0.0f);
        m_finished = 0;
        SetStatusText(SYSLID_CONNECTION_MASTER_PINGINGSERVERS);
        for (auto& e : m_entries) {
            e->m_queried = 0;
            e->SetPinging(false);
        }
    }
    // Pings time out after the server ping timeout, at least 0.1 seconds.
    int64_t timeout = clock.Ticks(std::max(m_net->Session().ServerUpdatePingTimeout(), 0.1f));
    int pinging = 0;
    for (auto& e : m_entries) {
        if (!e->m_pinging) continue;
        if (now - e->m_pingSent >= timeout) {
            // No echo: unreachable as far as the list can tell.
            e->m_ping = 9.999f;
            e->SetPinging(false);
            ++m_finished;
            m_listChanged = true;
            // The status line names the timed-out entry's map.
            SetStatusText(SYSLID_CONNECTION_MASTER_PINGINGSERVER, e->m_map.c_str());
        } else {
            ++pinging;
        }
    }
    CServerListEntry* last = nullptr;
    for (auto& e : m_entries) {
        // New pings start until kMaxInFlight are out, counting those still waiting.
        if (pinging >= kMaxInFlight) break;
        if (e->m_queried) continue;
        e->m_queried = 1;
        Ping(e.get());
        ++pinging;
        last = e.get();
    }
    // Example: with 3 of 12 entries finished, the bar shows 0.25; an empty list shows full.
    SetProgress(m_entries.empty() ? 1.0f : static_cast<float>(m_finished) / m_entries.size());
    // When nothing is waiting and nothing new started, every entry has been pinged, and EndStep(0)
    // leaves the browser idle.
    if (pinging == 0 && !last) {
        EndStep(0);
        m_listChanged = true;
    }
}

void CServerBrowser::ServiceLinks() {
    NWEClock& clock = m_net->GetClock();
    int64_t now = clock.Now();
    for (auto& e : m_entries) {
        if (!e->m_link) continue;
        NWEPeer* link = NWEEngine::GetPeer(e->m_link);
        // A live link is left alone; a missing or timed-out one is torn down below.
        if (link && !link->IsTimedOut()) {
            link->Release();
            continue;
        }
        if (link) link->Release();
        // The server never answered (or the contact ended): its details stay
        // as they were.
        if (e->m_requesting) {
            e->m_requesting = 0;
            ++m_finished;
        }
        // A dead contact link ends the contact.
        if (e->m_id == m_contact) m_contact = 0;
        e->m_link->Destroy();
        e->m_link = nullptr;
        e->m_chat = 0;
    }
    // The contact asks for its server's details every second (its players
    // come and go); that also keeps the link alive.
    CServerListEntry* c = Contact();
    // kContactRequest sets the interval, and only an accepted, active link gets the request.
    if (c && now - m_lastContactRequest > clock.Ticks(kContactRequest)) {
        m_lastContactRequest = now;
        if (NWEPeer* link = NWEEngine::GetPeer(c->m_link)) {
            if (link->IsActive()) link->SendMessage(NS_NOTIFYTYPE_EXTERNAL_REQUESTSERVER, nullptr, 0);
            link->Release();
        }
    }
}

void CServerBrowser::Update() {
    Lock l(m_lock);
    switch (m_step) {
        case 1:
        case 2:
        case 3: {
            // Each step's run, and its end when another step was asked for
            // (it ends where it stands).
            static void (CServerBrowser::*const kRun[3])() = {&CServerBrowser::QueryMasterStep,
                                                              &CServerBrowser::UpdateServersStep,
                                                              &CServerBrowser::PingServersStep};
            static void (CServerBrowser::*const kEnd[3])() = {&CServerBrowser::EndQueryMaster,
                                                              &CServerBrowser::EndUpdateServers,
                                                              &CServerBrowser::EndPingServers};
            const int step = m_step - 1;
            // When another step was requested, the step's end function is called instead of its
            // run.
            if (m_requestedStep != m_step)
                (this->*kEnd[step])();
            else
                (this->*kRun[step])();
            break;
        }
        default:
            // From no step, the requested one starts fresh: with m_stepStarted false, its first
            // run initializes.
            if (m_requestedStep != m_step) {
                m_stepStarted = false;
                m_step = m_requestedStep;
            }
            break;
    }
    ServiceLinks();
    // Filtering reruns only when the list or the filter changed.
    if (m_filterChanged || m_listChanged) {
        FilterServerList();
        m_filterChanged = m_listChanged = false;
    }
}

// ---- the lobby's list

namespace {
// The settings lists' further filters of an entry (SServerListFilter).
bool PassesFurther(const CServerListEntry* e, const SServerListFilter& f) {
    // The upper bounds on players and on maximum players always apply.
    if (e->m_players > f.maxPlayers || e->m_maxPlayers > f.maxMaxPlayers) return false;
    // Example: freeSpots 2 with 7 of 8 places taken leaves 1 free, so the server fails.
    if (f.freeSpots > 0 && int(e->m_maxPlayers) - int(e->m_players) < f.freeSpots) return false;
    // These tri-state filters read 0 as any, 1 as only with the feature and 2 as only without it.
    if ((f.favourites == 1 && !e->m_marked) || (f.favourites == 2 && e->m_marked)) return false;
    if (e->m_speed < f.minSpeed) return false;
    if ((f.fogOfWar == 1 && !e->m_fogOfWar) || (f.fogOfWar == 2 && e->m_fogOfWar)) return false;
    if ((f.alliedVictory == 1 && !e->m_alliedVictory) || (f.alliedVictory == 2 && e->m_alliedVictory))
        return false;
    if (f.resourcesAbove > 0 && !(e->m_startResources > f.resourcesAbove)) return false;
    // A bound of 0x7FFFFFFF means no upper limit; any other upper bound passes only values
    // strictly below it.
    if (!(e->m_startResources < f.resourcesBelow) && f.resourcesBelow < 0x7FFFFFFF) return false;
    if (f.maxUnitsAbove > 0 && !(e->m_maxUnits > f.maxUnitsAbove)) return false;
    if (!(e->m_maxUnits < f.maxUnitsBelow) && f.maxUnitsBelow < 0x7FFFFFFF) return false;
    if (f.dedicated != 0) {
        // A server counts as dedicated when its system kind is 2, or 7 and up; the filter's value
        // is read the same way.
        const bool dedicated = e->m_systemKind == 2 || e->m_systemKind >= 7;
        const bool wanted = f.dedicated == 2 || f.dedicated >= 7;
        if (dedicated != wanted) return false;
    }
    // A server's players carry their connection, not their speed: the
    // players' minimum speed passes every server.
    bool named = f.player.empty(), players = f.playersMinConnection == 0;
    // Each player test passes when any one player matches. With an empty player list, a test that
    // is set fails.
    for (const CChatUser& u : e->m_playerList) {
        named = named || MasterFilter_Contains(u.name.c_str(), f.player.c_str());
        players = players || u.kind >= f.playersMinConnection;
    }
    return named && players;
}
}  // namespace

void CServerBrowser::FilterServerList() {
    Lock l(m_lock);
    const SServerListFilter& f = m_filter;
    // The visible list is rebuilt from scratch each time.
    m_visible.clear();
    for (auto& p : m_entries) {
        CServerListEntry* e = p.get();
        if (!(e->m_sources & f.sources)) continue;
        if (!MasterFilter_Location(f.location, e->m_location)) continue;
        // Ping is in seconds and maxPing in milliseconds. The unanswered 9.999 is 9999 ms, so any
        // maxPing up to 9999 filters it out.
        if (f.maxPing > 0 && !(e->m_ping * 1000.0f < static_cast<float>(f.maxPing))) continue;
        if (!MasterFilter_Connection(f.connection, e->m_connection)) continue;
        if (e->m_players < f.minPlayers || e->m_maxPlayers < f.minMaxPlayers) continue;
        if ((f.flag == 1 && !e->m_inProgress) || (f.flag == 2 && e->m_inProgress)) continue;
        // The address is matched as its formatted text, so part of an IP or a port finds it.
        if (!MasterFilter_Contains(e->m_name.c_str(), f.name.c_str()) ||
            !MasterFilter_Contains(e->m_map.c_str(), f.map.c_str()) ||
            !MasterFilter_Contains(e->m_game.c_str(), f.game.c_str()) ||
            !MasterFilter_Contains(e->AddressText().c_str(), f.address.c_str()))
            continue;
        if (!PassesFurther(e, f)) continue;
        e->SetVisible(true);
    }
    SortVisible();
}

void CServerBrowser::SortVisible() {
    // Columns: 0 name, 1 ping, 2 players, 3 map, 4 location, 5 connection,
    // 6 maximum players, 7 game, 8 address, 9 speed, 10 in progress.
    int column = m_filter.sortColumn;
    // A three-way comparison by column. Text columns compare lowercased copies, and an unknown
    // column sorts by name.
    auto key = [column](const CServerListEntry* a, const CServerListEntry* b) -> int {
        auto cmp = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
        switch (column) {
            case 1:
                return cmp(a->m_ping, b->m_ping);
            case 2:
                return cmp(a->m_players, b->m_players);
            case 3:
                return cmp(Lower(a->m_map), Lower(b->m_map));
            case 4:
                return cmp(a->m_location, b->m_location);
            case 5:
                return cmp(a->m_connection, b->m_connection);
            case 6:
                return cmp(a->m_maxPlayers, b->m_maxPlayers);
            case 7:
                return cmp(Lower(a->m_game), Lower(b->m_game));
            case 8:
                return cmp(std::make_pair(a->m_address.ip, a->m_address.port),
                           std::make_pair(b->m_address.ip, b->m_address.port));
            case 9:
                return cmp(a->m_speed, b->m_speed);
            case 10:
                return cmp(a->m_inProgress, b->m_inProgress);
            default:
                return cmp(Lower(a->m_name), Lower(b->m_name));
        }
    };
    bool down = m_filter.sortDescending != 0;
    std::stable_sort(m_visible.begin(), m_visible.end(),
                     [&](const CServerListEntry* a, const CServerListEntry* b) {
                         int k = key(a, b);
                         // Ties go by ascending id in both directions, so equal rows keep a fixed
                         // order.
                         if (k == 0) return a->m_id < b->m_id;
                         return down ? k > 0 : k < 0;
                     });
}

std::vector<std::string> CServerBrowser::Listing() {
    Lock l(m_lock);
    std::vector<std::string> out;
    char line[512];
    // Each line is formatted into 512 bytes, so longer lines are cut.
    std::snprintf(line, sizeof line, "%-30s%-30s%-10s", "Address", "Name", "Ping");
    out.push_back(line);
    for (auto& e : m_entries) {
        // The ping is printed in milliseconds.
        std::snprintf(line, sizeof line, "%-30s%-30s%-10.1f", e->AddressText().c_str(), e->m_name.c_str(),
                      (double)e->m_ping * 1000.0);
        out.push_back(line);
        out.push_back("");
        out.push_back("Players:");
        out.push_back("");
        std::snprintf(line, sizeof line, "%-30s%-10s%-10s", "Name", "Ping", "Speed");
        out.push_back(line);
        for (const CChatUser& p : e->m_playerList) {
            std::snprintf(line, sizeof line, "%-30s%-10.2f%-10d", p.name.c_str(), (double)p.latency,
                          (int)p.value);
            out.push_back(line);
        }
    }
    return out;
}

// ---- handlers of the server browser's contacts (the client's contact registry)

// EXTERNAL_CONNECT (80): u32 result: 0 accepted, 1 another version, 2 no chat.
void NetClient_OnExternalConnect(NWEPeer* peer, NWEMessage* m, void* context) {
    CServerBrowser* b = Browser(context);
    // A message under 4 bytes has no result word and is ignored.
    if (!b || m->GetSize() < 4) return;
    Lock l(b->m_lock);
    CServerListEntry* e = b->EntryOf(peer, m->GetSource());
    // Only the link that asked may answer; a message from another peer at that address is dropped.
    if (!e || !e->m_link || !e->m_link->Names(peer)) return;
    uint32_t result = NWE_Get32(m->GetData());
    if (result == 0) {
        // A repeated acceptance on a link that is already active changes nothing.
        if (peer->IsActive()) return;  // a copy
        peer->SetSendCrcSeed(13);
        peer->SetActive(true);
        // Acceptance turns on the send seed and asks for the details straight away.
        peer->SendMessage(NS_NOTIFYTYPE_EXTERNAL_REQUESTSERVER, nullptr, 0);
        return;
    }
    int text = result == 1 ? SYSLID_CONNECTION_WRONGPROTOCOLVERSION : SYSLID_CONNECTION_CLOSEDCHATTING;
    b->m_net->PrintColor(255, 0, 0, true, "%s", NetGame_Text(b->m_net, text));
    // Marking the link timed out lets ServiceLinks tear it down.
    peer->SetTimedOut(true);
}

// EXTERNAL_BROADCAST_IMHERE (85): the server's name. A server on the LAN.
void NetClient_OnExternalBroadcastImhere(NWEPeer* peer, NWEMessage* m, void* context) {
    (void)peer;
    CServerBrowser* b = Browser(context);
    if (!b) return;
    SReader ar(m);
    std::string name = MasterText_Read(ar, kServerNameLength);
    // The message must hold exactly the name; any bytes left over discard it.
    if (!ar.End()) return;
    Lock l(b->m_lock);
    bool fresh = !b->FindServerListEntry(m->GetSource());
    CServerListEntry* e = b->AddEntry(m->GetSource());
    if (!e) return;
    e->m_sources |= CServerListEntry::kSourceLan;
    e->m_keep = 1;
    // The broadcast name is used only until a details record has been taken.
    if (e->m_name.empty() || !e->m_answered) e->m_name = name;
    // Only a server not listed before is asked for details here; UpdateServerBrowser asks the
    // known ones.
    if (fresh) b->RequestInfo(e);
    b->m_listChanged = true;
}

// EXTERNAL_PING (82): the ping's number echoed.
void NetClient_OnExternalPing(NWEPeer* peer, NWEMessage* m, void* context) {
    (void)peer;
    CServerBrowser* b = Browser(context);
    if (!b || m->GetSize() < 4) return;
    Lock l(b->m_lock);
    CServerListEntry* e = b->FindServerListEntry(m->GetSource());
    // The echo must come from an entry still waiting and carry its current number.
    if (!e || !e->m_pinging || NWE_Get32(m->GetData()) != e->m_pingCounter) return;
    NWEClock& clock = b->m_net->GetClock();
    e->m_ping = static_cast<float>(clock.Seconds(clock.Now() - e->m_pingSent));
    e->SetPinging(false);
    // Only step 3 counts echoes toward its progress.
    if (b->m_step == 3) ++b->m_finished;
    b->m_listChanged = true;
}

// EXTERNAL_REQUESTSERVER (87): the server's description record: u32 server
// id, u8 location, u8 in progress, u8 system kind, u16 benchmark speed, u8
// connection kind, map file, game folder, server name, u32 maximum players,
// u8 fog of war, u8 allied victory, u32 start resources, u32 maximum units,
// u32 player count, per player its name, u16 value, u8 connection kind, f32
// latency (at least 31 bytes).
void NetClient_OnExternalRequestserver(NWEPeer* peer, NWEMessage* m, void* context) {
    CServerBrowser* b = Browser(context);
    // The 31 bytes are 10 for the id, location, progress, system kind, speed and connection, 3
    // zero bytes for the three texts, 14 for the settings and 4 for the player count.
    if (!b || m->GetSize() < kRecordMin) return;
    Lock l(b->m_lock);
    CServerListEntry* e = b->EntryOf(peer, m->GetSource());
    if (!e || !e->m_link || !e->m_link->Names(peer)) return;
    SReader ar(m);
    // Everything is parsed into a scratch entry first, so a record that does not read whole leaves
    // e unchanged.
    CServerListEntry d;
    d.m_uniqueId = ar.ReadU32();
    d.m_location = ar.ReadU8();
    d.m_inProgress = ar.ReadU8() ? 1 : 0;
    d.m_systemKind = ar.ReadU8();
    d.m_speed = ar.ReadU16();
    d.m_connection = ar.ReadU8();
    d.m_map = MasterText_Read(ar, kMasterMaxText);
    d.m_game = MasterText_Read(ar, kMasterMaxText);
    d.m_name = MasterText_Read(ar, kServerNameLength);
    int32_t maxPlayers = ar.ReadI32();
    d.m_fogOfWar = ar.ReadU8();
    d.m_alliedVictory = ar.ReadU8();
    d.m_startResources = ar.ReadI32();
    d.m_maxUnits = ar.ReadI32();
    uint32_t count = ar.ReadU32();
    // Each player takes at least 8 bytes, so the count cannot exceed what remains.
    if (!ar.Ok() || count > ar.GetRemaining() / kPlayerRecordMin) return;
    for (uint32_t i = 0; i < count; ++i) {
        CChatUser p(d);
        p.name = MasterText_Read(ar, kMasterMaxName);
        p.value = ar.ReadU16();
        p.kind = ar.ReadU8();
        float latency = 0.0f;
        ar.F32(latency);
        // NaN fails latency == latency; it becomes 0, as do values outside 0 to 1000.
        p.latency = latency == latency && latency >= 0.0f && latency < 1000.0f ? latency : 0.0f;
        // Only the first 256 players are kept, but every record is read so that End can check the
        // length.
        if (d.m_playerList.size() < kMaxPlayers) d.m_playerList.push_back(p);
    }
    if (!ar.End()) return;
    // The record read whole: the entry takes it.
    e->m_uniqueId = d.m_uniqueId;
    e->m_location = d.m_location;
    e->m_inProgress = d.m_inProgress;
    e->m_systemKind = d.m_systemKind;
    e->m_speed = d.m_speed;
    e->m_connection = d.m_connection;
    e->m_map = d.m_map;
    e->m_game = d.m_game;
    e->m_name = d.m_name;
    // maxPlayers is clamped to 0..65535 to fit the 16-bit field.
    e->m_maxPlayers = static_cast<uint16_t>(std::min(std::max(maxPlayers, 0), 65535));
    e->m_fogOfWar = d.m_fogOfWar;
    e->m_alliedVictory = d.m_alliedVictory;
    e->m_startResources = d.m_startResources;
    e->m_maxUnits = d.m_maxUnits;
    // m_players takes the announced count, which may exceed the number of players kept.
    e->m_players = static_cast<uint16_t>(std::min<uint32_t>(count, 65535));
    e->m_playerList = std::move(d.m_playerList);
    // The players were built owned by the scratch entry, so they are pointed at e.
    for (CChatUser& p : e->m_playerList) p.SetOwner(*e);
    e->m_answered = 1;
    // A details request counts as finished here, just as ServiceLinks counts one whose link died.
    if (e->m_requesting) {
        e->m_requesting = 0;
        ++b->m_finished;
    }
    b->m_listChanged = true;
    // A contact that only asked for the details ends here.
    if (!e->m_chat) b->CloseLink(e, true);
}

// SM_WRAPMESSAGE (89): a chat line of the contacted server's game.
// A contact kept with the server this machine has joined hears the lines
// that the game's link brings too: they are shown once, from the link.
void NetClient_OnSmWrapmessage(NWEPeer* peer, NWEMessage* m, void* context) {
    CServerBrowser* b = Browser(context);
    CNetGame* net = static_cast<CNetGame*>(context);
    if (!b || !b->IsContactLink(peer)) return;
    // When this machine is a connected client, its own game link to the same address already shows
    // the line.
    if (!net->Session().Hosting() && net->Session().ClientConnected())
        if (CGameSocket* link = net->Session().TakeClientLink()) {
            const bool joinedThere = link->GetAddress() == peer->GetAddress();
            link->Release();
            if (joinedThere) return;
        }
    NetClient_PrintMessage(net, m);
}
