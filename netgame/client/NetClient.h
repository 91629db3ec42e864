// The client: the side of a machine that takes the server's frames and
// answers them. Every machine has one; the host's own runs through the
// loopback pair and needs no join. A machine joined to a remote server
// opens the link (Connect), walks the join step by step, pings the server
// every second, waits for each lockstep frame and asks the server for it
// when it waited too long, reports the server ahead when the server runs
// frames it does not have whole, and shows how long its own game stood for
// the server. It leaves (the link lost, refused or the server quit) back
// into a local game.
//
// The network game makes the one client and keeps it for its life. It is
// given the network game it serves, through which it reaches the links,
// the frames and the roles.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/StrBuf.h"

class CCommandInterpreter;
class CGameSocket;
class CNetGame;
class NWEFrame;

class CNetClient {
public:
    explicit CNetClient(CNetGame& net);

    // Joins the server at the address ("a.b.c.d" or "a.b.c.d:port", the
    // port 47222 unless given): the local game ends and CONNECT goes to the
    // server. False when the address does not read or no socket opens.
    bool Connect(const char* address);
    // The link was lost or the server quit: back to a local game, with the
    // notice of what happened.
    void Leave(CGameSocket* link);
    // The game's reset: the frames asked for, the waits and the join's
    // failure start afresh.
    void Reset();
    // Its console row (cl_Password), its context the network game.
    void RegisterCommands(CCommandInterpreter* ip);
    void SetPassword(const char* password) { m_password.Assign(password ? password : ""); }

    // ---- each frame while joined
    // The join's next step, the ping, and the lead the tick keeps (link:
    // the link to the server, taken), then whether the game stands for the
    // server's pace.
    void ServeFrame(CGameSocket* link, int64_t now);

    // ---- the frames
    // Whether the running game's logic tick runs now: it waits for its
    // frame, asks the server when it waited too long, and forces a tick
    // after it reported the server ahead; the local player's wait follows.
    bool LogicTickGate();
    // The interface frame's tick step decides the same way.
    bool InterfaceTickGate();
    // The frame mark the server waits for was reached: FRAMEFINISHED.
    void FinishMarkReply();

    // ---- what the server's answers set (the handlers)
    void SetJoinFailure(int32_t failure) { m_joinFailure = failure; }
    // FRAMEFINISHED: the mark of the frame to report when it runs.
    void AwaitFinishMark(uint16_t mark) { m_awaitedFinishMark = mark; }
    // ASKFORFRAME's answer: the server's current frame.
    void TakeServerFrame(uint16_t frame) { m_askForFrame = frame; }
    // PING's answer: the server's game speed and its next tick.
    void TakeServerPace(uint16_t speed, uint64_t nextTick);
    // The map box this machine asks for (REQUESTMAP), until it came.
    void RequestMap(const CStrBuf& file) { m_requestedMap = file; }
    bool IsRequestedMap(const char* name) const;
    void MapArrived() { m_requestedMap.Clear(); }

    // ---- read by tests and the statistics
    // The ask for the frame: 0xFFFF none, above 0xFF00 asked and waiting,
    // else the frame the server answered.
    int32_t AskForFrameState() const { return m_askForFrame; }
    int32_t AwaitedFinishMark() const { return m_awaitedFinishMark; }
    uint16_t FinishReply() const { return m_finishReply; }

private:
    // Which tick asks for a frame: the interface frame's tick step or the
    // running game's logic tick (which also reports its units in and its
    // sync finished before it asks for the resync).
    enum class ETickStep { Interface, Logic };
    bool TickGate();
    // The ask-for-frame step; true when it reported the server ahead and the
    // tick is to run now with what the frame holds.
    bool AskForFrame(NWEFrame* rec, ETickStep step);
    // Whether a present frame runs now: complete, or overdue and reported.
    // Gives the frame back.
    bool FrameReady(NWEFrame* rec, ETickStep step);
    // A due tick ran (held false) or stood waiting for the server (held
    // true); the local player's wait follows.
    void NoteTickHeld(bool held);
    // Its player's wait, from the moment its game began to stand.
    void ShowLocalWait(int64_t now);
    void StepJoin(CGameSocket* link, int64_t now);
    // Behind the server by more than its lead: the frames in hand fall due
    // at once, to run at this machine's own pace until it is level.
    void CatchUp();

    CNetGame& m_net;
    CStrBuf m_password;  // cl_Password
    int32_t m_lastJoinState = 0;
    int32_t m_joinFailure = 0;
    float m_lagEstimate = 0.1111f;
    int32_t m_awaitedFinishMark = -1;
    uint16_t m_finishReply = 0;
    int32_t m_askForFrame = 0xFFFF;
    // Since when its due tick has stood for the server (engine clock; 0
    // while its ticks run), and whether a tick has run since the last reset.
    int64_t m_heldSince = 0;
    uint8_t m_tickedSinceReset = 0;
    uint8_t m_catchingUp = 0;  // the frames in hand run at once
    CStrBuf m_requestedMap;
    std::atomic<float> m_serverSpeed{1.0f};
    std::atomic<uint64_t> m_serverNextTick{0};
};
