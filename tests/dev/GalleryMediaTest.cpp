// The gallery's media strip: its armatures keep playing their movements
// through the event loop, and its button starts a sound effect.
#include <gtest/gtest.h>

#include "desktop/dev/GalleryMedia.h"
#include "engine/media/Armature.h"
#include "engine/media/Audio.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"
#include "tests/support/Harness.h"

namespace {

template <class T>
std::vector<T*> allBelow(kf::Node* root)
{
    std::vector<T*> out;
    for (const auto& c : root->getChildren()) {
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (T* t : allBelow<T>(c.get())) out.push_back(t);
    }
    return out;
}

using GalleryMedia = kf::test::SceneTest;

TEST_F(GalleryMedia, ArmaturesKeepMovingAndTheButtonPlaysASound)
{
    kf::Audio::getInstance()->reset();
    kf::Scene* scene = runScene(kf::Scene::create());
    dev::addMediaGallery(scene, kf::Rect(335, 0, 310, 52));

    auto arms = allBelow<kf::Armature>(scene);
    ASSERT_EQ(arms.size(), 3u);
    EXPECT_EQ(arms[0]->getAnimation()->getCurrentMovementID(), "walk");
    EXPECT_EQ(arms[1]->getAnimation()->getCurrentMovementID(), "attack");
    EXPECT_EQ(arms[2]->getAnimation()->getCurrentMovementID(), "die");
    EXPECT_GT(arms[0]->getContentSize().height, 20);
    advance(2.0);
    // Two seconds on: the ones played once were started again by their
    // complete events and are still going.
    for (auto* a : arms)
        EXPECT_TRUE(a->getAnimation()->isPlaying()) << a->getAnimation()->getCurrentMovementID();

    auto items = allBelow<kf::MenuItemSprite>(scene);
    ASSERT_EQ(items.size(), 1u);
    items[0]->activate();
    items[0]->activate();
    EXPECT_EQ(kf::Audio::getInstance()->getEffectsStarted(),
              (std::vector<std::string>{"soundnew/BigButtonClick.ogg", "soundnew/BigButtonClick.ogg"}));
    kf::Audio::getInstance()->reset();
}

}  // namespace
