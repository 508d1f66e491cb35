#pragma once

#include "app/mainwindow/OVTutorialBalloonView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Control;
class View;
} // namespace ui

// The on-screen tutorial balloons over the main window. The panels keep the one on show in the router's
// `onScreenTutor`: a panel that shows a tutorial dismisses the one there and puts a new one in its place. Each balloon
// goes into the content view of the anchor's window, on top, its arrow touching the anchor; a layout code says on
// which side of the anchor it goes (the other side when it would not fit in the window there). The tip that
// system-wide processing is unavailable is not drawn yet: it is logged and its reason kept until dismissed. Main
// thread only.
class OVOnScreenTutorialController {
public:
    // Where a balloon goes relative to its anchor.
    enum class Side { above, below, left, right };
    static constexpr int kImportTutorialKind = 4;
    // The space kept between a balloon and the window's edges.
    static constexpr double kWindowMargin = 4.0;

    // The side a layout code puts its balloon on: 1 above (a knob's explanation), 3 below (a section's set-up
    // arrow), 5 right (a spot in the speaker picture), 6 left (a slider at the panel's edge); any other below.
    static Side sideForLayoutCode(int layoutCode);

    void show3DSetupTip(ui::View& anchor, int layoutCode);
    void showSpatialSetupTip(ui::View& anchor, int layoutCode);
    // "Click on individual speakers to turn ON/OFF " with "turn ON/OFF" emphasised.
    void showSpeakerTip(ui::View& anchor, int layoutCode);
    // "Adjust the slider for optimum Bass", "optimum Bass" emphasised.
    void showFullBassTip(ui::View& anchor, int layoutCode);
    // "Offers full control of 3D audio output", "3D audio output" emphasised.
    void showIntensityTip(ui::View& anchor, int layoutCode);
    // Kind 4: the import tip "Import your Orvo 2\nequalizer presets." below the view; other kinds show nothing.
    void showTutorial(ui::View& view, int kind);
    // Any text at an anchor; a balloon with an OK button stays until the user presses it.
    std::shared_ptr<OVTutorialBalloonView> showBalloon(ui::View& anchor, const std::string& text,
                                                       const std::string& emphasis, int layoutCode,
                                                       bool withOKButton = false);

    // Why system-wide processing is unavailable: a screen-sharing or call app holds the output, or the output is an
    // unsupported driver.
    void showSystemWideUnavailableTip(ui::View& view, ui::Control& anchor, int reason);

    // Takes this controller's balloons off the window, but not one with an OK button (the user has to acknowledge
    // it) nor any while a modal window is up (the user cannot reach the window beneath to see them go).
    void dismissTutorials();

    // The balloons of this controller still on a window, oldest first.
    std::vector<std::shared_ptr<OVTutorialBalloonView>> shownBalloons() const;
    // The reason of the tip up now, if any.
    const std::optional<int>& shownUnavailableReason() const { return shownUnavailableReason_; }

private:
    std::vector<std::weak_ptr<OVTutorialBalloonView>> balloons_;
    std::optional<int> shownUnavailableReason_;
};
