#include "platform/ui/TableCellView.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace ui {

TableCellView::TableCellView(Rect frame) : View(frame) {}

TableCellView::~TableCellView() = default;

void TableCellView::setObjectValue(fnd::Value value) {
    objectValue_ = std::move(value);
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
