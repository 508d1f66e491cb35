#pragma once

#include "app/mainwindow/OVMainPanels.h"
#include "app/remote/OVActionFeedbackModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVCustomBackgroundView;
class OVOrvoSlider;
class OVVolumeLevelIndicator;

namespace ui {
class ImageView;
class TextField;
class View;
class Window;
} // namespace ui

// The feedback window's controller: loads the window from the nib "OVHotKeyFeedback" (a small dark rounded panel
// centred on the screen above every other window) and shows one action in it: the boost level on its slider, the
// equalizer and its preset, 3D or spatial surround, the effects switch, an outside player's command, a phone coming
// or going, or the system volume in sixteen steps. It takes no input. Made by name through the class registry
// ("OVHotKeyFeedback", registerClass) so the router can keep it without knowing this folder. Main thread only.
class OVHotKeyFeedback : public OVHotKeyFeedbackPanel {
public:
    static constexpr const char* kNibName = "OVHotKeyFeedback";
    static constexpr const char* kClassName = "OVHotKeyFeedback";
    static constexpr double kWindowWidth = 200.0;
    static constexpr double kWindowHeight = 200.0;
    static constexpr double kCornerRadius = 15.0;
    // Steps of the system-volume indicator.
    static constexpr double kMacVolumeSteps = 16.0;

    // The system output's volume as the indicator reads it.
    struct SystemVolume {
        double volume = 1.0;
        double minimum = 0.0;
        double maximum = 1.0;
        bool muted = false;
    };
    // The boost effect of the active list as the slider reads it; none without one.
    struct BoostEffect {
        double maximum = 1.0;
        bool controlledBoost = false;
    };
    // Where the controller reads what it shows; an empty entry reads the program's own (the shared speaker, the
    // active list's booster, the shared defaults, the main bundle's strings).
    struct Services {
        std::function<SystemVolume()> systemVolume;
        std::function<std::optional<BoostEffect>()> boostEffect;
        std::function<bool()> hasDistortionMode;
        std::function<std::string(const std::string& key)> localized;
        OVActionFeedbackModel::Sources modelSources;
    };

    // Registers the nib and the class under their names (idempotent). The program's start-up calls it.
    static void registerClass();
    // What controllers made from now on read (tests, the gallery); {} goes back to the program's own.
    static void setServices(Services services);

    // Loads the nib and applies the window look; a controller whose nib did not load has no window.
    static std::shared_ptr<OVHotKeyFeedback> make(Services services);
    explicit OVHotKeyFeedback(Services services);
    ~OVHotKeyFeedback() override;

    // Outlets (the window holds the views).
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OVCustomBackgroundView> backgroundView;
    std::shared_ptr<OVCustomBackgroundView> mainView;
    std::shared_ptr<ui::TextField> feedbackLabel;
    std::shared_ptr<ui::ImageView> volumeImage;
    std::shared_ptr<OVOrvoSlider> volumeSlider;
    // Stands where the equalizer curve would; every look hides it.
    std::shared_ptr<ui::View> equalizerView;
    std::shared_ptr<OVVolumeLevelIndicator> macVolumeSlider;
    std::shared_ptr<OVCustomBackgroundView> volumeBackground;

    std::shared_ptr<ui::Window> feedbackWindow() const override { return window; }
    OVActionFeedbackModel& hotKeyActionModel() { return *hotKeyActionModel_; }

    void setUpWindow();
    void prepareVolumeSlider() override;
    void updateVolumeSlider();
    void updateForActionType() override;
    void updateFeedbackText();

    // The image the equalizer look shows: "EQ_" and the active preset's lower-cased name, else "EQ_custom".
    std::shared_ptr<ui::Image> equalizerPresetImage();
    // The indicator's value for the system volume: 0 … 16, halves away from zero.
    static double macVolumeLevel(const SystemVolume& volume);
    // A volume rounded to a whole number, halves away from zero.
    static double roundedVolume(double volume);
    // The text shown for the current action type (empty for types without one).
    std::string feedbackText();
    // The name of the image the current look asked for (empty when it asked for none).
    const std::string& requestedImageName() const { return requestedImageName_; }

private:
    void applyMinimumVolumeLook();
    void applyVolumeLevelLook();
    void applyLabelLook();
    void applyEqualizerLook();
    void apply3DLook();
    void applyEffectsStateLook();
    void applyPlayerRemoteVolumeLook();
    void setImageNamed(const std::string& name);
    std::string localized(const std::string& key) const;
    SystemVolume systemVolume() const;
    std::optional<BoostEffect> boostEffect() const;
    bool equalizerOn();
    // The 3D look's choice: 0 3D off, 1 3D on, 2 spatial off, 3 spatial on.
    int surroundChoice();
    std::optional<std::string> activePresetName() const;

    Services services_;
    std::unique_ptr<OVActionFeedbackModel> hotKeyActionModel_;
    std::string requestedImageName_;
};
