#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ui {

class TouchBarDelegate;
class TouchBarItem;

// A Touch Bar as a model: no hardware shows it on Linux, but the product builds its bars (default identifiers,
// items made by the delegate, pop-over items with their own bars) and tests read them. Items are made once per
// identifier and kept.
class TouchBar : public std::enable_shared_from_this<TouchBar> {
public:
    // The platform's standard identifiers.
    static constexpr const char* kFixedSpaceSmall = "NSTouchBarItemIdentifierFixedSpaceSmall";
    static constexpr const char* kFixedSpaceLarge = "NSTouchBarItemIdentifierFixedSpaceLarge";
    static constexpr const char* kFlexibleSpace = "NSTouchBarItemIdentifierFlexibleSpace";
    static constexpr const char* kOtherItemsProxy = "NSTouchBarItemIdentifierOtherItemsProxy";

    TouchBar();
    ~TouchBar();
    TouchBar(const TouchBar&) = delete;
    TouchBar& operator=(const TouchBar&) = delete;

    // Not owned; clear it before the delegate goes away.
    TouchBarDelegate* delegate() const { return delegate_; }
    void setDelegate(TouchBarDelegate* delegate) { delegate_ = delegate; }
    const std::vector<std::string>& defaultItemIdentifiers() const { return defaultIdentifiers_; }
    void setDefaultItemIdentifiers(std::vector<std::string> identifiers) {
        defaultIdentifiers_ = std::move(identifiers);
    }
    const std::string& principalItemIdentifier() const { return principal_; }
    void setPrincipalItemIdentifier(std::string identifier) { principal_ = std::move(identifier); }
    const std::string& customizationIdentifier() const { return customizationIdentifier_; }
    void setCustomizationIdentifier(std::string identifier) { customizationIdentifier_ = std::move(identifier); }
    const std::vector<std::string>& customizationAllowedItemIdentifiers() const { return allowed_; }
    void setCustomizationAllowedItemIdentifiers(std::vector<std::string> identifiers) {
        allowed_ = std::move(identifiers);
    }
    // Items given up front; they win over the delegate for their identifiers.
    const std::vector<std::shared_ptr<TouchBarItem>>& templateItems() const { return templates_; }
    void setTemplateItems(std::vector<std::shared_ptr<TouchBarItem>> items) { templates_ = std::move(items); }

    // The item for an identifier: a template item, or the one the delegate made (asked once); nullptr otherwise.
    std::shared_ptr<TouchBarItem> itemForIdentifier(const std::string& identifier);
    // The items of the default identifiers, in order, leaving out standard spaces and identifiers nobody makes.
    std::vector<std::shared_ptr<TouchBarItem>> items();
    // Always false: there is no Touch Bar to show it on.
    bool isVisible() const { return false; }

private:
    TouchBarDelegate* delegate_ = nullptr;
    std::vector<std::string> defaultIdentifiers_;
    std::string principal_;
    std::string customizationIdentifier_;
    std::vector<std::string> allowed_;
    std::vector<std::shared_ptr<TouchBarItem>> templates_;
    std::vector<std::shared_ptr<TouchBarItem>> made_;
    std::vector<std::string> refused_;
};

} // namespace ui
