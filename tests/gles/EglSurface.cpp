/*
 * Gives the tests an OpenGL ES 2 context that draws into an off-screen pbuffer, with no window.
 * makeCurrent does all the set-up on demand: it opens a display and picks a config, then creates
 * the context and a surface of the requested size, and reuses whatever already exists. All of it
 * lives in one State shared by the whole process. A failed step stores its reason there and makes
 * makeCurrent return false, after which problem() has the text.
 */
#include "tests/gles/EglSurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

namespace kf::test {

namespace {

// Config belongs to the display and is chosen while that is being opened; width and height
// describe the current surface and are 0 when there is none.
struct State {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0, height = 0;
    std::string platform, problem;
};

// A function-local static, so it is built on first use, whatever the order in which other static
// objects are initialised.
State& state()
{
    static State s;
    return s;
}

bool hasExtension(EGLDisplay display, const char* name)
{
    // With EGL_NO_DISPLAY this asks for the client extensions, those that exist before a display
    // is opened. A null answer counts as having none.
    const char* all = eglQueryString(display, EGL_EXTENSIONS);
    if (!all) return false;
    const size_t n = std::strlen(name);
    // Only whole words match: a name that is the beginning of a longer one is followed by neither
    // a space nor the end. The search then goes on one character further.
    for (const char* p = std::strstr(all, name); p; p = std::strstr(p + 1, name))
        if ((p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// eglGetError also resets the error, so this must be called right after the failing call and once.
std::string eglError(const char* what)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%x)", what, unsigned(eglGetError()));
    return text;
}

// An initialised display with a pbuffer config for OpenGL ES 2 with an
// 8-bit stencil; EGL_NO_DISPLAY (and a note in `why`) when this one has none.
EGLDisplay tryDisplay(EGLDisplay display, const char* name, std::string& why)
{
    if (display == EGL_NO_DISPLAY) {
        why += std::string(name) + ": no display; ";
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        why += std::string(name) + ": " + eglError("eglInitialize") + "; ";
        return EGL_NO_DISPLAY;
    }
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_STENCIL_SIZE,
                                 8,
                                 EGL_NONE};
    EGLint count = 0;
    // eglChooseConfig succeeds even when nothing matches, hence the check of count. The config is
    // stored in the shared state directly.
    if (!eglChooseConfig(display, attributes, &state().config, 1, &count) || count < 1) {
        why += std::string(name) + ": no pbuffer config for OpenGL ES 2 with a stencil; ";
        // The display was initialised above, so a rejected one is shut down before the next is
        // tried.
        eglTerminate(display);
        return EGL_NO_DISPLAY;
    }
    state().platform = name;
    return display;
}

// Tries the surfaceless platform, then up to eight devices in turn, then the default display, and
// returns the first that tryDisplay accepts. Each miss adds its reason to `why`, which is reported
// only if all fail.
EGLDisplay openDisplay(std::string& why)
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // A function pointer alone does not prove support, as eglGetProcAddress may return one for an
    // extension that is not offered.
    if (getPlatformDisplay && hasExtension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay d =
            tryDisplay(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr),
                       "surfaceless", why);
        if (d != EGL_NO_DISPLAY) return d;
    } else {
        why += "surfaceless: EGL_MESA_platform_surfaceless not offered; ";
    }
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (getPlatformDisplay && queryDevices && hasExtension(EGL_NO_DISPLAY, "EGL_EXT_platform_device")) {
        EGLDeviceEXT devices[8];
        EGLint n = 0;
        if (queryDevices(8, devices, &n) && n > 0) {
            for (EGLint i = 0; i < n; ++i) {
                EGLDisplay d = tryDisplay(getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr),
                                          "device", why);
                if (d != EGL_NO_DISPLAY) return d;
            }
        } else {
            why += "device: no EGL device; ";
        }
    } else {
        why += "device: EGL_EXT_platform_device not offered; ";
    }
    return tryDisplay(eglGetDisplay(EGL_DEFAULT_DISPLAY), "default", why);
}

void dropSurface()
{
    State& s = state();
    if (s.surface != EGL_NO_SURFACE) {
        // EGL puts off destroying a surface that is still current, so it is released first. The
        // context itself stays alive.
        eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroySurface(s.display, s.surface);
        s.surface = EGL_NO_SURFACE;
    }
    s.width = s.height = 0;
}

}  // namespace

// Asking for the same size again only rebinds. Going from 64 x 64 to 128 x 64 replaces the surface
// but keeps the context, and with it the textures and programs. A display that failed to open is
// tried again on the next call.
bool EglSurface::makeCurrent(int width, int height)
{
    State& s = state();
    if (s.display == EGL_NO_DISPLAY) {
        std::string why;
        s.display = openDisplay(why);
        if (s.display == EGL_NO_DISPLAY) {
            s.problem = "no EGL display with OpenGL ES 2: " + why;
            return false;
        }
    }
    if (s.context == EGL_NO_CONTEXT) {
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        s.context = eglCreateContext(s.display, s.config, EGL_NO_CONTEXT, attributes);
        if (s.context == EGL_NO_CONTEXT) {
            s.problem = eglError("eglCreateContext");
            return false;
        }
    }
    if (s.surface == EGL_NO_SURFACE || s.width != width || s.height != height) {
        dropSurface();
        const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        s.surface = eglCreatePbufferSurface(s.display, s.config, attributes);
        if (s.surface == EGL_NO_SURFACE) {
            s.problem = eglError("eglCreatePbufferSurface");
            return false;
        }
        // Recorded only once the surface exists; after a failure the size stays 0.
        s.width = width;
        s.height = height;
    }
    if (!eglMakeCurrent(s.display, s.surface, s.surface, s.context)) {
        s.problem = eglError("eglMakeCurrent");
        return false;
    }
    return true;
}

// Destroys the surface and the context but keeps the display and config, so the next makeCurrent
// starts with a new context in which no earlier GL object exists.
void EglSurface::loseContext()
{
    State& s = state();
    if (s.display == EGL_NO_DISPLAY) return;
    dropSurface();
    if (s.context != EGL_NO_CONTEXT) eglDestroyContext(s.display, s.context);
    s.context = EGL_NO_CONTEXT;
}

// Unbinds without destroying, so a later makeCurrent gets the same context back.
void EglSurface::releaseCurrent()
{
    if (state().display != EGL_NO_DISPLAY)
        eglMakeCurrent(state().display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// One of "surfaceless", "device" or "default", and empty until a display has been accepted.
const std::string& EglSurface::platform()
{
    return state().platform;
}

// Meaningful after makeCurrent has returned false.
const std::string& EglSurface::problem()
{
    return state().problem;
}

}  // namespace kf::test
