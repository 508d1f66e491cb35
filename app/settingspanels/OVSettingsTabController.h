#pragma once

#include "app/settingspanels/OVSettingsTabSelectionDelegate.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "platform/ui/Color.h"
#include "platform/ui/Size.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVCustomBackgroundView;
class OVHorizontalOnePixelLine;
class OVSettingsTabDelegate;

namespace ui {
class CollectionView;
class ScrollView;
} // namespace ui

// The settings page's tab bar (nib "OVSettingsTab"): a strip of four tabs, General, Remote, Hotkey and Audio, whose
// index is the tab's identity everywhere (the item's tag, `activeTab`, the page's row). The active tab's title is
// drawn at full opacity, the others at 0.3; before the view loads the active tab is empty and counts as General.
// A tab item's click sets `activeTab`, has the page below rebuild (`reloadSections`) and reloads the strip. Made by
// the settings page when its view loads; lives as long as the page. Main thread only.
class OVSettingsTabController : public ui::ViewController,
                                public ui::CollectionViewDataSource,
                                public ui::CollectionViewDelegate,
                                public ui::CollectionViewDelegateFlowLayout,
                                public OVSettingsTabSelectionDelegate {
public:
    static constexpr const char* kNibName = "OVSettingsTab";
    static constexpr int kTabCount = 4;
    static constexpr int64_t kGeneralTab = 0;
    static constexpr int64_t kRemoteTab = 1;
    static constexpr int64_t kHotkeyTab = 2;
    static constexpr int64_t kAudioTab = 3;
    static constexpr double kTitleFontSize = 26;
    static constexpr double kMeasureFontSize = 24;
    static constexpr double kItemPadding = 25;
    static constexpr double kItemHeight = 40;
    static constexpr double kInactiveAlpha = 0.3;
    static constexpr ui::Color kTitleColor = ui::Color::rgb(0.81640625, 0.84375, 0.88671875, 1.0);
    static constexpr ui::Color kSeparatorColor = ui::Color::rgb(0.81640625, 0.84375, 0.88671875, 0.3);
    static constexpr ui::Color kBackgroundColor = ui::Color::rgb(35.0 / 256, 37.0 / 256, 41.0 / 256, 1.0);

    OVSettingsTabController();
    ~OVSettingsTabController() override;

    static void registerNib();

    // The four localized titles in tab order, looked up once per process.
    static const std::vector<std::string>& tabTitles();
    // Tab i's title in the strip's look for the given active tab (empty counts as General).
    static ui::AttributedString attributedTitle(int index, std::optional<int64_t> activeTab);
    // Tab i's item: its title's width at 24 points plus 25, 40 high.
    static ui::Size itemSize(int index);

    // Outlets, set by the nib.
    std::shared_ptr<OVCustomBackgroundView> backgroundView;
    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalSeparator;
    std::shared_ptr<ui::CollectionView> tabsViewOutlet;

    // The settings page; held weakly.
    std::weak_ptr<OVSettingsTabDelegate> delegate;

    // ---- OVSettingsTabSelectionDelegate.
    std::optional<int64_t> activeTab() const override { return activeTab_; }
    void setActiveTab(std::optional<int64_t> tab) override { activeTab_ = tab; }
    std::shared_ptr<OVSettingsTabDelegate> tabDelegate() const override { return delegate.lock(); }
    ui::CollectionView* tabsView() const override { return tabsViewOutlet.get(); }

    void viewDidLoad() override;

    // ---- The strip's questions.
    int collectionViewNumberOfItemsInSection(ui::CollectionView&, int) override { return kTabCount; }
    std::shared_ptr<ui::CollectionViewItem>
    collectionViewItemForRepresentedObjectAtIndexPath(ui::CollectionView& collectionView,
                                                      const ui::IndexPath& path) override;
    std::optional<ui::Size> collectionViewLayoutSizeForItemAtIndexPath(ui::CollectionView&,
                                                                       ui::CollectionViewFlowLayout&,
                                                                       const ui::IndexPath& path) override;

private:
    std::optional<int64_t> activeTab_;
};
