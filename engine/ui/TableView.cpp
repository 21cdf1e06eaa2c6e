/*
 * Builds a cell for every index on each reload, stacks them in one container node and scrolls by
 * moving that container. A touch becomes either a drag, which goes through the clamping
 * setContentOffset, or a tap looked up among the cells. The source and delegate are reached
 * through accessors that give null once a tracked object has gone.
 */
#include "engine/ui/TableView.h"

#include <algorithm>

#include "engine/render/RenderContext.h"

namespace kf {

Ref<TableViewCell> TableViewCell::create() { return makeInit<TableViewCell>(); }

// Falls back to one size for all cells; a source with mixed heights overrides this.
Size TableViewDataSource::tableCellSizeForIndex(TableView* table, unsigned) { return cellSizeForTable(table); }

Ref<TableView> TableView::create(TableViewDataSource* source, Size viewSize)
{
    Ref<TableView> t = makeInit<TableView>();
    if (!t) return t;
    // Set before the reload, which takes the container's width and the starting offset from it.
    t->setViewSize(viewSize);
    t->setDataSource(source);
    t->reloadData();
    return t;
}

bool TableView::init()
{
    if (!Layer::init()) return false;
    container_ = Node::create();
    addChild(container_);
    setSwallowsTouches(false);
    setTouchEnabled(true);
    return true;
}

void TableView::setDataSource(TableViewDataSource* source)
{
    source_ = source;
    auto* obj = dynamic_cast<Object*>(source);
    // Remembers whether there is an object to watch. Without the flag, a source that is no Object
    // could not be told from one that has gone; such a source must outlive its use here.
    sourceIsObject_ = obj != nullptr;
    sourceObject_.reset(obj);
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    delegate_ = delegate;
    auto* obj = dynamic_cast<Object*>(delegate);
    delegateIsObject_ = obj != nullptr;
    delegateObject_.reset(obj);
}

TableViewDataSource* TableView::source() const
{
    return (sourceIsObject_ && sourceObject_.expired()) ? nullptr : source_;
}

TableViewDelegate* TableView::delegate() const
{
    return (delegateIsObject_ && delegateObject_.expired()) ? nullptr : delegate_;
}

void TableView::setVerticalFillOrder(FillOrder f)
{
    if (fillOrder_ == f) return;
    fillOrder_ = f;
    reloadData();
}

void TableView::setViewSize(Size s)
{
    viewSize_ = s;
    setContentSize(s);
}

void TableView::reloadData()
{
    // Old cells are parked before the source is asked for new ones, so that it can take them back
    // through dequeueCell.
    for (auto& c : cells_) {
        c->removeFromParent(true);
        freeCells_.push_back(c);
    }
    cells_.clear();
    TableViewDataSource* src = source();
    const unsigned n = src ? src->numberOfCellsInTableView(this) : 0;
    std::vector<Size> sizes(n);
    float total = 0;
    for (unsigned i = 0; i < n; ++i) {
        // All sizes are needed before any cell is placed, because top-down filling starts from the
        // total height.
        sizes[i] = src->tableCellSizeForIndex(this, i);
        total += sizes[i].height;
    }
    container_->setContentSize({viewSize_.width, total});
    // y is a cell's bottom edge. Heights 40 and 60 put cell 0 at 60 and cell 1 at 0 top-down, or
    // at 0 and 40 bottom-up.
    float y = fillOrder_ == FillOrder::TopDown ? total : 0;
    for (unsigned i = 0; i < n; ++i) {
        // The data source may reload or go away while building a cell.
        if (!(src = source())) break;
        Ref<TableViewCell> cell = src->tableCellAtIndex(this, i);
        if (fillOrder_ == FillOrder::TopDown) y -= sizes[i].height;
        if (cell) {
            cell->setIdx(i);
            cell->setAnchorPoint({0, 0});
            cell->setPosition(0, y);
            cell->setContentSize(sizes[i]);
            container_->addChild(cell);
            cells_.push_back(cell);
        }
        if (fillOrder_ == FillOrder::BottomUp) y += sizes[i].height;
    }
    // Drops cells the source did not reuse, so dequeueCell yields something only while a reload is
    // building.
    freeCells_.clear();
    // Show the end where cell 0 is.
    Vec2 off = fillOrder_ == FillOrder::TopDown ? minContainerOffset() : maxContainerOffset();
    container_->setPosition(0, 0);
    // Going through the setter also reports a scroll to the delegate on each reload.
    setContentOffset(off);
}

Ref<TableViewCell> TableView::dequeueCell()
{
    if (freeCells_.empty()) return nullptr;
    Ref<TableViewCell> c = freeCells_.back();
    freeCells_.pop_back();
    return c;
}

TableViewCell* TableView::cellAtIndex(unsigned idx) const
{
    for (auto& c : cells_)
        if (c->getIdx() == idx) return c.get();
    return nullptr;
}

Vec2 TableView::getContentOffset() const { return container_->getPosition(); }

Vec2 TableView::minContainerOffset() const { return {0, viewSize_.height - container_->getContentSize().height}; }

Vec2 TableView::maxContainerOffset() const { return {0, 0}; }

void TableView::setContentOffset(Vec2 offset)
{
    // Clamped so the list never leaves the view; a list shorter than the
    // view stays at its top.
    float y = std::min(offset.y, maxContainerOffset().y);
    // The lower bound comes last so that it wins for a short list. With a view of 300, a list of
    // 500 keeps y within -200 to 0, while a list of 100 is held at 200.
    y = std::max(y, minContainerOffset().y);
    container_->setPosition(0, y);
    if (TableViewDelegate* d = delegate()) d->scrollViewDidScroll(this);
}

bool TableView::onTouchBegan(Touch* touch)
{
    // A second finger is refused while the first is down.
    if (touching_ || !visible_) return false;
    // Hiding an ancestor leaves this node's own flag set, so the whole chain is checked.
    for (Node* n = parent_; n; n = n->getParent())
        if (!n->isVisible()) return false;
    Vec2 local = convertToNodeSpace(touch->getLocation());
    if (!Rect(0, 0, viewSize_.width, viewSize_.height).containsPoint(local)) return false;
    touching_ = true;
    dragging_ = false;
    return true;
}

void TableView::onTouchMoved(Touch* touch)
{
    if (!touching_) return;
    // The threshold only guards the start: once dragging, a finger that returns to its starting
    // point still does not tap.
    if (!dragging_ && touch->getLocation().distance(touch->getStartLocation()) < kDragThreshold) return;
    if (!dragging_) {
        dragging_ = true;
        // The whole way since the press counts, so the list follows the finger.
        Vec2 start = convertToNodeSpace(touch->getStartLocation());
        Vec2 now = convertToNodeSpace(touch->getLocation());
        setContentOffset(getContentOffset() + Vec2(0, now.y - start.y));
        return;
    }
    // Measured in the table's space, not the container's, which shifts with every scroll.
    Vec2 prev = convertToNodeSpace(touch->getPreviousLocation());
    Vec2 now = convertToNodeSpace(touch->getLocation());
    setContentOffset(getContentOffset() + Vec2(0, now.y - prev.y));
}

void TableView::onTouchEnded(Touch* touch)
{
    if (!touching_) return;
    touching_ = false;
    if (dragging_) return;
    // Lifted outside the view: over nothing, or over a cell scrolled out of sight.
    Vec2 inView = convertToNodeSpace(touch->getLocation());
    if (!Rect(0, 0, viewSize_.width, viewSize_.height).containsPoint(inView)) return;
    // Cell boxes are in the container's space, so this conversion accounts for the scroll offset.
    Vec2 local = container_->convertToNodeSpace(touch->getLocation());
    for (auto& c : cells_) {
        if (c->getBoundingBox().containsPoint(local)) {
            // Keeps the cell alive if the delegate reloads the table. That would also change
            // cells_, hence the return right after the call.
            Ref<TableViewCell> keep = c;
            if (TableViewDelegate* d = delegate()) d->tableCellTouched(this, keep.get());
            return;
        }
    }
}

void TableView::onTouchCancelled(Touch*) { touching_ = false; }

void TableView::visit(RenderContext& ctx, const Transform& parentWorld)
{
    if (!visible_) return;
    const Transform world = parentWorld * nodeToParentTransform();
    // The clip needs this node's world transform, whereas Node::visit is handed the parent's.
    ctx.pushClip(world.applyRect(Rect(0, 0, viewSize_.width, viewSize_.height)));
    Node::visit(ctx, parentWorld);
    ctx.popClip();
}

}  // namespace kf
