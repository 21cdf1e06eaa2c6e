#pragma once
// The moving-sprites scene of the benchmarks: N textured 32 x 32 sprites
// bouncing, turning and fading over the 800 x 480 design area, moved by
// their layer's update.
#include <algorithm>
#include <random>
#include <vector>

#include "engine/render/Sprite.h"
#include "engine/scene/Layer.h"

namespace bench {

constexpr float kW = 800, kH = 480, kDt = 1.0f / 60;

struct Mover {
    float x, y, vx, vy, angle, spin, fade;
    int opacity;
};

inline std::vector<Mover> makeMovers(int n)
{
    std::mt19937 rng(42);  // visual jitter only
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<Mover> m(static_cast<size_t>(n));
    for (auto& s : m)
        s = {u(rng) * kW,  u(rng) * kH,           (u(rng) - 0.5f) * 200,        (u(rng) - 0.5f) * 200,
             u(rng) * 360, (u(rng) - 0.5f) * 180, u(rng) > 0.5f ? 1.0f : -1.0f, 40 + int(u(rng) * 215)};
    return m;
}

// One step of motion: bounce inside the screen, turn, fade in and out.
inline void move(Mover& s)
{
    s.x += s.vx * kDt;
    s.y += s.vy * kDt;
    if (s.x < 0 || s.x > kW) s.vx = -s.vx;
    if (s.y < 0 || s.y > kH) s.vy = -s.vy;
    s.angle += s.spin * kDt;
    s.opacity += int(s.fade * 3);
    if (s.opacity >= 255 || s.opacity <= 30) {
        s.fade = -s.fade;
        s.opacity = std::clamp(s.opacity, 30, 255);
    }
}

inline kf::Ref<kf::Texture> picture()
{
    return kf::Texture::createWithPixels(32, 32, [](int x, int y) {
        return kf::Color4B{uint8_t(x * 8), uint8_t(y * 8), 200, 255};
    });
}

class Field : public kf::Layer {
public:
    static kf::Ref<Field> create() { return kf::makeInit<Field>(); }
    void update(float) override
    {
        for (size_t i = 0; i < movers.size(); ++i) {
            Mover& m = movers[i];
            move(m);
            kf::Sprite* s = sprites[i].get();
            s->setPosition(m.x, m.y);
            s->setRotation(m.angle);
            s->setOpacity(uint8_t(m.opacity));
        }
    }
    std::vector<Mover> movers;
    std::vector<kf::Ref<kf::Sprite>> sprites;
};

// A scene of `n` moving sprites sharing one picture.
inline kf::Ref<kf::Scene> movingSprites(int n)
{
    kf::Ref<kf::Texture> tex = picture();
    kf::Ref<kf::Scene> scene = kf::Scene::create();
    kf::Ref<Field> field = Field::create();
    field->movers = makeMovers(n);
    for (int i = 0; i < n; ++i) {
        kf::Ref<kf::Sprite> s = kf::Sprite::createWithTexture(tex);
        field->addChild(s);
        field->sprites.push_back(s);
    }
    field->scheduleUpdate();
    scene->addChild(field);
    return scene;
}

}  // namespace bench
