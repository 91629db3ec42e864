#include "app/loop/GameFrameLoop.h"

#include "app/loop/GameClock.h"
#include "e3d/Frame.h"

CGameFrameLoop::CGameFrameLoop(CGame& game) : m_game(game) {}

CGameFrameLoop::~CGameFrameLoop() = default;

void CGameFrameLoop::StartMap() {
    m_watchOffered = 0;
    m_cellMapRevealed = 0;
    RestartTicks();
}

void CGameFrameLoop::RestartTicks() {
    m_tickPair = m_publishedTick = SGameTickRecord();
    m_lastTick = SGameTickStamp();
    m_tickFactor = 1.0f;
    m_drawnGameTime = -1;
}

void CGameFrameLoop::PublishTick(SE3DScene* frames, CGameClock& clock) {
    int32_t slot = 0, previousSlot = 0;
    if (frames) {
        // Ticks that ran since the render last took them: it blends the
        // newest two from its next frame on, so the slots it blends now are
        // free to write and the last two ticks always stay whole.
        if (m_publishedTick.latest.slot != -1) frames->fromSlot = frames->toSlot = frames->storeSlot;
        frames->StoreTick();
        slot = frames->storeSlot;
        previousSlot = frames->previousStoreSlot;
    }
    const SGameTickStamp stamp{slot, int64_t(clock.m_gameTime), int64_t(clock.Now())};
    // The first tick has none before it: it stands for both.
    SGameTickStamp previous = m_lastTick.slot == -1 ? stamp : m_lastTick;
    previous.slot = previousSlot;
    m_publishedTick.previous = previous;
    m_publishedTick.latest = stamp;
    m_lastTick = stamp;
}

void CGameFrameLoop::InterpolateBetweenTicks(SE3DScene* frames, CGameClock& clock, bool standing) {
    // The last two ticks, when one ran since the last frame.
    if (m_publishedTick.latest.slot != -1) {
        m_tickPair = m_publishedTick;
        m_publishedTick.previous.slot = m_publishedTick.latest.slot = -1;
    }
    // The real time since the newer tick as a share of one tick period at
    // the game's speed, at most 1. A fixed-rate capture, which ticks on
    // every frame, draws the tick it stands on.
    const SGameTickStamp& latest = m_tickPair.latest;
    double factor = 1.0;
    if (!standing && m_tickPair.latest.slot != -1 && clock.m_frequency > 0.0f) {
        const double since = double(int64_t(clock.Now() - uint64_t(latest.realTime)));
        factor = since * double(clock.m_tickRate) * double(clock.m_speedFactor) / double(clock.m_frequency);
        if (factor > 1.0) factor = 1.0;
    }
    m_tickFactor = float(factor);
    if (frames) frames->SetRenderFraction(m_tickFactor);
    // The game time drawn: from the older tick on by the share of a period,
    // never past the newer one. Before any tick it is the clock's own.
    int64_t drawn = int64_t(clock.m_gameTime);
    if (m_tickPair.latest.slot != -1) {
        drawn = m_tickPair.previous.gameTime + int64_t(factor * double(clock.m_tickPeriod));
        if (drawn > latest.gameTime) drawn = latest.gameTime;
    }
    // A game time that went back (a resync) keeps the last one drawn; the
    // first frame of a game (-1 drawn) takes its time without a step.
    if (m_drawnGameTime < 0) {
        m_drawnGameStep = 0.0f;
        m_drawnGameTime = drawn;
    } else if (drawn < m_drawnGameTime) {
        m_drawnGameStep = 0.0f;
    } else {
        m_drawnGameStep = float(double(drawn - m_drawnGameTime) / kGameTimeRate);
        m_drawnGameTime = drawn;
    }
}

CGameFrameLoop::SFrameRates CGameFrameLoop::TakeFrameRates(uint64_t now, uint64_t startCounter,
                                                           double frequency) {
    if (m_ratesSince == 0 || m_ratesSince < startCounter) m_ratesSince = startCounter;
    SFrameRates rates;
    rates.seconds = frequency > 0.0 ? double(now - m_ratesSince) / frequency : 0.0;
    if (rates.seconds > 0.0) {
        rates.render = double(m_renderFrames - m_ratesRenderFrames) / rates.seconds;
        rates.interface = double(m_interfaceFrames - m_ratesInterfaceFrames) / rates.seconds;
    }
    m_ratesRenderFrames = m_renderFrames;
    m_ratesInterfaceFrames = m_interfaceFrames;
    m_ratesSince = now;
    return rates;
}
