#pragma once

#include "app/musicviews/OVPlayerSliderDelegate.h"

#include "platform/ui/Color.h"
#include "platform/ui/SliderCell.h"

#include <cstdint>
#include <functional>
#include <memory>

// A colour from a 24-bit RGB number; each channel is its byte over 256 (0xFFFFFF gives 0.99609375), the player
// views' way of writing colours.
ui::Color colorFromRGBHex(uint32_t rgb, double alpha = 1.0);

// The cell of the mini player's progress bar: a track 3 points high over the whole width, filled up to the value,
// and a 3 × 11 knob at the end of the fill whose opacity the slider fades. A drag that starts while the player plays
// pauses it through the delegate and resumes it on release; a drag while paused or buffering touches nothing.
class OVPlayerSliderCell : public ui::SliderCell {
public:
    static constexpr double kTrackHeight = 3.0;
    static constexpr double kKnobWidth = 3.0;
    static constexpr double kKnobHeight = 11.0;

    OVPlayerSliderCell();

    double knobAlpha = 0.0;
    double cornerRadius = 1.0;
    bool shouldDrawKnob = true;
    ui::Color knobColor = ui::Color::whiteColor();
    ui::Color unFillColor = ui::Color::black();
    ui::Color fillColor = ui::Color::rgb(1, 0, 0);

    bool shouldPause() const { return shouldPause_; }
    // Held weakly (the mini player owns the slider).
    void setDelegate(std::weak_ptr<OVPlayerSliderDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<OVPlayerSliderDelegate> delegate() const { return delegate_.lock(); }
    // Whether the music player is playing now; asked at each drag step. Empty answers no.
    void setIsPlaying(std::function<bool()> isPlaying) { isPlaying_ = std::move(isPlaying); }
    // The width of the fill as last drawn; the knob stands at its end.
    double finalWidth() const { return finalWidth_; }

    // (value − minimum) / (maximum − minimum); 0 for an empty range or a value that is not a number.
    double valueRatio() const;

    void drawBarInside(const ui::Rect& rect, bool flipped) override;
    void drawKnob(const ui::Rect& knobRect) override;
    ui::Rect knobRectFlipped(bool flipped) const override;
    bool continueTracking(ui::Point lastPoint, ui::Point currentPoint, ui::View* view) override;
    void stopTracking(ui::Point lastPoint, ui::Point stopPoint, ui::View* view, bool mouseIsUp) override;

private:
    bool shouldPause_ = false;
    double finalWidth_ = 0.0;
    std::weak_ptr<OVPlayerSliderDelegate> delegate_;
    std::function<bool()> isPlaying_;
};
