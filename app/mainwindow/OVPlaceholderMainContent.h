#pragma once

#include "app/mainwindow/OVMainPanels.h"

#include <memory>
#include <string>

namespace ui {
class LayoutConstraint;
class View;
} // namespace ui

// The main window's content while no content controller is registered under "OVMainViewController": the "Main"
// layout's containers and nothing else. Records the looks the router asks for, so the router's steps can be
// followed without the real content.
class OVPlaceholderMainContent : public OVMainContent {
public:
    static constexpr double kContentWidth = 1100.0;
    static constexpr double kContentHeight = 686.0;
    static constexpr double kVolumeBoostWidth = 300.0;
    static constexpr double kEffectsHeight = 170.0;
    static constexpr double kEqualizerHeight = 387.0;
    // The player (64) and the 15 points below it.
    static constexpr double kPlayerContainerHeight = 79.0;

    OVPlaceholderMainContent() = default;

    void loadView() override;

    ui::View* gainLiftContainerView() override { return gainLift_.get(); }
    ui::View* effectsContainerView() override { return effects_.get(); }
    ui::View* equalizerContainerView() override { return equalizer_.get(); }
    ui::View* surroundContainerView() override { return surround_.get(); }
    ui::View* playerContainerView() override { return player_.get(); }
    ui::View* titleBarContainerView() override { return titleBar_.get(); }
    ui::LayoutConstraint* playerContainerViewHeight() override { return playerHeight_.get(); }
    ui::LayoutConstraint* titlebarContainerHeightConstraint() override { return titleBarHeight_.get(); }

    void showTitleBarUI() override;
    void showSectionOverlays(bool cover) override { sectionsCovered_ = cover; }
    void showEffectsOffOverlay() override { effectsOffCover_ = true; }
    void hideEffectsOffOverlay() override { effectsOffCover_ = false; }
    void tearDown() override { ++tearDowns_; }

    bool sectionsCovered() const { return sectionsCovered_; }
    bool effectsOffCover() const { return effectsOffCover_; }
    int tearDownCount() const { return tearDowns_; }
    ui::LayoutConstraint* eqHeightConstraint() { return equalizerHeight_.get(); }

private:
    std::shared_ptr<ui::View> gainLift_, effects_, equalizer_, surround_, player_, titleBar_;
    std::shared_ptr<ui::LayoutConstraint> playerHeight_, titleBarHeight_, equalizerHeight_;
    bool sectionsCovered_ = false;
    bool effectsOffCover_ = false;
    int tearDowns_ = 0;
};
