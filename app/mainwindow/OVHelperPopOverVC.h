#pragma once

#include "app/mainwindow/OVHelperPopOverVCDelegate.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

class OVCustomBackgroundView;

// The small explanation pop-over the panels open beside a control (the headphone notice, the Auto-EQ
// explanation): an attributed text and, when asked for, one action button below it, on a plain background. Built by
// the interface "OVHelperPopOverView". The presenter sets the fields, the text and the width before presenting, so the
// pop-over opens at its final size. Main thread only.
class OVHelperPopOverVC : public ui::ViewController {
public:
    static constexpr const char* kNibName = "OVHelperPopOverView";
    static constexpr double kDefaultWidth = 270.0;
    static constexpr double kPadding = 14.0;
    static constexpr double kButtonHeight = 24.0;
    static constexpr double kButtonMinimumWidth = 100.0;

    OVHelperPopOverVC();

    // Outlets.
    std::shared_ptr<ui::TextField> infoLabel;
    std::shared_ptr<ui::Button> actionButton;

    // Whether the action button shows (it does unless told otherwise).
    bool needsActionButton() const { return needsActionButton_; }
    void setNeedsActionButton(bool needs);
    // Not owned.
    void setDelegate(std::weak_ptr<OVHelperPopOverVCDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<OVHelperPopOverVCDelegate> delegate() const { return delegate_.lock(); }
    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color);

    // The explanation, laid out again at the current width.
    void setInfoText(ui::AttributedString text);
    // The action button's title, centred.
    void setActionTitle(ui::AttributedString title);
    // Lays the text and button out for a width and takes the height they need (also the preferred content size).
    void layoutForWidth(double width);

    void viewDidLoad() override;

private:
    void actionButtonClicked(ui::ActionTarget* sender);

    bool needsActionButton_ = true;
    std::weak_ptr<OVHelperPopOverVCDelegate> delegate_;
    ui::Color backgroundColor_ = ui::Color::rgb(249 / 256.0, 249 / 256.0, 249 / 256.0);
    double width_ = kDefaultWidth;
};
