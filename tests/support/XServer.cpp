/*
 * Runs a private Xvfb server and lets tests read window pixels, click in windows and ask windows
 * to close. Start first lets Xvfb choose its display and learns the number through -displayfd;
 * only if that fails does it try numbers derived from the process id. Shell prefixes DISPLAY once
 * a display is known, so commands aimed at this server must come after Start. Grab reads pixels
 * through libX11 loaded at run time and falls back to Screenshot, which shells out to xdotool and
 * ImageMagick import. CloseWindow sends the window a WM_DELETE_WINDOW client message on a
 * short-lived connection.
 */
#include "tests/support/XServer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

bool CTestXServer::Start() {
    if (StartOn(nullptr)) return true;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Numbers lie in 300..899 and are spread by the pid so parallel test processes rarely
        // collide; e.g. pid 1000 tries :700 (7000 % 600 = 400), then :753 (7053 % 600 = 453).
        std::string display = ":" + std::to_string(300 + (getpid() * 7 + attempt * 53) % 600);
        if (StartOn(display.c_str())) return true;
    }
    return false;
}

bool CTestXServer::StartOn(const char* display) {
    // The server writes its display number to the descriptor given with
    // -displayfd once it accepts clients.
    SProcessOptions options;
    options.program = "Xvfb";
    if (display) options.args.push_back(display);
    // "-displayfd 3" matches outputFd 3 below, so the display number the server writes arrives in
    // the captured output.
    for (const char* a : {"-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"})
        options.args.push_back(a);
    options.outputFd = 3;
    if (!m_server.Start(options)) return false;
    std::string number;
    if (m_server.WaitForOutput("\n", 30)) {
        number = m_server.Output();
        // Keeps only the text before the first newline, e.g. "5\n" becomes "5". When no newline
        // arrives, number stays empty.
        number.resize(number.find('\n'));
    }
    if (number.empty()) {
        // A server that never reported its number is stopped, so the next attempt starts a fresh
        // process.
        m_server.Stop();
        return false;
    }
    m_display = ":" + number;
    return true;
}

std::string CTestXServer::Shell(const std::string& command) const {
    std::string out;
    // Before a successful Start, m_display is empty and the command runs against whatever DISPLAY
    // the test inherited.
    Test_RunShell(m_display.empty() ? command : "DISPLAY=" + m_display + " " + command, &out, false);
    return out;
}

namespace {
// The head of Xlib's XImage, as the X protocol's client library lays it out
// (taken through dlopen, as below).
struct SXImageHead {
    // The field order must stay as in Xlib's XImage, since the fields are read through a pointer
    // returned by the library.
    int width, height, xoffset, format;
    char* data;
    int byteOrder, bitmapUnit, bitmapBitOrder, bitmapPad, depth, bytesPerLine, bitsPerPixel;
    unsigned long redMask, greenMask, blueMask;
};
// Xlib's values for the ZPixmap image format and the LSBFirst byte order.
constexpr int kZPixmap = 2, kLSBFirst = 0;

// Errors of the grab's requests (a window gone meanwhile, one not wholly
// on the screen) come back as failed calls: Xlib's default handler would
// end the test's process.
int IgnoreXError(void*, void*) {
    // Returning 0 lets the failing request's call return instead of the process ending.
    return 0;
}

// The shift that brings the mask's lowest bit to bit 0.
int ShiftOf(unsigned long mask) {
    // E.g. mask 0xFF0000 gives 16, 0xFF gives 0, and a zero mask gives 0 without looping forever.
    int shift = 0;
    while (mask && !(mask & 1ul)) mask >>= 1, ++shift;
    return shift;
}

// The window's picture read from the server by the test's own connection
// (XGetImage, what ImageMagick's import asks the server for): a few
// milliseconds, where starting import takes tens of them, more on a loaded
// machine. Not Valid when the library or the window's image cannot
// be had, or its pixels are not 24 or 32 bits of true colour.
STestShot GrabWindow(const std::string& displayName, const std::string& window) {
    STestShot shot;
    // Loaded at run time with RTLD_LOCAL, so the test binary needs no link against X11 and its
    // symbols stay out of the global namespace.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return shot;
    using OpenFn = void* (*)(const char*);
    using DisplayFn = int (*)(void*);
    using GeometryFn =
        int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
    using ImageFn = SXImageHead* (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int);
    using DestroyFn = int (*)(SXImageHead*);
    using HandlerFn = int (*)(void*, void*);
    using SetHandlerFn = HandlerFn (*)(HandlerFn);
    auto open = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<DisplayFn>(dlsym(x11, "XCloseDisplay"));
    auto geometry = reinterpret_cast<GeometryFn>(dlsym(x11, "XGetGeometry"));
    auto image = reinterpret_cast<ImageFn>(dlsym(x11, "XGetImage"));
    auto destroy = reinterpret_cast<DestroyFn>(dlsym(x11, "XDestroyImage"));
    auto setHandler = reinterpret_cast<SetHandlerFn>(dlsym(x11, "XSetErrorHandler"));
    void* display =
        open && close && geometry && image && destroy && setHandler ? open(displayName.c_str()) : nullptr;
    if (display) {
        // The previous handler is kept so it can be restored after the connection is closed.
        const HandlerFn before = setHandler(IgnoreXError);
        // Window ids arrive as decimal text; text that does not parse gives 0, and no request is
        // made.
        const unsigned long id = std::strtoul(window.c_str(), nullptr, 10);
        unsigned long root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        SXImageHead* img = nullptr;
        // The geometry gives the size to ask for; ~0ul requests all planes, and a zero width or
        // height skips the image request.
        if (id && geometry(display, id, &root, &x, &y, &width, &height, &border, &depth) && width && height)
            img = image(display, id, 0, 0, width, height, ~0ul, kZPixmap);
        // Only little-endian images of 24 or 32 bits and the requested size are converted; any
        // other image leaves shot at width 0, so Grab falls back to import.
        if (img && img->byteOrder == kLSBFirst && (img->bitsPerPixel == 32 || img->bitsPerPixel == 24) &&
            img->width == int(width) && img->height == int(height)) {
            const int bytes = img->bitsPerPixel / 8;
            const int rs = ShiftOf(img->redMask), gs = ShiftOf(img->greenMask), bs = ShiftOf(img->blueMask);
            shot.width = img->width;
            shot.height = img->height;
            shot.rgb.resize(size_t(shot.width) * shot.height * 3);
            unsigned char* out = shot.rgb.data();
            for (int row = 0; row < shot.height; ++row) {
                const unsigned char* in =
                    reinterpret_cast<const unsigned char*>(img->data) + size_t(row) * img->bytesPerLine;
                for (int col = 0; col < shot.width; ++col, in += bytes) {
                    unsigned long pixel = 0;
                    // Bytes are assembled little-endian; e.g. 0x10 0x20 0x30 0x00 gives 0x302010,
                    // and red mask 0xFF0000 with shift 16 yields 0x30.
                    for (int b = 0; b < bytes; ++b) pixel |= static_cast<unsigned long>(in[b]) << (8 * b);
                    *out++ = static_cast<unsigned char>((pixel & img->redMask) >> rs);
                    *out++ = static_cast<unsigned char>((pixel & img->greenMask) >> gs);
                    *out++ = static_cast<unsigned char>((pixel & img->blueMask) >> bs);
                }
            }
        }
        // The image is freed before the connection closes, and the old error handler is restored
        // last.
        if (img) destroy(img);
        close(display);
        setHandler(before);
    }
    dlclose(x11);
    return shot;
}
}  // namespace

STestShot CTestXServer::Grab(const std::string& window) const {
    const STestShot shot = GrabWindow(m_display, window);
    // An image that cannot be had this way, or one in an unhandled pixel format, is taken with
    // import instead.
    return shot.Valid() ? shot : Screenshot(window);
}

STestShot CTestXServer::Screenshot(const std::string& window) const {
    STestShot shot;
    std::string geometry = Shell("xdotool getwindowgeometry " + window);
    size_t at = geometry.find("Geometry: ");
    // xdotool prints "Geometry: WxH"; output without that pattern gives an empty shot.
    if (at == std::string::npos ||
        std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &shot.width, &shot.height) != 2)
        return STestShot();
    // The file name carries the pid, so parallel test processes do not overwrite each other's
    // pictures.
    std::string file = "/tmp/tessarak-shot-" + std::to_string(getpid()) + ".rgb";
    // "rgb:" with "-depth 8" writes raw 8-bit red, green and blue bytes with no header, which is
    // the layout STestShot expects.
    Shell("import -window " + window + " -depth 8 rgb:" + file + " 2>/dev/null");
    std::ifstream in(file, std::ios::binary);
    shot.rgb.assign(std::istreambuf_iterator<char>(in), {});
    // The file is removed before checking, so a failed shot leaves nothing in /tmp.
    std::remove(file.c_str());
    // A short or missing file fails Valid, since it holds fewer than width*height*3 bytes.
    if (!shot.Valid()) return STestShot();
    return shot;
}

bool Test_OnPath(const char* tool) {
    std::string out;
    Test_RunShell(std::string("command -v ") + tool, &out, false);
    // command -v prints the tool's path only when it is found, so empty output means it is absent.
    return !out.empty();
}

STestShot Test_ShotUntil(const CTestXServer& x, const std::string& window,
                         const std::function<bool(const STestShot&)>& check, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    STestShot shot;
    // The loop body runs at least once, so even 0 seconds gives one shot; the same check and sleep
    // repeat until the deadline.
    do {
        shot = x.Screenshot(window);
        // The check is called only on a valid 640-wide shot, so frames of a window not yet at the
        // game's size are skipped.
        if (shot.Valid() && shot.width == 640 && check(shot)) return shot;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return shot;
}

void Test_ClickAt(const CTestXServer& x, const std::string& window, int px, int py) {
    // With --window, the point is taken relative to the window rather than the screen.
    x.Shell("xdotool mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py) +
            " click 1");
}

namespace {
// The few Xlib types the close request needs, as the X protocol's client
// library lays them out (taken through dlopen: no window-system header in
// the tests).
struct SXClientMessage {
    // The layout must stay as in Xlib's XClientMessageEvent, since XSendEvent reads it directly.
    int type;
    unsigned long serial;
    int sendEvent;
    void* display;
    unsigned long window;
    unsigned long messageType;
    int format;
    long data[5];
};
union UXEvent {
    SXClientMessage message;
    // Twenty-four longs pad the union to the size of Xlib's XEvent, so XSendEvent reads within the
    // object.
    long pad[24];
};
// Xlib's event type for ClientMessage.
constexpr int kClientMessage = 33;
}  // namespace

bool CTestXServer::CloseWindow(const std::string& window) const {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return false;
    using OpenFn = void* (*)(const char*);
    using AtomFn = unsigned long (*)(void*, const char*, int);
    using SendFn = int (*)(void*, unsigned long, int, long, UXEvent*);
    using DisplayFn = int (*)(void*);
    auto open = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
    auto atom = reinterpret_cast<AtomFn>(dlsym(x11, "XInternAtom"));
    auto send = reinterpret_cast<SendFn>(dlsym(x11, "XSendEvent"));
    auto flush = reinterpret_cast<DisplayFn>(dlsym(x11, "XFlush"));
    auto close = reinterpret_cast<DisplayFn>(dlsym(x11, "XCloseDisplay"));
    void* display = open && atom && send && flush && close ? open(m_display.c_str()) : nullptr;
    bool sent = false;
    if (display) {
        // Zero-initialised, so the serial, send-event flag and display fields are 0; the library
        // fills what it needs.
        UXEvent e{};
        e.message.type = kClientMessage;
        e.message.window = std::strtoul(window.c_str(), nullptr, 10);
        // A final argument of 0 lets XInternAtom create the atom if the server lacks it, so a real
        // atom always comes back.
        e.message.messageType = atom(display, "WM_PROTOCOLS", 0);
        e.message.format = 32;
        e.message.data[0] = static_cast<long>(atom(display, "WM_DELETE_WINDOW", 0));
        e.message.data[1] = 0;  // CurrentTime
        // A propagate flag of 0 and an empty event mask send the event to the client that created
        // the window. Success means only that the request was made, not that the window closed.
        sent = send(display, e.message.window, 0, 0, &e) != 0;
        // Flushed so the request leaves the client before the connection is closed.
        flush(display);
        close(display);
    }
    dlclose(x11);
    return sent;
}
