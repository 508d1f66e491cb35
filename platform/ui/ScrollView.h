#pragma once

#include "platform/ui/ClipView.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

namespace ui {

// Numbering as the platform's.
enum class ScrollElasticity { Automatic = 0, None = 1, Allowed = 2 };
enum class BorderType { NoBorder = 0, LineBorder = 1, BezelBorder = 2, GrooveBorder = 3 };

// Shows part of a document view through a clip view, with optional scrollers.
//
// Layout (tile): the clip view fills the bounds inside the border. Legacy scrollers take their width from the clip
// view's right (vertical) and bottom (horizontal) edge while shown; overlay scrollers lie over the content. Both
// are placed within the scroller insets. With auto-hiding, a legacy scroller shows only while its axis has more
// document than room; overlay scrollers show only while there is something to scroll and for kOverlayShowTime
// after each scroll (flashScrollers). Content insets widen the range the clip view can scroll over.
//
// Scroll wheel: precise deltas scroll that many points, line deltas lineScroll points per line, on both axes.
// An event that moves nothing on its main axis goes on to the next responder when that axis cannot scroll at all
// or its elasticity is None, so that an outer scroll view gets it. Documents that change size tell their scroll
// view through tile() (tables, outlines and collection views do so themselves; drawing also catches it).
class ScrollView : public View {
public:
    static constexpr double kOverlayShowTime = 1.0;
    static constexpr double kDefaultLineScroll = 10.0;

    explicit ScrollView(Rect frame = {});
    ~ScrollView() override;

    // The nearest scroll view among the view's superviews (the view itself excluded), or nullptr.
    static ScrollView* enclosingScrollView(const View& view);

    ClipView& contentView() const { return *clip_; }
    const std::shared_ptr<View>& documentView() const { return clip_->documentView(); }
    void setDocumentView(std::shared_ptr<View> view);
    Rect documentVisibleRect() const { return clip_->documentVisibleRect(); }
    Size contentSize() const { return clip_->frame().size; }

    bool hasVerticalScroller() const { return hasVertical_; }
    void setHasVerticalScroller(bool has);
    bool hasHorizontalScroller() const { return hasHorizontal_; }
    void setHasHorizontalScroller(bool has);
    // Made when first needed; replacing them keeps their frames in the scroll view's layout.
    const std::shared_ptr<Scroller>& verticalScroller();
    void setVerticalScroller(std::shared_ptr<Scroller> scroller);
    const std::shared_ptr<Scroller>& horizontalScroller();
    void setHorizontalScroller(std::shared_ptr<Scroller> scroller);
    bool autohidesScrollers() const { return autohides_; }
    void setAutohidesScrollers(bool autohides);
    virtual ScrollerStyle scrollerStyle() const { return style_; }
    virtual void setScrollerStyle(ScrollerStyle style);
    ScrollerKnobStyle scrollerKnobStyle() const { return knobStyle_; }
    void setScrollerKnobStyle(ScrollerKnobStyle style);

    EdgeInsets contentInsets() const { return clip_->contentInsets(); }
    void setContentInsets(EdgeInsets insets);
    bool automaticallyAdjustsContentInsets() const { return adjustsInsets_; }
    void setAutomaticallyAdjustsContentInsets(bool adjusts) { adjustsInsets_ = adjusts; }
    EdgeInsets scrollerInsets() const { return scrollerInsets_; }
    void setScrollerInsets(EdgeInsets insets);
    ScrollElasticity verticalScrollElasticity() const { return verticalElasticity_; }
    void setVerticalScrollElasticity(ScrollElasticity elasticity) { verticalElasticity_ = elasticity; }
    ScrollElasticity horizontalScrollElasticity() const { return horizontalElasticity_; }
    void setHorizontalScrollElasticity(ScrollElasticity elasticity) { horizontalElasticity_ = elasticity; }
    double lineScroll() const { return lineScroll_; }
    void setLineScroll(double points) { lineScroll_ = points; }
    BorderType borderType() const { return border_; }
    void setBorderType(BorderType type);
    bool drawsBackground() const { return clip_->drawsBackground(); }
    void setDrawsBackground(bool draws) { clip_->setDrawsBackground(draws); }
    Color backgroundColor() const { return clip_->backgroundColor(); }
    void setBackgroundColor(Color color) { clip_->setBackgroundColor(color); }

    // Lays out the clip view and the scrollers.
    void tile();
    // Brings the scrollers in line with where the clip view shows the document.
    void reflectScrolledClipView(ClipView& clipView);
    // Shows overlay scrollers for a moment.
    void flashScrollers();
    // Whether the scroller shows now.
    bool isShowingVerticalScroller() const;
    bool isShowingHorizontalScroller() const;

    // The action of the scrollers.
    void scrollerDidChange(Scroller* scroller);

    void setFrameSize(Size size) override;
    void scrollWheel(const Event& event) override;
    void drawRect(const Rect& dirtyRect) override;

private:
    struct Axis {
        bool canScroll = false;
        double minOrigin = 0.0;
        double maxOrigin = 0.0;
    };
    Axis horizontalAxis() const;
    Axis verticalAxis() const;
    bool wantsScroller(bool vertical) const;
    void hideOverlayScrollers();

    std::shared_ptr<ClipView> clip_;
    std::shared_ptr<Scroller> vertical_;
    std::shared_ptr<Scroller> horizontal_;
    bool hasVertical_ = false;
    bool hasHorizontal_ = false;
    bool autohides_ = false;
    ScrollerStyle style_ = ScrollerStyle::Overlay;
    ScrollerKnobStyle knobStyle_ = ScrollerKnobStyle::Default;
    bool adjustsInsets_ = true;
    EdgeInsets scrollerInsets_;
    ScrollElasticity verticalElasticity_ = ScrollElasticity::Automatic;
    ScrollElasticity horizontalElasticity_ = ScrollElasticity::Automatic;
    double lineScroll_ = kDefaultLineScroll;
    BorderType border_ = BorderType::NoBorder;
    bool overlayShown_ = false;
    uint64_t hideOverlay_ = 0;
    Rect lastDocumentFrame_;
    bool tiling_ = false;
};

} // namespace ui
