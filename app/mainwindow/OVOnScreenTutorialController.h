#pragma once

#include <optional>

namespace ui {
class Control;
class View;
} // namespace ui

// The on-screen tutorials in progress. This build shows none of its own: the tip that system-wide processing is
// unavailable is logged and its reason kept until the tutorials are dismissed. Main thread only.
class OVOnScreenTutorialController {
public:
    // Why system-wide processing is unavailable: a screen-sharing or call app holds the output, or the output is an
    // unsupported driver.
    void showSystemWideUnavailableTip(ui::View& view, ui::Control& anchor, int reason);
    void dismissTutorials();

    // The reason of the tip up now, if any.
    const std::optional<int>& shownUnavailableReason() const { return shownUnavailableReason_; }

private:
    std::optional<int> shownUnavailableReason_;
};
