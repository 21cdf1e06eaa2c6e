#pragma once
// The scene renderer of the director: an SDL renderer on a window or on an
// offscreen software surface, and the render context it draws with. Each
// frame clears the output, fits the design area whole into it (letterbox
// bars are black) and draws the running scene back to front.
#include <SDL.h>

#include <memory>
#include <string>

#include "engine/render/RenderContext.h"
#include "engine/render/RenderDevice.h"
#include "engine/scene/Director.h"

namespace kf {

class Renderer : public SceneRenderer {
public:
    // A software renderer drawing into a w x h pixel surface (headless runs,
    // screenshots, tests). Null when SDL cannot make it.
    static std::unique_ptr<Renderer> createOffscreen(int width, int height);
    // A renderer for the window (accelerated with vsync when available,
    // software otherwise).
    static std::unique_ptr<Renderer> createForWindow(SDL_Window* window);
    // Drawing through a render device (OpenGL ES: engine/render/gles), which
    // the renderer keeps. Its host shows the frames (present does nothing).
    static std::unique_ptr<Renderer> createWithDevice(std::unique_ptr<RenderDevice> device);
    ~Renderer() override;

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
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<RenderDevice> device_;  // outlives context_
    std::unique_ptr<RenderContext> context_;
};

}  // namespace kf
