#pragma once

#include "platform/ui/Action.h"
#include "platform/ui/AttributedString.h"

#include <any>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Image;

// One choice of a pop-up button: its title (plain or attributed), image, tag, its own target and action (used
// instead of the button's when set), and whether it is hidden or enabled.
class PopUpButtonItem {
public:
    explicit PopUpButtonItem(std::string title = {}) : title_(std::move(title)) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // The attributed title when one was set.
    const std::optional<AttributedString>& attributedTitle() const { return attributedTitle_; }
    void setAttributedTitle(std::optional<AttributedString> title);
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    // Not owned.
    ActionTarget* target() const { return target_; }
    void setTarget(ActionTarget* target) { target_ = target; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    const std::any& representedObject() const { return representedObject_; }
    void setRepresentedObject(std::any object) { representedObject_ = std::move(object); }

private:
    std::string title_;
    std::optional<AttributedString> attributedTitle_;
    std::shared_ptr<Image> image_;
    int tag_ = 0;
    Action action_;
    ActionTarget* target_ = nullptr;
    bool hidden_ = false;
    bool enabled_ = true;
    int state_ = 0;
    std::any representedObject_;
};

} // namespace ui
