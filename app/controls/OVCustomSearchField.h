#pragma once

#include "app/controls/OVCustomSearchFieldDelegate.h"

#include "platform/ui/SearchField.h"

#include <memory>

// The product's search field: drawn inside rounded corners, and every change of its text goes to its delegate
// alone: no action, no delayed search and no control notification. An `OrvoWindow` edits every one of them with the
// process-wide search editor.
class OVCustomSearchField : public ui::SearchField {
public:
    explicit OVCustomSearchField(ui::Rect frame = {});

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    void setCustomDelegate(std::weak_ptr<OVCustomSearchFieldDelegate> delegate) {
        customDelegate_ = std::move(delegate);
    }

    void drawRect(const ui::Rect& dirtyRect) override;
    void textDidChange(const ui::TextViewDelegate::Notification& notification) override;

private:
    double cornerRadius_ = 4.0;
    std::weak_ptr<OVCustomSearchFieldDelegate> customDelegate_;
};
