/*
 * Wraps one Direct3D device of a screen and keeps a cache of its state. Activate takes over the
 * viewports of the previously active device, rebuilds the Z-buffer and the device interface, lists
 * the usable texture formats, reads the caps and fills the cache from the device. The setters then
 * pass render states, texture-stage states and textures through that cache: a value already held
 * costs no device call, and the cache changes only after the device accepts the new value.
 * Failures are reported through the engine's error text and returned as false.
 */
#include "e3d/Device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "e3d/Engine.h"
#include "e3d/Screen.h"
#include "e3d/Surface.h"
#include "e3d/Viewport.h"

// The cache slot of a render state, or null for a state that is not cached; setters then always
// reach the device.
uint32_t* SE3DStateCache::RenderState(uint32_t state) {
    switch (state) {
        case D3DRENDERSTATE_AMBIENT:
            return &ambient;
        case D3DRENDERSTATE_FOGTABLEMODE:
            return &fogTableMode;
        case D3DRENDERSTATE_FOGSTART:
            return &fogStart;
        case D3DRENDERSTATE_FOGEND:
            return &fogEnd;
        case D3DRENDERSTATE_FOGDENSITY:
            return &fogDensity;
        case D3DRENDERSTATE_COLORVERTEX:
            return &colorVertex;
    }
    // Plain states 2 to 60 fill rs without a gap at 42: state 41 goes to rs[39] and state 43 to
    // rs[40].
    if (state >= 2 && state <= 60 && state != 42) return &rs[state < 42 ? state - 2 : state - 3];
    if (state >= D3DRENDERSTATE_STIPPLEPATTERN00 && state < D3DRENDERSTATE_STIPPLEPATTERN00 + 32)
        return &stipple[state - D3DRENDERSTATE_STIPPLEPATTERN00];
    if (state >= D3DRENDERSTATE_WRAP0 && state < D3DRENDERSTATE_WRAP0 + kD3DMaxTextureStages)
        return &stages[state - D3DRENDERSTATE_WRAP0].wrap;
    return nullptr;
}

namespace {

// Takes the first format that is a plain 16-bit Z-buffer; 0 stops the
// enumeration there, 1 goes on.
int ZBufferFormatCallback(const DDPIXELFORMAT& format, DDPIXELFORMAT* out) {
    // The flags must equal DDPF_ZBUFFER exactly, so a 16-bit format carrying any other flag is
    // skipped.
    if (format.dwFlags != DDPF_ZBUFFER || format.dwRGBBitCount != 16) return 1;
    *out = format;
    return 0;
}

// Lists a texture format of the device: RGB of 16 bits or more, or
// palette-indexed; every other is passed over.
int TextureFormatCallback(const DDPIXELFORMAT& format, std::vector<DDPIXELFORMAT>* formats) {
    const bool rgb = (format.dwFlags & DDPF_RGB) != 0;
    const bool palette = (format.dwFlags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 |
                                            DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) != 0;
    // An RGB format is judged only by its bit count; the palette flags count only for formats
    // without DDPF_RGB.
    if (rgb ? format.dwRGBBitCount >= 16 : palette) formats->push_back(format);
    return 1;
}

}  // namespace

// Stops at the first match; out is left unchanged when no format matches.
bool E3D_FindZBufferFormat(const std::vector<DDPIXELFORMAT>& formats, DDPIXELFORMAT* out) {
    for (const DDPIXELFORMAT& f : formats)
        if (!ZBufferFormatCallback(f, out)) return true;
    return false;
}

CE3DDevice::CE3DDevice(CE3DScreen* screen, const SD3DDeviceRecord& record) : m_screen(screen) {
    // The precision caps the copy at 255 characters, and snprintf always ends the buffer with a
    // terminator.
    snprintf(m_description, sizeof m_description, "%.255s", record.description);
    snprintf(m_name, sizeof m_name, "%.255s", record.name);
    m_reportedCaps = record.desc;
    m_workingCaps = record.desc;
    if (m_screen) m_screen->AddDevice(this);
}

CE3DDevice::~CE3DDevice() {
    while (m_viewportCount > 0) delete m_viewports[m_viewportCount - 1];
    delete m_device;
    m_device = nullptr;
    if (m_screen) {
        // Clears the screen's current device so it does not keep a pointer to this deleted device.
        if (m_screen->m_currentDevice == this) m_screen->m_currentDevice = nullptr;
        m_screen->RemoveDevice(this);
    }
}

void CE3DDevice::AddViewport(CE3DViewport* viewport) {
    E3DList_Append(m_viewports, m_viewportCount, viewport);
}

void CE3DDevice::RemoveViewport(CE3DViewport* viewport) {
    E3DList_Remove(m_viewports, m_viewportCount, viewport);
}

// Detaches the cameras from this device's viewports and drops the device interface; the viewports
// themselves stay in the list.
void CE3DDevice::Release() {
    for (int32_t i = 0; i < m_viewportCount; ++i)
        if (m_viewports[i]->m_camera) m_viewports[i]->Attach(nullptr);
    delete m_device;
    m_device = nullptr;
}

// The previous device is released even when it is this device. The viewports are pointed at this
// device and the screen makes it current before anything is created, so on a false return the
// screen's current device is still this one, now without an interface.
bool CE3DDevice::Activate(CE3DDevice* previous) {
    CE3DEngine* engine = m_screen->m_engine;
    if (previous) {
        previous->Release();
        if (previous != this) {
            // This device takes over the viewports of the previous one.
            delete[] m_viewports;
            m_viewports = previous->m_viewports;
            m_viewportCount = previous->m_viewportCount;
            previous->m_viewports = nullptr;
            previous->m_viewportCount = 0;
        }
    }
    for (int32_t i = 0; i < m_viewportCount; ++i) m_viewports[i]->m_device = this;
    m_screen->m_currentDevice = this;
    delete m_device;
    m_device = nullptr;
    // The old Z-buffer goes before CreateZBuffer makes a new one for this device.
    m_screen->ReleaseInto(m_screen->m_zBuffer);

    if (!m_screen->m_d3d || !m_screen->m_ddraw) return false;
    D3DResult r = m_screen->CreateZBuffer(this);
    if (r) {
        E3DErrorText(engine, r);
        return false;
    }
    r = m_screen->m_d3d->CreateDevice(Guid(), m_screen->BackBufferSurface(), &m_device);
    if (r) {
        E3DErrorText(engine, r);
        m_device = nullptr;
        return false;
    }
    // On an enumeration failure the format list stays empty while m_device remains set.
    m_textureFormats.clear();
    std::vector<DDPIXELFORMAT> formats;
    r = m_device->EnumTextureFormats(&formats);
    if (r) {
        E3DErrorText(engine, r);
        return false;
    }
    for (const DDPIXELFORMAT& f : formats) TextureFormatCallback(f, &m_textureFormats);
    // A failed GetCaps keeps the caps copied from the enumeration record.
    r = m_device->GetCaps(&m_reportedCaps);
    if (r) {
        // The caps of the enumeration stay; the device still works.
        E3DErrorText(engine, r);
    }
    m_hardware = (m_reportedCaps.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
    m_workingCaps = m_reportedCaps;
    // An aspect ratio below 1 becomes 256, in the working caps only.
    if (m_workingCaps.dwMaxTextureAspectRatio < 1) m_workingCaps.dwMaxTextureAspectRatio = 256;
    const uint32_t linear = D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MINFLINEAR;
    // Linear filtering is added to the reported caps after they were copied, so the working caps
    // keep the filters the device actually reported.
    m_reportedCaps.dpcLineCaps.dwTextureFilterCaps |= linear;
    m_reportedCaps.dpcTriCaps.dwTextureFilterCaps |= linear;
    if (!FillCache()) return false;
    for (int32_t i = 0; i < m_viewportCount; ++i) m_viewports[i]->m_device = this;
    return true;
}

bool CE3DDevice::FillCache() {
    // A value the device will not give stays as Direct3D's start value, so the
    // cache never holds garbage; the failure is reported.
    CE3DEngine* engine = m_screen->m_engine;
    // A state the device will not return is filled with Direct3D's default value instead, so no
    // slot holds an unread value.
    auto get = [&](uint32_t state, uint32_t* slot) {
        D3DResult r = m_device->GetRenderState(state, slot);
        if (r) {
            E3DErrorText(engine, r);
            D3D_DefaultRenderState(state, slot);
        }
    };
    for (uint32_t st = 0; st < kD3DMaxTextureStages; ++st) {
        SE3DStateCache::SStage& s = m_cache.stages[st];
        // Stage states 1 to 23 go to tss[0] to tss[22], the same range SetTextureStageState
        // caches.
        for (uint32_t t = 1; t <= 23; ++t) {
            D3DResult r = m_device->GetTextureStageState(st, t, &s.tss[t - 1]);
            if (r) {
                E3DErrorText(engine, r);
                D3D_DefaultTextureStageState(st, t, &s.tss[t - 1]);
            }
        }
        get(D3DRENDERSTATE_WRAP0 + st, &s.wrap);
        CSoftSurface* tex = nullptr;
        // A failed GetTexture counts as no texture bound on that stage.
        if (m_device->GetTexture(st, &tex)) tex = nullptr;
        m_cache.textures[st] = tex;
        s.texture = tex ? 1 : 0;
    }
    get(D3DRENDERSTATE_AMBIENT, &m_cache.ambient);
    get(D3DRENDERSTATE_FOGTABLEMODE, &m_cache.fogTableMode);
    get(D3DRENDERSTATE_FOGSTART, &m_cache.fogStart);
    get(D3DRENDERSTATE_FOGEND, &m_cache.fogEnd);
    get(D3DRENDERSTATE_FOGDENSITY, &m_cache.fogDensity);
    get(D3DRENDERSTATE_COLORVERTEX, &m_cache.colorVertex);
    // The same range and gap as RenderState, so every plain slot of rs is filled.
    for (uint32_t s = 2; s <= 60; ++s) {
        if (s == 42) continue;
        uint32_t* slot = m_cache.RenderState(s);
        // State 48 is not read back from the device; its slot takes Direct3D's default value.
        if (s == 48) {
            // Not read back at activation; the cache starts from Direct3D's value.
            D3D_DefaultRenderState(s, slot);
            continue;
        }
        get(s, slot);
    }
    for (uint32_t i = 0; i < 32; ++i) get(D3DRENDERSTATE_STIPPLEPATTERN00 + i, &m_cache.stipple[i]);
    return true;
}

bool CE3DDevice::SetLight(uint32_t index, const D3DLIGHT7& light) {
    if (!m_device) return false;
    D3DResult r = m_device->SetLight(index, light);
    if (r) E3DErrorText(m_screen->m_engine, r);
    return r == D3D_OK;
}

bool CE3DDevice::LightEnable(uint32_t index, bool on) {
    if (!m_device) return false;
    D3DResult r = m_device->LightEnable(index, on);
    if (r) E3DErrorText(m_screen->m_engine, r);
    return r == D3D_OK;
}

// A hit returns true without a call. The slot is updated only after success, so a rejected value
// leaves the old one and the next call retries.
bool CE3DDevice::SetRenderState(uint32_t state, uint32_t value) {
    if (!m_device) return false;
    uint32_t* slot = m_cache.RenderState(state);
    if (slot && *slot == value) return true;
    D3DResult r = m_device->SetRenderState(state, value);
    if (r) {
        E3DErrorText(m_screen->m_engine, r);
        return false;
    }
    if (slot) *slot = value;
    return true;
}

bool CE3DDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    if (!m_device || stage >= kD3DMaxTextureStages || state < 1 || state >= kD3DTextureStageStateCount)
        return false;
    // Stage states above 23 have no slot and always reach the device.
    uint32_t* slot = state <= 23 ? &m_cache.stages[stage].tss[state - 1] : nullptr;
    if (slot && *slot == value) return true;
    D3DResult r = m_device->SetTextureStageState(stage, state, value);
    if (r) {
        E3DErrorText(m_screen->m_engine, r);
        return false;
    }
    if (slot) *slot = value;
    return true;
}

bool CE3DDevice::SetTexture(uint32_t stage, CSoftSurface* texture) {
    if (!m_device || stage >= kD3DMaxTextureStages) return false;
    // Textures are compared by pointer; rebinding the same surface makes no device call.
    if (m_cache.textures[stage] == texture) return true;
    D3DResult r = m_device->SetTexture(stage, texture);
    if (r) {
        E3DErrorText(m_screen->m_engine, r);
        return false;
    }
    m_cache.textures[stage] = texture;
    // Keeps the stage's texture flag in step with the cached pointer, as FillCache sets it.
    m_cache.stages[stage].texture = texture ? 1 : 0;
    return true;
}
