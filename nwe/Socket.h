// One UDP socket of the engine and the peers that talk through it.
//
// A socket that serves unknown senders (a server's, the echo tool's) has a
// listener: a datagram from an address no peer owns is read whole first, with
// the listener's registry and CRC seed, and only a valid one makes a peer.
// Such a peer is half-open until its remote shows that it receives what we
// send (a receipt comes back); half-open peers are few (per remote address
// and in all: at each check the oldest of those that were asked, their first
// packet having left, more than a grace ago and never answered give way to
// newcomers) and expire after a few seconds, so senders that never answer
// cannot keep real ones out, nor push out a real one that is still
// answering. Their first packets leave in the order they came: one that the
// budgets held back waits, and those that come after wait behind it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "nwe/AccessGuard.h"
#include "nwe/Datagram.h"
#include "nwe/ListEntry.h"
#include "nwe/Wire.h"
#include "platform/net/Udp.h"
#include "platform/sys/Thread.h"

class NWEEngine;
class NWEPeer;
class NWEMessageTypes;

// A packet under construction, or sent and waiting for its receipt.
struct SPacketRecord {
    uint8_t buffer[kPacketBufferSize];
    size_t length = kPacketHeaderReserve;  // bytes used, counted from the buffer's start
    uint16_t count = 0;                    // messages in it
    uint32_t sequence = 0;                 // 0: none yet
    bool receiptWanted = false;
    uint8_t tries = kInitialTries;
    int64_t firstSent = 0;  // engine ticks of the first send
    int64_t lastSent = 0;   // engine ticks of the last send
    int64_t resendTime = 0;
    int64_t timeout = 0;  // current resend time-out in ticks (doubles per resend)
    bool raw = false;     // one-off send to `rawTo`
    SNetAddress rawTo;
    std::vector<class NWEMessage*>
        messages;  // class-0 messages finished by its receipt (their peer owns them)
    void Reset() {
        length = kPacketHeaderReserve;
        count = 0;
        sequence = 0;
        receiptWanted = false;
        tries = kInitialTries;
        firstSent = lastSent = resendTime = timeout = 0;
        raw = false;
        rawTo = SNetAddress();
        messages.clear();
    }
};

// Called for a valid datagram from an address no peer owns when the socket
// has no default peer, with the datagram as read (its parts point into the
// bytes received); may create and return a peer for it (taken shared, its
// address set), which then receives the datagram, or null. A listener may
// also answer from its own records without making a peer at all.
typedef NWEPeer* (*NWEUnknownSourceFn)(class NWESocket* socket, const SNetAddress& from,
                                       const SDatagram& datagram, void* context);

class NWESocket {
public:
    static constexpr float kDefaultRateCap = 8000000.0f;
    static constexpr uint32_t kBufferWord = 2097151;  // burst ceilings and the budget's cap
    static constexpr size_t kLargestPayload = 1472;   // IPv4 over Ethernet
    // Half-open peers: per remote IPv4 address, in all, and their life.
    static constexpr int kHalfOpenPerAddress = 8;
    static constexpr int kHalfOpenTotal = 64;
    static constexpr float kHalfOpenLife = 5.0f;
    // A half-open peer gives way to the limits only once its first packet
    // left more than this ago and nothing came from its remote since (its
    // remote had the time to confirm and did not answer); one that has not
    // sent yet waits for its turn and does not give way to them. Others
    // give way only to kHalfOpenMost, which bounds what a flood makes
    // meanwhile: those waiting to send first (the newest first), then
    // those asked and never answered (the oldest first), then the answered.
    static constexpr float kHalfOpenGrace = 0.5f;
    static constexpr int kHalfOpenMost = 1024;
    // Memory of unfinished incoming messages of all peers together.
    static constexpr int64_t kDefaultPartialBudget = 64ll << 20;

    explicit NWESocket(NWEEngine* engine);
    virtual ~NWESocket();
    NWESocket(const NWESocket&) = delete;
    NWESocket& operator=(const NWESocket&) = delete;

    // Opens the UDP socket bound to the address (port 0 picks one).
    bool Open(const SNetAddress& bindTo);
    // The same for a preferred address with a fallback of the caller's: a
    // failure (a port another program holds) is no error and is not reported.
    bool TryOpen(const SNetAddress& bindTo);
    // Uses the given socket (a test double, say); the socket takes it over.
    bool Open(CNetSocket* socket);
    int GetHandle() const { return m_handle.load(); }
    bool GetSocketName(SNetAddress* out);

    // Periodic check: budget refill, half-open peers, and every peer's update.
    virtual void Check(bool fromTickThread);
    // Drains every waiting datagram and hands each to its peer; returns how
    // many were read.
    int Receive(int error);
    // Writes the header of a record and sends it within the budgets; a record
    // sent is stamped with the time of its sending (`lastSent`). `failed`,
    // when given, tells a send the system refused (an error, reported); a
    // record not sent sets `held` (when given) if only a budget (the peer's
    // or the socket's) or a full send buffer held it back, so that it goes
    // later.
    bool SendData(NWEPeer* peer, SPacketRecord* record, bool force, bool unsequenced,
                  const SNetAddress* address, bool* failed = nullptr, bool* held = nullptr);

    // Every peer's packet size, burst ceiling and share of the rate cap,
    // worked out afresh (sorting the demands: n log n for n peers). A new or
    // changed link only notes its own values (NoteSendParameters) and the
    // whole share is worked out again at the next check, so a link costs
    // the same however many there are.
    void UpdateSendParameters();
    void NoteSendParameters(NWEPeer* p);
    void SetRateCap(float rateCap);
    void SetSetting(float rateCap) { SetRateCap(rateCap); }
    float GetRateCap();

    void SetDefaultPeer(NWEPeer* p);
    // Serves unknown senders: a datagram valid for `registry` under the CRC
    // seed makes `fn` run for its address.
    void SetListener(NWEMessageTypes* registry, uint32_t receiveSeed, NWEUnknownSourceFn fn, void* context);
    // A peer the application made itself for a stranger (linked to this
    // socket, its address set) is half-open as the listener's are, within
    // the same limits, until its remote confirms a packet of ours.
    void AddHalfOpen(NWEPeer* p);
    void SetHalfOpenLimits(int perAddress, int total, float lifeSeconds);
    size_t GetHalfOpenCount();

    NWEPeer* FirstPeer();
    NWEPeer* NextPeer(NWEPeer* p);  // releases p
    void ReleasePeer(NWEPeer* p);
    size_t GetPeerCount();

    void MarkForClosing();
    bool IsMarkedForClosing();
    // Closes from a shared reference and destroys the socket.
    void Close();
    // Closes without holding a reference (the owner's shutdown) and destroys it.
    void Destroy();

    // Memory of unfinished incoming messages, all peers together, and its budget.
    int64_t GetPartialBytes() const { return m_partialBytes.load(); }
    void AddPartialBytes(int64_t delta) { m_partialBytes.fetch_add(delta); }
    int64_t GetPartialBudget() const { return m_partialBudget.load(); }
    void SetPartialBudget(int64_t bytes) { m_partialBudget.store(bytes); }

    NWEEngine* GetEngine() const { return m_engine; }
    uint32_t GetPacketsIn() const { return m_packetsIn.load(); }
    uint32_t GetPacketsOut() const { return m_packetsOut.load(); }

    NWEAccessGuard m_guard;
    // Set before the guard closes, so the receive thread lets go of it.
    std::atomic<bool> m_leaving{false};
    // Where the engine's socket list holds this socket (kept by the engine under
    // its list lock), so walking the list costs the same however long it is.
    size_t m_engineSlot = 0;

private:
    friend class NWEPeer;
    struct SHalfOpen {
        NWEPeer* peer;
        uint32_t ip;
        int64_t since;
    };
    void LinkPeer(NWEPeer* p);
    void UnlinkPeer(NWEPeer* p);
    void Rehome(NWEPeer* p, const SNetAddress& oldAddr, const SNetAddress& newAddr);
    NWEPeer* FindPeer(const SNetAddress& from);  // taken shared
    // A valid datagram from nobody we know: a new half-open peer, or null.
    NWEPeer* Admit(const uint8_t* data, size_t size, const SNetAddress& from);
    void ForgetHalfOpen(size_t i);
    // A half-open peer's first packet waits for those ahead of it, or no
    // longer does (atomics only: called under a peer's lock too).
    void WaitTurn(NWEPeer* p);
    void EndTurnWait(NWEPeer* p);
    // The half-open peers whose first packets wait send them, in the order
    // the peers came, until the budgets hold one back.
    void ServeHalfOpen();
    void Unmap(NWEPeer* p);
    // At a full check: the half-open peers that confirmed leave the list,
    // those past their life go, and then the oldest of an address, and of
    // all, over the limits (those that had the time to confirm first).
    void ExpireHalfOpen(int64_t now);
    // Under the peers lock: keeps the half-open peers `keep` holds to.
    void KeepHalfOpen(const std::function<bool(const SHalfOpen&)>& keep);
    void RefillBudget(int64_t now);
    void ClosePeer(NWEPeer* p);

    NWEEngine* m_engine;
    CSysCriticalSection m_optionsLock;
    bool m_markedForClosing = false;
    float m_rateCap = kDefaultRateCap;
    float m_shareFactor = 1.0f;
    CSysCriticalSection m_sendLock;
    float m_budget = 5000.0f;
    int64_t m_lastRefill = 0;
    std::atomic<uint32_t> m_packetsIn{0}, m_packetsOut{0};
    float m_bytesIn = 0, m_bytesOut = 0;
    std::unique_ptr<CNetSocket> m_net;
    std::atomic<int> m_handle{-1};
    CSysCriticalSection m_peersLock;
    // The peers, newest first, linked through their m_socketPrev/m_socketNext.
    NWEPeer* m_firstPeer = nullptr;
    size_t m_peerCount = 0;
    std::unordered_set<const NWEPeer*> m_linked;  // the same peers, to ask whether one still is
    std::unordered_map<uint64_t, NWEPeer*> m_byAddress;
    // The share of the rate cap as last worked out: a peer whose demand is
    // below the level gets its demand, every other one min(level, own rate)
    // (infinite: every demand fits under the cap). Dirty when a link came,
    // went or changed since.
    float m_shareLevel = 1e30f;
    std::atomic<bool> m_shareDirty{false};
    NWERefList m_links;
    NWEListEntry* m_defaultLink = nullptr;  // names the default peer
    NWEMessageTypes* m_listenRegistry = nullptr;
    uint32_t m_listenSeed = 0;
    NWEUnknownSourceFn m_unknownFn = nullptr;
    void* m_unknownContext = nullptr;
    std::vector<SHalfOpen> m_halfOpen;  // in the order they came
    std::unordered_map<uint32_t, int> m_halfOpenByIp;
    std::atomic<int> m_turnWaiting{0};  // half-open peers whose first packet waits its turn
    int m_halfOpenPerAddress = kHalfOpenPerAddress;
    int m_halfOpenTotal = kHalfOpenTotal;
    float m_halfOpenLife = kHalfOpenLife;
    std::atomic<int64_t> m_partialBytes{0};
    std::atomic<int64_t> m_partialBudget{kDefaultPartialBudget};
    static constexpr int kReceiveBatch = 16;          // datagrams read in one call
    static constexpr int kDrainMost = 1024;           // datagrams read in one Receive at most
    static constexpr int kDrainsBeforeGivingWay = 8;  // drains before half-open peers are weighed
    static constexpr size_t kServedAtOnce = 64;       // half-open peers served their turn in one go
    CSysCriticalSection m_receiveLock;
    uint8_t m_receiveBuffers[kReceiveBatch * kPacketBufferSize];
    std::vector<NWEPeer*> m_touched;  // peers a drain reached (under the receive lock)
};
