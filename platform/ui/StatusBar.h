#pragma once

#include "platform/ui/Rect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Application;
class StatusItem;
class Window;

// The bar of status items. Their buttons, each in a container view, live in a window of ours in the top panel of
// the main screen, at its right end; the window is never shown, since the desktop's own panel or tray shows the
// items. The system status bar offers its items to the desktop's tray when the application shows real windows; a
// bar made for tests can be given a private bus instead. While it uses a tray, the bar draws its window at every
// display cycle that finds it changed and sends each item's area to the tray as its icon.
class StatusBar {
public:
    static constexpr double kVariableLength = -1.0;
    static constexpr double kSquareLength = -2.0;
    static constexpr double kThickness = 24.0;
    // The icon sizes the tray is given, in pixels: the panel's and twice that for dense screens.
    static constexpr int kTrayIconSizes[] = {22, 44};

    static StatusBar& systemStatusBar();
    // `busAddress`: the D-Bus address of the tray to use ("" for the session bus); `useTray` false keeps the
    // items models.
    explicit StatusBar(bool useTray = false, std::string busAddress = {});
    ~StatusBar();
    StatusBar(const StatusBar&) = delete;
    StatusBar& operator=(const StatusBar&) = delete;

    std::shared_ptr<StatusItem> statusItemWithLength(double length);
    void removeStatusItem(const std::shared_ptr<StatusItem>& item);
    const std::vector<std::shared_ptr<StatusItem>>& items() const { return items_; }
    double thickness() const { return kThickness; }
    bool usesTray() const { return useTray_; }

    Window& window();
    // Places the visible items' buttons from the right end leftward.
    void layoutItems();
    // Moves the bar's window so that the item's button sits centred under a point of the screen (y up).
    void placeItemAt(StatusItem& item, double x, double top);
    // Draws the window and gives each item in a tray its area as icon (the tray hears only of changed icons).
    void updateTrayIcons();
    // The item's area of the window as drawn, fitted into a square of `pixels` (ARGB, not premultiplied, row 0 at
    // the top, bytes in network order), with a rim of the opposite lightness round what is drawn, so that it shows
    // on a panel of any colour.
    std::vector<uint8_t> renderItem(StatusItem& item, int pixels);
    // An item entered or left a tray: the application learns whether any is in one.
    void trayStateChanged();

private:
    bool useTray_;
    std::string busAddress_;
    std::vector<std::shared_ptr<StatusItem>> items_;
    std::shared_ptr<Window> window_;
    std::weak_ptr<Application> observedApplication_;
    uint64_t displayObserver_ = 0;
};

} // namespace ui
