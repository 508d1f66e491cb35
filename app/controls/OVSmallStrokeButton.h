#pragma once

#include "app/controls/OVStrokeButton.h"

// The smaller stroke button of tutorials, notices and dialogs: its own corner radius and text colours, the title
// truncated on one line, and a tracking area that follows the current bounds.
class OVSmallStrokeButton : public OVStrokeButton {
public:
    explicit OVSmallStrokeButton(ui::Rect frame = {});
    ~OVSmallStrokeButton() override;

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    std::optional<ui::Color> disableFillColor() const { return disableFillColor_; }
    void setDisableFillColor(std::optional<ui::Color> color) { disableFillColor_ = color; }
    std::optional<ui::Color> textFillColor() const { return textFillColor_; }
    void setTextFillColor(std::optional<ui::Color> color) { textFillColor_ = color; }
    std::optional<ui::Color> textNormalColor() const { return textNormalColor_; }
    void setTextNormalColor(std::optional<ui::Color> color) { textNormalColor_ = color; }
    std::optional<ui::Color> textDisableColor() const { return textDisableColor_; }
    void setTextDisableColor(std::optional<ui::Color> color) { textDisableColor_ = color; }
    bool isFillType() const { return isFillType_; }
    void setIsFillType(bool fill) { isFillType_ = fill; }
    bool isTutorialButton() const { return isTutorialButton_; }
    void setIsTutorialButton(bool tutorial) { isTutorialButton_ = tutorial; }
    bool isOnscreenTutorialOkButton() const { return isOnscreenTutorialOkButton_; }
    void setIsOnscreenTutorialOkButton(bool ok) { isOnscreenTutorialOkButton_ = ok; }
    bool useVerticalJustifyMode() const { return useVerticalJustifyMode_; }
    void setUseVerticalJustifyMode(bool use) { useVerticalJustifyMode_ = use; }

    // This class's own hover flag (the base keeps one too; both follow the pointer).
    bool strokeHighlight() const { return highlight_; }
    const std::shared_ptr<ui::TrackingArea>& smallTrackingArea() const { return smallTrackingArea_; }
    // Creates the tracking area if there is none yet.
    void enableTrackingArea();

    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void updateTrackingAreas() override;
    void drawRect(const ui::Rect& dirtyRect) override;

    // The title's top for a title of height `titleHeight`, under the build's lower-system rule.
    double titleY(double titleHeight, bool lowerOS) const;

private:
    double cornerRadius_ = 0.0;
    std::optional<ui::Color> disableFillColor_;
    std::optional<ui::Color> textFillColor_ = ui::Color::rgb(1, 1, 1);
    std::optional<ui::Color> textNormalColor_ = ui::Color::rgb(195.0 / 255.0, 202.0 / 255.0, 212.0 / 255.0);
    std::optional<ui::Color> textDisableColor_;
    bool isFillType_ = false;
    bool isTutorialButton_ = false;
    bool isOnscreenTutorialOkButton_ = false;
    bool useVerticalJustifyMode_ = false;
    bool highlight_ = false;
    std::shared_ptr<ui::TrackingArea> smallTrackingArea_;
};
