/*
 * Draws a table row in layers and keeps its cells' background style in step with its selection.
 * Changes to the selected or emphasized state are passed to the cells at once and request a
 * redraw; the other setters only request the redraw. Drawing then reads the stored state, going
 * from background to selection to drop feedback, and the steps that paint do nothing without a
 * current graphics context.
 */
#include "platform/ui/TableRowView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {
namespace {

constexpr Color kUnemphasizedSelection = Color::white(1.0, 0.12);
constexpr Color kGroupBackground = Color::white(1.0, 0.04);

} // namespace

TableRowView::TableRowView(Rect frame) : View(frame) {}

TableRowView::~TableRowView() = default;

void TableRowView::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        updateCellBackgroundStyle();
        setNeedsDisplay(true);
    }
}

void TableRowView::setEmphasized(bool emphasized) {
    if (emphasized != emphasized_) {
        emphasized_ = emphasized;
        updateCellBackgroundStyle();
        setNeedsDisplay(true);
    }
}

void TableRowView::setGroupRowStyle(bool groupRowStyle) {
    groupRowStyle_ = groupRowStyle;
    setNeedsDisplay(true);
}

void TableRowView::setFloating(bool floating) {
    if (floating != floating_) {
        floating_ = floating;
        setNeedsDisplay(true);
    }
}

void TableRowView::setTargetForDropOperation(bool target) {
    if (target != dropTarget_) {
        dropTarget_ = target;
        setNeedsDisplay(true);
    }
}

void TableRowView::setDropLine(DropLine line) {
    if (line != dropLine_) {
        dropLine_ = line;
        setNeedsDisplay(true);
    }
}

void TableRowView::setSelectionHighlightStyle(TableViewSelectionHighlightStyle style) {
    highlightStyle_ = style;
    setNeedsDisplay(true);
}

void TableRowView::setBackgroundColor(std::optional<Color> color) {
    backgroundColor_ = color;
    setNeedsDisplay(true);
}

// Emphasized needs all three conditions. A selected row in a table without focus still gets a pale
// highlight, but its cells stay Normal.
BackgroundStyle TableRowView::interiorBackgroundStyle() const {
    return selected_ && emphasized_ && highlightStyle_ != TableViewSelectionHighlightStyle::None
               ? BackgroundStyle::Emphasized
               : BackgroundStyle::Normal;
}

void TableRowView::updateCellBackgroundStyle() {
    BackgroundStyle style = interiorBackgroundStyle();
    for (const auto& cell : cells_) {
        // Cells of other view types, and empty entries, fail the cast and are skipped.
        if (auto* tableCell = dynamic_cast<TableCellView*>(cell.get())) {
            tableCell->setBackgroundStyle(style);
        }
    }
}

// A column outside the range, such as -1 for "none", gives nullptr.
View* TableRowView::viewAtColumn(int column) const {
    return column >= 0 && column < numberOfColumns() ? cells_[static_cast<size_t>(column)].get() : nullptr;
}

// The order matters: the selection covers the background, and the drop feedback comes last so that
// neither hides it.
void TableRowView::drawRect(const Rect& dirtyRect) {
    drawBackgroundInRect(dirtyRect);
    if (selected_ && highlightStyle_ != TableViewSelectionHighlightStyle::None) {
        drawSelectionInRect(dirtyRect);
    }
    drawSeparatorInRect(dirtyRect);
    if (dropTarget_ || dropLine_ != DropLine::None) {
        drawDraggingDestinationFeedbackInRect(dirtyRect);
    }
}

void TableRowView::drawBackgroundInRect(const Rect& dirtyRect) {
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    // An explicit colour takes precedence over the group tint; a plain row paints no background.
    if (backgroundColor_) {
        context->setFillColor(*backgroundColor_);
        context->fillRect(dirtyRect, CompositingOperation::SourceOver);
    } else if (groupRowStyle_) {
        context->setFillColor(kGroupBackground);
        context->fillRect(dirtyRect, CompositingOperation::SourceOver);
    }
}

void TableRowView::drawSelectionInRect(const Rect&) {
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    Rect r = bounds();
    if (highlightStyle_ == TableViewSelectionHighlightStyle::SourceList) {
        // Narrows the highlight at the left and right only: a row 300 wide is filled from 4 to
        // 296.
        r = r.insetBy(4, 0);
    }
    context->setFillColor(emphasized_ ? Color::systemBlue() : kUnemphasizedSelection);
    // Fills the whole row shape rather than the dirty rectangle, because the rounded corners
    // belong to the row's bounds.
    context->fillPath(BezierPath::roundedRect(r, 4, 4));
}

void TableRowView::drawSeparatorInRect(const Rect&) {}

void TableRowView::drawDraggingDestinationFeedbackInRect(const Rect&) {
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    context->setStrokeColor(Color::systemBlue());
    context->setFillColor(Color::systemBlue());
    if (dropTarget_) {
        // A stroke 2 wide reaches 1 to either side of its path, so the inset of 1 keeps it within
        // the row.
        BezierPath outline = BezierPath::roundedRect(bounds().insetBy(1, 1), 4, 4);
        outline.setLineWidth(2.0);
        context->strokePath(outline);
    }
    if (dropLine_ != DropLine::None) {
        Rect b = bounds();
        // The line is 2 high and stays inside the row: with bounds from 0 to 24, Top covers 0 to 2
        // and the other case 22 to 24.
        double y = dropLine_ == DropLine::Top ? b.minY() : b.maxY() - 2;
        context->fillRect({b.minX(), y, b.width(), 2}, CompositingOperation::SourceOver);
    }
}

} // namespace ui
