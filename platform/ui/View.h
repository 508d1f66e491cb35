#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/AffineTransform.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Responder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class GraphicsContext;
class Image;
class Layer;
class LayoutConstraint;
class TrackingArea;
class ViewAnimator;
class Window;
struct LayoutItem;

// Where a subview or child window goes relative to another.
enum class OrderingMode { Below = -1, Out = 0, Above = 1 };

// A rectangle of a window that draws itself and handles events. Its frame is in the superview's coordinates, its
// bounds in its own: origin at the bottom-left with y up, or at the top-left with y down when it is flipped.
// Views are shared objects; a superview owns its subviews.
class View : public Responder, public std::enable_shared_from_this<View> {
public:
    static constexpr const char* kDidUpdateTrackingAreasNotification = "NSViewDidUpdateTrackingAreasNotification";

    // Autoresizing mask bits: which margins and sizes follow the superview's size.
    static constexpr uint32_t kNotSizable = 0;
    static constexpr uint32_t kMinXMargin = 1;
    static constexpr uint32_t kWidthSizable = 2;
    static constexpr uint32_t kMaxXMargin = 4;
    static constexpr uint32_t kMinYMargin = 8;
    static constexpr uint32_t kHeightSizable = 16;
    static constexpr uint32_t kMaxYMargin = 32;

    explicit View(Rect frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry.
    Rect frame() const { return frame_; }
    virtual void setFrame(const Rect& frame);
    virtual void setFrameOrigin(Point origin);
    virtual void setFrameSize(Size size);
    Rect bounds() const { return {boundsOrigin_, frame_.size}; }
    void setBoundsOrigin(Point origin);
    virtual bool isFlipped() const { return false; }

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    virtual void viewDidHide() {}
    virtual void viewDidUnhide() {}
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);

    // Hierarchy.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    Window* window() const { return window_; }
    void addSubview(std::shared_ptr<View> view);
    // Above or below `relativeTo` (a subview), or above or below all subviews when it is nullptr.
    void addSubview(std::shared_ptr<View> view, OrderingMode mode, const View* relativeTo);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    // This view or the first descendant with the tag.
    View* viewWithTag(int tag);
    virtual int tag() const { return -1; }
    virtual void viewWillMoveToSuperview(View*) {}
    virtual void viewDidMoveToSuperview() {}
    virtual void viewWillMoveToWindow(Window*) {}
    virtual void viewDidMoveToWindow() {}
    virtual void didAddSubview(View*) {}
    virtual void willRemoveSubview(View*) {}

    // Drawing.
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool needsDisplay);
    void setNeedsDisplayInRect(const Rect& rect);
    // Redraws now (the view's part of its window), dirty or not.
    void display();
    void displayIfNeeded();
    // Draws the view's own content; the context is current, clipped to the view and the dirty rectangle.
    virtual void drawRect(const Rect& dirtyRect);
    // Opaque views promise to paint every pixel of their bounds.
    virtual bool isOpaque() const { return false; }
    // The part of the bounds not clipped away by superviews.
    Rect visibleRect() const;
    // Renders this view and its subviews into a bitmap of `rect` (in this view's coordinates).
    std::shared_ptr<Image> snapshot(const Rect& rect);

    // Coordinate conversion. A null view means the window's coordinates.
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;
    // This view's coordinates → its superview's, and → its window's.
    AffineTransform transformToSuperview() const;
    AffineTransform transformToWindow() const;
    Rect convertRectToScreen(const Rect& rect) const;

    // The deepest visible descendant (or this view) under a point given in the superview's coordinates; nullptr
    // when the point is outside. Override to refuse hits.
    virtual View* hitTest(Point pointInSuperview);
    // Whether a click that activates the window is also handled by the view.
    virtual bool acceptsFirstMouse(const Event* event) const;
    // Where the focus ring goes while the view has the keyboard focus in the key window, in the view's coordinates;
    // empty (the default) for none. The window draws the ring over its views in its display pass and redraws it
    // whenever the focus moves, so a view need not draw or invalidate it itself.
    virtual Rect focusRingMaskBounds() const { return {}; }
    // Whether Tab and Shift-Tab stop here: views that take the focus on a click, and controls that take it only
    // from the keyboard (buttons, pop-ups).
    virtual bool canBecomeKeyView() const { return acceptsFirstResponder(); }
    // The view Tab moves to from this one in its window's key-view loop (wrapping), and the one Shift-Tab moves
    // to; nullptr outside a window or when the loop holds no other view.
    View* nextKeyView() const;
    // The appearance name set on this view (empty: none), and the one in force: its own, else its superview's,
    // else its window's. Recorded, not drawn. A view that always renders in one appearance answers it for itself and
    // what it holds.
    const std::string& appearance() const { return appearance_; }
    void setAppearance(std::string name) { appearance_ = std::move(name); }
    virtual std::string effectiveAppearance() const;
    View* previousKeyView() const;

    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string toolTip) { toolTip_ = std::move(toolTip); }
    // The name a table, outline or collection view makes and reuses the view under; interface code also finds
    // views by it.
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    bool wantsLayer() const { return wantsLayer_; }
    void setWantsLayer(bool wantsLayer) { wantsLayer_ = wantsLayer; }
    // Whether the view blends with a vibrant background; subclasses consult the reduce-transparency setting.
    virtual bool allowsVibrancy() const { return false; }
    // Whether a drag starting here may move a window that is movable by its background (or drawn under a title
    // bar of its own). Asked only of presses no view took: a view that handles mouseDown keeps its presses anyway.
    virtual bool mouseDownCanMoveWindow() const { return !isOpaque(); }

    uint32_t autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(uint32_t mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }
    virtual void resizeSubviewsWithOldSize(Size oldSize);
    virtual void resizeWithOldSuperviewSize(Size oldSize);

    // Constraint layout (see LayoutEngine). A view that translates its autoresizing mask keeps the frame it is given
    // (and follows its mask); one that does not is placed by the constraints of its view tree.
    static constexpr double kNoIntrinsicMetric = -1.0;
    // The size the content wants, or kNoIntrinsicMetric along an axis where it has no opinion.
    virtual Size intrinsicContentSize() const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }
    // Where the first line of text sits: `ofHeight` × the view's height plus `fromTop` points below its top edge.
    // Text centred in a view moves with half its height, text hung from the top does not, which is why it is not
    // one offset. A view without text answers its bottom edge.
    struct BaselinePosition {
        double ofHeight = 1.0;
        double fromTop = 0.0;
    };
    virtual BaselinePosition firstBaselinePosition() const { return {}; }
    void invalidateIntrinsicContentSize();
    bool translatesAutoresizingMaskIntoConstraints() const;
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
    LayoutPriority contentHuggingPriorityForOrientation(LayoutOrientation orientation) const;
    void setContentHuggingPriority(LayoutPriority priority, LayoutOrientation orientation);
    LayoutPriority contentCompressionResistancePriorityForOrientation(LayoutOrientation orientation) const;
    void setContentCompressionResistancePriority(LayoutPriority priority, LayoutOrientation orientation);
    // The constraints installed on this view; activating a constraint installs it on its items' common ancestor.
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const;
    void addConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    void removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    bool needsLayout() const;
    void setNeedsLayout(bool needsLayout);
    // Solves the view tree's constraints if anything changed, sets the frames, then calls layout() where it is due.
    void layoutSubtreeIfNeeded();
    // Called after the constraints have been applied when the view needs layout (its size changed, or it asked);
    // overrides place subviews by hand.
    virtual void layout() {}
    LayoutAnchor leadingAnchor() { return {this, LayoutAttribute::Leading}; }
    LayoutAnchor trailingAnchor() { return {this, LayoutAttribute::Trailing}; }
    LayoutAnchor leftAnchor() { return {this, LayoutAttribute::Left}; }
    LayoutAnchor rightAnchor() { return {this, LayoutAttribute::Right}; }
    LayoutAnchor topAnchor() { return {this, LayoutAttribute::Top}; }
    LayoutAnchor bottomAnchor() { return {this, LayoutAttribute::Bottom}; }
    LayoutAnchor widthAnchor() { return {this, LayoutAttribute::Width}; }
    LayoutAnchor heightAnchor() { return {this, LayoutAttribute::Height}; }
    LayoutAnchor centerXAnchor() { return {this, LayoutAttribute::CenterX}; }
    LayoutAnchor centerYAnchor() { return {this, LayoutAttribute::CenterY}; }
    LayoutAnchor firstBaselineAnchor() { return {this, LayoutAttribute::FirstBaseline}; }
    // The view's layout state, made on first use; nullptr from existingLayoutItem until then.
    LayoutItem& layoutItem() const;
    LayoutItem* existingLayoutItem() const { return layoutItem_.get(); }

    // Animates alpha and frame within the current animation context.
    ViewAnimator animator();
    // The layer of a layer-backed view: made (makeBackingLayer) on first use once the view wants a layer, nullptr
    // before. The view then draws through it (transform, background, border, corners, shadow, opacity, mask,
    // sublayers). A layer given with setLayer is used as it is.
    Layer* layer();
    void setLayer(std::shared_ptr<Layer> layer);
    // A plain layer anchored at the bounds' origin, as the platform makes them; overrides make other kinds.
    virtual std::shared_ptr<Layer> makeBackingLayer();

    // Accessibility. The value is the one set, unless a subclass computes its own (a slider's percentage).
    static constexpr const char* kAccessibilityValueChangedNotification = "AXValueChangedNotification";
    virtual fnd::Value accessibilityValue() const { return accessibilityValue_; }
    void setAccessibilityValue(fnd::Value value) { accessibilityValue_ = std::move(value); }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    const std::string& accessibilityRole() const { return accessibilityRole_; }
    void setAccessibilityRole(std::string role) { accessibilityRole_ = std::move(role); }
    // Tells assistive technology that the value changed: kAccessibilityValueChangedNotification on the default
    // centre, with the view as object.
    void postAccessibilityValueChanged();
    // Performs the view's primary action for assistive technology; true when something happened.
    virtual bool accessibilityPerformPress() { return false; }

    // Tracking areas.
    void addTrackingArea(std::shared_ptr<TrackingArea> area);
    void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
    const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const { return trackingAreas_; }
    // Called when the view's geometry in its window changed; overrides rebuild their areas, then call this, which
    // posts kDidUpdateTrackingAreasNotification.
    virtual void updateTrackingAreas();

    // Files dropped on the view from outside; true when taken. Unhandled drops go to the superview.
    virtual bool performFileDrop(const std::vector<std::string>& paths);

    Responder* nextResponder() const override;
    bool performKeyEquivalent(const Event& event) override;

    // The window's drawing pass: draws this view and its subviews into `context` (already current, carrying the
    // superview's transform), limited to `dirty` given in the superview's coordinates.
    void drawHierarchy(GraphicsContext& context, const Rect& dirty);
    // For the window: (re)attaches the view tree to a window.
    void setWindow(Window* window);
    void clearNeedsDisplay();

private:
    View* neighbourInKeyViewLoop(int direction) const;
    // Draws with the context already in this view's coordinates.
    void drawSubtree(GraphicsContext& context, const Rect& dirty);
    void frameSizeChanged(Size oldSize);
    void noteUnhidden();
    void noteHidden();

    Rect frame_;
    Point boundsOrigin_;
    bool hidden_ = false;
    double alpha_ = 1.0;
    View* superview_ = nullptr;
    Window* window_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    bool needsDisplay_ = false;
    std::string toolTip_;
    std::string identifier_;
    bool wantsLayer_ = false;
    uint32_t autoresizingMask_ = kNotSizable;
    bool autoresizesSubviews_ = true;
    fnd::Value accessibilityValue_;
    std::string accessibilityLabel_;
    std::string accessibilityRole_;
    std::string appearance_;
    std::vector<std::shared_ptr<TrackingArea>> trackingAreas_;
    mutable std::shared_ptr<LayoutItem> layoutItem_;
    std::shared_ptr<Layer> layer_;
};

} // namespace ui
