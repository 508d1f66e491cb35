#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class OVCustomUnderlineButton;
class OVHorizontalOnePixelLine;
class OVRemoteTutorialDelegate;

namespace ui {
class Button;
class TextField;
} // namespace ui

// The one-page introduction to the companion phone application that the router lays over the settings page while it
// is due (the initial controller of the storyboard "OVRemoteTutorialController"): what the phone application does,
// its page in the store, a "See how" link to the help page and "Skip for now". Opening the store page or skipping
// ends it (the delegate, not kept alive, hears remoteTutorialDidEnd); "See how" leaves it on screen. Every text is
// looked up in the main bundle's table, and the styled parts are then searched for in what came back: a translation
// that lacks a part shows that part unstyled. Main thread only.
class OVRemoteTutorialController : public ui::ViewController {
public:
    static constexpr const char* kStoryboardName = "OVRemoteTutorialController";
    static constexpr double kWidth = 800;
    static constexpr double kHeight = 650;

    static constexpr const char* kTitleText = "Orvo 3D Remote for iOS";
    static constexpr const char* kControlText = "•   Control this Orvo 3D desktop app\n     from Orvo Remote for iOS";
    static constexpr const char* kAccessText =
        "•   Access playback controls of \n     iTunes, QuickTime, VLC and Spotify";
    static constexpr const char* kCallText = "Start Orvoin' Remotely!\nGet the free app now!";
    static constexpr const char* kSkipText = "Skip for now";
    static constexpr const char* kSeeHowText = "See how";
    static constexpr const char* kDownloadImage = "surround_extension_appstore";
    // Posted on the default centre with the view as object once the accessible elements changed; "AXUIElements"
    // lists their accessibility labels.
    static constexpr const char* kAccessibilityLayoutChangedNotification = "AXLayoutChangedNotification";
    static constexpr const char* kAccessibilityElementsKey = "AXUIElements";

    // One styled part of a text: where `part` occurs in the looked-up text (inside `within` when that is given and
    // found), it gets `attributes`.
    struct StyledPart {
        std::string part;
        ui::TextAttributes attributes;
        std::string within = {};
    };

    OVRemoteTutorialController();
    ~OVRemoteTutorialController() override;

    // Registers the storyboard (start-up, once).
    static void registerStoryboard();
    // The storyboard's initial controller, telling `delegate` when the user is done (the router's factory).
    static std::shared_ptr<OVRemoteTutorialController> instantiate(std::weak_ptr<OVRemoteTutorialDelegate> delegate);

    // The looked-up text in `base`, each part styled where it is found.
    static ui::AttributedString styledText(const std::string& text, const ui::TextAttributes& base,
                                           const std::vector<StyledPart>& parts);

    // ---- Outlets, set by the storyboard.
    std::shared_ptr<ui::TextField> topTitle;
    std::shared_ptr<ui::Button> skipButton;
    std::shared_ptr<ui::Button> downloadAppStore;
    std::shared_ptr<ui::TextField> controlTextField;
    std::shared_ptr<ui::TextField> accessTextField;
    std::shared_ptr<ui::TextField> testTextField;
    std::shared_ptr<OVHorizontalOnePixelLine> skipLine;
    std::shared_ptr<OVCustomUnderlineButton> moreInfoButton;

    std::weak_ptr<OVRemoteTutorialDelegate> delegate;

    void viewDidLoad() override;

    // ---- Actions.
    void downlodFromAppStore(ui::Button* sender);
    void skip(ui::Button* sender);
    void seeHowClicked(ui::Button* sender);

    // The elements announced to assistive technology: the download button while it shows, else none.
    const std::vector<ui::View*>& accessibilityChildren() const { return accessibilityChildren_; }
    void ov_updateAccessibilityChildren();

private:
    void endTutorial();

    std::vector<ui::View*> accessibilityChildren_;
};
