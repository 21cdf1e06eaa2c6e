#pragma once
// Drawing tests: a scene test with an offscreen software renderer of the
// design size, a temporary asset folder on the search path for pictures the
// test writes, and pixel reads in design points (origin bottom left).
//
// Built with KF_RENDER_ON_GLES (the program test_render_gles), the same tests
// draw through the OpenGL ES 2 device on an EGL pbuffer instead.
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "engine/platform/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/Texture.h"
#include "tests/support/Harness.h"

#if defined(KF_RENDER_ON_GLES)
#include "engine/render/gles/GlesDevice.h"
#include "tests/gles/EglSurface.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define KF_IGNORE_LEAKS_BEGIN() __lsan_disable()
#define KF_IGNORE_LEAKS_END() __lsan_enable()
#else
#define KF_IGNORE_LEAKS_BEGIN()
#define KF_IGNORE_LEAKS_END()
#endif

namespace kf {
// Pixels in failure messages.
inline std::ostream& operator<<(std::ostream& os, const Color4B& c)
{
    return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}
}  // namespace kf

namespace kf::test {

class RenderTest : public SceneTest {
protected:
    RenderTest()
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("kf_render_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        std::filesystem::create_directories(dir_);
        savedPaths_ = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->setSearchPaths({dir_.string()});
        TextureCache::getInstance()->removeAll();
        SpriteFrameCache::getInstance()->removeAll();
        useRenderer(800, 480);
    }
    ~RenderTest() override
    {
        Director::getInstance()->setRenderer(nullptr);
        renderer_.reset();
        if (window_) SDL_DestroyWindow(window_);
        TextureCache::getInstance()->removeAll();
        if (leaksIgnored_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            KF_IGNORE_LEAKS_END();
        }
        SpriteFrameCache::getInstance()->removeAll();
        FileUtils::getInstance()->setSearchPaths(savedPaths_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Replaces the output with a w x h pixel target; the director's frame
    // size follows, as the desktop program does on a resize.
    void useRenderer(int w, int h)
    {
        Director::getInstance()->setRenderer(nullptr);
        renderer_.reset();
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
#if defined(KF_RENDER_ON_GLES)
        // Sampled nearest, as the offscreen renderer samples: these tests
        // look at the pixels where stretched pieces meet.
        ASSERT_TRUE(EglSurface::makeCurrent(w, h)) << EglSurface::problem();
        std::unique_ptr<GlesDevice> device = GlesDevice::create(w, h);
        ASSERT_TRUE(device);
        device->setSmoothTextures(false);
        renderer_ = Renderer::createWithDevice(std::move(device));
#else
        renderer_ = Renderer::createOffscreen(w, h);
#endif
        ASSERT_TRUE(renderer_);
        Director::getInstance()->setRenderer(renderer_.get());
        Director::getInstance()->setFrameSize(Size(float(w), float(h)));
    }

    // Replaces the output with a hidden window's renderer: by default the
    // accelerated one (OpenGL under SDL's offscreen video driver). False
    // when there is none.
    bool useWindowRenderer(int w, int h, RendererBackend backend = RendererBackend::Gpu)
    {
        Director::getInstance()->setRenderer(nullptr);
        renderer_.reset();
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        // The system's OpenGL driver keeps allocations of its own for the
        // life of the process; leak checking pauses while a window is used
        // (the same drawing code is checked with the software renderer).
        if (!leaksIgnored_) {
            KF_IGNORE_LEAKS_BEGIN();
            leaksIgnored_ = true;
        }
        bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (ok) window_ = SDL_CreateWindow("test", 0, 0, w, h, SDL_WINDOW_HIDDEN);
        if (window_) renderer_ = Renderer::createForWindow(window_, backend);
        if (!renderer_) return false;
        Director::getInstance()->setRenderer(renderer_.get());
        Director::getInstance()->setFrameSize(renderer_->getOutputSize());
        return true;
    }

    // Writes a PNG picture into the test's asset folder.
    void writePicture(const std::string& name, int w, int h, const std::function<Color4B(int x, int y)>& pixel)
    {
        Ref<Texture> t = Texture::createWithPixels(w, h, pixel);
        ASSERT_TRUE(t);
        ASSERT_EQ(IMG_SavePNG(t->getSurface(), (dir_ / name).string().c_str()), 0) << IMG_GetError();
    }
    void writeFile(const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(FileUtils::writeStringToFile(text, (dir_ / name).string()));
    }
    void writeSolid(const std::string& name, int w, int h, Color4B c)
    {
        writePicture(name, w, h, [c](int, int) { return c; });
    }

    // Draws one frame (no time passes) and keeps the design area's pixels.
    void frame()
    {
        step(0);
        shot_.reset(renderer_->readDesignArea());
        ASSERT_TRUE(shot_);
    }
    // The last frame's pixel at a design point (y up).
    Color4B at(float x, float y) const
    {
        const SDL_Surface* s = shot_.get();
        int px = int(x), py = s->h - 1 - int(y);
        if (px < 0 || py < 0 || px >= s->w || py >= s->h) return {0, 0, 0, 0};
        const auto* p = static_cast<const uint8_t*>(s->pixels) + py * s->pitch + px * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // A raw output pixel (origin top left), for letterbox tests.
    Color4B outputPixel(int x, int y) const
    {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_Rect r{x, y, 1, 1};
        SDL_RenderReadPixels(renderer_->sdl(), &r, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch);
        const auto* p = static_cast<const uint8_t*>(s->pixels);
        Color4B c{p[0], p[1], p[2], p[3]};
        SDL_FreeSurface(s);
        return c;
    }
    static bool near(Color4B a, Color4B b, int tolerance = 12)
    {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }

    std::filesystem::path dir_;
    std::unique_ptr<Renderer> renderer_;
    SDL_Window* window_ = nullptr;
    bool leaksIgnored_ = false;

private:
    struct SurfaceFree {
        void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
    };
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    std::vector<std::string> savedPaths_;
    std::unique_ptr<SDL_Surface, SurfaceFree> shot_;
};

constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kGreen{0, 255, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};
constexpr Color4B kWhite{255, 255, 255, 255};
constexpr Color4B kBlack{0, 0, 0, 255};

}  // namespace kf::test
