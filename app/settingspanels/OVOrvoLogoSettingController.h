#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

class OVCustomBackgroundView;

namespace ui {
class ImageView;
class TextField;
} // namespace ui

// The About page proper (scene "OVOrvoLogoSettingController" of the storyboard "OVOrvoSettings"): the product's
// mark, its name and "v" + the application's short version. Texts are set once, when the view loads. Main thread
// only.
class OVOrvoLogoSettingController : public ui::ViewController {
public:
    static constexpr const char* kProductName = "Orvo 3D";
    static constexpr const char* kVersionFormat = "v%@";
    static constexpr const char* kLogoImageName = "OrvoIcon";
    static constexpr ui::Color kBackgroundColor = ui::Color::rgb(35.0 / 256, 37.0 / 256, 41.0 / 256, 1.0);
    static constexpr ui::Color kNameColor = ui::Color::rgb(195.0 / 256, 202.0 / 256, 212.0 / 256, 1.0);
    static constexpr ui::Color kVersionColor = ui::Color::rgb(126.0 / 256, 139.0 / 256, 158.0 / 256, 1.0);

    OVOrvoLogoSettingController();
    ~OVOrvoLogoSettingController() override;

    // The application's short version ("CFBundleShortVersionString" of the main bundle); empty without a bundle.
    static std::string shortVersionString();

    // Outlets, made with the view.
    std::shared_ptr<OVCustomBackgroundView> backgroundView;
    std::shared_ptr<ui::ImageView> logoView;
    std::shared_ptr<ui::TextField> nameField;
    std::shared_ptr<ui::TextField> versionField;

    void loadView() override;
    void viewDidLoad() override;
};
