#pragma once

#include "platform/ui/Action.h"
#include "platform/ui/AttributedString.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Image;
class Menu;
class View;

// One entry of a menu: a title (or attributed title), key equivalent with modifiers, target and action, tag, state
// mark, enabled and hidden flags, image, submenu, or a custom view that draws and handles the whole row; or a
// separator. Items are shared objects owned by their menu.
class MenuItem : public ActionTarget, public std::enable_shared_from_this<MenuItem> {
public:
    // State marks, numbered as the platform numbers them.
    static constexpr int kOffState = 0;
    static constexpr int kOnState = 1;
    static constexpr int kMixedState = -1;

    static std::shared_ptr<MenuItem> separatorItem();
    explicit MenuItem(std::string title = {}, Action action = {}, std::string keyEquivalent = {});
    ~MenuItem() override;
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // When set, drawn instead of the title.
    const std::optional<AttributedString>& attributedTitle() const { return attributedTitle_; }
    void setAttributedTitle(std::optional<AttributedString> title);
    // One character, lower case meaning no Shift; empty for none.
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string key) { keyEquivalent_ = std::move(key); }
    // Device-independent modifier bits (Event::kCommandFlag …); Command by default.
    uint64_t keyEquivalentModifierMask() const { return keyModifiers_; }
    void setKeyEquivalentModifierMask(uint64_t mask) { keyModifiers_ = mask; }

    // Not owned; nullptr sends the action along the responder chain.
    ActionTarget* target() const { return target_; }
    void setTarget(ActionTarget* target) { target_ = target; }
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    int state() const { return state_; }
    void setState(int state);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Menu>& submenu() const { return submenu_; }
    void setSubmenu(std::shared_ptr<Menu> submenu);
    bool hasSubmenu() const { return submenu_ != nullptr; }
    bool isSeparatorItem() const { return separator_; }
    // A view that takes the item's whole row, sized by its frame.
    const std::shared_ptr<View>& view() const { return view_; }
    void setView(std::shared_ptr<View> view);
    const std::any& representedObject() const { return representedObject_; }
    void setRepresentedObject(std::any object) { representedObject_ = std::move(object); }
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string toolTip) { toolTip_ = std::move(toolTip); }
    int indentationLevel() const { return indentation_; }
    void setIndentationLevel(int level) { indentation_ = level; }
    bool isHighlighted() const { return highlighted_; }

    // The menu the item is in, or nullptr.
    Menu* menu() const { return menu_; }
    // The target that would receive the action now: the item's own, or the first along the responder chain that
    // understands it; nullptr when nobody would.
    ActionTarget* resolvedTarget() const;

    // For menus.
    void setMenu(Menu* menu) { menu_ = menu; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

private:
    void changed();

    std::string title_;
    std::optional<AttributedString> attributedTitle_;
    std::string keyEquivalent_;
    uint64_t keyModifiers_;
    ActionTarget* target_ = nullptr;
    Action action_;
    int tag_ = 0;
    int state_ = kOffState;
    bool enabled_ = true;
    bool hidden_ = false;
    bool separator_ = false;
    bool highlighted_ = false;
    int indentation_ = 0;
    std::shared_ptr<Image> image_;
    std::shared_ptr<Menu> submenu_;
    std::shared_ptr<View> view_;
    std::any representedObject_;
    std::string toolTip_;
    Menu* menu_ = nullptr;
};

} // namespace ui
