/*
 * Implements a tree of layers with geometry, appearance, key paths, animations and drawing. An
 * animatable setter first lets an implicit animation start from the value now shown, then stores
 * the new value and asks the root layer's host view to redraw. Animations are kept per layer,
 * while one shared display-link observer ticks the listed layers and ends what has run out.
 * Drawing asks for presented values where a property can animate, and composites background,
 * contents, sublayers and border in a fixed order. A hosted layer reports its view's geometry in
 * place of its own fields.
 */
#include "platform/ui/Layer.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AnimationDelegate.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {
namespace {

// Begin times are taken from this clock, while tick() gets its time from the display link and
// subtracts them, so both must share one time base.
double now() {
    return fnd::Clock::current()->now();
}

// "bounds.size.width" → {"bounds", "size.width"}.
std::pair<std::string_view, std::string_view> splitKeyPath(std::string_view keyPath) {
    // Splits at the first dot, so the second part may hold further dots; without a dot it is
    // empty. Both parts are views into the caller's string, which must outlive them.
    size_t dot = keyPath.find('.');
    if (dot == std::string_view::npos) {
        return {keyPath, {}};
    }
    return {keyPath.substr(0, dot), keyPath.substr(dot + 1)};
}

// A part of a composite value: a point's "x", a rectangle's "size.height", a transform's "rotation.z" …
std::optional<AnimationValue> component(const AnimationValue& value, std::string_view path) {
    // Takes one path segment per call: "size.height" on a rectangle picks the size, then recurses
    // with "height". A value of a kind without parts gives nullopt.
    auto [head, rest] = splitKeyPath(path);
    std::optional<AnimationValue> part;
    if (auto* p = std::get_if<Point>(&value)) {
        part = head == "x" ? AnimationValue(p->x) : head == "y" ? AnimationValue(p->y) : AnimationValue();
    } else if (auto* s = std::get_if<Size>(&value)) {
        part = head == "width"    ? AnimationValue(s->width)
               : head == "height" ? AnimationValue(s->height)
                                  : AnimationValue();
    } else if (auto* r = std::get_if<Rect>(&value)) {
        part = head == "origin" ? AnimationValue(r->origin)
               : head == "size" ? AnimationValue(r->size)
                                : AnimationValue();
    } else if (auto* t = std::get_if<AffineTransform>(&value)) {
        // A matrix holds no angle or scale as such, so they are recovered by decomposing it.
        TransformParts parts = decompose(*t);
        if (head == "rotation") {
            return (rest.empty() || rest == "z") ? std::optional<AnimationValue>(parts.angle) : std::nullopt;
        }
        if (head == "scale") {
            // Without an axis the scale is the mean of both: 2 and 4 give 3.
            return rest == "x"   ? AnimationValue(parts.sx)
                   : rest == "y" ? AnimationValue(parts.sy)
                                 : AnimationValue((parts.sx + parts.sy) / 2.0);
        }
        if (head == "translation") {
            // Without an axis both offsets come back together as a Size, the form withComponent
            // accepts too.
            return rest == "x"   ? AnimationValue(parts.tx)
                   : rest == "y" ? AnimationValue(parts.ty)
                                 : AnimationValue(Size(parts.tx, parts.ty));
        }
        return std::nullopt;
    }
    // An unknown name left an empty value above; here it becomes nullopt, so callers have one
    // failure to test.
    if (!part || !hasValue(*part)) {
        return std::nullopt;
    }
    return rest.empty() ? part : component(*part, rest);
}

// Returns a copy of the composite with one part replaced, or the value unchanged if the path or
// the part's type does not fit. Setting "size.width" to 50 on a rectangle fetches the size,
// replaces its width by recursion and puts the new size back beside the old origin.
AnimationValue withComponent(const AnimationValue& value, std::string_view path, const AnimationValue& part) {
    auto [head, rest] = splitKeyPath(path);
    auto number = [&](const AnimationValue& v) { return std::get_if<double>(&v); };
    if (auto* t = std::get_if<AffineTransform>(&value)) {
        // Transforms are handled apart: the part is changed in decomposed form and the matrix
        // composed again, which keeps the other parts.
        TransformParts parts = decompose(*t);
        const double* n = number(part);
        if (head == "rotation" && n) {
            parts.angle = *n;
        } else if (head == "scale" && n) {
            (rest == "x" ? parts.sx : rest == "y" ? parts.sy : parts.sx) = *n;
            // Plain "scale" sets both axes: 2 gives sx = sy = 2.
            if (rest.empty()) {
                parts.sy = *n;
            }
        } else if (head == "translation" && n) {
            (rest == "y" ? parts.ty : parts.tx) = *n;
        } else if (head == "translation" && std::holds_alternative<Size>(part)) {
            parts.tx = std::get<Size>(part).width;
            parts.ty = std::get<Size>(part).height;
        } else {
            return value;
        }
        return compose(parts);
    }
    AnimationValue inner = part;
    if (!rest.empty()) {
        // The inner part is read from the current value first, so that its other fields survive
        // the change.
        auto current = component(value, head);
        if (!current) {
            return value;
        }
        inner = withComponent(*current, rest, part);
    }
    if (auto* p = std::get_if<Point>(&value); p && number(inner)) {
        return head == "x" ? Point(*number(inner), p->y) : head == "y" ? Point(p->x, *number(inner)) : *p;
    }
    if (auto* s = std::get_if<Size>(&value); s && number(inner)) {
        return head == "width"    ? Size(*number(inner), s->height)
               : head == "height" ? Size(s->width, *number(inner))
                                  : *s;
    }
    if (auto* r = std::get_if<Rect>(&value)) {
        if (head == "origin" && std::holds_alternative<Point>(inner)) {
            return Rect(std::get<Point>(inner), r->size);
        }
        if (head == "size" && std::holds_alternative<Size>(inner)) {
            return Rect(r->origin, std::get<Size>(inner));
        }
    }
    return value;
}

// Layers with animations still running, ticked by the display link.
struct Ticking {
    // Weak, so that being listed does not keep a layer alive; the observer drops expired entries
    // after ticking.
    std::vector<std::weak_ptr<Layer>> layers;
    // Zero means that no observer is registered.
    uint64_t observer = 0;
};

// One list for all layers, created on first use and shared by startTicking and the display-link
// callback.
Ticking& ticking() {
    static Ticking t;
    return t;
}

} // namespace

// One animation attached to a layer, with what is needed to time it and to report its end.
struct Layer::Running {
    // Unique within a layer, since addAnimation first removes the holder of the same key. That
    // includes the empty key.
    std::string key;
    // A copy made by addAnimation, so the record does not share the object the caller passed in.
    std::shared_ptr<Animation> animation;
    // The clock time that counts as local time zero.
    double begin = 0.0;
    // Stays true for an animation that is kept in the list after its end.
    bool finished = false;
    // Transaction groups that were told of the start and are still owed one animationEnded.
    std::vector<std::shared_ptr<Transaction::Group>> groups;

    // Ends the animation for its groups and delegate; once only.
    void stop(bool completed) {
        if (finished) {
            return;
        }
        // Set before anyone is told, so a second stop() made from a group or delegate returns at
        // once.
        finished = true;
        for (auto& group : groups) {
            group->animationEnded();
        }
        groups.clear();
        if (auto delegate = animation->delegate()) {
            delegate->animationDidStop(*animation, completed);
        }
    }
};

Layer::Layer() = default;

Layer::~Layer() {
    // A sublayer may be held elsewhere and outlive this layer; its raw back pointer must not
    // dangle.
    for (auto& sublayer : sublayers_) {
        sublayer->superlayer_ = nullptr;
    }
    // Groups still get their pending end, or they would go on waiting for an animation that no
    // longer exists. Finished ones have an empty list, so no group is told twice.
    for (auto& running : animations_) {
        for (auto& group : running->groups) {
            group->animationEnded();
        }
    }
}

const Layer& Layer::root() const {
    const Layer* layer = this;
    while (layer->superlayer_) {
        layer = layer->superlayer_;
    }
    return *layer;
}

// --- Geometry and appearance ---------------------------------------------------------------------------------------

Rect Layer::bounds() const {
    return hostView_ ? hostView_->bounds() : bounds_;
}

Point Layer::position() const {
    if (hostView_) {
        // The position is the anchor point inside the view's frame: origin (10, 20), size 100 by
        // 50 and anchor (0.5, 0.5) give (60, 45).
        Rect f = hostView_->frame();
        return {f.minX() + anchorPoint_.x * f.width(), f.minY() + anchorPoint_.y * f.height()};
    }
    return position_;
}

Rect Layer::frame() const {
    Rect b = bounds();
    Point p = position();
    // Goes back from position to origin: (60, 45) less half of 100 by 50 is (10, 20).
    Rect untransformed(p.x - anchorPoint_.x * b.width(), p.y - anchorPoint_.y * b.height(), b.width(), b.height());
    if (transform_.isIdentity()) {
        return untransformed;
    }
    // Moves the position to the origin, transforms and moves back, so the position stays put while
    // the rest turns or scales around it.
    AffineTransform about =
        AffineTransform::translation(p.x, p.y) * transform_ * AffineTransform::translation(-p.x, -p.y);
    return about.applyToRect(untransformed);
}

// The inverse of frame() as long as the transform is the identity. The bounds keep their origin
// and take the new size.
void Layer::setFrame(const Rect& frame) {
    setBounds({bounds_.origin, frame.size});
    setPosition({frame.minX() + anchorPoint_.x * frame.width(), frame.minY() + anchorPoint_.y * frame.height()});
}

// Common path of the animatable setters. An equal value returns early, so it starts no animation
// and asks for no redraw.
template <typename T> void Layer::change(std::string_view keyPath, T& field, const T& value) {
    if (field == value) {
        return;
    }
    // Must come before the assignment: the animation's start value is worked out from the field as
    // it still is.
    propertyWillChange(keyPath, AnimationValue(value));
    field = value;
    propertyDidChange();
}

void Layer::setBounds(const Rect& bounds) {
    change("bounds", bounds_, bounds);
}

void Layer::setPosition(Point position) {
    change("position", position_, position);
}

void Layer::setAnchorPoint(Point anchor) {
    change("anchorPoint", anchorPoint_, anchor);
}

void Layer::setTransform(const AffineTransform& transform) {
    change("transform", transform_, transform);
}

void Layer::setBackgroundColor(Color color) {
    change("backgroundColor", backgroundColor_, color);
}

void Layer::setBorderWidth(double width) {
    change("borderWidth", borderWidth_, width);
}

void Layer::setBorderColor(Color color) {
    change("borderColor", borderColor_, color);
}

void Layer::setCornerRadius(double radius) {
    change("cornerRadius", cornerRadius_, radius);
}

void Layer::setMaskedCorners(uint32_t corners) {
    // Bypasses change(), as the corner mask is not animatable.
    maskedCorners_ = corners;
    propertyDidChange();
}

void Layer::setMasksToBounds(bool masks) {
    // A view that sets it while drawing would otherwise ask to be drawn again, forever.
    if (masksToBounds_ == masks) {
        return;
    }
    masksToBounds_ = masks;
    propertyDidChange();
}

void Layer::setOpacity(double opacity) {
    // Clamped before the comparison, so 1.7 on a layer already at 1.0 counts as no change.
    change("opacity", opacity_, std::clamp(opacity, 0.0, 1.0));
}

void Layer::setHidden(bool hidden) {
    hidden_ = hidden;
    propertyDidChange();
}

void Layer::setShadowColor(Color color) {
    change("shadowColor", shadowColor_, color);
}

void Layer::setShadowOpacity(double opacity) {
    change("shadowOpacity", shadowOpacity_, std::clamp(opacity, 0.0, 1.0));
}

void Layer::setShadowOffset(Size offset) {
    change("shadowOffset", shadowOffset_, offset);
}

void Layer::setShadowRadius(double radius) {
    change("shadowRadius", shadowRadius_, radius);
}

void Layer::setContents(std::shared_ptr<Image> contents) {
    // Unlike the setters that use change(), setting the same image again still asks for a redraw.
    contents_ = std::move(contents);
    propertyDidChange();
}

void Layer::setBackgroundFilters(std::vector<LayerFilter> filters) {
    backgroundFilters_ = std::move(filters);
    propertyDidChange();
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
    // The mask is held but not linked into the tree: its superlayer_ is not set here, so its root
    // is not found through this layer.
    mask_ = std::move(mask);
    propertyDidChange();
}

// --- Tree ----------------------------------------------------------------------------------------------------------

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    insertSublayer(std::move(layer), sublayers_.size());
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
    if (!layer || layer.get() == this) {
        return;
    }
    // Detaching first keeps a layer under a single parent. For a move within one parent the index
    // counts after the removal: A put at 1 in [A, B, C] gives [B, A, C].
    layer->removeFromSuperlayer();
    layer->superlayer_ = this;
    // An index past the end appends: 9 in a list of three becomes 3.
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(std::min(index, sublayers_.size())),
                      std::move(layer));
    propertyDidChange();
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) {
        return;
    }
    auto& siblings = parent->sublayers_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& l) { return l.get() == this; });
    if (it != siblings.end()) {
        // The parent's list may hold the last reference; without this copy the erase could destroy
        // the layer while its method is still running.
        auto keep = *it;
        siblings.erase(it);
        superlayer_ = nullptr;
        // The parent is asked to redraw because this layer has just lost its way to the host view.
        parent->propertyDidChange();
    }
}

// --- Key paths -----------------------------------------------------------------------------------------------------

AnimationValue Layer::valueForKeyPath(std::string_view keyPath) const {
    auto [head, rest] = splitKeyPath(keyPath);
    // Stays empty for an unknown name, and the caller gets that empty value back.
    AnimationValue v;
    if (head == "opacity") {
        v = opacity_;
    } else if (head == "position") {
        // Position, bounds and frame use the accessors, so a hosted layer answers with its view's
        // geometry.
        v = position();
    } else if (head == "bounds") {
        v = bounds();
    } else if (head == "frame") {
        v = frame();
    } else if (head == "anchorPoint") {
        v = anchorPoint_;
    } else if (head == "transform") {
        v = transform_;
    } else if (head == "backgroundColor") {
        v = backgroundColor_;
    } else if (head == "borderWidth") {
        v = borderWidth_;
    } else if (head == "borderColor") {
        v = borderColor_;
    } else if (head == "cornerRadius") {
        v = cornerRadius_;
    } else if (head == "shadowColor") {
        v = shadowColor_;
    } else if (head == "shadowOpacity") {
        v = shadowOpacity_;
    } else if (head == "shadowOffset") {
        v = shadowOffset_;
    } else if (head == "shadowRadius") {
        v = shadowRadius_;
    } else if (head == "hidden") {
        // Read as a number; setValueForKeyPath turns a nonzero number back into true.
        v = hidden_ ? 1.0 : 0.0;
    }
    if (rest.empty() || !hasValue(v)) {
        return v;
    }
    return component(v, rest).value_or(AnimationValue());
}

void Layer::setValueForKeyPath(const AnimationValue& value, std::string_view keyPath) {
    auto [head, rest] = splitKeyPath(keyPath);
    // A partial path becomes a whole value before it is set: "position.x" = 5 on (1, 2) calls
    // setPosition with (5, 2). The setters then animate and redraw as usual.
    AnimationValue v = rest.empty() ? value : withComponent(valueForKeyPath(head), rest, value);
    const double* n = std::get_if<double>(&v);
    const Color* c = std::get_if<Color>(&v);
    // The type must fit the property. A mismatch or unknown name falls through the chain and
    // changes nothing.
    if (head == "opacity" && n) {
        setOpacity(*n);
    } else if (head == "position" && std::holds_alternative<Point>(v)) {
        setPosition(std::get<Point>(v));
    } else if (head == "bounds" && std::holds_alternative<Rect>(v)) {
        setBounds(std::get<Rect>(v));
    } else if (head == "frame" && std::holds_alternative<Rect>(v)) {
        setFrame(std::get<Rect>(v));
    } else if (head == "anchorPoint" && std::holds_alternative<Point>(v)) {
        setAnchorPoint(std::get<Point>(v));
    } else if (head == "transform" && std::holds_alternative<AffineTransform>(v)) {
        setTransform(std::get<AffineTransform>(v));
    } else if (head == "backgroundColor" && c) {
        setBackgroundColor(*c);
    } else if (head == "borderWidth" && n) {
        setBorderWidth(*n);
    } else if (head == "borderColor" && c) {
        setBorderColor(*c);
    } else if (head == "cornerRadius" && n) {
        setCornerRadius(*n);
    } else if (head == "shadowColor" && c) {
        setShadowColor(*c);
    } else if (head == "shadowOpacity" && n) {
        setShadowOpacity(*n);
    } else if (head == "shadowOffset" && std::holds_alternative<Size>(v)) {
        setShadowOffset(std::get<Size>(v));
    } else if (head == "shadowRadius" && n) {
        setShadowRadius(*n);
    } else if (head == "hidden" && n) {
        setHidden(*n != 0.0);
    }
}

AnimationValue Layer::presentationValueForKeyPath(std::string_view keyPath) const {
    auto [head, rest] = splitKeyPath(keyPath);
    // Starts from the stored value of the whole property; the animations are then applied to it in
    // list order, each working on the result of those before it.
    AnimationValue value = valueForKeyPath(head);
    std::optional<AnimationValue> exact;
    double time = now();
    for (const auto& running : animations_) {
        // Passes time local to the animation: begun at 10.0 and read at 10.25, it is at 0.25.
        running->animation->forEachActive(time - running->begin, [&](const Animation& a, double t) {
            const std::string& path = a.keyPath();
            if (path == head) {
                if (auto v = a.valueAt(t, value)) {
                    value = *v;
                    // An animation of the whole property replaces what earlier ones gave its
                    // parts, so a remembered exact part no longer holds.
                    exact.reset();
                }
                return;
            }
            // Accepts parts of this property only: "transform.rotation" fits "transform", while a
            // longer name without the dot does not.
            if (path.size() <= head.size() || path.compare(0, head.size(), head) != 0 || path[head.size()] != '.') {
                return;
            }
            std::string_view sub = std::string_view(path).substr(head.size() + 1);
            // The base comes from the value built so far, so animations of different parts, such
            // as "position.x" and "position.y", add up to one result.
            auto base = component(value, sub);
            if (!base) {
                return;
            }
            if (auto v = a.valueAt(t, *base)) {
                value = withComponent(value, sub, *v);
                // Read back through the composite, a turn of many revolutions would wrap; keep it as animated.
                if (path == keyPath) {
                    exact = *v;
                }
            }
        });
    }
    if (rest.empty()) {
        return value;
    }
    if (exact) {
        return *exact;
    }
    return component(value, rest).value_or(AnimationValue());
}

bool Layer::isAnimatableKeyPath(std::string_view keyPath) const {
    // Just the first segment counts, so "position.x" is as animatable as "position". "frame" and
    // "hidden" are not in the list.
    auto [head, rest] = splitKeyPath(keyPath);
    static constexpr std::string_view kAnimatable[] = {
        "opacity",       "position",        "bounds",       "anchorPoint",  "transform",
        "borderWidth",   "backgroundColor", "borderColor",  "cornerRadius", "shadowColor",
        "shadowOpacity", "shadowOffset",    "shadowRadius",
    };
    return std::find(std::begin(kAnimatable), std::end(kAnimatable), head) != std::end(kAnimatable);
}

bool Layer::implicitAnimationAllowed(std::string_view keyPath) const {
    if (!isAnimatableKeyPath(keyPath) || Transaction::disableActions() || Transaction::animationDuration() <= 0.0) {
        return false;
    }
    const Layer& top = root();
    if (!top.hostView_ || !top.hostView_->window()) {
        return false; // not on screen: nothing would show the motion
    }
    // The root layer needs the transaction's explicit consent, while sublayers animate by default.
    return this != &top || Transaction::allowsImplicitAnimation();
}

void Layer::propertyWillChange(std::string_view keyPath, const AnimationValue& newValue) {
    if (!implicitAnimationAllowed(keyPath)) {
        return;
    }
    Animation animation{std::string(keyPath)};
    // Starting from the presented value lets a change during a running animation go on from where
    // the layer is seen. It must be read before addAnimation, which removes the older animation
    // under the same key.
    animation.setFromValue(presentationValueForKeyPath(keyPath));
    animation.setToValue(newValue);
    animation.setDuration(Transaction::animationDuration());
    animation.setTimingFunction(Transaction::animationTimingFunction().value_or(TimingFunction::defaultTiming()));
    addAnimation(animation, std::string(keyPath));
}

void Layer::propertyDidChange() {
    setNeedsDisplay();
}

void Layer::setNeedsDisplay() {
    // Just the root's host view is asked; a tree without one has nothing to redraw.
    if (View* host = root().hostView_) {
        host->setNeedsDisplay(true);
    }
}

// --- Animations ----------------------------------------------------------------------------------------------------

void Layer::addAnimation(const Animation& animation, std::string key) {
    // Replaces an animation with the same key. The old one's groups and delegate hear of its end
    // before the new one starts.
    removeAnimationForKey(key);
    auto running = std::make_unique<Running>();
    running->key = std::move(key);
    running->animation = animation.copy();
    // A begin time of zero or less means now.
    running->begin = animation.beginTime() > 0.0 ? animation.beginTime() : now();
    // Every group open at this moment will wait for this animation; the start reported below is
    // matched by one end in stop(), tick() or the destructor.
    running->groups = Transaction::openGroups();
    for (auto& group : running->groups) {
        group->animationStarted();
    }
    double end = running->begin + running->animation->activeDuration();
    // The record is moved into the list below and may be removed again, so a reference of its own
    // keeps the animation valid for the delegate.
    auto started = running->animation;
    animations_.push_back(std::move(running));
    startTicking();
    // An endless animation has no last frame to ask for.
    if (std::isfinite(end)) {
        DisplayLink::requestFrameAt(end);
    }
    setNeedsDisplay();
    // Told last, when the list and the ticking are settled, since a delegate may add or remove
    // animations itself.
    if (auto delegate = started->delegate()) {
        delegate->animationDidStart(*started);
    }
}

std::shared_ptr<const Animation> Layer::animationForKey(std::string_view key) const {
    for (const auto& running : animations_) {
        if (running->key == key) {
            return running->animation;
        }
    }
    return nullptr;
}

void Layer::removeAnimationForKey(std::string_view key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const auto& r) { return r->key == key; });
    if (it == animations_.end()) {
        return;
    }
    // Taken out of the list before stop(), whose delegate call may change the list and invalidate
    // the iterator.
    std::unique_ptr<Running> removed = std::move(*it);
    animations_.erase(it);
    setNeedsDisplay();
    // False tells the delegate that the animation was cut short. One that had already finished
    // stays silent.
    removed->stop(false);
}

void Layer::removeAllAnimations() {
    // Works on a list of its own, so an animation that a delegate adds during the loop stays in
    // place and is not stopped with the old ones.
    auto removed = std::move(animations_);
    animations_.clear();
    setNeedsDisplay();
    for (auto& running : removed) {
        running->stop(false);
    }
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& running : animations_) {
        keys.push_back(running->key);
    }
    return keys;
}

void Layer::startTicking() {
    Ticking& t = ticking();
    auto self = weak_from_this();
    if (self.expired()) {
        return; // a layer nobody shares is never on screen
    }
    // A layer is listed once however many animations it has; twice would tick it twice per frame.
    bool listed = std::any_of(t.layers.begin(), t.layers.end(), [&](const auto& w) { return w.lock().get() == this; });
    if (!listed) {
        t.layers.push_back(self);
    }
    // One observer serves all listed layers and is registered with the first.
    if (!t.observer) {
        t.observer = DisplayLink::addObserver([](double time) {
            Ticking& state = ticking();
            // Iterates over a copy, because a tick can call delegates that add animations and so
            // lengthen the shared list.
            auto layers = state.layers;
            for (auto& weak : layers) {
                if (auto layer = weak.lock()) {
                    layer->tick(time);
                }
            }
            auto& list = state.layers;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [](const auto& weak) {
                                          // A layer leaves the list when it is gone or has nothing
                                          // left to run. That covers an empty list, for which
                                          // all_of is true, and finished animations that were
                                          // kept.
                                          auto layer = weak.lock();
                                          return !layer ||
                                                 std::all_of(layer->animations_.begin(), layer->animations_.end(),
                                                             [](const auto& r) { return r->finished; });
                                      }),
                       list.end());
            // With nothing to tick the observer is removed; the zero makes the next startTicking
            // register again.
            if (list.empty() && state.observer) {
                DisplayLink::removeObserver(state.observer);
                state.observer = 0;
            }
        });
    }
}

void Layer::tick(double time) {
    // The frame moves: redraw, taking in what a turned layer may cover beyond its view's frame.
    const Layer& top = root();
    if (View* host = top.hostView_) {
        View* superview = host->superview();
        if (superview && !top.presented("transform", top.transform_).isIdentity()) {
            Rect f = host->frame();
            // Half the longer side is added all round: a frame of 200 by 100 grows by 100 each
            // way, to 400 by 300.
            double grow = std::max(f.width(), f.height()) / 2.0;
            superview->setNeedsDisplayInRect(f.insetBy(-grow, -grow));
        } else {
            host->setNeedsDisplay(true);
        }
    }
    // Delegates and groups hear of the ends only once the list is settled, since they may add or remove animations.
    struct Ended {
        // Holds the animation and its groups on their own, as the record may be erased before they
        // are told.
        std::shared_ptr<Animation> animation;
        std::vector<std::shared_ptr<Transaction::Group>> groups;
    };
    std::vector<Ended> ended;
    for (auto it = animations_.begin(); it != animations_.end();) {
        Running& r = **it;
        // The finished flag keeps an animation that stays in the list from being ended again at
        // the next tick.
        if (!r.finished && time - r.begin >= r.animation->activeDuration()) {
            r.finished = true;
            ended.push_back({r.animation, std::move(r.groups)});
            r.groups.clear();
            if (r.animation->isRemovedOnCompletion()) {
                it = animations_.erase(it);
                continue;
            }
        }
        ++it;
    }
    // A delegate may drop the last outside reference, so the layer is held until the callbacks are
    // done. It must be shared already, which startTicking checks before listing it.
    auto keep = shared_from_this();
    for (Ended& e : ended) {
        for (auto& group : e.groups) {
            group->animationEnded();
        }
        if (auto delegate = e.animation->delegate()) {
            // True means it ran to its end, as opposed to the false that a removal reports.
            delegate->animationDidStop(*e.animation, true);
        }
    }
}

// --- Drawing -------------------------------------------------------------------------------------------------------

void Layer::drawInContext(GraphicsContext&) const {}

BezierPath Layer::shapePath(const Rect& b, double radius) const {
    // At most half the shorter side: 30 on a box of 100 by 40 becomes 20. A negative radius, as a
    // thick border can produce, ends in the plain rectangle below.
    radius = std::min({radius, b.width() / 2.0, b.height() / 2.0});
    if (radius <= 0.0 || maskedCorners_ == 0) {
        return BezierPath::rect(b);
    }
    auto r = [&](uint32_t corner) { return (maskedCorners_ & corner) ? radius : 0.0; };
    double bl = r(kMinXMinYCorner), br = r(kMaxXMinYCorner), tl = r(kMinXMaxYCorner), tr = r(kMaxXMaxYCorner);
    BezierPath p;
    // Runs anticlockwise, seen with y upwards, from the corner at min x and min y. Each line stops
    // short by the next corner's radius, just where its arc begins; a square corner has radius 0
    // and no arc.
    p.moveTo({b.minX() + bl, b.minY()});
    p.lineTo({b.maxX() - br, b.minY()});
    if (br > 0) {
        p.appendArc({b.maxX() - br, b.minY() + br}, br, 270, 360);
    }
    p.lineTo({b.maxX(), b.maxY() - tr});
    if (tr > 0) {
        p.appendArc({b.maxX() - tr, b.maxY() - tr}, tr, 0, 90);
    }
    p.lineTo({b.minX() + tl, b.maxY()});
    if (tl > 0) {
        p.appendArc({b.minX() + tl, b.maxY() - tl}, tl, 90, 180);
    }
    p.lineTo({b.minX(), b.minY() + bl});
    if (bl > 0) {
        p.appendArc({b.minX() + bl, b.minY() + bl}, bl, 180, 270);
    }
    p.closePath();
    return p;
}

void Layer::applyMask(GraphicsContext& context, const Rect& b) const {
    if (b.isEmpty()) {
        return;
    }
    // The mask is drawn into a bitmap of the bounds, row 0 at the bounds' max y as clipToMask expects.
    CairoCanvas canvas(b.size, context.canvas().scaleFactor());
    GraphicsContext maskContext(canvas);
    // Flips y and shifts x: for bounds with origin (10, 20) and height 50, the point (10, 70)
    // lands on (0, 0) in the bitmap.
    canvas.setTransform({1, 0, 0, -1, -b.minX(), b.maxY()});
    mask_->renderInContext(maskContext);
    context.clipToMask(b, *canvas.makeImage());
}

void Layer::composite(GraphicsContext& context, const Rect& b, const std::function<void()>& drawOwn,
                      const std::function<void()>& drawSubviews) const {
    double opacity = presented("opacity", opacity_);
    // Also skips the sublayers and subviews, which are drawn from here.
    if (hidden_ || opacity <= 0.0) {
        return;
    }
    double radius = presented("cornerRadius", cornerRadius_);
    BezierPath shape = shapePath(b, radius);
    if (!backgroundFilters_.empty()) {
        // Several filters combine into one pass: saturations of 0.5 and 0.5 multiply to 0.25, blur
        // radii of 4 and 6 add up to 10. It runs before a transparency layer is opened, while the
        // context still draws onto the backdrop.
        double saturation = 1.0, blur = 0.0;
        for (const LayerFilter& f : backgroundFilters_) {
            if (f.name == LayerFilter::kColorControls) {
                saturation *= f.inputSaturation;
            } else if (f.name == LayerFilter::kGaussianBlur) {
                blur += f.inputRadius;
            }
        }
        context.filterBackdrop(shape, saturation, blur);
    }
    std::optional<Shadow> shadow;
    if (double shadowOpacity = presented("shadowOpacity", shadowOpacity_); shadowOpacity > 0.0) {
        // The colour's own alpha counts too: 0.5 with a shadow opacity of 0.4 gives 0.2.
        Color c = presented("shadowColor", shadowColor_);
        shadow = Shadow(presented("shadowOffset", shadowOffset_), presented("shadowRadius", shadowRadius_),
                        c.withAlphaComponent(c.alphaComponent() * shadowOpacity));
    }
    // Drawn as one group, overlapping parts fade together instead of showing through each other,
    // and the shadow follows the combined shape.
    bool group = opacity < 1.0 || shadow || mask_;
    if (shadow) {
        context.beginShadowedTransparencyLayer(opacity, *shadow);
    } else if (group) {
        context.beginTransparencyLayer(opacity);
    }
    // Encloses the clips of the mask and the bounds, so that they can be dropped again before the
    // border.
    context.save();
    if (mask_) {
        applyMask(context, b);
    }
    if (masksToBounds_) {
        context.clipToPath(shape);
    }
    if (Color background = presented("backgroundColor", backgroundColor_); background.alphaComponent() > 0.0) {
        context.setFillColor(background);
        context.fillPath(shape);
    }
    if (contents_) {
        context.drawImage(*contents_, b, {}, CompositingOperation::SourceOver, 1.0, true);
    }
    // Keeps clips and colours set by a subclass's drawing from leaking into what follows.
    context.save();
    drawInContext(context);
    context.restore();
    // Later drawing covers earlier: the view's own content, then sublayers, then subviews.
    if (drawOwn) {
        drawOwn();
    }
    for (const auto& sublayer : sublayers_) {
        sublayer->renderInContext(context);
    }
    if (drawSubviews) {
        drawSubviews();
    }
    context.restore();
    // Drawn after the restore, so the clips above do not cut it, yet inside the transparency
    // layer, so opacity and shadow include it.
    double borderWidth = presented("borderWidth", borderWidth_);
    Color borderColor = presented("borderColor", borderColor_);
    if (borderWidth > 0.0 && borderColor.alphaComponent() > 0.0) {
        // A stroke is centred on its path, so the path moves in by half the width: 4 wide with
        // radius 10 gives an inset of 2 and radius 8, and the outer edge meets the bounds.
        double half = borderWidth / 2.0;
        BezierPath border = shapePath(b.insetBy(half, half), radius - half);
        border.setLineWidth(borderWidth);
        context.setStrokeColor(borderColor);
        context.strokePath(border);
    }
    // Must mirror the two openings above; a shadow also sets group, so either kind is closed once.
    if (group) {
        context.endTransparencyLayer();
    }
}

void Layer::renderInContext(GraphicsContext& context) const {
    if (hidden_) {
        return;
    }
    Rect b = presented("bounds", bounds_);
    Point p = presented("position", position_);
    Point a = presented("anchorPoint", anchorPoint_);
    AffineTransform t = presented("transform", transform_);
    context.save();
    // Applied from right to left: the anchor goes to the origin, the transform acts, then the
    // position is added. With bounds (0, 0, 100, 50), a centred anchor, no transform and position
    // (60, 45), the corner (0, 0) lands on (10, 20).
    context.concat(AffineTransform::translation(p.x, p.y) * t *
                   AffineTransform::translation(-(b.minX() + a.x * b.width()), -(b.minY() + a.y * b.height())));
    composite(context, b, nullptr, nullptr);
    context.restore();
}

void Layer::compositeView(GraphicsContext& context, const View& view, const std::function<void()>& drawOwn,
                          const std::function<void()>& drawSubviews) const {
    if (hidden_) {
        return;
    }
    // The context is taken to be in the view's coordinates already, so the position is not applied
    // and the size comes from the view.
    Rect b = view.bounds();
    AffineTransform t = presented("transform", transform_);
    context.save();
    if (!t.isIdentity()) {
        Point a = presented("anchorPoint", anchorPoint_);
        // The anchor within the view's bounds: (0.5, 0.5) of 100 by 50 at the origin is (50, 25),
        // which the transform leaves in place unless it translates.
        Point pivot(b.minX() + a.x * b.width(), b.minY() + a.y * b.height());
        context.concat(AffineTransform::translation(pivot.x, pivot.y) * t *
                       AffineTransform::translation(-pivot.x, -pivot.y));
    }
    composite(context, b, drawOwn, drawSubviews);
    context.restore();
}

} // namespace ui
