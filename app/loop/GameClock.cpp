/*
 * Keeps the game's clocks in units of 1193182 a second. AdvanceGameTime adds the elapsed counter
 * time, scaled by the speed factor, to m_realTime; each tick moves m_gameTime on by m_tickPeriod,
 * and Backlog measures how far real time has run past the next tick. Start must run first, since
 * it sets the frequency and the conversion factor that every later reading uses. m_lock guards
 * m_realTime between the writer and LockedBacklog. Three sections (game, frame, visual) record
 * rolling durations that feed m_averageCost and DrawStats.
 */
#include "app/loop/GameClock.h"

#include <cmath>

#include "app/Game.h"
#include "app/GameConsole.h"
#include "netgame/NetGame.h"
#include "platform/sys/Clock.h"
#include "ui/Interface.h"

// Each of the 30 samples starts at 0.1 s.
SClockSection::SClockSection() {
    for (float& s : samples) s = 0.1f;
}

// A ring of 30 durations in seconds. The sum adds each duration capped at 0.75 s and removes the
// capped value it overwrites, so a 2 s stall adds only 0.75.
void SClockSection::End(uint64_t now, float frequency) {
    float duration = frequency > 0.0f ? (float)(int64_t)(now - start) / frequency : 0.0f;
    last = duration;
    sum -= std::min(samples[index], 0.75f);
    sum += std::min(duration, 0.75f);
    samples[index] = duration;
    if (++index == 30) index = 0;
}

CGameClock::CGameClock() {}

CGameClock::~CGameClock() {}

// Set this before Start, since Start reads the frequency from here whenever a function is given.
void CGameClock::SetCounterSource(CounterFn fn, void* ctx, double frequency) {
    m_counterFn = fn;
    m_counterCtx = ctx;
    m_counterFrequency = frequency;
}

uint64_t CGameClock::Now() const {
    if (m_counterFn) return m_counterFn(m_counterCtx);
    return (uint64_t)Sys_QueryPerformanceCounter();
}

void CGameClock::Start() {
    // The frequency is kept as a float, and the exact comparison below is made against that float.
    m_frequency = (float)(m_counterFn ? m_counterFrequency : (double)Sys_QueryPerformanceFrequency());
    uint64_t now = Now();
    m_startCounter = now;
    m_lastCounter = now;
    m_clockTime = now;
    m_lastFrameCounter = now;
    for (SClockSection* s : {&m_game, &m_frame, &m_visual}) {
        s->start = now;
        s->last = 0.0f;
        s->index = 0;
    }
    m_tickStep = 0.0f;
    m_frameTime = 0.0f;
    m_afterFrameTime = 0;
    if (m_frequency == 1193182.0f) {
        m_convert = 0;
        m_convertFactor = 1.0f;
    } else {
        m_convert = 1;
        // For a 10,000,000 a second counter, the factor is 0.1193182: 10,000,000 counts then make
        // 1193182 units.
        m_convertFactor = (float)(1193182.0 / m_frequency);
    }
    m_offset = 0;
}

// The step argument is ignored. With tick false, only real time moves, which builds up the backlog
// that decides when a tick is due.
void CGameClock::AdvanceGameTime(const float* /*step*/, bool tick, bool takeMutex) {
    CGame* game = m_owner;
    int32_t captureMode = game ? game->FrameLoop().CaptureMode() : 0;

    uint64_t counter = Now();
    // For example, 5,000,000 counts at 10 MHz × 0.1193182 × a speed factor of 2 gives 1193182
    // units, one second of game time.
    m_frameDelta =
        (uint64_t)(int64_t)((double)(int64_t)(counter - m_lastCounter) * m_convertFactor * m_speedFactor);
    m_lastCounter = counter;

    if (m_frozen) {
        // A paused clock stands: no game time passes and no backlog builds.
        m_realTime = m_gameTime;
        m_tickStep = 0.0f;
    } else {
        m_lock.Enter();
        m_realTime += m_frameDelta;
        m_lock.Leave();

        // Capture mode 2 always steps, whatever tick says.
        if (tick || captureMode == 2) {
            bool locked = takeMutex && game;
            if (locked) game->LifeCycle().GameTimeMutex().Wait();
            m_tickStep = 1.0f / m_tickRate;
            if (captureMode == 2) {
                float rate = game->FrameLoop().CaptureRate();
                // Each capture step is 1/rate seconds: at rate 30, (1/30) × 1193182 truncates to
                // 39772 units. Setting real time equal to game time leaves no backlog.
                m_gameTime += (uint64_t)(int64_t)((1.0f / rate) * 1193182.0f);
                m_lastCounter = m_gameTime;
                m_realTime = m_gameTime;
                m_tickStep = 1.0f / rate;
                m_tickPeriod = (uint64_t)(int64_t)(m_tickStep * 1193182.0f);
            } else {
                m_gameTime += m_tickPeriod;
            }
            UpdateGameSeconds();
            if (locked) game->LifeCycle().GameTimeMutex().Release();
        }

        m_lock.Enter();
        // m_lag is the real time ahead of game time, in seconds.
        m_lag = (float)((double)(int64_t)(m_realTime - m_gameTime) * (1.0 / 1193182.0));
        // A host that falls far behind drops the backlog instead of racing
        // through it; clients must follow the server's frames and keep theirs.
        // Behind counts in real seconds: a fast game builds up game seconds
        // of backlog in every frame, and runs them all.
        const float behind = m_lag / (m_speedFactor > 1.0f ? m_speedFactor : 1.0f);
        // For example, a lag of 1.6 s at speed 2 counts as 0.8 s behind, which is past 0.7, so a
        // host snaps real time to game time.
        if (behind > 0.7f && game && game->NetGame() && game->NetGame()->IsHosting()) m_realTime = m_gameTime;
        m_lock.Leave();
    }

    // The three sums over 30 samples, times 1/30, give the average frame cost in seconds.
    m_averageCost = (m_game.sum + m_frame.sum + m_visual.sum) * 0.033333335f;
    if (m_convert)
        m_clockTime = (uint64_t)(int64_t)((double)m_lastCounter * m_convertFactor) + m_offset;
    else
        m_clockTime = m_lastCounter + m_offset;
}

// m_frameTime is the time in seconds since the previous call. The animation phase gains 10 per
// second, so 0.05 s adds 0.5, and it wraps at AnimLength when that is above 0.
void CGameClock::UpdateFrameTime(int) {
    CGame* game = m_owner;
    if (game && game->FrameLoop().CaptureMode() == 2) {
        m_lastFrameCounter = m_gameTime;
        m_frameTime = m_tickStep;
        m_frameRate = game->FrameLoop().CaptureRate();
        return;
    }
    uint64_t counter = Now();
    uint64_t counts = counter - m_lastFrameCounter;
    m_frameTime = m_frequency > 0.0f ? (float)(int64_t)counts / m_frequency : 0.0f;
    float animLength = (game && game->Interface()) ? (float)game->Interface()->AnimLength() : 0.0f;
    float phase = m_animPhase + m_frameTime * 10.0f;
    m_animPhase = animLength > 0.0f ? std::fmod(phase, animLength) : phase;
    m_lastFrameCounter = counter;
    m_frameRate = m_frameTime > 0.0f ? 1.0f / m_frameTime : 0.0f;
}

// m_playedBefore carries time played earlier into the game seconds.
void CGameClock::UpdateGameSeconds() {
    // A clock set back (a saved game's time) counts from there.
    if (m_gameTime < m_gameStartTime) m_gameStartTime = m_gameTime;
    const double since = (double)(m_gameTime - m_gameStartTime + m_playedBefore);
    m_gameSeconds = (float)(since * (1.0 / 1193182.0));
    m_gameMilliseconds = (float)(since * (1000.0 / 1193182.0));
}

// This is in seconds: negative before NextTickTime, positive once real time has passed it.
float CGameClock::Backlog() const {
    return (float)((double)(int64_t)(m_realTime - NextTickTime()) * (1.0 / 1193182.0));
}

// The lock keeps the read from overlapping AdvanceGameTime's locked update of m_realTime.
float CGameClock::LockedBacklog() {
    CSysScopedLock<CSysCriticalSection> hold(m_lock);
    return Backlog();
}

void CGameClock::PrintResolution() {
    Game_Printf(m_owner, "Timer resulotion %f MHz", (double)m_frequency * 0.000001);
}

void CGameClock::DrawStats(CE3DSurface* surface, int) {
    CStrBuf text;
    // Each rate is the reciprocal of the section's last duration, or 0 before any has ended.
    float game = m_game.last > 0.0f ? 1.0f / m_game.last : 0.0f;
    float visual = m_visual.last > 0.0f ? 1.0f / m_visual.last : 0.0f;
    text.Format("Total %4.0f Game %4.0f Visual %4.0f GameTime %-10.3f ", (double)m_frameRate, (double)game,
                (double)visual, (double)m_gameSeconds);
    Game_DrawSurfaceText(surface, text.GetText(), -300, 0, 0, 255, 0);
}

// A null clock is ignored, and a null name becomes empty.
void Stopwatch_Start(CGameClock* clock, const char* name) {
    if (!clock) return;
    clock->m_stopwatchName.Assign(name ? name : "");
    clock->m_stopwatchStart = clock->Now();
}

void Stopwatch_Stop(CGameClock* clock) {
    if (!clock) return;
    // The count is the raw counter difference; the seconds divide it by m_frequency.
    int64_t counts = (int64_t)(clock->Now() - clock->m_stopwatchStart);
    double seconds = clock->m_frequency > 0.0f ? (double)counts / (double)clock->m_frequency : 0.0;
    // The micro sign is the console's code page byte, as every console text.
    Game_Printf(clock->Owner(), "%s : %I64d (%lf s) (%lf ms) (%lf \xB5s)", clock->m_stopwatchName.GetText(),
                counts, seconds, seconds * 1000.0, seconds * 1000000.0);
}
