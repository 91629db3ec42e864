// The master server: the meeting place of games (tessarak_master).
//
// It keeps the list of running game servers, each registered by its own
// hosting game over a server link and kept up to date by it, answers the
// games' queries for that list, and carries a chat of channels and users
// over the chat links. It speaks the master protocol of
// netgame/lobby/MasterProtocol.h on the network engine, one UDP socket for all.
//
// Every message is hostile until it has read whole: lengths, counts and
// texts are checked, a link may only change what it owns (its own server
// entry, its own user), every list is bounded, and each link and each
// remote address has a budget of messages a second, so a flood from one
// address spends only its own budget and the others are served. A link that
// goes silent for the link time-out is dropped with what it owned, and so is
// a link that keeps breaking the rules.
//
// A CONNECT from an address the master has no link with is answered at
// once (status 0, or the word that refuses it) and leaves only a small
// record of fixed size: no link is made before the game is heard from again
// on that address and port, which a sender whose address is forged never
// does (it never hears the answer it would go on from). The records live in
// a table of fixed size made once: at most `maxPendingLinks` in all and
// `pendingPerAddress` of one address, the oldest giving way to a newcomer
// (of an address, only one older than `pendingGrace`: the games behind one
// address that connect together all keep theirs until they go on), each
// for `pendingLife` seconds; so a flood of forged CONNECTs costs the master
// no memory beyond the table and only the work of one answer each.
//
// It runs on the thread that calls Step: no engine threads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "netgame/lobby/MasterProtocol.h"
#include "nwe/NWE.h"

struct SMasterServerConfig {
    SNetAddress bind{0, kMasterDefaultPort};
    float linkTimeout = 15.0f;  // seconds of silence before a link goes with what it owned
    float heartbeat = 3.0f;     // the master tells every link it is there this often
    int maxServers = 4096;
    int maxUsers = 4096;
    int maxChannels = 256;
    int linksPerAddress = 64;
    // CONNECTs answered whose game has not been heard from since: at most
    // this many in all and of one address, each for at most this long.
    int maxPendingLinks = 4096;
    int pendingPerAddress = 8;
    float pendingLife = 5.0f;
    // A record of an address over its share gives way only when its game had
    // this long to go on (a round trip and the game's turn, on a busy machine).
    float pendingGrace = 0.5f;
    // Budgets of messages (a query, a join or a line costs more than one):
    // refill a second and the largest burst, per link and per address.
    float linkRate = 20.0f, linkBurst = 40.0f;
    float addressRate = 400.0f, addressBurst = 800.0f;
    // Refused messages a link may send before it is dropped.
    int maxViolations = 64;
    // The channel that is always there.
    std::string mainChannel = "Main Chat";
    bool verbose = false;
};

class CMasterLink;

// A CONNECT the master answered whose game it has not heard from since: what
// the link will be made from once it is, in a record of fixed size.
struct SMasterHalfOpen {  // 56 bytes
    uint32_t ip = 0;
    uint16_t port = 0;
    uint8_t kind = 0;        // the link it asks for (CMasterLink::EKind); 0: the slot is free
    uint8_t connection = 0;  // a chat user's connection kind
    uint32_t wanted = 0;     // the unique id a server had
    int64_t since = 0;       // engine ticks of its last CONNECT
    char name[kMasterMaxName + 1] = {};
};

// The records in the order they came, in a ring made once: a newcomer takes
// the place of the oldest of its address when that address has its share and
// that record is `grace` ticks older than the newcomer, and of the oldest of
// all when the ring is full.
class CMasterHalfOpenTable {
public:
    void Reset(size_t capacity, int perAddress, int64_t grace = 0);
    // Adds the record as the newest (one of the same address and port is
    // replaced).
    void Put(const SMasterHalfOpen& r);
    // Takes the record of the address and port out; false when there is none.
    bool Take(const SNetAddress& from, SMasterHalfOpen* out);
    // The records made before `before` go.
    void Expire(int64_t before);
    size_t Count() const { return m_live; }
    size_t Capacity() const { return m_ring.size(); }

private:
    static uint64_t Key(uint32_t ip, uint16_t port) { return (static_cast<uint64_t>(ip) << 16) | port; }
    size_t Slot(size_t i) const { return (m_head + i) % m_ring.size(); }
    void Kill(size_t slot);
    void Compact();
    std::vector<SMasterHalfOpen> m_ring;
    size_t m_head = 0, m_used = 0, m_live = 0;    // the ring's span [head, head + used), free slots inside it
    std::unordered_map<uint64_t, uint32_t> m_at;  // address and port: slot
    int64_t m_grace = 0;
    std::unordered_map<uint32_t, int> m_ofAddress;
    int m_perAddress = 8;
};

class CMasterServer : public NWEEngine {
public:
    struct SServer {
        uint32_t uniqueId = 0;
        SNetAddress address;  // where players reach it: its link's remote address
        std::string name, map, game;
        uint8_t location = 0, dedicated = 0, connection = 0, inProgress = 2;
        uint16_t speed = 0;
        CMasterLink* link = nullptr;
    };
    struct SUser {
        uint32_t id = 0;
        std::string name;
        uint16_t value = 0;  // ping in milliseconds
        uint8_t kind = 0;
        uint32_t channel = 0;  // 0: none yet
        CMasterLink* link = nullptr;
    };
    struct SChannel {
        uint32_t id = 0;
        std::string name;
        std::vector<uint32_t> users;  // in the order they came
        bool permanent = false;
    };

    explicit CMasterServer(const SMasterServerConfig& config);
    ~CMasterServer() override;

    // Binds the socket; false when it cannot (the port is taken).
    bool Open();
    SNetAddress Address();
    // One turn: reads what came (waiting up to waitMs for a datagram),
    // handles it, sends the answers, and now and then the time-outs and the
    // heartbeat.
    void Step(int waitMs);

    size_t ServerCount() const { return m_servers.size(); }
    size_t UserCount() const { return m_users.size(); }
    size_t ChannelCount() const { return m_channels.size(); }
    const std::map<uint32_t, SServer>& Servers() const { return m_servers; }
    const std::map<uint32_t, SUser>& Users() const { return m_users; }
    const std::map<uint32_t, SChannel>& Channels() const { return m_channels; }
    // Messages refused (malformed, not the link's to send, over budget).
    uint64_t RefusedCount() const { return m_refused; }
    uint64_t HandledCount() const { return m_handled; }
    // CONNECTs answered whose game has not been heard from since, and all
    // the CONNECTs answered from such records.
    size_t PendingCount() const { return m_halfOpen.Count(); }
    uint64_t AnsweredCount() const { return m_answered; }
    size_t LinkCount() const { return m_links; }

    void ReportV(const char* fmt, va_list ap) override;

    // ---- used by the handlers and the links
    struct SAddressState {
        int links = 0;
        float tokens = 0.0f;
        int64_t refilled = 0;
    };
    SMasterServerConfig m_config;
    NWEMessageTypes m_types{this};
    NWEQueue m_queue{3};
    NWESocket* m_socket = nullptr;
    std::unordered_map<uint32_t, SAddressState> m_addresses;
    std::map<uint32_t, SServer> m_servers;  // by unique id
    std::map<uint32_t, SUser> m_users;      // by user id
    std::map<uint32_t, SChannel> m_channels;
    uint32_t m_nextUser = 1, m_nextChannel = 1;
    uint32_t m_idSeed;
    std::vector<CMasterLink*> m_dirty;             // links sent to in this turn (taken shared)
    std::vector<std::pair<int, uint32_t>> m_gone;  // records whose links went (kind, id)
    int64_t m_nextSweep = 0, m_nextBeat = 0, m_nextTick = 0, m_nextTrim = 0;
    uint64_t m_refused = 0, m_handled = 0, m_answered = 0;
    CStateArchive m_out;  // payloads are built here
    CMasterHalfOpenTable m_halfOpen;
    // Sends the answers to addresses that have no link (a peer of no address).
    NWEPeer* m_answerPeer = nullptr;
    size_t m_links = 0, m_linksGoneSinceTrim = 0;

    // A valid datagram from an address and port without a link: a CONNECT
    // is answered and recorded; anything else makes the link of the record
    // of its address, when there is one.
    NWEPeer* Stranger(NWESocket* socket, const SNetAddress& from, const SDatagram& d);
    void StrangerConnect(const SNetAddress& from, uint16_t id, const uint8_t* data, uint32_t size);
    NWEPeer* MakeLink(NWESocket* socket, const SNetAddress& from, const SMasterHalfOpen& r);
    // The CONNECT answer (u32 status) to an address without a link.
    void AnswerStranger(const SNetAddress& to, uint16_t id, uint32_t status);
    // Whether a user (kind kUser) or a server may be made now, and whether
    // the address may have another link.
    bool RoomFor(int kind, uint32_t ip);
    void MakeUser(CMasterLink* link, uint8_t connection, const std::string& name);
    void MakeServer(CMasterLink* link, uint32_t wanted);

    // The link of a message when it may send it now (kind 0 any, else the
    // kind it must have) and the cost fits its budgets; refused (and counted)
    // otherwise.
    CMasterLink* Admit(NWEPeer* peer, NWEMessage* m, int kind, float cost);
    void Refuse(CMasterLink* link, NWEMessage* m, const char* why);
    // Queues the payload built in m_out on the link (sent at the end of the turn).
    void SendOut(CMasterLink* link, uint16_t id);
    void Send(CMasterLink* link, uint16_t id, const void* data, uint32_t size);
    void SendToChannel(const SChannel& c, uint16_t id, uint32_t except = 0);
    void SendToAllUsers(uint16_t id);
    void SendChannelList(CMasterLink* link);
    void SendUserList(CMasterLink* link, const SChannel& c);
    // A CONNECT on a link that had one: a new session of the same game.
    void Restart(CMasterLink* link);
    SChannel* FindChannel(const std::string& name);
    SChannel* MainChannel();
    void LeaveChannel(SUser& u);
    void RemoveUser(uint32_t id);
    void RemoveServer(uint32_t id);
    uint32_t NewUniqueId();
    uint32_t NewChannelId();
    void Sweep();
    void Heartbeat();
    void FlushDirty();
    bool Verbose() const { return m_config.verbose; }
};

// A link of the master: a game's chat link or server link, or one that has
// not said which yet.
class CMasterLink : public NWEPeer {
public:
    enum EKind { kNone = 0, kUser = 1, kServer = 2 };
    CMasterLink(CMasterServer* master, NWESocket* socket, const SNetAddress& from);
    ~CMasterLink() override;

    CMasterServer* m_master;
    uint32_t m_ip;
    int m_kind = kNone;
    uint32_t m_record = 0;  // the user id or the server's unique id
    float m_tokens;
    int64_t m_refilled;
    int m_violations = 0;
    bool m_dirty = false;
};
