/*
 * Holds the look of a button as plain values that drawRect reads when it draws, so a setter's
 * effect shows with the next drawing. The normal and hover contents are kept apart from the title
 * and image inherited from ui::Button, and go into those only as the pointer enters or leaves. A
 * caller therefore sets the inherited title and image as well, to have something to show before
 * the first hover.
 */
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/TrackingArea.h"

#include <memory>
#include <optional>

// A button that draws its whole face: a rounded background, an optional border, an optional image and the title,
// laid out from a few offsets. It can swap title and image under the pointer, presses once on a double click and
// dims itself when disabled. Setters only store; callers redraw.
class OVCustomButton : public ui::Button {
public:
    explicit OVCustomButton(ui::Rect frame = {}) : ui::Button(frame) {}
    ~OVCustomButton() override;

    double offset() const { return offset_; }
    void setOffset(double offset) { offset_ = offset; }
    std::optional<ui::Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<ui::Color> color) { backgroundColor_ = color; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    bool shouldHandleHoverState() const { return shouldHandleHoverState_; }
    void setShouldHandleHoverState(bool handle) { shouldHandleHoverState_ = handle; }
    std::optional<ui::AttributedString> normalText() const { return normalText_; }
    void setNormalText(std::optional<ui::AttributedString> text) { normalText_ = std::move(text); }
    std::optional<ui::AttributedString> hoverText() const { return hoverText_; }
    void setHoverText(std::optional<ui::AttributedString> text) { hoverText_ = std::move(text); }
    std::shared_ptr<ui::Image> normalImage() const { return normalImage_; }
    void setNormalImage(std::shared_ptr<ui::Image> image) { normalImage_ = std::move(image); }
    std::shared_ptr<ui::Image> hoverImage() const { return hoverImage_; }
    void setHoverImage(std::shared_ptr<ui::Image> image) { hoverImage_ = std::move(image); }
    const std::shared_ptr<ui::TrackingArea>& trackingArea() const { return trackingArea_; }
    std::optional<ui::Color> strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<ui::Color> color) { strokeColor_ = color; }
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width) { strokeWidth_ = width; }
    bool isRightAligned() const { return isRightAligned_; }
    void setIsRightAligned(bool right) { isRightAligned_ = right; }
    double offsetY() const { return offsetY_; }
    void setOffsetY(double offsetY) { offsetY_ = offsetY; }
    bool isOffesetNeeded() const { return isOffesetNeeded_; }
    void setIsOffesetNeeded(bool needed) { isOffesetNeeded_ = needed; }
    std::optional<ui::Color> hoverColor() const { return hoverColor_; }
    void setHoverColor(std::optional<ui::Color> color) { hoverColor_ = color; }
    bool shouldBehaveAsNormalButton() const { return shouldBehaveAsNormalButton_; }
    void setShouldBehaveAsNormalButton(bool normal) { shouldBehaveAsNormalButton_ = normal; }
    bool isMultiLineButton() const { return isMultiLineButton_; }
    void setIsMultiLineButton(bool multiLine) { isMultiLineButton_ = multiLine; }
    bool isHovered() const { return isHovered_; }

    void drawRect(const ui::Rect& dirtyRect) override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void updateTrackingAreas() override;
    void mouseDown(const ui::Event& event) override;
    void setEnabled(bool enabled) override;

protected:
    // The rounded clip on the bounds, then the background (no colour: no fill).
    ui::BezierPath fillBackground(std::optional<ui::Color> color) const;

private:
    // Side inset of the title, and the unit for the gaps around the image.
    double offset_ = 8.0;
    // Empty means no fill at all, unlike a clear colour, which is still painted.
    std::optional<ui::Color> backgroundColor_;
    double cornerRadius_ = 0.0;
    // While off, pointer entry does not set isHovered_, so hoverColor_ does not come into use.
    bool shouldHandleHoverState_ = false;
    std::optional<ui::AttributedString> normalText_;
    // Shown on pointer entry; empty leaves the current title as it is.
    std::optional<ui::AttributedString> hoverText_;
    std::shared_ptr<ui::Image> normalImage_;
    std::shared_ptr<ui::Image> hoverImage_;
    // Made on the first updateTrackingAreas call; null until then.
    std::shared_ptr<ui::TrackingArea> trackingArea_;
    std::optional<ui::Color> strokeColor_;
    // Line width given to the path; the clip hides the outer half, so 1.0 shows half a point
    // inside the edge.
    double strokeWidth_ = 1.0;
    // For the x positions this is checked first, ahead of the centring of an untitled image and of
    // isOffesetNeeded_.
    bool isRightAligned_ = false;
    // Moves the image only; the title keeps its vertical centring.
    double offsetY_ = 0.0;
    // Decides the start of a left-hand image and its title: with offset 8 and a 20-point image, x
    // is 8 and 44 when set, 0 and 28 when not.
    bool isOffesetNeeded_ = true;
    std::optional<ui::Color> hoverColor_;
    bool shouldBehaveAsNormalButton_ = false;
    // Adds 1 to the title's y and has no other effect on the layout.
    bool isMultiLineButton_ = false;
    // Written only by the enter and exit handlers; there is no setter.
    bool isHovered_ = false;
};
