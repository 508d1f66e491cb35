#pragma once

#include "app/mainwindow/OVMainPanels.h"

#include "platform/ui/PopoverDelegate.h"

#include <cstdint>
#include <memory>
#include <string>

class OVCustomBackgroundView;

namespace ui {
class Button;
class ImageView;
class LayoutConstraint;
class Popover;
class TextField;
class TextView;
class View;
class ViewController;
} // namespace ui

// The pop-over over the main window that announces the browser extension bringing 5.1 surround to streamed films,
// with one button to the extension's store page and one to the desktop browser's extension application. The router
// owns it, makes it by the class name "OVSurroundExtensionUIController" and drops it once it has closed, so every
// opening loads the interface afresh. It always takes the plain look, whatever mode it is given, and sits centred
// over the main view whatever point it is shown at. Main thread only.
class OVSurroundExtensionUIController : public OVSurroundExtensionPanel, public ui::PopoverDelegate {
public:
    static constexpr const char* kClassName = "OVSurroundExtensionUIController";
    static constexpr const char* kNibName = "OVSurroundExtensionUIController";
    enum class OVsurroundScreenMode : int64_t { plain = 0, accessNote = 1, whatsNew = 2 };

    static constexpr const char* kTitleKey = "5.1 Netflix";
    static constexpr const char* kDescriptionKey = "5.1 Netflix Description";
    static constexpr const char* kSurroundHighlightKey = "5.1 surround sound";
    static constexpr const char* kServiceHighlightKey = "on Netflix";
    static constexpr const char* kDownloadKey = "Download from below link";
    static constexpr const char* kWebstoreKey = "(for Chrome)";
    static constexpr const char* kAppstoreKey = "(for Safari)";
    static constexpr const char* kLogoImage = "Netflix_Logo_PMS";
    static constexpr const char* kCloseImage = "close_hover";
    static constexpr const char* kWebstoreImage = "surround_extension_webstore";
    static constexpr const char* kAppstoreImage = "surround_extension_appstore";
    static constexpr ui::Size kContentSize{400, 372};
    static constexpr double kTitleTop = 40;
    // Where the anchor goes once the pop-over is up, out of every view's way.
    static constexpr ui::Point kParkedAnchorOrigin{-200, -200};

    OVSurroundExtensionUIController();
    ~OVSurroundExtensionUIController() override;

    // Registers the interface file and the class; the effects side's start-up calls it once.
    static void registerClass();

    // Shows the pop-over centred over the main view, showing the main window first when needed; nothing while it is
    // shown already.
    void showAtPoint(ui::Point point) override;
    // Closes the pop-over; the router hears of it through didClose, also when it was not shown.
    void closePopover() override;
    void hideWindow() { closePopover(); }
    void didTapClose(ActionTarget* sender);
    // Tag 0 opens the browser extension's store page, any other tag the extension application's.
    void didTapDownload(ActionTarget* sender);

    void popoverWillClose(const Notification& notification) override;
    void popoverDidClose(const Notification& notification) override;

    // The pop-over while one was made, and its 1 × 1 anchor while it is shown.
    const std::shared_ptr<ui::Popover>& popover() const { return popover_; }
    const std::shared_ptr<ui::View>& refView() const { return refView_; }
    // The pop-over's content, whose view the interface file builds.
    const std::shared_ptr<ui::ViewController>& contentController() const { return content_; }

    // Outlets of the interface file.
    std::shared_ptr<OVCustomBackgroundView> customBGView;
    std::shared_ptr<ui::Button> webstoreButton;
    std::shared_ptr<ui::Button> appstoreButton;
    std::shared_ptr<ui::TextField> webstoreLabel;
    std::shared_ptr<ui::TextField> appstoreLabel;
    std::shared_ptr<ui::View> titleBar;
    std::shared_ptr<ui::Button> closeButton;
    std::shared_ptr<ui::View> bottomBar;
    std::shared_ptr<ui::TextField> whatsNewHeading;
    std::shared_ptr<ui::TextField> titleLabel;
    std::shared_ptr<ui::ImageView> netflixLogoImageView;
    std::shared_ptr<ui::LayoutConstraint> titleTopConstraint;
    std::shared_ptr<ui::LayoutConstraint> storeButtonContainerSuperviewBottomConstraint;
    std::shared_ptr<ui::LayoutConstraint> storeButtonContainerBottomBarBottomConstraint;
    std::shared_ptr<ui::TextView> descriptionTextView;
    std::shared_ptr<ui::TextField> downloadLinkLabel;
    std::shared_ptr<ui::Button> checkButton;
    std::shared_ptr<ui::TextField> checkButtonTitle;
    std::shared_ptr<ui::View> horizontalSeparator;
    // The store buttons' container (pinned by the two constraints above).
    std::shared_ptr<ui::View> storeButtonContainer;

private:
    void loadInterface();
    void setUp();
    void updateTextsAndLayout();
    void updateDescription();
    void anchorAndShow();
    void releaseInterface();

    std::shared_ptr<ui::ViewController> content_;
    std::shared_ptr<ui::Popover> popover_;
    std::shared_ptr<ui::View> refView_;
};
