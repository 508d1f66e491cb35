/*
 * Composes the text of each tool tip and keeps the tips by identifier. Registration first drops
 * the earlier holder of the identifier, then joins description and hot keys and hands the result
 * to the tip's element. The mouse callbacks note which registered tip the pointer is over, in a
 * single shared slot.
 */
#include "app/mainwindow/OVToolTipService.h"

#include "platform/ui/ShortcutText.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/View.h"

#include <vector>

namespace {

std::string fillHotKeys(const std::string& format, const std::vector<std::string>& hotKeys) {
    static const std::string placeholder = "%@";
    std::string text;
    size_t next = 0;
    size_t from = 0;
    // The search runs over the format alone, so a hot key that itself holds "%@" is not expanded.
    // With "%@ / %@" and one key, from goes 0, 2, 7: the key is added, then " / ", then nothing.
    for (size_t at = format.find(placeholder); at != std::string::npos; at = format.find(placeholder, from)) {
        text += format.substr(from, at - from);
        if (next < hotKeys.size()) {
            text += hotKeys[next++];
        }
        from = at + placeholder.size();
    }
    return text + format.substr(from);
}

void removeTrackingAreasOwnedBy(const OVToolTip& toolTip) {
    auto element = toolTip.viewElement.lock();
    if (!element) {
        return;
    }
    // The loop walks this copy, since removing an area changes the element's own list.
    const std::vector<std::shared_ptr<ui::TrackingArea>> areas = element->trackingAreas();
    for (const auto& area : areas) {
        if (area->owner() == &toolTip) {
            element->removeTrackingArea(area);
        }
    }
}

} // namespace

std::shared_ptr<OVToolTipService> OVToolTipService::shared() {
    static const auto service = std::make_shared<OVToolTipService>();
    return service;
}

std::string OVToolTipService::toolTipText(const OVToolTip& toolTip) {
    const std::string description = toolTip.tipDescription.value_or("");
    if (!toolTip.hotKeyString) {
        return description;
    }
    // Hot keys are kept in their stored symbol form (some come already formatted into the text); only here, where
    // they become what the pointer shows, are they spelled out.
    const std::string hotKeyText = ui::ShortcutText::spelledOut(
        fillHotKeys(*toolTip.hotKeyString, toolTip.hotKeys.value_or(std::vector<std::string>{})));
    return description.empty() ? hotKeyText : description + "\n" + hotKeyText;
}

void OVToolTipService::registerToolTip(const std::shared_ptr<OVToolTip>& toolTip) {
    if (!toolTip) {
        return;
    }
    if (toolTip->identifier) {
        if (auto earlier = toolTips_.find(*toolTip->identifier); earlier != toolTips_.end()) {
            if (earlier->second != toolTip) {
                removeTrackingAreasOwnedBy(*earlier->second);
            }
            // emplace() leaves an existing key untouched, so the earlier entry has to go first.
            toolTips_.erase(earlier);
        }
        toolTips_.emplace(*toolTip->identifier, toolTip);
    }
    if (auto element = toolTip->viewElement.lock()) {
        element->setToolTip(toolTipText(*toolTip));
    }
}

std::shared_ptr<OVToolTip> OVToolTipService::registeredToolTip(const std::string& identifier) const {
    auto entry = toolTips_.find(identifier);
    return entry == toolTips_.end() ? nullptr : entry->second;
}

void OVToolTipService::didMouseEnterWithIdentifier(const std::string& identifier) {
    if (toolTips_.count(identifier) != 0) {
        shownIdentifier_ = identifier;
    }
}

void OVToolTipService::didMouseExitWithIdentifier(const std::string& identifier) {
    // If the pointer enters B before the exit from A is reported, B is already the shown tip and
    // the late exit must not clear it.
    if (shownIdentifier_ == identifier) {
        shownIdentifier_.reset();
    }
}
