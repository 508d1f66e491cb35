#pragma once

#include "app/eqpanels/OVEqPresetViewDelegate.h"
#include "app/eqpanels/OVOutlineViewController.h"
#include "app/eqpanels/OVPresetListFilter.h"

#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>

class OVColorBorderView;
class OVCustomBackgroundView;
class OVCustomButton;
class OVCustomPresetButton;
class OVEqualizerVM;

namespace ui {
class Button;
class Event;
class LayoutConstraint;
class TextField;
class View;
} // namespace ui

// The preset list that drops down from the equalizer's preset header (storyboard "OVEqualizerPresetList"): three
// filter tabs drawn as one segmented control (all, the user's, favourites), the preset outline under them and a
// footer with the Edit/Done button. The equalizer panel makes a fresh one at every opening and drops it on closing,
// so it lives only while the list is open. It owns no presets: counts come from the view model, the rows from the
// outline (one per list). The storyboard's import and export buttons and its save strip stay hidden for good.
//
// The view is 269 points high and its top stands over the preset header: that strip is see-through and lets clicks
// through to the header's own buttons, and the list's body hangs below it. Main thread only.
class OVEqPresetViewController : public ui::ViewController, public OVPresetOutlineViewDelegate {
public:
    using Filter = OVPresetListFilter;

    static constexpr const char* kStoryboardName = "OVEqualizerPresetList";
    static constexpr const char* kSceneIdentifier = "OVEqPresetViewController";
    static constexpr const char* kActiveEQPresetTabKey = "ActiveEQPresetTab";
    static constexpr const char* kDidShowImportPresetsKey = "DidShowImportPresets";
    static constexpr double kWidth = 760;
    static constexpr double kHeight = 269;
    // The see-through strip over the preset header.
    static constexpr double kHeaderHeight = 44;
    static constexpr double kTabBandHeight = 44;
    static constexpr double kTabWidth = 80;
    static constexpr double kTabHeight = 30;
    static constexpr double kTabCornerRadius = 15;
    static constexpr double kFooterHeight = 40;
    static constexpr double kSaveStripHeight = 36;
    static constexpr uint16_t kReturnKeyCode = 36;
    static constexpr uint16_t kEscapeKeyCode = 53;

    OVEqPresetViewController();
    ~OVEqPresetViewController() override;

    // Registers the storyboard with its one scene, the initial one.
    static void registerStoryboard();

    std::shared_ptr<OVEqPresetViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVEqPresetViewDelegate> delegate) { delegate_ = std::move(delegate); }
    bool hasEditMode() const { return hasEditMode_; }
    const std::shared_ptr<OVOutlineViewController>& presetOutlineVC() const { return presetOutlineVC_; }

    // ---- Life cycle.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    // ---- Actions.
    void editButtonClick(ui::ActionTarget* sender);
    void selectPresetFilterShowAll(ui::ActionTarget* sender);
    void selectPresetFilterUserPresets(ui::ActionTarget* sender);
    void selectPresetFilterFavoritePresets(ui::ActionTarget* sender);
    void collapsePresetListUI(ui::ActionTarget* sender);
    // Return and Escape close the list unless a band value is being typed; every key stops here.
    void keyDown(const ui::Event& event) override;

    // ---- The outline's delegate.
    void collapseEqualizerView() override { collapse(); }
    void outlineViewSingleClick() override { collapse(); }
    void exitPresetEditMode() override;
    void unhideEditButton() override { updateEditButton(); }

    // ---- Steps.
    void setupFilterTabs();
    // The stored tab, mended to 0 when it is outside 0–2, and then only restored when its list is not empty and
    // holds the active preset.
    int64_t rememberedFilterTab();
    void showFilterTab(int64_t tab);
    void selectFilter(Filter filter, bool allTabOn);
    void selectFavoritesFilter();
    void updateFilterTabs();
    // How many presets the filter shows in the mode.
    int64_t presetCount(Filter filter, bool editMode) const;
    void setEditButtonTitle(const std::string& title);
    void updateEditButton();
    void loadPresetOutline();
    void setupSaveView();
    // Asks the owner to close the list (nothing without one).
    void collapse();

    // ---- Outlets.
    std::shared_ptr<OVCustomBackgroundView> customView;
    std::shared_ptr<OVCustomPresetButton> editButton;
    std::shared_ptr<ui::View> presetView;
    std::weak_ptr<OVColorBorderView> presetFiltersTabContainer;
    std::shared_ptr<ui::Button> importButton;
    std::shared_ptr<ui::Button> exportButton;
    std::weak_ptr<ui::Button> presetFilterAll;
    std::weak_ptr<ui::Button> presetFilterUser;
    std::weak_ptr<ui::Button> presetFilterFavorite;
    std::weak_ptr<ui::LayoutConstraint> presetListTopConstraint;
    std::weak_ptr<ui::View> saveView;
    std::weak_ptr<ui::TextField> saveInfoText;
    std::weak_ptr<OVCustomButton> saveButton;
    std::shared_ptr<OVCustomBackgroundView> footerView;
    std::weak_ptr<ui::LayoutConstraint> footerHeightConstraint;
    std::weak_ptr<OVCustomBackgroundView> presetContainerView;
    std::weak_ptr<OVCustomBackgroundView> presetFilterContainerView;
    std::weak_ptr<OVCustomBackgroundView> presetListContainerView;

private:
    void buildScene(ui::View& root);
    static int64_t storedTab();
    static void storeTab(int64_t tab);
    static void setTabState(const std::weak_ptr<ui::Button>& tab, bool on);

    bool hasEditMode_ = false;
    std::weak_ptr<OVEqPresetViewDelegate> delegate_;
    std::shared_ptr<OVOutlineViewController> presetOutlineVC_;
    // The view model the counts read; the outline gets one of its own.
    std::unique_ptr<OVEqualizerVM> counts_;
    // The constraints the weak outlets point at live as long as the view: kept here.
    std::shared_ptr<ui::LayoutConstraint> footerHeight_;
    std::shared_ptr<ui::LayoutConstraint> listTopToSaveStrip_;
};
