// The gallery's media strip: its armatures keep playing their movements
// through the event loop, and its button starts a sound effect.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/media/Armature.h"
#include "engine/media/Audio.h"
#include "engine/media/GalleryMedia.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"

namespace {

template <class T>
std::vector<T*> find(kf::Node* root)
{
    std::vector<T*> out;
    for (const auto& c : root->getChildren()) {
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (T* t : find<T>(c.get())) out.push_back(t);
    }
    return out;
}

TEST(GalleryMedia, ArmaturesKeepMovingAndTheButtonPlaysASound)
{
    kf::setLogSink([](const std::string&) {});
    kf::Director::getInstance()->reset();
    kf::Audio::getInstance()->reset();
    auto scene = kf::Scene::create();
    kf::addMediaGallery(scene.get(), kf::Rect(335, 0, 310, 52));
    kf::Director::getInstance()->runWithScene(scene);

    auto arms = find<kf::Armature>(scene.get());
    ASSERT_EQ(arms.size(), 3u);
    EXPECT_EQ(arms[0]->getAnimation()->getCurrentMovementID(), "walk");
    EXPECT_EQ(arms[1]->getAnimation()->getCurrentMovementID(), "attack");
    EXPECT_EQ(arms[2]->getAnimation()->getCurrentMovementID(), "die");
    EXPECT_GT(arms[0]->getContentSize().height, 20);
    for (int i = 0; i < 120; ++i) kf::Director::getInstance()->stepFrame();
    // Two seconds on: the ones played once were started again by their
    // complete events and are still going.
    for (auto* a : arms) EXPECT_TRUE(a->getAnimation()->isPlaying()) << a->getAnimation()->getCurrentMovementID();

    auto items = find<kf::MenuItemSprite>(scene.get());
    ASSERT_EQ(items.size(), 1u);
    items[0]->activate();
    items[0]->activate();
    EXPECT_EQ(kf::Audio::getInstance()->getEffectsStarted(),
              (std::vector<std::string>{"soundnew/BigButtonClick.ogg", "soundnew/BigButtonClick.ogg"}));

    scene = nullptr;
    kf::Director::getInstance()->reset();
    kf::Audio::getInstance()->reset();
    kf::setLogSink({});
}

}  // namespace
