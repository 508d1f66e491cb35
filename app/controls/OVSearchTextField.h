#pragma once

#include "app/controls/OVSearchFieldDelegate.h"

#include "platform/ui/TextField.h"

#include <memory>

// A plain text field that reports every change of its text to its custom delegate (held weakly) and to nobody else:
// no control-text-change notification reaches the field's ordinary delegate.
class OVSearchTextField : public ui::TextField {
public:
    explicit OVSearchTextField(ui::Rect frame = {});

    std::shared_ptr<OVSearchFieldDelegate> customDelegate() const { return customDelegate_.lock(); }
    void setCustomDelegate(std::weak_ptr<OVSearchFieldDelegate> delegate) { customDelegate_ = std::move(delegate); }

    void textDidChange(const ui::TextViewDelegate::Notification& notification) override;

private:
    std::weak_ptr<OVSearchFieldDelegate> customDelegate_;
};
