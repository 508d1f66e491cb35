#pragma once

#include "platform/ui/ActionTarget.h"
#include "platform/ui/Color.h"

#include <memory>

class OVGainLiftTableCellView;
class OVStatusViewController;
class OVStatusmenuOverlay;

namespace ui {
class Image;
class ImageView;
class TableView;
class View;
} // namespace ui

// The status menu's boost row (effects switch, boost slider, per-application button, the indicator that system-wide
// processing cannot run on this output), the effects-off overlay over the menu, and the switch between the menu and
// the per-application list. The row keeps no state of its own: each build and refresh reads the view models, the
// boost effect and the defaults afresh; the only state is the overlay while it is up. Actions of the row's controls
// come here (the section is their target). Main thread only.
class OVStatusBoostSection : public ui::ActionTarget {
public:
    static constexpr const char* kGainLiftIdentifier = "com.lumentide.orvo3d.gainLift";
    static constexpr const char* kOrvoStateKey = "kOrvoState";
    static constexpr const char* kApplicationWideVolumeState = "ApplicationWideVolumeState";
    static constexpr const char* kShouldUseTapPlaythrough = "ShouldUseTapPlaythrough";

    static constexpr double kSliderMinimum = 1.0;
    static constexpr double kSliderWidth = 176;
    static constexpr double kSliderWidthTapUsable = 211;
    static constexpr double kSliderWidthTap = 214;
    static constexpr double kRowHeight = 56;
    // What the overlay leaves uncovered at the bottom: the open-and-quit row, and the mini player with it.
    static constexpr double kUncoveredBottom = 49;
    static constexpr double kUncoveredBottomWithMediaItem = 105;
    static constexpr double kOverlayCornerRadius = 10;
    static constexpr ui::Color kOverlayDimming = ui::Color::rgb(39 / 256.0, 42 / 256.0, 47 / 256.0, 0.6);
    static constexpr ui::Color kTrackFill = ui::Color::rgb(53 / 256.0, 56 / 256.0, 57 / 256.0, 1.0);
    static constexpr ui::Color kLabelColor = ui::Color::rgb(195 / 256.0, 201 / 256.0, 219 / 256.0, 1.0);
    // The per-application list's height cap and the room around it: status menu, then the main window's pop-over.
    static constexpr double kAppListCapStatusMenu = 570;
    static constexpr double kAppListExtraStatusMenu = 113;
    static constexpr double kAppListCapPopOver = 521;
    static constexpr double kAppListExtraPopOver = 73;

    static constexpr const char* kOrvoOnOffToolTip = "OrvoOnOffToolTip_StatusMenu";
    static constexpr const char* kBoostSliderToolTip = "BoostSliderToolTip_StatusMenu";
    static constexpr const char* kAppVolumeToolTip = "AppVolumeControlButtonToolTipItem_StatusMenu";

    explicit OVStatusBoostSection(OVStatusViewController& owner);
    ~OVStatusBoostSection() override;

    // The row's cell with its controls laid out (352 × 56), as the table's factory for "GainLift" makes it.
    static std::shared_ptr<OVGainLiftTableCellView> makeGainLiftCell();

    // The boost row ("GainLift").
    std::shared_ptr<ui::View> makeGainLiftRow(ui::TableView& table);
    // Binds the boost and effects-state callbacks of the owner's view models; each holds the owner weakly.
    void bindBoostCallbacks();
    // Re-reads the boost's bounds and level into the row on show and reloads it.
    void refreshBoostRow();
    // The effects view model says the product was switched on or off elsewhere.
    void handleOrvoStateChange(bool on);

    // Puts a greyed picture of the menu under a dimming cover and the on button over every row but the bottom one
    // (two with a media item). Only while "kOrvoState" is off, and never twice: a second call leaves the one up.
    void showEffectsOffOverlay();
    void removeEffectsOffOverlay();
    bool isEffectsOffOverlayShown() const;
    // The menu's view above the uncovered band, in grey.
    std::shared_ptr<ui::Image> makeGreyscaleSnapshot();
    // The band the overlay leaves uncovered at the bottom.
    double uncoveredBottomHeight();

    // The controlled boost is on: the slider shows its alternate ramp.
    bool shouldUseAlternateBoostGradient();
    void registerBoostRowToolTips(OVGainLiftTableCellView& cell);

    // Actions (the sender is the control).
    void orvoVolumeChanged(ui::ActionTarget* sender);
    void orvoVolumeState(ui::ActionTarget* sender);
    void orvoOnAction(ui::ActionTarget* sender);
    void didTapOnFacetimeButton(ui::ActionTarget* sender);
    void expandOtherAppsView(ui::ActionTarget* sender);
    void collapseOtherAppsView(ui::ActionTarget* sender);

private:
    // Step 3 of a successful switch-on: the whole table reloads unless the content-source row is due to change.
    void reloadAfterSwitchOn();
    // Reloads every row the table has after a mode change.
    void reloadAllRows();
    OVGainLiftTableCellView* visibleBoostCell();
    void configureBoostSlider(OVGainLiftTableCellView& cell);
    void configureSystemWideIndicator(OVGainLiftTableCellView& cell);

    OVStatusViewController& owner_;
    // The overlay's own views, kept so that a removal takes exactly them away.
    std::shared_ptr<ui::ImageView> snapshotView_;
    std::shared_ptr<OVStatusmenuOverlay> dimmingView_;
};
