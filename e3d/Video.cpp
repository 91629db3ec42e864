/*
 * Keeps each video of a screen in the screen's linked list and drives a decoder stream from
 * opening to its last frame. An open, from a file of the file table or from a private copy of a
 * memory block, picks the sound track through the sound hooks, may make a target surface the video
 * owns, then pauses the stream and applies volume, pan and the on/off switches. Play seeks to
 * frame 0 and sets m_playing. After that, each DecodeFrame call decodes a frame only when it is
 * due and copies it into the locked target.
 */
#include "e3d/Video.h"

#include <cstring>

#include "core/ListLinks.h"
#include "core/VFSMedia.h"
#include "e3d/Engine.h"
#include "e3d/Screen.h"
#include "e3d/Surface.h"
#include "e3d/Timer.h"
#include "platform/sound/Sound.h"
#include "platform/video/Video.h"

namespace {
using SVideoLinks = SListLinks<CE3DVideo, &CE3DVideo::m_next, &CE3DVideo::m_prev>;

// Process-wide hooks shared by every video; set them before opening, since the track and the
// effects volume are read only while a video opens.
SE3DVideoSoundHooks g_soundHooks;

int BinkSoundTrack() {
    return g_soundHooks.soundTrack ? g_soundHooks.soundTrack(g_soundHooks.context) : 0;
}
int EffectsVolume() {
    return g_soundHooks.effectsVolume ? g_soundHooks.effectsVolume(g_soundHooks.context) : 100;
}
bool SoundOutput() {
    return CSoundDevice::Current() != nullptr;
}
}  // namespace

void E3DVideo_SetSoundHooks(const SE3DVideoSoundHooks& hooks) {
    g_soundHooks = hooks;
}

const SE3DVideoSoundHooks& E3DVideo_SoundHooks() {
    return g_soundHooks;
}

// Each delete runs the destructor, which unlinks the video from the list head and lowers the
// count; that unlinking is what lets this loop end.
void E3DVideo_DestroyAll(CE3DScreen* screen) {
    while (screen->m_videos) delete screen->m_videos;
}

CE3DVideo::CE3DVideo(CE3DScreen* screen) : m_screen(screen) {
    if (!screen) return;
    SVideoLinks::Push(screen->m_videos, this);
    ++screen->m_videoCount;
}

CE3DVideo::~CE3DVideo() {
    delete m_ownSurface;
    m_ownSurface = nullptr;
    m_handle.reset();
    if (m_screen) {
        SVideoLinks::Unlink(m_screen->m_videos, this);
        --m_screen->m_videoCount;
    }
}

int CE3DVideo::ChosenTrack() const {
    // A track asked for before opening is overridden by the game's choice,
    // which is no sound at all without an output device or with sound off.
    return SoundOutput() && m_soundOn ? BinkSoundTrack() : -1;
}

void CE3DVideo::ApplySettings(bool fileVolume) {
    m_handle->Pause(true);
    int volume = m_volume;
    // Effects volume in percent, scaled to the stream's range: 100 gives 32768 and 50 gives 16384.
    // Only file opens use it; memory opens keep m_volume.
    if (fileVolume) volume = (int)((float)EffectsVolume() * 32768.0f / 100.0f);
    m_handle->SetVolume(volume);
    m_handle->SetPan(m_pan);
    m_handle->SetVideoOnOff(m_videoOn != 0);
    m_handle->SetSoundOnOff(m_soundOn != 0);
}

bool CE3DVideo::OpenFromMemory(const void* data, uint32_t size, bool createTarget) {
    // The video keeps its own copy of the block, so the stream never reads the caller's buffer; a
    // size of 0 opens on a null pointer with length 0.
    m_memory.reset(size ? new uint8_t[size] : nullptr);
    if (size) std::memcpy(m_memory.get(), data, size);
    m_memorySize = size;
    m_handle.reset();
    m_fileHandle = -1;
    std::unique_ptr<CVideoStream> video(new CVideoStream());
    if (video->Open(CMediaInput::FromMemory(m_memory.get(), m_memorySize), ChosenTrack(), m_frameRate))
        m_handle = std::move(video);
    delete m_ownSurface;
    m_ownSurface = nullptr;
    if (!m_handle) return false;
    if (createTarget) MakeOwnTarget(false);
    ApplySettings(false);
    return true;
}

bool CE3DVideo::OpenFile(const char* name, bool preload, bool createTarget) {
    (void)preload;  // the decoder reads ahead on its own
    m_handle.reset();
    m_fileHandle = -1;
    m_name.Assign(name ? name : "");
    std::unique_ptr<CMediaInput> input = VFS_OpenMedia(m_name.GetText());
    if (!input) return false;
    std::unique_ptr<CVideoStream> video(new CVideoStream());
    int track = ChosenTrack();
    bool opened = video->Open(std::move(input), track, m_frameRate);
    delete m_ownSurface;
    m_ownSurface = nullptr;
    if (!opened) return false;
    // Sound wanted and none came (a track the file does not have): open it
    // again on its first track.
    if (track >= 0 && !video->HasSound()) {
        // The file is opened a second time because the first input was moved into the stream that
        // lacked sound; if this reopen fails, the first stream is kept without sound.
        std::unique_ptr<CMediaInput> again = VFS_OpenMedia(m_name.GetText());
        std::unique_ptr<CVideoStream> first(new CVideoStream());
        if (again && first->Open(std::move(again), 0, m_frameRate)) video = std::move(first);
    }
    m_handle = std::move(video);
    if (createTarget) {
        // Video memory where the driver stretches blits both ways.
        const uint32_t stretch = DDFXCAPS_BLTSTRETCHX | DDFXCAPS_BLTSTRETCHY;
        // System memory is used when there is no screen or the driver lacks either stretch flag:
        // with only X stretching, caps & stretch differs from stretch and the surface goes to
        // system memory.
        MakeOwnTarget(!m_screen || (m_screen->m_caps.dwFXCaps & stretch) != stretch);
    }
    ApplySettings(true);
    return true;
}

void CE3DVideo::MakeOwnTarget(bool systemMemory) {
    CE3DSurface* s = new CE3DSurface(m_screen);
    s->Create((int)Width(), (int)Height(), systemMemory);
    s->Fill(0);
    m_ownSurface = s;
    m_target = s;
    DecodeFrame();
}

uint32_t CE3DVideo::Width() const {
    return m_handle ? m_handle->Width() : 0;
}
uint32_t CE3DVideo::Height() const {
    return m_handle ? m_handle->Height() : 0;
}
uint32_t CE3DVideo::FrameCount() const {
    return m_handle ? m_handle->Frames() : 0;
}
uint32_t CE3DVideo::FrameNumber() const {
    return m_handle ? m_handle->FrameNum() : 0;
}

int64_t CE3DVideo::TimerNow() const {
    CE3DEngine* engine = m_screen ? m_screen->m_engine : nullptr;
    return engine && engine->m_timer ? engine->m_timer->Elapsed() : 0;
}

int64_t CE3DVideo::TicksPerFrame() const {
    if (!m_handle) return 0;
    CE3DEngine* engine = m_screen ? m_screen->m_engine : nullptr;
    double frequency = engine && engine->m_timer ? engine->m_timer->m_frequency : 1193182.0;
    // Whole frames per second: the rate divided by its divisor, the
    // remainder dropped (299 over 10 is 29). Where that is 0 the division
    // would fail: a rate below its divisor goes at its exact slow rate, a
    // zero rate or divisor at 25 frames a second.
    const uint32_t rate = m_handle->FrameRate(), div = m_handle->FrameRateDiv();
    const uint32_t fps = div ? rate / div : 0;
    if (fps) return (int64_t)(frequency / (double)fps);
    // With a 1000-tick timer, rate 5 over divisor 10 gives fps 0, so this returns 1000 * 10 / 5 =
    // 2000 ticks per frame.
    if (rate && div) return (int64_t)(frequency * (double)div / (double)rate);
    return (int64_t)(frequency / 25.0);
}

void CE3DVideo::Play() {
    Resume();
    GotoFrame(0);
    m_playing = 1;
}

void CE3DVideo::Pause() {
    if (m_handle) m_handle->Pause(true);
}

void CE3DVideo::Resume() {
    if (m_handle) m_handle->Pause(false);
}

void CE3DVideo::GotoFrame(int frame) {
    if (!m_handle) return;
    // The decoder counts frames from 1, so frame 0 here is its frame 1; negative frames clamp to
    // 0.
    m_handle->Goto((uint32_t)(frame < 0 ? 0 : frame) + 1);
    if (m_timedByEngine) m_nextFrameTime = TimerNow() + TicksPerFrame();
    // Decodes the sought frame into the target, then advances so that the next DecodeFrame shows
    // the frame after it.
    DecodeIntoTarget();
    m_handle->NextFrame();
}

void CE3DVideo::CopyToTarget() {
    if (!m_target || !m_target->Lock()) return;
    SVideoTarget t;
    t.pixels = m_target->Bits();
    t.pitch = m_target->Pitch();
    t.width = m_target->m_width;
    t.height = m_target->m_height;
    const SSurfacePixelFormat& f = m_target->m_desc.pixelFormat;
    t.bitCount = f.bitCount;
    t.rMask = f.rMask;
    t.gMask = f.gMask;
    t.bMask = f.bMask;
    m_handle->CopyToBuffer(t, m_destX, m_destY);
    m_target->Unlock();
}

void CE3DVideo::DecodeIntoTarget() {
    if (!m_handle || !m_target) return;
    m_handle->DoFrame();
    CopyToTarget();
}

void CE3DVideo::DecodeFrame() {
    if (!m_handle || !m_target || !m_playing) return;
    if (!m_timedByEngine) {
        if (m_handle->Wait()) return;
    } else {
        int64_t now = TimerNow();
        // The next due time counts from now, not from the previous due time, so late calls never
        // make frames catch up.
        if (now < m_nextFrameTime) return;
        m_nextFrameTime = now + TicksPerFrame();
    }
    // Read before decoding: when the frame number equals the count, this decode shows the last
    // frame. With 3 frames, that is when FrameNum is 3.
    bool last = m_handle->Frames() == m_handle->FrameNum();
    m_handle->DoFrame();
    m_handle->NextFrame();
    CopyToTarget();
    // A looping video seeks back, and that seek decodes frame 0 within this same call.
    if (last) {
        if (m_loop)
            GotoFrame(0);
        else
            m_playing = 0;
    }
}
