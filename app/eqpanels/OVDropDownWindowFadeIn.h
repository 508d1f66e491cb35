#pragma once

#include <functional>
#include <memory>

namespace ui {
class WindowController;
}
class OVOverlayView;

// How the title bar's drop-down windows (the profile list, the save window) come up: centred under the place they
// drop from, with their overlay catching clicks outside, fading in over `duration`. Only once the fade ends does the
// window take the keyboard and the application come forward, and only while `stillShown` holds then (the user may
// have closed it meanwhile); `shown` runs after that. Main thread.
void OVDropDownWindowFadeIn(ui::WindowController& controller, OVOverlayView* overlay, double x, double y, double width,
                            double duration, std::function<bool(ui::WindowController&)> stillShown,
                            std::function<void(ui::WindowController&)> shown = {});
