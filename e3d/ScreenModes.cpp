// The screen's display modes: creating the windowed and full-screen surfaces,
// choosing and activating a device, and the ladders that fall back from the
// asked size to 640 x 480, from video to system memory and from the wanted
// device kind to a software device.
#include <vector>

#include "e3d/Device.h"
#include "e3d/Engine.h"
#include "e3d/Screen.h"
#include "e3d/Surface.h"
#include "platform/display/Display.h"

namespace {
// Context text for the Direct3D query failure in CreateFullscreenSurfaces, which passes this
// instead of "3D Engine".
const char kScreenContext[] = "CE3DScreen::CE3DScreen (CE3DEngine *Engine,SDirectDrawDesc *DirectDrawDesc)";

// Runs the game's fatal-exit hook with its context when one is set and does nothing otherwise, so
// each caller still returns false after it.
void FatalExit() {
    if (E3D_GameHooks().fatalExit) E3D_GameHooks().fatalExit(E3D_GameHooks().context);
}
}  // namespace

// Needs a Direct3D object, so it can only run after QueryDirect3D has succeeded; on an enumeration
// error it reports the code and lists no devices at all.
void CE3DScreen::EnumDevices() {
    if (!m_d3d) return;
    std::vector<SD3DDeviceRecord> found;
    D3DResult r = m_d3d->EnumDevices(&found);
    if (r) {
        E3DErrorText(m_engine, r);
        return;
    }
    for (const SD3DDeviceRecord& rec : found) EnumDeviceCallback(rec, this);
}

// The constant 1 is ignored by EnumDevices; the device's own constructor does the listing.
int CE3DScreen::EnumDeviceCallback(const SD3DDeviceRecord& record, CE3DScreen* screen) {
    new CE3DDevice(screen, record);  // appends itself to the screen's devices
    return 1;
}

// Releases in a fixed order: the active device, then the clipper, then the z-buffer (which
// CreateZBuffer attaches to the back buffer) and the back buffer, then every other surface, and
// the primary last. The Direct3D object is then deleted and null, so EnumDevices and CreateZBuffer
// cannot run until a new query. With a driver given, DirectDraw is then recreated for it.
void CE3DScreen::ReleaseSurfaces(SDirectDrawDesc* driver) {
    if (m_currentDevice) m_currentDevice->Release();
    if (m_ddraw && m_hasClipper) m_ddraw->ReleaseClipper();
    m_hasClipper = false;
    ReleaseInto(m_zBuffer);
    ReleaseInto(m_backBuffer);
    for (CE3DSurface* s = m_surfaces; s; s = s->m_next)
        if (s != m_primary && s != m_backBuffer && s != m_zBuffer) ReleaseInto(s);
    ReleaseInto(m_primary);
    delete m_d3d;
    m_d3d = nullptr;
    if (driver) RecreateDirectDraw(driver);
}

// Managed textures are evicted even when the size is refused. On success the monitor rectangle,
// display bits, clipper, back buffer size and a fresh Direct3D object are all set, and the
// surfaces are no longer marked lost.
bool CE3DScreen::CreateWindowedSurfaces(CDisplayWindow* window, int width, int height, bool systemMemory) {
    if (m_d3d) m_d3d->EvictManagedTextures();
    if (width < 1 || height < 1 || !m_ddraw) return false;
    // The restyling flag is cleared on every way out: left set, the main window
    // would ignore its size and paint messages for good.
    m_restyling = true;
    struct SClear {
        bool& flag;
        ~SClear() { flag = false; }
    } clearOnExit{m_restyling};
    // The driver's monitor number counts from 1 and 0 or below means the first display: monitor 2
    // gives display 1, no driver gives display 0.
    int display = m_driver && m_driver->monitor > 0 ? m_driver->monitor - 1 : 0;
    if (window) {
        window->SetWindowed(display, width, height);
        window->SetTitle("Tessarak");
    }
    m_monitorLeft = m_monitorTop = 0;
    int dw = 0, dh = 0;
    // When the bounds cannot be read, the rectangle is the asked size at the origin, since left
    // and top were zeroed just above.
    if (Display_GetBounds(display, &m_monitorLeft, &m_monitorTop, &dw, &dh)) {
        m_monitorRight = m_monitorLeft + dw;
        m_monitorBottom = m_monitorTop + dh;
    } else {
        m_monitorRight = width;
        m_monitorBottom = height;
    }
    m_window = window;
    m_windowed = true;
    m_displayBits = 32;
    m_ddraw->SetCooperativeLevel(window, DDSCL_NORMAL | DDSCL_MULTITHREADED | DDSCL_FPUSETUP);

    SDDSurfaceDesc pd;
    pd.flags = kDescCaps;
    pd.caps = kCapsPrimary;
    if (D3DResult r = CreateInto(m_primary, pd)) {
        E3DErrorText(m_engine, r);
        return false;
    }
    SDDSurfaceDesc bd;
    bd.flags = kDescCaps | kDescHeight | kDescWidth;
    bd.width = uint32_t(width);
    bd.height = uint32_t(height);
    bd.caps = kCapsOffscreenPlain | kCaps3DDevice | (systemMemory ? kCapsSystemMemory : kCapsVideoMemory);
    D3DResult r = CreateInto(m_backBuffer, bd);
    // Only a video-memory request is retried, once, in system memory, and only for this
    // out-of-video-memory code; any other error, or a failed retry, is reported and refused.
    if (r == DDERR_OUTOFVIDEOMEMORY && !systemMemory) {
        bd.caps = kCapsOffscreenPlain | kCaps3DDevice | kCapsSystemMemory;
        r = CreateInto(m_backBuffer, bd);
    }
    if (r) {
        E3DErrorText(m_engine, r);
        return false;
    }
    m_backBuffer->ReadPixelFormat();
    m_backBuffer->RefreshSize();

    // A missing clipper is treated as fatal through the game hook, unlike a surface failure, which
    // only returns false.
    r = m_ddraw->CreateClipper(window);
    if (r) {
        E3DTrace(m_engine, "Failed CreateClipper", "3D Engine");
        FatalExit();
        return false;
    }
    m_hasClipper = true;
    m_width = width;
    m_height = height;
    // The old Direct3D object is dropped before the query, so a failed query leaves m_d3d null
    // rather than pointing at a deleted object.
    delete m_d3d;
    m_d3d = nullptr;
    r = m_ddraw->QueryDirect3D(&m_d3d);
    if (r || !m_d3d) {
        m_d3d = nullptr;
        E3DTrace(m_engine, "Query for Direct3D3 failed. Do you have directX 6.0 installed?", "3D Engine");
        FatalExit();
        return false;
    }
    // Devices are listed only while none are, for the same reason as in CreateFullscreenSurfaces.
    if (m_deviceCount == 0) EnumDevices();
    if (window) window->Raise();
    m_surfacesLost = false;
    return true;
}

// Unlike the windowed path, the back buffer is not created here but taken from the primary's flip
// chain, and a clipper failure cannot occur because no clipper is made.
bool CE3DScreen::CreateFullscreenSurfaces(CDisplayWindow* window, const DDSURFACEDESC2& mode) {
    if (!m_ddraw || mode.dwWidth < 1 || mode.dwHeight < 1) return false;
    if (m_d3d) m_d3d->EvictManagedTextures();
    ReleaseInto(m_primary);
    ReleaseInto(m_backBuffer);
    m_windowed = false;
    if (window) window->SetTitle("Tessarak");
    m_window = window;
    m_ddraw->SetCooperativeLevel(window,
                                 DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_MULTITHREADED | DDSCL_FPUSETUP);
    // A mode with no bit count asks for 32: 800 x 600 with 0 bits sets 800, 600, 32 at the mode's
    // refresh rate.
    uint32_t bits = mode.ddpfPixelFormat.dwRGBBitCount ? mode.ddpfPixelFormat.dwRGBBitCount : 32;
    D3DResult r = m_ddraw->SetDisplayMode(mode.dwWidth, mode.dwHeight, bits, mode.dwRefreshRate);
    if (r) {
        E3DErrorText(m_engine, r);
        E3DTrace(m_engine, "Failed to set Display Mode", "3D Engine");
        return false;
    }
    // Recorded only after the mode switch succeeded, so a refused mode leaves the previous bit
    // depth.
    m_displayBits = bits;
    // The window covers the driver's monitor (the display mode switch put it
    // there); the monitor rectangle is that monitor at the new size.
    int display = m_driver && m_driver->monitor > 0 ? m_driver->monitor - 1 : 0;
    int mx = 0, my = 0;
    // Only the position is read; if the bounds cannot be read the rectangle starts at 0, 0.
    Display_GetBounds(display, &mx, &my, nullptr, nullptr);
    m_monitorLeft = mx;
    m_monitorTop = my;
    m_monitorRight = mx + int(mode.dwWidth);
    m_monitorBottom = my + int(mode.dwHeight);

    SDDSurfaceDesc pd;
    pd.flags = kDescCaps | DDSD_BACKBUFFERCOUNT | kDescWidth | kDescHeight;
    pd.width = mode.dwWidth;
    pd.height = mode.dwHeight;
    // A flipping primary with one back buffer, so the back buffer comes attached to it.
    pd.caps = kCapsPrimary | DDSCAPS_FLIP | DDSCAPS_COMPLEX | kCaps3DDevice;
    pd.backBufferCount = 1;
    if ((r = CreateInto(m_primary, pd))) {
        E3DErrorText(m_engine, r);
        return false;
    }
    CSoftSurface* back = nullptr;
    r = m_ddraw->GetAttachedBackBuffer(m_primary->m_surface, &back);
    if (r || !back) {
        E3DErrorText(m_engine, r);
        return false;
    }
    m_backBuffer->Attach(back);
    // The size is stored before RefreshSize and before anything that might later create a z-buffer
    // at m_width by m_height.
    m_width = int(mode.dwWidth);
    m_height = int(mode.dwHeight);
    m_backBuffer->RefreshSize();
    m_backBuffer->ReadPixelFormat();
    delete m_d3d;
    m_d3d = nullptr;
    r = m_ddraw->QueryDirect3D(&m_d3d);
    if (r || !m_d3d) {
        m_d3d = nullptr;
        E3DTrace(m_engine, "Query for Direct3D3 failed. Do you have DirectX 6.0 installed?", kScreenContext);
        return false;
    }
    if (window) window->Raise();
    // The driver's devices are listed once: enumerating on every mode change
    // would add the same devices again each time.
    if (m_deviceCount == 0) EnumDevices();
    m_surfacesLost = false;
    return true;
}

// Not windowed, it does nothing and reports success. A real size first runs itself with 0, 0,
// which replaces the buffers with 4 x 4 ones, then evicts managed textures and builds the asked
// size; 800 by 0 thus ends as 800 x 4.
bool CE3DScreen::ResizeWindowed(int width, int height) {
    if (!m_windowed) return true;
    if (width >= 1) {
        ResizeWindowed(0, 0);
        if (m_d3d) m_d3d->EvictManagedTextures();
    } else {
        width = height = 4;
    }
    if (height < 1) height = 4;
    m_width = width;
    m_height = height;
    ID3DDevice* dev = m_currentDevice ? m_currentDevice->m_device : nullptr;
    // The viewport is shrunk to the 4 x 4 corner before its render target is released and
    // replaced.
    if (dev) dev->SetViewport(D3DVIEWPORT7{0, 0, 4, 4, 0.0f, 1.0f});
    // A z-buffer is rebuilt only when one existed before the resize.
    bool hadZ = m_zBuffer->m_surface != nullptr;
    ReleaseInto(m_zBuffer);
    ReleaseInto(m_backBuffer);
    SDDSurfaceDesc bd;
    bd.flags = kDescCaps | kDescHeight | kDescWidth;
    bd.width = uint32_t(width);
    bd.height = uint32_t(height);
    bd.caps = kCapsOffscreenPlain | kCaps3DDevice | kCapsVideoMemory;
    // Unlike CreateWindowedSurfaces, a resize takes video memory only, with no system-memory
    // retry.
    D3DResult r = CreateInto(m_backBuffer, bd);
    if (r) {
        E3DErrorText(m_engine, r);
        return false;
    }
    m_backBuffer->ReadPixelFormat();
    m_backBuffer->RefreshSize();
    if (hadZ) {
        if (!m_currentDevice || !m_d3d) return false;
        if ((r = CreateZBuffer(m_currentDevice))) {
            E3DErrorText(m_engine, r);
            return false;
        }
    }
    // Without an active device the new buffers stay but the resize counts as failed, which makes
    // SetWindowedMode rebuild everything.
    if (!dev) return false;
    r = dev->SetRenderTarget(BackBufferSurface());
    if (r) E3DErrorText(m_engine, r);
    return r == D3D_OK;
}

// The z-buffer takes the screen's current m_width by m_height, so those must be set first; it
// lives in video memory only for a device that rasterizes in hardware. With no suitable format the
// result is DDERR_NOZBUFFERHW, otherwise the attach's result.
D3DResult CE3DScreen::CreateZBuffer(CE3DDevice* device) {
    std::vector<DDPIXELFORMAT> formats;
    if (D3DResult r = m_d3d->EnumZBufferFormats(device->Guid(), &formats)) return r;
    DDPIXELFORMAT z;
    if (!E3D_FindZBufferFormat(formats, &z)) return DDERR_NOZBUFFERHW;
    SDDSurfaceDesc zd;
    zd.flags = kDescCaps | kDescHeight | kDescWidth | kDescPixelFormat;
    zd.width = uint32_t(m_width);
    zd.height = uint32_t(m_height);
    // Only the flags, bit count and the red-mask field are carried from the chosen format into the
    // description.
    zd.pixelFormat.flags = z.dwFlags;
    zd.pixelFormat.bitCount = z.dwRGBBitCount;
    zd.pixelFormat.rMask = z.dwRBitMask;
    bool hardware = (device->m_reportedCaps.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
    zd.caps = DDSCAPS_ZBUFFER | (hardware ? kCapsVideoMemory : kCapsSystemMemory);
    if (D3DResult r = CreateInto(m_zBuffer, zd)) return r;
    return m_ddraw->AddAttachedSurface(BackBufferSurface(), ZBufferSurface());
}

// For software the first device in list order without hardware rasterization wins. For hardware
// the first hardware device is kept until a later one adds hardware transform and lighting, and
// that first upgrade is final: hardware, hardware with T&L, hardware with T&L picks the second.
// Null when nothing fits.
CE3DDevice* CE3DScreen::ChooseDevice(bool wantHardware) const {
    CE3DDevice* chosen = nullptr;
    for (int32_t i = 0; i < m_deviceCount; ++i) {
        CE3DDevice* d = m_devices[i];
        uint32_t caps = d->m_reportedCaps.dwDevCaps;
        bool hw = (caps & D3DDEVCAPS_HWRASTERIZATION) != 0;
        if (!wantHardware) {
            if (!hw) return d;
            continue;
        }
        if (!hw) continue;
        if (!chosen) {
            chosen = d;
        } else if (!(chosen->m_reportedCaps.dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) &&
                   (caps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
            chosen = d;
        }
    }
    return chosen;
}

// False both when no device of the kind is listed and when its activation fails.
bool CE3DScreen::ActivateChosen(bool wantHardware) {
    CE3DDevice* d = ChooseDevice(wantHardware);
    return d && d->Activate(m_currentDevice);
}

// Always builds on m_window, not a passed window, so callers set m_window first.
bool CE3DScreen::TryWindowed(SDirectDrawDesc* driver, int width, int height, bool systemMemory,
                             bool release) {
    if (release) ReleaseSurfaces(driver);
    return CreateWindowedSurfaces(m_window, width, height, systemMemory);
}

// Stores the window first so every TryWindowed below uses it. The ladder on the same driver is:
// the asked size then 640 x 480 in video memory; the wanted device, then a software one; then
// system memory with a software device at the asked size, then at 640 x 480. Each success reloads
// everything before returning true.
bool CE3DScreen::SetWindowedMode(SDirectDrawDesc* driver, CDisplayWindow* window, int width, int height,
                                 bool wantHardware) {
    m_window = window;
    // A resize in place takes any size (below 1 it makes a 4 x 4 buffer); a
    // creation of no size is refused before the surfaces are released.
    if (driver == m_driver && m_windowed && m_backBuffer->m_surface) {
        if (ResizeWindowed(width, height)) return true;
    }
    if (width < 1 || height < 1) return false;
    auto done = [&]() {
        ReloadAll();
        return true;
    };
    if (driver == m_driver) {
        if (!TryWindowed(driver, width, height, false, true) && !TryWindowed(driver, 640, 480, false, true))
            return false;
        // With no device of the wanted kind listed, the mode fails here without trying a software
        // device.
        if (!ChooseDevice(wantHardware)) return false;
        if (ActivateChosen(wantHardware)) return done();
        // A software device is tried on the same video-memory surfaces before any surface is
        // rebuilt.
        if (ActivateChosen(false)) return done();
        // Video memory would not do: system memory with a software device.
        if (TryWindowed(driver, width, height, true, true)) {
            if (ActivateChosen(false)) return done();
            // The last step releases first as well: a second primary beside the
            // first is refused, and the first attempt's surfaces would leak.
            if (!TryWindowed(driver, 640, 480, true, true)) return false;
            return ActivateChosen(false) ? done() : false;
        }
        if (!TryWindowed(driver, 640, 480, true, true)) return false;
        return ActivateChosen(false) ? done() : false;
    }
    // A different driver gets new DirectDraw surfaces and a single activation of the wanted kind,
    // with no software or system-memory steps.
    ReleaseSurfaces(driver);
    // The first attempt needs no release because ReleaseSurfaces has just run; only the 640 x 480
    // retry releases again.
    if (!CreateWindowedSurfaces(window, width, height, false) && !TryWindowed(driver, 640, 480, false, true))
        return false;
    if (!ActivateChosen(wantHardware)) return false;
    return done();
}

bool CE3DScreen::SetFullscreenMode(SDirectDrawDesc* driver, CDisplayWindow* window,
                                   const DDSURFACEDESC2& mode, bool wantHardware) {
    // A mode of no size is refused before the current surfaces go.
    if (mode.dwWidth < 1 || mode.dwHeight < 1) return false;
    ReleaseSurfaces(driver);
    // Stored before the surfaces are built, because CreateFullscreenSurfaces picks the monitor
    // from m_driver.
    m_driver = driver;
    if (!CreateFullscreenSurfaces(window, mode)) return false;
    // There is no fallback ladder here: any failed step leaves the screen without working surfaces
    // and returns false.
    if (!ActivateChosen(wantHardware)) return false;
    ReloadAll();
    return true;
}
