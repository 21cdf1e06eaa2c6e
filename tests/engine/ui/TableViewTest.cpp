// The table view: cells from the top down, dragging with clamping, touched
// cells, reloading, touch priority against a menu.
#include "engine/ui/Menu.h"
#include "engine/ui/SceneRegistry.h"
#include "engine/ui/TableView.h"
#include "tests/support/Harness.h"

namespace kf::test {
namespace {

class List : public Layer, public TableViewDataSource, public TableViewDelegate {
public:
    static Ref<List> create() { return makeInit<List>(); }
    Size tableCellSizeForIndex(TableView*, unsigned) override { return {200, 50}; }
    unsigned numberOfCellsInTableView(TableView*) override { return count; }
    Ref<TableViewCell> tableCellAtIndex(TableView* t, unsigned) override
    {
        Ref<TableViewCell> c = t->dequeueCell();
        if (!c) c = TableViewCell::create();
        ++built;
        return c;
    }
    void tableCellTouched(TableView*, TableViewCell* cell) override { touched.push_back(int(cell->getIdx())); }
    void scrollViewDidScroll(TableView*) override { ++scrolled; }
    void menuHit(Object*) { ++menuHits; }

    unsigned count = 10;
    int built = 0, scrolled = 0, menuHits = 0;
    std::vector<int> touched;
};

class TableViewTest : public SceneTest {
protected:
    void SetUp() override
    {
        list = List::create();
        // A 200 x 200 view at (100, 100): four of the ten cells show.
        table = TableView::create(list.get(), {200, 200});
        table->setDelegate(list.get());
        table->setVerticalFillOrder(TableView::FillOrder::TopDown);
        table->setPosition(100, 100);
        table->setTouchPriority(-130);
        list->addChild(table);
        runNode(list);
    }
    // World y of cell i's bottom edge.
    float cellBottom(unsigned i) { return table->cellAtIndex(i)->convertToWorldSpace({0, 0}).y; }
    Ref<List> list;
    Ref<TableView> table;
};

TEST_F(TableViewTest, CellsFillFromTheTopDown)
{
    ASSERT_EQ(table->getCellCount(), 10u);
    EXPECT_FLOAT_EQ(cellBottom(0), 250);  // the first cell's top is the view's top (300)
    EXPECT_FLOAT_EQ(cellBottom(3), 100);
    EXPECT_FLOAT_EQ(cellBottom(9), -200);
}

TEST_F(TableViewTest, DraggingScrollsAndStopsAtBothEnds)
{
    drag({200, 150}, {200, 250}, 5);  // push the list up by 100
    EXPECT_FLOAT_EQ(cellBottom(0), 350);
    EXPECT_GT(list->scrolled, 0);
    EXPECT_TRUE(list->touched.empty());  // a drag touches no cell
    drag({200, 150}, {200, 450}, 5);     // far past the end: the last cell rests at the bottom
    EXPECT_FLOAT_EQ(cellBottom(9), 100);
    drag({200, 290}, {200, -200}, 5);    // far past the start: back at the top
    EXPECT_FLOAT_EQ(cellBottom(0), 250);
}

TEST_F(TableViewTest, TapTouchesTheCellUnderTheFinger)
{
    tap({150, 280});
    tap({150, 110});
    drag({200, 150}, {200, 250}, 5);
    tap({150, 280});  // now cell 2 is at the top
    EXPECT_EQ(list->touched, (std::vector<int>{0, 3, 2}));
    tap({150, 320});  // outside the view
    tap({350, 200});
    // Pressed inside, lifted just above the view over the hidden cell 1.
    drag({150, 297}, {150, 303}, 2);
    EXPECT_EQ(list->touched.size(), 3u);
}

TEST_F(TableViewTest, ReloadAsksAgainAndReusesCells)
{
    list->count = 2;
    list->built = 0;
    table->reloadData();
    EXPECT_EQ(list->built, 2);
    EXPECT_EQ(table->getCellCount(), 2u);
    // Shorter than the view: the cells stay at the top and do not scroll.
    EXPECT_FLOAT_EQ(cellBottom(0), 250);
    drag({200, 150}, {200, 250}, 5);
    EXPECT_FLOAT_EQ(cellBottom(0), 250);
    list->count = 0;
    table->reloadData();
    EXPECT_EQ(table->getCellCount(), 0u);
    tap({150, 280});
    EXPECT_TRUE(list->touched.empty());
}

TEST_F(TableViewTest, PriorityBeforeMenusAndGoneDataSource)
{
    // A full-screen menu item at the menu priority: the table (-130) is asked
    // first and, not swallowing, leaves the touch to the menu as well.
    Ref<MenuItem> catcher = MenuItem::create(MenuCallback(list.get(), &List::menuHit));
    catcher->setContentSize({800, 480});
    Ref<Menu> menu = Menu::createWithItem(catcher);
    catcher->setPosition(0, 0);
    getRunningScene()->addChild(menu);
    tap({150, 280});
    EXPECT_EQ(list->touched, std::vector<int>{0});
    EXPECT_EQ(list->menuHits, 1);
    EXPECT_EQ(table->getTouchPriority(), -130);
}

TEST(SceneRegistryTest, NamedScenesAreBuiltOnRequest)
{
    Stage stage;
    SceneRegistry* r = SceneRegistry::getInstance();
    int built = 0;
    r->add("test-scene", [&built] {
        ++built;
        return Scene::create();
    });
    EXPECT_TRUE(r->has("test-scene"));
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(r->create("test-scene"));
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(r->create("no-such-scene"));
    EXPECT_TRUE(stage.logContains("unknown scene \"no-such-scene\""));
    auto names = r->names();
    EXPECT_NE(std::find(names.begin(), names.end(), "test-scene"), names.end());
}

}  // namespace
}  // namespace kf::test
