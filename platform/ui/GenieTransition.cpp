/*
 * Computes the strips of the genie effect and runs the animation that shows them. genieIn() ends
 * any transition the view already has, then start() records the view's frame and alpha and
 * registers a DisplayLink observer. Each frame reaches step(), which either feeds fresh strips to
 * the overlay or, in the fallback, moves and fades the view itself. All endings meet in finish(),
 * which undoes the set-up, hides the view and runs the completion. Two shared collections back
 * this up: running() finds a view's transition, and inFlight() owns the transitions until they
 * end.
 */
#include "platform/ui/GenieTransition.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/GenieView.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace ui {
namespace {

// Everything is computed as if the destination lay below the picture (travel towards smaller v, strips across
// u), then turned back to the real edge.
Point toCanon(Point p, GenieEdge edge) {
    switch (edge) {
    case GenieEdge::Top:
        return {p.x, -p.y};
    case GenieEdge::Left:
        return {p.y, p.x};
    case GenieEdge::Right:
        return {p.y, -p.x};
    case GenieEdge::Bottom:
        break;
    }
    return p;
}

// Must undo toCanon() exactly. Top and Left are their own inverses, but Right is not: (x, y)
// becomes (y, -x), and only (-y, x) leads back.
Point fromCanon(Point p, GenieEdge edge) {
    switch (edge) {
    case GenieEdge::Top:
        return {p.x, -p.y};
    case GenieEdge::Left:
        return {p.y, p.x};
    case GenieEdge::Right:
        return {-p.y, p.x};
    case GenieEdge::Bottom:
        break;
    }
    return p;
}

// A negated axis swaps the corners, so the smaller one becomes the origin again: for Top, y from
// 100 to 300 becomes v from -300 to -100, still 200 deep.
template <typename Map> Rect mapRect(const Rect& r, GenieEdge edge, Map map) {
    Point a = map(Point(r.minX(), r.minY()), edge);
    Point b = map(Point(r.maxX(), r.maxY()), edge);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

double clamp01(double x) {
    return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0; // NaN gives 0
}

// Eases in and out with no speed at either end: 0.25 gives about 0.16 and 0.5 gives 0.5. Expects x
// within 0 to 1.
double smooth(double x) {
    return x * x * (3.0 - 2.0 * x);
}

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

bool isFinite(const Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// The transition running on each view, so that a new one can end it first.
std::map<const View*, std::weak_ptr<GenieTransition>>& running() {
    static std::map<const View*, std::weak_ptr<GenieTransition>> map;
    return map;
}

// Running transitions keep themselves here until they finish. Never destroyed: one still running when the program
// quits stays held to the end instead of by itself, which the leak checker would take for a leak.
std::set<std::shared_ptr<GenieTransition>>& inFlight() {
    static auto& transitions = *new std::set<std::shared_ptr<GenieTransition>>();
    return transitions;
}

// Only a window that is not opaque can lack it. Without a window or an application the answer is
// false, which selects the strips.
bool lacksTransparency(const View& view) {
    Window* window = view.window();
    if (!window || window->isOpaque()) {
        return false;
    }
    auto application = Application::sharedPointer();
    return application && !application->windowServer().supportsPerPixelTransparency(*window);
}

} // namespace

std::vector<GenieTransition::Strip> GenieTransition::stripsAt(const Rect& from, const Rect& to, GenieEdge edge,
                                                              double progress, int count) {
    // A negative count is treated like 0, and stripCountFor() gives at least 1, so the divisions
    // by count below hold.
    count = count > 0 ? count : stripCountFor(from, edge);
    double p = clamp01(progress);
    Rect f = mapRect(from, edge, toCanon);
    Rect r = mapRect(to, edge, toCanon);
    Rect picture = mapRect(Rect(0, 0, from.width(), from.height()), edge, toCanon);

    // The two phases do not overlap: bend reaches 1 at 40% of the time, and slide stays 0 until
    // then. At progress 0.2 bend is 0.5, at 0.7 slide is 0.5.
    double bend = smooth(clamp01(p / kBendShare));
    double slide = clamp01((p - kBendShare) / (1.0 - kBendShare));
    // The near end dives into the funnel first, the far end follows.
    double lo = lerp(f.minY(), r.minY(), 1.0 - (1.0 - slide) * (1.0 - slide));
    // With slide at 0.5 the near end has gone 75% of its way and the far end 25%. From 300..500
    // into 10..11 that gives 82.5 and 377.75. The max keeps the far end from passing the near one,
    // so no strip gets a negative depth.
    double hi = std::max(lo, lerp(f.maxY(), r.maxY(), slide * slide));

    // The funnel runs from the picture's far end, at full width, to the destination's entry, at its width.
    double top = f.maxY();
    double entry = r.maxY();
    // Gives the share of the full width at height v: 1 at top, 0 at entry and beyond. If the
    // destination does not lie below the picture there is no funnel, and 0 avoids dividing by zero
    // or less.
    auto width = [&](double v) { return top > entry ? smooth(clamp01((v - entry) / (top - entry))) : 0.0; };

    std::vector<Strip> strips;
    strips.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        double a = static_cast<double>(i) / count;
        double b = static_cast<double>(i + 1) / count;
        double v0 = lerp(lo, hi, a);
        double v1 = lerp(lo, hi, b);
        // Each strip is a plain rectangle, so its width is sampled once, at its middle. The
        // slanted sides of the funnel are really small steps.
        double w = width((v0 + v1) / 2.0);
        double left = lerp(f.minX(), lerp(r.minX(), f.minX(), w), bend);
        double right = lerp(f.maxX(), lerp(r.maxX(), f.maxX(), w), bend);
        // Interpolation can miss its target by a rounding error, so the last frame takes the
        // destination's sides directly.
        if (p >= 1.0) {
            left = r.minX();
            right = r.maxX();
        }
        Rect dst(left, v0, std::max(0.0, right - left), v1 - v0);
        // The source is cut in turned coordinates too, so strip 0 is the part facing the
        // destination at each edge. For Top that is the upper end of the picture.
        Rect src(picture.minX(), lerp(picture.minY(), picture.maxY(), a), picture.width(),
                 lerp(picture.minY(), picture.maxY(), b) - lerp(picture.minY(), picture.maxY(), a));
        strips.push_back({mapRect(src, edge, fromCanon), mapRect(dst, edge, fromCanon)});
    }
    return strips;
}

int GenieTransition::stripCountFor(const Rect& from, GenieEdge edge) {
    double depth = edge == GenieEdge::Top || edge == GenieEdge::Bottom ? from.height() : from.width();
    double count = std::ceil(depth / kStripDepth);
    // The limit is tested before the cast, because converting a huge or infinite double to int is
    // undefined. NaN fails both comparisons and gives 1.
    return count >= kMaxStripCount ? kMaxStripCount : std::max(1, static_cast<int>(count > 0.0 ? count : 1.0));
}

std::shared_ptr<GenieTransition> GenieTransition::genieIn(const std::shared_ptr<View>& view, double duration,
                                                          const Rect& destination, GenieEdge edge,
                                                          std::function<void()> completion) {
    if (view) {
        auto it = running().find(view.get());
        if (it != running().end()) {
            if (auto previous = it->second.lock()) {
                // Must come before start(): in the fallback the older transition has changed the
                // view's frame and alpha, and finish() puts them back before the new one records
                // them.
                previous->finish();
            }
        }
    }
    auto transition =
        std::make_shared<GenieTransition>(Key{}, view, duration, destination, edge, std::move(completion));
    // Cannot happen in the constructor, since shared_from_this() and weak_from_this() need a
    // shared_ptr that already owns the object.
    transition->start();
    return transition;
}

GenieTransition::GenieTransition(Key, const std::shared_ptr<View>& view, double duration, const Rect& destination,
                                 GenieEdge edge, std::function<void()> completion)
    : view_(view), duration_(duration), destination_(destination), edge_(edge), completion_(std::move(completion)) {}

GenieTransition::~GenieTransition() {
    if (observer_) {
        DisplayLink::removeObserver(observer_);
    }
}

void GenieTransition::start() {
    auto view = view_.lock();
    // Set before the checks below, because finish() does nothing unless running_ is true, and the
    // completion would then never run.
    running_ = true;
    if (!view || !view->superview() || !(duration_ > 0.0) || !std::isfinite(duration_) || !isFinite(destination_)) {
        finish();
        return;
    }
    from_ = view->frame();
    alpha_ = view->alphaValue();
    fallback_ = lacksTransparency(*view);
    if (!fallback_) {
        // A view with empty bounds has no picture. The transition still runs its full time, with
        // an overlay that draws nothing.
        std::shared_ptr<Image> picture = view->bounds().isEmpty() ? nullptr : view->snapshot(view->bounds());
        View* superview = view->superview();
        overlay_ = std::make_shared<GenieView>(superview->bounds(), std::move(picture), edge_);
        superview->addSubview(overlay_, OrderingMode::Above, view.get());
        view->setHidden(true);
        // Strips at progress 0 cover exactly the view's frame, so the picture takes over from the
        // hidden view in place.
        static_cast<GenieView&>(*overlay_).setStrips(stripsAt(from_, destination_, edge_, 0.0));
    }
    running()[view.get()] = weak_from_this();
    inFlight().insert(shared_from_this());
    start_ = fnd::Clock::current()->now();
    // The observer holds only a weak reference; ownership stays with inFlight() and whoever kept
    // the answer of genieIn().
    std::weak_ptr<GenieTransition> weak = weak_from_this();
    observer_ = DisplayLink::addObserver([weak](double now) {
        if (auto self = weak.lock()) {
            self->step(now);
        }
    });
    // Asks for a frame at the end time itself, where the progress comes to 1 and step() finishes.
    DisplayLink::requestFrameAt(start_ + duration_);
}

void GenieTransition::step(double now) {
    if (!running_) {
        return;
    }
    auto view = view_.lock();
    if (!view) {
        finish();
        return;
    }
    progress_ = clamp01((now - start_) / duration_);
    if (fallback_) {
        double e = smooth(progress_);
        // Halfway, a frame of (100, 150, 200, 100) heading for (180, 0, 40, 1) stands at (140, 75,
        // 120, 50.5).
        view->setFrame({lerp(from_.minX(), destination_.minX(), e), lerp(from_.minY(), destination_.minY(), e),
                        lerp(from_.width(), destination_.width(), e), lerp(from_.height(), destination_.height(), e)});
        view->setAlphaValue(alpha_ * (1.0 - e));
    } else if (overlay_) {
        static_cast<GenieView&>(*overlay_).setStrips(stripsAt(from_, destination_, edge_, progress_));
    }
    if (progress_ >= 1.0) {
        finish();
    }
}

void GenieTransition::finish() {
    if (!running_) {
        return;
    }
    // Cleared first, so a nested call to finish(), for instance from the completion, returns at
    // once.
    running_ = false;
    // The last reference may be the one in flight; stay alive until the completion has run.
    auto self = shared_from_this();
    if (observer_) {
        DisplayLink::removeObserver(observer_);
        observer_ = 0;
    }
    if (overlay_) {
        overlay_->removeFromSuperview();
        overlay_.reset();
    }
    // Drops this transition's entry along with those whose transition has already died. Others
    // that still run keep theirs.
    std::erase_if(running(), [&](const auto& entry) {
        auto transition = entry.second.lock();
        return !transition || transition == self;
    });
    if (auto view = view_.lock()) {
        // fallback_ is still false when start() gave up early, so a from_ that was never recorded
        // is not written to the view.
        if (fallback_) {
            view->setFrame(from_);
            view->setAlphaValue(alpha_);
        }
        view->setHidden(true);
    }
    progress_ = 1.0;
    inFlight().erase(self);
    // Moved out and called last, when the transition is fully undone. The completion may therefore
    // start a new transition on the same view.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) {
        completion();
    }
}

} // namespace ui
