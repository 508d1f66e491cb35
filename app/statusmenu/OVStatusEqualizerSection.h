#pragma once

#include "app/effectspanels/OVEqualizerVMEvent.h"

#include "platform/ui/ActionTarget.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <memory>
#include <string>

class OVColorBorderView;
class OVEqualizerTableCellView;
class OVOutlineViewController;
class OVPresetOutlineViewDelegate;
class OVStatusViewController;

namespace ui {
class Button;
class TableView;
class View;
} // namespace ui

// The status menu's equalizer row and the preset list that replaces it while open (mode EQPreset), with the tab of
// three filters over the list and the filter kept in "ActiveEQPresetTab". Actions of the rows' controls come here
// (the section is their target); the preset outline reports to it too. Main thread only.
class OVStatusEqualizerSection : public ui::ActionTarget {
public:
    static constexpr const char* kActiveEQPresetTabKey = "ActiveEQPresetTab";
    // The filters as "ActiveEQPresetTab" stores them.
    static constexpr int64_t kFilterAll = 0;
    static constexpr int64_t kFilterUser = 1;
    static constexpr int64_t kFilterFavorites = 2;
    // One preset or group row of the list, the list's room without rows, and its tallest height.
    static constexpr double kPresetRowHeight = 46;
    static constexpr double kListRoom = 72;
    static constexpr double kEmptyListHeight = 118;
    static constexpr double kMaximumListHeight = 260;
    // The hotkey list's entries for the equalizer switch and the next preset.
    static constexpr size_t kEqualizerHotKeyIndex = 4;
    static constexpr size_t kPresetHotKeyIndex = 5;
    static constexpr const char* kEqualizerButtonToolTip = "EqualizerButtonToolTip_StatusMenu";
    static constexpr const char* kPresetViewToolTip = "PresetViewToolTipItem_StatusMenu";
    static constexpr const char* kPresetViewExpandToolTip = "PresetViewToolTipItemExpand_StatusMenu";
    // The chosen filter's fill and the "All" title's colours.
    static constexpr ui::Color kFilterOnColor = ui::Color::rgb(47.0 / 256, 93.0 / 256, 185.0 / 256);
    static constexpr ui::Color kAllTitleOnColor = ui::Color::rgb(255.0 / 256, 255.0 / 256, 255.0 / 256);
    static constexpr ui::Color kAllTitleOffColor = ui::Color::rgb(147.0 / 256, 153.0 / 256, 162.0 / 256);

    explicit OVStatusEqualizerSection(OVStatusViewController& owner);
    ~OVStatusEqualizerSection() override;

    // The equalizer row ("Equalizer") and the preset list ("Preset"); none when the table has no such cell.
    std::shared_ptr<ui::View> makeEqualizerRow(ui::TableView& table);
    std::shared_ptr<ui::View> makePresetListRow(ui::TableView& table);

    // The presets a filter lists (0 all, 1 user, 2 favourites); 0 for any other filter.
    int64_t presetCount(int64_t filter);
    // The preset list's height for the stored filter, at most 260.
    double presetListHeight();
    // The stored filter, 0 stored on the first read.
    int64_t activePresetTab();

    // The filter tab of the preset-list cell: found in the cell, states from the stored filter, enabled by counts.
    void setUpPresetFilters(OVEqualizerTableCellView& cell);
    void updatePresetFilterLook();
    void selectPresetFilter(int64_t filter);
    void selectPresetListFilterShowAll(ui::ActionTarget* sender);
    void selectPresetListFilterUserPreset(ui::ActionTarget* sender);
    void selectPresetListFilterFavorite(ui::ActionTarget* sender);

    // Opening and closing the list.
    void expandEqualizerView(ui::ActionTarget* sender);
    // A stored filter that no longer fits the active preset goes back to 0.
    void validatePresetTab();
    void collapseEqualizerView();
    void collapsePresetListUI(ui::ActionTarget* sender);
    // Drops the preset list (closing, tear-down); the next opening makes a new one.
    void removePresetList();

    // The row's on/off switch.
    void equalizerState(ui::ActionTarget* sender);
    // Binds the equalizer view model's state-change callback; it holds the owner weakly.
    void bindEqualizerCallback();
    // Every event ends a preset edit; all but a preset change reload the row.
    void handleEqualizerEvent(OVEqualizerVMEvent event);
    // Reloads the equalizer row (or the list in its place) and, when shown, the content-source row.
    void reloadEqualizerRows();
    void registerEqualizerToolTips(OVEqualizerTableCellView& cell);

    // The preset outline's delegate operations the menu has no use for.
    void exitPresetEditMode() {}
    void outlineViewSingleClick() {}

    // The picture of a preset (without the "_normal" suffix) and the row's title for it; `macDeviceId` is this
    // computer's family id (0 iMac ... 6), read for computer presets only.
    static std::string presetPictureName(const std::string& name, int64_t presetType, int64_t macDeviceId);
    static std::string presetTitle(const std::string& name, int64_t presetType);

    // The list while open, and the filter tab of its cell.
    const std::shared_ptr<OVOutlineViewController>& presetViewController() const { return presetViewController_; }
    const std::shared_ptr<ui::View>& customView() const { return customView_; }
    const std::shared_ptr<OVColorBorderView>& presetFiltersTabContainer() const { return presetFiltersTabContainer_; }
    const std::shared_ptr<ui::Button>& presetFilterAllButton() const { return presetFilterAllButton_; }
    const std::shared_ptr<ui::Button>& presetFilterUserButton() const { return presetFilterUserButton_; }
    const std::shared_ptr<ui::Button>& presetFilterFavButton() const { return presetFilterFavButton_; }

private:
    void tellHostExpandedHeight();

    OVStatusViewController& owner_;
    std::shared_ptr<OVPresetOutlineViewDelegate> outlineDelegate_;
    std::shared_ptr<OVOutlineViewController> presetViewController_;
    std::shared_ptr<ui::View> customView_;
    std::shared_ptr<OVColorBorderView> presetFiltersTabContainer_;
    std::shared_ptr<ui::Button> presetFilterAllButton_;
    std::shared_ptr<ui::Button> presetFilterUserButton_;
    std::shared_ptr<ui::Button> presetFilterFavButton_;
};
