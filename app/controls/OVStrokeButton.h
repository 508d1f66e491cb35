#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/TrackingArea.h"

#include <memory>
#include <optional>

// The most used push button: a rounded outline or filled shape with a hover colour, and a title drawn from the
// attributed title (its font and colour are the creator's). It tracks the pointer itself to know when it hovers.
class OVStrokeButton : public ui::Button {
public:
    explicit OVStrokeButton(ui::Rect frame = {});
    ~OVStrokeButton() override;

    std::optional<ui::Color> strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<ui::Color> color);
    std::optional<ui::Color> fillColor() const { return fillColor_; }
    void setFillColor(std::optional<ui::Color> color) { fillColor_ = color; }
    std::optional<ui::Color> hoverColor() const { return hoverColor_; }
    void setHoverColor(std::optional<ui::Color> color) { hoverColor_ = color; }
    bool useFillButton() const { return useFillButton_; }
    void setUseFillButton(bool use) { useFillButton_ = use; }
    bool useBorderedFillButton() const { return useBorderedFillButton_; }
    void setUseBorderedFillButton(bool use) { useBorderedFillButton_ = use; }
    double buttonRadius() const { return buttonRadius_; }
    void setButtonRadius(double radius) { buttonRadius_ = radius; }
    bool considerYOffsetFix() const { return considerYOffsetFix_; }
    void setConsiderYOffsetFix(bool consider) { considerYOffsetFix_ = consider; }
    bool isOnboardingButton() const { return isOnboardingButton_; }
    void setIsOnboardingButton(bool onboarding) { isOnboardingButton_ = onboarding; }

    // Whether the pointer is over the button, as this class tracks it.
    bool strokeHighlight() const { return highlight_; }
    const std::shared_ptr<ui::TrackingArea>& mouseTrackingArea() const { return mouseTrackingArea_; }

    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void drawRect(const ui::Rect& dirtyRect) override;
    bool allowsVibrancy() const override;
    ui::Size intrinsicContentSize() const override;
    bool accessibilityPerformPress() override;

protected:
    // For subclasses with a creation step of their own, which replaces this class's (no tracking area, no radius).
    struct NoSetup {};
    OVStrokeButton(ui::Rect frame, NoSetup);

    // Steps shared with the image variant: the frame in the stroke colour, filled or outlined.
    void drawFrame();
    // A title's plain text in its first character's attributes, the colour at alpha 0.3.
    static void drawDisabledTitle(const ui::AttributedString& title, const ui::Rect& rect);

private:
    std::optional<ui::Color> strokeColor_;
    std::optional<ui::Color> fillColor_;
    std::optional<ui::Color> hoverColor_;
    bool useFillButton_ = false;
    bool useBorderedFillButton_ = false;
    double buttonRadius_ = 3.0;
    bool considerYOffsetFix_ = true;
    bool isOnboardingButton_ = false;
    bool highlight_ = false;
    // Made once over the bounds at creation: a later resize keeps tracking the first rectangle.
    std::shared_ptr<ui::TrackingArea> mouseTrackingArea_;
};
