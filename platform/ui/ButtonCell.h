#pragma once

#include "platform/ui/Cell.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ui {

// Numbering as the platform's.
enum class ButtonType {
    MomentaryLight = 0,
    PushOnPushOff = 1,
    Toggle = 2,
    Switch = 3,
    Radio = 4,
    MomentaryChange = 5,
    OnOff = 6,
    MomentaryPushIn = 7,
    Accelerator = 8,
    MultiLevelAccelerator = 9,
};
enum class CellImagePosition {
    NoImage = 0,
    ImageOnly = 1,
    ImageLeft = 2,
    ImageRight = 3,
    ImageBelow = 4,
    ImageAbove = 5,
    ImageOverlaps = 6,
    ImageLeading = 7,
    ImageTrailing = 8,
};
enum class BezelStyle {
    Rounded = 1,
    RegularSquare = 2,
    Disclosure = 5,
    ShadowlessSquare = 6,
    Circular = 7,
    TexturedSquare = 8,
    HelpButton = 9,
    SmallSquare = 10,
    TexturedRounded = 11,
    RoundRect = 12,
    Recessed = 13,
    RoundedDisclosure = 14,
    Inline = 15,
};

// The cell of a button: title and alternate title (plain or attributed), image and alternate image, the button
// type that decides what a click does to the state, and the drawing in three overridable parts: bezel, image and
// title.
//
// Geometry (points): a bordered push button has its bezel over the whole frame and insets its content by
// kHorizontalPadding on the left and right; a check box or radio button draws a square or round indicator of
// indicatorSize(controlSize) at the left, vertically centred, and its title kIndicatorSpacing after it. Image and
// title are laid out side by side (or above each other) by the image position with kImageSpacing between them,
// the group centred unless the alignment says left or right; text is centred vertically on its line.
class ButtonCell : public Cell {
public:
    static constexpr double kHorizontalPadding = 12.0;
    static constexpr double kImageSpacing = 4.0;
    static constexpr double kIndicatorSpacing = 4.0;
    static constexpr double kBezelRadius = 5.0;

    ButtonCell();
    explicit ButtonCell(std::string title);
    ~ButtonCell() override;

    ButtonType buttonType() const { return buttonType_; }
    void setButtonType(ButtonType type);
    BezelStyle bezelStyle() const { return bezelStyle_; }
    void setBezelStyle(BezelStyle style);
    // Transparent buttons draw nothing but still track and send.
    bool isTransparent() const { return transparent_; }
    void setTransparent(bool transparent);
    // The bezel's fill; absent draws the standard grey.
    const std::optional<Color>& bezelColor() const { return bezelColor_; }
    void setBezelColor(std::optional<Color> color);

    std::string title() const;
    virtual void setTitle(std::string title);
    // The title set as attributed text, or the plain title in the cell's font, alignment and label colour.
    virtual AttributedString attributedTitle() const;
    virtual void setAttributedTitle(AttributedString title);
    std::string alternateTitle() const;
    virtual void setAlternateTitle(std::string title);
    virtual AttributedString attributedAlternateTitle() const;
    virtual void setAttributedAlternateTitle(AttributedString title);
    const std::shared_ptr<Image>& alternateImage() const { return alternateImage_; }
    virtual void setAlternateImage(std::shared_ptr<Image> image);
    CellImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(CellImagePosition position);
    ImageScaling imageScaling() const { return imageScaling_; }
    void setImageScaling(ImageScaling scaling);

    // Characters that click the button from the keyboard, with the modifiers that must be held (command by
    // default).
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string characters) { keyEquivalent_ = std::move(characters); }
    uint64_t keyEquivalentModifierMask() const { return keyEquivalentModifierMask_; }
    void setKeyEquivalentModifierMask(uint64_t mask) { keyEquivalentModifierMask_ = mask; }

    // Whether a click changes the state (toggles, switches, radio buttons) and whether the alternate title and
    // image show now.
    bool changesStateOnClick() const;
    bool showsAlternateContent() const;
    bool isCheckBoxOrRadio() const { return buttonType_ == ButtonType::Switch || buttonType_ == ButtonType::Radio; }
    static double indicatorSize(ControlSize size);
    // The height of a bordered push button for a control size.
    static double pushButtonHeight(ControlSize size);

    Size cellSize() const override;
    // The title's first baseline below the middle of the cell (titles are centred vertically), or nothing without
    // a title shown.
    std::optional<double> titleBaselineBelowMiddle() const;
    Rect titleRectForBounds(const Rect& bounds) const override;
    Rect imageRectForBounds(const Rect& bounds) const override;

    void drawWithFrame(const Rect& frame, View* view) override;
    void drawInteriorWithFrame(const Rect& frame, View* view) override;
    // Draws the title centred vertically in `frame`, aligned by its own paragraph style; answers the rectangle
    // the text took.
    virtual Rect drawTitle(const AttributedString& title, const Rect& frame, View* view);
    virtual void drawImage(const Image& image, const Rect& frame, View* view);
    virtual void drawBezelWithFrame(const Rect& frame, View* view);
    // The check box square or radio circle.
    virtual void drawStateIndicatorWithFrame(const Rect& frame, View* view);

    uint32_t hitTestForEvent(const Event& event, const Rect& frame, View* view) override;
    bool startTrackingAt(Point point, View* view) override;
    bool continueTracking(Point lastPoint, Point currentPoint, View* view) override;
    void stopTracking(Point lastPoint, Point stopPoint, View* view, bool mouseIsUp) override;

private:
    struct Layout {
        Rect indicator;
        Rect image;
        Rect title;
    };
    Layout layoutForBounds(const Rect& bounds) const;
    // What is shown now: the alternate content while it applies, the normal otherwise.
    AttributedString displayedTitle() const;
    const std::shared_ptr<Image>& displayedImage() const;
    Rect contentRectForBounds(const Rect& bounds) const;
    void drawDisclosureTriangle(const Rect& frame) const;

    ButtonType buttonType_ = ButtonType::MomentaryPushIn;
    BezelStyle bezelStyle_ = BezelStyle::Rounded;
    bool transparent_ = false;
    std::optional<Color> bezelColor_;
    std::string title_;
    std::optional<AttributedString> attributedTitle_;
    std::string alternateTitle_;
    std::optional<AttributedString> attributedAlternateTitle_;
    std::shared_ptr<Image> alternateImage_;
    CellImagePosition imagePosition_ = CellImagePosition::ImageLeft;
    ImageScaling imageScaling_ = ImageScaling::ProportionallyDown;
    std::string keyEquivalent_;
    uint64_t keyEquivalentModifierMask_;
};

} // namespace ui
