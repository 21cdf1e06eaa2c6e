// ScaleMenuItem (the pressed picture grows around the button's centre) and
// MyMenu (a release 10 points away is a drag and presses nothing).
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "game/app/MyMenu.h"
#include "game/app/ScaleMenuItem.h"
#include "tests/support/Harness.h"

namespace {

kf::Ref<kf::Sprite> picture(int w, int h)
{
    kf::Ref<kf::Texture> t =
        kf::Texture::createWithPixels(w, h, [](int, int) { return kf::Color4B(200, 100, 50, 255); }, "button");
    return kf::Sprite::createWithTexture(t);
}

// Counts the presses it receives.
class Presses : public kf::Layer {
public:
    static kf::Ref<Presses> create() { return kf::makeInit<Presses>(); }
    void onPress(kf::Object* sender)
    {
        ++count;
        last = sender;
    }
    int count = 0;
    kf::Object* last = nullptr;
};

}  // namespace

class MenuWidgets : public kf::test::SceneTest {
protected:
    // A layer with a menu at the origin holding one 100 x 40 button at (200, 100).
    template <class MenuT>
    ScaleMenuItem* build(kf::Ref<MenuT> menu)
    {
        presses = Presses::create();
        kf::Ref<ScaleMenuItem> item = ScaleMenuItem::create(picture(100, 40), presses.get(), &Presses::onPress);
        item->setPosition(200, 100);
        menu->setPosition(0, 0);
        menu->addChild(item);
        presses->addChild(menu);
        runNode(presses);
        return item.get();
    }
    kf::Ref<Presses> presses;
};

TEST_F(MenuWidgets, ScaleMenuItemShowsACentredLargerCopyWhilePressed)
{
    ScaleMenuItem* item = build(kf::Menu::create());
    kf::Node* normal = item->getChildByTag(ScaleMenuItem::kNormalTag);
    kf::Node* selected = item->getChildByTag(ScaleMenuItem::kSelectedTag);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(item->getChildByTag(ScaleMenuItem::kDisabledTag), nullptr);
    EXPECT_EQ(item->getContentSize().width, 100);
    EXPECT_EQ(item->getContentSize().height, 40);
    EXPECT_FLOAT_EQ(selected->getScaleX(), 1.1f);
    EXPECT_FLOAT_EQ(selected->getScaleY(), 1.1f);
    // Both pictures share the button's centre.
    for (kf::Node* n : {normal, selected}) {
        EXPECT_FLOAT_EQ(n->getPositionX(), 50);
        EXPECT_FLOAT_EQ(n->getPositionY(), 20);
        EXPECT_FLOAT_EQ(n->getAnchorPoint().x, 0.5f);
        EXPECT_EQ(n->getZOrder(), 0);
    }
    auto* copy = dynamic_cast<kf::Sprite*>(selected);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTexture(), dynamic_cast<kf::Sprite*>(normal)->getTexture());
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(selected->isVisible());

    touchBegin({210, 95});
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(selected->isVisible());
    EXPECT_EQ(presses->count, 0);
    touchEnd({210, 95});
    EXPECT_EQ(presses->count, 1);
    EXPECT_EQ(presses->last, item);
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(selected->isVisible());
}

TEST_F(MenuWidgets, ScaleMenuItemReleasedOffTheButtonDoesNothing)
{
    build(kf::Menu::create());
    touchBegin({200, 100});
    touchMove({400, 300});
    touchEnd({400, 300});
    EXPECT_EQ(presses->count, 0);
}

TEST_F(MenuWidgets, ScaleMenuItemPictureSetters)
{
    ScaleMenuItem* item = build(kf::Menu::create());
    kf::Node* normal = item->getNormalImage();
    // The current normal picture offered again in any role changes nothing.
    item->setSelectedImage(kf::Ref<kf::Node>(normal));
    EXPECT_NE(item->getSelectedImage(), normal);
    item->setNormalImage(kf::Ref<kf::Node>(normal));
    EXPECT_EQ(item->getNormalImage(), normal);
    EXPECT_EQ(item->getChildrenCount(), 2u);
    // A disabled picture is centred like the others and shown while disabled.
    kf::Ref<kf::Sprite> grey = picture(60, 20);
    item->setDisabledImage(grey);
    EXPECT_EQ(item->getChildByTag(ScaleMenuItem::kDisabledTag), grey.get());
    EXPECT_FLOAT_EQ(grey->getPositionX(), 50);
    EXPECT_FLOAT_EQ(grey->getPositionY(), 20);
    item->setEnabled(false);
    EXPECT_TRUE(grey->isVisible());
    EXPECT_FALSE(normal->isVisible());
    // Replacing a picture removes the previous one of that role.
    kf::Ref<kf::Sprite> other = picture(60, 20);
    item->setDisabledImage(other);
    EXPECT_EQ(grey->getParent(), nullptr);
    EXPECT_EQ(item->getChildrenCount(), 3u);
}

TEST_F(MenuWidgets, ScaleMenuItemNeedsAPicture)
{
    EXPECT_EQ(ScaleMenuItem::create(nullptr, kf::MenuCallback()), nullptr);
}

TEST_F(MenuWidgets, MyMenuDropsDragsOfTenPoints)
{
    struct Case {
        kf::Vec2 end;
        int presses;
    };
    const kf::Vec2 start(200, 100);
    const Case cases[] = {
        {{209.9f, 109.9f}, 1}, {{190.1f, 90.1f}, 1}, {{210, 100}, 0},
        {{200, 110}, 0},       {{190, 100}, 0},      {{200, 90}, 0},
    };
    for (const auto& c : cases) {
        ScaleMenuItem* item = build(MyMenu::create());
        touchBegin(start);
        touchMove(c.end);
        touchEnd(c.end);
        EXPECT_EQ(presses->count, c.presses) << c.end.x << "," << c.end.y;
        // After a dropped touch the menu waits for the next one, which works.
        EXPECT_TRUE(item->getNormalImage()->isVisible());
        tap(start);
        EXPECT_EQ(presses->count, c.presses + 1) << c.end.x << "," << c.end.y;
        endScene();
    }
}

TEST_F(MenuWidgets, MyMenuComesAfterLayersOfLowerPriority)
{
    kf::Ref<MyMenu> menu = MyMenu::create();
    EXPECT_EQ(menu->getTouchPriority(), MyMenu::kTouchPriority);
    build(menu);
    // A scrolling layer at priority 0 that claims the touch without
    // swallowing still lets the menu see it; one that swallows takes it.
    kf::Ref<kf::test::RecordingLayer> scroller = kf::test::RecordingLayer::create(0, true, true);
    presses->addChild(scroller);
    tap({200, 100});
    EXPECT_EQ(presses->count, 0);
    EXPECT_EQ(scroller->events, (std::vector<std::string>{"began", "ended"}));
}
