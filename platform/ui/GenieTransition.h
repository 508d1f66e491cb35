#pragma once

#include "platform/ui/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Image;
class View;

// The side of the destination rectangle a genie transition pours through; Top is 0, as callers number it.
enum class GenieEdge { Top = 0, Left = 1, Bottom = 2, Right = 3 };

// Pours a view's picture into a small rectangle, as a window goes into the status item. The picture, taken when the
// transition starts, is cut into strips across the direction of travel: first the strips' ends bend into a smooth
// funnel from the view's width to the destination's, then the picture slides down the funnel into the destination,
// where it ends squeezed to the destination's size. An overlay added beside the view in its superview draws the
// strips, frame by frame on the DisplayLink, while the view itself is hidden.
//
// A view in a window with transparent parts that the window server cannot show (no compositor) gets a plain frame
// and alpha animation into the destination instead, since the space around the strips would not be see-through.
//
// Either way the view is left hidden (with its own frame and alpha back) and the completion runs exactly once, on
// the main thread, at the end, when finish() cuts the transition short, or when the view goes away meanwhile.
class GenieTransition : public std::enable_shared_from_this<GenieTransition> {
public:
    // Strips are about this many points deep along the way they travel, so their steps stay small on a big
    // window, and there are at most kMaxStripCount of them.
    static constexpr double kStripDepth = 4.0;
    static constexpr int kMaxStripCount = 256;
    // The share of the duration spent bending the strips before the picture slides.
    static constexpr double kBendShare = 0.4;

    struct Strip {
        // Part of the picture, in its own points (origin bottom-left, y up).
        Rect source;
        // Where that part is drawn, in the superview's coordinates.
        Rect destination;
        bool operator==(const Strip&) const = default;
    };

    // `destination` is in the coordinates of the view's superview (not flipped). A view without a superview, a
    // duration of zero or less, or a destination that is not finite ends at once: the view is hidden and the
    // completion has run when this returns. Starting a transition on a view that already runs one finishes the
    // running one first. The transition keeps itself alive until it ends; the answer may be dropped.
    static std::shared_ptr<GenieTransition> genieIn(const std::shared_ptr<View>& view, double duration,
                                                    const Rect& destination, GenieEdge edge,
                                                    std::function<void()> completion);

    // The strips of a picture at `from` on its way into `to` at `progress` (0 at the start, 1 at the end), ordered
    // from the strip nearest the destination to the farthest; `count` 0 means stripCountFor(from, edge).
    static std::vector<Strip> stripsAt(const Rect& from, const Rect& to, GenieEdge edge, double progress,
                                       int count = 0);
    static int stripCountFor(const Rect& from, GenieEdge edge);

    GenieTransition(const GenieTransition&) = delete;
    GenieTransition& operator=(const GenieTransition&) = delete;
    ~GenieTransition();

    bool isRunning() const { return running_; }
    bool usesFallback() const { return fallback_; }
    GenieEdge edge() const { return edge_; }
    const Rect& destination() const { return destination_; }
    // Where the transition stands, 0…1, at the last frame.
    double progress() const { return progress_; }
    // The view drawing the strips while the transition runs; nullptr in the fallback and after the end.
    View* overlay() const { return overlay_.get(); }
    // Jumps to the end: the view hidden, the overlay gone, the completion run if it has not yet.
    void finish();

private:
    struct Key {};

public:
    GenieTransition(Key, const std::shared_ptr<View>& view, double duration, const Rect& destination, GenieEdge edge,
                    std::function<void()> completion);

private:
    void start();
    void step(double now);

    std::weak_ptr<View> view_;
    double duration_ = 0.0;
    Rect destination_;
    GenieEdge edge_;
    std::function<void()> completion_;
    Rect from_;
    double alpha_ = 1.0;
    double start_ = 0.0;
    double progress_ = 0.0;
    bool running_ = false;
    bool fallback_ = false;
    uint64_t observer_ = 0;
    std::shared_ptr<View> overlay_;
};

} // namespace ui
