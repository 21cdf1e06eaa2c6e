// The shop of the upgrade screen: coin packs and treasure chests, both paid
// in crystals, on two pages chosen by the tabs on the left. It covers the
// whole window, is built once per dialog layer and then hidden and shown
// again.
//
// Steps: gotoShop (build or show; the coins page) -> shopChangePage (a tab,
// or the close button: backToCame) ... buyst / boxDo -> paid, granted and
// saved, or the short-of-crystals question (shopbuycyOk / shopbuycyFailed);
// chests go on into the draw, whose close button is boxDoBack.
#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Director.h"
#include "engine/ui/Menu.h"
#include "game/app/ScaleMenuItem.h"
#include "game/dialogs/DialogLayer.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

using namespace kf;

namespace {
// Page numbers index shopTable and shopPrices directly, so entry 0 of shopPrices stays empty.
constexpr int kCoinsPage = 1;
constexpr int kChestsPage = 2;
// Ten cells are built whatever the table holds. disThePage hides those without a good, and buyst
// rejects their tags.
constexpr int kCoinCells = 10;

// Tags in shopPanel: coin cells 10 to 19, the chest offers 100 and 101.
constexpr int kFirstCellTag = 10;
constexpr int kOneChestTag = 100;
constexpr int kTenChestsTag = 101;
// Tags in shopMenu.
constexpr int kCoinsTabTag = 11;
constexpr int kChestsTabTag = 12;
constexpr int kCloseTag = 20;
// Tags in a coin cell.
constexpr int kNameTag = 10;
constexpr int kPictureTag = 11;
constexpr int kPriceTag = 12;
constexpr int kCellMenuTag = 13;
// The value 20 also tags the close button and a chest offer's menu. They don't clash, because each
// lookup searches the children of one parent.
constexpr int kBadgeTag = 20;
// Tags of the chest offers' menus and buy buttons.
constexpr int kOneChestMenuTag = 20;
constexpr int kTenChestsMenuTag = 21;
constexpr int kOneChestButtonTag = 10;
constexpr int kTenChestsButtonTag = 11;

// The coin cells' texts, light on the dark cell.
constexpr Color3B kShopTextColor{255, 236, 190};

// Fields of a good kept in shopPrices: price, coins (or chest count),
// recommended flag.
constexpr size_t kPriceField = 0;
constexpr size_t kAmountField = 1;
constexpr size_t kFlagField = 2;

Ref<Label> shopLabel(const std::string& text)
{
    Ref<Label> label = Label::create(text, "Marker Felt", 16);
    label->setColor(kShopTextColor);
    return label;
}

// Both the normal and the selected picture are replaced, so a pressed tab doesn't flash its former
// state. A null tab fails the cast and is skipped.
void setTabPicture(Node* tab, const char* picture)
{
    if (auto* item = dynamic_cast<MenuItemSprite*>(tab)) {
        item->setNormalImage(Sprite::create(picture));
        item->setSelectedImage(Sprite::create(picture));
    }
}

// A chest offer: its frame with the buy button (menu tag menuTag, button tag
// buttonTag at buttonX), the title, the chest and the price strip.
Ref<Sprite> chestOffer(DialogLayer* shop, int menuTag, int buttonTag, float buttonX, const char* title,
                       int price, float priceX)
{
    Ref<Sprite> offer = Sprite::create("shop_item3_bg.png");
    Ref<Menu> menu = Menu::create();
    menu->setPosition(0, 0);
    // A button that can't be created is left out, and the offer still gets its title and price.
    if (Ref<ScaleMenuItem> buy =
            ScaleMenuItem::create(Sprite::create("shop_item3_buy.png"), shop, &DialogLayer::boxDo)) {
        buy->setPosition(buttonX, 45);
        menu->addChild(buy, 0, buttonTag);
    }
    offer->addChild(menu, 0, menuTag);
    Ref<Sprite> heading = Sprite::create(title);
    heading->setPosition(buttonX, 350);
    offer->addChild(heading);
    Ref<Sprite> strip = Sprite::create("shop_item3_titlebg.png");
    strip->setScaleX(0.27f);
    strip->setScaleY(0.7f);
    strip->setPosition(115, 95);
    offer->addChild(strip);
    Ref<Sprite> crystal = Sprite::create("crystal.png");
    crystal->setPosition(80, 95);
    offer->addChild(crystal);
    Ref<Label> label = Label::create(std::to_string(price), "Marker Felt", 16);
    // The anchor is the label's left edge, so a longer price grows to the right and doesn't run
    // into the crystal at x 80.
    label->setAnchorPoint({0, 0.5f});
    label->setPosition(priceX, 95);
    offer->addChild(label);
    // Hidden until disThePage shows the chests page, since the shop opens on the coins page.
    offer->setVisible(false);
    return offer;
}

// The good's field, 0 when the shop table lacks it.
int goodField(const DialogLayer& d, int page, int good, size_t field)
{
    // Each index is checked before use, so a short table or row reads as 0. A missing price
    // therefore looks like a free good; the purchase methods ask hasGood first so that an absent
    // row isn't sold for 0.
    if (page < 0 || static_cast<size_t>(page) >= d.shopPrices.size()) return 0;
    const auto& goods = d.shopPrices[static_cast<size_t>(page)];
    if (good < 0 || static_cast<size_t>(good) >= goods.size()) return 0;
    const auto& fields = goods[static_cast<size_t>(good)];
    return field < fields.size() ? fields[field] : 0;
}

// True when the row exists. It doesn't look at the row's fields; those are goodField's concern.
bool hasGood(const DialogLayer& d, int page, int good)
{
    return page >= 0 && static_cast<size_t>(page) < d.shopPrices.size() && good >= 0 &&
           static_cast<size_t>(good) < d.shopPrices[static_cast<size_t>(page)].size();
}

// The menus go off while the question is open. Both answers, shopbuycyOk and shopbuycyFailed, turn
// them on again, so any further answer added here must do the same.
void askForCrystals(DialogLayer& d)
{
    d.disableMenus();
    d.doDialogWarn(Data::getInstance()->messages[4], &d, menuHandler(&DialogLayer::shopbuycyOk),
                   menuHandler(&DialogLayer::shopbuycyFailed));
}

// A second press of a buy button right after a purchase (a double tap)
// buys nothing.
bool boughtJustNow(const DialogLayer& d)
{
    // Coin packs and chests share shopBoughtAt, so buying one also holds back the other for the
    // length of the gap.
    return Director::getInstance()->getTotalTime() - d.shopBoughtAt < DialogLayer::kShopRebuyGap;
}
}  // namespace

// Builds the panel on the first call. While shopPanel still holds it, later calls only show it
// again; they keep the first owner and the prices read at build time.
void DialogLayer::gotoShop(Node* owner)
{
    Data* data = Data::getInstance();
    data->playEffect(8);
    if (Node* shop = shopPanel.get()) {
        shop->setVisible(true);
        // The shop may have been closed on the chests page, so the tab pictures and the page are
        // both put back to coins.
        initLeftMenus();
        disThePage(kCoinsPage);
        return;
    }

    shopOwner = owner;
    Ref<Node> shop = Node::create();
    addChild(shop, 0);
    // Has to be set before disThePage runs at the end of the build, because that method returns at
    // once without a panel.
    shopPanel = shop.get();
    shopPage = kCoinsPage;
    const float w = winSize.width, h = winSize.height;

    Ref<Sprite> titleBar = Sprite::create("shopTitlebg.png");
    titleBar->setPosition(400, 450);
    shop->addChild(titleBar);
    Ref<Sprite> title = Sprite::create("shopTitle.png");
    title->setPosition(w / 2, 450);
    shop->addChild(title);
    shop->addChild(LayerColor::create({112, 83, 65, 255}, 800, 420));

    Ref<Menu> menu = Menu::create();
    menu->setPosition(0, 0);
    Ref<MenuItemImage> coinsTab = MenuItemImage::create("shopJbEn.png", "shopJbEn.png",
                                                        MenuCallback(this, &DialogLayer::shopChangePage));
    coinsTab->setPosition(55, 285);
    menu->addChild(coinsTab, 0, kCoinsTabTag);
    Ref<MenuItemImage> chestsTab = MenuItemImage::create("shopBxDis.png", "shopBxDis.png",
                                                         MenuCallback(this, &DialogLayer::shopChangePage));
    chestsTab->setPosition(55, 203);
    menu->addChild(chestsTab, 0, kChestsTabTag);
    if (Ref<ScaleMenuItem> close =
            ScaleMenuItem::create(Sprite::create("shopClose.png"), this, &DialogLayer::shopChangePage)) {
        close->setPosition(w - 50, h - 30);
        menu->addChild(close, 0, kCloseTag);
    }
    shop->addChild(menu);
    shopMenu = menu.get();

    Ref<Sprite> goods = Sprite::create("shopItemDBg.png");
    const Vec2 goodsAt{w / 2 + 45, h / 2 - 30};
    goods->setPosition(goodsAt);
    shop->addChild(goods);
    // Centre of the first cell. In a window of 800 by 480 goodsAt is (445, 210), which puts the
    // first cell at (173, 310).
    const Vec2 first = goodsAt + Vec2(-272, 100);

    // The numeric fields of the goods: price, coins and flag of the coin
    // packs; price and (unused) count of the chests.
    shopPrices.assign(3, {});
    // The prices must be parsed before the chest offers are built further down, as those read
    // theirs through goodField just once. A page missing from shopTable keeps an empty list, so
    // its goods count as absent.
    for (int page : {kCoinsPage, kChestsPage}) {
        if (static_cast<size_t>(page) >= data->shopTable.size()) continue;
        // A coin row needs three numeric columns and a chest row two, in the order of the field
        // constants.
        const size_t fields = page == kCoinsPage ? 3 : 2;
        for (const ConfigRow& good : data->shopTable[static_cast<size_t>(page)]) {
            std::vector<int> values;
            for (size_t f = 0; f < fields; ++f) values.push_back(iniHelper::string2int(good[f]));
            shopPrices[static_cast<size_t>(page)].push_back(std::move(values));
        }
    }

    for (int i = 0; i < kCoinCells; ++i) {
        Ref<Sprite> cell = Sprite::create("shopItemBg.png");
        // Five cells to a row, 137 apart, with the second row 200 lower. Cell 7 is in column 2, so
        // it stands 274 to the right of the first cell and 200 below it.
        const float col = static_cast<float>(i % 5) * 137;
        cell->setPosition(first.x + col, i < 5 ? first.y : first.y - 200);
        Ref<Label> name = shopLabel("");
        name->setPosition(71, 175);
        // Above the picture and the badge: the biggest piles and the badge
        // reach up to the name.
        cell->addChild(name, 1, kNameTag);
        Ref<Sprite> picture = Sprite::create("attribute4.png");
        picture->setPosition(68, 132);
        cell->addChild(picture, 0, kPictureTag);
        Ref<Label> price = shopLabel("");
        price->setPosition(71, 75);
        cell->addChild(price, 0, kPriceTag);
        Ref<Sprite> badge = Sprite::create("shop_tuijian.png");
        badge->setPosition(30, 169);
        cell->addChild(badge, 0, kBadgeTag);
        Ref<Menu> cellMenu = Menu::create();
        cellMenu->setPosition(0, 0);
        if (Ref<ScaleMenuItem> buy =
                ScaleMenuItem::create(Sprite::create("shopBuy.png"), this, &DialogLayer::buyst)) {
            buy->setPosition(68, 35);
            // The button carries the same tag as its cell, and buyst gets the good's index back
            // from it: tag 13 means good 3.
            cellMenu->addChild(buy, 0, kFirstCellTag + i);
        }
        cell->addChild(cellMenu, 0, kCellMenuTag);
        shop->addChild(cell, 0, kFirstCellTag + i);
    }

    Ref<Sprite> one = chestOffer(this, kOneChestMenuTag, kOneChestButtonTag, 120, "shop_item3_ambox.png",
                                 goodField(*this, kChestsPage, 0, kPriceField), 125);
    one->setPosition(300, 210);
    Ref<Sprite> oneChest = Sprite::create("box_gold_closed.png");
    oneChest->setPosition(120, 240);
    one->addChild(oneChest);
    shop->addChild(one, 0, kOneChestTag);

    Ref<Sprite> ten = chestOffer(this, kTenChestsMenuTag, kTenChestsButtonTag, 125, "shop_item3_glodbox.png",
                                 goodField(*this, kChestsPage, 1, kPriceField), 130);
    ten->setPosition(600, 210);
    Ref<Sprite> tenChests = Sprite::create("box_gold_closed.png");
    tenChests->setPosition(120, 240);
    // Order 10 keeps the chest in front of the glow, which is added later at the same position.
    ten->addChild(tenChests, 10);
    Ref<Sprite> glow = Sprite::create("shop_item3_gbbg.png");
    glow->setPosition(120, 240);
    ten->addChild(glow);
    Ref<Sprite> letter = Sprite::create("shop_item3_letter.png");
    letter->setPosition(120, 160);
    ten->addChild(letter);
    shop->addChild(ten, 0, kTenChestsTag);

    // The cells still have blank labels and a placeholder picture; this call fills in the texts,
    // pictures and badges and hides the surplus cells.
    disThePage(kCoinsPage);
}

// One callback serves both tabs and the close button and tells them apart by tag, so the tags in
// shopMenu must stay distinct.
void DialogLayer::shopChangePage(Object* sender)
{
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) return;
    Data::getInstance()->playEffect(3);
    Menu* menu = shopMenu.get();
    switch (item->getTag()) {
        case kCloseTag:
            backToCame();
            break;
        case kCoinsTabTag:
            initLeftMenus();
            disThePage(kCoinsPage);
            break;
        case kChestsTabTag:
            // The mirror image of initLeftMenus: the coins tab goes dim and the chests tab lights
            // up. disThePage doesn't touch the tabs, so whoever changes the page sets their
            // pictures too.
            if (menu) {
                setTabPicture(menu->getChildByTag(kCoinsTabTag), "shopJbDis.png");
                setTabPicture(menu->getChildByTag(kChestsTabTag), "shopBxEn.png");
            }
            disThePage(kChestsPage);
            break;
        default:
            break;
    }
}

void DialogLayer::initLeftMenus()
{
    Menu* menu = shopMenu.get();
    if (!menu) return;
    setTabPicture(menu->getChildByTag(kCoinsTabTag), "shopJbEn.png");
    setTabPicture(menu->getChildByTag(kChestsTabTag), "shopBxDis.png");
}

// Shows one page by switching visibility on the children of shopPanel; nothing is created or
// removed. It also records the page in shopPage, which buyst checks before it sells a coin pack.
void DialogLayer::disThePage(int page)
{
    Node* shop = shopPanel.get();
    if (!shop) return;
    shopPage = page;
    const bool chests = page == kChestsPage;
    if (Node* one = shop->getChildByTag(kOneChestTag)) one->setVisible(chests);
    if (Node* ten = shop->getChildByTag(kTenChestsTag)) ten->setVisible(chests);

    Data* data = Data::getInstance();
    const size_t goods = shopPrices.size() > kCoinsPage ? shopPrices[kCoinsPage].size() : 0;
    for (int i = 0; i < kCoinCells; ++i) {
        Node* cell = shop->getChildByTag(kFirstCellTag + i);
        if (!cell) continue;
        // With six coin packs, cells 0 to 5 are shown and 6 to 9 hidden. On the chests page all
        // the coin cells are hidden, and their contents are left as they were.
        const bool shown = !chests && static_cast<size_t>(i) < goods;
        cell->setVisible(shown);
        if (!shown) continue;
        if (auto* name = dynamic_cast<Label*>(cell->getChildByTag(kNameTag))) {
            // "%d %s"; the word's own leading blank (it also follows other
            // numbers directly) is not doubled.
            const std::string& word = data->upgradeTexts[10];
            // With amount 500 and the word " coins" the blank at index 0 is cut, giving "500
            // coins". For a word without any non-blank character the search returns npos; the min
            // turns that into the word's length, so substr yields nothing instead of throwing.
            name->setString(std::to_string(goodField(*this, kCoinsPage, i, kAmountField)) + " " +
                            word.substr(std::min(word.find_first_not_of(' '), word.size())));
        }
        if (Node* badge = cell->getChildByTag(kBadgeTag))
            badge->setVisible(goodField(*this, kCoinsPage, i, kFlagField) != 0);
        // The pictures run from jinbi1.png to jinbi7.png. Cell 0 shows the first, cell 6 the
        // seventh, and cells 7 to 9 repeat the seventh.
        if (auto* picture = dynamic_cast<Sprite*>(cell->getChildByTag(kPictureTag)))
            picture->setTexture("jinbi" + std::to_string(std::min(i, 6) + 1) + ".png");
        if (auto* price = dynamic_cast<Label*>(cell->getChildByTag(kPriceTag)))
            price->setString(data->upgradeTexts[13] + " " +
                             std::to_string(goodField(*this, kCoinsPage, i, kPriceField)));
    }
}

// Hides the panel without removing it, so that gotoShop can show it again.
void DialogLayer::backToCame()
{
    if (Node* shop = shopPanel.get()) shop->setVisible(false);
    Node* owner = shopOwner.get();
    if (!owner) return;
    // An owner that was stopped is entered again before it hears shopBack, so its handler finds it
    // running. Owners that don't implement ShopOwner get no call.
    if (!owner->isRunning()) owner->onEnter();
    if (auto* listener = dynamic_cast<ShopOwner*>(owner)) listener->shopBack();
}

// Sells one coin pack. Every check comes before the first change to the game state, so a refused
// press leaves crystals, coins and the save untouched.
void DialogLayer::buyst(Object* sender)
{
    auto* button = dynamic_cast<Node*>(sender);
    if (!button || shopPage != kCoinsPage || boughtJustNow(*this)) return;
    const int good = button->getTag() - kFirstCellTag;
    if (good < 0 || good >= kCoinCells || !hasGood(*this, kCoinsPage, good)) return;
    Data* data = Data::getInstance();
    const int price = goodField(*this, kCoinsPage, good, kPriceField);
    // Having exactly the price is enough: 30 crystals buy a pack for 30 and leave 0.
    if (data->crystals < price) {
        askForCrystals(*this);
        return;
    }
    // Stamped only once the purchase is certain. A press that ended in the crystals question
    // doesn't start the gap.
    shopBoughtAt = Director::getInstance()->getTotalTime();
    data->crystals -= price;
    data->coins += goodField(*this, kCoinsPage, good, kAmountField);
    // Saved after both balances have changed, so the save can't hold the payment without the
    // coins.
    data->M2F();
    data->playEffect(7);
    data->sendCollection(7, "coins", "1", std::to_string(price));
}

// Sells one or ten chests. The payment is taken and saved here, while the rewards follow in the
// draw.
void DialogLayer::boxDo(Object* sender)
{
    auto* button = dynamic_cast<Node*>(sender);
    if (!button || boughtJustNow(*this)) return;
    // Any tag other than the ten-chest button's counts as the single offer. The offers are rows 0
    // and 1 of the chests page.
    const bool tenPack = button->getTag() == kTenChestsButtonTag;
    const int good = tenPack ? 1 : 0;
    Data* data = Data::getInstance();
    if (!hasGood(*this, kChestsPage, good)) {
        kf::log("the shop has no chest offer %d", good);
        return;
    }
    const int price = goodField(*this, kChestsPage, good, kPriceField);
    if (data->crystals < price) {
        askForCrystals(*this);
        return;
    }
    shopBoughtAt = Director::getInstance()->getTotalTime();
    data->crystals -= price;
    // The payment is saved before the draw opens, so ending the game during the draw doesn't bring
    // the crystals back.
    data->M2F();
    data->playEffect(1);
    doDialogDraw(2, tenPack ? 10 : 1, this, menuHandler(&DialogLayer::boxDoBack), tenPack);
    // The chests are paid for: each reward is saved when it is granted, so
    // a game ended during the draw keeps what it has shown.
    drawSavesRewards = true;
    disableMenus();
}

// Accepting the question leads to the coins page, also when it was a chest that couldn't be paid
// for; hence the tab pictures are reset along with the page.
void DialogLayer::shopbuycyOk(Object*)
{
    Data::getInstance()->playEffect(1);
    enableMenus();
    initLeftMenus();
    disThePage(kCoinsPage);
    if (Node* panel = warnPanel.get()) panel->removeFromParent(true);
}

// Declining closes the question and leaves the current page and its tabs as they were.
void DialogLayer::shopbuycyFailed(Object*)
{
    Data::getInstance()->playEffect(1);
    if (Node* panel = warnPanel.get()) panel->removeFromParent(true);
    enableMenus();
}
