#pragma once
// An OpenGL ES 2 context with no display for tests and benchmarks: Mesa's
// EGL on its surfaceless platform (llvmpipe, no window system, no device
// needed), else an EGL device, else the default display, with a pbuffer of
// the size asked for current on the calling thread. What the Java side's
// GLSurfaceView gives the Android library, made here by hand.
#include <string>

namespace kf::test {

class EglSurface {
public:
    // Makes the context current with a width x height pbuffer (a new one
    // when the size differs from the last), creating the context when there
    // is none. False when EGL gives none; problem() says what was tried.
    static bool makeCurrent(int width, int height);
    // Destroys the context and its pbuffer, as Android does while the app
    // is in the background: the next makeCurrent makes a new context.
    static void loseContext();
    // Leaves the calling thread with no current context (the context stays).
    static void releaseCurrent();
    // Which EGL platform gave the display ("surfaceless", "device" or
    // "default"), empty before the first success.
    static const std::string& platform();
    static const std::string& problem();
};

}  // namespace kf::test
