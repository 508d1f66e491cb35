#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/AnimationValue.h"
#include "platform/ui/Color.h"
#include "platform/ui/LayerFilter.h"
#include "platform/ui/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Animation;
class BezierPath;
class GraphicsContext;
class Image;
class View;

// A composited rectangle: geometry (bounds, position in the superlayer, anchor point, transform), a background,
// rounded and masked corners, a border, opacity, a shadow, an image as contents, background filters, a mask layer
// and sublayers, all animatable. Layers are drawn by our renderer into the window's backing store: a layer-backed
// view composites its drawing and subviews through its layer, and a layer's sublayers draw in its bounds'
// coordinates (y up, unless the hosting view is flipped).
//
// Property changes animate implicitly, with the current transaction's duration (Transaction), when the layer is in
// a tree on screen; a view's own backing layer animates only inside an animation group that allows implicit
// animation. Rendering and presentationValueForKeyPath use the values of running animations at the run loop's time.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    // Corners for setMaskedCorners, numbered as the platform numbers them (min-Y is the bottom, y being up).
    static constexpr uint32_t kMinXMinYCorner = 1;
    static constexpr uint32_t kMaxXMinYCorner = 2;
    static constexpr uint32_t kMinXMaxYCorner = 4;
    static constexpr uint32_t kMaxXMaxYCorner = 8;
    static constexpr uint32_t kAllCorners = 15;

    static std::shared_ptr<Layer> layer() { return std::make_shared<Layer>(); }
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Geometry. A view's backing layer takes bounds and position from its view.
    Rect bounds() const;
    void setBounds(const Rect& bounds);
    Point position() const;
    void setPosition(Point position);
    // The point of the bounds (0…1 each way) that sits at the position and that the transform turns about.
    Point anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(Point anchor);
    Rect frame() const;
    void setFrame(const Rect& frame);
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& transform);

    // Appearance.
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    uint32_t maskedCorners() const { return maskedCorners_; }
    void setMaskedCorners(uint32_t corners);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(Color color);
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity);
    // Positive height moves the shadow up.
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius);
    // Drawn to fill the bounds.
    const std::shared_ptr<Image>& contents() const { return contents_; }
    void setContents(std::shared_ptr<Image> contents);
    bool shouldRasterize() const { return shouldRasterize_; }
    void setShouldRasterize(bool rasterize) { shouldRasterize_ = rasterize; }
    double rasterizationScale() const { return rasterizationScale_; }
    void setRasterizationScale(double scale) { rasterizationScale_ = scale; }
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale) { contentsScale_ = scale; }
    // Applied, in order, to what lies under the layer before it is drawn.
    const std::vector<LayerFilter>& backgroundFilters() const { return backgroundFilters_; }
    void setBackgroundFilters(std::vector<LayerFilter> filters);
    // Only where the mask layer has coverage does this layer show.
    const std::shared_ptr<Layer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> mask);
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // The tree.
    Layer* superlayer() const { return superlayer_; }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
    void removeFromSuperlayer();

    // Properties by key path ("opacity", "position.x", "bounds.size.width", "transform.rotation.z" …); an unknown
    // path reads as no value and writes nothing.
    virtual AnimationValue valueForKeyPath(std::string_view keyPath) const;
    virtual void setValueForKeyPath(const AnimationValue& value, std::string_view keyPath);
    // The value shown now: the property's own, as the running animations change it.
    AnimationValue presentationValueForKeyPath(std::string_view keyPath) const;

    // Animations, by key: a new one under a key replaces the old. Added animations are copies.
    void addAnimation(const Animation& animation, std::string key);
    std::shared_ptr<const Animation> animationForKey(std::string_view key) const;
    void removeAnimationForKey(std::string_view key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;

    // Renders this layer and its sublayers into the context, whose user space is the superlayer's.
    void renderInContext(GraphicsContext& context) const;
    // Asks the hosting view to redraw.
    void setNeedsDisplay();

    // For views: the layer behind `view`, and compositing the view through it. `drawOwn` draws the view itself,
    // `drawSubviews` its subviews (which come above the sublayers).
    View* hostView() const { return hostView_; }
    void setHostView(View* view) { hostView_ = view; }
    void compositeView(GraphicsContext& context, const View& view, const std::function<void()>& drawOwn,
                       const std::function<void()>& drawSubviews) const;
    // For the animation clock: ends finished animations and asks for a redraw while anything runs.
    void tick(double now);

protected:
    // The layer's own content, in its bounds' coordinates, above the background and contents image and below the
    // sublayers.
    virtual void drawInContext(GraphicsContext& context) const;
    // Subclasses' setters: animates implicitly from the shown value when allowed, then stores and redraws.
    void propertyWillChange(std::string_view keyPath, const AnimationValue& newValue);
    void propertyDidChange();
    // What key paths animate implicitly; subclasses add theirs.
    virtual bool isAnimatableKeyPath(std::string_view keyPath) const;
    // The shown value of a property whose key path is one name ("opacity", "strokeEnd").
    template <typename T> T presented(std::string_view keyPath, const T& model) const {
        if (animations_.empty()) {
            return model;
        }
        AnimationValue v = presentationValueForKeyPath(keyPath);
        const T* p = std::get_if<T>(&v);
        return p ? *p : model;
    }

private:
    struct Running;
    template <typename T> void change(std::string_view keyPath, T& field, const T& value);
    void composite(GraphicsContext& context, const Rect& bounds, const std::function<void()>& drawOwn,
                   const std::function<void()>& drawSubviews) const;
    BezierPath shapePath(const Rect& bounds, double inset) const;
    void applyMask(GraphicsContext& context, const Rect& bounds) const;
    bool implicitAnimationAllowed(std::string_view keyPath) const;
    const Layer& root() const;
    void startTicking();

    Rect bounds_;
    Point position_;
    Point anchorPoint_{0.5, 0.5};
    AffineTransform transform_;
    Color backgroundColor_ = Color::clear();
    double borderWidth_ = 0.0;
    Color borderColor_ = Color::black();
    double cornerRadius_ = 0.0;
    uint32_t maskedCorners_ = kAllCorners;
    bool masksToBounds_ = false;
    double opacity_ = 1.0;
    bool hidden_ = false;
    Color shadowColor_ = Color::black();
    double shadowOpacity_ = 0.0;
    Size shadowOffset_{0.0, -3.0};
    double shadowRadius_ = 3.0;
    std::shared_ptr<Image> contents_;
    bool shouldRasterize_ = false;
    double rasterizationScale_ = 1.0;
    double contentsScale_ = 1.0;
    std::vector<LayerFilter> backgroundFilters_;
    std::shared_ptr<Layer> mask_;
    std::string name_;
    Layer* superlayer_ = nullptr;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    View* hostView_ = nullptr;
    std::vector<std::unique_ptr<Running>> animations_;
};

} // namespace ui
