/*
 * Resolves identifiers to items, asking the delegate only when no template or earlier item
 * matches. Both its items and its refusals are remembered, so repeated calls to items() return the
 * same objects.
 */
#include "platform/ui/TouchBar.h"

#include "platform/ui/TouchBarDelegate.h"
#include "platform/ui/TouchBarItem.h"

#include <algorithm>
#include <string_view>

namespace ui {
namespace {

bool isStandardSpace(std::string_view identifier) {
    return identifier == TouchBar::kFixedSpaceSmall || identifier == TouchBar::kFixedSpaceLarge ||
           identifier == TouchBar::kFlexibleSpace || identifier == TouchBar::kOtherItemsProxy;
}

} // namespace

TouchBar::TouchBar() = default;
TouchBar::~TouchBar() = default;

std::shared_ptr<TouchBarItem> TouchBar::itemForIdentifier(const std::string& identifier) {
    // Templates are searched first, which is what lets them win. Entries must not be null, as each
    // is dereferenced.
    for (auto* list : {&templates_, &made_}) {
        auto it = std::find_if(list->begin(), list->end(),
                               [&](const auto& item) { return item->identifier() == identifier; });
        if (it != list->end()) {
            return *it;
        }
    }
    // Without a delegate nothing is recorded as refused, so one set later is still asked.
    if (!delegate_ || std::find(refused_.begin(), refused_.end(), identifier) != refused_.end()) {
        return nullptr;
    }
    auto item = delegate_->touchBarMakeItemForIdentifier(*this, identifier);
    if (!item) {
        refused_.push_back(identifier);
        return nullptr;
    }
    made_.push_back(item);
    return item;
}

std::vector<std::shared_ptr<TouchBarItem>> TouchBar::items() {
    std::vector<std::shared_ptr<TouchBarItem>> out;
    // An identifier listed twice yields the same item twice.
    for (const std::string& identifier : defaultIdentifiers_) {
        if (isStandardSpace(identifier)) {
            continue;
        }
        if (auto item = itemForIdentifier(identifier)) {
            out.push_back(std::move(item));
        }
    }
    return out;
}

} // namespace ui
