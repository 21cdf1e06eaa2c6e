#pragma once
// A vertically scrolling list of cells inside a view rectangle. The data
// source says how many cells there are, how big each is and builds each cell;
// the delegate hears about touched cells and scrolling. Cells are filled from
// the top down (cell 0 at the top) or from the bottom up. Dragging scrolls
// the list, stopped at both ends; a press that does not turn into a drag
// touches the cell under it when lifted inside the view. Only the view
// rectangle is drawn.
//
// The data source and the delegate are not owned (the game's dialog layer is
// both and owns the table); when they are Objects that have gone, the table
// stops asking them.
#include <vector>

#include "engine/scene/Layer.h"

namespace kf {

class TableView;

class TableViewCell : public Node {
public:
    static Ref<TableViewCell> create();
    unsigned getIdx() const { return idx_; }
    void setIdx(unsigned i) { idx_ = i; }

private:
    unsigned idx_ = 0;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual Size tableCellSizeForIndex(TableView* table, unsigned idx);
    virtual Size cellSizeForTable(TableView*) { return {}; }
    virtual Ref<TableViewCell> tableCellAtIndex(TableView* table, unsigned idx) = 0;
    virtual unsigned numberOfCellsInTableView(TableView* table) = 0;
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) = 0;
    virtual void scrollViewDidScroll(TableView*) {}
    virtual void scrollViewDidZoom(TableView*) {}
};

class TableView : public Layer {
public:
    enum class Direction { Vertical };
    enum class FillOrder { TopDown, BottomUp };
    // Moves shorter than this (in points) are still a press, not a drag.
    static constexpr float kDragThreshold = 7;

    static Ref<TableView> create(TableViewDataSource* source, Size viewSize);
    bool init() override;

    void setDataSource(TableViewDataSource* source);
    void setDelegate(TableViewDelegate* delegate);
    void setDirection(Direction d) { direction_ = d; }
    Direction getDirection() const { return direction_; }
    void setVerticalFillOrder(FillOrder f);
    FillOrder getVerticalFillOrder() const { return fillOrder_; }
    void setViewSize(Size s);
    Size getViewSize() const { return viewSize_; }

    // Asks the data source again and rebuilds every cell; shows the first
    // cell's end of the list.
    void reloadData();
    // A cell given back by the last reload, for the data source to reuse
    // (null when there is none).
    Ref<TableViewCell> dequeueCell();
    TableViewCell* cellAtIndex(unsigned idx) const;
    unsigned getCellCount() const { return unsigned(cells_.size()); }

    // Position of the list's container in the view (y: 0 shows the list's
    // bottom at the view's bottom; negative values scroll the top in view).
    Vec2 getContentOffset() const;
    void setContentOffset(Vec2 offset);
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;
    Node* getContainer() const { return container_.get(); }

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;

    void visit(RenderContext& ctx, const Transform& parentWorld) override;

private:
    TableViewDataSource* source() const;
    TableViewDelegate* delegate() const;

    TableViewDataSource* source_ = nullptr;
    WeakRefBase sourceObject_;
    bool sourceIsObject_ = false;
    TableViewDelegate* delegate_ = nullptr;
    WeakRefBase delegateObject_;
    bool delegateIsObject_ = false;

    Direction direction_ = Direction::Vertical;
    FillOrder fillOrder_ = FillOrder::BottomUp;
    Size viewSize_;
    Ref<Node> container_;
    std::vector<Ref<TableViewCell>> cells_;
    std::vector<Ref<TableViewCell>> freeCells_;
    bool touching_ = false;
    bool dragging_ = false;
};

}  // namespace kf
