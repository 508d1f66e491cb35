#pragma once

#include "app/alerts/OVCustomAlertWindowController.h"

#include <string>

// The larger alert with an illustration: the system-wide enhancement prompts and the high-resolution component
// prompt. It answers like the custom alert window; its second button is drawn bold, and its check box sits
// centred 8 points under the message and 33 above the first button. Variants add their own parts to it.
class OVExperienceMoreAlertWindowController : public OVCustomAlertWindowController {
public:
    static constexpr const char* kLayoutName = "OVExperienceMoreAlertWindow";
    static constexpr double kHiddenTitleTopSpace = -10.0;

    OVExperienceMoreAlertWindowController();

    std::string getAlertXib() const override { return kLayoutName; }
    void setAlertButtonTitles(const std::vector<std::string>& titles) override;
    void setAccessoryView(const std::shared_ptr<ui::View>& view) override;

    // Stores the name and shows the application image of that name.
    void setAlertImage(const std::string& imageName);
    const std::string& alertImage() const { return alertImage_; }
    void setWindowColor(const ui::Color& color);
    // YES pulls the content up into the title's place; NO keeps the layout's space.
    void setShouldHideTitle(bool hide);
    double titleTopSpace() const override { return titleTopSpace_; }

    std::shared_ptr<OVCustomBackgroundView> backgroundView;

protected:
    // Variants load the layout themselves once their own parts exist.
    explicit OVExperienceMoreAlertWindowController(Deferred);

    // Sets the second button's title, drawn bold.
    void setBoldSecondTitle(const std::string& title);
    void buildLayout(ui::View& content) override;
    void layoutExtras(double height) override;
    void reStructureButtonConstraints(OVSmallStrokeButton&) override {}
    double messageWidth() const override { return 440.0; }
    ui::Font checkBoxFont() const override;
    ui::Color checkBoxColor() const override;

private:
    std::string alertImage_;
    double titleTopSpace_ = 16.0;
};
