#pragma once
// The scene renderer of the director: an SDL renderer on a window or on an
// offscreen software surface, and the render context it draws with. Each
// frame clears the output, fits the design area whole into it (letterbox
// bars are black) and draws the running scene back to front.
//
// A window is drawn by one of its backends (chosen in one place,
// Renderer::createForWindow):
//   Gpu       SDL's accelerated renderer (SDL_RenderGeometry on the graphics
//             card), with vsync where it has it.
//   Software  our own rasteriser draws into a picture in memory, as the
//             offscreen renderer does, and the frame goes to the window's
//             own surface (SDL_GetWindowSurface; no SDL renderer): drawn
//             there in place when the window keeps our byte order, else
//             copied over in one pass, red and blue swapped several pixels
//             a step (X11's usual order; SDL's conversion goes byte by
//             byte). SDL_HINT_FRAMEBUFFER_ACCELERATION is "0", so the
//             window's pixels go straight to the display and no OpenGL
//             stack is loaded for them.
// Auto takes the graphics card when the machine has one and SDL has a
// renderer for it that is not a rasteriser in software itself (Mesa's
// llvmpipe and the like), else Software. A further backend (another
// graphics API) is one more case of that choice.
#include <SDL.h>

#include <memory>
#include <string>

#include "engine/render/RenderContext.h"
#include "engine/render/RenderDevice.h"
#include "engine/scene/Director.h"

namespace kf {

enum class RendererBackend { Auto, Gpu, Software };

class Renderer : public SceneRenderer {
public:
    // "auto", "gpu" or "software"; false for anything else.
    static bool parseBackend(const std::string& name, RendererBackend& out);
    // "auto", "gpu" or "software".
    static const char* backendName(RendererBackend backend);

    // A software renderer drawing into a w x h pixel surface (headless runs,
    // screenshots, tests). Null when SDL cannot make it.
    static std::unique_ptr<Renderer> createOffscreen(int width, int height);
    // A renderer for the window with the backend asked for (see above); null
    // (logged) when it cannot be made. Gpu takes SDL's accelerated renderer
    // whatever draws it (llvmpipe included) and fails where there is none.
    static std::unique_ptr<Renderer> createForWindow(SDL_Window* window,
                                                     RendererBackend backend = RendererBackend::Auto);
    // Drawing through a render device (OpenGL ES: engine/render/gles), which
    // the renderer keeps. Its host shows the frames (present does nothing).
    static std::unique_ptr<Renderer> createWithDevice(std::unique_ptr<RenderDevice> device);
    ~Renderer() override;
    // The backend drawing the window (Software for the offscreen renderer).
    RendererBackend backend() const { return backend_; }

    void render(Scene* scene) override;
    void present();

    RenderContext& context() { return *context_; }
    SDL_Renderer* sdl() const { return renderer_; }
    RenderDevice* device() const { return device_.get(); }
    // Output size in pixels (the window's drawable size, not its points).
    Size getOutputSize() const;
    // The design area of the last frame as an RGBA surface (caller frees).
    SDL_Surface* readDesignArea();
    // Writes the design area of the last frame as PNG; false (logged) on failure.
    bool saveScreenshot(const std::string& file);

    // A window position in points (what mouse events report) as output
    // pixels: on HiDPI screens the drawable has more pixels than the window
    // has points. The director turns pixels into design points.
    static Vec2 windowPointToPixels(Vec2 point, Size windowPoints, Size outputPixels);

private:
    Renderer() = default;
    static std::unique_ptr<Renderer> createGpu(SDL_Window* window, bool refuseSoftwareGl);
    static std::unique_ptr<Renderer> createSoftware(SDL_Window* window);
    // The picture in memory of w x h with its SDL renderer and our context;
    // in `pixels` (rows `pitch` bytes apart) when given, else of its own.
    bool makePicture(int width, int height, void* pixels = nullptr, int pitch = 0);
    // Software window: the picture follows the window's surface (in it,
    // when the byte order allows).
    void fitPictureToWindow();

    RendererBackend backend_ = RendererBackend::Software;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<RenderDevice> device_;  // outlives context_
    std::unique_ptr<RenderContext> context_;
    // Software window: the window and its surface (SDL owns it).
    SDL_Window* window_ = nullptr;
    SDL_Surface* shown_ = nullptr;
    bool inPlace_ = false;      // the picture is the window's surface
    bool swapRedBlue_ = false;  // the window has red and blue the other way round
};

}  // namespace kf
