#pragma once

#include "app/controls/OVPopOverWindowControllerDelegate.h"
#include "app/controls/OVPopOverWindowDelegate.h"
#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Rect.h"
#include "platform/ui/WindowController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class OVBackgroundView;
class OVOtherAppsVolumeVM;
class OVPopOverWindow;
class OVStatusViewController;

namespace ui {
class View;
}

// A borderless window hung under an anchor rectangle like a pop-over, its background drawing a bubble whose arrow
// points up at the anchor. It hosts a status view of its own in the per-application mode, sized to the list's rows.
// The main window's volume column opens it with `isStatusMenu` false; true gives the status menu's look (clear
// background, no room for the arrow, a taller limit). Escape, a click elsewhere (unless the delegate keeps it) and
// the host hide it; the delegate hears popOverDidClose at the end of every hide. The status view is given up at every
// hide, so a host loads it again before the next show. Main thread only.
class OVPopOverWindowController : public ui::WindowController,
                                  public OVPopOverWindowDelegate,
                                  public OVStatusViewControllerDelegate {
public:
    static constexpr const char* kNibName = "OVPopOverWindow";
    static constexpr double kContentWidth = 352;
    // The room for the arrow above the content in the pop-over look.
    static constexpr double kArrowRoom = 14;
    static constexpr double kPopoverHeightLimit = 521;
    static constexpr double kPopoverListRoom = 73;
    static constexpr double kStatusMenuHeightLimit = 570;
    static constexpr double kStatusMenuListRoom = 113;
    static constexpr double kTapListHeight = 517;
    static constexpr double kGroupRowHeight = 103;
    static constexpr double kApplicationRowHeight = 76;
    static constexpr double kFadeInDuration = 0.2;
    static constexpr ui::Color kDarkBackground = ui::Color::rgb(26 / 256.0, 26 / 256.0, 27 / 256.0);
    static constexpr ui::Color kExpandedBackground = ui::Color::rgb(36 / 256.0, 38 / 256.0, 41 / 256.0);

    // What the window shows: its controller (kept alive while shown; the status view unless a factory is set), its
    // view, and the view that takes the keyboard once the window is key (none for none).
    struct Content {
        std::shared_ptr<void> owner;
        std::shared_ptr<ui::View> view;
        ui::View* firstResponder = nullptr;
    };
    // Makes a content in place of the status view: the tap-process list when tapCapture, else the application list
    // over the view model.
    using ContentFactory = std::function<Content(bool tapCapture, const std::shared_ptr<OVOtherAppsVolumeVM>& model)>;

    OVPopOverWindowController();
    ~OVPopOverWindowController() override;

    // Hosts what the factory makes instead of a status view (tests of the hosts); nullptr goes back to the status
    // view.
    static void setContentFactory(ContentFactory factory);
    // Registers the nib "OVPopOverWindow" (idempotent); the constructor calls it too.
    static void registerNib();

    // The list's height: 517 with tap capture, else 76 for each application row and 103 for each group row.
    static double appListHeight(bool tapCapture, int64_t clients, int64_t groupClients);
    // The content's height for a list of that height: the list and its room, capped by the look's limit.
    static double contentHeight(bool statusMenu, double listHeight);

    bool isStatusMenu() const { return isStatusMenu_; }
    void setIsStatusMenu(bool statusMenu) { isStatusMenu_ = statusMenu; }
    void setDelegate(std::weak_ptr<OVPopOverWindowControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    bool isHidden() const { return isHidden_; }
    // The anchor of the last showPopover, in screen coordinates; zero before the first.
    ui::Rect statusmenuRect() const { return statusmenuRect_; }

    // Makes a new status view in the per-application mode with a new view model, sizes the window to its list and
    // lays it into the background below the arrow's room.
    void loadStatusView();
    // The name the volume column knows it by.
    void loadStatusContent() { loadStatusView(); }
    // Hangs the window centred under the anchor (screen coordinates) and fades it in.
    void showPopover(const ui::Rect& anchor);
    void hidePopover() override;
    void hideWindow() { hidePopover(); }
    void windowDidResign();

    // OVStatusViewControllerDelegate: the size changed, it wants to close, the other-applications list opened or
    // closed.
    void statusViewDidResize(double width, double height) override;
    void closeStatusView() override { hidePopover(); }
    void otherAppsViewDidExpand() override;
    void otherAppsViewDidCollapse() override;

    // The hosted status view (none while a factory's content is shown or nothing is loaded), its list's view model
    // and the content; empty while nothing is loaded.
    const std::shared_ptr<OVStatusViewController>& statusViewController() const { return statusViewController_; }
    const std::shared_ptr<OVOtherAppsVolumeVM>& applistVM() const { return applistVM_; }
    const Content& content() const { return content_; }
    bool hasResignObservers() const { return !observations_.empty(); }

    void loadWindow() override;
    void windowDidLoad() override;

    // Outlets the builder sets.
    std::shared_ptr<OVPopOverWindow> ovWindow;
    std::shared_ptr<OVBackgroundView> backgroundView;

private:
    double extraRoom() const { return isStatusMenu_ ? 0.0 : kArrowRoom; }
    void giveUpStatusView();
    // The view that takes the keyboard once the window is key: the content's, else the status view's list.
    ui::View* listFirstResponder() const;

    ui::Rect statusmenuRect_;
    std::weak_ptr<OVPopOverWindowControllerDelegate> delegate_;
    bool isHidden_ = true;
    bool isStatusMenu_ = true;
    std::shared_ptr<OVStatusViewController> statusViewController_;
    std::shared_ptr<OVOtherAppsVolumeVM> applistVM_;
    Content content_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};
