#pragma once

#include "app/mainwindow/OVMainPanels.h"

#include <memory>

class OVOrvoLogoSettingController;
class OVShareSettingController;

namespace ui {
class StoryboardSegue;
class View;
} // namespace ui

// The About page's container (initial scene of the storyboard "OVOrvoSettings", which the router lays into the main
// window): the About page proper (`OVOrvoLogoSettingController`) on top, embedded through the segue
// "OrvoLogoSettingsSegueIdentifier", and the share and support page (`OVShareSettingController`) under it, embedded
// through "ShareSettingsSegueIdentifier". The storyboard also holds the share pane's scene "ShareUI_Mojave". Made anew
// at every opening. Main thread only.
class OVOrvoSetttingsController : public OVPagePanel {
public:
    static constexpr const char* kStoryboardName = "OVOrvoSettings";
    static constexpr const char* kSceneIdentifier = "OVOrvoSetttingsController";
    static constexpr const char* kLogoSceneIdentifier = "OVOrvoLogoSettingController";
    static constexpr const char* kShareSceneIdentifier = "OVShareSettingController";
    static constexpr const char* kLogoSegueIdentifier = "OrvoLogoSettingsSegueIdentifier";
    static constexpr const char* kShareSegueIdentifier = "ShareSettingsSegueIdentifier";
    static constexpr double kWidth = 800;
    static constexpr double kLogoHeight = 200;
    static constexpr double kShareHeight = 420;

    OVOrvoSetttingsController();
    ~OVOrvoSetttingsController() override;

    // Registers the storyboard with its scenes and segues; replaces the main window's stand-in whichever start-up
    // call runs first.
    static void registerStoryboard();

    // The About page proper, filled by the logo segue; held weakly.
    std::shared_ptr<OVOrvoLogoSettingController> logoSettingsController() const {
        return logoSettingsController_.lock();
    }
    // The share page, filled by its segue; held weakly.
    std::shared_ptr<OVShareSettingController> shareSettingsController() const {
        return shareSettingsController_.lock();
    }

    // Containers of the two embedded pages, made with the view.
    std::shared_ptr<ui::View> logoContainer;
    std::shared_ptr<ui::View> shareContainer;

    void loadView() override;
    // The logo segue stores its destination when it is the About page (an empty reference otherwise); other segues
    // leave it as it is.
    void prepareForSegue(ui::StoryboardSegue& segue, ui::ActionTarget* sender) override;

private:
    std::weak_ptr<OVOrvoLogoSettingController> logoSettingsController_;
    std::weak_ptr<OVShareSettingController> shareSettingsController_;
};
