#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/EdgeInsets.h"
#include "platform/ui/View.h"

#include <memory>

namespace ui {

// The view through which a scroll view shows part of its document view: scrolling moves the clip view's bounds
// origin over the document. The origin stays within the document grown by the content insets (and at the
// document's start when the document is smaller). Every scroll posts kBoundsDidChangeNotification with the clip
// view as object (unless switched off) and tells the enclosing scroll view.
class ClipView : public View {
public:
    static constexpr const char* kBoundsDidChangeNotification = "NSViewBoundsDidChangeNotification";

    explicit ClipView(Rect frame = {});

    // The nearest clip view among the view's superviews (the view itself excluded), or nullptr.
    static ClipView* enclosingClipView(const View& view);

    const std::shared_ptr<View>& documentView() const { return documentView_; }
    void setDocumentView(std::shared_ptr<View> view);
    // Takes the document's flippedness, so that document coordinates read the same through the clip view.
    bool isFlipped() const override;

    // The document's frame, and the part of it that shows (in the document's coordinates).
    Rect documentRect() const;
    Rect documentVisibleRect() const;

    EdgeInsets contentInsets() const { return insets_; }
    void setContentInsets(EdgeInsets insets);
    // The nearest bounds the clip view may take: origin clamped to where the document can go.
    virtual Rect constrainBoundsRect(const Rect& proposed) const;
    // Scrolls so that the bounds origin is (as near as allowed to) the point, in the clip view's coordinates.
    void scrollToPoint(Point point);
    // Scrolls as little as needed to show the rectangle (in the document's coordinates); false when nothing moved.
    bool scrollRectToVisible(const Rect& rectInDocument);

    bool postsBoundsChangedNotifications() const { return postsBoundsChanged_; }
    void setPostsBoundsChangedNotifications(bool posts) { postsBoundsChanged_ = posts; }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws);
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color);

    bool isOpaque() const override { return drawsBackground_ && backgroundColor_.alphaComponent() >= 1.0; }
    void drawRect(const Rect& dirtyRect) override;

private:
    std::shared_ptr<View> documentView_;
    EdgeInsets insets_;
    bool postsBoundsChanged_ = true;
    bool drawsBackground_ = true;
    Color backgroundColor_ = Color::windowBackground();
};

} // namespace ui
