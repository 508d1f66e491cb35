#pragma once

#include "app/alerts/OVExperienceMoreAlertWindowController.h"
#include "app/controls/OVHoverImageButton.h"
#include "app/controls/OVSmoothColorBorderView.h"

#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"

#include <memory>
#include <string>

class OrvoDeviceManager;

// The audio-component upgrade window: the larger alert (bold second button, check box under the message) with a help
// text whose "article." links to the troubleshooting article (shown only when the installed component is the right
// version and still does not work) and a help button that opens the download-help page.
class OVOrvoUpgradeWindowController : public OVExperienceMoreAlertWindowController {
public:
    static constexpr const char* kLayoutName = "OVOrvo2UpgradeExperience";
    static constexpr const char* kHelpStringKey = "Upgrade Screen Help String";
    static constexpr const char* kLinkWordKey = "article.";

    // The help area asks this device manager; none means the shared one.
    explicit OVOrvoUpgradeWindowController(std::shared_ptr<OrvoDeviceManager> deviceManager = nullptr);

    std::string getAlertXib() const override { return kLayoutName; }
    void setAlertButtonTitles(const std::vector<std::string>& titles) override;
    // Opens the download-help page in the browser.
    void helpButtonClick(ui::Button* sender);

    std::shared_ptr<OVHoverImageButton> helpButton;
    std::shared_ptr<ui::TextView> helpTextView;
    std::shared_ptr<OVSmoothColorBorderView> helpBackgroundView;
    std::shared_ptr<ui::ScrollView> helpScrollview;

protected:
    void buildLayout(ui::View& content) override;
    void layoutExtras(double height) override;
    double footerHeight() const override;

private:
    void ov_setupUI();
    void initializeHelpTextView();

    std::shared_ptr<OrvoDeviceManager> deviceManager_;
};
