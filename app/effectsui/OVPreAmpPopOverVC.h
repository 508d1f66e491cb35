#pragma once

#include "app/mainwindow/OVMainPanels.h"

#include <memory>
#include <string>

namespace ui {
class TextField;
class View;
} // namespace ui

class OVOrvoGradientSlider;
class OVPreampGainVM;

// The pre-amplifier pop-over under the title bar's pre-amp button: one slider from -10 to 10 dB and the gain as
// "%@ dB". Each slider action runs one pre-amp action through the shared view model, then updates the label, then
// tells the presenter. Without a pre-amplifier in the profile in force the model answers 0: the pop-over then
// reads "0 dB" and its slider is disabled, so it never claims or sends a gain the engine does not apply. The
// presenter makes a new controller for every opening. Main thread only.
class OVPreAmpPopOverVC : public OVPreAmpPopOverPanel {
public:
    static constexpr const char* kNibName = "OVPreAmpPopOverView";
    static constexpr ui::Size kContentSize{197, 52};

    // A controller made by name (the title bar's road) gets its model from the presenter; one that loads without
    // any makes a fresh model of its own.
    explicit OVPreAmpPopOverVC(std::string nibName = kNibName, std::shared_ptr<OVPreampGainVM> preampGainVM = nullptr);
    ~OVPreAmpPopOverVC() override;

    // Registers the interface file and the class under "OVPreAmpPopOverView"; the panel's start-up calls it once.
    static void registerClass();

    // Outlets of the interface file.
    std::shared_ptr<ui::TextField> preAmpValueLabel;
    std::shared_ptr<ui::View> preAmpSliderContainer;
    // Made when the view loads.
    std::shared_ptr<OVOrvoGradientSlider> preAmpSlider;

    // "%@ dB" of the gain in the user's locale, at most one fraction digit.
    static std::string gainText(float gain);

    void viewDidLoad() override;
    void preAmpSliderValueChanged();

private:
    void setUpSlider();
    void updateLabel();
};
