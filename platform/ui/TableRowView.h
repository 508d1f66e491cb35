#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace ui {

// Numbering as the platform's.
enum class TableViewSelectionHighlightStyle { None = -1, Regular = 0, SourceList = 1 };

// The view of one table row: it holds the row's cell views (one per column, or one across the row for a group row)
// and draws the row's background, its selection and the drop feedback, each in an overridable step. The table sets
// its states: selected, emphasized (selected in the focused table), group row, floating (a group row held at the
// top while its rows scroll under it) and target of a drop.
class TableRowView : public View {
public:
    // Where a drop "above" a row is shown on this row view.
    enum class DropLine { None, Top, Bottom };

    explicit TableRowView(Rect frame = {});
    ~TableRowView() override;

    bool isFlipped() const override { return true; }

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isEmphasized() const { return emphasized_; }
    virtual void setEmphasized(bool emphasized);
    bool isGroupRowStyle() const { return groupRowStyle_; }
    virtual void setGroupRowStyle(bool groupRowStyle);
    bool isFloating() const { return floating_; }
    virtual void setFloating(bool floating);
    bool isTargetForDropOperation() const { return dropTarget_; }
    virtual void setTargetForDropOperation(bool target);
    DropLine dropLine() const { return dropLine_; }
    void setDropLine(DropLine line);
    TableViewSelectionHighlightStyle selectionHighlightStyle() const { return highlightStyle_; }
    void setSelectionHighlightStyle(TableViewSelectionHighlightStyle style);
    // Filled by drawBackgroundInRect when set.
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    // Emphasized while selected and emphasized; what the cells take as their background style.
    BackgroundStyle interiorBackgroundStyle() const;

    int numberOfColumns() const { return static_cast<int>(cells_.size()); }
    // The cell view in the column (0 for a group row's one cell), or nullptr.
    View* viewAtColumn(int column) const;

    void drawRect(const Rect& dirtyRect) override;
    virtual void drawBackgroundInRect(const Rect& dirtyRect);
    virtual void drawSelectionInRect(const Rect& dirtyRect);
    virtual void drawSeparatorInRect(const Rect& dirtyRect);
    virtual void drawDraggingDestinationFeedbackInRect(const Rect& dirtyRect);

    // For the table: the cells by column.
    std::vector<std::shared_ptr<View>>& cells() { return cells_; }

private:
    void updateCellBackgroundStyle();

    bool selected_ = false;
    bool emphasized_ = false;
    bool groupRowStyle_ = false;
    bool floating_ = false;
    bool dropTarget_ = false;
    DropLine dropLine_ = DropLine::None;
    TableViewSelectionHighlightStyle highlightStyle_ = TableViewSelectionHighlightStyle::Regular;
    std::optional<Color> backgroundColor_;
    std::vector<std::shared_ptr<View>> cells_;
};

} // namespace ui
