/*
 * Keeps an item's plain and attributed titles in step; clearing the attributed one leaves the
 * plain text as it was.
 */
#include "platform/ui/PopUpButtonItem.h"

namespace ui {

void PopUpButtonItem::setTitle(std::string title) {
    title_ = std::move(title);
    attributedTitle_.reset();
}

void PopUpButtonItem::setAttributedTitle(std::optional<AttributedString> title) {
    attributedTitle_ = std::move(title);
    if (attributedTitle_) {
        title_ = attributedTitle_->string();
    }
}

} // namespace ui
