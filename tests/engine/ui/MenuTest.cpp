// Menus under touch: what activates an item, what a disabled item or menu
// lets through, swallowing across priorities, the pressed picture, and
// colour and opacity passed on to the pictures.
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"
#include "tests/support/Harness.h"

namespace kf::test {
namespace {

// Counts activations and remembers the sender.
class Counter : public Layer {
public:
    static Ref<Counter> create() { return makeInit<Counter>(); }
    void hit(Object* sender)
    {
        ++hits;
        lastSender = sender;
    }
    int hits = 0;
    Object* lastSender = nullptr;
};

Ref<Node> box(float w, float h)
{
    Ref<Node> n = Node::create();
    n->setContentSize({w, h});
    return n;
}

class MenuTest : public SceneTest {
protected:
    void SetUp() override
    {
        counter = Counter::create();
        below = RecordingLayer::create(0, true, true);
        // An item of 100 x 50 centred at (200, 200) in a menu at the origin.
        item = MenuItemSprite::create(box(100, 50), box(100, 50), box(100, 50), MenuCallback(counter.get(), &Counter::hit));
        item->setPosition(200, 200);
        menu = Menu::create({item});
        menu->setPosition(0, 0);
        Ref<Scene> scene = Scene::create();
        scene->addChild(counter);
        scene->addChild(below);
        scene->addChild(menu, 1);
        runScene(scene);
    }
    Ref<Counter> counter;
    Ref<RecordingLayer> below;
    Ref<MenuItemSprite> item;
    Ref<Menu> menu;
};

TEST_F(MenuTest, ReleaseInsideActivatesOnceWithTheItemAsSender)
{
    tap({200, 200});
    EXPECT_EQ(counter->hits, 1);
    EXPECT_EQ(counter->lastSender, item.get());
    EXPECT_TRUE(below->events.empty());  // the menu swallowed it
    // A press that wanders inside the item still counts once.
    drag({160, 190}, {240, 210}, 5);
    EXPECT_EQ(counter->hits, 2);
}

TEST_F(MenuTest, ReleaseOutsideOrAPressOutsideDoesNothing)
{
    drag({200, 200}, {400, 400}, 3);  // pressed on the item, released away
    EXPECT_EQ(counter->hits, 0);
    EXPECT_TRUE(below->events.empty());
    touchBegin({200, 200});
    touchEnd({400, 400});  // lifted away without a move there first
    EXPECT_EQ(counter->hits, 0);
    tap({300, 200});  // outside the item: the menu does not claim it
    EXPECT_EQ(counter->hits, 0);
    EXPECT_EQ(below->events, (std::vector<std::string>{"began", "ended"}));
    // Leaving and coming back before the release counts again.
    touchBegin({200, 200});
    touchMove({400, 400});
    touchMove({210, 205});
    touchEnd({210, 205});
    EXPECT_EQ(counter->hits, 1);
}

TEST_F(MenuTest, PressedPictureShowsWhileTheFingerIsOnTheItem)
{
    Node* normal = item->getNormalImage();
    Node* pressed = item->getSelectedImage();
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(pressed->isVisible());
    touchBegin({200, 200});
    EXPECT_TRUE(pressed->isVisible());
    EXPECT_FALSE(normal->isVisible());
    touchMove({400, 400});
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(pressed->isVisible());
    touchMove({200, 200});
    EXPECT_TRUE(pressed->isVisible());
    touchEnd({200, 200});
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(pressed->isVisible());
}

TEST_F(MenuTest, DisabledItemsAndMenusTakeNothing)
{
    item->setEnabled(false);
    EXPECT_TRUE(item->getDisabledImage()->isVisible());
    EXPECT_FALSE(item->getNormalImage()->isVisible());
    tap({200, 200});
    EXPECT_EQ(counter->hits, 0);
    EXPECT_EQ(below->events.size(), 2u);  // passed on to the layer below
    item->setEnabled(true);
    menu->setEnabled(false);
    tap({200, 200});
    EXPECT_EQ(counter->hits, 0);
    EXPECT_EQ(below->events.size(), 4u);
    menu->setEnabled(true);
    menu->setVisible(false);
    tap({200, 200});
    EXPECT_EQ(counter->hits, 0);
    menu->setVisible(true);
    item->setVisible(false);
    tap({200, 200});
    EXPECT_EQ(counter->hits, 0);
    item->setVisible(true);
    tap({200, 200});
    EXPECT_EQ(counter->hits, 1);
}

TEST_F(MenuTest, LowerPriorityMenuGetsNothingTheUpperOneSwallowed)
{
    Ref<Counter> other = Counter::create();
    Ref<MenuItem> catcher = MenuItem::create(MenuCallback(other.get(), &Counter::hit));
    catcher->setContentSize({800, 480});  // a full-screen tap catcher at the centre
    Ref<Menu> lower = Menu::createWithItem(catcher);
    catcher->setPosition(0, 0);
    lower->setTouchPriority(-100);
    getRunningScene()->addChild(other);
    getRunningScene()->addChild(lower, 5);  // drawn above, but later in touch order
    tap({200, 200});
    EXPECT_EQ(counter->hits, 1);
    EXPECT_EQ(other->hits, 0);
    tap({600, 50});  // only the catcher is there
    EXPECT_EQ(other->hits, 1);
    EXPECT_EQ(other->lastSender, catcher.get());
    EXPECT_EQ(counter->hits, 1);
}

TEST_F(MenuTest, NewMenuSitsAtTheWindowCentre)
{
    Ref<Menu> m = Menu::create();
    EXPECT_EQ(m->getPosition(), Vec2(400, 240));
    EXPECT_EQ(m->getTouchPriority(), kMenuHandlerPriority);
    Ref<MenuItem> i = MenuItem::create(MenuCallback(counter.get(), &Counter::hit));
    i->setContentSize({20, 20});
    m->addChild(i);  // at the menu's origin: the window centre
    getRunningScene()->addChild(m);
    tap({405, 245});
    EXPECT_EQ(counter->hits, 1);
}

TEST_F(MenuTest, ItemRemovedByItsOwnCallbackIsSafe)
{
    struct Remover : public Layer {
        static Ref<Remover> create() { return makeInit<Remover>(); }
        void removeIt(Object* sender) { static_cast<Node*>(sender)->getParent()->removeFromParent(); }
    };
    Ref<Remover> r = Remover::create();
    item->setCallback(MenuCallback(r.get(), &Remover::removeIt));
    tap({200, 200});
    EXPECT_EQ(menu->getParent(), nullptr);
    tap({200, 200});  // nothing left to press
}

TEST_F(MenuTest, ColourAndOpacityReachTheItemsPictures)
{
    Ref<Sprite> normal = Sprite::create();
    Ref<MenuItemSprite> i = MenuItemSprite::create(normal, Sprite::create());
    menu->addChild(i);
    menu->setOpacity(100);
    EXPECT_EQ(normal->getDisplayedOpacity(), 100);
    i->setColor({255, 0, 0});
    EXPECT_EQ(normal->getDisplayedColor(), Color3B::red());
    i->setOpacity(128);
    EXPECT_EQ(normal->getDisplayedOpacity(), 100 * 128 / 255);
    // A picture set later gets the item's values too.
    Ref<Sprite> later = Sprite::create();
    i->setNormalImage(later);
    EXPECT_EQ(later->getDisplayedColor(), Color3B::red());
    EXPECT_EQ(normal->getParent(), nullptr);
}

TEST_F(MenuTest, ImageItemTakesItsSizeFromTheNormalPicture)
{
    Ref<MenuItemImage> i = MenuItemImage::create("absent-normal.png", "absent-pressed.png",
                                                 MenuCallback(counter.get(), &Counter::hit));
    EXPECT_EQ(i->getContentSize(), Size(TextureCache::kPlaceholderSize, TextureCache::kPlaceholderSize));
    EXPECT_EQ(i->getDisabledImage(), nullptr);
    i->setEnabled(false);
    EXPECT_TRUE(i->getNormalImage()->isVisible());  // no disabled picture: the normal one stays
}

}  // namespace
}  // namespace kf::test
