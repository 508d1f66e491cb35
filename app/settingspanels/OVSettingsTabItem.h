#pragma once

#include "platform/ui/CollectionViewItem.h"
#include "platform/ui/Color.h"

#include <memory>

class OVCustomBackgroundView;
class OVSettingsTabSelectionDelegate;
class OVTextButton;

namespace ui {
class ActionTarget;
}

// One tab of the settings tab bar (item identifier and nib "OVSettingsTabItem"): a dark background and a label
// button whose tag is the tab's index. Clicking the label makes that tab the bar's active tab, has the page below
// rebuild and reloads the strip; without a tab bar the click does nothing. Main thread only.
class OVSettingsTabItem : public ui::CollectionViewItem {
public:
    static constexpr const char* kIdentifier = "OVSettingsTabItem";
    static constexpr ui::Color kBackgroundColor = ui::Color::rgb(35.0 / 256, 37.0 / 256, 41.0 / 256, 1.0);

    OVSettingsTabItem();
    ~OVSettingsTabItem() override;

    static void registerNib();

    const std::shared_ptr<OVCustomBackgroundView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<OVCustomBackgroundView> view) { backgroundView_ = std::move(view); }
    std::shared_ptr<OVTextButton> tabLabel() const { return tabLabel_.lock(); }
    void setTabLabel(const std::shared_ptr<OVTextButton>& label) { tabLabel_ = label; }

    // The tab bar; held weakly.
    std::weak_ptr<OVSettingsTabSelectionDelegate> delegate;

    void viewDidLoad() override;
    // The label's action.
    void tabSelected(ui::ActionTarget* sender);

private:
    std::shared_ptr<OVCustomBackgroundView> backgroundView_;
    std::weak_ptr<OVTextButton> tabLabel_;
};
