#pragma once

#include "platform/ui/Control.h"

namespace ui {

// Numbering as the platform's.
enum class ScrollerStyle { Legacy = 0, Overlay = 1 };
enum class ScrollerKnobStyle { Default = 0, Dark = 1, Light = 2 };
enum class ScrollerPart {
    NoPart = 0,
    DecrementPage = 1,
    Knob = 2,
    IncrementPage = 3,
    DecrementLine = 4,
    IncrementLine = 5,
    KnobSlot = 6,
};

// A scroll bar: a knob in a slot. Its value (0 … 1) is where the knob sits, its knob proportion how much of the
// document shows. Vertical when taller than wide.
//
// Geometry: the slot is the whole bounds. The knob is kKnobInset (legacy) or kOverlayKnobInset (overlay) in from
// the slot's sides, proportion × the slot's length long (at least kMinimumKnobLength, at most the whole length),
// and sits value × (slot length − knob length) from the slot's start (the top of a vertical scroller, the left of
// a horizontal one). The page parts are the slot before and after the knob; there are no line arrows. With a
// proportion of 0 or of 1 and above there is no knob.
//
// A press on the knob drags it; a press in the slot pages one knob length towards the pointer. Either sends the
// action, after which hitPart() tells which part was used.
class Scroller : public Control {
public:
    static constexpr double kKnobInset = 3.0;
    static constexpr double kOverlayKnobInset = 2.0;
    static constexpr double kMinimumKnobLength = 20.0;

    explicit Scroller(Rect frame = {});

    // The thickness of a standard scroller: legacy 15, 11, 9, 15 and overlay 11, 9, 7, 11 for the regular, small,
    // mini and large sizes.
    static double defaultScrollerWidth(ControlSize size, ScrollerStyle style);
    // This scroller's thickness; subclasses with a look of their own answer theirs.
    virtual double scrollerWidthForControlSize(ControlSize size, ScrollerStyle style) const;
    // Whether it may be shown as an overlay scroller; only the standard scroller is, unless a subclass says so.
    virtual bool isCompatibleWithOverlayScrollers() const;

    bool isVertical() const { return bounds().height() > bounds().width(); }
    Size intrinsicContentSize() const override { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }
    double knobProportion() const { return proportion_; }
    void setKnobProportion(double proportion);
    ScrollerStyle scrollerStyle() const { return style_; }
    void setScrollerStyle(ScrollerStyle style);
    ScrollerKnobStyle knobStyle() const { return knobStyle_; }
    void setKnobStyle(ScrollerKnobStyle style);
    // The part the last press used.
    ScrollerPart hitPart() const { return hitPart_; }
    bool usableParts() const;

    void setDoubleValue(double value) override;

    virtual Rect rectForPart(ScrollerPart part) const;
    ScrollerPart testPart(Point point) const;

    void drawRect(const Rect& dirtyRect) override;
    virtual void drawKnob();
    virtual void drawKnobSlotInRect(const Rect& slotRect, bool highlight);

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;

private:
    double slotLength() const;
    double knobLength() const;

    double proportion_ = 0.0;
    ScrollerStyle style_ = ScrollerStyle::Overlay;
    ScrollerKnobStyle knobStyle_ = ScrollerKnobStyle::Default;
    ScrollerPart hitPart_ = ScrollerPart::NoPart;
    bool draggingKnob_ = false;
    double grabOffset_ = 0.0;
};

} // namespace ui
