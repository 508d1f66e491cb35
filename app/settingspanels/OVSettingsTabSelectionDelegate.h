#pragma once

#include <cstdint>
#include <memory>
#include <optional>

class OVSettingsTabDelegate;

namespace ui {
class CollectionView;
}

// What a tab item reaches of its tab bar (the tab bar is the one adopter): the active tab it sets on a click, the
// page it asks to rebuild and the strip it reloads so that every title takes its active or inactive look. Main thread
// only.
class OVSettingsTabSelectionDelegate {
public:
    virtual ~OVSettingsTabSelectionDelegate() = default;

    virtual std::optional<int64_t> activeTab() const = 0;
    virtual void setActiveTab(std::optional<int64_t> tab) = 0;
    // The page below the bar; null when it is gone.
    virtual std::shared_ptr<OVSettingsTabDelegate> tabDelegate() const = 0;
    // The tab strip; null before the bar's view loads.
    virtual ui::CollectionView* tabsView() const = 0;
};
