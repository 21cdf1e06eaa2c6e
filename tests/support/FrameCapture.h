#pragma once
// Pictures of what the running scene draws, for tests that judge a screen by
// its pixels: an offscreen software renderer of the 800 x 480 design size
// installed in the director for the capture's lifetime. capture() draws the
// running scene once (without moving time) and returns the frame.
//
//   kf::test::FrameCapture frames;
//   kf::test::Frame a = frames.capture();
//   label->setVisible(false);
//   kf::Rect box = kf::test::changedBox(a, frames.capture());  // where the label drew
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"

namespace kf::test {

// One frame's pixels (RGBA); coordinates in design points, origin bottom
// left, as nodes are placed.
struct Frame {
    int width = 0, height = 0;
    std::vector<Color4B> pixels;  // row 0 is the top of the screen
    Color4B at(int x, int y) const { return pixels[size_t(height - 1 - y) * size_t(width) + size_t(x)]; }
    bool empty() const { return pixels.empty(); }
};

class FrameCapture {
public:
    FrameCapture() : renderer_(Renderer::createOffscreen(800, 480))
    {
        Director::getInstance()->setRenderer(renderer_.get());
        Director::getInstance()->setFrameSize(Size(800, 480));
    }
    ~FrameCapture() { Director::getInstance()->setRenderer(nullptr); }
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    Frame capture()
    {
        Frame f;
        Scene* scene = Director::getInstance()->getRunningScene();
        if (!renderer_ || !scene) return f;
        renderer_->render(scene);
        SDL_Surface* s = renderer_->readDesignArea();
        if (!s) return f;
        f.width = s->w;
        f.height = s->h;
        f.pixels.resize(size_t(s->w) * size_t(s->h));
        for (int y = 0; y < s->h; ++y)
            std::memcpy(&f.pixels[size_t(y) * size_t(s->w)],
                        static_cast<const char*>(s->pixels) + y * s->pitch, size_t(s->w) * sizeof(Color4B));
        SDL_FreeSurface(s);
        return f;
    }

private:
    std::unique_ptr<Renderer> renderer_;
};

// The smallest box (design points) holding every pixel that differs between
// two frames of the same size; an empty rect when none does.
inline Rect changedBox(const Frame& a, const Frame& b)
{
    int minX = a.width, minY = a.height, maxX = -1, maxY = -1;
    if (a.width != b.width || a.height != b.height) return Rect();
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a.at(x, y) == b.at(x, y))) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    if (maxX < 0) return Rect();
    return Rect(float(minX), float(minY), float(maxX - minX + 1), float(maxY - minY + 1));
}

}  // namespace kf::test
