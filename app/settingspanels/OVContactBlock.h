#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <memory>
#include <string>

class OVMultiChannelInstallerViewControllerDelegate;
class OVShareButton;
class OVShareUIController;
class OVShareViewControllerDelegate;
class OVSmallStrokeButton;
class OVStereoInstallerViewControllerDelegate;

namespace ui {
class TextField;
class View;
class ViewController;
} // namespace ui

// What the share page and the store editions' About page share of their contact block: the texts and looks, the share
// pane laid over a host, the hidden uninstall and component-switch buttons with their actions. Main thread only.
class OVContactBlock {
public:
    OVContactBlock() = delete;

    static constexpr ui::Color kBackgroundColor = ui::Color::rgb(35.0 / 256, 37.0 / 256, 41.0 / 256, 1.0);
    static constexpr ui::Color kTextColor = ui::Color::rgb(126.0 / 256, 139.0 / 256, 158.0 / 256, 1.0);
    static constexpr ui::Color kBlueStroke = ui::Color::rgb(12.0 / 256, 92.0 / 256, 225.0 / 256, 1.0);
    static constexpr ui::Color kRedStroke = ui::Color::rgb(166.0 / 256, 13.0 / 256, 57.0 / 256, 1.0);
    static constexpr ui::Color kPrivacyColor = ui::Color::rgb(255.0 / 256, 255.0 / 256, 255.0 / 256, 0.3);
    static constexpr double kShareButtonOffset = 16;
    static constexpr double kCornerRadius = 3;
    static constexpr const char* kStayInTouchKey = "Stay in touch with Us!";
    static constexpr const char* kPrivacySentenceKey = "For any privacy related concerns, write to us";
    static constexpr const char* kHereKey = "here";
    static constexpr const char* kUninstallKey = "Uninstall Orvo 3D";
    static constexpr const char* kUseMultichannelKey = "Use Multichannel Audio Component";
    static constexpr const char* kUseStereoKey = "Use Stereo Audio Component";
    static constexpr const char* kCopyrightFormatKey = "Copyright © 2014-%d Lumentide. All rights reserved.";
    // The channel count of the stereo component.
    static constexpr int64_t kStereoChannels = 2;

    // The main bundle's text for a key (the key itself without a bundle).
    static std::string localized(const std::string& key);
    // The maker's copyright notice ending in that year, and in the current calendar year now.
    static std::string copyrightNotice(int year);
    static int currentYear();
    // The component switch's title: a stereo device offers the multi-channel component, any other the stereo one.
    static std::string driverSwitchTitle(int64_t channels);
    // The virtual device's channel count; 0 when it does not read.
    static int64_t virtualDeviceChannels();

    // An attributed text in a font and colour with the alignment and truncation given.
    static ui::AttributedString text(const std::string& text, const ui::Font& font, ui::Color color,
                                     ui::TextAlignment alignment, ui::LineBreakMode lineBreak);
    // A share button's title and offset.
    static void styleShareButton(OVShareButton& button, const std::string& key, const ui::Font& font);
    // The hidden uninstall button's look: red stroke, its title as tool tip.
    static void styleUninstallButton(OVSmallStrokeButton& button);
    // The hidden switch button: hidden always, titled by the channel count while the driver matches. `wraps` picks
    // the share page's word-wrapping centred title over the uninstall button's truncating one.
    static void styleDriverSwitchButton(OVSmallStrokeButton& button, bool wraps);
    // The copyright notice of the year at loading.
    static void styleCopyright(ui::TextField& field);
    // The privacy sentence and the "here" link just after it.
    static void stylePrivacy(ui::TextField& sentence, ui::View& here);

    // Makes the share pane from the page's storyboard, lays it over the host pinned to its edges (the bottom at
    // `bottomConstant`) and hands back the pane; null when the storyboard has no pane.
    static std::shared_ptr<OVShareUIController> showSharePane(ui::ViewController& page, ui::View& host,
                                                              double bottomConstant,
                                                              std::weak_ptr<OVShareViewControllerDelegate> delegate);
    // Takes the pane's view down and drops the pane.
    static void closeSharePane(std::shared_ptr<OVShareUIController>& pane);

    // Starts the product's removal through a new uninstall controller.
    static void startUninstall();
    // Presents the other component's installer as a modal window of the page: channel count 2 the multi-channel
    // installer, any other the stereo one. Answers the installer presented (null when none could be made) and whether
    // it is the multi-channel one.
    static std::shared_ptr<ui::ViewController>
    presentComponentSwitch(ui::ViewController& page, std::weak_ptr<OVStereoInstallerViewControllerDelegate> stereo,
                           std::weak_ptr<OVMultiChannelInstallerViewControllerDelegate> multiChannel,
                           bool& multiChannelShown);
    // Dismisses an installer the page presented and drops it.
    static void dismissInstaller(ui::ViewController& page, std::shared_ptr<ui::ViewController>& installer);
};
