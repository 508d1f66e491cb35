#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ui {

class StatusItem;
class Window;

// The bar of status items. Their buttons live in a window of ours in the top panel of the main screen, at its right
// end; the window is never shown, since the desktop's own panel or tray shows the items. The system status bar
// offers its items to the desktop's tray when the application shows real windows; a bar made for tests can be given
// a private bus instead.
class StatusBar {
public:
    static constexpr double kVariableLength = -1.0;
    static constexpr double kSquareLength = -2.0;
    static constexpr double kThickness = 24.0;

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

private:
    bool useTray_;
    std::string busAddress_;
    std::vector<std::shared_ptr<StatusItem>> items_;
    std::shared_ptr<Window> window_;
};

} // namespace ui
