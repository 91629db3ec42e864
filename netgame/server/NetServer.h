// The server: the host role of the network game. It opens the game socket
// to other machines (Start), admits them (its handlers, NetServer.cpp, read
// its password and its answers to the LAN), runs the game start's handshake
// with its clients, keeps the pace of the game (the speed control: the
// slowest client sets the tick rate and the game speed every machine runs
// at), spot-checks the clients' worlds and runs the resyncs that bring one
// back, and holds its frames back while a joined client lags too far.
//
// The network game makes the one server and keeps it for its life; it acts
// only while the machine hosts. It is given the network game it serves,
// through which it reaches the links, the frames and the roles.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/StrBuf.h"
#include "netgame/session/LockstepPace.h"
#include "netgame/session/SyncChecks.h"
#include "nwe/Wire.h"

class CCommandInterpreter;
class CGameSocket;
class CNetGame;
class NWEFrame;

class CNetServer {
public:
    explicit CNetServer(CNetGame& net);

    // Hosting on the port (0: any), bound to every address, or to 127.0.0.1
    // only for a local server; the players of the lobby are kept. False when
    // the port cannot be bound (the game stays local).
    bool Start(uint16_t port, bool localOnly);
    // This machine hosts a server other machines reach (not a local game).
    bool Running() const;
    // Why the last Start failed, as the console was told ("" when it worked).
    const std::string& StartFailure() const { return m_startFailure; }
    // The game's reset: the speed asked for, the speed control's and the
    // checks' state start afresh.
    void Reset();
    // Its console rows (the srv_ rows of the pace, the checks, the password
    // and the rate), their context the network game.
    void RegisterCommands(CCommandInterpreter* ip);

    // ---- who may come
    // The host's server settings that no si_ variable holds: who may come
    // (kFlagChat, kFlagJoin of CServerInfo) and how many players; a host
    // tells its clients at once.
    void SetAccess(uint32_t flags);
    void SetMaxPlayers(int32_t count);
    // srv_Password: empty, every password is taken.
    void SetPassword(const char* password) { m_password.Assign(password ? password : ""); }
    bool PasswordAdmits(const char* password) const;
    // srv_Rate: the send rate of the whole game socket (bytes a second).
    float Rate() const { return m_rate; }
    void SetRate(float rate) { m_rate = rate; }
    // The share of it the first contact may take for its answers to senders
    // without a connection (an eighth, at least 400 bytes a second): a flood
    // of strangers' requests leaves the players' links the rest.
    float ContactRate() const { return std::max(m_rate / 8.0f, 400.0f); }
    // The requests of senders without a connection that wait for the frame
    // to handle them, at most: more are refused as they come (a flood of
    // them made the server hold every one until its frame came).
    static constexpr uint32_t kContactHeld = 1024;

    // ---- the host's requests
    // Resources to every player (a server with cheats on takes it), in whole
    // units; false for an amount that is negative or not a number.
    bool GiveResourcesToAll(float amount);
    // The host's wanted game speed (srv_GameSpeed): 0 stops, 1 is normal,
    // at most 99999; the speed control takes every machine there together.
    void SetSpeedFactor(float speed);
    float SpeedFactor() const { return m_speedFactor; }
    // The player's game speed setting (the interface's option): the wanted
    // speed now, and the one every game starts with, a reset included.
    void SetSettingSpeed(float speed);

    // ---- the start handshake
    // One step of it: start, MAPCHANGESTART, MAPFINISHUP, SETGAMELOOP, each
    // when every client answered the one before. state: -1 waiting for
    // start replies, 0 for map-change replies, 1 start units placed, 2
    // waiting for map-finish replies, 3 done.
    void StartHandshakeStep(int32_t* state);
    // The game's start went to the clients: no client joins from then on,
    // until the game's reset.
    void NoteStartSent() { m_startSent = true; }
    bool StartSent() const { return m_startSent; }
    // Clears the start handshake's replies of every client.
    void ResetClientFlags();
    // The game start's timing went to every client: the tick rate the speed
    // control sent last goes again after it (STARTGAME's relay).
    void ResendPendingRate();

    // ---- the pace
    // Each frame while hosting: what the clients reported (their players'
    // latency and waits, the slowest one's lag), the resync's step, then the
    // speed control. waited: real seconds since the last frame.
    void ServeFrame(int64_t now, float waited);
    // Every frame, before ServeFrame: this machine's own frame time and lag
    // (what the statistics show on a client).
    void MeasureOwnPace();
    // srv_TargetFPS and srv_MinFPS: the tick rate the game aims at, and the
    // least it slows to before the game speed falls.
    void SetTargetFps(float fps) { m_targetFps = fps; }
    void SetMinFps(float fps) { m_minFps = fps; }
    float TargetFps() const { return m_targetFps; }
    // The bytes a frame sent to every client, the average over ten frames
    // (a client's lead counts it), and the slowest client's frame time and
    // lag as the last frame saw them (the statistics show them).
    void CountSent(int32_t bytes) { m_frameData += bytes; }
    // Every frame's count starts at the engine's short header and 4 (every
    // machine starts it as the frame runs).
    static constexpr int32_t kFrameDataStart = static_cast<int32_t>(kShortHeaderOverhead) + 4;
    void StartFrameData() { m_frameData = kFrameDataStart; }
    float DataGenerated() const { return m_dataGenerated; }
    // The bytes a frame may carry before framed messages go to later ones:
    // four fifths of what the slowest client's rate takes in a tick at the
    // game's speed, less 17 bytes of headers (1,000,000 until the speed
    // control first works it out; 10 when that comes out below nothing).
    float FrameDataBudget() const { return m_frameBudget; }
    float LargestFrameTime() const { return m_largestFrameTime; }
    float LargestTimeLag() const { return m_largestTimeLag; }
    // What PING's handlers read on the engine's receiving thread, taken from
    // the game's clock every frame (a frame old at most): the tick rate, the
    // game speed and the next tick's time.
    float PingRate() const { return m_pingRate.load(); }
    float PingSpeed() const { return m_pingSpeed.load(); }
    uint64_t PingNextTick() const { return m_pingNextTick.load(); }
    // The server's name as the LAN discovery answers it (false while this
    // machine does not host), kept every frame for the receiving thread.
    void KeepAnnouncement(const char* name, bool hosting);
    bool Announcement(std::string* name);

    // ---- checks and resyncs
    // Hosting: true while a joined client's last reported frame lies
    // kMaxLeadFrames or more behind the current one (no tick then).
    static constexpr int kMaxLeadFrames = 960;
    bool TooFarAhead();
    // The frame's checks (hosting, with a world): a resync when one is
    // called for, else the spot checks; the data sent is counted.
    void CheckFrame(NWEFrame* rec, uint16_t frame);
    // The frame's message count as it is announced, for the reports of a
    // client that ran the frame short.
    void NoteFrameCount(uint16_t frame, uint32_t count) { m_sentChecks.NoteFrameCount(frame, count); }
    // Clients that joined during the frame get frames from the next one on;
    // the one that asked for its player id meanwhile gets it now.
    void AdmitWaitingClients();
    // A resync is called for: it runs in 30 frames unless one is due
    // already (srv_Resync, a client's report).
    void CallResync(bool force);
    // Whether a client's sync report names a difference the server's own
    // checks show.
    bool ReportHolds(const SSyncReport& report) const { return m_sentChecks.Agrees(report); }
    // Each step of the resync waits for every client's answer; the current
    // one began now.
    void BeginResyncStep();
    // srv_ResyncTimeout: how long a step waits before a silent client goes.
    void SetResyncTimeout(float seconds) { m_resyncTimeout = seconds; }
    // Hosting: the resync's steps, each when every client answered the one
    // before.
    void StepResync();
    // Drops a client: the line that says why goes to it alone (its line
    // of the broadcast to all when `line` is null), and its link goes once
    // the client confirmed what it was sent, kLastWordWait seconds at most.
    void DropClient(CGameSocket* c, const char* line);
    static constexpr float kLastWordWait = 5.0f;
    // Whether a machine of this IPv4 address was dropped for not answering
    // a resync less than kResyncRefusal seconds ago: it is not let back in.
    bool RefusedAfterResync(uint32_t ip);
    // Whether a client's connection is live: not given up or dropped, and
    // still joining, or joined with its pings coming (kWaitPingSeconds). A
    // CONNECT that comes on a live connection changes nothing. A client
    // pings every second: one silent for longer keeps the game waiting too.
    bool IsLive(CGameSocket* c);
    static constexpr double kWaitPingSeconds = 3.0;
    static constexpr float kResyncRefusal = 300.0f;

private:
    // A client's figures as its pings reported them (behind: more than half
    // a second behind the host).
    struct SClientPace {
        CGameSocket* c;
        float frameTime, timeLag, dataLag;
        bool behind;
    };
    // Whether the pace counts now: a game clock runs and no resync holds it.
    bool PaceCounts();
    // The game speed machines with these figures allow (the slowest frame
    // time, the largest lag and the most data waiting to go; with a send
    // rate above 0 also the data the frames generate that rate carries), and
    // the tick rate it comes with.
    float PaceSpeed(float largestFrameTime, float largestTimeLag, float largestDataLag, float* tickRate,
                    float lowestSendRate = 0.0f) const;
    // The clients that hold the game below half speed: named on every
    // machine after a while, dropped when they do not catch up.
    void WatchHolds(const std::vector<SClientPace>& paces, float waited);
    void SpeedControl();
    // The frame's data joins the ten frames' history.
    void KeepDataHistory();

    CNetGame& m_net;
    std::string m_startFailure;

    // settings (console variables)
    CStrBuf m_password;         // srv_Password
    float m_rate = 20000.0f;    // srv_Rate
    float m_targetFps = 15.0f;  // srv_TargetFPS
    float m_minFps = 7.5f;      // srv_MinFPS
    float m_accuratenessRatio = 0.5f;
    float m_checksPerFrame = 1.7f;  // srv_Sync_NumberOfChecksPerFrame
    int32_t m_syncEveryFrame = 0;   // srv_SyncEveryFrame
    float m_speedFactor = 1.0f;     // srv_GameSpeed
    float m_settingSpeed = 1.0f;    // the game speed option's
    float m_resyncTimeout = 10.0f;  // srv_ResyncTimeout (seconds)
    // The addresses of machines dropped for not answering a resync, and
    // until when (engine ticks) they are refused.
    std::map<uint32_t, int64_t> m_resyncRefused;

    // the speed control
    float m_lastSpeedSent = -1.0f, m_lastRateSent = -1.0f;
    bool m_startSent = false;
    float m_dataGenerated = 20.0f;
    float m_frameBudget = 1000000.0f;
    float m_lowestSendRate = 1000000000.0f;    // of the clients, as the frame measured them
    float m_lowestRemoteRate = 1000000000.0f;  // of the clients on another machine
    int32_t m_dataHistory[10] = {};
    int32_t m_frameData = kFrameDataStart;
    float m_largestFrameTime = 0.0f, m_largestTimeLag = 0.0f, m_largestDataLag = 0.0f;
    float m_ownFrameTime = 0.0f, m_ownLag = 0.0f;  // this machine's, as the frame measured them
    SPaceHold m_ownHold;                           // how long this machine has held the game back
    std::atomic<float> m_pingRate{15.0f}, m_pingSpeed{1.0f};
    std::atomic<uint64_t> m_pingNextTick{0};
    std::mutex m_announceLock;
    std::string m_announcedName;
    bool m_announcing = false;

    // the checks and the resyncs it runs
    CSentChecks m_sentChecks;    // its checks, for weighing sync reports
    int32_t m_checkCursor = -1;  // the unit the spot checks go on with (its index)
    float m_checkFraction = 0.0f;
    int32_t m_resyncCountdown = 0;
    int64_t m_syncSince = 0;  // when the resync's current step began
};
