/*
 * Implements a table cell that passes its object value to a text field and redraws when its
 * background style changes.
 */
#include "platform/ui/TableCellView.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace ui {

TableCellView::TableCellView(Rect frame) : View(frame) {}

TableCellView::~TableCellView() = default;

void TableCellView::setTextField(std::shared_ptr<TextField> field) {
    textField_ = std::move(field);
    if (textField_) {
        textField_->cell()->setLineBreakMode(LineBreakMode::ByTruncatingTail);
    }
}

void TableCellView::setObjectValue(fnd::Value value) {
    objectValue_ = std::move(value);
    // Other kinds of value are stored but leave the field's text untouched, so a reused cell keeps
    // its old text.
    if (textField_ && (objectValue_.isString() || objectValue_.isNumber())) {
        textField_->setStringValue(objectValue_.stringValue());
    }
}

void TableCellView::setBackgroundStyle(BackgroundStyle style) {
    if (style != backgroundStyle_) {
        backgroundStyle_ = style;
        setNeedsDisplay(true);
    }
}

void TableCellView::prepareForReuse() {}

} // namespace ui
