// The frame loop's own part of the game object: what stands between the
// logic ticks and the render frames.
//
// The logic tick takes its turn through the turn manager (CTurnManager: the
// session's orders into the world) and then publishes itself here: its
// frame matrices go into the next history slot and it is stamped with its
// game time and the real time it ran at. The render frame takes the last
// two ticks published and draws between them: the share of a tick period
// passed since the newer one and the game time it draws. CGame owns one and
// its frames reach it through CGame::FrameLoop.
#pragma once

#include <cstdint>

#include "netgame/session/TurnManager.h"

class CGameClock;
struct SE3DScene;

// One logic tick as the render frame sees it: the frames' history slot its
// matrices went into (-1: none), its game time and the real time (counter)
// it ran at.
struct SGameTickStamp {
    int32_t slot = -1;
    int64_t gameTime = 0;
    int64_t realTime = 0;
};

// The last two ticks: published by the logic tick, taken by the render frame,
// which draws between them.
struct SGameTickRecord {
    SGameTickStamp previous, latest;
};

class CGameFrameLoop {
public:
    // What hands the session's turn orders to the world, for both frames.
    CTurnManager& Turns() { return m_turns; }

    // A new game: no tick published or drawn yet (the first frame takes the
    // clock's game time without a step).
    void RestartTicks();
    // The tick's frame matrices stored (frames: the scene tree of the
    // game's frames, null without one) and the tick published for the
    // render, stamped with the clock's game time and real time.
    void PublishTick(SE3DScene* frames, CGameClock& clock);
    // A logic tick ran (counted once its game section ended).
    void CountTick() { ++m_ticks; }
    // The render frame's interpolation: the last two ticks taken, the share
    // of the tick period passed (the game stands: paused, speed 0, or a
    // fixed-rate capture) and the game time drawn.
    void InterpolateBetweenTicks(SE3DScene* frames, CGameClock& clock, bool standing);
    // A render frame was drawn.
    void CountRenderFrame() { ++m_renderFrames; }

    // Render frames drawn and logic ticks run since start-up.
    uint64_t RenderFrames() const { return m_renderFrames; }
    uint64_t Ticks() const { return m_ticks; }
    // What the last render frame drew: the share of the tick period passed
    // since the newest tick (0 to 1; 1 while the game stands), the game time
    // between the last two ticks (-1 before a new game's first frame) and
    // its step since the frame before (seconds, never negative).
    float TickFactor() const { return m_tickFactor; }
    int64_t DrawnGameTime() const { return m_drawnGameTime; }
    const int64_t* DrawnGameTimeOf() const { return &m_drawnGameTime; }
    float DrawnGameStep() const { return m_drawnGameStep; }

private:
    CTurnManager m_turns;  // the session's turns into the world
    // The last two ticks the render frame draws between (taken from the
    // published record), the ticks published since the render last took
    // them (slots -1 once taken) and the newest tick.
    SGameTickRecord m_tickPair;
    SGameTickRecord m_publishedTick;
    SGameTickStamp m_lastTick;
    float m_tickFactor = 1.0f;
    int64_t m_drawnGameTime = 0;
    float m_drawnGameStep = 0.0f;
    uint64_t m_ticks = 0;         // ticks executed since start-up
    uint64_t m_renderFrames = 0;  // render frames drawn since start-up
};
