#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

// One on-screen tutorial balloon: a light rounded box with the tip's text (and, for a step the user must
// acknowledge, an "OK" button) and an arrow whose tip touches the view it explains. The tutorial controller sizes
// and places it; the balloon only draws itself. OK takes the balloon off the window and runs `okPressed`.
class OVTutorialBalloonView : public ui::View {
public:
    // The side of the box the arrow leaves from, as the user sees it: the arrow points the same way.
    enum class ArrowEdge { top, bottom, left, right };

    static constexpr double kArrowLength = 10.0;
    static constexpr double kArrowWidth = 20.0;
    static constexpr double kCornerRadius = 8.0;
    static constexpr double kPadding = 12.0;
    static constexpr double kMaximumTextWidth = 240.0;
    static constexpr double kOKButtonWidth = 64.0;
    static constexpr double kOKButtonHeight = 24.0;

    OVTutorialBalloonView(ui::AttributedString text, bool withOKButton);

    // The balloon's size with its arrow on the given edge.
    ui::Size fittingSizeWithArrowOn(ArrowEdge edge) const;
    // Lays the text and button out for the arrow's edge; `arrowOffset` is where along that edge the arrow's tip
    // sits, from the box's left (top and bottom edges) or top (left and right edges).
    void setArrow(ArrowEdge edge, double arrowOffset);
    ArrowEdge arrowEdge() const { return arrowEdge_; }
    double arrowOffset() const { return arrowOffset_; }
    // The arrow's tip in the balloon's own coordinates.
    ui::Point arrowTip() const;

    const std::shared_ptr<ui::TextField>& infoLabel() const { return infoLabel_; }
    // nullptr when the balloon has none.
    const std::shared_ptr<ui::Button>& okButton() const { return okButton_; }
    std::function<void()> okPressed;

    ui::Color fillColor = ui::Color::rgb(237 / 256.0, 237 / 256.0, 237 / 256.0);
    ui::Color strokeColor = ui::Color::rgb(160 / 256.0, 160 / 256.0, 160 / 256.0);

    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return false; }
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    void okButtonClick(ui::ActionTarget* sender);
    ui::Size textSize() const;
    // The box without the arrow, in the balloon's coordinates.
    ui::Rect boxRect() const;

    std::shared_ptr<ui::TextField> infoLabel_;
    std::shared_ptr<ui::Button> okButton_;
    ArrowEdge arrowEdge_ = ArrowEdge::top;
    double arrowOffset_ = 0.0;
};
